// Differential check against LibreOffice Calc for the math, logical and information functions that
// every spreadsheet shares. The expected results are in testdata/math_libreoffice.tsv, produced once by
// bench/libreoffice/make_math_table.sh; cases where this program deliberately differs are listed in
// that file's header and not compared.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "core/formula/formula_test_support.h"

namespace vg {
namespace {

namespace fs = std::filesystem;

// The table beside this file: found through VG_SOURCE_DIR (set by CTest), else from this file's path.
fs::path tablePath() {
  const fs::path relative = "core/functions/testdata/math_libreoffice.tsv";
  if (const char* root = std::getenv("VG_SOURCE_DIR")) return fs::path(root) / relative;
  fs::path here = fs::path(__FILE__).parent_path();
  for (fs::path candidate : {here / "testdata/math_libreoffice.tsv", fs::path(relative)}) {
    if (fs::exists(candidate)) return candidate;
  }
  return here.lexically_normal().relative_path() / "testdata/math_libreoffice.tsv";
}

struct Row {
  std::string formula;
  std::string kind;
  std::string value;
};

struct Table {
  std::vector<std::pair<std::string, double>> cells;  // what the formulas read
  std::vector<Row> rows;
};

Table readTable() {
  std::ifstream in(tablePath());
  Table table;
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream fields(line);
    if (line[0] == '@') {
      std::string ref, value;
      std::getline(fields, ref, '\t');
      std::getline(fields, value);
      table.cells.emplace_back(ref.substr(1), std::stod(value));
      continue;
    }
    Row row;
    std::getline(fields, row.formula, '\t');
    std::getline(fields, row.kind, '\t');
    std::getline(fields, row.value);
    table.rows.push_back(row);
  }
  return table;
}

// LibreOffice prints 15 significant digits.
bool sameNumber(double got, double expected) {
  return std::fabs(got - expected) <= 1e-14 * std::max(1.0, std::fabs(expected));
}

TEST(MathLibreOffice, SharedResultsAgree) {
  Table table = readTable();
  ASSERT_FALSE(table.rows.empty()) << "table not found or empty: " << tablePath();
  TestBook book;
  for (const auto& [ref, value] : table.cells) book.set(ref, value);
  for (const Row& row : table.rows) {
    CellValue got = book.eval(row.formula);
    SCOPED_TRACE("=" + row.formula + " gave " + testing::PrintToString(got) + ", LibreOffice " + row.value);
    if (row.kind == "number") {
      ASSERT_TRUE(got.isNumber());
      EXPECT_TRUE(sameNumber(got.number(), std::stod(row.value)));
    } else if (row.kind == "boolean") {
      EXPECT_EQ(got, CellValue(row.value == "TRUE"));
    } else if (row.kind == "text") {
      EXPECT_EQ(got, CellValue(row.value));
    } else if (row.value.rfind("Err:", 0) == 0) {
      EXPECT_TRUE(got.isError());  // LibreOffice's own code for an invalid argument
    } else {
      EXPECT_EQ(got, CellValue(row.value));
    }
  }
}

}  // namespace
}  // namespace vg
