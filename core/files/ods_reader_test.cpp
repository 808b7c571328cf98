#include "core/files/ods_reader.h"

#include <gtest/gtest.h>

#include "core/files/workbook_compare_test.h"
#include "core/files/workbook_import.h"
#include "core/files/xlsx_reader.h"
#include "core/files/zip_archive.h"
#include "core/support/test_data.h"
#include "core/support/zone_test_support.h"

namespace vg {
namespace {

TEST(OdsReaderTest, LibreOfficeWorkbookMatchesItsXlsxTwin) {
  ZoneScope zone("UTC");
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
      {"1:Sales!B2 style", "xlsx valign"},
      {"1:Sales!B3 style", "xlsx valign"},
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
  std::vector<std::string> unexpected;
  for (const std::string& line : testing::workbookDifferences(xlsx, ods)) {
    const std::string fact = line.substr(0, line.find(": "));
    auto it = expected.find(fact);
    if (it == expected.end() || (it->second.find('|') != std::string::npos && line != fact + ": " + it->second))
      unexpected.push_back(line);
  }
  EXPECT_EQ(unexpected, std::vector<std::string>{});
  // The styles that differ only by what LibreOffice's XLSX adds.
  const Sheet& sales = ods.sheets[0];
  EXPECT_EQ(styleKey(ods.styles[*sales.cells.find(packKey(0, 0))->styleIndex()]),
            R"({"bold":true,"italic":true,"fontSize":14,"textColor":"#1F4E79","bgColor":"#FFFF00","align":"center","valign":"middle","borderBottom":{"width":2,"color":"#1F4E79","style":"solid"}})");
  EXPECT_EQ(styleKey(ods.styles[*sales.cells.find(packKey(1, 0))->styleIndex()]),
            R"({"wrap":true,"borderTop":{"width":1,"color":"#000000","style":"dashed"},"borderRight":{"width":1,"color":"#FF0000","style":"solid"},"borderBottom":{"width":1,"color":"#000000","style":"dotted"},"borderLeft":{"width":1,"color":"#000000","style":"solid"}})");
  EXPECT_EQ(sales.cells.find(packKey(2, 1))->value, CellValue(localtime::fromLocal(1900, 0, 15)));
}

}  // namespace
}  // namespace vg
