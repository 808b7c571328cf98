// Which formulas compute from their own row alone: a formula taken for one keeps a stale value after a
// sort, so every way of reading beyond the row must answer false.
#include "core/formula/row_local.h"

#include <gtest/gtest.h>

#include <string>

namespace vg {
namespace {

TEST(RowLocal, OnlyFormulasReadingTheirOwnRowThroughPlainFunctionsQualify) {
  const struct {
    const char* text;  // standing in C5 (row 4, column 2)
    bool local;
  } cases[] = {
      {"A5*2", true},
      {"A5+$B5-Z5", true},  // columns may be fixed: they do not move
      {"IF(A5>0,UPPER(B5),\"-\")", true},
      {"SUM(A5:B5)+MAX(A5:$D5)", true},
      {"1+2", true},
      {"A4*2", false},        // the row above
      {"A$5*2", false},       // a fixed row stays when the formula moves
      {"SUM(A4:B5)", false},  // a range over two rows
      {"A5:B5", false},       // a range as the result spills
      {"ABS(A5:B5)", false},  // a range outside the aggregates
      {"SUM((A5:B5))", false},
      {"Sheet1!A5*2", false},  // sheet names are resolved by name
      {"ROW()+A5", false},     // where the formula stands
      {"NOW()+A5", false},     // volatile
      {"RAND()", false},
      {"INDIRECT(\"A5\")", false},  // reads by text
      {"OFFSET(A5,0,1)", false},
      {"FORMULATEXT(A5)", false},  // a moved formula's text changes
      {"SEQUENCE(A5)", false},     // spills
      {"Total*2", false},          // a name can cover anything
      {"A5#", false},
      {"SUBTOTAL(9,A5)", false},  // hidden rows
      {"MyLambda(A5)", false},    // not a library function
  };
  for (const auto& c : cases) {
    ShapeCache cache;
    EXPECT_EQ(readsOnlyOwnRow(*cache.get(c.text, 4, 2)), c.local) << c.text;
  }
}

TEST(RowLocal, ATextSharedOnlyWithItselfNeverQualifiesWithReferences) {
  // Without sharing each text is its own shape: "A5*2" then reads A5 from any row it stands in.
  ShapeCache cache;
  cache.setSharing(false);
  EXPECT_FALSE(readsOnlyOwnRow(*cache.get("A5*2", 4, 2)));
  EXPECT_TRUE(readsOnlyOwnRow(*cache.get("2*3", 4, 2)));
}

}  // namespace
}  // namespace vg
