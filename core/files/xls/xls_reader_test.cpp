#include "core/files/xls/xls_reader.h"

#include <gtest/gtest.h>

#include <map>
#include <sstream>

#include "core/files/workbook_import.h"
#include "core/files/xlsx_reader.h"
#include "core/support/test_data.h"
#include "core/support/zone_test_support.h"

namespace vg {
namespace {

std::string valueText(const CellValue& v) {
  if (v.isEmpty()) return "(empty)";
  if (const double* n = v.ifNumber()) {
    std::ostringstream out;
    out.precision(17);
    out << *n;
    return out.str();
  }
  if (const bool* b = v.ifBool()) return *b ? "TRUE" : "FALSE";
  return "\"" + v.text() + "\"";
}

// A style's JSON without a bottom vertical alignment: the binary format cannot tell a cell set to the
// bottom from one left at its default (the bottom), so XLS cells never carry it, while an XLSX writer
// may name it on every cell.
std::string comparableStyle(const ImportedWorkbook& wb, const Cell& c) {
  if (!c.styleIndex()) return "(none)";
  std::string key = styleKey(wb.styles[*c.styleIndex()]);
  for (std::string_view bottom : {",\"valign\":\"bottom\"", "\"valign\":\"bottom\",", "\"valign\":\"bottom\""}) {
    if (auto at = key.find(bottom); at != std::string::npos) key.erase(at, bottom.size());
  }
  return key == "{}" ? "(none)" : key;
}

bool isBare(const ImportedWorkbook& wb, const Cell* c) {
  return c && c->value.isEmpty() && !c->formula() && comparableStyle(wb, *c) == "(none)";
}

// One line per difference between two imports of the same workbook: cell values, formulas, styles,
// column widths, row heights, merges and the frozen split. A cell without value, formula or style counts
// as no cell.
std::vector<std::string> differences(const ImportedWorkbook& a, const ImportedWorkbook& b) {
  std::vector<std::string> out;
  if (a.sheets.size() != b.sheets.size()) {
    out.push_back("sheet count " + std::to_string(a.sheets.size()) + " vs " + std::to_string(b.sheets.size()));
    return out;
  }
  const auto styleText = comparableStyle;
  for (size_t i = 0; i < a.sheets.size(); ++i) {
    const Sheet& x = a.sheets[i];
    const Sheet& y = b.sheets[i];
    const std::string at = x.name + "!";
    if (x.name != y.name) out.push_back("sheet " + std::to_string(i) + " name " + x.name + " vs " + y.name);
    std::map<std::pair<uint32_t, uint32_t>, std::pair<const Cell*, const Cell*>> cells;
    for (const auto& [key, cell] : x.cells) cells[{keyRow(key), keyCol(key)}].first = &cell;
    for (const auto& [key, cell] : y.cells) cells[{keyRow(key), keyCol(key)}].second = &cell;
    for (const auto& [pos, pair] : cells) {
      const std::string where = at + "R" + std::to_string(pos.first + 1) + "C" + std::to_string(pos.second + 1);
      auto [p, q] = pair;
      if (isBare(a, p)) p = nullptr;
      if (isBare(b, q)) q = nullptr;
      if (!p && !q) continue;
      if (!p || !q) {
        out.push_back(where + (p ? " only in the first" : " only in the second"));
        continue;
      }
      if (!(p->value == q->value)) out.push_back(where + " value " + valueText(p->value) + " vs " + valueText(q->value));
      if (p->formula() != q->formula()) out.push_back(where + " formula " + p->formula().value_or("") + " vs " + q->formula().value_or(""));
      if (styleText(a, *p) != styleText(b, *q)) out.push_back(where + " style " + styleText(a, *p) + " vs " + styleText(b, *q));
    }
    for (const auto& [col, info] : x.columns) {
      if (!y.columns.count(col) || y.columns.at(col).width != info.width)
        out.push_back(at + "column " + std::to_string(col) + " width differs");
    }
    for (const auto& [col, info] : y.columns) {
      if (!x.columns.count(col)) out.push_back(at + "column " + std::to_string(col) + " only in the second");
    }
    for (const auto& [row, info] : x.rows) {
      if (!y.rows.count(row) || y.rows.at(row).height != info.height)
        out.push_back(at + "row " + std::to_string(row) + " height differs");
    }
    for (const auto& [row, info] : y.rows) {
      if (!x.rows.count(row)) out.push_back(at + "row " + std::to_string(row) + " only in the second");
    }
    if (x.mergedCells != y.mergedCells) out.push_back(at + "merges differ");
    if (x.frozenRows != y.frozenRows || x.frozenCols != y.frozenCols) out.push_back(at + "frozen split differs");
  }
  return out;
}

std::string joined(const std::vector<std::string>& lines) {
  std::string out;
  for (const auto& l : lines) out += l + "\n";
  return out;
}

TEST(XlsReaderTest, LibreOfficeXlsImportsAsItsXlsxTwin) {
  for (const char* zone : {"UTC", "America/New_York"}) {
    ZoneScope scope(zone);
    const ImportedWorkbook xls = readForeignWorkbook(testing::readTestData("tests/fixtures/spreadsheets/styled.xls"));
    const ImportedWorkbook xlsx =
        readForeignWorkbook(testing::readTestData("tests/fixtures/spreadsheets/styled.xlsx"));
    EXPECT_EQ(joined(differences(xls, xlsx)), "") << zone;
    ASSERT_EQ(xls.sheets.size(), 2u);
    // Sanity that the comparison saw the styled workbook at all.
    EXPECT_EQ(xls.sheets[0].cells.find(packKey(3, 3))->formula(), "1/0");
    EXPECT_EQ(xls.sheets[0].columns.at(0).width, 111);
  }
}

}  // namespace
}  // namespace vg
