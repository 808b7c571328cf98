// Information functions: kinds of values, references, cells and sheets.
#include <gtest/gtest.h>

#include "core/functions/function_test_table.h"

namespace vg {
namespace {

const CellValue kNA{err::kNA};
const CellValue kValue{err::kValue};

TEST(Info, KindsOfValues) {
  TestBook book;
  book.set("A1", 1.5);
  book.set("A2", "text");
  book.set("A3", true);
  book.set("A4", "#N/A");
  book.set("A5", "#DIV/0!");
  book.set("A6", "");
  book.set("A7", "12");  // A8 stays empty
  expectFormulas(book, {
                           {"ISBLANK(A8)", true},
                           {"ISBLANK(A6)", true},
                           {"ISBLANK(A1)", false},
                           {"ISTEXT(A2)", true},
                           {"ISTEXT(A4)", false},
                           {"ISTEXT(A8)", false},
                           {"ISNONTEXT(A5)", true},
                           {"ISNONTEXT(A2)", false},
                           {"ISNONTEXT(A8)", true},
                           {"ISNUMBER(A1)", true},
                           {"ISNUMBER(A7)", false},
                           {"ISLOGICAL(A3)", true},
                           {"ISLOGICAL(1)", false},
                           {"ISERROR(A4)", true},
                           {"ISERROR(1/0)", true},
                           {"ISERROR(A2)", false},
                           {"ISERR(A4)", false},
                           {"ISERR(A5)", true},
                           {"ISERR(A1)", false},
                           {"ISNA(A4)", true},
                           {"ISNA(A5)", false},
                           {"ISEVEN(-2.5)", false},  // -2.5 rounds down to -3
                           {"ISODD(-2.5)", true},
                           {"ISEVEN(A8)", true},
                           {"ISEVEN(\"4x\")", true},
                           {"ISODD(3.9)", true},
                           {"TYPE(A1)", 1.0},
                           {"TYPE(A2)", 2.0},
                           {"TYPE(1/0)", 2.0},
                           {"TYPE(A3)", 4.0},
                           {"TYPE(A8)", 0.0},
                           {"N(A1)", 1.5},
                           {"N(A3)", 1.0},
                           {"N(FALSE)", 0.0},
                           {"N(A7)", 0.0},
                           {"N(A4)", 0.0},
                           {"T(A2)", "text"},
                           {"T(A4)", "#N/A"},
                           {"T(A1)", ""},
                           {"T(A8)", ""},
                           {"NA()", kNA},
                           {"ERROR.TYPE(\"#NULL!\")", 1.0},
                           {"ERROR.TYPE(1/0)", 2.0},
                           {"ERROR.TYPE(\"#VALUE!\")", 3.0},
                           {"ERROR.TYPE(\"#REF!\")", 4.0},
                           {"ERROR.TYPE(NOSUCH())", 5.0},
                           {"ERROR.TYPE(SQRT(-1))", 6.0},
                           {"ERROR.TYPE(NA())", 7.0},
                           {"ERROR.TYPE(\"#SPILL!\")", kNA},
                           {"ERROR.TYPE(\"#CALC!\")", kNA},
                           {"ERROR.TYPE(5)", kNA},
                       });
}

TEST(Info, ReferencesAndFormulas) {
  TestBook book;
  book.addSheet("Data");
  book.set("B3", 42.0);
  book.set("C1", "=not a formula, a text");
  book.name("PRICE", "B3");
  std::vector<std::string> probed;
  auto where = [](int32_t row, int32_t col, std::optional<std::string_view> sheet) {
    return std::string(sheet.value_or("-")) + "!" + std::to_string(row) + "," + std::to_string(col);
  };
  book.hooks.setIsFormulaProbe([&](int32_t row, int32_t col, std::optional<std::string_view> sheet) {
    probed.push_back(where(row, col, sheet));
    return row == 1 && col == 0;  // A2 holds a formula, wherever it is asked
  });
  book.hooks.setFormulaTextProbe(
      [&](int32_t row, int32_t col, std::optional<std::string_view> sheet) -> std::optional<std::string> {
        if (row == 1 && col == 0) return sheet ? std::string("SUM(1, 2)") : std::string("=A1*2");
        return std::nullopt;
      });
  expectFormulas(book, {
                           {"ISREF(A1)", true},
                           {"ISREF(A1:B2)", true},
                           {"ISREF(Data!A1)", true},
                           {"ISREF(PRICE)", false},
                           {"ISREF(Sheet1:Data!A1)", false},
                           {"ISREF(1)", false},
                           {"ISREF()", false},
                           {"ISFORMULA(A2)", true},
                           {"ISFORMULA(A3)", false},
                           {"ISFORMULA(A2:B5)", true},  // the first corner as written
                           {"ISFORMULA(B5:A2)", false},
                           {"ISFORMULA(Data!A2)", true},
                           {"ISFORMULA(1)", false},
                           {"FORMULATEXT(A2)", "=A1*2"},
                           {"FORMULATEXT(Data!A2)", "=SUM(1, 2)"},  // the "=" is added when missing
                           {"FORMULATEXT(C1)", "=not a formula, a text"},
                           {"FORMULATEXT(B3)", kNA},
                           {"FORMULATEXT(\"=1+1\")", "=1+1"},
                       });
  EXPECT_EQ(probed, (std::vector<std::string>{"-!1,0", "-!2,0", "-!1,0", "-!4,1", "Data!1,0"}));

  TestBook bare;  // no probes installed
  bare.set("A1", 1.0);
  expectFormulas(bare, {{"ISFORMULA(A1)", false}, {"FORMULATEXT(A1)", kNA}});
}

TEST(Info, CellAnswers) {
  TestBook book;
  SheetIndex data = book.addSheet("Data");
  book.set("B3", 42.0);
  book.set("C1", "hello");
  book.set("C2", "");
  book.set("C3", true);
  book.set("A1", 7.0, data);
  expectFormulas(book, {
                           {"CELL(\"address\", B3)", "$B$3"},
                           {"CELL(\"ADDRESS\", AB12)", "$AB$12"},
                           {"CELL(\"address\", XFD1048576)", "$XFD$1048576"},
                           {"CELL(\"row\", B3)", 3.0},
                           {"CELL(\"col\", B3)", 2.0},
                           {"CELL(\"row\", B3:C4)", kValue},
                           {"CELL(\"row\")", kValue},
                           {"CELL(\"row\", 5)", kValue},
                           {"CELL(\"width\", B3)", kValue},
                           {"CELL(\"type\", B3)", "v"},
                           {"CELL(\"type\", C1)", "l"},
                           {"CELL(\"type\", C2)", "b"},
                           {"CELL(\"type\", C3)", "b"},
                           {"CELL(\"type\", D9)", "b"},
                           {"CELL(\"contents\", C1)", "hello"},
                           {"CELL(\"contents\", D9)", ""},
                           {"CELL(\"contents\", Data!A1)", 7.0},
                           {"CELL(\"address\", Data!A1)", "$A$1"},
                       });
}

TEST(Info, SystemAndSheets) {
  TestBook book;
  book.addSheet("Sheet 2");
  book.addSheet("Totals");
  book.set("A1", "TOTALS");
  expectFormulas(book, {
                           {"INFO(\"osversion\")", "Vellumgrid 0.2.0"},
                           {"INFO(\"SYSTEM\")", "Vellumgrid"},
                           {"INFO(\"release\")", "0.2.0"},
                           {"INFO(\"directory\")", kValue},
                           {"SHEET()", 1.0},
                           {"SHEET(\"sheet 2\")", 2.0},
                           {"SHEET(A1)", 3.0},
                           {"SHEET(\"Nope\")", kNA},
                           {"SHEETS()", 3.0},
                       });
  book.hooks.setSheetListProvider([] { return std::optional<SheetList>(SheetList{2, 1, {"One", "Two"}}); });
  expectFormulas(book, {{"SHEET()", 2.0}, {"SHEETS()", 2.0}});

  TestBook bare;
  bare.hooks.setSheetListProvider({});
  expectFormulas(bare, {{"SHEET()", 1.0}, {"SHEET(\"anything\")", 1.0}, {"SHEETS()", 1.0}});
}

}  // namespace
}  // namespace vg
