#include "core/store/undo_manager.h"

#include <gtest/gtest.h>

namespace vg {
namespace {

UndoEntry entryWithKeys(std::string type, std::vector<PackedKey> keys) {
  UndoEntry entry{std::move(type), "s1", {}, std::nullopt};
  for (PackedKey key : keys) entry.changes.push_back({key, std::nullopt, Cell(CellValue(1.0))});
  return entry;
}

TEST(DescribeUndoEntryTest, Table) {
  struct Case {
    const char* type;
    std::vector<PackedKey> keys;
    const char* expected;
  } cases[] = {
      {"edit", {packKey(2, 1)}, "Edit B3"},
      {"edit", {packKey(0, 26)}, "Edit AA1"},
      {"format", {packKey(0, 0), packKey(0, 1), packKey(0, 2)}, "Format (3 cells)"},
      {"multi-edit", {}, "Edit range"},
      {"paste-system", {packKey(9, 0)}, "Paste A10"},
      {"formatPainter", {packKey(0, 0), packKey(1, 0)}, "Format painter (2 cells)"},
      {"unmerge", {}, "unmerge"},
      {"merge", {packKey(0, 0), packKey(0, 1)}, "merge (2 cells)"},
      {"fill_down-all", {}, "fill down all"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(describeUndoEntry(entryWithKeys(c.type, c.keys)), c.expected) << c.type;
  }
}

TEST(UndoManagerTest, KeepsTheNewestHundredAndEmptiesRedoOnPush) {
  UndoManager manager;
  for (uint32_t i = 0; i < 101; ++i) manager.push(entryWithKeys("edit", {packKey(i, 0)}));
  EXPECT_EQ(manager.undoCount(), 100u);
  // The oldest left is the second edit (row 2); the first can no longer be undone.
  std::vector<UndoHistoryItem> history = manager.getHistory();
  EXPECT_EQ(history.front().description, "Edit A101");
  EXPECT_EQ(history.front().index, 99u);
  EXPECT_EQ(history.back().description, "Edit A2");
  EXPECT_EQ(history.back().index, 0u);

  UndoEntryPtr undone = manager.undo();
  ASSERT_TRUE(undone);
  EXPECT_EQ(describeUndoEntry(*undone), "Edit A101");
  EXPECT_TRUE(manager.canRedo());
  UndoEntryPtr redone = manager.redo();
  EXPECT_EQ(redone, undone);  // the same entry moves back, uncopied
  manager.undo();
  manager.push(entryWithKeys("delete", {}));
  EXPECT_FALSE(manager.canRedo());
  EXPECT_EQ(manager.redo(), nullptr);

  manager.clear();
  EXPECT_FALSE(manager.canUndo());
  EXPECT_EQ(manager.undo(), nullptr);
}

TEST(MakeSnapshotEntryTest, CoversTheUnionOfKeys) {
  OrderedCellMap<Cell> before;
  before.set(packKey(0, 0), Cell(CellValue(1.0)));
  before.set(packKey(1, 0), Cell(CellValue(2.0)));
  OrderedCellMap<Cell> after;
  after.set(packKey(1, 0), Cell(CellValue(3.0)));
  after.set(packKey(2, 0), Cell(CellValue(4.0)));
  UndoEntry entry = makeSnapshotEntry("s1", before, after);
  ASSERT_EQ(entry.changes.size(), 3u);
  EXPECT_EQ(entry.type, "edit");
  EXPECT_EQ(entry.changes[0].key, packKey(0, 0));
  EXPECT_FALSE(entry.changes[0].after);
  EXPECT_EQ(entry.changes[1].before->value, CellValue(2.0));
  EXPECT_EQ(entry.changes[1].after->value, CellValue(3.0));
  EXPECT_EQ(entry.changes[2].key, packKey(2, 0));
  EXPECT_FALSE(entry.changes[2].before);
}

// An entry whose `cells` records each hold a text of `textBytes` bytes.
UndoEntry textEntry(std::size_t cells, std::size_t textBytes) {
  UndoEntry entry{"edit", "s1", {}, std::nullopt};
  for (std::size_t i = 0; i < cells; ++i)
    entry.changes.push_back(
        {packKey(static_cast<int32_t>(i), 0), std::nullopt, Cell(CellValue(std::string(textBytes, 'x')))});
  return entry;
}

TEST(UndoManagerTest, StaysWithinItsByteBudgetDroppingTheOldestFirst) {
  UndoManager manager(100'000);
  const std::size_t one = undoEntryBytes(textEntry(10, 1000));
  ASSERT_GT(one, 10'000u);
  ASSERT_LT(one, 20'000u);
  for (int i = 0; i < 20; ++i) {
    EXPECT_TRUE(manager.push(textEntry(10, 1000)));
    EXPECT_LE(manager.bytes(), 100'000u);
  }
  EXPECT_GE(manager.undoCount(), 5u);
  EXPECT_LT(manager.undoCount(), 10u);

  // Undone entries count too, until a new action empties the redo stack.
  const std::size_t before = manager.bytes();
  manager.undo();
  EXPECT_EQ(manager.bytes(), before);
  manager.push(entryWithKeys("edit", {packKey(0, 0)}));
  EXPECT_EQ(manager.redoCount(), 0u);
  EXPECT_LT(manager.bytes(), before);
}

TEST(UndoManagerTest, AnEntryOverTheWholeBudgetIsNotKeptAndEmptiesTheHistory) {
  UndoManager manager(100'000);
  manager.push(entryWithKeys("edit", {packKey(0, 0)}));
  manager.push(entryWithKeys("edit", {packKey(1, 0)}));
  manager.undo();
  EXPECT_FALSE(manager.push(textEntry(200, 1000)));
  EXPECT_FALSE(manager.canUndo());
  EXPECT_FALSE(manager.canRedo());
  EXPECT_EQ(manager.bytes(), 0u);
  // The next action is recorded as usual.
  EXPECT_TRUE(manager.push(entryWithKeys("edit", {packKey(2, 0)})));
  EXPECT_EQ(manager.undoCount(), 1u);
}

}  // namespace
}  // namespace vg
