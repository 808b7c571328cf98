/*
 * Checks the XLSX export by comparing results with expected text or with what the reader gets
 * back. Two tests run tables of inputs through the string helpers for file names and function
 * prefixes. The other two write sheets with writeXlsx, read the bytes with readForeignWorkbook and
 * look cells up by packed key. Styles are compared as styleKey text, so the two workbooks need not
 * number them alike.
 */
#include "core/files/xlsx_writer.h"

#include <gtest/gtest.h>

#include "core/files/workbook_compare_test.h"
#include "core/files/workbook_import.h"
#include "core/files/xlsx_reader.h"
#include "core/support/test_data.h"
#include "core/support/zone_test_support.h"

namespace vg {
namespace {

// The ".2" of "v1.2" is no known extension, so it stays and ".xlsx" is appended, while ".CSV" is
// recognised in capitals too.
TEST(XlsxWriterTest, ProposedNamesReplaceAKnownExtension) {
  const std::pair<const char*, const char*> cases[] = {
      {"Budget.vgw", "Budget.xlsx"}, {"Budget.xlsx", "Budget.xlsx"}, {"Data.CSV", "Data.xlsx"},
      {"Untitled", "Untitled.xlsx"}, {"v1.2", "v1.2.xlsx"},          {"Old.xls", "Old.xlsx"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(xlsxFileNameFor(in), out) << in;
}

// Each row runs both ways, so stripping has to undo adding. "IFS(" inside quotes, a longer name
// that ends in CONCAT and IFS without a parenthesis all stay as they are.
TEST(XlsxWriterTest, NewerFunctionsGetTheirPrefixOutsideTexts) {
  const std::pair<const char*, const char*> cases[] = {
      {"CONCAT(A1,\"IFS(\")", "_xlfn.CONCAT(A1,\"IFS(\")"},
      {"SUM(SORT(A1:A3))", "SUM(_xlfn._xlws.SORT(A1:A3))"},
      {"xlookup(1,A:A,B:B)", "_xlfn.xlookup(1,A:A,B:B)"},
      {"MYCONCAT(1)+IFS", "MYCONCAT(1)+IFS"},
  };
  for (const auto& [in, out] : cases) {
    EXPECT_EQ(addFormulaPrefixes(in), out);
    EXPECT_EQ(stripFormulaPrefixes(out), in);
  }
}

// What goes out comes back: values, formulas, styles (styled blanks too), sizes, merges, spills.
TEST(XlsxWriterTest, RoundTripKeepsValuesFormulasStylesSizesMergesAndSpills) {
  for (const char* tz : {"UTC", "America/New_York"}) {
    ZoneScope zone(tz);
    const std::string source = testing::readTestData("tests/fixtures/spreadsheets/styled.xlsx");
    ImportedWorkbook first = readForeignWorkbook(source);
    // A spilled result as the calculation leaves it: the source's formula, its neighbours' values.
    Sheet& s = first.sheets[0];
    // The formula sits at row 9 and its single neighbour at row 10, the key the loop below treats
    // apart.
    testing::addSpill(s, 9, 0, "SEQUENCE(2)", {{10, 0}});
    // The literal is split because "\x01" followed directly by "b" would be read as one longer hex
    // escape. The text also holds a literal "_x0041_", which would come back as "A" if it went out
    // unguarded.
    Cell weird(
        "line\x01"
        "break _x0041_");
    s.cells.set(packKey(11, 0), weird);

    const ImportedWorkbook again = readForeignWorkbook(writeXlsx(first.sheets, first.styles));
    ASSERT_EQ(again.sheets.size(), 2u);
    const Sheet& t = again.sheets[0];
    EXPECT_EQ(t.name, "Sales");
    EXPECT_EQ(t.columns, s.columns);
    EXPECT_EQ(t.rows, s.rows);
    EXPECT_EQ(t.mergedCells, s.mergedCells);
    for (const auto& e : s.cells) {
      const Cell* back = t.cells.find(e.key);
      if (e.key == packKey(10, 0)) {
        // The rest of a spill comes back empty, for the array formula to fill.
        EXPECT_TRUE(!back || back->value.isEmpty());
        continue;
      }
      ASSERT_TRUE(back) << keyRow(e.key) << "," << keyCol(e.key);
      EXPECT_EQ(back->formula(), e.value.formula());
      EXPECT_EQ(back->value, e.value.value) << tz << " " << keyRow(e.key) << "," << keyCol(e.key);
      // Each workbook has its own style table, so an index means something only together with its
      // workbook.
      const auto styleText = [](const ImportedWorkbook& wb, const Cell* c) {
        return c->styleIndex() ? styleKey(wb.styles[*c->styleIndex()]) : std::string();
      };
      EXPECT_EQ(styleText(again, back), styleText(first, &e.value));
    }
  }
}

TEST(XlsxWriterTest, ThemeColoursAndSolidBordersAreWrittenAsFilesKnowThem) {
  CellStyle style;
  style.set<StyleMember::textColor>(std::string("var(--vg-text)"));
  style.set<StyleMember::borderTop>(BorderSpec{2, std::string("var(--vg-text)"), std::string("solid")});
  style.set<StyleMember::borderLeft>(BorderSpec{1, std::string("#abc"), std::string("solid")});
  Sheet sheet = createSheet("1", "S");
  Cell c;
  // Index 0 points into the one-style list given to writeXlsx. The cell has no value, so only its
  // style can bring it back.
  c.setStyleIndex(0);
  sheet.cells.set(packKey(0, 0), c);
  const ImportedWorkbook back = readForeignWorkbook(writeXlsx({sheet}, {style}));
  const Cell* cell = back.sheets[0].cells.find(packKey(0, 0));
  ASSERT_TRUE(cell && cell->styleIndex());
  // The text colour is absent from the result, while the same variable on a border comes back as
  // #000000.
  EXPECT_EQ(
      styleKey(back.styles[*cell->styleIndex()]),
      R"({"borderTop":{"width":2,"color":"#000000","style":"solid"},"borderLeft":{"width":1,"color":"#000ABC","style":"solid"}})");
}

}  // namespace
}  // namespace vg
