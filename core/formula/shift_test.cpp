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

TEST(ShiftFormulaReferences, ReferencesIntoDeletedRowsAndColumnsBecomeRefErrors) {
  ShiftScope deleting;
  deleting.deletedBandIsRef = true;
  struct Case {
    const char* formula;
    int rowDelta, colDelta, firstRow, firstCol;
    const char* expected;
  } cases[] = {
      // Rows 3 and 4 (indexes 2, 3) deleted.
      {"A3", -2, 0, 2, 0, "#REF!"},
      {"A4+A5", -2, 0, 2, 0, "#REF!+A3"},
      {"$A$4", -2, 0, 2, 0, "#REF!"},
      {"A2+A10", -2, 0, 2, 0, "A2+A8"},
      // A range end inside the band is pulled to the surviving edge; a range wholly inside is gone.
      {"SUM(A1:A10)", -2, 0, 2, 0, "SUM(A1:A8)"},
      {"SUM(A3:A10)", -2, 0, 2, 0, "SUM(A3:A8)"},
      {"SUM(A1:A4)", -2, 0, 2, 0, "SUM(A1:A2)"},
      {"SUM(A10:A3)", -2, 0, 2, 0, "SUM(A8:A3)"},
      {"SUM(A3:B4)", -2, 0, 2, 0, "SUM(#REF!)"},
      // Column B (index 1) deleted.
      {"B1+C1", 0, -1, 0, 1, "#REF!+B1"},
      {"SUM(A1:C1)", 0, -1, 0, 1, "SUM(A1:B1)"},
      {"SUM(B1:B9)", 0, -1, 0, 1, "SUM(#REF!)"},
      // Insertion is unaffected.
      {"A3", 2, 0, 2, 0, "A5"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(shiftFormulaReferences(c.formula, c.rowDelta, c.colDelta, c.firstRow, c.firstCol, deleting),
              c.expected)
        << c.formula;
  }
  // Into another sheet's deleted rows, from a formula elsewhere.
  ShiftScope other{"Data", false, false, true};
  EXPECT_EQ(shiftFormulaReferences("Data!A3+A3+Data!A9", -2, 0, 2, 0, other), "Data!#REF!+A3+Data!A7");
}

TEST(ShiftFormulaReferences, CopyingAFormulaMovesQualifiedReferencesOnEverySheet) {
  ShiftScope copy;
  copy.everySheet = true;
  EXPECT_EQ(shiftFormulaReferences("A1+Data!B2+'X Y'!$C3+S1:S2!A5", 2, 1, 0, 0, copy),
            "B3+Data!C4+'X Y'!$C5+S1:S2!A5");
  EXPECT_EQ(shiftFormulaReferences("A2*2", -2, 0, 0, 0, copy), "#REF!*2");
}

}  // namespace
}  // namespace vg

namespace vg {
namespace {

// The mover remembers how a layout tokenizes and rewrites later texts of it without tokenizing them:
// each text, moved after texts that share its layout or only seem to, must come out as shifting it
// alone does; and "reversible" must say exactly whether moving the result back restores the text.
TEST(FormulaMover, MovesAsShiftingEachTextAloneDoes) {
  const char* texts[] = {
      "A5*2",
      "A6*2",
      "A100000*2",
      "a5*2",
      "A05*2",
      "$A$5+A$5+$A5",
      "SUM(A1:B10)/COUNT(B2:B3)",
      "LOG10(A10)+LOG10(A1)",
      "\"A1\"&A1&\"x9\"",
      "Data!A5+'My S'!A5:B6+S1:S2!A5",
      "Sheet1!A1+Sheet22!B3",
      "'Sheet 1'!A1",
      "A5#+B7#",
      "ABCD5+AB5",
      "A0+A1",
      "1.5E3*A2",
      "A1.5",
      "B2:C",
      "A1:$B$2",
      "XFD5",
      "IF(A2>3,\"A\"&B2,C2)",
      "_x1+A1",
      "A2147483646",
      "A2147483647",
      "A2147483648+A1",
      "A$2147483647+$A2147483647",
      "ZZY5+ZZZ5:ZZZ6+AAAA5",
      "$a$5+A$05",
      "A1 + B1",
      "",
      "=A1",
  };
  const int deltas[] = {0, 1, -1, 2, 3, -4, 1000, -1000000, 1073741823};
  FormulaMover mover;
  for (int pass = 0; pass < 2; ++pass) {  // the second pass meets every layout known
    for (const char* text : texts) {
      for (int d : deltas) {
        ShiftScope every;
        every.everySheet = true;
        bool reversible = false;
        const std::string moved = mover.move(text, d, 0, &reversible);
        EXPECT_EQ(moved, shiftFormulaReferences(text, d, 0, 0, 0, every)) << text << " by " << d;
        EXPECT_EQ(reversible, shiftFormulaReferences(moved, -d, 0, 0, 0, every) == text)
            << text << " by " << d;
        const std::string across = mover.move(text, 0, d, &reversible);
        EXPECT_EQ(across, shiftFormulaReferences(text, 0, d, 0, 0, every)) << text << " across " << d;
        EXPECT_EQ(reversible, shiftFormulaReferences(across, 0, -d, 0, 0, every) == text)
            << text << " across " << d;
      }
    }
  }
}

// Moving the mover's own last result back, as an undo might, reads that text before the buffer holding
// it is rewritten.
TEST(FormulaMover, MovesItsOwnLastResultBack) {
  FormulaMover mover;
  for (const char* text : {"A9+SUM(B9:C19)", "Data!A5+'My S'!$A5:B6*LOG10(A10)+\"A1\"&A1"}) {
    const std::string_view moved = mover.moveInPlace(text, 1000, 3);
    EXPECT_EQ(mover.moveInPlace(moved, -1000, -3), text);
  }
}

}  // namespace
}  // namespace vg
