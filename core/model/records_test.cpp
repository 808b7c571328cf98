#include "core/model/records.h"

#include <gtest/gtest.h>

#include "core/support/clock.h"

namespace vg {
namespace {

TEST(Cell, PlainValueCellStaysSmallAndSideRecordsComeAndGo) {
  // A million numeric cells must fit in well under 150 bytes each including the map.
  static_assert(sizeof(Cell) <= 56);
  Cell cell(CellValue(3.5));
  EXPECT_FALSE(cell.hasFormula());
  EXPECT_EQ(cell.computedValue(), std::nullopt);
  EXPECT_EQ(cell.comment(), std::nullopt);
  EXPECT_EQ(cell.locked(), std::nullopt);

  cell.setComment("note");
  cell.setLocked(false);
  cell.setFormula("A1+1");
  cell.setComputedValue(CellValue(4.5));
  cell.setSpilledFrom(packKey(2, 3));
  Cell copy = cell;
  EXPECT_EQ(copy, cell);
  EXPECT_EQ(*copy.comment(), "note");
  EXPECT_EQ(copy.locked(), false);
  EXPECT_EQ(copy.shownValue(), CellValue(4.5));

  // Clearing every side member returns the cell to the bare form.
  copy.setComment(std::nullopt);
  copy.setLocked(std::nullopt);
  copy.setFormula(std::nullopt);
  copy.setComputedValue(std::nullopt);
  copy.setSpilledFrom(std::nullopt);
  EXPECT_EQ(copy, Cell(CellValue(3.5)));
  EXPECT_NE(copy, cell);
  // The copy is deep: the original keeps its members.
  EXPECT_EQ(*cell.comment(), "note");
}

TEST(Cell, LockedTrueIsNotStoredBecauseAbsenceMeansLocked) {
  Cell cell;
  cell.setLocked(true);
  EXPECT_EQ(cell.locked(), std::nullopt);
  EXPECT_TRUE(cell.isBlank());
  cell.setLocked(false);
  EXPECT_EQ(cell.locked(), false);
  EXPECT_FALSE(cell.isBlank());
}

TEST(Cell, TheUnlockedFlagCostsNoSideRecordAndOutlivesTheOtherMembers) {
  // Unlocking a whole sheet of plain values must not allocate per cell.
  Cell plain(CellValue(7.0));
  Cell unlocked(CellValue(7.0));
  unlocked.setLocked(false);
  EXPECT_EQ(unlocked.byteSize(), plain.byteSize());
  EXPECT_NE(unlocked, plain);

  // Side members coming and going leave the flag as it was.
  unlocked.setComment("note");
  unlocked.setFormula("1+1");
  unlocked.setComment(std::nullopt);
  unlocked.setFormula(std::nullopt);
  EXPECT_EQ(unlocked.locked(), false);
  EXPECT_EQ(unlocked.byteSize(), plain.byteSize());

  // Copies and moves carry it; locking again gives back the plain record.
  Cell copied = unlocked;
  Cell moved = std::move(copied);
  EXPECT_EQ(moved.locked(), false);
  Cell assigned;
  assigned = moved;
  EXPECT_EQ(assigned, unlocked);
  assigned.setLocked(std::nullopt);
  EXPECT_EQ(assigned, plain);
}

// A block's elements are the grid's in row order after the source's own, however long each row is.
TEST(Cell, ASpillBlockNumbersTheGridsElementsInRowOrderAfterTheSource) {
  const struct {
    const char* what;
    ArrayValue grid;
    std::vector<CellValue> elements;
  } cases[] = {
      {"one row", {{0.0, 1.0, 2.0}}, {1.0, 2.0}},
      {"one column", {{0.0}, {1.0}, {2.0}}, {1.0, 2.0}},
      {"rows alike", {{0.0, 1.0, 2.0}, {3.0, 4.0, 5.0}}, {1.0, 2.0, 3.0, 4.0, 5.0}},
      {"rows of differing lengths", {{0.0, 1.0}, {2.0}, {}, {3.0, 4.0, 5.0}, {6.0}}, {1.0, 2.0, 3.0, 4.0, 5.0, 6.0}},
      {"a short first row", {{0.0}, {1.0, 2.0}}, {1.0, 2.0}},
      {"an empty first row: nothing of the source's", {{}, {1.0, 2.0, 3.0}}, {1.0, 2.0, 3.0}},
      {"an empty first row, then rows alike", {{}, {1.0, 2.0}, {3.0, 4.0}}, {1.0, 2.0, 3.0, 4.0}},
      {"a wide grid, kept as it is",
       {{0.0, 1.0, 2.0, 3.0, 4.0, 5.0, 6.0, 7.0, 8.0}, {9.0, 10.0, 11.0, 12.0, 13.0, 14.0, 15.0, 16.0, 17.0}},
       {1.0, 2.0, 3.0, 4.0, 5.0, 6.0, 7.0, 8.0, 9.0, 10.0, 11.0, 12.0, 13.0, 14.0, 15.0, 16.0, 17.0}},
  };
  for (const auto& c : cases) {
    const SpillBlockRef ref(new SpillBlock(packKey(0, 0), c.grid));
    const SpillBlock& block = *ref;
    ASSERT_EQ(block.size(), c.elements.size()) << c.what;
    for (std::size_t i = 0; i < c.elements.size(); ++i) EXPECT_EQ(block.at(i), c.elements[i]) << c.what << ", " << i;
    // The places the cells stand at pair with the elements they read.
    std::size_t i = 0;
    block.forEachOffset([&](std::size_t r, std::size_t col) {
      ASSERT_LT(i, block.size()) << c.what;
      EXPECT_EQ(block.at(i), c.grid[r][col]) << c.what << ", " << r << ":" << col;
      ++i;
    });
    EXPECT_EQ(i, block.size()) << c.what;
  }
}

// A spilled cell that refers to its spill's shared block must read and change exactly like one that holds
// the same mark and value in a side record of its own.
TEST(Cell, ASpilledCellSharingItsBlockActsLikeOneWithItsOwnRecord) {
  const PackedKey source = packKey(0, 0);
  const SpillBlockRef block(new SpillBlock(source, {{CellValue(1.0), CellValue(2.0), CellValue("x"), CellValue(true)}}));
  const SpillBlock& values = *block;
  using Change = void (*)(Cell&);
  const std::pair<const char*, Change> changes[] = {
      {"nothing", [](Cell&) {}},
      {"styled", [](Cell& c) { c.setStyleIndex(3); }},
      {"unlocked", [](Cell& c) { c.setLocked(false); }},
      {"commented", [](Cell& c) { c.setComment("n"); }},
      {"given a formula", [](Cell& c) { c.setFormula("1+1"); }},
      {"no formula set on it", [](Cell& c) { c.setFormula(std::nullopt); }},
      {"another computed value", [](Cell& c) { c.setComputedValue(CellValue(5.0)); }},
      {"computed value removed", [](Cell& c) { c.setComputedValue(std::nullopt); }},
      {"mark removed", [](Cell& c) { c.setSpilledFrom(std::nullopt); }},
      {"marked by another source", [](Cell& c) { c.setSpilledFrom(packKey(9, 9)); }},
      {"marked by the same source", [](Cell& c) { c.setSpilledFrom(packKey(0, 0)); }},
      {"spill cleared", [](Cell& c) { c.clearSpill(); }},
      {"spill cleared after styling",
       [](Cell& c) {
         c.setStyleIndex(1);
         c.clearSpill();
       }},
      {"overwritten by a plain record", [](Cell& c) { c = Cell(CellValue(1.0)); }},
      {"moved away", [](Cell& c) { Cell gone = std::move(c); }},
  };
  for (std::size_t i = 0; i < values.size(); ++i) {
    for (const auto& [what, change] : changes) {
      Cell shared, own;
      shared.setSpilled(block, i);
      own.setSpilledFrom(source);
      own.setComputedValue(values.at(i));
      ASSERT_EQ(shared, own) << what;
      EXPECT_EQ(shared.shownValue(), values.at(i)) << what;
      change(shared);
      change(own);
      EXPECT_EQ(shared, own) << what << ", element " << i;
      EXPECT_EQ(shared.isBlank(), own.isBlank()) << what << ", element " << i;
      EXPECT_EQ(shared.spilledFrom(), own.spilledFrom()) << what << ", element " << i;
      EXPECT_EQ(shared.computedValue(), own.computedValue()) << what << ", element " << i;
    }
  }
  // A spilled cell needs no record beyond its share of the block.
  Cell spilled;
  spilled.setSpilled(block, 0);
  EXPECT_LT(spilled.byteSize(), sizeof(Cell) + 64);
}

// Records keep the block alive: a copy made from a spilled cell reads its value after the spill's cells
// and the writer's hold are gone, and writing the spill again with a new block leaves the copy as it was.
TEST(Cell, CopiesOfASpilledCellOutliveTheSpill) {
  std::vector<Cell> kept;
  {
    const SpillBlockRef block(new SpillBlock(packKey(4, 1), {{CellValue(0.0)}, {CellValue("first")}, {CellValue(7.0)}}));
    std::vector<Cell> spill(2);
    for (std::size_t i = 0; i < spill.size(); ++i) spill[i].setSpilled(block, i);
    kept = spill;
    kept.push_back(std::move(spill[1]));
    const SpillBlockRef again(new SpillBlock(packKey(4, 1), {{CellValue(0.0)}, {CellValue("second")}, {CellValue(8.0)}}));
    spill[0].setSpilled(again, 0);
    EXPECT_EQ(spill[0].shownValue(), CellValue("second"));
  }
  EXPECT_EQ(kept[0].shownValue(), CellValue("first"));
  EXPECT_EQ(kept[1].shownValue(), CellValue(7.0));
  EXPECT_EQ(kept[2].spilledFrom(), packKey(4, 1));
  EXPECT_EQ(kept[2].shownValue(), CellValue(7.0));
}

// A copy of a sheet's cells (a snapshot) shares their storage until either side changes; the side that
// changes then copies that part, and its spilled cells must stay on their block rather than each take a
// record of its own. The block lives on while either side's cells refer to it.
TEST(Cell, ACellMapCopyChangedLaterKeepsItsSpilledCellsOnTheirBlock) {
  OrderedCellMap<Cell> cells;
  {
    const SpillBlockRef block(new SpillBlock(packKey(0, 0), {{CellValue(1.0), CellValue(2.0), CellValue("two"), CellValue(4.0)}}));
    for (uint32_t i = 0; i < 3; ++i) cells[packKey(0, i + 1)].setSpilled(block, i);
  }
  cells.set(packKey(5, 0), Cell(CellValue(1.0)));
  auto bytes = [](const OrderedCellMap<Cell>& map) {
    std::size_t sum = 0;
    for (const auto& entry : map) sum += entry.value.byteSize();
    return sum;
  };
  const std::size_t before = bytes(cells);

  const OrderedCellMap<Cell> snapshot = cells;
  cells.set(packKey(5, 0), Cell(CellValue(3.0)));  // the shared storage is copied here
  EXPECT_EQ(bytes(cells), before);
  EXPECT_EQ(bytes(snapshot), before);

  for (uint32_t c = 1; c <= 3; ++c) cells.find(packKey(0, c))->clearSpill();
  EXPECT_TRUE(cells.find(packKey(0, 2))->isBlank());
  EXPECT_EQ(snapshot.find(packKey(0, 2))->shownValue(), CellValue("two"));
  EXPECT_EQ(snapshot.find(packKey(0, 3))->spilledFrom(), packKey(0, 0));
  EXPECT_EQ(snapshot.find(packKey(5, 0))->shownValue(), CellValue(1.0));
}

TEST(Records, CreateSheetHasOnlyDefaults) {
  Sheet s = createSheet("sheet_1_1", "Sheet 1");
  EXPECT_EQ(s.id, "sheet_1_1");
  EXPECT_EQ(s.name, "Sheet 1");
  EXPECT_EQ(s.frozenRows, 0);
  EXPECT_EQ(s.frozenCols, 0);
  EXPECT_TRUE(s.cells.empty());
  EXPECT_TRUE(s.columns.empty());
  EXPECT_TRUE(s.rows.empty());
  EXPECT_TRUE(s.charts.is_object() && s.charts.empty());
  EXPECT_FALSE(s.conditionalFormats || s.validationRules || s.namedRanges || s.mergedCells || s.protection ||
               s.lockedCells || s.protectedRanges || s.hiddenRows || s.filterColumn || s.filterValues ||
               s.tabColor || s.pageSetup || s.pageBreaks || s.rowGroups || s.colGroups);
}

TEST(Records, SheetIdsShareTheMillisecondAndCountUpFromOne) {
  FakeClock clock(1700000000123.0);
  SheetIdGenerator ids(clock);
  EXPECT_EQ(ids.newSheetId(), "sheet_1700000000123_1");
  EXPECT_EQ(ids.newSheetId(), "sheet_1700000000123_2");
  clock.advance(5);
  EXPECT_EQ(ids.newSheetId(), "sheet_1700000000128_3");
  // A fresh generator starts its own count.
  SheetIdGenerator other(clock);
  EXPECT_EQ(other.newSheetId(), "sheet_1700000000128_1");

  OrderedCellMap<Cell> cells;
  cells.set(packKey(0, 0), Cell(CellValue(1.0)));
  Sheet s = ids.createSheetFromCells(std::move(cells), "Data");
  EXPECT_EQ(s.id, "sheet_1700000000128_4");
  EXPECT_EQ(s.name, "Data");
  EXPECT_EQ(s.cells.size(), 1u);
}

TEST(Records, NextSheetNameFillsGaps) {
  struct Case {
    std::vector<std::string> names;
    std::string expected;
  };
  const Case cases[] = {
      {{}, "Sheet 1"},
      {{"Sheet 1", "Sheet 3"}, "Sheet 2"},
      {{"sheet 1"}, "Sheet 1"},
      {{"Sheet 1", "Sheet 2", "Sheet 3"}, "Sheet 4"},
      {{"Sheet 2", "Data", "Sheet 1"}, "Sheet 3"},
      {{"Sheet 01", "Sheet  1"}, "Sheet 1"},
  };
  for (const auto& c : cases) EXPECT_EQ(nextSheetName(c.names), c.expected);
}

TEST(Records, IsLambdaDefinition) {
  struct Case {
    std::optional<std::string_view> text;
    bool expected;
  };
  const Case cases[] = {
      {"=LAMBDA(x, x*2)", true},
      {"lambda (a,b,a+b)", true},
      {"  = Lambda(x,x)  ", true},
      {"=LAMBDA(x) + 1, 2", false},  // the comma after the last ")" is never looked at
      {"=LAMBDA(x)", false},
      {"=SUM(1,2)", false},
      {"=LAMBDA(\"a,b\")", false},
      {"=LAMBDA(IF(a,b,c))", false},
      {"=LAMBDA(x, \"(\")", true},
      {"=LAMBDAX(x, 1)", false},
      {"=LAMBDA", false},
      {"=LAMBDA(x, 1", false},
      {")LAMBDA(", false},
      {"", false},
      {std::nullopt, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(isLambdaDefinition(c.text), c.expected) << (c.text ? *c.text : "<none>");
  }
}

TEST(Records, ConstantsAndTables) {
  EXPECT_EQ(defaultPageSetup.paperSize, "letter");
  EXPECT_EQ(defaultPageSetup.footer.center, "Page {page} of {pages}");
  EXPECT_EQ(defaultPageSetup.marginLeft, 0.7);
  EXPECT_EQ(defaultPageSetup.marginTop, 0.75);
  EXPECT_TRUE(defaultPageSetup.printGridlines);
  EXPECT_FALSE(defaultPageSetup.repeatRows.has_value());
  EXPECT_EQ(paperSizeFor("a4").label, "A4 (8.27 x 11.69\")");
  EXPECT_EQ(paperSizeFor("a4").height, 11.69);
  EXPECT_EQ(paperSizeFor("nonsense").key, "letter");
  EXPECT_EQ(accentColorsFor("rose")->hover, "#fb7185");
  EXPECT_EQ(accentColorsFor("green"), nullptr);
  EXPECT_EQ(defaultSurfaces, FeatureSurfaces{});
  EXPECT_TRUE(emptyPageBreaks.rows.empty() && emptyPageBreaks.cols.empty());
}

TEST(CellStyles, BuiltInListAndTheirJson) {
  const auto& list = builtInCellStyles();
  ASSERT_EQ(list.size(), 29u);
  EXPECT_EQ(list.front().name, "Normal");
  EXPECT_EQ(list.back().name, "Percent");
  for (const auto& s : list) EXPECT_TRUE(s.builtIn) << s.name;
  auto find = [&](std::string_view name) -> const CellStyle& {
    for (const auto& s : list)
      if (s.name == name) return s.style;
    ADD_FAILURE() << name;
    return list[0].style;
  };
  EXPECT_EQ(styleKey(find("Normal")), "{}");
  // Members come in the order the list gives them: that order is part of each style's identity.
  EXPECT_EQ(styleKey(find("Heading 1")),
            R"({"bold":true,"fontSize":16,"bgColor":"#4472C4","textColor":"#ffffff"})");
  EXPECT_EQ(styleKey(find("Heading 4")), R"({"bold":true,"italic":true,"fontSize":12})");
  EXPECT_EQ(styleKey(find("Good")), R"({"bgColor":"#C6EFCE","textColor":"#006100"})");
  EXPECT_EQ(styleKey(find("Accent 1")), R"({"bgColor":"#4472C4","textColor":"#FFFFFF","bold":true})");
  using M = StyleMember;
  EXPECT_EQ(find("Calculation").members(),
            (std::vector<M>{M::bold, M::italic, M::bgColor, M::textColor, M::borderTop, M::borderRight,
                            M::borderBottom, M::borderLeft}));
  EXPECT_EQ(styleKey(find("Total")),
            R"({"bold":true,"borderTop":{"width":1,"color":"#4472C4","style":"solid"},)"
            R"("borderBottom":{"width":2,"color":"#4472C4","style":"solid"}})");
  EXPECT_EQ(styleKey(find("Currency")), R"({"numberFormat":"$#,##0.00"})");
  const CellStyle& input = find("Input");
  EXPECT_TRUE(input.borderTop && input.borderRight && input.borderBottom && input.borderLeft);
  EXPECT_EQ(*input.borderLeft->color, "#7F7F7F");
}

TEST(CellStyles, IdentityIsTheTextSoColourCaseMatters) {
  CellStyle lower, upper;
  lower.bgColor = "#ffffff";
  upper.bgColor = "#FFFFFF";
  EXPECT_NE(styleKey(lower), styleKey(upper));
}

TEST(CellStyles, JsonRoundTripKeepsTheMemberOrderAndDropsWrongTypes) {
  Json in = Json::parse(R"({"borderLeft":{"style":"dotted","width":2,"color":"#123456","x":1},
      "numberFormat":"0.00","fontSize":"12","bold":true,"indent":3,"textRotation":-45,"shrinkToFit":false,
      "valign":"middle","unknown":5,"italic":1})");
  CellStyle s = styleFromJson(in);
  EXPECT_EQ(s.bold, true);
  EXPECT_EQ(s.italic, std::nullopt);  // not a boolean
  EXPECT_EQ(s.fontSize, std::nullopt);
  EXPECT_EQ(styleKey(s),
            R"({"borderLeft":{"style":"dotted","width":2,"color":"#123456"},"numberFormat":"0.00",)"
            R"("bold":true,"indent":3,"textRotation":-45,"shrinkToFit":false,"valign":"middle"})");
  EXPECT_EQ(styleFromJson(styleToJson(s)), s);
  EXPECT_EQ(styleFromJson(Json(5)), CellStyle{});
}

}  // namespace
}  // namespace vg
