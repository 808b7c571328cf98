// Spilled cells that share their spill's block of values against cells that each keep their own record:
// two stores run the same random actions, one in each form, and after every action each sheet must hold
// the same records in the same order, save to the same text and report the same spill ranges.
#include "core/formula/spill_sharing.h"

#include <malloc.h>

#include <functional>
#include <random>
#include <string>
#include <vector>

#include "core/model/workbook_file.h"
#include "core/store/store_test_fixture.h"

namespace vg::testing {
namespace {

struct SharingGuard {
  ~SharingGuard() { setSpillValuesShared(true); }
};

struct Book {
  FakeClock clock{1'700'000'000'000};
  WorkbookStore store{clock};
  bool shared;
  explicit Book(bool sharedValues) : shared(sharedValues) {}

  void run(const std::function<void(WorkbookStore&)>& action) {
    setSpillValuesShared(shared);
    action(store);
    setSpillValuesShared(true);
  }
  std::string saved() const {
    WorkbookData wb;
    wb.sheets = store.state().sheets;
    wb.styles = store.state().styles;
    return serializeWorkbook(wb);
  }
};

// Where two books differ, as a message; empty when they agree.
std::string difference(const Book& a, const Book& b) {
  const auto& sa = a.store.state().sheets;
  const auto& sb = b.store.state().sheets;
  if (sa.size() != sb.size()) return "sheet count";
  for (std::size_t i = 0; i < sa.size(); ++i) {
    std::vector<const OrderedCellMap<Cell>::Entry*> ea, eb;
    for (const auto& e : sa[i].cells) ea.push_back(&e);
    for (const auto& e : sb[i].cells) eb.push_back(&e);
    if (ea.size() != eb.size()) return "record count on sheet " + std::to_string(i);
    for (std::size_t k = 0; k < ea.size(); ++k) {
      if (ea[k]->key != eb[k]->key || !(ea[k]->value == eb[k]->value))
        return "record " + std::to_string(k) + " of sheet " + std::to_string(i) + ":\n" + describeRecords(sa[i]) +
               "--- against ---\n" + describeRecords(sb[i]);
    }
  }
  if (a.store.state().spillRanges != b.store.state().spillRanges) return "spill ranges";
  if (a.saved() != b.saved()) return "saved text";
  return {};
}

TEST(SpillSharing, SharedSpillValuesActLikeRecordsOfTheirOwn) {
  SharingGuard guard;
  using Action = std::function<void(WorkbookStore&)>;
  for (uint32_t seed = 1; seed <= 12; ++seed) {
    std::mt19937 rng(seed);
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    Book shared(true), own(false);
    std::vector<std::string> log;
    for (int step = 0; step < 60; ++step) {
      const int row = pick(0, 9), col = pick(0, 6);
      std::string what;
      Action action;
      switch (pick(0, 13)) {
        case 0:
        case 1:
        case 2: {
          // A spill, sometimes reading its start from H1 or from inside another spill.
          const std::string start = pick(0, 2) == 0 ? "$H$1" : pick(0, 1) ? "B2" : std::to_string(pick(1, 9));
          const std::string text =
              "=SEQUENCE(" + std::to_string(pick(1, 4)) + "," + std::to_string(pick(1, 4)) + "," + start + ")";
          what = "type " + text;
          action = [=](WorkbookStore& s) { s.setCellValue(row, col, text); };
          break;
        }
        case 3: {
          // A text spill, an array whose first row is empty (nothing stands at its source), or one wide
          // enough for its block to keep the formula's grid.
          const char* texts[] = {"=TEXTSPLIT(\"a,b,c\",\",\")", "=CHOOSEROWS(SEQUENCE(3,3),0,1,3)",
                                 "=SEQUENCE(2,9,$H$1)"};
          const std::string text = texts[pick(0, 2)];
          what = "type " + text;
          action = [=](WorkbookStore& s) { s.setCellValue(row, col, text); };
          break;
        }
        case 4: {
          const std::string text = std::to_string(pick(1, 50));
          what = "type " + text;
          action = [=](WorkbookStore& s) { s.setCellValue(row, col, text); };
          break;
        }
        case 5:
          what = "clear";
          action = [=](WorkbookStore& s) { s.setCellValue(row, col, ""); };
          break;
        case 6: {
          const std::string text = std::to_string(pick(1, 9));
          what = "type the start " + text;
          action = [=](WorkbookStore& s) { s.setCellValue(0, 7, text); };
          break;
        }
        case 7:
          what = "undo";
          action = [](WorkbookStore& s) { s.undo(); };
          break;
        case 8:
          what = "redo";
          action = [](WorkbookStore& s) { s.redo(); };
          break;
        case 9:
          what = pick(0, 1) ? "insert a row" : "delete a row";
          action = [=](WorkbookStore& s) { what[0] == 'i' ? s.insertRows(row, 1) : s.deleteRows(row, 1); };
          break;
        case 10: {
          const int toRow = pick(0, 9), toCol = pick(0, 6);
          what = "copy and paste";
          action = [=](WorkbookStore& s) {
            s.setSelection({{row, col}, {CellRange{{row, col}, {row + 1, col + 1}}}});
            s.copy();
            s.setSelection({{toRow, toCol}, {CellRange{{toRow, toCol}, {toRow, toCol}}}});
            s.paste();
          };
          break;
        }
        case 11:
          what = "bold";
          action = [=](WorkbookStore& s) {
            s.setSelection({{row, col}, {CellRange{{row, col}, {row + 2, col + 2}}}});
            s.applyStyle(Json{{"bold", true}});
          };
          break;
        case 12: {
          const bool ascending = pick(0, 1) == 1;
          what = "sort a column";
          action = [=](WorkbookStore& s) { s.sortColumn(col, ascending); };
          break;
        }
        case 13:
          what = pick(0, 1) ? "recalculate all" : "save and open";
          action = [=](WorkbookStore& s) {
            if (what[0] == 'r') {
              s.recalcAll();
              return;
            }
            WorkbookData wb;
            wb.sheets = s.state().sheets;
            wb.styles = s.state().styles;
            WorkbookParseResult parsed = parseWorkbook(serializeWorkbook(wb));
            ASSERT_TRUE(parsed.contents) << parsed.error;
            s.loadSheets(std::move(*parsed.contents));
          };
          break;
      }
      log.push_back(toA1Ref(row, col) + ": " + what);
      shared.run(action);
      own.run(action);
      const std::string diff = difference(shared, own);
      ASSERT_EQ(diff, "") << "seed " << seed << ", step " << step << " (" << log.back() << ")";
    }
  }
}

// A duplicated sheet shares the spill's block with the original: clearing the source on either leaves
// the other's cells as they were, and the cleared one keeps no record of the spill.
TEST_F(StoreFixture, ClearingASpillOnADuplicatedSheetLeavesTheOtherSheetsCopy) {
  type("A1", "=SEQUENCE(3,3)");
  const std::string original = store.state().activeSheet()->id;
  store.duplicateSheet(original);
  ASSERT_EQ(store.state().sheets.size(), 2u);
  type("A1", "");
  EXPECT_EQ(sheet().cells.size(), 0u);
  store.setActiveSheet(original);
  EXPECT_EQ(sheet().cells.size(), 9u);
  EXPECT_EQ(shown("C3"), CellValue(9.0));
  type("A1", "");
  EXPECT_EQ(sheet().cells.size(), 0u);
}

// Clearing the source of a large spill takes every cell it filled off the sheet and gives back the memory
// they held: the shared values and the map's room for them.
// Bytes the allocator has handed out, large blocks (mapped on their own) included.
std::size_t bytesInUse() {
  const struct mallinfo2 m = mallinfo2();
  return m.uordblks + m.hblkhd;
}

TEST_F(StoreFixture, ClearingALargeSpillGivesBackItsCellsAndMemory) {
  type("A1000", "7");
  type("A1", "=SEQUENCE(2,2)");  // the engine's own records for a spilling source, made once
  type("A1", "");
  ASSERT_EQ(sheet().cells.size(), 1u);
  const std::size_t inUse = bytesInUse();
  type("A1", "=SEQUENCE(400,400)");
  ASSERT_EQ(sheet().cells.size(), 1u + 160'000u);
  EXPECT_EQ(shown("B2"), CellValue(402.0));
  type("A1", "");
  EXPECT_EQ(sheet().cells.size(), 1u);
  EXPECT_EQ(shown("A1000"), CellValue(7.0));
  // 160,000 records hold at least 9 MB; a little is left to the undo history and the engine.
  EXPECT_LT(bytesInUse(), inUse + (std::size_t{1} << 20));
}

// A record that leaves the sheet for the undo history stops referring to its spill's block: the history
// keeps that one value, not the whole spill's. Each action takes cells of a large spill off the sheet; once
// the spill is gone too, the memory must be back near where it was before the spill, history kept.
TEST(SpillSharing, RecordsTakenOffASpillIntoTheUndoHistoryDoNotKeepItsValues) {
  using Action = std::function<void(WorkbookStore&)>;
  auto selecting = [](std::string_view a1, Action then) -> Action {
    return [a1, then](WorkbookStore& s) {
      const CellRange r = range(a1);
      s.setSelection({r.start, {r}});
      then(s);
    };
  };
  const std::pair<const char*, Action> actions[] = {
      {"delete one cell", selecting("C3", [](WorkbookStore& s) { s.deleteCells(); })},
      {"fill down over it", selecting("B1:B40", [](WorkbookStore& s) { s.fillDown(); })},
      {"remove duplicates in it", selecting("B1:B400", [](WorkbookStore& s) { s.removeDuplicates(); })},
      {"delete a row through it", [](WorkbookStore& s) { s.deleteRows(5, 1); }},
  };
  for (const auto& [what, action] : actions) {
    Book book(true);
    WorkbookStore& s = book.store;
    s.setCellValue(0, 0, "=SEQUENCE(2,2)");  // the engine's own records for a spilling source, made once
    s.setCellValue(0, 0, "");
    const std::size_t inUse = bytesInUse();
    s.setCellValue(0, 0, "=SEQUENCE(400,400,1,0)");
    ASSERT_EQ(s.state().activeSheet()->cells.size(), 160'000u) << what;
    action(s);
    ASSERT_TRUE(s.canUndo()) << what;
    s.setCellValue(0, 0, "");
    s.rebuildSpillTracking();  // the tracker lists the spill's cells until it is next rebuilt
    // The spill's 160,000 values take more than 7 MB.
    EXPECT_LT(bytesInUse(), inUse + (std::size_t{1} << 20)) << what;
    s.undo();
    const Cell* source = s.state().activeSheet()->cells.find(packKey(0, 0));
    ASSERT_TRUE(source && source->formula()) << what;
    EXPECT_EQ(*source->formula(), "SEQUENCE(400,400,1,0)") << what;
  }
}

}  // namespace
}  // namespace vg::testing
