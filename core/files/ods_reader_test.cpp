/*
 * Checks the spreadsheet import from the outside: bytes go into readForeignWorkbook and the
 * sheets, cells, styles and notes of the ImportedWorkbook are compared with expected values;
 * readOds is not called directly. The bytes are either fixtures or small packages that odsWith and
 * table assemble in memory from XML fragments. Inputs that must fail go through
 * testing::importRefusal instead, which yields the message to compare. Tests that compare dates
 * pin the time zone first, because those values are local times held as milliseconds. The tests
 * share no mutable state, so they can run in any order.
 */
#include "core/files/ods_reader.h"

#include <gtest/gtest.h>

#include <map>

#include "core/files/workbook_compare_test.h"
#include "core/files/workbook_import.h"
#include "core/files/xlsx_reader.h"
#include "core/files/zip_archive.h"
#include "core/support/test_data.h"
#include "core/support/zone_test_support.h"

namespace vg {
namespace {

// Starts with a blank so that it can be appended straight after the name of a root element. It
// holds no line break, which keeps the line numbers in the expected parser messages predictable.
constexpr std::string_view kNamespaces =
    R"( xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0" xmlns:style="urn:oasis:names:tc:opendocument:xmlns:style:1.0" xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0" xmlns:table="urn:oasis:names:tc:opendocument:xmlns:table:1.0" xmlns:fo="urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0" xmlns:number="urn:oasis:names:tc:opendocument:xmlns:datastyle:1.0" xmlns:config="urn:oasis:names:tc:opendocument:xmlns:config:1.0" xmlns:xlink="http://www.w3.org/1999/xlink" xmlns:draw="urn:oasis:names:tc:opendocument:xmlns:drawing:1.0")";

// An .ods package whose content holds `styles` as automatic styles and `tables` in its body.
std::string odsWith(const std::string& tables, const std::string& styles = {}, const std::string& settings = {},
                    const std::string& mime = "application/vnd.oasis.opendocument.spreadsheet") {
  // The fragments are pasted in as they are, without escaping or checking. Callers must therefore
  // pass proper XML, and a test can also pass a broken fragment on purpose to damage content.xml.
  ZipWriter zip;
  // OpenDocument packages carry mimetype as their first entry, so it is added before anything
  // else. Passing another `mime` is how a test gets a valid package of the wrong kind.
  zip.add("mimetype", mime, false);
  // Cell, row, column and data styles all go into the same automatic-styles block, and no
  // styles.xml is written. Tests built on this helper therefore exercise only styles that come
  // from content.xml.
  zip.add("content.xml", "<office:document-content" + std::string(kNamespaces) + "><office:automatic-styles>" +
                             styles + "</office:automatic-styles><office:body><office:spreadsheet>" + tables +
                             "</office:spreadsheet></office:body></office:document-content>");
  // With no settings given the entry is left out rather than written empty, so most packages built
  // here also show that settings.xml is optional.
  if (!settings.empty()) {
    zip.add("settings.xml", "<office:document-settings" + std::string(kNamespaces) + "><office:settings>" +
                                settings + "</office:settings></office:document-settings>");
  }
  return zip.finish();
}

// The default name S is relied on elsewhere: the formula test refers to [$S.$A$1], and the bad
// number message is expected to say "in S". Changing it means changing those expectations too.
std::string table(const std::string& rows, const std::string& name = "S") {
  return "<table:table table:name=\"" + name + "\">" + rows + "</table:table>";
}


// Reads two workbooks with the same content through both readers and allows only the listed
// differences. Cells whose style difference is tolerated would otherwise go partly unchecked, so a
// few of them are pinned exactly at the end.
TEST(OdsReaderTest, LibreOfficeWorkbookMatchesItsXlsxTwin) {
  // Dates come out as milliseconds of local time, so the literal numbers below hold only in UTC.
  ZoneScope zone("UTC");
  // The XLSX workbook is the left side of each "a | b" entry below and the ODS workbook the right
  // side; swapping the two would turn the expected texts around.
  const ImportedWorkbook xlsx = readForeignWorkbook(testing::readTestData("tests/fixtures/spreadsheets/styled.xlsx"));
  const ImportedWorkbook ods = readForeignWorkbook(testing::readTestData("tests/fixtures/spreadsheets/styled.ods"));
  // Where the two files say different things, and why; anything else that differs is a fault.
  const std::map<std::string, std::string> expected{
      // Widths: the XLSX file has characters (x 7 px), the ODS file lengths (96 px to the inch).
      {"1:Sales column A", "111 | 134"},
      {"1:Sales column B", "71 | 86"},
      {"1:Sales column C", "71 | 86"},
      {"1:Sales column D", "71 | 86"},
      {"2:Empty column A", "- | 85"},
      // LibreOffice's XLSX writes the font it substituted and a bottom alignment into every format.
      {"1:Sales!A1 style", "xlsx font and valign"},
      {"1:Sales!B1 style", "xlsx font and valign"},
      {"1:Sales!C1 style", "xlsx font and valign"},
      {"1:Sales!D1 style", "xlsx font and valign"},
      {"1:Sales!A2 style", "xlsx valign"},
      {"1:Sales!A3 style", "xlsx valign"},
      {"1:Sales!A4 style", "xlsx valign"},
      {"1:Sales!A5 style", "xlsx valign"},
      {"1:Sales!B2 style", "xlsx valign; its date code escapes \"-\""},
      {"1:Sales!B3 style", "xlsx valign; its date code escapes \"-\""},
      {"1:Sales!B4 style", "xlsx valign"},
      {"1:Sales!B5 style", "xlsx valign"},
      {"1:Sales!C2 style", "xlsx valign"},
      {"1:Sales!C3 style", "xlsx valign"},
      {"1:Sales!C4 style", "xlsx valign"},
      {"1:Sales!C5 style", "xlsx valign"},
      {"1:Sales!C6 style", "xlsx valign"},
      {"1:Sales!D2 style", "xlsx valign"},
      {"1:Sales!D3 style", "xlsx valign"},
      {"1:Sales!D4 style", "xlsx valign"},
      // LibreOffice writes 1900-01-15 as serial 16 into XLSX, which reads the Excel way as the 16th; the
      // ODS file names the day.
      {"1:Sales!B3 value", "-2207692800000 | -2207779200000"},
  };
  // Comparing with an empty list, rather than asking for a count, makes a failure print the
  // differences that were not expected.
  EXPECT_EQ(testing::unexpectedDifferences(xlsx, ods, expected), std::vector<std::string>{});
  // The styles that differ only by what LibreOffice's XLSX adds.
  const Sheet& sales = ods.sheets[0];
  // packKey takes row then column, both from zero, so this is A1. Its style is on the tolerated
  // list above, hence the exact check here, which covers font, colours, alignment and the bottom
  // border together.
  EXPECT_EQ(styleKey(ods.styles[*sales.cells.find(packKey(0, 0))->styleIndex()]),
            R"({"bold":true,"italic":true,"fontSize":14,"textColor":"#1F4E79","bgColor":"#FFFF00","align":"center","valign":"middle","borderBottom":{"width":2,"color":"#1F4E79","style":"solid"}})");
  // A2 has a different line on its sides: dashed on top, solid red on the right, dotted below and
  // solid black on the left. A reader that mixed up sides or applied one border to the whole cell
  // would fail here.
  EXPECT_EQ(styleKey(ods.styles[*sales.cells.find(packKey(1, 0))->styleIndex()]),
            R"({"wrap":true,"borderTop":{"width":1,"color":"#000000","style":"dashed"},"borderRight":{"width":1,"color":"#FF0000","style":"solid"},"borderBottom":{"width":1,"color":"#000000","style":"dotted"},"borderLeft":{"width":1,"color":"#000000","style":"solid"}})");
  // Row 2, column 1 is B3, the cell whose day differs between the two files. Months count from
  // zero, so (1900, 0, 15) is 15 January, which is -2207779200000 in UTC, the right side of the
  // tolerated difference.
  EXPECT_EQ(sales.cells.find(packKey(2, 1))->value, CellValue(localtime::fromLocal(1900, 0, 15)));
}


// Paragraphs are joined by a line feed, a text:s with a count of 3 gives three blanks, and
// text:tab and text:line-break give a tab and a line feed. Text inside an annotation or a drawing
// frame must not leak into the cell although it uses the same text:p element, so the reader has to
// know which element a paragraph belongs to.
TEST(OdsReaderTest, CellTextsJoinParagraphsKeepSpacesTabsAndLinksButNotCommentsOrShapes) {
  const ImportedWorkbook wb = readForeignWorkbook(odsWith(table(
      R"(<table:table-row>)"
      R"(<table:table-cell office:value-type="string"><text:p>a<text:s text:c="3"/>b<text:tab/>c</text:p><text:p>second  line<text:line-break/>third</text:p></table:table-cell>)"
      R"(<table:table-cell office:value-type="string"><office:annotation><text:p>a comment</text:p></office:annotation><draw:frame><draw:text-box><text:p>a shape</text:p></draw:text-box></draw:frame><text:p><text:span>see </text:span><text:a xlink:href="http://x">link</text:a></text:p></table:table-cell>)"
      R"(<table:table-cell office:value-type="string" office:string-value="given"><text:p>shown</text:p></table:table-cell>)"
      R"(<table:table-cell office:value-type="percentage" office:value="0.25"/>)"
      R"(<table:table-cell office:value-type="time" office:time-value="PT36H30M00S"/>)"
      R"(<table:table-cell office:value-type="boolean" office:boolean-value="false"/>)"
      R"(</table:table-row>)")));
  // The two literal blanks in "second  line" stay two. They are not folded into one, even though
  // the file did not write them as text:s.
  EXPECT_EQ(testing::importedCell(wb, 0, 0)->value, CellValue("a   b\tc\nsecond  line\nthird"));
  // The comment and the shape come before the real paragraph in this cell, so neither their text
  // nor a stray leading line feed may appear. The span and the link contribute their text, but the
  // link's target is dropped.
  EXPECT_EQ(testing::importedCell(wb, 0, 1)->value, CellValue("see link"));
  // The string-value attribute wins over the paragraph, which holds only what was displayed.
  EXPECT_EQ(testing::importedCell(wb, 0, 2)->value, CellValue("given"));
  EXPECT_EQ(testing::importedCell(wb, 0, 3)->value, CellValue(0.25));
  // A time without a date style is a plain number of days: 36 hours 30 minutes is 36.5 / 24, about
  // 1.52. Durations past 24 hours are not wrapped.
  EXPECT_EQ(testing::importedCell(wb, 0, 4)->value, CellValue(36.5 / 24));
  EXPECT_EQ(testing::importedCell(wb, 0, 5)->value, CellValue(false));
}

// The first row element stands for rows 1 and 2, so the formulas land in row 3 and the last
// element is row 4. Getting the row repeat wrong would shift each later position checked here.
TEST(OdsReaderTest, RepeatsSpansMatricesAndFormulas) {
  const ImportedWorkbook wb = readForeignWorkbook(odsWith(table(
      R"(<table:table-row table:number-rows-repeated="2">)"
      R"(<table:table-cell table:number-columns-repeated="2" office:value-type="float" office:value="7"/>)"
      R"(<table:table-cell table:number-columns-spanned="2" table:number-rows-spanned="3" office:value-type="string"><text:p>m</text:p></table:table-cell><table:covered-table-cell/>)"
      R"(</table:table-row>)"
      R"(<table:table-row>)"
      R"x(<table:table-cell table:formula="of:=SUM([.A1:.B2];[$S.$A$1])" office:value-type="float" office:value="35"/>)x"
      R"x(<table:table-cell table:formula="of:=TRANSPOSE([.A1:.A2])" table:number-matrix-columns-spanned="1" table:number-matrix-rows-spanned="2" office:value-type="float" office:value="7"/>)x"
      R"(<table:table-cell table:formula="oooc:=[.A1]" office:value-type="float" office:value="7"/>)"
      R"(</table:table-row>)"
      R"(<table:table-row><table:table-cell/><table:table-cell office:value-type="float" office:value="7"/></table:table-row>)")));
  // The first row's first cell is repeated across two columns and its row across two rows, so one
  // cell element yields four cells, A1 to B2.
  const Sheet& s = wb.sheets[0];
  for (int r : {0, 1}) {
    for (int c : {0, 1}) EXPECT_EQ(testing::importedCell(wb, r, c)->value, CellValue(7.0)) << r << "," << c;
  }
  EXPECT_EQ(testing::importedCell(wb, 0, 2)->value, CellValue("m"));
  EXPECT_EQ(testing::importedCell(wb, 1, 2)->value, CellValue("m"));  // the repeated row repeats its cells
  // Stops the test here when there are no merges, since the next line dereferences the pointer.
  ASSERT_TRUE(s.mergedCells);
  // The range reads top, left, bottom, right, with both ends included. Starting at C1, a span of 3
  // rows and 2 columns ends at row 0 + 3 - 1 = 2 and column 2 + 2 - 1 = 3, which is C1:D3.
  EXPECT_EQ((*s.mergedCells)[0], (MergedRange{0, 2, 2, 3}));
  // The "of:=" prefix goes, [.A1:.B2] loses its brackets and dots, the semicolon between arguments
  // becomes a comma, and [$S.$A$1] becomes S!$A$1 with its absolute marks kept.
  EXPECT_EQ(testing::importedCell(wb, 2, 0)->formula(), "SUM(A1:B2,S!$A$1)");
  EXPECT_EQ(testing::importedCell(wb, 2, 1)->formula(), "TRANSPOSE(A1:A2)");
  // The matrix's other cell comes in empty so the result spills there.
  EXPECT_TRUE(!testing::importedCell(wb, 3, 1) || testing::importedCell(wb, 3, 1)->value.isEmpty());
  // A formula of another syntax: the value stays, the formula is noted.
  EXPECT_FALSE(testing::importedCell(wb, 2, 2)->formula());
  // C3 lies inside the merge C1:D3, yet its value is still there to be read.
  EXPECT_EQ(testing::importedCell(wb, 2, 2)->value, CellValue(7.0));
  // Exactly one note is expected, so the two formulas that were translated must not produce any.
  // The size is asserted first because the next line indexes the list.
  ASSERT_EQ(wb.notes.size(), 1u);
  EXPECT_NE(wb.notes[0].find("oooc:=[.A1]"), std::string::npos);
}

// Repeated cells declare their copies to the workbook being built, which makes room for them: the cells
// that came before must stay.
TEST(OdsReaderTest, CellsBeforeRepeatedCellsStay) {
  // Puts single cells first, then a repeat across columns, then a repeat across rows, so that both
  // kinds of repeat arrive when the sheet already holds cells.
  const ImportedWorkbook wb = readForeignWorkbook(odsWith(table(
      R"(<table:table-row><table:table-cell office:value-type="string"><text:p>a</text:p></table:table-cell>)"
      R"(<table:table-cell office:value-type="float" office:value="1"/></table:table-row>)"
      R"(<table:table-row><table:table-cell table:number-columns-repeated="3" office:value-type="float" office:value="5"/></table:table-row>)"
      R"(<table:table-row table:number-rows-repeated="2"><table:table-cell office:value-type="string"><text:p>x</text:p></table:table-cell></table:table-row>)")));
  const std::map<std::pair<int, int>, CellValue> expected{
      {{0, 0}, CellValue("a")}, {{0, 1}, CellValue(1.0)}, {{1, 0}, CellValue(5.0)}, {{1, 1}, CellValue(5.0)},
      {{1, 2}, CellValue(5.0)}, {{2, 0}, CellValue("x")}, {{3, 0}, CellValue("x")}};
  // Gathers the whole sheet into an ordered map, with each packed key split back into row and
  // column. Comparing complete maps catches lost, moved and surplus cells alike, which looking up
  // the seven expected positions would not.
  std::map<std::pair<int, int>, CellValue> cells;
  for (const auto& e : wb.sheets[0].cells)
    cells.emplace(std::pair<int, int>(keyRow(e.key), keyCol(e.key)), e.value.value);
  EXPECT_EQ(cells, expected);
}

// Each case defines a data style N, and a cell style that points to it supplies the resulting
// code. In the currency case, the style:map for values >= 0 puts NP's code first and N's own code
// second; N's #ff0000 becomes [Red] and its literal minus is escaped as \-. A time style with
// truncate-on-overflow="false" gives [h], so hours run past 24, while an am-pm element adds AM/PM.
TEST(OdsReaderTest, DataStylesBecomeFormatCodes) {
  // The XML may define helper styles besides N, as the currency case does with NP. An empty code
  // means that no number format is expected, as for a number style that asks for nothing but one
  // integer digit.
  struct Case {
    const char* dataStyle;
    const char* code;
  } cases[] = {
      {R"(<number:number-style style:name="N"><number:number number:decimal-places="3" number:min-integer-digits="1" number:grouping="true"/></number:number-style>)",
       "#,##0.000"},
      {R"(<number:number-style style:name="N"><number:number number:decimal-places="2" number:min-decimal-places="0" number:min-integer-digits="0"/></number:number-style>)",
       "#.##"},
      {R"(<number:percentage-style style:name="N"><number:number number:decimal-places="1" number:min-integer-digits="1"/><number:text>%</number:text></number:percentage-style>)",
       "0.0%"},
      {R"(<number:number-style style:name="N"><number:scientific-number number:decimal-places="2" number:min-integer-digits="1" number:min-exponent-digits="3"/></number:number-style>)",
       "0.00E+000"},
      {R"(<number:number-style style:name="N"><number:fraction number:min-integer-digits="0" number:min-numerator-digits="1" number:min-denominator-digits="2"/></number:number-style>)",
       "# ?/??"},
      {R"(<number:currency-style style:name="NP"><number:currency-symbol>€</number:currency-symbol><number:number number:decimal-places="2" number:min-integer-digits="1" number:grouping="true"/></number:currency-style>)"
       R"(<number:currency-style style:name="N"><style:text-properties fo:color="#ff0000"/><number:text>-</number:text><number:currency-symbol>€</number:currency-symbol><number:number number:decimal-places="2" number:min-integer-digits="1" number:grouping="true"/><style:map style:condition="value()&gt;=0" style:apply-style-name="NP"/></number:currency-style>)",
       "\"€\"#,##0.00;[Red]\\-\"€\"#,##0.00"},
      {R"(<number:date-style style:name="N"><number:day number:style="long"/><number:text>.</number:text><number:month number:textual="true"/><number:text> </number:text><number:year number:style="long"/></number:date-style>)",
       "dd\\.mmm yyyy"},
      {R"(<number:time-style style:name="N" number:truncate-on-overflow="false"><number:hours/><number:text>:</number:text><number:minutes number:style="long"/><number:text>:</number:text><number:seconds number:style="long" number:decimal-places="2"/></number:time-style>)",
       "[h]:mm:ss.00"},
      {R"(<number:time-style style:name="N"><number:hours/><number:text>:</number:text><number:minutes number:style="long"/><number:text> </number:text><number:am-pm/></number:time-style>)",
       "h:mm AM/PM"},
      {R"(<number:text-style style:name="N"><number:text-content/></number:text-style>)", "@"},
      {R"(<number:number-style style:name="N"><number:number number:min-integer-digits="1"/></number:number-style>)", ""},
  };
  for (const auto& c : cases) {
    // The data style is placed before the cell style that uses it, in the same automatic-styles
    // block. The name N has to match in each case, or the cell would end up with no format.
    const ImportedWorkbook wb = readForeignWorkbook(odsWith(
        table(R"(<table:table-row><table:table-cell table:style-name="ce" office:value-type="float" office:value="1"/></table:table-row>)"),
        std::string(c.dataStyle) + R"(<style:style style:name="ce" style:family="table-cell" style:data-style-name="N"/>)"));
    const Cell* cell = testing::importedCell(wb, 0, 0);
    // A cell without a style and a style without a number format both read as the empty string
    // here, so the last case passes whichever way the reader expresses "no format".
    const std::string code =
        cell->styleIndex() && wb.styles[*cell->styleIndex()].numberFormat ? *wb.styles[*cell->styleIndex()].numberFormat : "";
    // The data style is printed on failure because the cases otherwise share one line number.
    EXPECT_EQ(code, c.code) << c.dataStyle;
  }
}

// Covers three shapes of parent chain: a normal one where the child overrides part of its base, a
// loop of two styles, and a chain of 81 styles. The last two must end without hanging and still
// give a usable result.
TEST(OdsReaderTest, StyleParentsAreFollowedAndLoopsOrDeepChainsAreCut) {
  std::string chain;
  // Builds d0 to d79, each naming the next as its parent and setting nothing itself. Each parent
  // is defined after its child, so inheritance cannot be settled while the styles are being read
  // in order.
  for (int i = 0; i < 80; ++i) {
    chain += "<style:style style:name=\"d" + std::to_string(i) + "\" style:family=\"table-cell\" style:parent-style-name=\"d" +
             std::to_string(i + 1) + "\"/>";
  }
  // The end of the chain, 80 steps from d0, is the only link that sets anything. Whether bold
  // reaches d0 therefore shows directly whether the chain was followed that far.
  chain += R"(<style:style style:name="d80" style:family="table-cell"><style:text-properties fo:font-weight="bold"/></style:style>)";
  const std::string styles =
      chain +
      R"(<style:style style:name="base" style:family="table-cell"><style:text-properties fo:font-style="italic" fo:color="#112233"/><style:table-cell-properties fo:border="0.06pt solid #00ff00"/></style:style>)"
      R"(<style:style style:name="child" style:family="table-cell" style:parent-style-name="base"><style:text-properties fo:color="#445566"/><style:table-cell-properties fo:border-left="none" fo:border-top="2.5pt double #000000"/></style:style>)"
      R"(<style:style style:name="loopA" style:family="table-cell" style:parent-style-name="loopB"><style:text-properties fo:font-size="11pt"/></style:style>)"
      R"(<style:style style:name="loopB" style:family="table-cell" style:parent-style-name="loopA"><style:text-properties style:text-underline-style="solid"/></style:style>)";
  const ImportedWorkbook wb = readForeignWorkbook(odsWith(
      table(R"(<table:table-row><table:table-cell table:style-name="child" office:value-type="float" office:value="1"/>)"
            R"(<table:table-cell table:style-name="loopA" office:value-type="float" office:value="1"/>)"
            R"(<table:table-cell table:style-name="d0" office:value-type="float" office:value="1"/></table:table-row>)"),
      styles));
  // Italic is inherited, and the child's colour replaces the base's. The base draws a green line
  // on four sides; the child removes the left one and replaces the top one, so right and bottom
  // stay green. The 0.06pt line comes out as width 1 instead of vanishing, and the 2.5pt double
  // line comes out as a solid line of width 1.
  EXPECT_EQ(testing::importedStyle(wb, 0, 0),
            R"({"italic":true,"textColor":"#445566","borderTop":{"width":1,"color":"#000000","style":"solid"},"borderRight":{"width":1,"color":"#00FF00","style":"solid"},"borderBottom":{"width":1,"color":"#00FF00","style":"solid"}})");
  // loopA and loopB name each other as parent. Each contributes its own property once, font size
  // from loopA and underline from loopB, and then the walk stops.
  EXPECT_EQ(testing::importedStyle(wb, 0, 1), R"({"underline":true,"fontSize":11})");
  EXPECT_EQ(testing::importedStyle(wb, 0, 2), "none");  // the bold style sits past the depth the chain is followed
}

// The settings list B before A while the tables come as A then B, so splits have to be matched by
// table name and not by position. The horizontal position gives the frozen columns and the
// vertical one the frozen rows.
TEST(OdsReaderTest, SettingsGiveFrozenSplitsPerTable) {
  const std::string settings =
      R"(<config:config-item-set config:name="ooo:view-settings"><config:config-item-map-indexed config:name="Views"><config:config-item-map-entry>)"
      R"(<config:config-item-map-named config:name="Tables"><config:config-item-map-entry config:name="B">)"
      R"(<config:config-item config:name="HorizontalSplitMode" config:type="short">2</config:config-item>)"
      R"(<config:config-item config:name="VerticalSplitMode" config:type="short">2</config:config-item>)"
      R"(<config:config-item config:name="HorizontalSplitPosition" config:type="int">2</config:config-item>)"
      R"(<config:config-item config:name="VerticalSplitPosition" config:type="int">3</config:config-item>)"
      R"(</config:config-item-map-entry><config:config-item-map-entry config:name="A">)"
      R"(<config:config-item config:name="VerticalSplitMode" config:type="short">1</config:config-item>)"
      R"(<config:config-item config:name="VerticalSplitPosition" config:type="int">300</config:config-item>)"
      R"(</config:config-item-map-entry></config:config-item-map-named></config:config-item-map-entry></config:config-item-map-indexed></config:config-item-set>)";
  const ImportedWorkbook wb = readForeignWorkbook(odsWith(table("", "A") + table("", "B"), "", settings));
  // Both tables have no rows, yet each must still become a sheet; the checks below index them.
  ASSERT_EQ(wb.sheets.size(), 2u);
  // Sheet A's split position is 300. Ignoring the split mode would freeze 300 rows here.
  EXPECT_EQ(wb.sheets[0].frozenRows, 0);  // a plain split is no freeze
  EXPECT_EQ(wb.sheets[1].frozenRows, 3);
  EXPECT_EQ(wb.sheets[1].frozenCols, 2);
}

// LibreOffice ends sheets with blocks of a million empty rows and columns; styled ones count only
// inside the cells that hold values.
TEST(OdsReaderTest, EmptyRepeatedTailsCostNothing) {
  const std::string styles =
      R"(<style:style style:name="ro" style:family="table-row"><style:table-row-properties style:row-height="0.5in" style:use-optimal-row-height="false"/></style:style>)"
      R"(<style:style style:name="co" style:family="table-column"><style:table-column-properties style:column-width="1in"/></style:style>)"
      R"(<style:style style:name="fill" style:family="table-cell"><style:table-cell-properties fo:background-color="#ff0000"/></style:style>)";
  // The first two row elements cover 2 + 1048574 = 1048576 rows, and the third asks for 99999999
  // more, past the end of the sheet. Only B1 and B2 hold values, so the area that counts is A1:B2.
  const ImportedWorkbook wb = readForeignWorkbook(odsWith(
      table(R"(<table:table-column table:style-name="co" table:number-columns-repeated="16384"/>)"
            R"(<table:table-row table:style-name="ro" table:number-rows-repeated="2"><table:table-cell table:style-name="fill"/><table:table-cell office:value-type="float" office:value="1"/><table:table-cell table:style-name="fill" table:number-columns-repeated="16382"/></table:table-row>)"
            R"(<table:table-row table:style-name="ro" table:number-rows-repeated="1048574"><table:table-cell table:style-name="fill" table:number-columns-repeated="16384"/></table:table-row>)"
            R"(<table:table-row table:number-rows-repeated="99999999"><table:table-cell table:number-columns-repeated="99999999"/></table:table-row>)"),
      styles));
  const Sheet& s = wb.sheets[0];
  // Two of the four are the values in column B. The other two are the filled cells of column A,
  // kept because they lie inside that area; the 16382 filled cells to the right of each value are
  // not built.
  EXPECT_EQ(s.cells.size(), 4u);  // A1:B2
  EXPECT_EQ(testing::importedStyle(wb, 1, 0), R"({"bgColor":"#FF0000"})");
  // The row style is also repeated over the 1048574 empty rows, and the column style over 16384
  // columns, yet only the two rows and two columns of that area are stored.
  EXPECT_EQ(s.rows.size(), 2u);
  // Lengths convert at 96 pixels to the inch, so 0.5in is 48 here and the 1in column below is 96.
  // Looking at row index 1 shows that the repeated row gets its height as well.
  EXPECT_EQ(s.rows.at(1).height, 48);
  EXPECT_EQ(s.columns.size(), 2u);
  EXPECT_EQ(s.columns.at(0).width, 96);
}

// Each kind of refusal has its own message, and the full wording is compared because it is what
// the importer reports. The number case also shows that the sheet's name is part of the message.
TEST(OdsReaderTest, BadFilesAreRefusedWithTheirReason) {
  // Here content.xml is not XML at all, as with really encrypted content. The expected password
  // message thus depends on the manifest's encryption-data being noticed before a parse error is
  // reported.
  ZipWriter encrypted;
  encrypted.add("mimetype", "application/vnd.oasis.opendocument.spreadsheet", false);
  encrypted.add("META-INF/manifest.xml", "<manifest><file-entry><encryption-data/></file-entry></manifest>");
  encrypted.add("content.xml", "\x01\x02");
  // One cell element stands for 1000000 x 1000 = 1,000,000,000 cells, far above the limit of
  // 5,000,000 named in the expected message.
  const std::string tooMany = odsWith(table(
      R"(<table:table-row table:number-rows-repeated="1000000"><table:table-cell table:number-columns-repeated="1000" office:value-type="float" office:value="1"/></table:table-row>)"));
  struct Case {
    std::string bytes;
    std::string message;
  } cases[] = {
      {odsWith(table(""), "", "", "application/vnd.oasis.opendocument.text"), "This file is not a spreadsheet this program can read."},
      {encrypted.finish(), "This workbook is password-protected and cannot be imported."},
      {odsWith(R"(<table:table table:name="S"><table:table-row>)"), "The workbook is damaged (content.xml: mismatched tag at line 1)."},
      {odsWith(table(R"(<table:table-row><table:table-cell office:value-type="float" office:value="x"/></table:table-row>)")),
       "The workbook is damaged (content.xml: bad number in S)."},
      {tooMany, "This workbook has too many cells to import (over 5,000,000)."},
  };
  for (const auto& c : cases) EXPECT_EQ(testing::importRefusal(c.bytes), c.message);
  // Shows that the refusal above comes from counting the repeats, since the package itself is
  // under 2 KB.
  EXPECT_LT(tooMany.size(), 2048u);

  // The document type declares an external entity that points to a local file. The import must
  // stop at the declaration itself, so the entity is never expanded. Only part of the message is
  // compared, because the rest is not what matters here.
  ZipWriter doctype;
  doctype.add("mimetype", "application/vnd.oasis.opendocument.spreadsheet", false);
  doctype.add("content.xml", R"(<!DOCTYPE x [<!ENTITY e SYSTEM "file:///etc/passwd">]><x>&e;</x>)");
  EXPECT_NE(testing::importRefusal(doctype.finish()).find("document type declarations are not allowed"), std::string::npos);
}

// A damaged content.xml is refused with the parser's reason and line, wherever the damage falls: in a
// cell's text, in a tag, or at the end of a stream cut short.
TEST(OdsReaderTest, MalformedContentIsRefusedWithItsReason) {
  const std::string head = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<office:document-content" +
                           std::string(kNamespaces) +
                           "><office:body><office:spreadsheet><table:table table:name=\"S\">";
  const std::string tail = "</table:table></office:spreadsheet></office:body></office:document-content>";
  // The literal is split after \x9F on purpose: the next letter, e, is a hex digit, and in one
  // piece the compiler would read it as part of the escape.
  const std::string row =
      "<table:table-row><table:table-cell office:value-type=\"string\"><text:p>Gr\xC3\xB6\xC3\x9F"
      "e &amp; more</text:p></table:table-cell>"
      R"(<table:table-cell office:value-type="float" office:value="1"/></table:table-row>)";
  struct Case {
    std::string content;
    std::string message;
  } cases[] = {
      {head + row, "no element found at line 2"},  // unclosed elements
      {head + "<table:table-row><table:table-cell office:value-type=\"string\"><text:p>a &nbsp; b</text:p>" +
           tail,
       "undefined entity at line 2"},
      {head + "<table:table-row><table:table-cell office:value-type=\"string\"><text:p>a</text:span>" + tail,
       "mismatched tag at line 2"},
      {head +
           "<table:table-row><table:table-cell office:value-type=float "
           "office:value=\"1\"/></table:table-row>" +
           tail,
       "not well-formed (invalid token) at line 2"},
      {head + "<table:table-row><table:table-cell office:value-type=\"string\"><text:p>a" +
           std::string(1, '\0') + "b</text:p></table:table-cell></table:table-row>" + tail,
       "not well-formed (invalid token) at line 2"},
      {head + row + "\n" + row + "\n" + row.substr(0, 40), "unclosed token at line 4"},  // cut inside a tag
      {head + row + row.substr(0, row.find("\xC3\x9F") + 1),
       "partial character at line 2"},  // inside a character
  };
  // The package is put together by hand because odsWith would wrap the content and add closing
  // tags, which would change the damage being tested.
  for (const Case& c : cases) {
    ZipWriter zip;
    zip.add("mimetype", "application/vnd.oasis.opendocument.spreadsheet", false);
    zip.add("content.xml", c.content);
    // Each content begins with `head`, so on failure only the part that differs between cases is
    // printed.
    EXPECT_EQ(testing::importRefusal(zip.finish()),
              "The workbook is damaged (content.xml: " + c.message + ").")
        << c.content.substr(head.size());
  }
}

// Files LibreOffice wrote (from cells.fods and texts.csv beside them), read to the last detail: repeated
// rows and cells, merged and covered cells, paragraphs with spans, spaces, tabs and links, dates, times,
// percentages, currencies, booleans, error and text formulas, a second sheet. The facts are what this
// reader has always made of the files.
TEST(OdsReaderTest, LibreOfficeCellsReadToTheLastDetail) {
  // The expected date values are UTC milliseconds. For example, C1's 1709214300000 is 29 February
  // 2024 at 13:45, and B1 is midnight of the same day.
  ZoneScope zone("UTC");
  const ImportedWorkbook wb =
      readForeignWorkbook(testing::readTestData("tests/fixtures/spreadsheets/cells.ods"));
  // Formula cells are listed by formula and without a value, including those that give an error,
  // such as 1/0. G1 has a time format and is therefore a date value, unlike the unformatted
  // duration in the earlier test: -2208975300000 is 1 January 1900 at 03:45, which is 51 hours 45
  // minutes after 30 December 1899.
  const std::map<std::string, std::string> expected{
      {"1:Cells", "sheet"},
      {"1:Cells column A", "85"},
      {"1:Cells column B", "85"},
      {"1:Cells column C", "85"},
      {"1:Cells column D", "85"},
      {"1:Cells column E", "85"},
      {"1:Cells column F", "85"},
      {"1:Cells column G", "85"},
      {"1:Cells merge A12:B13", "merged"},
      {"1:Cells row 10", "38"},
      {"1:Cells row 11", "38"},
      {"1:Cells row 9", "38"},
      {"1:Cells!A1 value", "\"Total  duenow\nline two & <more> link\""},
      {"1:Cells!A12 value", "\"merged\""},
      {"1:Cells!A2 value", "1.5"},
      {"1:Cells!A3 style", "{\"bold\":true}"},
      {"1:Cells!A3 value", "\"same\""},
      {"1:Cells!A4 style", "{\"bold\":true}"},
      {"1:Cells!A4 value", "\"same\""},
      {"1:Cells!A5 style", "{\"bold\":true}"},
      {"1:Cells!A5 value", "\"same\""},
      {"1:Cells!A6 value", "7"},
      {"1:Cells!A7 value", "7"},
      {"1:Cells!A8 value", "7"},
      {"1:Cells!B1 style", "{\"numberFormat\":\"yyyy-mm-dd\"}"},
      {"1:Cells!B1 value", "1709164800000"},
      {"1:Cells!B2 value", "2"},
      {"1:Cells!B3 value", "7"},
      {"1:Cells!B4 value", "7"},
      {"1:Cells!B5 value", "7"},
      {"1:Cells!B6 value", "7"},
      {"1:Cells!B7 value", "7"},
      {"1:Cells!B8 value", "7"},
      {"1:Cells!C1 style", "{\"numberFormat\":\"d/m/yyyy hh:mm\"}"},
      {"1:Cells!C1 value", "1709214300000"},
      {"1:Cells!C12 value", "\"Größe – 日本 😀\""},
      {"1:Cells!C13 value", "\"  two leading spaces\""},
      {"1:Cells!C2 formula", "SUM(A2:B2)"},
      {"1:Cells!C3 value", "7"},
      {"1:Cells!C4 value", "7"},
      {"1:Cells!C5 value", "7"},
      {"1:Cells!C6 value", "7"},
      {"1:Cells!C7 value", "7"},
      {"1:Cells!C8 value", "7"},
      {"1:Cells!D1 style", "{\"numberFormat\":\"0.0%\"}"},
      {"1:Cells!D1 value", "0.125"},
      {"1:Cells!D2 formula", "1/0"},
      {"1:Cells!D3 value", "7"},
      {"1:Cells!D4 value", "7"},
      {"1:Cells!D5 value", "7"},
      {"1:Cells!E1 style", "{\"numberFormat\":\"#,##0.00 \\\"€\\\"\"}"},
      {"1:Cells!E1 value", "1234.5"},
      {"1:Cells!E2 formula", "NA()"},
      {"1:Cells!E3 value", "7"},
      {"1:Cells!E4 value", "7"},
      {"1:Cells!E5 value", "7"},
      {"1:Cells!F1 style", "{\"numberFormat\":\"\\\"TRUE\\\";\\\"TRUE\\\";\\\"FALSE\\\"\"}"},
      {"1:Cells!F1 value", "TRUE"},
      {"1:Cells!F2 formula", "CONCATENATE(\"a\",\"b\")"},
      {"1:Cells!G1 style", "{\"numberFormat\":\"[hh]:mm\"}"},
      {"1:Cells!G1 value", "-2208975300000"},
      {"1:Cells!G2 formula", "A2>1"},
      {"1:Cells!G2 style", "{\"numberFormat\":\"\\\"TRUE\\\";\\\"TRUE\\\";\\\"FALSE\\\"\"}"},
      {"2:Other sheet", "sheet"},
      {"2:Other sheet column A", "85"},
      {"2:Other sheet!A1 formula", "Cells!A2*2"},
  };
  // The maps are compared as a whole, so a fact too many fails just as a missing one does. Cells
  // without a style entry above are thereby checked to have none.
  EXPECT_EQ(testing::workbookFacts(wb), expected);

  // LibreOffice keeps tabs, runs of spaces and line breaks of texts it read from CSV (texts.csv).
  const std::map<std::string, std::string> texts{
      {"1:texts", "sheet"},
      {"1:texts column A", "40"},
      {"1:texts column B", "98"},
      {"1:texts column C", "52"},
      {"1:texts column D", "65"},
      {"1:texts column E", "113"},
      {"1:texts!A1 value", "\"a\tb\""},
      {"1:texts!B1 value", "\"  two leading\""},
      {"1:texts!C1 value", "\"x  y  z\""},
      {"1:texts!D1 value", "\"line one\nline two\""},
      {"1:texts!E1 value", "\"tab\tand  spaces\""},
  };
  // No style facts are listed for this file, so its cells must come out unstyled. No time zone is
  // needed for it, as it holds only texts; the scope set above is still in force anyway.
  EXPECT_EQ(testing::workbookFacts(
                readForeignWorkbook(testing::readTestData("tests/fixtures/spreadsheets/texts.ods"))),
            texts);
}

}  // namespace
}  // namespace vg
