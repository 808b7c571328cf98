// Sorting, the filter, subtotals, text to columns and duplicate removal on the store: results, moved
// formulas, refusals, and undo of each.
#include <array>
#include <cstdlib>
#include <random>
#include <set>
#include <utility>

#include "core/store/clipboard_forms.h"
#include "core/store/data_tools.h"
#include "core/store/store_test_fixture.h"
#include "core/support/collation.h"

namespace vg::testing {
namespace {

class DataTools : public StoreFixture {
 protected:
  static void SetUpTestSuite() {
    setenv("VG_LOCALE", "en-US", 1);
    resetCollationCache();
  }
  // The column's shown values from row 1 down, as texts ("" for nothing).
  std::vector<std::string> column(char letter, int rows) {
    std::vector<std::string> out;
    for (int r = 1; r <= rows; ++r)
      out.push_back(plainText(shown(std::string(1, letter) + std::to_string(r))));
    return out;
  }
  void fill(char letter, const std::vector<std::string>& texts) {
    for (std::size_t i = 0; i < texts.size(); ++i)
      if (!texts[i].empty()) type(std::string(1, letter) + std::to_string(i + 1), texts[i]);
  }
  // Every record of the active sheet as "A1=value|formula" lines, in key order.
  std::vector<std::string> dump() {
    std::vector<std::pair<PackedKey, std::string>> rows;
    for (const auto& e : sheet().cells)
      rows.emplace_back(e.key, toA1Ref(keyRow(e.key), keyCol(e.key)) + "=" + plainText(e.value.value) + "|" +
                                   e.value.formula().value_or(""));
    std::sort(rows.begin(), rows.end());
    std::vector<std::string> out;
    for (auto& r : rows) out.push_back(std::move(r.second));
    return out;
  }
};

TEST_F(DataTools, SortColumnOrdersNumbersThenTextsWithEmptyLastBothWays) {
  fill('A', {"3", "b", "", "1", "A"});
  store.sortColumn(0, true);
  EXPECT_EQ(column('A', 5), (std::vector<std::string>{"1", "3", "A", "b", ""}));
  store.sortColumn(0, false);
  EXPECT_EQ(column('A', 5), (std::vector<std::string>{"b", "A", "3", "1", ""}));
}

TEST_F(DataTools, SortCollatesLowerCasedTextsByLocale) {
  const struct {
    std::vector<std::string> in, sorted;
  } cases[] = {
      {{"a9", "a10", "a1"}, {"a1", "a10", "a9"}},    // not numeric collation
      {{"f", "é", "e"}, {"e", "é", "f"}},            // accents sort beside their letter
      {{"B", "a", "C", "b"}, {"a", "B", "b", "C"}},  // case ignored; ties keep their order
  };
  for (const auto& c : cases) {
    WorkbookStore fresh(clock);
    for (std::size_t i = 0; i < c.in.size(); ++i) fresh.setCellValue(static_cast<int32_t>(i), 0, c.in[i]);
    fresh.sortColumn(0, true);
    std::vector<std::string> got;
    for (std::size_t i = 0; i < c.in.size(); ++i)
      got.push_back(
          plainText(fresh.state().activeSheet()->cells.find(packKey(static_cast<uint32_t>(i), 0))->value));
    EXPECT_EQ(got, c.sorted);
  }
}

TEST_F(DataTools, MovedFormulasKeepReadingTheirOwnRows) {
  // B holds =A{n}*2; C5 reads the row above with a fixed part; the header row is sorted with the data.
  fill('A', {"5", "4", "3", "2", "1"});
  for (int r = 1; r <= 5; ++r) type("B" + std::to_string(r), "=A" + std::to_string(r) + "*2");
  type("C5", "=A4+$A$1");
  type("D1", "=SUM(B1:B5)");
  store.sortColumn(0, true);
  EXPECT_EQ(column('B', 5), (std::vector<std::string>{"2", "4", "6", "8", "10"}));
  EXPECT_EQ(formula("B1"), "A1*2");  // moved from row 5
  // The row of C5 went to row 1: the reference above it is off the sheet.
  EXPECT_EQ(formula("C1"), "#REF!+$A$1");
  EXPECT_EQ(formula("D5"), "SUM(B5:B9)");  // D1 was in row 1 (A = 5) and moved to row 5 like a copy
  store.undo();
  EXPECT_EQ(column('A', 5), (std::vector<std::string>{"5", "4", "3", "2", "1"}));
  EXPECT_EQ(formula("B5"), "A5*2");
  EXPECT_EQ(formula("C5"), "A4+$A$1");
  EXPECT_EQ(formula("D1"), "SUM(B1:B5)");
  EXPECT_EQ(shown("D1"), CellValue(30.0));
  store.redo();
  EXPECT_EQ(formula("C1"), "#REF!+$A$1");
  EXPECT_EQ(column('A', 5), (std::vector<std::string>{"1", "2", "3", "4", "5"}));
}

TEST_F(DataTools, SortUndoAndRedoPutBackEveryRecord) {
  // A: a distinct number per row (the key); B: =A{n}*2; C: formulas reading across the block (the row
  // above, fixed parts, ranges that fall off the grid once moved, lower-case references that come back
  // upper-cased, another sheet); D: values and spill sources; a second sheet reads the block. After the
  // sort each record stands in its row's new place with its formula moved as a copy; undo puts back
  // every record of both sheets, and redo the sorted ones. Rows that stay keep their texts as written.
  std::mt19937 rng(5);
  constexpr int kRows = 30;
  for (int round = 0; round < 12; ++round) {
    WorkbookStore fresh(clock);
    const std::string data = fresh.state().sheets[0].name;
    std::vector<int> key(kRows);
    for (int r = 0; r < kRows; ++r) key[r] = r;
    std::shuffle(key.begin(), key.end(), rng);
    auto n = [](int r) { return std::to_string(r + 1); };
    for (int r = 0; r < kRows; ++r) {
      fresh.setCellValue(r, 0, std::to_string(key[r]));
      fresh.setCellValue(r, 1, "=A" + n(r) + "*2");
      const std::string c[] = {"=A" + n(r) + "+B" + n(r),
                               r > 0 ? "=A" + n(r - 1) + "*3" : "=A1*3",
                               "=SUM($A$1:A" + n(r) + ")",
                               "=a" + n(r) + "+1",
                               "='" + data + "'!A" + n(r) + "+A" + n(r),
                               "=SUM(A1:A" + n(kRows - 1) + ")",
                               "=A" + n(r) + "&\"x" + n(r) + "\"",
                               ""};
      if (const std::string& f = c[rng() % 8]; !f.empty()) fresh.setCellValue(r, 2, f);
      const int d = static_cast<int>(rng() % 4);
      if (d == 1) fresh.setCellValue(r, 3, std::to_string(r));
      if (d == 2) fresh.setCellValue(r, 3, "=SEQUENCE(2,1," + n(r) + ")");
    }
    fresh.addSheet();
    const std::string other = fresh.state().sheets[1].id;
    fresh.setActiveSheet(other);
    for (int r = 0; r < 5; ++r) fresh.setCellValue(r, 0, "='" + data + "'!B" + n(r * 6) + "+1");
    fresh.setCellValue(5, 0, "=SUM('" + data + "'!B1:B" + n(kRows - 1) + ")");
    fresh.setActiveSheet(fresh.state().sheets[0].id);

    const Sheet& s = fresh.state().sheets[0];
    std::vector<std::string> formulas(2 * kRows);
    for (int r = 0; r < kRows; ++r)
      for (int c = 1; c <= 2; ++c)
        if (const Cell* cell = s.cells.find(packKey(r, c)); cell && cell->formula())
          formulas[2 * r + c - 1] = *cell->formula();
    const std::string before = describeRecords(s), otherBefore = describeRecords(fresh.state().sheets[1]);

    const bool ascending = round % 2 == 0;
    fresh.sortColumn(0, ascending);
    for (int r = 0; r < kRows; ++r) {
      const int to = ascending ? key[r] : kRows - 1 - key[r];
      ASSERT_EQ(s.cells.find(packKey(to, 0))->value, CellValue(double(key[r]))) << "round " << round;
      for (int c = 1; c <= 2; ++c) {
        const std::string& f = formulas[2 * r + c - 1];
        const Cell* cell = s.cells.find(packKey(to, c));
        EXPECT_EQ(cell && cell->formula() ? *cell->formula() : "", f.empty() || to == r ? f : moveFormula(f, to - r, 0))
            << "round " << round << ", row " << r + 1 << " to " << to + 1;
      }
    }
    const std::string after = describeRecords(s), otherAfter = describeRecords(fresh.state().sheets[1]);
    for (int twice = 0; twice < 2; ++twice) {
      fresh.undo();
      EXPECT_EQ(describeRecords(s), before) << "round " << round;
      EXPECT_EQ(describeRecords(fresh.state().sheets[1]), otherBefore) << "round " << round;
      fresh.redo();
      EXPECT_EQ(describeRecords(s), after) << "round " << round;
      EXPECT_EQ(describeRecords(fresh.state().sheets[1]), otherAfter) << "round " << round;
    }
  }
}

TEST_F(DataTools, SortGivesTheSameRecordsWhateverOrderTheCellsWereWrittenIn) {
  // Every row holds the same columns. Written row by row, the records stand in key order and keep their
  // keys through a sort, which then only moves them between entries; written column by column they are
  // rebuilt into key order. Both stores must hold the same records after each sort, undo and redo.
  std::mt19937 rng(3);
  constexpr int kRows = 25;
  for (int round = 0; round < 6; ++round) {
    WorkbookStore byRow(clock), byColumn(clock);
    auto n = [](int r) { return std::to_string(r + 1); };
    std::vector<std::array<std::string, 4>> table(kRows);
    for (int r = 0; r < kRows; ++r) {
      // The spill stands in the last row: written row by row, the cell it fills comes after every other
      // record, so the records start in key order.
      table[r] = {std::to_string(rng() % 10), "t" + std::to_string(rng() % 7), "=A" + n(r) + "*2",
                  r == kRows - 1 ? "=$A$1+SEQUENCE(2)" : r > 0 ? "=A" + n(r - 1) + "+C" + n(r) : "=$A$1*3"};
    }
    for (int r = 0; r < kRows; ++r)
      for (int c = 0; c < 4; ++c) byRow.setCellValue(r, c, table[r][c]);
    for (int c = 0; c < 4; ++c)
      for (int r = 0; r < kRows; ++r) byColumn.setCellValue(r, c, table[r][c]);
    auto same = [&](const std::string& step) {
      ASSERT_EQ(describeRecords(byRow.state().sheets[0]), describeRecords(byColumn.state().sheets[0]))
          << "round " << round << ", " << step;
    };
    const int col = static_cast<int>(rng() % 4);
    for (WorkbookStore* s : {&byRow, &byColumn}) s->sortColumn(col, true);
    same("sorted");
    for (WorkbookStore* s : {&byRow, &byColumn}) s->sortColumn(1, false);
    same("sorted again");
    for (WorkbookStore* s : {&byRow, &byColumn}) s->undo();
    same("undone");
    for (WorkbookStore* s : {&byRow, &byColumn}) s->undo();
    same("undone twice");
    for (WorkbookStore* s : {&byRow, &byColumn}) s->redo();
    same("redone");
  }
}

TEST_F(DataTools, SortMovesRowsOfDifferingColumnsAmongRowsThatHeldTheSame) {
  // Rows 1 and 3 hold A, B and C, rows 2 and 4 only A. Sorting by A swaps row 1 with 3 and 2 with 4, so
  // every row lands on a row that held the same columns: written row by row, the records change places
  // among the entries; written column by column, they are rebuilt. Both must agree, through undo and redo.
  const std::vector<std::vector<std::string>> table = {{"3", "x3", "=A1*2"}, {"4"}, {"1", "x1", "=A3+1"}, {"2"}};
  WorkbookStore byRow(clock), byColumn(clock);
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < int(table[r].size()); ++c) byRow.setCellValue(r, c, table[r][c]);
  for (int c = 0; c < 3; ++c)
    for (int r = 0; r < 4; ++r)
      if (c < int(table[r].size())) byColumn.setCellValue(r, c, table[r][c]);
  auto same = [&](const char* step) {
    ASSERT_EQ(describeRecords(byRow.state().sheets[0]), describeRecords(byColumn.state().sheets[0])) << step;
  };
  for (WorkbookStore* s : {&byRow, &byColumn}) s->sortColumn(0, true);
  same("sorted");
  const Sheet& sheet = byRow.state().sheets[0];
  EXPECT_EQ(*sheet.cells.find(at("C1"))->formula(), "A1+1");
  EXPECT_EQ(sheet.cells.find(at("C1"))->shownValue(), CellValue(2.0));
  EXPECT_EQ(sheet.cells.find(at("C3"))->shownValue(), CellValue(6.0));
  EXPECT_EQ(sheet.cells.find(at("B2")), nullptr);
  for (WorkbookStore* s : {&byRow, &byColumn}) s->undo();
  same("undone");
  EXPECT_EQ(*byRow.state().sheets[0].cells.find(at("C3"))->formula(), "A3+1");
  for (WorkbookStore* s : {&byRow, &byColumn}) s->redo();
  same("redone");
}

TEST_F(DataTools, SortGivesTheValuesOfAFullRecalculation) {
  // After a sort, formulas that read only their own row keep the values they moved with; everything else
  // is computed again. Random tables mix both kinds: formulas reading their own row (some through other
  // formulas of the row, some through spilled cells), the row above, fixed and mixed parts, ROW(), NOW()
  // (the clock moves before the sort), the sheet by its name, a column's range, spills, a cycle within one
  // row, and another sheet reading the block. Every record of both sheets must be what a full
  // recalculation of the workbook gives.
  std::mt19937 rng(11);
  constexpr int kRows = 40;
  for (int round = 0; round < 30; ++round) {
    WorkbookStore fresh(clock);
    auto now = std::make_shared<FakeClock>(1'700'000'000'000);
    fresh.engineHooks().setClock(now);
    const std::string data = fresh.state().sheets[0].name;
    auto n = [](int r) { return std::to_string(r + 1); };
    auto pick = [&](int count) { return static_cast<int>(rng() % static_cast<unsigned>(count)); };
    for (int r = 0; r < kRows; ++r) {
      fresh.setCellValue(r, 0, pick(8) == 0 ? "t" + std::to_string(pick(5)) : std::to_string(pick(15)));
      if (pick(6) != 0) fresh.setCellValue(r, 1, std::to_string(pick(100) - 50));
      const std::string local[] = {"=A" + n(r) + "*2",
                                   "=A" + n(r) + "+B" + n(r),
                                   "=IF(B" + n(r) + ">0,B" + n(r) + ",-B" + n(r) + ")",
                                   "=SUM(A" + n(r) + ":B" + n(r) + ")",
                                   "=ROUND(B" + n(r) + "/3,2)&\"x\"",
                                   "=C" + n(r) + "+D" + n(r) + "+1",
                                   "=G" + n(r) + "*10"};
      const std::string other[] = {r > 0 ? "=A" + n(r - 1) + "*3" : "=B1",
                                   "=$B$1+B" + n(r),
                                   "=B$2+B" + n(r),
                                   "=SUM($B$1:B" + n(r) + ")",
                                   "=ROW()+B" + n(r),
                                   "=NOW()+B" + n(r),
                                   "='" + data + "'!B" + n(r) + "+1",
                                   "=COUNTIF(B1:B40,\">0\")",
                                   "=SEQUENCE(2,1,B" + n(r) + ")"};
      for (int c = 2; c <= 4; ++c) {
        if (pick(5) == 0) continue;
        fresh.setCellValue(r, c, pick(3) == 0 ? other[pick(9)] : local[c == 4 ? pick(7) : pick(5)]);
      }
      if (pick(4) == 0) fresh.setCellValue(r, 6 - pick(2), "=SEQUENCE(2,1,A" + n(r) + ")");
      if (pick(3) == 0) fresh.setCellValue(r, 7, "=G" + n(r) + "+1");
    }
    if (round % 3 == 0) {
      // A cycle within one row, typed one cell after the other.
      const int r = pick(kRows);
      fresh.setCellValue(r, 8, "=J" + n(r) + "+1");
      fresh.setCellValue(r, 9, "=I" + n(r) + "*2");
    }
    fresh.addSheet();
    fresh.setActiveSheet(fresh.state().sheets[1].id);
    for (int r = 0; r < 6; ++r) fresh.setCellValue(r, 0, "='" + data + "'!C" + n(pick(kRows)) + "+1");
    fresh.setCellValue(6, 0, "=SUM('" + data + "'!E1:E" + n(kRows - 1) + ")");
    for (int r = 0; r < 3; ++r) fresh.setCellValue(r, 1, "='" + data + "'!" + (r == 0 ? "B" : "A") + n(pick(kRows)));
    fresh.setActiveSheet(fresh.state().sheets[0].id);

    now->advance(86'400'000);
    const int col = pick(5);
    const bool ascending = pick(2) == 0;
    if (round % 4 == 3) {
      fresh.multiSort({{col, ascending}, {1, true}}, true);
    } else {
      fresh.sortColumn(col, ascending);
    }
    // The sort, its undo and its redo each leave what a full recalculation gives.
    auto records = [&] {
      std::string out;
      for (const Sheet& s : fresh.state().sheets) out += "[" + s.name + "]\n" + describeRecords(s);
      return out;
    };
    for (const char* step : {"sort", "undo", "redo"}) {
      if (step[0] == 'u') fresh.undo();
      if (step[0] == 'r') fresh.redo();
      const std::string shown = records();
      fresh.recalcAll();
      ASSERT_EQ(shown, records()) << "round " << round << ", sorted by column " << col << ", after the " << step;
    }
  }
}

TEST_F(DataTools, MultiSortBreaksTiesByLaterLevelsAndKeepsTheHeaderWhenAsked) {
  fill('A', {"Region", "West", "East", "", "East", "West"});
  fill('B', {"Amount", "1", "1", "5", "3", "2"});
  store.multiSort({{0, true}, {1, false}}, true);
  EXPECT_EQ(column('A', 6), (std::vector<std::string>{"Region", "East", "East", "West", "West", ""}));
  EXPECT_EQ(column('B', 6), (std::vector<std::string>{"Amount", "3", "1", "2", "1", "5"}));
  // Without the header flag row 0 is data: "Region" sorts among the texts.
  store.multiSort({{0, true}});
  EXPECT_EQ(column('A', 6), (std::vector<std::string>{"East", "East", "Region", "West", "West", ""}));
  store.multiSort({});  // nothing for no levels
  EXPECT_EQ(column('A', 1), (std::vector<std::string>{"East"}));
}

TEST_F(DataTools, SortsMatchAPlainStableSortOnRandomTables) {
  // A: numbers (ties, -0 beside 0), B: texts and booleans (case and accent ties), C: numbers and texts
  // mixed, D: a mark that keeps a row in use without any key (empty rows also occur). One to three levels,
  // both directions, with and without the header row; expected: a stable sort of the rows by the documented
  // key comparison.
  std::mt19937 rng(11);
  const std::vector<std::string> numbers = {"3", "-1", "0", "=0*-1", "2.5", "1e300", "-1e300", "10"};
  const std::vector<std::string> texts = {"a", "A", "b", "\xc3\xa9", "e", "B", "TRUE", "false", "a10", "a9"};
  const std::vector<std::string> mixed = {"5", "10", "9a", "x", "-2"};
  constexpr int kRows = 40;
  for (int round = 0; round < 30; ++round) {
    WorkbookStore fresh(clock);
    auto put = [&](int r, int c, const std::vector<std::string>& pool) {
      const std::size_t pick = rng() % (pool.size() + 2);
      if (pick < pool.size()) fresh.setCellValue(r, c, pool[pick]);
    };
    for (int r = 0; r < kRows; ++r) {
      put(r, 0, numbers);
      put(r, 1, texts);
      put(r, 2, mixed);
      if (rng() % 4 == 0) fresh.setCellValue(r, 3, "mark " + std::to_string(r));
    }
    std::vector<WorkbookStore::SortLevel> levels;
    const int count = 1 + static_cast<int>(rng() % 3);
    for (int l = 0; l < count; ++l) levels.push_back({static_cast<int32_t>(rng() % 3), rng() % 2 == 0});
    const bool header = rng() % 2 == 0;

    const Sheet& s = *fresh.state().activeSheet();
    auto rowText = [&s](int r) {
      std::string out;
      for (int c = 0; c < 4; ++c) {
        const Cell* cell = s.cells.find(packKey(r, c));
        out += (cell ? plainText(cell->shownValue()) : std::string()) + "|";
      }
      return out;
    };
    std::vector<std::string> before;
    std::vector<std::vector<SortKey>> keys(levels.size(), std::vector<SortKey>(kRows));
    for (int r = 0; r < kRows; ++r) before.push_back(rowText(r));
    for (std::size_t l = 0; l < levels.size(); ++l) {
      bool num = false, txt = false;
      for (int r = 0; r < kRows; ++r)
        if (const Cell* c = s.cells.find(packKey(r, levels[l].col)))
          (c->shownValue().isNumber() ? num : txt) = true;
      for (int r = 0; r < kRows; ++r)
        if (const Cell* c = s.cells.find(packKey(r, levels[l].col)))
          keys[l][r] = makeSortKey(c->shownValue(), num && txt);
    }
    std::vector<int> keyed, rest;
    for (int r = header ? 1 : 0; r < kRows; ++r) {
      bool any = false;
      for (const auto& k : keys) any = any || k[r].kind != SortKey::Kind::kEmpty;
      (any ? keyed : rest).push_back(r);  // rows without a key, empty ones included, keep their order
    }
    std::stable_sort(keyed.begin(), keyed.end(), [&](int a, int b) {
      for (std::size_t l = 0; l < levels.size(); ++l)
        if (int c = compareSortKeys(keys[l][a], keys[l][b], levels[l].ascending)) return c < 0;
      return false;
    });
    std::vector<std::string> want(kRows, "||||");
    if (header) want[0] = before[0];
    int at = header ? 1 : 0;
    for (int r : keyed) want[at++] = before[r];
    for (int r : rest) want[at++] = before[r];

    fresh.multiSort(levels, header);
    std::vector<std::string> got;
    for (int r = 0; r < kRows; ++r) got.push_back(rowText(r));
    std::string what = "round " + std::to_string(round) + (header ? ", header" : "") + ", levels";
    for (const auto& l : levels) what += std::string(" ") + char('A' + l.col) + (l.ascending ? "+" : "-");
    for (int r = 0; r < kRows; ++r) ASSERT_EQ(got[r], want[r]) << what << ", row " << r + 1;
  }
}

TEST_F(DataTools, SortOfSparseRowsFarDownCostsRecordsNotRows) {
  type("A2000000000", "1");
  type("A5", "2");
  store.sortColumn(0, false);
  EXPECT_EQ(shown("A1"), CellValue(2.0));
  EXPECT_EQ(shown("A2"), CellValue(1.0));
  EXPECT_EQ(sheet().cells.size(), 2u);
}

TEST_F(DataTools, FilterHidesRowsByTheirTextAndFollowsSorts) {
  fill('C', {"Region", "East", "West", "", "East"});
  type("D2", "=C2");
  store.toggleFilter(2);
  EXPECT_EQ(*sheet().filterValues, (std::set<std::string>{"", "East", "Region", "West"}));
  EXPECT_FALSE(sheet().hiddenRows);
  store.setFilterValues({"East"});
  EXPECT_EQ(*sheet().hiddenRows, (std::set<int32_t>{0, 2, 3}));
  // A sort moves the rows; the filter hides the same values again.
  store.sortColumn(2, false);
  EXPECT_EQ(column('C', 5), (std::vector<std::string>{"West", "Region", "East", "East", ""}));
  EXPECT_EQ(*sheet().hiddenRows, (std::set<int32_t>{0, 1}));  // the empty row moved past the data
  store.toggleFilter(2);
  EXPECT_FALSE(sheet().filterColumn || sheet().filterValues || sheet().hiddenRows);
  store.toggleFilter(3);
  store.setFilterValues({"East"});  // D3 (=C3) shows East: a formula cell counts by its value
  EXPECT_EQ(*sheet().hiddenRows, (std::set<int32_t>{0, 1, 3}));
  store.clearFilter();
  EXPECT_FALSE(sheet().filterColumn || sheet().hiddenRows);
}

TEST_F(DataTools, FilterAgreesWithAPlainReferenceOnRandomTables) {
  // Records written in random order (so the map is not row-major), texts that prefix one another,
  // numbers, booleans and gaps; shown sets with and without the empty text.
  std::mt19937 rng(7);
  const std::vector<std::string> pool = {
      "a", "ab", "abc", "b", "1", "1.5", "true", "x y", "\xc3\xa9t\xc3\xa9"};
  for (int round = 0; round < 20; ++round) {
    store.clearFilter();
    std::vector<int> rows(60);
    for (int r = 0; r < 60; ++r) rows[r] = r;
    std::shuffle(rows.begin(), rows.end(), rng);
    std::vector<std::string> text(60);  // what the filter reads in column B
    for (int r : rows) {
      const std::size_t pick = rng() % (pool.size() + 3);
      const std::string at = "B" + std::to_string(r + 1);
      type(at, pick < pool.size() ? pool[pick] : pick == pool.size() ? "=1=1" : "");  // "" deletes
      text[r] = plainText(shown(at));
      type("A" + std::to_string(r + 1), rng() % 3 ? "" : "side");
    }
    store.toggleFilter(1);
    std::set<std::string> values;
    for (const std::string& p : pool)
      if (rng() % 2) values.insert(p);
    if (round % 2) values.insert("");
    store.setFilterValues(values);
    std::set<int32_t> want;
    for (int r = 0; r <= maxUsedRow(sheet()); ++r)
      if (!values.contains(text[r])) want.insert(r);
    EXPECT_EQ(sheet().hiddenRows.value_or(std::set<int32_t>{}), want) << "round " << round;
  }
}

TEST_F(DataTools, ProtectionRefusesTheWholeAction) {
  fill('A', {"b", "a", "x,y"});
  select("A1:A3");
  protect();
  const std::vector<std::string> before = dump();
  const std::size_t entries = store.getUndoHistory().size();
  const struct {
    const char* name;
    std::function<void()> act;
    const char* message;
  } cases[] = {
      {"sort", [&] { store.sortColumn(0, true); }, "Cannot sort on a protected sheet"},
      {"multiSort",
       [&] {
         store.multiSort({{0, true}});
       },
       "Cannot sort on a protected sheet"},
      {"filter", [&] { store.toggleFilter(0); }, "Cannot use filters on a protected sheet"},
      {"subtotals", [&] { store.insertSubtotals(0, {1}, "SUM"); }, kProtectedCellMessage.data()},
      {"split", [&] { store.textToColumns(","); }, kProtectedCellMessage.data()},
      {"duplicates", [&] { store.removeDuplicates(std::vector<int32_t>{1}); }, kProtectedCellMessage.data()},
  };
  for (const auto& c : cases) {
    store.clearProtectionMessage();
    c.act();
    EXPECT_EQ(store.state().protectionMessage.value_or(""), c.message) << c.name;
    EXPECT_EQ(dump(), before) << c.name;
    EXPECT_EQ(store.getUndoHistory().size(), entries) << c.name;
  }
  // Allowed sorting on a protected sheet works.
  sheet().protection = Json{{"enabled", true}, {"allowSort", true}};
  store.sortColumn(0, true);
  EXPECT_EQ(plainText(shown("A1")), "a");
}

TEST_F(DataTools, SubtotalsGoInAfterEachRunAndComeOutAgain) {
  fill('A', {"Region", "East", "East", "West", "West", "North"});
  fill('B', {"Amount", "1", "2", "3", "4", "9"});
  type("D1", "=SUM(B2:B6)");
  type("E1", "=IF(A1,SUBTOTAL(9,B1:B3),0)");  // a user's formula keeps its row
  select("A2:B5");
  ASSERT_FALSE(store.insertSubtotals(0, {1}, "SUM"));
  EXPECT_EQ(plainText(shown("A4")), "East SUM");
  EXPECT_EQ(formula("B4"), "SUBTOTAL(9,B2:B3)");
  EXPECT_EQ(plainText(shown("A7")), "West SUM");
  EXPECT_EQ(formula("B7"), "SUBTOTAL(9,B5:B6)");
  EXPECT_EQ(plainText(shown("A8")), "North");  // A6 moved by the two rows above it
  EXPECT_EQ(formula("D1"), "SUM(B2:B8)");      // references follow as row insertion moves them
  EXPECT_EQ(shown("B7"), CellValue(7.0));
  EXPECT_EQ(store.getUndoHistory().front().description.rfind("Subtotals", 0), 0u);

  store.removeSubtotals();
  EXPECT_EQ(column('A', 6), (std::vector<std::string>{"Region", "East", "East", "West", "West", "North"}));
  EXPECT_EQ(formula("D1"), "SUM(B2:B6)");
  EXPECT_EQ(formula("E1"), "IF(A1,SUBTOTAL(9,B1:B3),0)");
  store.undo();
  EXPECT_EQ(formula("B7"), "SUBTOTAL(9,B5:B6)");
  store.undo();
  EXPECT_EQ(column('A', 6), (std::vector<std::string>{"Region", "East", "East", "West", "West", "North"}));
  EXPECT_EQ(formula("D1"), "SUM(B2:B6)");
}

TEST_F(DataTools, SubtotalFunctionNamesMapToCodesInAnyCase) {
  const struct {
    const char* name;
    std::optional<int> code;
  } cases[] = {{"SUM", 9},        {"average", 1}, {"Count", 2},
               {"COUNTA", 3},     {"max", 4},     {"MIN", 5},
               {"stdevp", 6},     {"STDEV", 7},   {"MEDIAN", std::nullopt},
               {"", std::nullopt}};
  for (const auto& c : cases) EXPECT_EQ(subtotalCode(c.name), c.code) << c.name;
  fill('A', {"x", "x"});
  select("A1:B2");
  EXPECT_EQ(store.insertSubtotals(0, {1}, "Median").value_or(""), "Unknown subtotal function: Median");
  EXPECT_FALSE(store.canUndo() && store.getUndoHistory().front().description.starts_with("Subtotals"));
  ASSERT_FALSE(store.insertSubtotals(0, {0, 1}, "min"));
  EXPECT_EQ(formula("A3"), "SUBTOTAL(5,A1:A2)");  // a subtotal of the group-by column replaces the label
  EXPECT_EQ(formula("B3"), "SUBTOTAL(5,B1:B2)");
}

// The one-pass insertion against inserting the rows one at a time with insertRows.
TEST_F(DataTools, SubtotalsMatchOneRowAtATimeOnRandomTables) {
  std::mt19937 random(7);
  for (int round = 0; round < 20; ++round) {
    WorkbookStore fast(clock), slow(clock);
    const int rows = 3 + static_cast<int>(random() % 25);
    const int first = static_cast<int>(random() % 3), last = first + static_cast<int>(random() % rows);
    for (WorkbookStore* s : {&fast, &slow}) {
      std::mt19937 data(round);
      for (int r = 0; r < rows; ++r) {
        if (data() % 5) s->setCellValue(r, 0, std::string(1, static_cast<char>('a' + data() % 3)));
        s->setCellValue(r, 1, std::to_string(data() % 100));
        s->setCellValue(r, 2, "=B" + std::to_string(r + 1) + "*2+SUM($B$1:B" + std::to_string(r + 1) + ")");
      }
      s->setCellValue(rows + 2, 3, "=SUM(B1:B" + std::to_string(rows) + ")");
      s->setSelection({{first, 0}, {CellRange{{first, 0}, {last, 1}}}});
    }
    ASSERT_FALSE(fast.insertSubtotals(0, {1, 2}, "SUM"));
    // The reference: find the runs, then per run insert one row and type the label and formulas.
    const Sheet& sheet = *slow.state().activeSheet();
    std::vector<std::tuple<int, int, std::string>> runs;
    const int end = std::min(last, maxUsedRow(sheet));
    for (int r = first; r <= end; ++r) {
      const Cell* c = sheet.cells.find(packKey(r, 0));
      std::string text = c ? plainText(c->value) : "";
      if (!runs.empty() && std::get<2>(runs.back()) == text) {
        std::get<1>(runs.back()) = r;
      } else {
        runs.emplace_back(r, r, text);
      }
    }
    for (std::size_t k = 0; k < runs.size(); ++k) {
      const auto& [a, b, text] = runs[k];
      const int y = b + 1 + static_cast<int>(k);
      slow.insertRows(y, 1);
      slow.setMultipleCells({{packKey(y, 0), Cell(CellValue(text + " SUM"))}});
      for (int c : {1, 2}) {
        const std::string col = columnToLetters(c);
        slow.setCellValue(
            y, c,
            "=SUBTOTAL(9," + col + std::to_string(a + k + 1) + ":" + col + std::to_string(b + k + 1) + ")");
      }
    }
    auto records = [](const WorkbookStore& s) {
      std::map<PackedKey, std::string> out;
      for (const auto& e : s.state().activeSheet()->cells)
        out[e.key] = plainText(e.value.shownValue()) + "|" + e.value.formula().value_or("");
      return out;
    };
    ASSERT_EQ(records(fast), records(slow)) << "round " << round;
  }
}

TEST_F(DataTools, TextToColumnsSplitsTheFirstColumnOfTheSelection) {
  type("A1", "a, b,,c");
  type("A2", "1\\t2");  // a literal backslash and t
  type("A3", "=1");     // formula cells are skipped
  type("D2", "keep");
  select("A1:B3");
  store.textToColumns(",");
  EXPECT_EQ(column('A', 1), std::vector<std::string>{"a"});
  EXPECT_EQ(plainText(shown("B1")), "b");
  ASSERT_TRUE(cell("C1"));
  EXPECT_TRUE(cell("C1")->value.isEmpty());
  EXPECT_EQ(plainText(shown("D1")), "c");
  EXPECT_EQ(plainText(shown("A2")), "1\\t2");
  store.undo();
  EXPECT_EQ(plainText(shown("A1")), "a, b,,c");
  EXPECT_FALSE(cell("B1") || cell("C1") || cell("D1"));

  sheet().cells.set(at("A2"), Cell(CellValue("1\t02")));
  select("A2");
  store.textToColumns("\\t");
  EXPECT_EQ(shown("A2"), CellValue(1.0));
  EXPECT_EQ(shown("B2"), CellValue(2.0));  // each part is parsed as typed
  EXPECT_EQ(store.getUndoHistory().front().description, "Text to columns (2 cells)");

  // A split past ZZ is refused whole.
  type("ZY5", "a;b;c");
  select("ZY5");
  store.textToColumns(";");
  EXPECT_EQ(store.state().protectionMessage.value_or(""), "Text to columns would pass the last column (ZZ).");
  EXPECT_EQ(plainText(shown("ZY5")), "a;b;c");
  type("A7", "xy");
  select("A7");
  store.textToColumns("");
  EXPECT_EQ(plainText(shown("B7")), "y");
}

TEST_F(DataTools, RemoveDuplicatesPacksTheKeptRows) {
  fill('A', {"1", "2", "1", "3"});
  fill('B', {"x", "y", "x", "z"});
  type("C4", "outside");
  select("A1:B4");
  WorkbookStore::DuplicateCount n = store.removeDuplicates();
  EXPECT_EQ(n.removedCount, 1);
  EXPECT_EQ(n.keptCount, 3);
  EXPECT_EQ(column('A', 4), (std::vector<std::string>{"1", "2", "3", ""}));
  EXPECT_EQ(column('B', 4), (std::vector<std::string>{"x", "y", "z", ""}));
  EXPECT_EQ(plainText(shown("C4")), "outside");
  store.undo();
  EXPECT_EQ(column('A', 4), (std::vector<std::string>{"1", "2", "1", "3"}));

  // Keys from column A alone; a packed formula keeps reading its own row; blank keys count as one key.
  type("B4", "=A4*10");
  type("A6", "");
  type("B6", "q");
  select("A1:B7");
  n = store.removeDuplicates(std::vector<int32_t>{0});
  EXPECT_EQ(n.removedCount, 2);  // row 3 (1 again) and row 6 (blank like row 5); row 7 is past the data
  EXPECT_EQ(n.keptCount, 4);
  EXPECT_EQ(column('A', 4), (std::vector<std::string>{"1", "2", "3", ""}));
  EXPECT_EQ(formula("B3"), "A3*10");
  EXPECT_EQ(shown("B3"), CellValue(30.0));
  EXPECT_FALSE(cell("B6"));
  // Nothing to remove: nothing changes and no entry is pushed.
  const std::size_t entries = store.getUndoHistory().size();
  n = store.removeDuplicates();
  EXPECT_EQ(n.removedCount, 0);
  EXPECT_EQ(store.getUndoHistory().size(), entries);
}

// Duplicate removal against a plain reference on random small tables: numbers, texts that read like them
// and holes, random ranges (partly past the data) and key columns inside or outside the range.
TEST_F(DataTools, RemoveDuplicatesMatchesAPlainReference) {
  std::mt19937 rng(20261217);
  const char* const pool[] = {"", "", "1", "2", "a", "A", "'1", "x y"};
  for (int round = 0; round < 60; ++round) {
    WorkbookStore fresh(clock);
    constexpr int kRows = 14, kCols = 4;
    std::vector<std::vector<std::string>> shownBefore(kRows, std::vector<std::string>(kCols));
    for (int r = 0; r < kRows; ++r)
      for (int c = 0; c < kCols; ++c) {
        const std::string text = pool[rng() % std::size(pool)];
        if (text.empty()) continue;
        fresh.setCellValue(r, c, text);
        shownBefore[r][c] = plainText(fresh.state().activeSheet()->cells.find(packKey(r, c))->value);
      }
    const int r0 = static_cast<int>(rng() % 6), r1 = r0 + static_cast<int>(rng() % 12);
    const int c0 = static_cast<int>(rng() % 2), c1 = c0 + static_cast<int>(rng() % 2);
    std::optional<std::vector<int32_t>> keyCols;
    if (rng() % 2)
      keyCols =
          std::vector<int32_t>{static_cast<int32_t>(rng() % kCols), static_cast<int32_t>(rng() % kCols)};
    fresh.setSelection({{r0, c0}, {CellRange{{r0, c0}, {r1, c1}}}});

    // The reference: keep the first row of each key and the first blank-key row, pack them up.
    int lastUsed = -1;
    for (int r = 0; r < kRows; ++r)
      for (int c = 0; c < kCols; ++c)
        if (!shownBefore[r][c].empty()) lastUsed = r;
    const int last = std::min(r1, lastUsed);
    std::vector<int> keys;
    if (keyCols) {
      keys = *keyCols;
    } else {
      for (int c = c0; c <= c1; ++c) keys.push_back(c);
    }
    std::vector<int> kept;
    std::set<std::vector<std::string>> seen;
    bool blankKept = false;
    for (int r = r0; r <= last; ++r) {
      std::vector<std::string> key;
      bool blank = true;
      for (int c : keys) {
        key.push_back(shownBefore[r][c]);
        if (!shownBefore[r][c].empty()) blank = false;
      }
      if (blank ? std::exchange(blankKept, true) : !seen.insert(key).second) continue;
      kept.push_back(r);
    }
    std::vector<std::vector<std::string>> expected = shownBefore;
    for (int r = r0; r <= last; ++r)
      for (int c = c0; c <= c1; ++c) {
        const std::size_t m = static_cast<std::size_t>(r - r0);
        expected[r][c] = m < kept.size() ? shownBefore[kept[m]][c] : "";
      }

    const WorkbookStore::DuplicateCount n = fresh.removeDuplicates(keyCols);
    auto shownNow = [&] {
      std::vector<std::vector<std::string>> out(kRows, std::vector<std::string>(kCols));
      for (int r = 0; r < kRows; ++r)
        for (int c = 0; c < kCols; ++c)
          if (const Cell* cell = fresh.state().activeSheet()->cells.find(packKey(r, c)))
            out[r][c] = plainText(cell->value);
      return out;
    };
    SCOPED_TRACE("round " + std::to_string(round));
    if (last >= r0) {
      EXPECT_EQ(n.keptCount, static_cast<int64_t>(kept.size()));
      EXPECT_EQ(n.removedCount, last - r0 + 1 - static_cast<int64_t>(kept.size()));
    }
    EXPECT_EQ(shownNow(), expected);
    if (n.removedCount > 0) {
      fresh.undo();
      EXPECT_EQ(shownNow(), shownBefore);
      fresh.redo();
      EXPECT_EQ(shownNow(), expected);
      fresh.undo();
      EXPECT_EQ(shownNow(), shownBefore);
    }
  }
}

}  // namespace
}  // namespace vg::testing
