#include "core/files/import_dataset.h"

#include <gtest/gtest.h>

#include "core/model/number_format.h"
#include "core/support/clock.h"
#include "core/support/js_number.h"

namespace vg {
namespace {

using Row = DatasetRow;
const DatasetValue null;

TEST(ParseCSVDataset, Shapes) {
  struct Case {
    std::string name, text;
    std::vector<std::string> headers;
    std::vector<Row> rows;
  };
  const double day = parseInputValue("2024-01-15").number();
  const std::vector<Case> cases = {
      {"a.csv", "Name,Qty\nA,1\nB", {"Name", "Qty"}, {{"A", 1.0}, {"B", null}}},
      {"a.csv", "", {"Column 1"}, {}},
      {"a.csv",
       "x\ny,z,TRUE",
       {"x", "Column 2", "Column 3"},
       {{"y", "z", "TRUE"}}},  // padded to the widest row
      // A header that reads as a number or a date is typed first.
      {"a.csv", "2024,2024-01-15,,false", {"2024", js::numberToString(day), "Column 3", "FALSE"}, {}},
      {"a.tsv", "a,b\tc\n1\t2", {"a,b", "c"}, {{1.0, 2.0}}},
      {"a.txt", "a\tb\n1\t2", {"a", "b"}, {{1.0, 2.0}}},  // a tab line without commas is split at tabs
      // The extent is that of the cells: empty fields and rows of them past it add nothing, but a field
      // of blanks is a cell (without value) and widens it.
      {"a.csv", "Name,Qty\nA,1,,\n,,\n,\n", {"Name", "Qty"}, {{"A", 1.0}}},
      {"a.csv",
       "Name,Qty\nA,1\n,,\n, ,,  \n,\n",
       {"Name", "Qty", "Column 3", "Column 4"},
       {{"A", 1.0, null, null}, {null, null, null, null}, {null, null, null, null}}},
      {"a.csv", ",,\n,x", {"Column 1", "Column 2"}, {{null, "x"}}},
  };
  for (const Case& c : cases) {
    const ImportDataset d = parseCSVDataset(c.text, c.name);
    EXPECT_EQ(d.sourceName, c.name);
    EXPECT_EQ(d.headers, c.headers) << c.text;
    EXPECT_EQ(d.rows, c.rows) << c.text;
  }
}

// Rows live in shared blocks: appends go into a row's room or move the row, shrinking clears what a later
// growth would show again, and a cleared table filled afresh (as the wizard refills it after each edit)
// holds only the new rows, also where rows are longer than the blocks it kept.
TEST(DatasetRows, RowsKeepTheirValuesThroughAppendsMovesAndReuse) {
  DatasetRows rows;
  DatasetRows::Row first = rows.addRow(2, 1);
  first[0] = 1.0;
  first[1] = 2.0;
  rows.push_back({"a"});
  rows.addRow(0);
  rows.appendToRow(0, 3.0);  // into its room
  rows.appendToRow(1, "b");  // no room: the row moves
  rows.appendToRow(0, 4.0);  // room used up: the row moves
  rows.resizeRow(2, 2);
  EXPECT_EQ(rows, (std::vector<Row>{{1.0, 2.0, 3.0, 4.0}, {"a", "b"}, {null, null}}));
  rows.resizeRow(0, 1);
  rows.resizeRow(0, 3);
  EXPECT_EQ(rows.valueCount(), 7u);
  const DatasetRows copy = rows;
  rows.keepRows([](DatasetRows::ConstRow row) { return row.size() != 2 || row[0] != CellValue(null); });
  rows.reorder({1, 0});
  EXPECT_EQ(rows, (std::vector<Row>{{"a", "b"}, {1.0, null, null}}));
  EXPECT_EQ(copy, (std::vector<Row>{{1.0, null, null}, {"a", "b"}, {null, null}}));

  // Past the first blocks the table takes large ones; a row longer than a block gets one of its own.
  auto rowValues = [](size_t r, size_t width) {
    std::vector<DatasetValue> values;
    for (size_t c = 0; c < width; ++c)
      values.push_back(c % 2 ? DatasetValue("t" + std::to_string(r * 7 + c)) : DatasetValue(double(r + c)));
    return values;
  };
  for (const size_t width : {3u, 5000u, 1u}) {
    rows.clear();
    EXPECT_TRUE(rows.empty());
    const size_t count = width == 5000 ? 30 : 40'000 / width;
    for (size_t r = 0; r < count; ++r) rows.push_back(rowValues(r, width));
    ASSERT_EQ(rows.size(), count);
    for (size_t r = 0; r < count; ++r) {
      const std::vector<DatasetValue> expected = rowValues(r, width);
      ASSERT_TRUE(std::equal(rows[r].begin(), rows[r].end(), expected.begin(), expected.end())) << width << " " << r;
    }
  }
}

TEST(ParseJSONDataset, Shapes) {
  struct Case {
    std::string text;
    std::vector<std::string> headers;
    std::vector<Row> rows;
  };
  const std::vector<Case> cases = {
      {"[]", {}, {}},
      {R"([{"a":1},{"b":true,"a":null},{"c":[1,[2,null]],"a":""},{"a":{"x":1},"a":2.5}])",
       {"a", "b", "c"},
       {{1.0, null, null}, {null, "TRUE", null}, {null, null, "1,2,"}, {2.5, null, null}}},
      {R"([["x",true,null,3],[1,"",false],[]])", {"x", "true", "Column 3", "3"}, {{1.0, null, "FALSE"}, {}}},
      {R"([{"n":{"deep":[1]}}, 7])", {"n"}, {{"[object Object]"}, {null}}},
  };
  for (const Case& c : cases) {
    const ImportDataset d = parseJSONDataset(c.text, "j");
    EXPECT_EQ(d.headers, c.headers) << c.text;
    EXPECT_EQ(d.rows, c.rows) << c.text;
  }
  for (const std::string bad : {R"({"a":1})", "[1,2]", "[[1],2]", "\"x\"", "[null]"}) {
    try {
      parseJSONDataset(bad, "j");
      ADD_FAILURE() << bad;
    } catch (const std::runtime_error& e) {
      EXPECT_STREQ(e.what(), "JSON input must be an array of objects or an array of arrays.") << bad;
    }
  }
  for (const std::string& broken :
       std::vector<std::string>{"[1,", std::string(1000, '[') + std::string(1000, ']')}) {
    try {
      parseJSONDataset(broken, "j");
      ADD_FAILURE() << broken;
    } catch (const ImportCellBudgetError&) {
      ADD_FAILURE() << broken;
    } catch (const std::runtime_error& e) {
      EXPECT_NE(std::string(e.what()), "") << broken;
    }
  }
}

TEST(ParseJSONDataset, BudgetBeforeRows) {
  std::string text = "[[";
  for (int i = 0; i < 2'500'001; ++i) text += "0,";
  text.back() = ']';
  text += ",[";
  for (int i = 0; i < 2'500'000; ++i) text += "0,";
  text.back() = ']';
  text += ']';
  try {
    parseJSONDataset(text, "j");
    FAIL();
  } catch (const ImportCellBudgetError& e) {
    EXPECT_EQ(e.stage(), ImportStage::kPreflight);
  }
}

TEST(DatasetToSheet, HeadersThenRows) {
  FakeClock clock{1'700'000'000'000};
  SheetIdGenerator ids(clock);
  const ImportDataset d{"", {"Name", "", "Qty"}, {{"A", null, 1.0}, {"", "=SUM(1)", "007"}}};
  const Sheet sheet = datasetToSheet(d, ids);
  EXPECT_EQ(sheet.name, "Import");
  auto value = [&](uint32_t r, uint32_t c) -> std::optional<CellValue> {
    const Cell* cell = sheet.cells.find(packKey(r, c));
    return cell ? std::optional<CellValue>(cell->value) : std::nullopt;
  };
  EXPECT_EQ(value(0, 1), CellValue(""));  // an empty header is still written
  EXPECT_EQ(value(1, 1), std::nullopt);
  EXPECT_EQ(value(1, 2), CellValue(1.0));
  EXPECT_EQ(value(2, 0), std::nullopt);
  EXPECT_EQ(value(2, 1), CellValue("=SUM(1)"));  // stored as it is: never a formula, never typed
  EXPECT_FALSE(sheet.cells.find(packKey(2, 1))->hasFormula());
  EXPECT_EQ(value(2, 2), CellValue("007"));
  EXPECT_EQ(sheet.cells.size(), 7u);
  EXPECT_THROW(datasetToSheet(d, ids, 5), ImportCellBudgetError);
}

TEST(ImportBudget, Checks) {
  EXPECT_FALSE(gridExceedsBudget(1000, 5000));
  EXPECT_TRUE(gridExceedsBudget(1000, 5001));
  EXPECT_FALSE(gridExceedsBudget(0, 1e300));
  EXPECT_TRUE(gridExceedsBudget(1e300, 1e300));
  EXPECT_TRUE(gridExceedsBudget(2.5, 1));
  EXPECT_TRUE(gridExceedsBudget(-1, 1));
  EXPECT_EQ(checkWorkbookSize(67'108'864), std::nullopt);
  EXPECT_EQ(checkWorkbookSize(67'108'865), "This workbook is too large to import (over 64 MB).");
  EXPECT_EQ(checkWorkbookCells(5'000'001), "This workbook has too many cells to import (over 5,000,000).");
  EXPECT_EQ(checkImportFileSize(8'388'608), std::nullopt);
  EXPECT_EQ(checkImportFileSize(8'388'609), "This file is too large to import (over 8 MB).");
  EXPECT_EQ(importBudgetMessage(1234567), "This file has too many cells to import (over 1,234,567).");

  struct Ranges final : WorkbookUsedRanges {
    std::vector<std::optional<UsedRange>> ranges;
    size_t sheetCount() const override { return ranges.size(); }
    std::optional<UsedRange> usedRange(size_t i) const override { return ranges[i]; }
  } book;
  book.ranges = {UsedRange{0, 0, 9, 9}, std::nullopt, UsedRange{5, 5, 4, 9}, UsedRange{0, 0, 0, 1}};
  EXPECT_EQ(countWorkbookCells(book), 102);
  book.ranges.push_back(UsedRange{0, 0, 1'048'575, 16'383});
  EXPECT_EQ(countWorkbookCells(book), std::numeric_limits<double>::infinity());

  const ImportDataset d{"", {"a", "b"}, {{1.0, 2.0}, {3.0}}};
  EXPECT_EQ(countDatasetCells(d, 5).cells, 5);
  EXPECT_FALSE(countDatasetCells(d, 5).overBudget);
  EXPECT_TRUE(countDatasetCells(d, 4).overBudget);
}

}  // namespace
}  // namespace vg
