#include "core/formula/shift.h"

#include <gtest/gtest.h>

namespace vg {
namespace {

TEST(ShiftFormulaReferences, InsertAndDeleteRowsAndColumns) {
  struct Case {
    const char* formula;
    int rowDelta, colDelta, firstRow, firstCol;
    const char* expected;
  } cases[] = {
      // One row inserted at row index 4 (before row 5).
      {"A5+B3", 1, 0, 4, 0, "A6+B3"},
      {"SUM(A1:A10)", 1, 0, 4, 0, "SUM(A1:A11)"},
      {"$A$5", 1, 0, 4, 0, "$A$5"},
      {"A$5", 1, 0, 4, 0, "A$5"},
      {"$A5", 1, 0, 4, 0, "$A6"},
      {"a5", 1, 0, 4, 0, "A6"},
      // A row inserted at row index 3: function names and strings stay.
      {"LOG10(A10)", 1, 0, 3, 0, "LOG10(A11)"},
      {"\"A1\"&A1", 1, 0, 0, 0, "\"A1\"&A2"},
      {"\"A1\"&A1", 1, 0, 3, 0, "\"A1\"&A1"},
      // Two columns inserted at column index 1 (before B).
      {"A1+B1+C1", 0, 2, 0, 1, "A1+D1+E1"},
      {"SUM(A1:C3)", 0, 2, 0, 1, "SUM(A1:E3)"},
      {"Z1", 0, 1, 0, 0, "AA1"},
      // Two rows deleted from row index 2.
      {"A10", -2, 0, 2, 0, "A8"},
      {"A1", -2, 0, 2, 0, "A1"},
      {"A1", -1, 0, 0, 0, "#REF!"},
      {"SUM(A1:A3)", -2, 0, 0, 0, "SUM(#REF!:A1)"},
      {"B1", 0, -2, 0, 0, "#REF!"},
      // Spacing, names, sheet-qualified and 3-D references are copied unchanged.
      {" A5 +  MyName5 + ABCD5", 1, 0, 0, 0, " A6 +  MyName5 + ABCD5"},
      {"Data!A5+'My S'!A5:B6+S1:S2!A5", 1, 0, 0, 0, "Data!A5+'My S'!A5:B6+S1:S2!A5"},
      {"A5#", 1, 0, 0, 0, "A6#"},
      {"", 1, 0, 0, 0, ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(shiftFormulaReferences(c.formula, c.rowDelta, c.colDelta, c.firstRow, c.firstCol), c.expected)
        << c.formula;
  }
}

TEST(ShiftFormulaReferences, ReferencesQualifiedWithTheMovedSheetMoveToo) {
  const char* f = "A5+data!A5+'Other'!A5+SUM(DATA!A1:A9)";
  EXPECT_EQ(shiftFormulaReferences(f, 1, 0, 4, 0, {"Data", true}), "A6+data!A6+'Other'!A5+SUM(DATA!A1:A10)");
  // A formula on another sheet: only references into the moved sheet change.
  EXPECT_EQ(shiftFormulaReferences(f, 1, 0, 4, 0, {"Data", false}), "A5+data!A6+'Other'!A5+SUM(DATA!A1:A10)");
  EXPECT_EQ(shiftFormulaReferences("'My Sheet'!$B$2+'my sheet'!B2", 1, 1, 0, 0, {"My Sheet", false}),
            "'My Sheet'!$B$2+'my sheet'!C3");
}

}  // namespace
}  // namespace vg
