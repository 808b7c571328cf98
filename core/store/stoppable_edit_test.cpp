// Cell edits run through runStoppable: stopped while they recalculate, they leave the workbook, its
// computed values, its spills and both undo stacks as before; not stopped, they are ordinary edits.
#include <atomic>
#include <functional>
#include <string>
#include <vector>

#include "core/store/store_test_fixture.h"
#include "core/support/request_stop.h"

namespace vg::testing {
namespace {

class StoppableEditTest : public StoreFixture {
 protected:
  // Forty formulas read A1 (more than a recalculation runs between two looks at its flag), a spill
  // whose size follows A1, a long SUM kept in partial sums, and a formula on a second sheet.
  void SetUp() override {
    type("A1", "1");
    std::vector<std::string> texts;
    for (int r = 0; r < 40; ++r) texts.push_back("=$A$1*" + std::to_string(r + 1));
    std::vector<WorkbookStore::TypedCell> cells;
    for (int r = 0; r < 40; ++r) cells.push_back({r, 1, texts[std::size_t(r)]});
    store.setCellValues(cells);
    type("C1", "=SEQUENCE($A$1+1)");
    type("D1", "=SUM(B1:B9000)");
    const std::string first = sheetAt(0).name;
    store.addSheet();
    store.setActiveSheet(sheetAt(1).id);
    type("A1", "='" + first + "'!A1*2");
    store.setActiveSheet(sheetAt(0).id);
    // One edit undone: the redo stack holds it.
    type("F1", "x");
    store.undo();
  }

  std::string records() { return describeRecords(sheetAt(0)) + "--\n" + describeRecords(sheetAt(1)); }
};

TEST_F(StoppableEditTest, AStoppedEditLeavesEverythingAsBeforeAndLaterEditsRecalculate) {
  struct Case {
    const char* name;
    std::function<void()> edit;
  };
  const std::vector<Case> cases = {
      {"one cell read by many", [this] { type("A1", "5"); }},
      {"many cells, one undo entry each",
       [this] {
         const std::vector<WorkbookStore::TypedCell> cells = {{0, 0, "7"}, {50, 1, "=A1+1"}, {2, 2, "9"}};
         store.setCellValues(cells);
       }},
      {"auto-fill of a formula",
       [this] {
         select("B40");
         store.autoFillTo(range("B40:B80"));
       }},
      {"fill down over formulas, a spill and empty cells",
       [this] {
         select("B1:C60");
         store.fillDown();
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string before = records();
    const std::size_t undoCount = store.undoManager().undoCount();
    const std::size_t redoCount = store.undoManager().redoCount();
    RequestStop stop;
    stop.stopForCaller();
    EXPECT_FALSE(store.runStoppable(&stop, c.edit));
    EXPECT_TRUE(stop.left());
    EXPECT_EQ(records(), before);
    EXPECT_EQ(store.undoManager().undoCount(), undoCount);
    EXPECT_EQ(store.undoManager().redoCount(), redoCount);
  }
  // The graphs were built again from the records put back: an edit reaches every reader.
  type("A1", "3");
  EXPECT_EQ(shown("B40").number(), 120);
  EXPECT_EQ(shown("C4").number(), 4);
  EXPECT_FALSE(cell("C5"));
  EXPECT_EQ(shown("D1").number(), 3 * 820);
  EXPECT_EQ(sheetAt(1).cells.find(at("A1"))->shownValue().number(), 6);
  store.undo();
  EXPECT_EQ(shown("B40").number(), 40);
  EXPECT_FALSE(cell("C3"));
}

TEST_F(StoppableEditTest, AnEditThatIsNotStoppedOrCannotBePutBackRunsToItsEnd) {
  RequestStop stop;
  EXPECT_TRUE(store.runStoppable(&stop, [&] { type("A1", "2"); }));
  EXPECT_EQ(shown("B40").number(), 80);
  EXPECT_EQ(shown("C3").number(), 3);

  EXPECT_TRUE(store.runStoppable(nullptr, [&] { type("A1", "4"); }));
  EXPECT_EQ(shown("B40").number(), 160);

  // An undo entry too large to keep: nothing could put the typed cell back, so the edit is not stopped.
  store.undoManager().setMaxBytes(1);
  stop.stopForCaller();
  EXPECT_TRUE(store.runStoppable(&stop, [&] { type("A1", "5"); }));
  EXPECT_FALSE(stop.left());
  EXPECT_EQ(shown("B40").number(), 200);
  EXPECT_EQ(shown("C6").number(), 6);
  EXPECT_FALSE(store.canUndo());
}

TEST_F(StoppableEditTest, AnEditGivesWayOnlyOnceItsShareIsOverAndSomethingWaits) {
  using Clock = RequestStop::Clock;
  struct Case {
    const char* name;
    uint32_t waiting;
    Clock::duration shareLeft;
    bool leaves;
  };
  const Case cases[] = {
      {"nothing waits", 0, Clock::duration::zero(), false},
      {"something waits, its share is not over", 1, std::chrono::hours(1), false},
      {"something waits after its share", 2, Clock::duration::zero(), true},
  };
  double a1 = 1;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string before = records();
    std::atomic<uint32_t> waiting{c.waiting};
    RequestStop stop;
    stop.giveWayTo(&waiting, Clock::now() + c.shareLeft);
    const double typed = a1 + 1;
    EXPECT_EQ(store.runStoppable(&stop, [&] { type("A1", std::to_string(int(typed))); }), !c.leaves);
    EXPECT_EQ(stop.left(), c.leaves);
    EXPECT_FALSE(stop.callerGone());
    if (c.leaves) {
      EXPECT_EQ(records(), before);
    } else {
      a1 = typed;
    }
    EXPECT_EQ(shown("B40").number(), 40 * a1);
  }
}

}  // namespace
}  // namespace vg::testing
