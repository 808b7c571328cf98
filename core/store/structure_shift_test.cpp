#include "core/store/structure_shift.h"

#include <gtest/gtest.h>

#include "core/model/addressing.h"

namespace vg {
namespace {

AxisEdit insertRows(int32_t at, int32_t count) { return {true, at, count, false}; }
AxisEdit deleteRows(int32_t from, int32_t count) { return {true, from, count, true}; }
AxisEdit deleteCols(int32_t from, int32_t count) { return {false, from, count, true}; }
AxisEdit insertCols(int32_t at, int32_t count) { return {false, at, count, false}; }

CellRange rangeOf(const char* a1) {
  if (auto r = parseA1Range(a1)) return *r;
  auto ref = parseA1Ref(a1);
  return {{ref->row, ref->col}, {ref->row, ref->col}};
}

TEST(AxisEdit, MovesIndexesAndSpans) {
  using Span = std::optional<std::pair<int64_t, int64_t>>;
  struct Case {
    AxisEdit edit;
    int64_t lo, hi;
    Span expected;
  } cases[] = {
      {insertRows(2, 3), 0, 1, Span({0, 1})},
      {insertRows(2, 3), 1, 2, Span({1, 5})},  // inserted inside: grows
      {insertRows(2, 3), 2, 4, Span({5, 7})},  // at its first row: moves
      {deleteRows(2, 2), 0, 1, Span({0, 1})},
      {deleteRows(2, 2), 4, 9, Span({2, 7})},
      {deleteRows(2, 2), 1, 5, Span({1, 3})},  // band inside: shrinks
      {deleteRows(2, 2), 3, 6, Span({2, 4})},  // first end deleted: pulled to the band's end
      {deleteRows(2, 2), 0, 2, Span({0, 1})},  // last end deleted: pulled to the band's start
      {deleteRows(2, 2), 2, 3, std::nullopt},  // all deleted
      {deleteRows(0, 1), 0, 0, std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(c.edit.moveSpan(c.lo, c.hi), c.expected) << c.lo << ".." << c.hi;
  EXPECT_EQ(deleteRows(2, 2).moveIndex(3), std::nullopt);
  EXPECT_EQ(deleteRows(2, 2).moveIndex(4), 2);
  EXPECT_EQ(insertRows(2, 2).moveIndex(2), 4);
}

Cell formulaCell(const char* formula) {
  Cell c;
  c.setFormula(std::string(formula));
  return c;
}

TEST(MoveCells, MovesRecordsAndRewritesTheirFormulas) {
  OrderedCellMap<Cell> cells;
  cells.set(packKey(4, 0), formulaCell("A3*2+Data!A3+Other!A3"));  // A5
  cells.set(packKey(0, 0), Cell(1.0));                             // A1
  cells.set(packKey(2, 1), Cell(7.0));                             // B3
  Cell spilled;
  spilled.setSpilledFrom(packKey(4, 0));
  spilled.setComputedValue(CellValue(3.0));
  cells.set(packKey(5, 0), spilled);

  OrderedCellMap<Cell> moved = moveCells(std::move(cells), insertRows(2, 1), "Data");
  std::vector<PackedKey> keys;
  for (const auto& e : moved) keys.push_back(e.key);
  // Old order kept, new keys.
  EXPECT_EQ(keys, (std::vector<PackedKey>{packKey(5, 0), packKey(0, 0), packKey(3, 1), packKey(6, 0)}));
  EXPECT_EQ(moved.find(packKey(5, 0))->formula(), "A4*2+Data!A4+Other!A3");
  EXPECT_EQ(moved.find(packKey(6, 0))->spilledFrom(), packKey(5, 0));

  // Deleting the row that now holds B4 drops it and turns the references into it into #REF!.
  OrderedCellMap<Cell> afterDelete = moveCells(std::move(moved), deleteRows(3, 1), "Data");
  EXPECT_EQ(afterDelete.size(), 3u);
  EXPECT_EQ(afterDelete.find(packKey(4, 0))->formula(), "#REF!*2+Data!#REF!+Other!A3");
  EXPECT_EQ(afterDelete.find(packKey(5, 0))->spilledFrom(), packKey(4, 0));
  // A spilled cell whose source is deleted loses its mark, and a record left with nothing goes.
  OrderedCellMap<Cell> noSource = moveCells(std::move(afterDelete), deleteRows(4, 1), "Data");
  EXPECT_EQ(noSource.size(), 1u);
}

TEST(MoveSheetPositions, EverythingKeyedByPositionMoves) {
  Sheet sheet = createSheet("s1", "Data");
  sheet.rows[2] = {40};
  sheet.rows[8] = {50};
  sheet.columns[3] = {120};
  sheet.hiddenRows = std::set<int32_t>{1, 5};
  sheet.mergedCells = std::vector<MergedRange>{{4, 0, 5, 1}, {2, 2, 3, 2}};
  sheet.conditionalFormats = std::vector<Json>{{{"id", "cf1"}, {"range", cellRangeToJson(rangeOf("A5:B9"))}},
                                               {{"id", "cf2"}, {"range", cellRangeToJson(rangeOf("A3:A4"))}}};
  sheet.validationRules = std::vector<Json>{{{"range", cellRangeToJson(rangeOf("C10:C1"))}}};
  sheet.charts["c1"] = {{"id", "c1"},
                        {"labelRange", cellRangeToJson(rangeOf("A3:A4"))},
                        {"dataRanges", Json::array({cellRangeToJson(rangeOf("B2:B9")), "odd"})}};
  sheet.lockedCells = CellKeySet();
  sheet.lockedCells->insert(packKey(6, 0));
  sheet.protectedRanges = std::vector<ProtectedRange>{{"p1", rangeOf("A7:A8")}};

  Sheet inserted = sheet;
  moveSheetPositions(inserted, insertRows(2, 1));
  EXPECT_EQ(inserted.rows, (std::map<int32_t, RowInfo>{{3, {40}}, {9, {50}}}));
  EXPECT_EQ(inserted.columns, sheet.columns);
  EXPECT_EQ(inserted.hiddenRows, (std::set<int32_t>{1, 6}));
  EXPECT_EQ(inserted.mergedCells, (std::vector<MergedRange>{{5, 0, 6, 1}, {3, 2, 4, 2}}));
  EXPECT_EQ(cellRangeFromJson((*inserted.conditionalFormats)[0]["range"]), rangeOf("A6:B10"));
  EXPECT_EQ(cellRangeFromJson((*inserted.validationRules)[0]["range"]), rangeOf("C1:C11"));
  EXPECT_EQ(cellRangeFromJson(inserted.charts["c1"]["dataRanges"][0]), rangeOf("B2:B10"));
  EXPECT_EQ(inserted.charts["c1"]["dataRanges"][1], "odd");
  EXPECT_TRUE(inserted.lockedCells->contains(packKey(7, 0)));
  EXPECT_EQ((*inserted.protectedRanges)[0].range, rangeOf("A8:A9"));

  // Deleting rows 3 and 4 (indexes 2, 3) drops what lay only there.
  Sheet deleted = sheet;
  moveSheetPositions(deleted, deleteRows(2, 2));
  EXPECT_EQ(deleted.rows, (std::map<int32_t, RowInfo>{{6, {50}}}));
  EXPECT_EQ(deleted.hiddenRows, (std::set<int32_t>{1, 3}));
  EXPECT_EQ(deleted.mergedCells, (std::vector<MergedRange>{{2, 0, 3, 1}}));
  ASSERT_EQ(deleted.conditionalFormats->size(), 1u);
  EXPECT_EQ((*deleted.conditionalFormats)[0]["id"], "cf1");
  EXPECT_FALSE(deleted.charts["c1"].contains("labelRange"));

  Sheet cols = sheet;
  moveSheetPositions(cols, deleteCols(0, 1));
  EXPECT_EQ(cols.columns, (std::map<int32_t, ColumnInfo>{{2, {120}}}));
  EXPECT_EQ(cols.rows, sheet.rows);
  EXPECT_EQ(cols.mergedCells, (std::vector<MergedRange>{{4, 0, 5, 0}, {2, 1, 3, 1}}));
  EXPECT_TRUE(cols.lockedCells->empty());

  // Undo puts the copy back.
  SheetPositions::of(sheet).restoreTo(deleted);
  EXPECT_EQ(deleted.rows, sheet.rows);
  EXPECT_EQ(deleted.mergedCells, sheet.mergedCells);
  EXPECT_EQ(deleted.conditionalFormats, sheet.conditionalFormats);
}

// Chart and conditional-format ranges keep the corners as written: one written bottom-right to top-left
// covers no cell before the edit and none after it.
TEST(MoveSheetPositions, RangesKeptAsWrittenMoveCornerByCorner) {
  struct Case {
    const char* what;
    AxisEdit edit;
    const char* before;
    std::optional<const char*> after;  // none: dropped
  };
  const std::vector<Case> cases = {
      {"in order, rows inserted above", insertRows(0, 2), "B2:C5", "B4:C7"},
      {"reversed, rows inserted above", insertRows(0, 2), "C5:B2", "C7:B4"},
      {"reversed, rows inserted inside", insertRows(2, 1), "B5:B2", "B6:B2"},
      {"reversed, rows deleted inside", deleteRows(2, 1), "B5:B2", "B4:B2"},
      {"reversed, all but one row deleted", deleteRows(1, 1), "A2:A1", "A2:A1"},
      {"reversed, every row deleted", deleteRows(0, 5), "A5:A1", std::nullopt},
      {"reversed across the edited axis only", insertCols(0, 1), "A5:C1", "B5:D1"},
      {"reversed on the other axis stays as it was", insertRows(0, 1), "C1:A3", "C2:A4"},
  };
  for (const Case& c : cases) {
    Sheet sheet = createSheet("s1", "Data");
    sheet.conditionalFormats = std::vector<Json>{{{"id", "cf"}, {"range", cellRangeToJson(rangeOf(c.before))}}};
    sheet.charts["c"] = {{"id", "c"},
                         {"labelRange", cellRangeToJson(rangeOf(c.before))},
                         {"dataRanges", Json::array({cellRangeToJson(rangeOf(c.before))})}};
    moveSheetPositions(sheet, c.edit);
    if (!c.after) {
      EXPECT_TRUE(sheet.conditionalFormats->empty()) << c.what;
      EXPECT_FALSE(sheet.charts["c"].contains("labelRange")) << c.what;
      EXPECT_TRUE(sheet.charts["c"]["dataRanges"].empty()) << c.what;
      continue;
    }
    EXPECT_EQ(cellRangeFromJson((*sheet.conditionalFormats)[0]["range"]), rangeOf(*c.after)) << c.what;
    EXPECT_EQ(cellRangeFromJson(sheet.charts["c"]["labelRange"]), rangeOf(*c.after)) << c.what;
    EXPECT_EQ(cellRangeFromJson(sheet.charts["c"]["dataRanges"][0]), rangeOf(*c.after)) << c.what;
  }
}

TEST(MoveNamedRanges, OnlyNamesCoveringTheEditedSheetMove) {
  NamedRangeMap names{
      {"MINE", {"Mine", rangeOf("A5:A9"), std::string("s1"), {}, {}}},
      {"OTHER", {"Other", rangeOf("A5:A9"), std::string("s2"), {}, {}}},
      {"FLOATING", {"Floating", rangeOf("A5:A9"), {}, {}, {}}},
      {"GONE", {"Gone", rangeOf("A3"), std::string("s1"), {}, {}}},
      {"FN", {"Fn", rangeOf("A3"), std::string("s1"), {}, std::string("=LAMBDA(x,x)")}},
  };
  EXPECT_TRUE(moveNamedRanges(names, deleteRows(2, 1), "s1", true));
  ASSERT_EQ(names.size(), 4u);
  EXPECT_EQ(names[0].second.range, rangeOf("A4:A8"));
  EXPECT_EQ(names[1].second.range, rangeOf("A5:A9"));
  EXPECT_EQ(names[2].second.range, rangeOf("A4:A8"));
  EXPECT_EQ(names[3].first, "FN");
}

}  // namespace
}  // namespace vg
