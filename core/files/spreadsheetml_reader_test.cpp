/*
 * Imports SpreadsheetML documents through readForeignWorkbook and checks the resulting workbook,
 * so recognising the format is tested along with reading it. One test compares a fixture with the
 * same workbook saved as XLSX; the others build short documents in strings, mostly with two
 * helpers. Positions in the XML count from 1 and those in the checks from 0, so ss:Index="3" is
 * looked up at 2.
 */
#include "core/files/spreadsheetml_reader.h"

#include <gtest/gtest.h>

#include "core/files/workbook_compare_test.h"
#include "core/files/workbook_import.h"
#include "core/support/test_data.h"
#include "core/support/zone_test_support.h"

namespace vg {
namespace {

// The spreadsheet namespace is bound both as the default and as ss, because XML gives an attribute
// without a prefix no namespace: elements can go bare while their attributes carry ss. Both
// arguments are pasted in as markup.
std::string workbookXml(const std::string& inner, const std::string& styles = {}) {
  return R"(<?xml version="1.0"?><Workbook xmlns="urn:schemas-microsoft-com:office:spreadsheet" )"
         R"(xmlns:ss="urn:schemas-microsoft-com:office:spreadsheet" xmlns:x="urn:schemas-microsoft-com:office:excel" )"
         R"(xmlns:html="http://www.w3.org/TR/REC-html40"><Styles>)" +
         styles + "</Styles>" + inner + "</Workbook>";
}

// The name is pasted in without escaping, so a caller must escape & and quotes itself. The default
// S is the name that ends the damage messages below.
std::string sheetXml(const std::string& table, const std::string& options = {}, const std::string& name = "S") {
  return "<Worksheet ss:Name=\"" + name + "\"><Table>" + table + "</Table>" + options + "</Worksheet>";
}

TEST(SpreadsheetMlReaderTest, LibreOfficeWorkbookMatchesItsXlsxTwin) {
  ZoneScope zone("UTC");
  const ImportedWorkbook xlsx = readForeignWorkbook(testing::readTestData("tests/fixtures/spreadsheets/styled.xlsx"));
  const ImportedWorkbook xml = readForeignWorkbook(testing::readTestData("tests/fixtures/spreadsheets/styled.xml"));
  // Where the two files say different things, and why; anything else that differs is a fault.
  const std::map<std::string, std::string> expected{
      // Widths: characters (x 7 px) against points (x 1.33).
      {"1:Sales column A", "111 | 134"},
      {"1:Sales column B", "71 | 86"},
      {"1:Sales column C", "71 | 86"},
      {"1:Sales column D", "71 | 86"},
      {"2:Empty column A", "- | 85"},
      // LibreOffice's XLSX adds its substituted font and a bottom alignment to every format; its XML
      // names the 2.49 pt line weight 2 (medium: width 1), dashes and dots "Continuous".
      {"1:Sales!A1 style", "font, valign, border width"},
      {"1:Sales!B1 style", "font, valign, border width"},
      {"1:Sales!C1 style", "font, valign, border width"},
      {"1:Sales!D1 style", "font, valign, border width"},
      {"1:Sales!A2 style", "valign, line styles"},
      {"1:Sales!A3 style", "valign"},
      {"1:Sales!A4 style", "valign; the XML names the boolean format General"},
      {"1:Sales!A5 style", "valign"},
      {"1:Sales!B4 style", "valign"},
      {"1:Sales!B5 style", "valign"},
      {"1:Sales!C4 style", "valign"},
      {"1:Sales!C5 style", "valign"},
      {"1:Sales!C6 style", "valign"},
      {"1:Sales!D2 style", "valign"},
      {"1:Sales!D3 style", "valign"},
      {"1:Sales!D4 style", "valign"},
      // The XML names its formats: "Short Date" and "Fixed".
      {"1:Sales!B2 style", "valign; Short Date"},
      {"1:Sales!B3 style", "valign; Short Date"},
      {"1:Sales!C2 style", "valign; Fixed"},
      {"1:Sales!C3 style", "valign; Fixed"},
      // 1900-01-15 is serial 16 in LibreOffice's XLSX; the XML names the day.
      {"1:Sales!B3 value", "-2207692800000 | -2207779200000"},
      // LibreOffice's XML drops the matrix range, so its second cell keeps its value.
      {"1:Sales!C6 value", "- | -72.5"},
  };
  // Each expected value reads XLSX | XML, in the order of the arguments, with - for a side that
  // has nothing. For B3 the right number is 1900-01-15 in UTC and the left one is 86400000 ms, one
  // day, later. Comparing with an empty list makes a failure print what is left over.
  EXPECT_EQ(testing::unexpectedDifferences(xlsx, xml, expected), std::vector<std::string>{});
  EXPECT_EQ(testing::importedStyle(xml, 1, 2), R"({"align":"right","numberFormat":"0.00"})");
  // LibreOffice writes OpenFormula into ss:Formula; it is read as such.
  EXPECT_EQ(testing::importedCell(xml, 3, 2)->formula(), "SUM(C2:C3)");
}

TEST(SpreadsheetMlReaderTest, TablesWithIndexesSpansMergesArraysAndR1C1Formulas) {
  // The first row has a merge two columns wide at index 3, so the next cell without an index lands
  // in column 5. The SUM line needs the raw string delimiter x because its formula ends in a
  // bracket followed by a quote, which would close a plain raw string early.
  const ImportedWorkbook wb = readForeignWorkbook(workbookXml(sheetXml(
      R"(<Column ss:Width="30"/><Column ss:Index="3" ss:Span="1" ss:Width="75"/>)"
      R"(<Row ss:AutoFitHeight="0" ss:Height="30"><Cell><Data ss:Type="Number">1</Data></Cell>)"
      R"(<Cell ss:Index="3" ss:MergeAcross="1" ss:MergeDown="1"><Data ss:Type="String">m</Data></Cell>)"
      R"(<Cell><Data ss:Type="Boolean">1</Data></Cell></Row>)"
      R"x(<Row ss:Index="3" ss:Height="40"><Cell ss:Formula="=SUM(R[-2]C:R[-2]C[4])"><Data ss:Type="Number">2</Data></Cell>)x"
      R"(<Cell ss:Formula="=R1C1*2" ss:ArrayRange="RC:R[1]C"><Data ss:Type="Number">2</Data></Cell>)"
      R"(<Cell ss:Formula="=R[-5]C"><Data ss:Type="Error">#REF!</Data></Cell>)"
      R"(<Cell><ss:Data ss:Type="String" xmlns="http://www.w3.org/TR/REC-html40"><B>bo</B><Font html:Color="#FF0000">ld</Font></ss:Data><Comment><ss:Data>note</ss:Data></Comment></Cell></Row>)"
      R"(<Row><Cell ss:Index="2"><Data ss:Type="Number">9</Data></Cell><Cell><Data ss:Type="DateTime">2024-03-01T12:00:00.000</Data></Cell></Row>)",
      R"(<WorksheetOptions xmlns="urn:schemas-microsoft-com:office:excel"><FreezePanes/><FrozenNoSplit/><SplitHorizontal>1</SplitHorizontal><SplitVertical>2</SplitVertical></WorksheetOptions>)")));
  const Sheet& s = wb.sheets[0];
  EXPECT_EQ(testing::importedCell(wb, 0, 0)->value, CellValue(1.0));
  EXPECT_EQ(testing::importedCell(wb, 0, 2)->value, CellValue("m"));
  EXPECT_EQ(testing::importedCell(wb, 0, 4)->value, CellValue(true));  // after the merge's last column
  ASSERT_TRUE(s.mergedCells);
  EXPECT_EQ((*s.mergedCells)[0], (MergedRange{0, 2, 1, 3}));
  // Relative references count from the cell that holds the formula. In A3, R[-2]C is A1 and
  // R[-2]C[4] is E1; R1C1 without brackets is absolute and becomes $A$1; R[-5]C in row 3 points
  // above the first row and becomes #REF!.
  EXPECT_EQ(testing::importedCell(wb, 2, 0)->formula(), "SUM(A1:E1)");
  // The array range RC:R[1]C on B3 covers B3:B4, so the 9 the file stores in B4 is not kept.
  EXPECT_EQ(testing::importedCell(wb, 2, 1)->formula(), "$A$1*2");
  EXPECT_EQ(testing::importedCell(wb, 2, 2)->formula(), "#REF!");
  // The texts of the B and Font runs are joined, and the Data inside Comment adds nothing to the
  // cell.
  EXPECT_EQ(testing::importedCell(wb, 2, 3)->value, CellValue("bold"));
  // The array's second cell comes in empty for the result to spill into.
  EXPECT_TRUE(!testing::importedCell(wb, 3, 1) || testing::importedCell(wb, 3, 1)->value.isEmpty());
  // 30 x 1.33 = 39.9 rounds to 40. The second Column has a Span of 1, so it also sets the column
  // after it: 75 x 1.33 = 99.75 gives 100 for both.
  EXPECT_EQ(s.columns.at(0).width, 40);  // 30 pt
  EXPECT_EQ(s.columns.at(2).width, 100);
  EXPECT_EQ(s.columns.at(3).width, 100);
  // The first row keeps its height because it says AutoFitHeight 0; the third gives 40 without
  // saying so and gets no entry.
  EXPECT_EQ(s.rows.at(0).height, 40);  // 30 pt
  EXPECT_FALSE(s.rows.count(2));       // an automatic height
  EXPECT_EQ(s.frozenRows, 1);
  EXPECT_EQ(s.frozenCols, 2);
}

TEST(SpreadsheetMlReaderTest, StylesWithParentsAndNamedFormats) {
  // kid takes font and fill from base and adds its own alignment, borders and format. Its top
  // border has weight 3, read as width 2, and no colour, read as black. a and b name each other as
  // parent: the chain must end, and a still collects the format of b. none pairs a fill colour
  // with pattern None and the format General, which leaves no style.
  const std::string styles =
      R"(<Style ss:ID="base"><Font ss:FontName="Arial" ss:Size="9" ss:Color="#112233" ss:Underline="Single"/><Interior ss:Color="#FFFF00" ss:Pattern="Solid"/></Style>)"
      R"(<Style ss:ID="kid" ss:Parent="base"><Alignment ss:Horizontal="Right" ss:Vertical="Top" ss:WrapText="1"/><Borders><Border ss:Position="Top" ss:LineStyle="Continuous" ss:Weight="3"/><Border ss:Position="Left" ss:LineStyle="Dot" ss:Weight="1" ss:Color="#FF0000"/></Borders><NumberFormat ss:Format="Percent"/></Style>)"
      R"(<Style ss:ID="a" ss:Parent="b"><Font ss:Bold="1"/></Style><Style ss:ID="b" ss:Parent="a"><NumberFormat ss:Format="0.000"/></Style>)"
      R"(<Style ss:ID="none"><Interior ss:Color="#FFFF00" ss:Pattern="None"/><NumberFormat ss:Format="General"/></Style>)";
  // The cell with style a has no Data; it must still arrive, as a blank that carries its style.
  const ImportedWorkbook wb = readForeignWorkbook(workbookXml(
      sheetXml(R"(<Row><Cell ss:StyleID="kid"><Data ss:Type="Number">1</Data></Cell><Cell ss:StyleID="a"/><Cell ss:StyleID="none"><Data ss:Type="Number">1</Data></Cell></Row>)"),
      styles));
  EXPECT_EQ(testing::importedStyle(wb, 0, 0),
            R"({"underline":true,"fontSize":9,"fontFamily":"Arial","textColor":"#112233","bgColor":"#FFFF00","align":"right","valign":"top","wrap":true,"borderTop":{"width":2,"color":"#000000","style":"solid"},"borderLeft":{"width":1,"color":"#FF0000","style":"dotted"},"numberFormat":"0.00%"})");
  EXPECT_EQ(testing::importedStyle(wb, 0, 1), R"({"bold":true,"numberFormat":"0.000"})");
  EXPECT_EQ(testing::importedStyle(wb, 0, 2), "none");

  const std::pair<const char*, const char*> named[] = {
      {"General Date", "m/d/yy h:mm"}, {"Short Date", "mm/dd/yy"},  {"Long Time", "h:mm:ss AM/PM"},
      {"Fixed", "0.00"},               {"Standard", "#,##0.00"},    {"Scientific", "0.00E+00"},
      {"Currency", "\"$\"#,##0.00"},   {"#,##0.0", "#,##0.0"},
  };
  for (const auto& [format, code] : named) {
    const ImportedWorkbook one = readForeignWorkbook(workbookXml(
        sheetXml(R"(<Row><Cell ss:StyleID="f"><Data ss:Type="Number">1</Data></Cell></Row>)"),
        std::string(R"(<Style ss:ID="f"><NumberFormat ss:Format=")") + format + R"("/></Style>)"));
    const Cell* c = testing::importedCell(one, 0, 0);
    ASSERT_TRUE(c->styleIndex()) << format;
    EXPECT_EQ(one.styles[*c->styleIndex()].numberFormat, code) << format;
  }
}

// Names are matched by their local part whatever prefix the file chose, and namespace declarations are
// no attributes: a cell declaring one named like an attribute the reader looks for is read as written.
TEST(SpreadsheetMlReaderTest, PrefixesAreTheFilesChoice) {
  // The spreadsheet prefix is w here and there is no default namespace. Taking xmlns:Index for an
  // Index attribute would make urn:x a cell index; with it ignored, the cell stays in A1 and the
  // next one jumps to C1.
  const ImportedWorkbook wb = readForeignWorkbook(
      R"(<?xml version="1.0"?><w:Workbook xmlns:w="urn:schemas-microsoft-com:office:spreadsheet">)"
      R"(<w:Worksheet w:Name="P"><w:Table><w:Row><w:Cell xmlns:Index="urn:x"><w:Data w:Type="Number">4</w:Data></w:Cell>)"
      R"(<w:Cell w:Index="3"><w:Data w:Type="String">c</w:Data></w:Cell></w:Row></w:Table></w:Worksheet></w:Workbook>)");
  ASSERT_EQ(wb.sheets.size(), 1u);
  EXPECT_EQ(wb.sheets[0].name, "P");
  EXPECT_EQ(testing::importedCell(wb, 0, 0)->value, CellValue(4.0));
  EXPECT_EQ(testing::importedCell(wb, 0, 2)->value, CellValue("c"));
}

TEST(SpreadsheetMlReaderTest, BadDocumentsAreRefusedWithTheirReason) {
  // Each document is paired with the full message of its refusal. A root that is not this
  // namespace's Workbook is not recognised at all; the rest are reported as damaged. Index 2 given
  // twice counts as backwards because the next free column is already 3. 1048577 and 16385 are one
  // past the last row and column.
  const std::pair<std::string, std::string> cases[] = {
      {R"(<?xml version="1.0"?><Workbook xmlns="urn:other"/>)", "This file is not a spreadsheet this program can read."},
      // The root's own prefix decides, not another declaration on it.
      {R"(<?xml version="1.0"?><o:Workbook xmlns:o="urn:other" xmlns="urn:schemas-microsoft-com:office:spreadsheet"/>)",
       "This file is not a spreadsheet this program can read."},
      {R"(<?xml version="1.0"?><html/>)", "This file is not a spreadsheet this program can read."},
      {workbookXml(sheetXml(R"(<Row ss:Index="3"/><Row ss:Index="2"/>)")),
       "The workbook is damaged (workbook: row index goes backwards in S)."},
      {workbookXml(sheetXml(R"(<Row><Cell ss:Index="2"/><Cell ss:Index="2"/></Row>)")),
       "The workbook is damaged (workbook: cell index goes backwards in S)."},
      {workbookXml(sheetXml(R"(<Row ss:Index="1048577"/>)")), "The workbook is damaged (workbook: bad row index in S)."},
      {workbookXml(sheetXml(R"(<Row><Cell ss:Index="16385"/></Row>)")), "The workbook is damaged (workbook: bad cell index in S)."},
      {workbookXml(sheetXml(R"(<Row><Cell><Data ss:Type="Number">1x</Data></Cell></Row>)")),
       "The workbook is damaged (workbook: bad number in S)."},
      {R"(<?xml version="1.0"?><!DOCTYPE Workbook [<!ENTITY e SYSTEM "file:///etc/passwd">]><Workbook xmlns="urn:schemas-microsoft-com:office:spreadsheet">&e;</Workbook>)",
       "The workbook is damaged (workbook: document type declarations are not allowed)."},
  };
  for (const auto& [bytes, message] : cases) EXPECT_EQ(testing::importRefusal(bytes), message) << bytes;

  // Spans past the sheet are clipped to it.
  const ImportedWorkbook wb = readForeignWorkbook(workbookXml(sheetXml(
      R"(<Column ss:Index="16384" ss:Span="99999" ss:Width="10"/><Row ss:Index="1048576" ss:Span="5"><Cell ss:Index="16383" ss:MergeAcross="9" ss:MergeDown="9"><Data ss:Type="Number">1</Data></Cell></Row>)")));
  // The Column starts at the last one, 16384, so a Span of 99999 still leaves one. The merge
  // starts in the last row at column 16383: going across it stops at zero-based 16383, and going
  // down it stops at its own row.
  EXPECT_EQ(wb.sheets[0].columns.size(), 1u);
  ASSERT_TRUE(wb.sheets[0].mergedCells && wb.sheets[0].mergedCells->size() == 1);
  EXPECT_EQ((*wb.sheets[0].mergedCells)[0], (MergedRange{1048575, 16382, 1048575, 16383}));
}

}  // namespace
}  // namespace vg
