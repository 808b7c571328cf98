/*
 * Drives a workbook store through its public calls and compares the resulting state, covering
 * editing, loading, undo, selection, validation, protection, dependency tracing, spills and
 * publishing. The fixture gives each test its own store on a fake clock. Its helpers offer two
 * ways in: `type` goes through the store and so records undo and recalculates, while `sheet()`
 * writes records directly to set up a situation. Services and gates handed to the store live in
 * the test body, so they are detached again before the body ends.
 */
#include "core/store/workbook_store.h"

#include <gtest/gtest.h>

#include <cctype>
#include <functional>

#include "core/model/addressing.h"
#include "core/model/sheet_protection.h"
#include "core/model/workbook_file.h"
#include "core/support/clock.h"

namespace vg {
namespace {

// Rows and columns are zero-based: "B3" gives row 2, column 1.
PackedKey at(std::string_view a1) {
  auto ref = parseA1Ref(a1);
  EXPECT_TRUE(ref) << a1;
  return packKey(static_cast<uint32_t>(ref->row), static_cast<uint32_t>(ref->col));
}

class StoreTest : public ::testing::Test {
 protected:
  // The full path of a typed entry: text is interpreted, protection applies, undo is recorded and
  // dependents are recalculated.
  void type(std::string_view a1, std::string_view text) {
    const PackedKey k = at(a1);
    store.setCellValue(static_cast<int32_t>(keyRow(k)), static_cast<int32_t>(keyCol(k)), text);
  }
  // The pointer leads into the sheet's cell map, so fetch it again after an edit instead of
  // keeping it.
  const Cell* cell(std::string_view a1) { return store.state().activeSheet()->cells.find(at(a1)); }
  // A missing record reads as the empty value, so comparing with an empty value cannot tell the
  // two apart; tests that care check `cell` for null.
  CellValue shown(std::string_view a1) {
    const Cell* c = cell(a1);
    return c ? c->shownValue() : CellValue();
  }
  // Casts away the state's constness. Writes made this way skip undo, recalculation and
  // subscribers, which makes them fit for preparing records only.
  Sheet& sheet() { return *const_cast<WorkbookState&>(store.state()).activeSheet(); }
  // The first corner becomes the active cell, and the selection holds exactly one range.
  void select(std::string_view a1, std::string_view b1) {
    auto a = parseA1Ref(a1), b = parseA1Ref(b1);
    store.setSelection({{a->row, a->col}, {CellRange{{a->row, a->col}, {b->row, b->col}}}});
  }

  // Declared before the store, because members are initialised in that order and the store is
  // built from the clock.
  FakeClock clock{1'700'000'000'000};
  WorkbookStore store{clock};
};

TEST_F(StoreTest, NewStoreHoldsOneSheetWithA1Selected) {
  const WorkbookState& s = store.state();
  ASSERT_EQ(s.sheets.size(), 1u);
  EXPECT_EQ(s.sheets[0].name, "Sheet 1");
  EXPECT_EQ(s.activeSheetId, s.sheets[0].id);
  EXPECT_EQ(s.selection, (Selection{{0, 0}, {CellRange{{0, 0}, {0, 0}}}}));
  EXPECT_TRUE(s.styles.empty());
  EXPECT_FALSE(store.canUndo());
}

// Each entry replaces the value but keeps what decorates the cell.
TEST_F(StoreTest, SetCellValueKeepsStyleCommentLinkImageAndLock) {
  // For "=2*3" the stored value stays empty, the formula is kept without its equals sign, and the
  // 6 appears only as the shown value.
  struct Case {
    const char* entry;
    CellValue stored;
    std::optional<std::string> formula;
    CellValue shown;
  } cases[] = {
      {"12", CellValue(12.0), std::nullopt, CellValue(12.0)},
      {"hello", CellValue("hello"), std::nullopt, CellValue("hello")},
      {"TRUE", CellValue(true), std::nullopt, CellValue(true)},
      {"=2*3", CellValue(), std::string("2*3"), CellValue(6.0)},
  };
  for (const Case& c : cases) {
    // Built anew for each case, so that no case starts from what the previous entry left.
    Cell decorated(CellValue("old"));
    decorated.setStyleIndex(3);
    decorated.setComment("note");
    decorated.setHyperlink("https://example.test");
    decorated.setImageUrl("img.png");
    decorated.setLocked(false);
    // The one mark that typing must remove: a cell with its own content no longer belongs to a
    // spill.
    decorated.setSpilledFrom(packKey(0, 0));
    sheet().cells.set(at("B2"), decorated);

    type("B2", c.entry);
    const Cell* now = cell("B2");
    ASSERT_TRUE(now) << c.entry;
    EXPECT_EQ(now->value, c.stored) << c.entry;
    EXPECT_EQ(now->formula(), c.formula) << c.entry;
    EXPECT_EQ(now->shownValue(), c.shown) << c.entry;
    EXPECT_EQ(now->styleIndex(), 3) << c.entry;
    EXPECT_EQ(now->comment(), "note") << c.entry;
    EXPECT_EQ(now->hyperlink(), "https://example.test") << c.entry;
    EXPECT_EQ(now->imageUrl(), "img.png") << c.entry;
    EXPECT_EQ(now->locked(), false) << c.entry;
    EXPECT_FALSE(now->spilledFrom()) << c.entry;
  }
}

TEST_F(StoreTest, EmptyEntryDeletesARecordAndIgnoresAMissingCell) {
  int published = 0;
  store.subscribe([&](const WorkbookState&, const StoreChange&) { ++published; });
  // There is no record to delete, so the call must neither publish nor leave an undo entry.
  type("A1", "");
  EXPECT_EQ(published, 0);
  EXPECT_FALSE(store.canUndo());

  Cell formatted;
  // Style 0 is a real index, different from having no style, so the undo below has something to
  // bring back.
  formatted.setStyleIndex(0);
  formatted.setComment("keep me?");
  sheet().cells.set(at("A2"), formatted);
  type("A2", "");
  EXPECT_EQ(cell("A2"), nullptr);  // the format and comment go with it
  EXPECT_EQ(published, 1);
  store.undo();
  ASSERT_TRUE(cell("A2"));
  EXPECT_EQ(cell("A2")->styleIndex(), 0);
}

TEST_F(StoreTest, FormulaIsEvaluatedAtOnceAndDependentsFollow) {
  type("A1", "1");
  type("B1", "=A1*2");
  type("C1", "=B1+1");
  EXPECT_EQ(shown("B1"), CellValue(2.0));
  EXPECT_EQ(shown("C1"), CellValue(3.0));
  // The change has to travel two steps: B1 becomes 5*2 = 10, then C1 becomes 10+1 = 11.
  type("A1", "5");
  EXPECT_EQ(shown("B1"), CellValue(10.0));
  EXPECT_EQ(shown("C1"), CellValue(11.0));

  // A formula that does not parse is still stored as typed, so its text can be corrected; only the
  // shown value is an error.
  type("D1", "=1+");
  ASSERT_TRUE(cell("D1"));
  EXPECT_EQ(cell("D1")->formula(), "1+");
  EXPECT_TRUE(shown("D1").isError());
}

TEST_F(StoreTest, FormulaReadsOtherSheetsByExactName) {
  Sheet other = createSheet("s2", "Data");
  other.cells.set(at("A1"), Cell(CellValue(7.0)));
  Sheet main = createSheet("s1", "Main");
  std::vector<Sheet> sheets;
  sheets.push_back(std::move(main));
  sheets.push_back(std::move(other));
  // Main is at index 0 and becomes active, so the formula typed next lands there and reads 7 from
  // Data, giving 21.
  store.loadSheets(std::move(sheets), {}, 0);
  type("A1", "=Data!A1*3");
  EXPECT_EQ(shown("A1"), CellValue(21.0));
}

TEST_F(StoreTest, LoadSheetsActivatesTheFirstSheetForAnIndexPastTheEnd) {
  type("A1", "1");
  // Confirms there is history to lose; otherwise the later check that loading clears it would
  // prove nothing.
  ASSERT_TRUE(store.canUndo());
  std::vector<Sheet> sheets;
  sheets.push_back(createSheet("a", "One"));
  sheets.push_back(createSheet("b", "Two"));
  sheets[1].cells.set(at("A1"), Cell(CellValue(4.0)));
  Cell formula;
  // Set without a computed value, so the 5 seen later (4+1) can come only from the recalculation
  // during the load.
  formula.setFormula("A1+1");
  sheets[1].cells.set(at("A2"), formula);
  store.loadSheets(std::move(sheets), {CellStyle{}}, 5);
  EXPECT_EQ(store.state().activeSheetId, "a");
  EXPECT_FALSE(store.canUndo());
  EXPECT_EQ(store.state().styles.size(), 1u);
  // Every sheet is recalculated on load, not only the active one.
  EXPECT_EQ(store.state().sheets[1].cells.find(at("A2"))->shownValue(), CellValue(5.0));

  std::vector<Sheet> again;
  again.push_back(createSheet("a", "One"));
  again.push_back(createSheet("b", "Two"));
  // The same ids are loaded again with an index inside the list, which must be honoured: 1 selects
  // "b".
  store.loadSheets(std::move(again), {}, 1);
  EXPECT_EQ(store.state().activeSheetId, "b");
}

TEST_F(StoreTest, OpenedFileShowsComputedValuesAndSpills) {
  // Cell keys in the file are zero-based "row,column": "1,0" is A2 and "3,3" is D4. SEQUENCE(2) in
  // A2 therefore puts 1 in A2 and spills 2 into A3, and B1 is 4*2 = 8.
  const char* text = R"json({"version": 1, "sheets": [{"id": "s9", "name": "Opened", "cells": {
      "0,0": {"v": 4}, "0,1": {"f": "A1*2"}, "1,0": {"f": "SEQUENCE(2)", "s": 0}, "3,3": {"f": "1+"}},
      "columns": {}, "rows": {}, "frozenRows": 0, "frozenCols": 0}],
      "styles": [{"bold": true}], "activeSheetIndex": 0})json";
  WorkbookParseResult parsed = parseWorkbook(text);
  ASSERT_TRUE(parsed.contents) << parsed.error;
  store.loadSheets(std::move(*parsed.contents));
  EXPECT_EQ(store.state().activeSheetId, "s9");
  EXPECT_EQ(shown("B1"), CellValue(8.0));
  EXPECT_EQ(shown("A3"), CellValue(2.0));
  EXPECT_TRUE(store.isSpilledCell(at("A3")));
  EXPECT_EQ(store.state().spillRanges.size(), 1u);
  EXPECT_EQ(shown("D4"), CellValue("#ERROR!"));
}

TEST_F(StoreTest, LoadSheetsRefusesAnEmptyListWithoutChangingAnything) {
  type("A1", "1");
  const std::string id = store.state().activeSheetId;
  // The exception must come before any change, so the earlier edit can still be undone afterwards.
  EXPECT_THROW(store.loadSheets({}, {}, 0), std::invalid_argument);
  EXPECT_EQ(store.state().activeSheetId, id);
  EXPECT_TRUE(store.canUndo());
}

// Logs gate calls as letters in the order they arrive. Marking is passed on to the base class, so
// the trust really changes; clearing the caches is only logged.
class RecordingGate : public TrustGate {
 public:
  void markWorkbookTrusted() override {
    calls += "T";
    TrustGate::markWorkbookTrusted();
  }
  void markWorkbookUntrusted() override {
    calls += "U";
    TrustGate::markWorkbookUntrusted();
  }
  void clearExternalCaches() override { calls += "C"; }
  std::string calls;
};

TEST_F(StoreTest, LoadSheetsAppliesItsTrustOption) {
  RecordingGate gate;
  store.setTrustGate(&gate);
  struct Case {
    LoadOptions options;
    const char* calls;
  } cases[] = {{{}, "UC"}, {{LoadTrust::kTrusted}, "TC"}, {{LoadTrust::kInherit}, ""}};
  for (const Case& c : cases) {
    gate.calls.clear();
    std::vector<Sheet> sheets;
    sheets.push_back(createSheet("a", "One"));
    store.loadSheets(std::move(sheets), {}, 0, std::nullopt, std::nullopt, std::nullopt, c.options);
    EXPECT_EQ(gate.calls, c.calls);
  }
  EXPECT_EQ(loadTrustFromText("trusted"), LoadTrust::kTrusted);
  EXPECT_EQ(loadTrustFromText("inherit"), LoadTrust::kInherit);
  // Unknown text falls back to external, the choice that marks a workbook untrusted.
  EXPECT_EQ(loadTrustFromText("bogus"), LoadTrust::kExternal);

  // enableExternalContent recalculates only when it changed the trust.
  int publishes = 0;
  store.subscribe([&](const WorkbookState&, const StoreChange&) { ++publishes; });
  store.enableExternalContent();
  EXPECT_EQ(publishes, 0);  // the inherit case left it trusted from the load before
  // The gate is a local, while the store belongs to the fixture and outlives the test body, so the
  // pointer must not stay behind.
  store.setTrustGate(nullptr);
}

TEST_F(StoreTest, HundredAndOneEditsKeepAHundred) {
  // Row i receives i+1, so A1 holds 1 and A101 holds 101. With room for 100 entries, the hundred
  // undos take back A101 up to A2.
  for (int i = 0; i < 101; ++i) store.setCellValue(i, 0, std::to_string(i + 1));
  EXPECT_EQ(store.undoManager().undoCount(), 100u);
  for (int i = 0; i < 100; ++i) store.undo();
  EXPECT_FALSE(store.canUndo());
  // The first edit stays: it fell off the history.
  EXPECT_EQ(shown("A1"), CellValue(1.0));
  EXPECT_EQ(cell("A2"), nullptr);
}

TEST_F(StoreTest, NewEditClearsRedo) {
  type("A1", "1");
  type("A1", "2");
  store.undo();
  EXPECT_TRUE(store.canRedo());
  type("B1", "3");
  EXPECT_FALSE(store.canRedo());
  // With the redo stack emptied by the new edit this does nothing, and A1 keeps the 1 that the
  // undo brought back.
  store.redo();
  EXPECT_EQ(shown("A1"), CellValue(1.0));
}

TEST_F(StoreTest, UndoAndRedoOfAFormulaEditRecomputeDependents) {
  type("A1", "1");
  type("B1", "=A1+1");
  type("C1", "=B1*10");
  type("B1", "=A1+5");
  // B1 is 1+5 = 6, so C1 is 60; with the earlier formula it is (1+1)*10 = 20.
  EXPECT_EQ(shown("C1"), CellValue(60.0));
  store.undo();
  EXPECT_EQ(cell("B1")->formula(), "A1+1");
  EXPECT_EQ(shown("C1"), CellValue(20.0));
  store.redo();
  EXPECT_EQ(shown("C1"), CellValue(60.0));

  // Undoing a typed value into an empty cell removes the record; redo writes it back with dependents.
  type("D1", "4");
  type("E1", "=D1*D1");
  // The first undo takes back E1 and the second D1. The redos run the other way, so D1 holds 4
  // again before E1 is written.
  store.undo();
  store.undo();
  EXPECT_EQ(cell("D1"), nullptr);
  store.redo();
  store.redo();
  EXPECT_EQ(shown("E1"), CellValue(16.0));
}

TEST_F(StoreTest, UndoOfAFormatEntryRestoresOldStylesAndDropsCreatedRecords) {
  // Formatting A1:B2 where only A1 had a record: the entry a formatting action records.
  Cell a1(CellValue(1.0));
  a1.setStyleIndex(0);
  sheet().cells.set(at("A1"), a1);
  // Pushing an entry only records it, so the loop also writes each new record into the sheet
  // itself.
  UndoEntry entry{"format", sheet().id, {}, std::nullopt};
  for (const char* ref : {"A1", "B1", "A2", "B2"}) {
    const Cell* old = cell(ref);
    Cell next = old ? *old : Cell();
    next.setStyleIndex(1);
    // B1, A2 and B2 had no record, and their missing "before" tells undo to erase them. That
    // leaves one cell after the undo and four after the redo.
    entry.changes.push_back({at(ref), old ? std::optional<Cell>(*old) : std::nullopt, next});
    sheet().cells.set(at(ref), next);
  }
  store.undoManager().push(std::move(entry));
  store.undo();
  EXPECT_EQ(sheet().cells.size(), 1u);
  EXPECT_EQ(cell("A1")->styleIndex(), 0);
  store.redo();
  EXPECT_EQ(sheet().cells.size(), 4u);
  EXPECT_EQ(cell("B2")->styleIndex(), 1);
}

TEST_F(StoreTest, UndoOfMergeEntriesRestoresTheMergedList) {
  const MergedRange a1b1{0, 0, 0, 1};
  Cell b1(CellValue("gone"));
  // The first list is the merges before the action, here none, and the second those after it.
  UndoEntry merge{"merge", sheet().id, {}, UndoMergeMeta{{}, {a1b1}}};
  // The merge removed B1's content, so its record exists only on the "before" side. The sheet
  // starts in the merged state, and B1 has to come back from the entry.
  merge.changes.push_back({at("B1"), b1, std::nullopt});
  sheet().mergedCells = std::vector<MergedRange>{a1b1};
  store.undoManager().push(std::move(merge));
  store.undo();
  EXPECT_FALSE(sheet().mergedCells);  // an empty list is stored as none
  EXPECT_EQ(shown("B1"), CellValue("gone"));
  store.redo();
  EXPECT_EQ(sheet().mergedCells, std::vector<MergedRange>{a1b1});
  EXPECT_FALSE(cell("B1"));
}

TEST_F(StoreTest, UndoOfAnEntryWhoseSheetIsGoneOnlyMovesIt) {
  UndoEntry entry{"edit", "no-such-sheet", {}, std::nullopt};
  // Had the entry been applied to the active sheet by mistake, A1 would hold 1 after the redo; the
  // last check rules that out.
  entry.changes.push_back({at("A1"), std::nullopt, Cell(CellValue(1.0))});
  store.undoManager().push(std::move(entry));
  int published = 0;
  store.subscribe([&](const WorkbookState&, const StoreChange&) { ++published; });
  store.undo();
  EXPECT_EQ(published, 0);
  EXPECT_TRUE(store.canRedo());
  store.redo();
  EXPECT_TRUE(store.canUndo());
  EXPECT_FALSE(cell("A1"));
}

TEST_F(StoreTest, UndoHistoryIsNewestFirst) {
  type("B3", "x");
  // A batch makes a single entry however many cells it writes, so two actions give a history of
  // two.
  store.setMultipleCells({{at("A1"), Cell(CellValue(1.0))}, {at("B1"), Cell(CellValue(2.0))}});
  auto history = store.getUndoHistory();
  ASSERT_EQ(history.size(), 2u);
  EXPECT_EQ(history[0].description, "Edit range (2 cells)");
  // The list runs from new to old, but the index does not: the newest of two entries carries 1.
  EXPECT_EQ(history[0].index, 1u);
  EXPECT_EQ(history[1].description, "Edit B3");
}

TEST_F(StoreTest, SelectionSummary) {
  type("A1", "2");
  type("A2", "x");
  type("A3", "TRUE");
  type("B1", "=A1*4");
  type("B2", "#N/A");
  // The fields are sum, average, smallest, largest, filled cells and numeric cells. In A1:A3 the
  // text and TRUE count as filled but not as numbers, giving 2, 2, 2, 2, 3, 1. A1:B3 adds the
  // computed 8 and an error: sum 10, average 5, five filled, two numeric.
  struct Case {
    const char* from;
    const char* to;
    SelectionSummary expected;
  } cases[] = {
      {"A1", "A3", {2, 2, 2, 2, 3, 1}},
      {"C1", "D9", {0, 0, 0, 0, 0, 0}},
      {"A1", "B3", {10, 5, 2, 8, 5, 2}},  // formula counts by its computed value, errors count only
  };
  for (const Case& c : cases) {
    select(c.from, c.to);
    EXPECT_EQ(store.state().selectionSummary(), c.expected) << c.from << ":" << c.to;
  }
  // Two ranges over the same cell count it twice.
  store.setSelection({{0, 0}, {CellRange{{0, 0}, {0, 0}}, CellRange{{0, 0}, {0, 1}}}});
  // A1 is in both ranges, so the sum is 2+2+8 = 12 over three numbers, with an average of 4.
  EXPECT_EQ(store.state().selectionSummary(), (SelectionSummary{12, 4, 2, 8, 3, 3}));
}

TEST_F(StoreTest, SelectionActions) {
  store.selectAll();
  // An empty sheet still gives a selection of 51 rows by 26 columns, as both ends are included.
  EXPECT_EQ(store.state().selection.ranges, (std::vector<CellRange>{{{0, 0}, {50, 25}}}));
  // A cell beyond that area stretches the selection as far as its own row and column.
  store.setCellValue(120, 30, "1");
  store.selectAll();
  EXPECT_EQ(store.state().selection.ranges, (std::vector<CellRange>{{{0, 0}, {120, 30}}}));

  store.setActive(0, 3);
  // Moving up from the first row is held at row 0 instead of going negative.
  store.moveActive(-1, 0, false);
  EXPECT_EQ(store.state().selection.active, (CellAddress{0, 3}));
  // Extending leaves the active cell at D1 and moves only the far corner, 2 down and 1 right, to
  // E3.
  store.moveActive(2, 1, true);
  EXPECT_EQ(store.state().selection.active, (CellAddress{0, 3}));
  EXPECT_EQ(store.state().selection.ranges.back(), (CellRange{{0, 3}, {2, 4}}));
}

TEST_F(StoreTest, EditingOpensWithTheCellTextAndCommitWrites) {
  type("A1", "=1+2");
  // Without a given text the editor opens with the cell's formula, equals sign included, and not
  // with its result 3.
  store.startEditing();
  EXPECT_TRUE(store.state().isEditing);
  EXPECT_EQ(store.state().editValue, "=1+2");
  store.setEditValue("42");
  store.commitEdit();
  EXPECT_FALSE(store.state().isEditing);
  EXPECT_EQ(store.state().editValue, "");
  EXPECT_EQ(shown("A1"), CellValue(42.0));
  EXPECT_EQ(store.state().activeCellDisplay(), "42");

  store.startEditing("");  // an empty initial text counts as given
  EXPECT_EQ(store.state().editValue, "");
  store.setActive(1, 0);  // moving away closes without writing
  EXPECT_FALSE(store.state().isEditing);
  EXPECT_EQ(shown("A1"), CellValue(42.0));
}

class RejectSeven : public ValidationService {
 public:
  explicit RejectSeven(std::string style) : style_(std::move(style)) {}
  std::optional<Json> findValidationRule(const Sheet&, int32_t row, int32_t col) const override {
    if (row == 0 && col == 0) return Json{{"errorStyle", style_}, {"allowBlank", true}};
    return std::nullopt;
  }
  ValidationResult checkValidationRule(const CellValue& value, const Json&) const override {
    seen.push_back(value);
    if (value == CellValue(7.0)) return {false, nullptr, style_};
    return {};
  }
  // Collects each value that was checked, so tests can see how the typed text was converted. It is
  // mutable because the checking method is const.
  mutable std::vector<CellValue> seen;

 private:
  std::string style_;
};

TEST_F(StoreTest, CommitChecksValidationStopKeepsTheEditorOpen) {
  RejectSeven stop("stop");
  store.setValidationService(&stop);
  store.startEditing(" 7 ");
  store.commitEdit();
  // With the "stop" style a rejected entry is not written: the editor stays open for correction
  // and A1 still has no record.
  EXPECT_TRUE(store.state().isEditing);
  EXPECT_EQ(store.state().lastValidationWarning, "Invalid value");
  EXPECT_EQ(cell("A1"), nullptr);
  ASSERT_FALSE(stop.seen.empty());
  EXPECT_EQ(stop.seen.front(), CellValue(7.0));  // a numeric entry is checked as a number

  // Text of blanks alone reaches the service as an empty value, which the last collected value
  // confirms.
  store.setEditValue("   ");
  store.commitEdit();  // blank entry into an empty cell: accepted, nothing to write
  EXPECT_FALSE(store.state().isEditing);
  EXPECT_EQ(stop.seen.back(), CellValue());

  // The same rejected 7 under the "warning" style is written and the editor closes; only a message
  // remains.
  RejectSeven warn("warning");
  store.setValidationService(&warn);
  store.startEditing("7");
  store.commitEdit();
  EXPECT_FALSE(store.state().isEditing);
  EXPECT_EQ(shown("A1"), CellValue(7.0));
  // The stored value's own check decides the final warning.
  EXPECT_EQ(store.state().lastValidationWarning, "Validation failed");
  // Both services are locals of this test and the store outlives them.
  store.setValidationService(nullptr);
}

TEST_F(StoreTest, ProtectedSheetRefusals) {
  // The action name arrives as a view, so it is stored as a string of its own.
  std::vector<std::pair<std::string, Json>> reports;
  store.setMacroRecorder(
      [&](std::string_view action, const Json& params) { reports.emplace_back(action, params); });
  Cell open(CellValue(1.0));
  // Cells count as locked unless they say otherwise: A1 below sets nothing and is refused, B1 is
  // opened explicitly.
  open.setLocked(false);
  sheet().cells.set(at("B1"), open);
  sheet().cells.set(at("A1"), Cell(CellValue(5.0)));
  sheet().protection = Json{{"enabled", true}};

  type("A1", "9");  // refused silently, but still reported
  EXPECT_EQ(shown("A1"), CellValue(5.0));
  EXPECT_FALSE(store.state().protectionMessage);
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0].first, "setCellValue");
  EXPECT_EQ(reports[0].second, (Json{{"row", 0}, {"col", 0}, {"value", "9"}}));

  type("B1", "2");
  // A second edit shows that the first one kept the cell unlocked.
  type("B1", "3");
  EXPECT_EQ(shown("B1"), CellValue(3.0));

  // The active cell is still A1. Opening the editor on a locked cell does give a message, unlike
  // the refused write above.
  store.startEditing();
  EXPECT_FALSE(store.state().isEditing);
  EXPECT_EQ(store.state().protectionMessage, std::string(kProtectedCellMessage));
  store.setActive(0, 1);
  store.startEditing();
  EXPECT_TRUE(store.state().isEditing);
  EXPECT_FALSE(store.state().protectionMessage);
  store.cancelEdit();

  select("A1", "B1");
  // Over a mixed selection the deletion removes the unlocked B1 and passes over the locked A1.
  store.deleteCells();
  EXPECT_TRUE(cell("A1"));
  EXPECT_FALSE(cell("B1"));

  const std::size_t before = store.undoManager().undoCount();
  // The batch includes the locked A1 and is refused whole: C5, which comes first in the list, is
  // not written either, and no undo entry appears.
  store.setMultipleCells({{at("C5"), Cell(CellValue(1.0))}, {at("A1"), Cell(CellValue(2.0))}});
  EXPECT_EQ(store.undoManager().undoCount(), before);
  EXPECT_FALSE(cell("C5"));
  EXPECT_EQ(store.state().protectionMessage, std::string(kProtectedCellMessage));
}

TEST_F(StoreTest, DeleteCellsRecalculatesAndUndoes) {
  type("A1", "3");
  type("A2", "4");
  type("B1", "=A1+A2");
  select("A1", "A5");
  store.deleteCells();
  // Only B1 is left. Its operands are gone and read as 0, so the sum falls from 7 to 0.
  EXPECT_EQ(sheet().cells.size(), 1u);
  EXPECT_EQ(shown("B1"), CellValue(0.0));
  // The selection spans five cells, but only the two with records are counted.
  EXPECT_EQ(store.getUndoHistory().front().description, "Delete (2 cells)");
  store.undo();
  EXPECT_EQ(shown("B1"), CellValue(7.0));

  // Nothing to delete: no entry.
  select("Z1", "Z9");
  const std::size_t count = store.undoManager().undoCount();
  store.deleteCells();
  EXPECT_EQ(store.undoManager().undoCount(), count);
}

TEST_F(StoreTest, PrecedentsAndDependents) {
  type("A1", "1");
  type("B1", "=A1+A1");
  type("C1", "=SUM(A1:B2)");
  type("D1", "=B1*2");
  type("E1", "=SUM(A1:B2, B2:A1, C3)");

  // Precedents follow the formula text: a cell named twice is listed twice, and a range is spelled
  // out row by row.
  EXPECT_EQ(store.tracePrecedents(0, 1), (std::vector<PackedKey>{at("A1"), at("A1")}));
  EXPECT_EQ(store.tracePrecedents(0, 2), (std::vector<PackedKey>{at("A1"), at("B1"), at("A2"), at("B2")}));
  EXPECT_TRUE(store.tracePrecedents(0, 0).empty());  // a value, not a formula
  // B2:A1 is the same rectangle as A1:B2 and is listed once, and the single cell C3 is not a
  // range. For the same reason B1, which names only single cells, has none.
  EXPECT_EQ(store.tracePrecedentRanges(0, 4), (std::vector<CellRange>{{{0, 0}, {1, 1}}}));
  EXPECT_TRUE(store.tracePrecedentRanges(0, 1).empty());

  // Unlike precedents, each dependent appears once, though B1 reads A1 twice and E1 covers it by
  // two ranges.
  EXPECT_EQ(store.traceDependents(0, 0), (std::vector<PackedKey>{at("B1"), at("C1"), at("E1")}));
  TraceDeepResult deep = store.traceDependentsDeep(0, 0);
  EXPECT_EQ(deep.direct, (std::vector<PackedKey>{at("B1"), at("C1"), at("E1")}));
  // C1 and E1 also read B1, but they are direct already.
  EXPECT_EQ(deep.indirect, std::vector<PackedKey>{at("D1")});
}

// Dependents follow every edit; they come in the order the sheet holds its cells, and formulas on other
// sheets are not this sheet's dependents.
TEST_F(StoreTest, DependentsFollowEditsInTheSheetsOrder) {
  type("A1", "1");
  // C1 is typed before B1 on purpose, so the order in which cells were added differs from their
  // order by column.
  type("C1", "=A1");
  type("B1", "=A1*2");
  type("D1", "=B1");
  EXPECT_EQ(store.traceDependents(0, 0), (std::vector<PackedKey>{at("C1"), at("B1")}));
  // Emptied and written again, C1 moves to the end of the sheet's order.
  select("C1", "C1");
  store.deleteCells();
  EXPECT_EQ(store.traceDependents(0, 0), std::vector<PackedKey>{at("B1")});
  type("C1", "=A1+1");
  EXPECT_EQ(store.traceDependents(0, 0), (std::vector<PackedKey>{at("B1"), at("C1")}));
  // B1 stops reading A1: D1 is no longer reached through it.
  type("B1", "=5");
  TraceDeepResult deep = store.traceDependentsDeep(0, 0);
  EXPECT_EQ(deep.direct, std::vector<PackedKey>{at("C1")});
  EXPECT_TRUE(deep.indirect.empty());

  const std::string first = store.state().activeSheetId;
  store.addSheet();
  // The new sheet is active after it is added, so this formula is written there. It reads A1 of
  // the first sheet and must not show up among that sheet's own dependents.
  type("A1", "='" + store.state().sheets[0].name + "'!A1");
  store.setActiveSheet(first);
  EXPECT_EQ(store.traceDependents(0, 0), std::vector<PackedKey>{at("C1")});
}

// References into other sheets: the keys leave the sheet out (as the automation answers them), and
// precedent ranges are only those of the active sheet (its own name written in any case included).
TEST_F(StoreTest, PrecedentRangesAreTheActiveSheets) {
  store.addSheet();
  store.renameSheet(store.state().sheets[1].id, "Q1 data");
  store.setActiveSheet(store.state().sheets[0].id);
  store.renameSheet(store.state().sheets[0].id, "Main");
  // Mixes the kinds of reference: ranges on another sheet and on this one, a plain cell, a sheet
  // that does not exist, and a span of sheets. The span yields E1 only once, and the unknown sheet
  // still yields its A1.
  type("C1", "=SUM('Q1 data'!A1:A2,main!D1:D2)+B1+Nowhere!A1+SUM(Main:'Q1 data'!E1)");

  EXPECT_EQ(store.tracePrecedents(0, 2), (std::vector<PackedKey>{at("A1"), at("A2"), at("D1"), at("D2"), at("B1"),
                                                                 at("A1"), at("E1")}));
  // Of all these only main!D1:D2 is a range on the active sheet, despite the lower-case name.
  EXPECT_EQ(store.tracePrecedentRanges(0, 2), (std::vector<CellRange>{{{0, 3}, {1, 3}}}));
}

// Dependents as a scan of the whole sheet finds them: every formula cell, in the sheet's order, whose
// graph entry reads the cell on this same sheet.
std::vector<PackedKey> scannedDependents(WorkbookStore& store, PackedKey cell) {
  const Sheet& sheet = *store.state().activeSheet();
  std::vector<PackedKey> out;
  for (const auto& entry : sheet.cells) {
    if (!entry.value.hasFormula()) continue;
    // Uses what each formula reads, the forward direction, while the store answers from the
    // reverse index, so the two results check each other.
    for (const auto& read : store.recalcEngine().dependencyEntry(sheet, entry.key)) {
      if (read.sheetId == sheet.id && read.rect.contains(int32_t(keyRow(cell)), int32_t(keyCol(cell)))) {
        out.push_back(entry.key);
        // One matching read is enough; going on would list a formula twice if it reads the cell
        // twice.
        break;
      }
    }
  }
  return out;
}

// The dependents the store answers from the recalculation graph's reverse index are those a scan of the
// sheet finds, for every cell of a small area, after each kind of change that moves what formulas read.
TEST_F(StoreTest, DependentsFromTheGraphMatchAScanOfTheSheet) {
  store.engineHooks().setNamedRangeResolver([this](std::string_view name) -> std::optional<NamedRangeEntry> {
    // The active sheet is looked up at each call, so the resolver follows a change of sheet.
    const Sheet& own = *store.state().activeSheet();
    if (!own.namedRanges) return std::nullopt;
    for (const auto& [key, n] : *own.namedRanges) {
      // The lengths are compared first because this form of `std::equal` would otherwise read past
      // a shorter name. The match expects upper-case keys: "Rates" is compared as RATES.
      if (key.size() == name.size() &&
          std::equal(key.begin(), key.end(), name.begin(), [](char a, char b) { return a == std::toupper(b); }))
        return NamedRangeEntry{{n.range.start.row, n.range.start.col}, {n.range.end.row, n.range.end.col}, {}, n.formula};
    }
    return std::nullopt;
  });
  // The cases run in order on one store and each builds on the cells left by those before it, so
  // they cannot be reordered or run alone.
  struct Case {
    const char* what;
    std::function<void()> change;
    // Guards against the index and the scan being wrong in the same way, as both draw on the same
    // graph.
    std::vector<std::pair<const char*, std::vector<const char*>>> expected;  // a few cells spelled out
  };
  const std::vector<Case> cases = {
      {"ranges, a cell read twice, a rectangle wider than the index blocks",
       [&] {
         type("A1", "1");
         type("E1", "=SUM(A1:B3)+A1");
         type("B5", "=A2*2");
         type("F2", "=SUM(A1:A5000)");
         // Written from the lower corner to the upper, the range must still cover A1. E1's range
         // ends at row 3, so B4 has no readers, and A9 is reached only by F2.
         type("C1", "=SUM(B2:A1)");
       },
       {{"A1", {"E1", "F2", "C1"}}, {"A2", {"E1", "B5", "F2", "C1"}}, {"B4", {}}, {"A9", {"F2"}}}},
      {"a name, then the name moved",
       [&] {
         store.defineNamedRange("Rates", {{0, 3}, {2, 3}});
         type("F5", "=SUM(Rates)");
         // The name moves from D1:D3 to D4:D6 while F5 itself is not edited, so D1 must lose its
         // reader and D5 gain one.
         store.updateNamedRange("Rates", {{3, 3}, {5, 3}});
       },
       {{"D1", {}}, {"D5", {"F5"}}}},
      {"other sheets read this one and are read by it",
       [&] {
         // Kept before the new sheet is added, since adding it changes which sheet is active.
         const std::string first = store.state().activeSheetId;
         const std::string name = store.state().activeSheet()->name;
         store.addSheet();
         // At a position that holds a formula on the first sheet too.
         type("B5", "='" + name + "'!A1+SUM('" + name + "'!A1:A3)");
         store.setActiveSheet(first);
         // Reads B2 on both sheets, but only the read of its own sheet makes C3 a dependent of the
         // first sheet's B2.
         type("C3", "='" + store.state().sheets[1].name + "'!B2+'" + name + "'!B2");
       },
       {{"B2", {"E1", "C1", "C3"}}, {"A1", {"E1", "F2", "C1"}}}},
      {"a spill and a reader of a spilled cell",
       [&] {
         // Fills D7 to D9. E8 reads two cells that have no formula of their own, and D7 itself has
         // no reader.
         type("D7", "=SEQUENCE(3)");
         type("E8", "=D8+D9");
       },
       {{"D8", {"E8"}}, {"D7", {}}}},
      {"edits: a formula emptied, one written again, one rewritten",
       [&] {
         select("B5", "B5");
         store.deleteCells();
         // Deleted and typed anew, B5 moves to the end of the sheet's order, behind F2. E1 is only
         // overwritten in the next line and keeps its place ahead of C1.
         type("B5", "=A3");
         type("E1", "=B1");
       },
       {{"A1", {"F2", "C1"}}, {"A3", {"F2", "B5"}}, {"B1", {"E1", "C1"}}}},
      {"undone and redone",
       [&] {
         // The two undos bring back E1's old formula and then remove B5; the redo returns only B5.
         // E1 thus reads A1:B3 again, while B5 reads A3.
         store.undo();
         store.undo();
         store.redo();
       },
       {{"A3", {"E1", "F2", "B5"}}, {"A1", {"E1", "F2", "C1"}}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.change();
    // Compares the answers for A1 to F10, sixty cells after each step, including cells without any
    // reader.
    for (uint32_t r = 0; r < 10; ++r) {
      for (uint32_t col = 0; col < 6; ++col) {
        EXPECT_EQ(store.traceDependents(int32_t(r), int32_t(col)), scannedDependents(store, packKey(r, col)))
            << "row " << r << " col " << col;
      }
    }
    for (const auto& [cellName, names] : c.expected) {
      std::vector<PackedKey> keys;
      for (const char* n : names) keys.push_back(at(n));
      EXPECT_EQ(store.traceDependents(int32_t(keyRow(at(cellName))), int32_t(keyCol(at(cellName)))), keys)
          << cellName;
    }
  }
}

TEST_F(StoreTest, DeepDependentsStopAtFourHundredButNeverCutDirect) {
  std::vector<std::pair<PackedKey, Cell>> entries;
  for (uint32_t i = 1; i <= 500; ++i) {
    Cell f;
    // All 500 formulas read A1 directly, so the limit must not shorten the direct list, and there
    // is no room left for indirect ones.
    f.setFormula("A1+1");
    entries.emplace_back(packKey(i, 0), std::move(f));
  }
  store.setMultipleCells(std::move(entries));
  TraceDeepResult deep = store.traceDependentsDeep(0, 0);
  EXPECT_EQ(deep.direct.size(), 500u);
  EXPECT_TRUE(deep.indirect.empty());

  // A chain: each level adds one cell until 400 are held.
  std::vector<std::pair<PackedKey, Cell>> chain;
  for (uint32_t i = 1; i <= 450; ++i) {
    Cell f;
    // B2 reads B1, B3 reads B2 and so on for 450 formulas. The one direct dependent counts towards
    // the limit, which leaves 399 indirect ones.
    f.setFormula("B" + std::to_string(i) + "+1");
    chain.emplace_back(packKey(i, 1), std::move(f));
  }
  store.setMultipleCells(std::move(chain));
  deep = store.traceDependentsDeep(0, 1);
  EXPECT_EQ(deep.direct, std::vector<PackedKey>{packKey(1, 1)});
  EXPECT_EQ(deep.indirect.size(), 399u);
}

TEST_F(StoreTest, SubscribersSeeEveryChangeWithGenerations) {
  std::vector<StoreChange> changes;
  uint64_t lastSheets = store.state().sheetsGeneration;
  const std::string id = store.state().activeSheetId;
  // A copy taken before the edit, so that the two parts can be compared afterwards: content must
  // rise while identity stays the same.
  const SheetGeneration start = store.state().sheetGeneration(id);
  const uint64_t subscription =
      store.subscribe([&](const WorkbookState&, const StoreChange& change) { changes.push_back(change); });
  type("A1", "1");
  ASSERT_EQ(changes.size(), 1u);
  EXPECT_TRUE(changes[0].has(kFieldSheets));
  EXPECT_EQ(changes[0].changedSheetIds, std::vector<std::string>{id});
  EXPECT_GT(store.state().sheetsGeneration, lastSheets);
  EXPECT_GT(store.state().sheetGeneration(id).content, start.content);
  EXPECT_EQ(store.state().sheetGeneration(id).identity, start.identity);  // changed in place

  lastSheets = store.state().sheetsGeneration;
  // Moving the selection publishes too, but it must not raise the sheets' generation, or observers
  // would treat unchanged cells as new.
  store.setActive(3, 3);
  ASSERT_EQ(changes.size(), 2u);
  EXPECT_FALSE(changes[1].has(kFieldSheets));
  EXPECT_EQ(store.state().sheetsGeneration, lastSheets);

  store.unsubscribe(subscription);
  // The edit still takes place, but the removed subscriber gets no call, so the count stays at
  // two.
  type("A2", "2");
  EXPECT_EQ(changes.size(), 2u);
}

TEST_F(StoreTest, SpillWrappers) {
  const PackedKey source = at("A1");
  type("A1", "=1");
  // Writes the array at A1 as if the formula had produced it, although "=1" gives no array.
  store.updateSpillRange(source, ArrayValue{{1.0, 2.0}, {3.0, 4.0}});
  ASSERT_TRUE(store.isSpilledCell(at("B2")));
  EXPECT_EQ(shown("B2"), CellValue(4.0));
  EXPECT_EQ(store.state().spillRanges.size(), 1u);
  ASSERT_TRUE(store.getSpillRange(source));
  // Three and not four, because a range's cells leave out the source.
  EXPECT_EQ(store.getSpillRange(source)->cells.size(), 3u);

  store.clearSpillRange(source);
  EXPECT_FALSE(cell("B2"));
  EXPECT_FALSE(store.isSpilledCell(at("B2")));
  EXPECT_TRUE(store.state().spillRanges.empty());

  type("B1", "blocker");
  // B1 now holds typed content, so the 1x2 array does not fit, and the source shows the error
  // instead.
  store.updateSpillRange(source, ArrayValue{{1.0, 2.0}});
  EXPECT_EQ(shown("A1"), CellValue("#SPILL!"));
}

// Formulas reading the cells a spill action writes or removes show them as they are afterwards, while the
// action's spill stays as written (the source's formula is not evaluated again).
TEST_F(StoreTest, SpillWrappersBringTheFormulasReadingTheirCellsUpToDate) {
  // The first formula has no spill of its own. The second already fills the same four cells with
  // other values, so evaluating it again would show up at once.
  for (const char* formula : {"=1", "=SEQUENCE(2,2)"}) {
    store.loadSheets({createSheet("s1", "Sheet1")}, {}, 0);
    const PackedKey source = at("A1");
    type("A1", formula);
    type("D1", "=B2*10");
    // Reads the written block and also D3, which is itself a reader of A2, so two of the formulas
    // being refreshed depend on each other.
    type("D2", "=SUM(A1:B2)+D3");
    type("D3", "=A2-A2");
    type("D4", "=D1+1");
    store.updateSpillRange(source, ArrayValue{{9.0, 20.0}, {30.0, 40.0}});
    // The array's first value, 9, does not replace the source's own result; only the other three
    // cells are written.
    EXPECT_EQ(shown("A1"), CellValue(1.0)) << formula;
    EXPECT_EQ(shown("B2"), CellValue(40.0)) << formula;
    EXPECT_EQ(shown("D1"), CellValue(400.0)) << formula;
    // The sum is 1+20+30+40, plus 0 from D3. D1 is 40*10 = 400, and D4 follows at 401 although it
    // reads none of the written cells.
    EXPECT_EQ(shown("D2"), CellValue(91.0)) << formula;
    EXPECT_EQ(shown("D4"), CellValue(401.0)) << formula;

    store.clearSpillRange(source);
    EXPECT_FALSE(cell("B2")) << formula;
    // B2 is gone and reads as 0, so D1 is 0 and D4 is 1, and only the source's 1 is left in D2's
    // sum.
    EXPECT_EQ(shown("D1"), CellValue(0.0)) << formula;
    EXPECT_EQ(shown("D2"), CellValue(1.0)) << formula;
    EXPECT_EQ(shown("D4"), CellValue(1.0)) << formula;

    // A blocked update shows "#SPILL!" in the source, and what reads the source sees it.
    type("E1", "=A1");
    type("B1", "blocker");
    store.updateSpillRange(source, ArrayValue{{1.0, 2.0}});
    EXPECT_EQ(shown("A1"), CellValue("#SPILL!")) << formula;
    EXPECT_EQ(shown("E1"), CellValue("#SPILL!")) << formula;
  }
}

TEST_F(StoreTest, RecalcAllRewritesSpillsAndPublishes) {
  type("A1", "=SEQUENCE(3)");
  EXPECT_EQ(shown("A3"), CellValue(3.0));
  // Damages a spilled cell directly, behind the store's back, so the 3 can return only if the
  // recalculation writes the spill out again from A1.
  sheet().cells.find(at("A3"))->setComputedValue(CellValue(99.0));
  store.recalcAll();
  EXPECT_EQ(shown("A3"), CellValue(3.0));
  EXPECT_TRUE(store.isSpilledCell(at("A3")));
  EXPECT_EQ(store.state().spillRanges.size(), 1u);
}

TEST_F(StoreTest, FrozenCountsStayWithinTheGrid) {
  // Values within the limits pass unchanged, and the limits themselves are allowed. Negative
  // counts become 0, and larger ones are cut: 2,000,000,000 rows to 1,000,000 and 5,000 columns to
  // 702.
  const struct {
    int32_t rows, cols, wantRows, wantCols;
  } cases[] = {{25, 3, 25, 3},
               {-4, -1, 0, 0},
               {2'000'000'000, 5'000, 1'000'000, 702},
               {1'000'000, 702, 1'000'000, 702}};
  for (const auto& c : cases) {
    store.setFrozenRows(c.rows);
    store.setFrozenCols(c.cols);
    EXPECT_EQ(sheet().frozenRows, c.wantRows) << c.rows;
    EXPECT_EQ(sheet().frozenCols, c.wantCols) << c.cols;
  }
}

}  // namespace
}  // namespace vg
