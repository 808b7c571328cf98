#include "core/model/addressing.h"

#include <gtest/gtest.h>

namespace vg {
namespace {

TEST(Addressing, CellKeysBothWays) {
  EXPECT_EQ(cellKey(0, 0), "0,0");
  EXPECT_EQ(cellKey(4, 2), "4,2");
  EXPECT_EQ(cellKey(packKey(2147483647u, 701)), "2147483647,701");

  struct Case {
    std::string_view key;
    std::optional<CellAddress> expected;
  };
  const Case cases[] = {
      {"0,0", CellAddress{0, 0}},
      {"4,2", CellAddress{4, 2}},
      {"10,702", CellAddress{10, 702}},
      {"2147483647,0", CellAddress{2147483647, 0}},
      {"01,0", std::nullopt},
      {"1,00", std::nullopt},
      {" 1,0", std::nullopt},
      {"1,0 ", std::nullopt},
      {"1, 0", std::nullopt},
      {"-1,0", std::nullopt},
      {"+1,0", std::nullopt},
      {"1,0,0", std::nullopt},
      {"1.5,0", std::nullopt},
      {"2147483648,0", std::nullopt},
      {"0,2147483648", std::nullopt},
      {"99999999999999999999999,0", std::nullopt},
      {"1", std::nullopt},
      {",", std::nullopt},
      {"", std::nullopt},
      {"A1", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(parseCellKey(c.key), c.expected) << c.key;
  EXPECT_EQ(parsePackedKey("3,4"), packKey(3, 4));
}

TEST(Addressing, ColumnLetters) {
  struct Case {
    int64_t col;
    std::string letters;
  };
  const Case cases[] = {{0, "A"},    {25, "Z"},    {26, "AA"},     {51, "AZ"},      {52, "BA"},
                        {701, "ZZ"}, {702, "AAA"}, {18277, "ZZZ"}, {18278, "AAAA"}, {-1, ""}};
  for (const auto& c : cases) {
    EXPECT_EQ(columnToLetters(c.col), c.letters) << c.col;
    if (c.col >= 0) {
      EXPECT_EQ(lettersToColumn(c.letters), c.col) << c.letters;
    }
  }
  EXPECT_EQ(lettersToColumn("zz"), 701);
  EXPECT_EQ(lettersToColumn(""), std::nullopt);
  EXPECT_EQ(lettersToColumn("A1"), std::nullopt);
  // The last column the 32-bit range holds, and the next one.
  EXPECT_EQ(columnToLetters(2147483647), "FXSHRXX");
  EXPECT_EQ(lettersToColumn("FXSHRXX"), 2147483647);
  EXPECT_EQ(lettersToColumn("FXSHRXY"), std::nullopt);
  EXPECT_EQ(lettersToColumn("ZZZZZZZZZZZZZZZZZZZZ"), std::nullopt);
}

TEST(Addressing, ParseA1Ref) {
  struct Case {
    std::string_view text;
    std::optional<A1Ref> expected;
  };
  const Case cases[] = {
      {"$B$3", A1Ref{2, 1, true, true}},
      {"b3", A1Ref{2, 1, false, false}},
      {"B$3", A1Ref{2, 1, true, false}},
      {"$B3", A1Ref{2, 1, false, true}},
      {"ZZ1", A1Ref{0, 701, false, false}},
      {"A01", A1Ref{0, 0, false, false}},
      {"A2147483648", A1Ref{2147483647, 0, false, false}},
      {"A2147483649", std::nullopt},
      {"A99999999999999999999", std::nullopt},
      {"A0", std::nullopt},
      {"AAA1", std::nullopt},
      {"A1:B2", std::nullopt},
      {" A1", std::nullopt},
      {"A1 ", std::nullopt},
      {"$$A1", std::nullopt},
      {"A", std::nullopt},
      {"1", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(parseA1Ref(c.text), c.expected) << c.text;
  EXPECT_EQ(toA1Ref(0, 0), "A1");
  EXPECT_EQ(toA1Ref(9, 27), "AB10");
}

TEST(Addressing, ParseA1Range) {
  struct Case {
    std::string_view text;
    std::optional<CellRange> expected;
  };
  const Case cases[] = {
      {"  a1:b2 ", CellRange{{0, 0}, {1, 1}}},
      {"B2:A1", CellRange{{1, 1}, {0, 0}}},
      {"AAA1:ABC10", CellRange{{0, 702}, {9, 730}}},  // ranges check no column limit
      {"A1", std::nullopt},
      {"$A$1:$B$2", std::nullopt},
      {"Sheet1!A1:B2", std::nullopt},
      {"A0:B2", std::nullopt},
      {"A1:B0", std::nullopt},
      {"A1:B2:C3", std::nullopt},
      {"A1 :B2", std::nullopt},
      {"ZZZZZZZZ1:A1", std::nullopt},
      {"A1:A99999999999", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(parseA1Range(c.text), c.expected) << c.text;
  EXPECT_EQ(rangeToA1({{0, 0}, {0, 0}}), "A1:A1");
  EXPECT_EQ(rangeToA1({{9, 2}, {0, 0}}), "C10:A1");
}

TEST(Addressing, NormalizeAndContain) {
  CellRange r{{5, 4}, {1, 2}};
  EXPECT_EQ(normalizeRange(r), (CellRange{{1, 2}, {5, 4}}));
  EXPECT_TRUE(rangeContains({1, 2}, r));
  EXPECT_TRUE(rangeContains({5, 4}, r));
  EXPECT_TRUE(rangeContains({3, 3}, r));
  EXPECT_FALSE(rangeContains({0, 3}, r));
  EXPECT_FALSE(rangeContains({3, 5}, r));
}

TEST(Addressing, MaxUsedRowAndColumn) {
  Sheet s = createSheet("s", "S");
  EXPECT_EQ(maxUsedRow(s), 0);
  EXPECT_EQ(maxUsedColumn(s), 0);
  s.cells.set(packKey(0, 3), Cell(CellValue(1.0)));
  EXPECT_EQ(maxUsedRow(s), 0);
  EXPECT_EQ(maxUsedColumn(s), 3);
  s.cells.set(packKey(7, 1), Cell(CellValue(1.0)));
  EXPECT_EQ(maxUsedRow(s), 7);
  EXPECT_EQ(maxUsedColumn(s), 3);
}

TEST(Addressing, ListRangeCellsFollowsMapOrder) {
  OrderedCellMap<Cell> cells;
  cells.set(packKey(2, 2), Cell(CellValue("c3")));
  cells.set(packKey(1, 1), Cell(CellValue(5.0)));
  Cell formula;
  formula.setFormula("B2*2");
  formula.setComputedValue(CellValue(10.0));
  cells.set(packKey(0, 1), formula);
  Cell pending;
  pending.setFormula("NOW()");
  cells.set(packKey(1, 0), pending);
  cells.set(packKey(0, 0), Cell(CellValue(true)));

  auto refs = [](const std::vector<RangeCellEntry>& list) {
    std::vector<std::string> out;
    for (const auto& e : list) out.push_back(e.ref);
    return out;
  };
  auto list = listRangeCells(cells, "A1:B2");
  EXPECT_EQ(refs(list), (std::vector<std::string>{"B2", "B1", "A2", "A1"}));
  EXPECT_EQ(list[0].computedValue, CellValue(5.0));
  EXPECT_EQ(list[1].value, CellValue());
  EXPECT_EQ(*list[1].formula, "B2*2");
  EXPECT_EQ(list[1].computedValue, CellValue(10.0));
  EXPECT_TRUE(list[2].computedValue.isEmpty());
  EXPECT_EQ(refs(listRangeCells(cells, "B2:A1")), refs(list));
  EXPECT_EQ(refs(listRangeCells(cells, " $A$1 ")), std::vector<std::string>{"A1"});
  EXPECT_EQ(refs(listRangeCells(cells, "C3")), std::vector<std::string>{"C3"});
  EXPECT_TRUE(listRangeCells(cells, "nonsense").empty());
  EXPECT_TRUE(listRangeCells(cells, "").empty());
  EXPECT_TRUE(listRangeCells(cells, std::nullopt).empty());

  // Storing a removed key again moves it to the end of the order.
  cells.erase(packKey(1, 1));
  cells.set(packKey(1, 1), Cell(CellValue(6.0)));
  EXPECT_EQ(refs(listRangeCells(cells, "A1:B2")), (std::vector<std::string>{"B1", "A2", "A1", "B2"}));
}

}  // namespace
}  // namespace vg
