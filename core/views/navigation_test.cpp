#include "core/views/navigation.h"

#include <gtest/gtest.h>

#include <set>

#include "core/model/addressing.h"

namespace vg {
namespace {

TEST(NavigationTarget, DataRegionWalk) {
  // Column A: 1..3 filled, gap, 7 filled. Row 1: A1 filled, B1 a formula (counts as empty), D1 filled.
  Sheet sheet = createSheet("s", "S");
  for (const char* a1 : {"A1", "A2", "A3", "A7", "D1"}) {
    auto r = parseA1Ref(a1);
    sheet.cells.set(packKey(r->row, r->col), Cell(CellValue(1.0)));
  }
  Cell formula;
  formula.setFormula("A1");
  formula.setComputedValue(CellValue(1.0));
  sheet.cells.set(packKey(0, 1), formula);
  sheet.cells.set(packKey(0, 5), Cell(CellValue("")));  // an empty text is not filled

  const auto filled = [&](int32_t r, int32_t c) { return isFilledForNavigation(sheet, r, c); };
  struct Case {
    const char* from;
    NavDirection dir;
    const char* to;
  } cases[] = {
      {"A1", NavDirection::kDown, "A3"},    // run to the end of the block
      {"A3", NavDirection::kDown, "A3"},    // lower neighbour empty: stays, even with more below
      {"A4", NavDirection::kDown, "A7"},    // from a gap: the first filled cell
      {"A7", NavDirection::kDown, "A7"},    // lower neighbour empty and nothing below: stays
      {"C5", NavDirection::kDown, "C100"},  // empty column: last row of the bounds
      {"A1", NavDirection::kRight, "A1"},   // B1 is a formula, so the block is A1 alone
      {"B1", NavDirection::kRight, "D1"},  {"E1", NavDirection::kRight, "Z1"},  // F1 holds the empty text
      {"A1", NavDirection::kUp, "A1"},     {"C3", NavDirection::kLeft, "A3"},
  };
  for (const Case& c : cases) {
    auto from = parseA1Ref(c.from);
    auto to = parseA1Ref(c.to);
    const CellAddress got = navigationTarget({from->row, from->col}, c.dir, 99, 25, filled);
    EXPECT_EQ(got, (CellAddress{to->row, to->col})) << c.from << " -> " << c.to;
  }
}

TEST(NavigationTarget, DirectionNames) {
  EXPECT_EQ(navDirectionFrom("up"), NavDirection::kUp);
  EXPECT_EQ(navDirectionFrom("right"), NavDirection::kRight);
  EXPECT_EQ(navDirectionFrom("Up"), std::nullopt);
  EXPECT_EQ(navDirectionFrom(""), std::nullopt);
}

}  // namespace
}  // namespace vg
