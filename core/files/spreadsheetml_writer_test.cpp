/*
 * Takes an imported workbook, adds further cells, a spill and a merge, writes it as SpreadsheetML,
 * reads that back and compares the two, so the reader is part of what is tested.
 */
#include "core/files/spreadsheetml_writer.h"

#include <gtest/gtest.h>

#include "core/files/workbook_compare_test.h"
#include "core/files/workbook_import.h"
#include "core/support/test_data.h"
#include "core/support/zone_test_support.h"

namespace vg {
namespace {

// What goes out comes back: values, formulas, styles (styled blanks too), sizes, merges, spills.
TEST(SpreadsheetMlWriterTest, RoundTripKeepsValuesFormulasStylesSizesMergesAndSpills) {
  // The document holds local times without a zone, so dates are checked in UTC and in a zone with
  // an offset.
  for (const char* tz : {"UTC", "America/New_York"}) {
    ZoneScope zone(tz);
    ImportedWorkbook first = readForeignWorkbook(testing::readTestData("tests/fixtures/spreadsheets/styled.ods"));
    Sheet& s = first.sheets[0];
    testing::addSpill(s, 9, 0, "SEQUENCE(2,2)", {{9, 1}, {10, 0}, {10, 1}});
    s.cells.set(packKey(11, 0), Cell(std::string("  two  spaces\tand\nlines <&> \"q\"")));
    Cell refs;
    refs.setFormula("SUM('Q 1'!C2:C3,$A$1,A:A,2:2)&\"R1C1\"");
    s.cells.set(packKey(11, 2), refs);
    CellStyle time;
    time.set<StyleMember::numberFormat>(std::string("yyyy-mm-dd hh:mm:ss"));
    first.styles.push_back(time);
    Cell when(CellValue(localtime::fromLocal(2024, 6, 14, 9, 30, 15)));
    when.setStyleIndex(static_cast<int32_t>(first.styles.size() - 1));
    s.cells.set(packKey(12, 0), when);
    Cell boolean(CellValue(false));
    s.cells.set(packKey(12, 1), boolean);
    s.mergedCells->push_back({14, 1, 16, 3});
    // Row 15, column 2 is C16, inside the merge B15:D17 added above; its 9 is the one value
    // expected to be lost.
    s.cells.set(packKey(15, 2), Cell(CellValue(9.0)));

    const ImportedWorkbook again = readForeignWorkbook(writeSpreadsheetMl(first.sheets, first.styles));
    // A cell a merge covers has no place in the format.
    const std::vector<std::string> expected{"1:Sales!C16 value: 9 | -"};
    EXPECT_EQ(testing::workbookDifferences(first, again), expected) << tz;
    // The quoted text R1C1 must not be converted like a reference, and whole columns and rows must
    // return as written.
    EXPECT_EQ(again.sheets[0].cells.find(packKey(11, 2))->formula(), *refs.formula());
  }
}

}  // namespace
}  // namespace vg
