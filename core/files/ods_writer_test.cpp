#include "core/files/ods_writer.h"

#include <gtest/gtest.h>

#include "core/files/ods_reader.h"
#include "core/files/workbook_compare_test.h"
#include "core/files/workbook_import.h"
#include "core/files/zip_archive.h"
#include "core/support/test_data.h"
#include "core/support/zone_test_support.h"

namespace vg {
namespace {

// Styles whose number formats the data styles can say, and one they cannot.
std::vector<CellStyle> formatStyles() {
  std::vector<CellStyle> out;
  for (const char* code : {"#,##0.00", "0.0%", "0.00E+00", "yyyy-mm-dd hh:mm", "h:mm:ss", "[h]:mm",
                           "\"\xE2\x82\xAC\"#,##0.00", "@", "dddd d mmmm yyyy", "[Red]0.00"}) {
    CellStyle s;
    s.set<StyleMember::numberFormat>(std::string(code));
    out.push_back(s);
  }
  return out;
}

// What goes out comes back: values, formulas, styles (styled blanks too), sizes, merges, spills.
TEST(OdsWriterTest, RoundTripKeepsValuesFormulasStylesSizesMergesAndSpills) {
  for (const char* tz : {"UTC", "America/New_York"}) {
    ZoneScope zone(tz);
    ImportedWorkbook first = readForeignWorkbook(testing::readTestData("tests/fixtures/spreadsheets/styled.ods"));
    Sheet& s = first.sheets[0];
    testing::addSpill(s, 9, 0, "SEQUENCE(2)", {{10, 0}});
    s.cells.set(packKey(11, 0), Cell(std::string("  two  spaces\tand\nlines _x0041_ <&>\x01")));
    s.cells.set(packKey(11, 1), Cell(std::string("'Q 1'!A1;]")));
    Cell sheetRef;
    sheetRef.setFormula("SUM('Sales'!C2:C3,Empty!A:A)&\"a;b\\\"c\"");
    s.cells.set(packKey(11, 2), sheetRef);
    const auto base = static_cast<int32_t>(first.styles.size());
    for (const CellStyle& style : formatStyles()) first.styles.push_back(style);
    const double when = localtime::fromLocal(2024, 6, 14, 9, 30);
    const CellValue values[] = {CellValue(1234.5), CellValue(0.25),  CellValue(12345.678), CellValue(when),
                                CellValue(0.75),   CellValue(1.5),   CellValue(-3.0),      CellValue("007"),
                                CellValue(when),   CellValue(-2.5)};
    for (int i = 0; i < 10; ++i) {
      Cell c(values[i]);
      c.setStyleIndex(base + i);
      s.cells.set(packKey(12, i), c);
    }
    s.mergedCells->push_back({14, 1, 16, 3});
    s.cells.set(packKey(15, 2), Cell(CellValue(9.0)));  // a value under a merge stays in its covered cell

    const ImportedWorkbook again = readForeignWorkbook(writeOds(first.sheets, first.styles));
    EXPECT_EQ(again.notes, std::vector<std::string>{});
    const std::vector<std::string> expected{
        // No XML document can hold a control character.
        "1:Sales!A12 value: \"  two  spaces\tand\nlines _x0041_ <&>\x01\" | \"  two  spaces\tand\nlines _x0041_ <&>\"",
        // A sheet name that needs no quotes comes back without them.
        "1:Sales!C12 formula: SUM('Sales'!C2:C3,Empty!A:A)&\"a;b\\\"c\" | SUM(Sales!C2:C3,Empty!A:A)&\"a;b\\\"c\"",
        // A time of day under a time format comes in as the timestamp of that time, as from XLSX.
        "1:Sales!E13 value: 0.75 | " + testing::valueFact(CellValue(localtime::fromLocal(1899, 11, 31, 18))),
        "1:Sales!F13 value: 1.5 | " + testing::valueFact(CellValue(localtime::fromLocal(1900, 0, 1, 12))),
        // "[Red]0.00" is a code the data styles cannot say.
        "1:Sales!J13 style: {\"numberFormat\":\"[Red]0.00\"} | -",
    };
    EXPECT_EQ(testing::workbookDifferences(first, again), expected) << tz;
    ASSERT_TRUE(again.sheets[0].cells.find(packKey(11, 2))->formula());
  }
}

// What a data style makes of a format code, read back by the reader, is the code again.
TEST(OdsWriterTest, DataStylesSayCommonCodesAndLeaveTheRestUnsaid) {
  const std::pair<const char*, bool> cases[] = {
      {"0", true},          {"#,##0", true},        {"0.000", true},          {"0%", true},
      {"0.00E+00", true},   {"mm/dd/yy", true},     {"d-mmm-yy", true},       {"h:mm AM/PM", true},
      {"[h]:mm:ss", true},  {"\"$\"#,##0.00", true}, {"[$\xE2\x82\xAC-407] #,##0.00", true}, {"@", true},
      {"General", false},   {"0;-0", false},        {"[Red]0", false},        {"# ?/?", false},
      {"#,##0,", false},
  };
  for (const auto& [code, said] : cases) EXPECT_EQ(odsDataStyle(code, "N1").has_value(), said) << code;
}

TEST(OdsWriterTest, PackageStartsWithItsStoredMimeType) {
  Sheet sheet = createSheet("1", "S");
  const std::string bytes = writeOds({sheet}, {});
  // Readers find the type at byte 30 (after the first local header) without inflating anything.
  EXPECT_EQ(bytes.substr(30, 8), "mimetype");
  EXPECT_EQ(bytes.substr(38, 46), "application/vnd.oasis.opendocument.spreadsheet");
  const ImportedWorkbook back = readForeignWorkbook(bytes);
  ASSERT_EQ(back.sheets.size(), 1u);
  EXPECT_EQ(back.sheets[0].cells.size(), 0u);
}

// Office programs know the newer functions only under their vendor's prefix; OpenFormula's own keep
// their names, and texts are left alone.
TEST(OdsWriterTest, NewerFunctionsCarryTheirPrefixInTheFile) {
  Sheet sheet = createSheet("1", "S");
  Cell c;
  c.setFormula("CONCAT(\"_xlfn.IFS(\",IFNA(A1,1),STDEV.S(B:B),SUM(1))");
  sheet.cells.set(packKey(0, 0), c);
  const std::string bytes = writeOds({sheet}, {});
  ZipReader zip(bytes);
  const std::string content = zip.readAll("content.xml");
  EXPECT_NE(content.find("table:formula=\"of:=COM.MICROSOFT.CONCAT(&quot;_xlfn.IFS(&quot;;IFNA([.A1];1);"
                         "COM.MICROSOFT.STDEV.S([.B:.B]);SUM(1))\""),
            std::string::npos)
      << content;
  EXPECT_EQ(readForeignWorkbook(bytes).sheets[0].cells.find(packKey(0, 0))->formula(), *c.formula());
}

}  // namespace
}  // namespace vg
