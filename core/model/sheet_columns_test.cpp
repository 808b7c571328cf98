// The cached columns of a sheet: what a column holds, how cached columns catch up with edits and when
// they are read again from the cells, with formula results always taken as they are now.
#include "core/model/sheet_columns.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "core/model/records.h"

namespace vg {
namespace {

void put(Sheet& sheet, uint32_t row, uint32_t col, CellValue v) { sheet.cells.set(packKey(row, col), Cell(std::move(v))); }

// The column as "row:value" items (numbers in C++'s shortest form, texts quoted, booleans as words).
std::string describe(const ColumnValues& column) {
  std::string out;
  for (std::size_t i = 0; i < column.rows.size(); ++i) {
    const CellValue& v = column.valueAt(i);
    // The dash remains for a value of none of the three kinds, such as the empty one of a formula
    // without a result.
    std::string text = "-";
    if (const double* n = v.ifNumber()) {
      char buffer[32];
      // Six significant digits are enough for the numbers used here, such as 148.5 or 5000.
      std::snprintf(buffer, sizeof buffer, "%g", *n);
      text = buffer;
    }
    if (const std::string* t = v.ifText()) text = "'" + *t + "'";
    if (const bool* b = v.ifBool()) text = *b ? "true" : "false";
    out += (i ? " " : "") + std::to_string(column.rows[i]) + ":" + text;
  }
  return out;
}

TEST(DistinctValues, TellsValuesApartByKindAndBits) {
  DistinctValues d;
  EXPECT_EQ(d.of(CellValue()), 0u) << "the empty value is index 0 and never stored";
  const uint32_t one = d.of(CellValue(1.0));
  const uint32_t oneText = d.of(CellValue("1"));
  const uint32_t yes = d.of(CellValue(true));
  const uint32_t zero = d.of(CellValue(0.0));
  // Equal to 0.0 under ==, yet its sign bit differs, so it must get an index of its own.
  const uint32_t minusZero = d.of(CellValue(-0.0));
  const uint32_t nan = d.of(CellValue(std::nan("")));
  // Six different indexes in the set mean that no two of the values were taken for one.
  EXPECT_EQ((std::set<uint32_t>{one, oneText, yes, zero, minusZero, nan}).size(), 6u);
  EXPECT_EQ(d.of(CellValue(1.0)), one);
  EXPECT_EQ(d.of(CellValue("1")), oneText);
  EXPECT_EQ(d.of(CellValue(std::nan(""))), nan) << "a NaN finds itself by its bits";
  EXPECT_EQ(d.of(CellValue("")), d.of(CellValue(""))) << "the empty text is a value of its own";
  EXPECT_NE(d.of(CellValue("")), 0u);
  // Past the first table size every value still finds its index.
  std::vector<uint32_t> ids;
  // Eight values, the empty one included, are there already, so 5008 are held at the end and the
  // table has doubled ten times, from 16 to 16384 slots. The second loop would fail if a doubling
  // lost a value or changed its index.
  for (int i = 0; i < 5000; ++i) ids.push_back(d.of(CellValue("item " + std::to_string(i))));
  for (int i = 0; i < 5000; ++i) ASSERT_EQ(d.of(CellValue("item " + std::to_string(i))), ids[std::size_t(i)]);
  EXPECT_EQ(d.values()[ids[42]], CellValue("item 42"));
}

TEST(SheetColumns, AColumnHoldsWhatItsCellsShowDownTheRows) {
  Sheet sheet = createSheet("s", "S");
  // Stored out of row order on purpose, so that the ascending rows expected below cannot come from
  // the order of the calls.
  put(sheet, 5, 1, CellValue("late"));
  put(sheet, 0, 1, CellValue("Head"));
  put(sheet, 2, 1, CellValue(7.0));
  put(sheet, 3, 1, CellValue(true));
  put(sheet, 2, 0, CellValue("other column"));
  Cell styled;
  styled.setStyleIndex(3);
  sheet.cells.set(packKey(4, 1), styled);  // shows nothing: left out
  Cell formula;
  formula.setFormula("A1");
  formula.setComputedValue(CellValue("result"));
  sheet.cells.set(packKey(6, 1), formula);
  Cell blankFormula;
  blankFormula.setFormula("Z99");
  sheet.cells.set(packKey(7, 1), blankFormula);  // kept, showing nothing, since its result can change

  SheetColumns columns;
  columns.sync(sheet);
  const ColumnValues& b = columns.column(sheet, 1);
  EXPECT_EQ(describe(b), "0:'Head' 2:7 3:true 5:'late' 6:'result' 7:-");
  // The rows are 0 2 3 5 6 7: row 2 sits at position 1 and row 5 at position 3, so the end is 4. A
  // range below all the rows held gives two equal positions at the end.
  EXPECT_EQ(b.positions(2, 5), (std::pair<std::size_t, std::size_t>{1, 4}));
  EXPECT_EQ(b.positions(8, 100), (std::pair<std::size_t, std::size_t>{6, 6}));
  EXPECT_EQ(describe(columns.column(sheet, 9)), "");
  // The blank formula in row 7 is a record too, although it shows nothing.
  EXPECT_EQ(columns.lastRow(sheet), 7u);

  // Only columns 0 and 1 have a record in row 2, so the wider span still gives two entries.
  const auto header = columns.rowCells(sheet, 2, 0, 5);
  ASSERT_EQ(header.size(), 2u);
  EXPECT_EQ(header[0].first, 0u);
  EXPECT_EQ(header[1].second->value, CellValue(7.0));
  const Sheet empty = createSheet("e", "E");
  SheetColumns none;
  none.sync(empty);
  EXPECT_EQ(none.lastRow(empty), std::nullopt);
}

// Nothing in these tests calculates formulas; the result is set by hand and the formula text only
// makes the cell count as live.
Cell formulaShowing(const char* formula, CellValue result) {
  Cell cell;
  cell.setFormula(formula);
  cell.setComputedValue(std::move(result));
  return cell;
}

// After each change the cached columns must equal columns read afresh from the cells; a few cells
// changed are put into the columns read before, anything wholesale has them read again.
TEST(SheetColumns, ColumnsCatchUpWithEditsAndAreReadAgainAfterWholesaleChanges) {
  Sheet sheet = createSheet("s", "S");
  // Column 0 fills even rows only, which leaves odd rows free for records that push others down.
  // Column 1 repeats seven texts, so many rows share an index.
  for (uint32_t r = 0; r < 200; ++r) put(sheet, r * 2, 0, CellValue(double(r)));
  for (uint32_t r = 0; r < 200; ++r) put(sheet, r, 1, CellValue("b" + std::to_string(r % 7)));
  sheet.cells.set(packKey(13, 0), formulaShowing("B1", CellValue("f")));
  sheet.cells.set(packKey(101, 0), formulaShowing("B2", CellValue("g")));
  SheetColumns columns;
  columns.sync(sheet);
  columns.column(sheet, 0);
  columns.column(sheet, 1);
  // One full read for each column on its first use; the steps below are measured from here.
  ASSERT_EQ(columns.reads(), 2u);

  struct Step {
    const char* what;
    std::function<void(Sheet&)> act;
    std::size_t patches;  // columns the change was put into
    std::size_t reads;    // columns read again
  };
  // The steps run in order on one sheet and one cache, so each starts from what the earlier ones
  // left. None may remove or move the formula in row 13, since the loop below sets its result
  // after each step.
  const std::vector<Step> steps = {
      {"nothing changed", [](Sheet&) {}, 0, 0},
      {"another column's cell typed over", [](Sheet& s) { put(s, 3, 1, CellValue("new b")); }, 1, 0},
      {"a value typed over", [](Sheet& s) { put(s, 6, 0, CellValue("three")); }, 1, 0},
      {"the same value typed again", [](Sheet& s) { put(s, 6, 0, CellValue("three")); }, 1, 0},
      {"a value changed in place", [](Sheet& s) { s.cells.find(packKey(8, 0))->value = CellValue(true); }, 1, 0},
      {"a record added above the formula", [](Sheet& s) { put(s, 5, 0, CellValue("five")); }, 1, 0},
      {"a record added below the last", [](Sheet& s) { put(s, 5000, 0, CellValue(-1.0)); }, 1, 0},
      {"a record erased and stored again",
       [](Sheet& s) {
         // The patch looks at the cell as it stands at the sync, so row 0 was held and still is:
         // its value changes in place and no position moves.
         s.cells.erase(packKey(0, 0));
         put(s, 0, 0, CellValue("top"));
       },
       1, 0},
      {"records erased on both sides of a formula",
       [](Sheet& s) {
         // The formula in row 13 moves up one position and the one in row 101 moves up two, so
         // their entries in the live list must move along. The rows are erased out of order, which
         // the sort in catchUp has to put right.
         s.cells.erase(packKey(100, 0));
         s.cells.erase(packKey(102, 0));
         s.cells.erase(packKey(12, 0));
       },
       1, 0},
      {"a value replaced by a style alone, which shows nothing",
       [](Sheet& s) {
         // Row 10 still has a cell, but one with nothing to show and no formula, so the column has
         // to drop the row as if it were erased.
         Cell styled;
         styled.setStyleIndex(2);
         s.cells.set(packKey(10, 0), styled);
       },
       1, 0},
      {"a formula typed, then recalculated",
       [](Sheet& s) {
         // The cell is changed twice before the sync but patched once, with the later result 2.
         s.cells.set(packKey(11, 0), formulaShowing("B2", CellValue(1.0)));
         s.cells.find(packKey(11, 0))->setComputedValue(CellValue(2.0));
       },
       1, 0},
      {"a formula typed over by a value", [](Sheet& s) { put(s, 101, 0, CellValue("plain")); }, 1, 0},
      {"a range cleared in both columns",
       [](Sheet& s) {
         // Twenty rows in each column stay under the limit of 64, so both are patched. Column 0
         // has records in only the ten even rows of the range.
         for (uint32_t r = 20; r < 40; ++r) s.cells.erase(packKey(r, 0));
         for (uint32_t r = 20; r < 40; ++r) s.cells.erase(packKey(r, 1));
       },
       2, 0},
      {"most of a column written",
       [](Sheet& s) {
         // A hundred rows are more than 64 and more than a thirty-second of about 200, so column 0
         // is marked stale and read again, while column 1 is left alone. Row 13 is no multiple of
         // 3 and keeps its formula.
         for (uint32_t r = 0; r < 300; r += 3) put(s, r, 0, CellValue(double(r) / 2));
       },
       0, 1},
      {"rows moved down in place (keys renumbered)",
       [](Sheet& s) {
         // Moving every row from 50 on by two keeps the keys distinct, and the formula in row 13
         // stays where the loop looks for it.
         s.cells.rekey([](PackedKey k, Cell&) -> std::optional<PackedKey> {
           return keyRow(k) >= 50 ? packKey(keyRow(k) + 2, keyCol(k)) : k;
         });
       },
       0, 2},
      {"the cells walked for change",
       [](Sheet& s) {
         // Only one cell changes, but a walk that could change any cell makes both columns count
         // as out of date.
         for (auto& entry : s.cells)
           if (entry.key == packKey(44, 0)) entry.value.value = CellValue("walked");
       },
       0, 2},
      {"the cells replaced by a copy",
       [](Sheet& s) {
         // One cell differs in the copy, yet the noted changes can no longer be followed once the
         // whole map is assigned, so both columns are read.
         Sheet copy = s;
         put(copy, 46, 0, CellValue("copied"));
         s.cells = copy.cells;
       },
       0, 2},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    // Both counters are running totals, so a step is judged by what it adds to them.
    const std::size_t reads = columns.reads(), patches = columns.patches();
    step.act(sheet);
    columns.sync(sheet);
    // The formula's result changes behind the journal's back after the sync: only the cache's own
    // reading of formula cells sees it, at the formula's position after the change.
    const_cast<Cell*>(std::as_const(sheet.cells).find(packKey(13, 0)))->setComputedValue(CellValue(step.what));
    const std::string a = describe(columns.column(sheet, 0));
    const std::string b = describe(columns.column(sheet, 1));
    // Patches are counted during the sync and full reads only when a column is asked for, so both
    // are compared after the two calls above.
    EXPECT_EQ(columns.patches() - patches, step.patches);
    EXPECT_EQ(columns.reads() - reads, step.reads);
    // A new cache has nothing to patch and reads both columns from the cells, which makes it the
    // measure for the one that caught up.
    SheetColumns fresh;
    fresh.sync(sheet);
    EXPECT_EQ(a, describe(fresh.column(sheet, 0)));
    EXPECT_EQ(b, describe(fresh.column(sheet, 1)));
  }
}

TEST(SheetColumns, FormulaResultsAreTakenAsTheyAreNow) {
  // A formula reading another sheet changes its result while its own sheet is not synced.
  Sheet sheet = createSheet("s", "S");
  Cell formula;
  formula.setFormula("Other!A1");
  formula.setComputedValue(CellValue(1.0));
  sheet.cells.set(packKey(1, 0), formula);
  put(sheet, 2, 0, CellValue(2.0));
  SheetColumns columns;
  columns.sync(sheet);
  EXPECT_EQ(describe(columns.column(sheet, 0)), "1:1 2:2");
  sheet.cells.find(packKey(1, 0))->setComputedValue(CellValue("moved"));
  columns.sync(sheet);
  EXPECT_EQ(describe(columns.column(sheet, 0)), "1:'moved' 2:2");
  // No sync follows this change: column alone must pick up the missing result through the stored
  // slot, and the row stays although it shows nothing.
  sheet.cells.find(packKey(1, 0))->setComputedValue(std::nullopt);
  EXPECT_EQ(describe(columns.column(sheet, 0)), "1:- 2:2");
  // Both changes came in without a second full read: the first by a patch, the other by the
  // refresh of live cells.
  EXPECT_EQ(columns.reads(), 1u);

  // A result that keeps changing does not pile up values: the column is read afresh now and then.
  for (int i = 0; i < 1000; ++i) {
    sheet.cells.find(packKey(1, 0))->setComputedValue(CellValue(double(i) + 0.5));
    const ColumnValues& column = columns.column(sheet, 0);
    ASSERT_EQ(column.valueAt(0), CellValue(double(i) + 0.5));
    // With two rows the column is read afresh once it holds more than 68 values. The check comes
    // before the new result is added, so the size can reach 69, within the 70 allowed here.
    ASSERT_LE(column.distinct.size(), 2 * column.rows.size() + 66);
  }
  EXPECT_GT(columns.reads(), 1u);
}

TEST(SheetColumnCaches, OneCachePerSheetFreedWithItsSheet) {
  std::vector<Sheet> sheets;
  sheets.push_back(createSheet("a", "A"));
  sheets.push_back(createSheet("b", "B"));
  put(sheets[0], 1, 0, CellValue("in a"));
  put(sheets[1], 1, 0, CellValue("in b"));
  SheetColumnCaches caches;
  EXPECT_EQ(describe(caches.of(sheets[0], sheets).column(sheets[0], 0)), "1:'in a'");
  EXPECT_EQ(describe(caches.of(sheets[1], sheets).column(sheets[1], 0)), "1:'in b'");
  // Asking for the other sheet in between must not cost this one its cache.
  EXPECT_EQ(caches.of(sheets[0], sheets).reads(), 1u);
  sheets.erase(sheets.begin());
  // The remaining sheet is now first in the vector but keeps its cache, which goes by id and not
  // by place. This call also frees the cache of "a", so it has to come before a new sheet takes
  // that id.
  EXPECT_EQ(caches.of(sheets[0], sheets).reads(), 1u);
  sheets.push_back(createSheet("a", "A again"));
  put(sheets[1], 1, 0, CellValue("new a"));
  SheetColumns& a = caches.of(sheets[1], sheets);
  EXPECT_EQ(a.reads(), 0u) << "a sheet that went away takes its columns along";
  EXPECT_EQ(describe(a.column(sheets[1], 0)), "1:'new a'");
}

}  // namespace
}  // namespace vg
