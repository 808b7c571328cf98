#include "core/formula/spill.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>

#include "core/formula/formula_test_support.h"
#include "core/formula/parser.h"
#include "core/formula/recalc.h"
#include "core/formula/spill_rewrite.h"
#include "core/support/request_stop.h"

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

// A sheet recalculated by one engine, optionally watched (a watched recalculation keeps a journal of
// what it changes, and so always removes a spill before writing it again).
struct SpillBook {
  EngineHooks hooks;
  RecalcEngine engine{hooks};
  std::vector<Sheet> sheets{createSheet("s1", "Sheet 1")};
  RequestStop stop;
  RecalcEngine::Journal journal;
  explicit SpillBook(bool watched) {
    if (watched) engine.watch(&stop, &journal);
  }
  OrderedCellMap<Cell>& cells() { return sheets[0].cells; }
  static PackedKey at(std::string_view a1) {
    auto c = parseCellToken(a1);
    return packKey(uint32_t(c->row), uint32_t(c->col));
  }
  void type(std::string_view ref, CellValue value) {
    typeIntoCell(cells()[at(ref)], std::move(value));
    recalc(ref);
  }
  // A new record holding only `value`, as typing a value into a cell writes it.
  void replace(std::string_view ref, CellValue value) {
    cells().set(at(ref), Cell(std::move(value)));
    recalc(ref);
  }
  void erase(std::string_view ref) {
    cells().erase(at(ref));
    recalc(ref);
  }
  void recalc(std::string_view ref) {
    std::vector<PackedKey> changed{at(ref)};
    engine.recalculateCells(sheets[0], changed, sheets);
    journal.saved.clear();
    journal.bytes = 0;
  }
};

// Refreshing a spill in place must leave the records, and their order in the map (which files keep),
// exactly as removing and writing it again does. Each scenario runs on a watched engine (always the
// remove-and-write way) and an unwatched one, compared after every step.
TEST(SpillRewrite, RefreshingASpillLeavesTheSameRecordsInTheSameOrder) {
  using Step = std::function<void(SpillBook&)>;
  struct Scenario {
    const char* what;
    std::vector<Step> steps;
  };
  auto type = [](const char* ref, CellValue v) -> Step { return [=](SpillBook& b) { b.type(ref, v); }; };
  auto erase = [](const char* ref) -> Step { return [=](SpillBook& b) { b.erase(ref); }; };
  auto replace = [](const char* ref, CellValue v) -> Step { return [=](SpillBook& b) { b.replace(ref, v); }; };
  auto style = [](const char* ref) -> Step {
    return [=](SpillBook& b) { b.cells()[SpillBook::at(ref)].setStyleIndex(4); };
  };
  auto comment = [](const char* ref) -> Step {
    return [=](SpillBook& b) { b.cells()[SpillBook::at(ref)].setComment("note"); };
  };
  const Step seq = type("A1", "=SEQUENCE(3,2,$E$1)");
  const Scenario scenarios[] = {
      {"plain refresh", {type("E1", 1.0), seq, type("E1", 2.0), type("E1", 3.0)}},
      {"texts",
       {type("E1", "a,b,c,d,e,f"), type("A1", "=WRAPROWS(TEXTSPLIT($E$1, \",\"), 2)"), type("E1", "g,h,i,j,k,l")}},
      {"a styled empty cell inside", {style("B2"), type("E1", 1.0), seq, type("E1", 2.0)}},
      {"styled after the spill", {type("E1", 1.0), seq, style("B2"), type("E1", 2.0), type("E1", 5.0)}},
      {"a comment inside", {type("E1", 1.0), seq, comment("A3"), type("E1", 2.0)}},
      {"a record added after the spill", {type("E1", 1.0), seq, type("G9", 7.0), type("E1", 2.0)}},
      {"grows and shrinks",
       {type("E2", 3.0), type("A1", "=SEQUENCE($E$2,2)"), type("E2", 4.0), type("E2", 2.0), type("E2", 2.0)}},
      {"a blocker typed and removed",
       {type("E1", 1.0), seq, type("B2", "x"), type("E1", 2.0), erase("B2"), type("E1", 3.0)}},
      {"an empty text inside",
       {type("B1", ""), type("E1", 1.0), seq, replace("B1", ""), type("E1", 2.0), replace("B3", ""),
        type("E1", 4.0)}},
      {"taken over by a later spill",
       {type("E1", 1.0), type("B2", "=SEQUENCE(3,2,$E$1)"), type("A3", "=SEQUENCE(1,3,$E$1)"), type("E1", 2.0),
        type("E1", 6.0), erase("A3"), type("E1", 7.0)}},
      {"source moved off the end", {type("E1", 1.0), seq, type("E1", 2.0), type("A1", 5.0), type("E1", 3.0)}},
  };
  for (const Scenario& scenario : scenarios) {
    SpillBook fast(false), slow(true);
    for (std::size_t i = 0; i < scenario.steps.size(); ++i) {
      scenario.steps[i](fast);
      scenario.steps[i](slow);
      std::vector<std::pair<PackedKey, Cell>> a, b;
      for (const auto& e : fast.cells()) a.emplace_back(e.key, e.value);
      for (const auto& e : slow.cells()) b.emplace_back(e.key, e.value);
      ASSERT_EQ(a.size(), b.size()) << scenario.what << ", step " << i;
      for (std::size_t k = 0; k < a.size(); ++k) {
        EXPECT_EQ(a[k].first, b[k].first) << scenario.what << ", step " << i << ", entry " << k;
        EXPECT_TRUE(a[k].second == b[k].second) << scenario.what << ", step " << i << ", entry " << k;
      }
    }
  }
}

TEST(SpillRewrite, WritesOnlyWhenTheSpillIsTheMapsTail) {
  OrderedCellMap<Cell> cells;
  cells[packKey(0, 0)].setFormula("SEQUENCE(2,2)");
  ArrayValue first = grid({{1, 2}, {3, 4}});
  writeSpillCells(packKey(0, 0), first, cells);
  // The grid is taken when it is written: each try gets a copy.
  auto rewrite = [&](ArrayValue g) { return rewriteSpillInPlace(packKey(0, 0), g, cells); };
  const ArrayValue second = grid({{5, 6}, {7, 8}});
  ASSERT_TRUE(rewrite(second));
  EXPECT_EQ(cells.find(packKey(1, 1))->computedValue(), std::optional<CellValue>(8.0));
  // A ragged grid, a missing record, and a record after the spill each send it the long way.
  EXPECT_FALSE(rewrite({{1.0, 2.0}, {3.0}}));
  cells[packKey(5, 5)].value = CellValue(1.0);
  EXPECT_FALSE(rewrite(second));
  cells.erase(packKey(5, 5));
  cells.erase(packKey(1, 0));
  EXPECT_FALSE(rewrite(second));
  EXPECT_EQ(cells.find(packKey(1, 1))->computedValue(), std::optional<CellValue>(8.0));
}

// Removing a large spill by its area walks the map once instead of erasing cell by cell: it must leave what
// erasing leaves (records kept in their order, marks of other sources and cells outside the area kept,
// styled cells kept without the mark) and answer the same cells.
TEST(RemoveSpill, ALargeAreaIsRemovedAsCellByCellRemovalWould) {
  const PackedKey source = packKey(2, 1);
  ArrayValue big(400, std::vector<CellValue>(300, CellValue(1.5)));
  OrderedCellMap<Cell> cells;
  cells[packKey(0, 0)].value = CellValue("before");
  cells[packKey(5, 5)].setStyleIndex(3);  // styled before the spill came
  cells[source].setFormula("SEQUENCE(400,300)");
  writeSpillCells(source, big, cells);
  cells[packKey(7, 7)].setComment("note");
  cells.find(packKey(9, 9))->setSpilledFrom(packKey(50, 50));  // another source's mark inside the area
  cells[packKey(500, 0)].setSpilledFrom(source);                 // this source's mark outside the area
  cells[packKey(600, 0)].value = CellValue(2.0);
  std::vector<PackedKey> area;
  for (uint32_t r = 2; r < 402; ++r)
    for (uint32_t c = 1; c < 301; ++c) area.push_back(packKey(r, c));
  const std::vector<PackedKey> reversed(area.rbegin(), area.rend());  // not in row order: cell by cell

  OrderedCellMap<Cell> walked = cells, erased = cells;
  std::vector<PackedKey> a = removeSpill(walked, source, &area);
  std::vector<PackedKey> b = removeSpill(erased, source, &reversed);
  std::sort(b.begin(), b.end());
  EXPECT_EQ(a, b);
  EXPECT_EQ(a.size(), 400u * 300u - 2u);  // the source and the other source's cell are not its marks
  std::vector<std::pair<PackedKey, Cell>> x, y;
  for (const auto& e : walked) x.emplace_back(e.key, e.value);
  for (const auto& e : erased) y.emplace_back(e.key, e.value);
  EXPECT_TRUE(x == y);
  EXPECT_EQ(x.size(), 7u);
  EXPECT_EQ(walked.find(packKey(5, 5))->styleIndex(), 3);
  EXPECT_FALSE(walked.find(packKey(5, 5))->spilledFrom());
  EXPECT_EQ(walked.find(packKey(500, 0))->spilledFrom(), source);
}

}  // namespace
}  // namespace vg
