#include "core/support/cell_column_index.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <optional>
#include <random>
#include <string>
#include <tuple>
#include <vector>

namespace vg {
namespace {

using Visit = std::tuple<uint32_t, uint32_t, int>;  // row, col, value

struct Rect {
  const char* name;
  uint32_t row0, col0, row1, col1;
};

// Rectangles over the fixture below: every path of the visit (one column, one row, a few columns merged
// by a scan, many columns merged by a heap) and areas far larger than what they hold.
const Rect kRects[] = {
    {"whole column A", 0, 0, UINT32_MAX >> 1, 0},
    {"column A, middle", 100, 0, 899, 0},
    {"column A, one cell", 7, 0, 7, 0},
    {"column with nothing", 0, 9000, 1000, 9000},
    {"row 5, A to AE", 5, 0, 5, 30},
    {"row 5, all columns", 5, 0, 5, UINT32_MAX >> 1},
    {"row with nothing", 2000, 0, 2000, 100},
    {"block B10:F20", 9, 1, 19, 5},
    {"block across A and the block", 0, 0, 25, 5},
    {"block over 30 columns", 0, 0, 30, 30},
    {"rows 3-12, all columns", 3, 0, 12, UINT32_MAX >> 1},
    {"huge mostly empty area", 500, 2, UINT32_MAX >> 1, UINT32_MAX >> 1},
    {"far corner only", 999'999, 15'000, 1'000'001, 80'000},
    {"before everything", 0, 0, 0, 0},
};

// A map: column A rows 0-999, row 5 across 31 columns, a block B10:F20, a few far cells (one past the
// columns an index keeps in a direct table), entered in a shuffled order.
OrderedCellMap<int> fixture() {
  std::vector<PackedKey> keys;
  for (uint32_t r = 0; r < 1000; ++r) keys.push_back(packKey(r, 0));
  for (uint32_t c = 1; c <= 30; ++c) keys.push_back(packKey(5, c));
  for (uint32_t r = 9; r <= 19; ++r) {
    for (uint32_t c = 1; c <= 5; ++c) keys.push_back(packKey(r, c));
  }
  keys.push_back(packKey(1'000'000, 16'000));
  keys.push_back(packKey(1'000'000, 70'000));
  keys.push_back(packKey(3, 70'000));
  std::mt19937 rng(7);
  std::shuffle(keys.begin(), keys.end(), rng);
  OrderedCellMap<int> map;
  int n = 0;
  for (PackedKey k : keys) map.set(k, ++n);
  return map;
}

std::vector<Visit> expected(const OrderedCellMap<int>& map, const Rect& r, std::size_t limit = SIZE_MAX) {
  std::vector<Visit> out;
  for (const auto& e : map) {
    const uint32_t row = keyRow(e.key), col = keyCol(e.key);
    if (row >= r.row0 && row <= r.row1 && col >= r.col0 && col <= r.col1) out.emplace_back(row, col, e.value);
  }
  std::sort(out.begin(), out.end());
  if (out.size() > limit) out.resize(limit);
  return out;
}

std::vector<Visit> visited(CellColumnIndex& index, const OrderedCellMap<int>& map, const Rect& r,
                           std::size_t limit = SIZE_MAX) {
  std::vector<Visit> out;
  index.visit(map, r.row0, r.col0, r.row1, r.col1, [&](uint32_t row, uint32_t col, const int& v) {
    out.emplace_back(row, col, v);
    return out.size() < limit;
  });
  return out;
}

void expectAllRects(CellColumnIndex& index, const OrderedCellMap<int>& map, const std::string& state) {
  for (const Rect& r : kRects) {
    EXPECT_EQ(visited(index, map, r), expected(map, r)) << state << ": " << r.name;
    // A visit stopped early has seen exactly the first cells.
    EXPECT_EQ(visited(index, map, r, 3), expected(map, r, 3)) << state << ": " << r.name << ", stopped";
  }
}

TEST(CellColumnIndex, VisitsTheCellsOfARectangleInRowMajorOrder) {
  OrderedCellMap<int> map = fixture();
  CellColumnIndex index;
  expectAllRects(index, map, "fresh");
  EXPECT_EQ(visited(index, map, Rect{"", 10, 3, 9, 3}), std::vector<Visit>{});  // rows reversed: nothing
}

TEST(CellColumnIndex, FollowsInsertsAndErasesWithoutRebuilding) {
  OrderedCellMap<int> map = fixture();
  CellColumnIndex index;
  expectAllRects(index, map, "fresh");
  ASSERT_EQ(index.builds(), 1u);

  map.set(packKey(1000, 0), 1);  // at the end of its column
  map.set(packKey(7, 3), 2);     // inside a column
  map.set(packKey(8, 3), 3);     // two in one column, entered out of order
  map.set(packKey(6, 3), 4);
  map.set(packKey(12, 9000), 5);  // a new column
  map.set(packKey(5, 2), 6);      // an existing key: the value changes in place
  expectAllRects(index, map, "after inserts");

  map.erase(packKey(500, 0));
  map.erase(packKey(5, 30));
  map.erase(packKey(12, 9000));
  map.erase(packKey(1'000'000, 70'000));
  expectAllRects(index, map, "after erases");

  // Erased keys stored again (a spill written anew), and an erase of a key added since the last visit.
  map.set(packKey(500, 0), 7);
  map.set(packKey(5, 30), 8);
  map.set(packKey(12, 9000), 9);
  map.set(packKey(40, 40), 10);
  map.erase(packKey(40, 40));
  expectAllRects(index, map, "after storing erased keys again");
  for (int round = 0; round < 20; ++round) {
    map.erase(packKey(500, 0));
    map.set(packKey(500, 0), 100 + round);
    expectAllRects(index, map, "round " + std::to_string(round));
  }
  EXPECT_EQ(index.builds(), 1u);
}

TEST(CellColumnIndex, RebuildsWhenTheNumberingStartsOver) {
  OrderedCellMap<int> map = fixture();
  CellColumnIndex index;
  expectAllRects(index, map, "fresh");

  // Erasing most of the map compacts it.
  for (uint32_t r = 0; r < 900; ++r) map.erase(packKey(r, 0));
  expectAllRects(index, map, "after compaction");
  EXPECT_EQ(index.builds(), 2u);

  // A copy numbers its slots afresh: an index built over the copy is not taken for the original's, even
  // when both gain the same number of different keys.
  OrderedCellMap<int> copy = map;
  CellColumnIndex other;
  copy.set(packKey(2, 2), -1);
  map.set(packKey(4, 4), -2);
  expectAllRects(other, copy, "copy");
  expectAllRects(other, map, "original after the copy's index");

  // A move carries the numbering: the index catches up with the moved map and is not rebuilt.
  const std::size_t builds = index.builds();
  OrderedCellMap<int> moved = std::move(map);
  expectAllRects(index, moved, "moved");
  EXPECT_EQ(index.builds(), builds);
  map = fixture();  // NOLINT(bugprone-use-after-move)
  expectAllRects(index, map, "a fresh map in the old place");

  // Keys changed in place (rows inserted above row 8) leave no slot naming its old key.
  map.rekey([](PackedKey key, int&) -> std::optional<PackedKey> {
    return keyRow(key) < 8 ? key : packKey(keyRow(key) + 3, keyCol(key));
  });
  expectAllRects(index, map, "after rows were inserted");

  moved.clear();
  expectAllRects(index, moved, "cleared");
  moved.set(packKey(3, 3), 1);
  expectAllRects(index, moved, "cleared and refilled");

  index.clear();
  expectAllRects(index, map, "after dropping the index");
}

}  // namespace
}  // namespace vg
