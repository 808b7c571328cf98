#include "core/model/layout_offsets.h"

#include <gtest/gtest.h>

namespace vg {
namespace {

TEST(LayoutOffsets, SizesDefaultAndExplicit) {
  Sheet s = createSheet("s", "S");
  s.columns[2] = ColumnInfo{150};
  s.rows[3] = RowInfo{40};
  s.hiddenRows = std::set<int32_t>{3};
  EXPECT_EQ(getColumnWidth(s, 0), 96);
  EXPECT_EQ(getColumnWidth(s, 2), 150);
  EXPECT_EQ(getRowHeight(s, 0), 24);
  EXPECT_EQ(getRowHeight(s, 3), 40);  // hidden, still reports its height
}

TEST(LayoutOffsets, HitTestingWithHiddenRows) {
  LayoutCache layout;
  Sheet s = createSheet("s", "S");
  struct Case {
    std::set<int32_t> hidden;
    double y;
    int32_t expected;
  };
  const Case cases[] = {
      {{}, 0, 0},   {{}, 23.9, 0}, {{}, 24, 1}, {{1}, 24, 2},
      {{0}, -5, 1}, {{}, -5, 0},   {{}, 48, 2}, {{2, 3}, 48, 4},
  };
  for (const auto& c : cases) {
    s.hiddenRows = c.hidden;
    layout.bumpLayoutVersion("s", LayoutKind::Rows);
    EXPECT_EQ(layout.rowAtOffset(s, c.y, 1000), c.expected) << c.y;
  }
}

TEST(LayoutOffsets, TableIsCachedUntilAVersionOrHiddenCountChanges) {
  LayoutCache layout;
  Sheet s = createSheet("s", "S");
  EXPECT_EQ(layout.columnLeft(s, 2), 192);
  s.columns[0] = ColumnInfo{50};
  // No bump yet: the cached table still holds the old width.
  EXPECT_EQ(layout.columnLeft(s, 2), 192);
  layout.bumpLayoutVersion("s", LayoutKind::Columns);
  EXPECT_EQ(layout.columnLeft(s, 2), 146);
  EXPECT_EQ(layout.getLayoutOffsets(s).colsVersion, 1);
  EXPECT_EQ(layout.getLayoutOffsets(s).rowsVersion, 0);

  // Hiding a row without a bump is noticed through the hidden-row count...
  EXPECT_EQ(layout.rowTop(s, 5), 120);
  s.hiddenRows = std::set<int32_t>{1};
  EXPECT_EQ(layout.rowTop(s, 5), 96);
  // ...but swapping one hidden row for another keeps the count and needs the bump.
  s.hiddenRows = std::set<int32_t>{7};
  EXPECT_EQ(layout.rowTop(s, 5), 96);
  layout.bumpLayoutVersion("s", LayoutKind::Rows);
  EXPECT_EQ(layout.rowTop(s, 5), 120);

  layout.clearLayoutCache();
  EXPECT_EQ(layout.getLayoutOffsets(s).colsVersion, 0);
  EXPECT_EQ(layout.getLayoutOffsets(s).rowSums.size(), 10001u);
  EXPECT_EQ(layout.getLayoutOffsets(s).colSums.size(), 1001u);
}

TEST(LayoutOffsets, PositionsBeyondTheTable) {
  LayoutCache layout;
  Sheet s = createSheet("s", "S");
  s.rows[10'005] = RowInfo{100};
  s.hiddenRows = std::set<int32_t>{10'002, 10'003};
  s.columns[1'200] = ColumnInfo{10};
  // 10,000 rows of 24 px, then 10,000..10,009 minus two hidden, with one of 100 px.
  EXPECT_EQ(layout.rowTop(s, 10'000), 240'000);
  EXPECT_EQ(layout.rowTop(s, 10'010), 240'000 + 7 * 24 + 100);
  EXPECT_EQ(layout.rowTop(s, 2'000'000'000), 240'000 + (2'000'000'000.0 - 10'000 - 3) * 24 + 100);
  EXPECT_EQ(layout.columnLeft(s, 1'201), 1'200 * 96.0 + 10);
  // Hit-testing past the table walks on; the row after which the sum passes y is the answer.
  EXPECT_EQ(layout.rowAtOffset(s, 240'000, 20'000), 10'000);
  EXPECT_EQ(layout.rowAtOffset(s, 240'000 + 24, 20'000), 10'001);
  EXPECT_EQ(layout.rowAtOffset(s, 240'000 + 48, 20'000), 10'004);  // 10,002 and 10,003 hidden
  EXPECT_EQ(layout.rowAtOffset(s, 240'000 + 72 + 99, 20'000), 10'005);
  EXPECT_EQ(layout.rowAtOffset(s, 240'000 + 72 + 100, 20'000), 10'006);
  EXPECT_EQ(layout.rowAtOffset(s, 240'000 + 24.0 * 1'000'000, 2'000'000'000), 1'009'998);
  // A limit inside the table caps the search; past the last row the answer is the limit.
  EXPECT_EQ(layout.rowAtOffset(s, 1e12, 50), 50);
  EXPECT_EQ(layout.rowAtOffset(s, 1e12, 10'004), 10'000);
  EXPECT_EQ(layout.columnAtOffset(s, 96 * 1'000 + 5, 2'000), 1'000);
  EXPECT_EQ(layout.columnAtOffset(s, 96 * 1'200 + 5, 2'000), 1'200);
  EXPECT_EQ(layout.columnAtOffset(s, 96 * 1'200 + 10, 2'000), 1'201);
}

TEST(LayoutOffsets, VisibleCountsAddMargins) {
  LayoutCache layout;
  Sheet s = createSheet("s", "S");
  EXPECT_EQ(layout.visibleColumnCount(s, 0, 960, 1000), 10 + 3);
  EXPECT_EQ(layout.visibleColumnCount(s, 0, 961, 1000), 11 + 3);
  EXPECT_EQ(layout.visibleColumnCount(s, 995, 960, 1000), 5 + 3);
  EXPECT_EQ(layout.visibleRowCount(s, 0, 240, 1000), 10 + 5);
  s.hiddenRows = std::set<int32_t>{1, 2};
  EXPECT_EQ(layout.visibleRowCount(s, 0, 240, 1000), 10 + 5);
  EXPECT_EQ(layout.visibleRowCount(s, 0, 240, 5), 3 + 5);
}

}  // namespace
}  // namespace vg
