// Fill down and fill right against the same cells typed one by one: a fill writes the texts moveFormula
// gives and enters them in the recalculation without reading each one again, and nothing of that may show.
// Every record must match the typed workbook after the fill, after its inputs change (what each filled
// formula reads) and through undo and redo.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/model/addressing.h"
#include "core/store/clipboard_forms.h"
#include "core/store/store_test_fixture.h"
#include "core/support/js_number.h"

namespace vg::testing {
namespace {

std::string describe(const WorkbookStore& store) {
  std::string out;
  for (const Sheet& sheet : store.state().sheets) out += "[" + sheet.name + "]\n" + describeRecords(sheet);
  return out;
}

std::string typedText(const Cell* cell) {
  if (!cell) return {};
  if (cell->hasFormula()) return "=" + *cell->formula();
  const CellValue& v = cell->value;
  if (v.isNumber()) return js::numberToString(v.number());
  if (v.isBool()) return v.boolean() ? "TRUE" : "FALSE";
  return {};
}

class FillFormulasTest : public ::testing::Test {
 protected:
  // Both workbooks: a second sheet "Other" with numbers in A1:B4, then the first sheet active.
  void prepare(WorkbookStore& s) {
    s.addSheet();
    s.setActiveSheet(s.state().sheets[1].id);
    s.renameSheet(s.state().sheets[1].id, "Other");
    for (int32_t r = 0; r < 4; ++r) {
      s.setCellValue(r, 0, std::to_string(100 + r));
      s.setCellValue(r, 1, std::to_string(200 + r));
    }
    s.setActiveSheet(s.state().sheets[0].id);
  }

  // What the fill of `selection` writes, typed cell by cell into `typed`: moved formula texts through
  // setCellValue, texts through setCellLiteral, in the fill's order; locked targets refuse as they would.
  void typeTheFill(WorkbookStore& typed, std::string_view selection, bool down) {
    const CellRange r = range(selection);
    const Sheet& sheet = *typed.state().activeSheet();
    const int32_t firstLine = down ? r.start.row : r.start.col;
    const int32_t lastLine = down ? r.end.row : r.end.col;
    for (int32_t i = down ? r.start.col : r.start.row; i <= (down ? r.end.col : r.end.row); ++i) {
      const PackedKey sourceKey = down ? packKey(uint32_t(firstLine), uint32_t(i)) : packKey(uint32_t(i), uint32_t(firstLine));
      std::optional<Cell> source;
      if (const Cell* c = sheet.cells.find(sourceKey)) source = *c;
      for (int32_t line = firstLine + 1; line <= lastLine; ++line) {
        const int32_t row = down ? line : i, col = down ? i : line;
        const int64_t distance = line - firstLine;
        if (source && source->hasFormula()) {
          typed.setCellValue(row, col, "=" + moveFormula(*source->formula(), down ? distance : 0, down ? 0 : distance));
        } else if (source && source->value.isText()) {
          typed.setCellLiteral(row, col, source->value.text());
        } else {
          typed.setCellValue(row, col, typedText(source ? &*source : nullptr));
        }
      }
    }
  }

  FakeClock clock{1'700'000'000'000};
  std::unique_ptr<WorkbookStore> filledStore, typedStore;
};

TEST_F(FillFormulasTest, FillEqualsTypingTheMovedTexts) {
  struct Case {
    const char* name;
    std::vector<std::pair<std::string, std::string>> entries;  // typed into both before the fill
    const char* selection;
    bool down;
    std::vector<std::pair<std::string, std::string>> inputs;  // typed into both after it
    // Where the sheet is protected; these targets stay unlocked.
    std::vector<const char*> unlocked = {};
    bool protect = false;
  };
  // Forty rows, more than the fill and the recalculation look ahead at once: a source formula over targets
  // that are empty, hold values, hold formulas (one the text its copy gets) and sit at the edges of that
  // look-ahead.
  std::vector<std::pair<std::string, std::string>> longColumn;
  for (int r = 1; r <= 40; ++r) longColumn.emplace_back("A" + std::to_string(r), std::to_string(r * 3));
  longColumn.emplace_back("B1", "=A1*2+$A$1");
  longColumn.emplace_back("C1", "=B1+A1");
  for (int r : {2, 16, 17, 18, 32, 33}) longColumn.emplace_back("B" + std::to_string(r), std::to_string(r));
  for (int r : {15, 16, 34}) longColumn.emplace_back("C" + std::to_string(r), "=A" + std::to_string(r) + "-1");
  longColumn.emplace_back("B17", "=A17*2+$A$1");
  longColumn.emplace_back("C17", "=B17+A17");

  const std::vector<Case> cases = {
      {"relative, absolute and mixed references down three columns",
       {{"A1", "1"}, {"A2", "2"}, {"A3", "3"}, {"A4", "4"}, {"A5", "5"},
        {"B1", "=A1*2"}, {"C1", "=$A$1+B1"}, {"D1", "=A$1+$A1+SUM(A1:A3)+SUM($A$1:A1)"}},
       "B1:D5", true, {{"A3", "30"}, {"A1", "-1"}, {"A5", "=A4+1"}}},
      {"fill right over mixed references",
       {{"A1", "1"}, {"B1", "2"}, {"C1", "3"}, {"D1", "4"}, {"A2", "=A1+A$1+$A1+SUM(A1:B1)"}},
       "A2:D2", false, {{"C1", "30"}, {"A1", "7"}}},
      {"another sheet's cells, named both ways",
       {{"C1", "=Other!A1*2"}, {"D1", "=SUM(Other!A1:B2)+'Other'!$B$1+other!A1"}},
       "C1:D5", true, {}},
      {"a reference past the sheet's last rows, and an error token",
       {{"A1", "=A1048575*2+1"}, {"B1", "=#REF!+A1"}, {"C1", "=SUM(A1048574:A1048576)"}},
       "A1:C4", true, {{"A1048575", "5"}, {"A1048576", "6"}}},
      {"lower-case references come back upper-cased",
       {{"A1", "1"}, {"A2", "2"}, {"A3", "3"}, {"B1", "=a1*2+$a$1"}}, "B1:B3", true, {{"A2", "20"}}},
      {"a formula that does not parse, beside one that does",
       {{"A1", "1"}, {"B1", "=SUM(A1:"}, {"C1", "=A1+1"}}, "B1:C3", true, {{"A2", "9"}}},
      {"a chain: each column reads the one before, each row the row above",
       {{"A1", "1"}, {"B1", "=A1+1"}, {"C1", "=B1*2+C1048576"}, {"D1", "=C1+D1048576"}},
       "A1:D6", true, {{"A1", "10"}}},
      {"values keep their type: text 001, numbers, booleans, an empty source",
       {{"A1", "7"}, {"B1", "TRUE"}, {"D1", "=A1"}, {"E2", "gone"}}, "A1:E3", true, {{"A2", "8"}}},
      {"targets that held formulas (one the same text as its copy) and values",
       {{"A1", "1"}, {"A2", "2"}, {"A3", "3"}, {"A4", "4"}, {"B1", "=A1*2"}, {"B2", "=A2*2"},
        {"B3", "=A1+100"}, {"B4", "7"}, {"C1", "=SUM($A$1:A1)+B1"}, {"C3", "=B4"}, {"D3", "=B3+C3"}},
       "B1:C4", true, {{"A2", "20"}, {"A4", "40"}, {"A1", "5"}}},
      {"targets inside another formula's spill",
       {{"A5", "2"}, {"A6", "=SEQUENCE(2,3)"}, {"B5", "=A5*3"}, {"D6", "=SUM(A6:C7)"}}, "B5:B8", true,
       {{"A5", "5"}, {"A7", "1"}}},
      {"a reference moved right past column ZZZ", {{"A1", "=ZZZ1*2+1"}, {"A2", "=SUM(ZZY1:ZZZ1)"}}, "A1:C2", false,
       {}},
      {"forty rows over empty cells, values and formulas", longColumn, "B1:C40", true,
       {{"A1", "-5"}, {"A17", "0"}, {"A33", "1"}, {"A40", "2"}}},
      {"a target that anchors a spill running past the fill",
       {{"A1", "1"}, {"A2", "2"}, {"A3", "3"}, {"B1", "=A1"}, {"B2", "=SEQUENCE(4)"}, {"C5", "=B5+B4"}}, "B1:B3",
       true, {{"A2", "20"}}},
      {"another sheet's column beside a run of this sheet's same column",
       {{"A1", "1"}, {"A2", "2"}, {"A3", "3"}, {"A4", "4"}, {"B1", "=A1*2"}, {"B2", "=A2*2"}, {"B3", "=A3*2"},
        {"B4", "=A4*2"}, {"C1", "=Other!B1+B1"}, {"D1", "=SUM(Other!B$1:B1)+SUM(B$1:B1)"}},
       "C1:D4", true, {{"A2", "50"}, {"A4", "-4"}}},
      {"locked targets are skipped",
       {{"A1", "1"}, {"A2", "2"}, {"A3", "3"}, {"B1", "=A1*2"}, {"B2", "kept"}},
       "B1:B3", true, {{"A3", "33"}}, {"B3"}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    filledStore = std::make_unique<WorkbookStore>(clock);
    typedStore = std::make_unique<WorkbookStore>(clock);
    WorkbookStore& filled = *filledStore;
    WorkbookStore& typed = *typedStore;
    for (WorkbookStore* s : {&filled, &typed}) {
      prepare(*s);
      for (const auto& [a1, text] : c.entries) {
        const PackedKey k = at(a1);
        s->setCellValue(int32_t(keyRow(k)), int32_t(keyCol(k)), text);
      }
      // The text "001" only through a literal: typed, it would read as a number.
      if (std::string_view(c.name).starts_with("values")) s->setCellLiteral(0, 2, "001");
      if (c.protect) {
        Sheet& sheet = *const_cast<WorkbookState&>(s->state()).activeSheet();
        for (const char* a1 : c.unlocked) {
          Cell* cell = sheet.cells.find(at(a1));
          if (!cell) cell = &sheet.cells.set(at(a1), Cell{});
          cell->setLocked(false);
        }
        sheet.protection = Json{{"enabled", true}};
      }
    }
    const std::string before = describe(filled);
    const CellRange r = range(c.selection);
    filled.setSelection({r.start, {r}});
    const std::size_t undoBefore = filled.getUndoHistory().size();
    const WorkbookStore::FillOutcome outcome = c.down ? filled.fillDown() : filled.fillRight();
    ASSERT_TRUE(outcome.ran);
    ASSERT_FALSE(outcome.error);
    typeTheFill(typed, c.selection, c.down);
    const std::string after = describe(filled);
    EXPECT_EQ(after, describe(typed));
    EXPECT_EQ(filled.getUndoHistory().size(), undoBefore + 1);

    filled.undo();
    EXPECT_EQ(describe(filled), before) << "undone";
    filled.redo();
    EXPECT_EQ(describe(filled), after) << "redone";

    // What each filled formula reads: new inputs reach exactly the cells they reach in the typed one.
    for (WorkbookStore* s : {&filled, &typed}) {
      const_cast<WorkbookState&>(s->state()).activeSheet()->protection = Json();
      for (const auto& [a1, text] : c.inputs) {
        const PackedKey k = at(a1);
        s->setCellValue(int32_t(keyRow(k)), int32_t(keyCol(k)), text);
      }
    }
    EXPECT_EQ(describe(filled), describe(typed)) << "after the inputs changed";
  }
}

}  // namespace
}  // namespace vg::testing
