#include "core/formula/spill.h"

#include <gtest/gtest.h>

namespace vg {
namespace {

ArrayValue grid(std::initializer_list<std::initializer_list<double>> rows) {
  ArrayValue out;
  for (const auto& row : rows) out.emplace_back(row.begin(), row.end());
  return out;
}

TEST(SpillManager, UpdateSpillRangeRecordsTheRectangleOfTheLongestRow) {
  SpillManager m;
  ArrayValue g = grid({{1, 2, 3}, {4}});
  auto range = m.updateSpillRange("s", packKey(0, 0), &g);
  ASSERT_TRUE(range);
  EXPECT_EQ(range->rows, 2);
  EXPECT_EQ(range->cols, 3);
  EXPECT_EQ(range->cells.size(), 5u);
  EXPECT_TRUE(m.isSpilledCell("s", packKey(1, 2)));  // beyond the end of the shorter row
  EXPECT_EQ(m.getSpillSource("s", packKey(0, 1)), packKey(0, 0));
  // One row of at most one element, or no grid: nothing recorded, and the old record is gone.
  ArrayValue one = grid({{7}});
  EXPECT_FALSE(m.updateSpillRange("s", packKey(0, 0), &one));
  EXPECT_FALSE(m.isSpilledCell("s", packKey(0, 1)));
  EXPECT_TRUE(m.getSpillRanges("s").empty());
  EXPECT_TRUE(m.getSpillRanges("other").empty());
}

TEST(SpillManager, ApplySpillWritesOrReportsTheBlockerAndKeepsStyles) {
  SpillManager m;
  OrderedCellMap<Cell> cells;
  cells[packKey(1, 0)].setStyleIndex(2);
  ArrayValue g = grid({{1}, {2}, {3}});
  EXPECT_TRUE(m.applySpill("s", packKey(0, 0), &g, cells));
  EXPECT_EQ(cells.find(packKey(2, 0))->computedValue(), std::optional<CellValue>(3.0));
  EXPECT_EQ(cells.find(packKey(1, 0))->styleIndex(), 2);
  EXPECT_EQ(cells.find(packKey(1, 0))->spilledFrom(), packKey(0, 0));

  // A value in the way: the earlier spill is removed and nothing new is written.
  cells[packKey(0, 1)].value = CellValue("x");
  ArrayValue wide = grid({{1, 2}, {3, 4}});
  EXPECT_EQ(m.checkSpillConflict(packKey(0, 0), &wide, cells), packKey(0, 1));
  EXPECT_FALSE(m.applySpill("s", packKey(0, 0), &wide, cells));
  EXPECT_EQ(cells.find(packKey(2, 0)), nullptr);
  EXPECT_EQ(cells.find(packKey(1, 0))->styleIndex(), 2);
  EXPECT_FALSE(cells.find(packKey(1, 0))->spilledFrom());
  // The empty text does not block; a formula does.
  cells[packKey(0, 1)].value = CellValue("");
  EXPECT_FALSE(m.checkSpillConflict(packKey(0, 0), &wide, cells));
  cells[packKey(1, 1)].setFormula("1");
  EXPECT_EQ(m.checkSpillConflict(packKey(0, 0), &wide, cells), packKey(1, 1));
}

TEST(SpillManager, RebuildCopyAndDrop) {
  Sheet sheet = createSheet("s1", "Sheet 1");
  sheet.cells[packKey(0, 0)].setFormula("SEQUENCE(2,2)");
  for (auto key : {packKey(0, 1), packKey(1, 0), packKey(1, 1)})
    sheet.cells[key].setSpilledFrom(packKey(0, 0));
  SpillManager m;
  m.rebuildFromSheets(std::span<const Sheet>(&sheet, 1));
  auto range = m.getSpillRange("s1", packKey(0, 0));
  ASSERT_TRUE(range);
  EXPECT_EQ(range->rows, 2);
  EXPECT_EQ(range->cols, 2);
  EXPECT_EQ(range->cells, (std::vector<PackedKey>{packKey(0, 1), packKey(1, 0), packKey(1, 1)}));
  m.copySheetState("s1", "s2");
  EXPECT_TRUE(m.isSpilledCell("s2", packKey(1, 1)));
  EXPECT_EQ(m.clearSpillRange("s1", packKey(0, 0)).size(), 3u);
  EXPECT_TRUE(m.isSpilledCell("s2", packKey(1, 1)));  // the copy has its own lists
  m.copySheetState("none", "s2");
  EXPECT_FALSE(m.isSpilledCell("s2", packKey(1, 1)));
  m.dropSheet("s1");
  EXPECT_TRUE(m.getSpillRanges("s1").empty());
}

}  // namespace
}  // namespace vg
