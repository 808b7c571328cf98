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
  // Long extents and limits are counted in runs, with the same answer as row by row.
  EXPECT_EQ(layout.visibleRowCount(s, 0, 24.0 * 500'000 + 1, 2'000'000), 500'001 + 5);
  EXPECT_EQ(layout.visibleRowCount(s, 0, 1e12, 1'000'000), 999'998 + 5);
  EXPECT_EQ(layout.visibleRowCount(s, 0, 1e300, 2'147'483'647), 2'147'483'647);
  s.rows[100] = RowInfo{1000};
  // Rows 0 and 3..99 (2,352 px), row 100 (1,000 px), then 61 rows of 24 px pass 4,800 px.
  EXPECT_EQ(layout.visibleRowCount(s, 0, 24.0 * 200, 1'000'000), 98 + 1 + 61 + 5);
  EXPECT_EQ(layout.visibleColumnCount(s, 0, 96.0 * 100'000, 1'000'000), 100'000 + 3);
}

}  // namespace
}  // namespace vg

namespace vg {
namespace {

// The walks past the table take default-size runs in one step; they must agree with the plain
// row-by-row definitions below on any mix of explicit heights and hidden rows.
TEST(LayoutOffsets, RunWalksAgreeWithRowByRowDefinitions) {
  auto height = [](const Sheet& s, int64_t r) {
    auto it = s.rows.find(static_cast<int32_t>(r));
    return it == s.rows.end() ? defaultRowHeight : it->second.height;
  };
  auto hidden = [](const Sheet& s, int64_t r) { return s.hiddenRows->contains(static_cast<int32_t>(r)); };
  auto naiveTop = [&](const Sheet& s, int64_t row) {
    double sum = 0;
    for (int64_t r = 0; r < row; ++r)
      if (!hidden(s, r)) sum += height(s, r);
    return sum;
  };
  auto naiveAt = [&](const Sheet& s, double y, int32_t limit) {
    // Past the table: the first row after which the running sum exceeds y.
    double sum = naiveTop(s, 10'000);
    int32_t answer = 10'000;
    for (int32_t r = 10'000; r < limit; ++r) {
      if (hidden(s, r)) continue;
      sum += height(s, r);
      if (sum > y) {
        answer = r;
        break;
      }
    }
    while (answer < limit && hidden(s, answer)) ++answer;
    return answer;
  };
  auto naiveCount = [&](const Sheet& s, int32_t first, double extent, int32_t limit) {
    double sum = 0;
    int32_t count = 0;
    for (int32_t r = first; sum < extent && r < limit; ++r) {
      if (hidden(s, r)) continue;
      sum += height(s, r);
      ++count;
    }
    return count + 5;
  };

  uint32_t seed = 12345;
  auto next = [&](uint32_t n) {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 8) % n;
  };
  for (int round = 0; round < 40; ++round) {
    LayoutCache layout;
    Sheet s = createSheet("s", "S");
    s.hiddenRows.emplace();
    for (int i = 0; i < 30; ++i) {
      int32_t r = 9'990 + static_cast<int32_t>(next(400));
      if (next(2)) {
        s.hiddenRows->insert(r);
      } else {
        s.rows[r] = RowInfo{static_cast<double>(next(60)) + (next(4) == 0 ? 0.25 : 0)};
      }
    }
    const double base = layout.rowTop(s, 10'000);
    for (int probe = 0; probe < 30; ++probe) {
      int64_t row = 10'000 + next(500);
      ASSERT_EQ(layout.rowTop(s, row), naiveTop(s, row)) << row;
      double y = base + static_cast<double>(next(12'000));
      int32_t limit = 10'000 + static_cast<int32_t>(next(600));
      ASSERT_EQ(layout.rowAtOffset(s, y, limit), naiveAt(s, y, limit)) << y << " " << limit;
      int32_t first = 9'980 + static_cast<int32_t>(next(100));
      double extent = static_cast<double>(next(9'000));
      ASSERT_EQ(layout.visibleRowCount(s, first, extent, limit), naiveCount(s, first, extent, limit));
    }
  }
}

}  // namespace
}  // namespace vg
