// Undo and redo of the actions whose undo records keep the records they took off rather than copies of
// every cell before and after (fill down and right, duplicate removal): undo, redo and undo again give
// back each state exactly, every member of every record, the records' order, spills and the sheet's
// validation rules included.
#include <functional>
#include <string>
#include <vector>

#include "core/store/store_test_fixture.h"

namespace vg::testing {
namespace {

std::string valueText(const CellValue& v) {
  if (v.isNumber()) return js::numberToString(v.number());
  if (v.isBool()) return v.boolean() ? "TRUE" : "FALSE";
  if (v.isText()) return "'" + v.text();
  return "-";
}

// The active sheet as lines: its records in the map's order with every member, then its spill ranges and
// validation rules. The cells a spill fills are laid out by the recalculation, at whatever place in the
// map's order it reaches them; they are listed by position after the others.
std::vector<std::string> sheetState(const WorkbookStore& store) {
  const Sheet& sheet = *store.state().activeSheet();
  std::vector<std::string> out, spilled;
  for (const auto& e : sheet.cells) {
    const Cell& c = e.value;
    std::string line = toA1Ref(int32_t(keyRow(e.key)), int32_t(keyCol(e.key))) + " v=" + valueText(c.value);
    if (c.formula()) line += " f=" + *c.formula();
    if (c.computedValue()) line += " =" + valueText(*c.computedValue());
    if (c.spilledFrom()) line += " from=" + std::to_string(*c.spilledFrom());
    if (c.styleIndex()) line += " style=" + std::to_string(*c.styleIndex());
    if (c.comment()) line += " comment=" + *c.comment();
    if (c.hyperlink()) line += " link=" + *c.hyperlink();
    if (c.locked()) line += " locked=" + std::to_string(*c.locked());
    (c.spilledFrom() && !c.formula() ? spilled : out).push_back(std::move(line));
  }
  std::sort(spilled.begin(), spilled.end());
  out.insert(out.end(), spilled.begin(), spilled.end());
  for (const auto& [source, spill] : store.state().spillRanges)
    out.push_back("spill " + std::to_string(source) + " " + std::to_string(spill.rows) + "x" +
                  std::to_string(spill.cols) + " cells=" + std::to_string(spill.cells.size()));
  if (sheet.validationRules) out.push_back("rules " + Json(*sheet.validationRules).dump());
  return out;
}

// The same lines with the records in key order: records an action erased come back at the end of the
// map's order when it is undone.
std::vector<std::string> byKey(std::vector<std::string> lines) {
  std::sort(lines.begin(), lines.end());
  return lines;
}

class BulkUndoTest : public StoreFixture {
 protected:
  // A record with a style, a comment and a link beside what it holds.
  void decorate(std::string_view a1, int32_t style) {
    Cell* c = sheet().cells.find(at(a1));
    if (!c) c = &sheet().cells.set(at(a1), Cell{});
    c->setStyleIndex(style);
    c->setComment("note " + std::string(a1));
    c->setHyperlink("https://example.com/" + std::string(a1));
  }
};

TEST_F(BulkUndoTest, UndoRedoUndoGivesBackEachStateExactly) {
  struct Case {
    const char* name;
    std::function<void()> setup;
    const char* selection;
    std::function<void()> action;
    // False where the recalculation after undo lays a spill out again: the targets that were its cells
    // then take the places it gives them in the map's order.
    bool keepsOrder = true;
    // Where given, the records' places in the map's order after undo: records the action erased come back
    // at the end, in the order the action took them off (by row, then the map's order within a row).
    std::vector<std::string> undoneOrder = {};
  };
  const std::vector<Case> cases = {
      {"fill down formulas into empty cells",
       [&] {
         for (const char* a1 : {"A1", "A2", "A3", "A4", "A5"}) type(a1, std::string("1") + a1[1]);
         type("B1", "=A1*2");
         type("C1", "=$A$1+B1");
       },
       "B1:C5", [&] { store.fillDown(); }},
      {"fill down over values, formulas and decorated cells",
       [&] {
         type("A1", "=ROW()*10");
         type("B1", "x");
         type("A2", "old");
         type("A3", "=1/0");
         type("B4", "7");
         decorate("A2", 1);
         decorate("B3", 2);
         decorate("A4", 3);
         sheet().validationRules = std::vector<Json>{Json{{"range", "A1:B4"}, {"type", "list"}}};
       },
       "A1:B4", [&] { store.fillDown(); }},
      {"fill right with an empty source clears decorated targets",
       [&] {
         type("B1", "b");
         type("C1", "=A1");
         type("C2", "c");
         type("A2", "=SUM(B2:D2)");
         decorate("B1", 4);
         decorate("D2", 5);
       },
       "A1:D2", [&] { store.fillRight(); }},
      {"fill down a formula that does not parse",
       [&] {
         type("A1", "=SUM(A2:");
         type("A3", "3");
       },
       "A1:A4", [&] { store.fillDown(); }},
      {"fill down over a spill",
       [&] {
         type("B1", "=SEQUENCE(3)");
         type("A1", "=B1+1");
         type("C3", "=B3*2");
       },
       "A1:B3", [&] { store.fillDown(); }, false},
      {"fill down skips locked targets",
       [&] {
         type("A1", "=ROW()");
         type("A2", "locked");
         unlock("A3");
         decorate("A3", 6);
         protect();
       },
       "A1:A3", [&] { store.fillDown(); }},
      {"duplicates removed at the end of the range",
       [&] {
         for (int r = 1; r <= 6; ++r) {
           type("A" + std::to_string(r), std::to_string(r % 3));
           type("B" + std::to_string(r), "=A" + std::to_string(r) + "*2");
         }
         decorate("A5", 1);
         type("C1", "=SUM(A1:A6)");
       },
       "A1:B6", [&] { store.removeDuplicates(std::vector<int32_t>{0}); }},
      {"duplicate rows packed up over decorated records, keys outside the range",
       [&] {
         const char* keys[] = {"k", "k", "m", "k", "n", "m", "p"};
         for (int r = 1; r <= 7; ++r) {
           type("C" + std::to_string(r), keys[r - 1]);
           type("A" + std::to_string(r), "v" + std::to_string(r));
           if (r % 2) type("B" + std::to_string(r), "=C" + std::to_string(r) + "&A" + std::to_string(r));
         }
         decorate("A2", 2);
         decorate("B6", 3);
         type("D1", "=COUNTA(A1:A7)");
         type("E1", "=SEQUENCE(2)");
       },
       "A1:B7", [&] { store.removeDuplicates(std::vector<int32_t>{2}); }},
      {"duplicates written in column order, a blank key kept at its place",
       [&] {
         // Records typed column by column, so a row's records are not next to each other in the map.
         const char* a[] = {"x", "y", "x", "", "y", "z", ""};
         for (int r = 1; r <= 7; ++r)
           if (*a[r - 1]) type("A" + std::to_string(r), a[r - 1]);
         for (int r = 1; r <= 7; ++r) type("B" + std::to_string(r), std::to_string(r));
         decorate("B4", 1);
       },
       "A1:B7", [&] { store.removeDuplicates(std::vector<int32_t>{0}); }, true,
       {"A1", "A2", "B1", "B2", "B3", "B4", "A3", "A5", "B5", "A6", "B6", "B7"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    store.loadSheets({createSheet("s1", "Sheet1")}, {}, 0);
    c.setup();
    select(c.selection);
    const std::vector<std::string> before = sheetState(store);
    const std::size_t entries = store.undoManager().undoCount();
    c.action();
    const std::vector<std::string> after = sheetState(store);
    ASSERT_EQ(store.undoManager().undoCount(), entries + 1);
    ASSERT_NE(after, before);

    auto inOrder = [&](std::vector<std::string> lines) { return c.keepsOrder ? lines : byKey(std::move(lines)); };
    store.undo();
    const std::vector<std::string> undone = sheetState(store);
    EXPECT_EQ(byKey(undone), byKey(before));
    if (!c.undoneOrder.empty()) {
      std::vector<std::string> places;
      for (const auto& e : sheet().cells) places.push_back(toA1Ref(int32_t(keyRow(e.key)), int32_t(keyCol(e.key))));
      EXPECT_EQ(places, c.undoneOrder);
    }
    store.redo();
    EXPECT_EQ(inOrder(sheetState(store)), inOrder(after));
    store.undo();
    EXPECT_EQ(inOrder(sheetState(store)), inOrder(undone));
    store.redo();
    EXPECT_EQ(inOrder(sheetState(store)), inOrder(after));
  }
}

// The history names the cells an action wrote as a copy of each would have: the count, or the one cell.
TEST_F(BulkUndoTest, HistoryCountsTheCellsWritten) {
  type("A1", "=B1");
  type("A3", "kept");
  unlock("A2");
  select("A1:A2");
  store.fillDown();
  EXPECT_EQ(store.getUndoHistory().front().description, "Edit range A2");
  select("A1:A4");
  store.fillDown();
  EXPECT_EQ(store.getUndoHistory().front().description, "Edit range (3 cells)");

  for (int r = 1; r <= 4; ++r) type("C" + std::to_string(r), r % 2 ? "a" : "b");
  select("C1:C4");
  store.removeDuplicates();
  EXPECT_EQ(store.getUndoHistory().front().description, "Remove duplicates (2 cells)");
}

}  // namespace
}  // namespace vg::testing
