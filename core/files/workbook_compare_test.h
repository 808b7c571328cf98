// Test support for the workbook readers and writers: an imported workbook as readable facts
// ("1:Sales!B2 value" -> "1709251200000"), the facts in which two imports of the same source differ (one
// line each), and small accessors. Included by *_test.cpp files.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "core/files/workbook_import.h"
#include "core/model/cell_style.h"
#include "core/support/js_number.h"

namespace vg::testing {

inline std::string columnName(int32_t col) {
  std::string out;
  for (int64_t c = static_cast<int64_t>(col) + 1; c > 0; c = (c - 1) / 26)
    out.insert(out.begin(), static_cast<char>('A' + (c - 1) % 26));
  return out;
}

inline std::string cellName(int32_t row, int32_t col) { return columnName(col) + std::to_string(row + 1); }

inline std::string valueFact(const CellValue& v) {
  if (v.isEmpty()) return "empty";
  if (const double* n = v.ifNumber()) {
    std::string out;
    js::appendNumber(out, *n);
    return out;
  }
  if (const bool* b = v.ifBool()) return *b ? "TRUE" : "FALSE";
  return "\"" + v.text() + "\"";
}

inline std::map<std::string, std::string> workbookFacts(const ImportedWorkbook& wb) {
  std::map<std::string, std::string> facts;
  for (size_t i = 0; i < wb.sheets.size(); ++i) {
    const Sheet& s = wb.sheets[i];
    const std::string sheet = std::to_string(i + 1) + ":" + s.name;
    facts[sheet] = "sheet";
    for (const auto& e : s.cells) {
      const std::string at = sheet + "!" + cellName(static_cast<int32_t>(keyRow(e.key)), static_cast<int32_t>(keyCol(e.key)));
      if (!e.value.value.isEmpty()) facts[at + " value"] = valueFact(e.value.value);
      if (e.value.formula()) facts[at + " formula"] = *e.value.formula();
      if (auto st = e.value.styleIndex()) facts[at + " style"] = styleKey(wb.styles[static_cast<size_t>(*st)]);
    }
    for (const auto& [col, info] : s.columns) facts[sheet + " column " + columnName(col)] = std::to_string(static_cast<int>(info.width));
    for (const auto& [row, info] : s.rows) facts[sheet + " row " + std::to_string(row + 1)] = std::to_string(static_cast<int>(info.height));
    if (s.mergedCells) {
      for (const MergedRange& m : *s.mergedCells)
        facts[sheet + " merge " + cellName(m.startRow, m.startCol) + ":" + cellName(m.endRow, m.endCol)] = "merged";
    }
    if (s.frozenRows || s.frozenCols)
      facts[sheet + " frozen"] = std::to_string(s.frozenRows) + " rows, " + std::to_string(s.frozenCols) + " columns";
  }
  return facts;
}

// "<fact>: <a> | <b>" for every fact the two workbooks do not share ("-" where one has none).
inline std::vector<std::string> workbookDifferences(const ImportedWorkbook& a, const ImportedWorkbook& b) {
  const auto fa = workbookFacts(a), fb = workbookFacts(b);
  std::map<std::string, std::pair<std::string, std::string>> all;
  for (const auto& [k, v] : fa) all[k].first = v;
  for (const auto& [k, v] : fb) all[k].second = v;
  std::vector<std::string> out;
  for (const auto& [k, v] : all) {
    if (v.first != v.second)
      out.push_back(k + ": " + (v.first.empty() ? "-" : v.first) + " | " + (v.second.empty() ? "-" : v.second));
  }
  return out;
}

// The facts in which `b` differs from `a` beyond the `expected` ones: a fact named there with a "|" in its
// text must differ exactly so, one named with a reason alone may differ in any way.
inline std::vector<std::string> unexpectedDifferences(const ImportedWorkbook& a, const ImportedWorkbook& b,
                                                      const std::map<std::string, std::string>& expected) {
  std::vector<std::string> out;
  for (const std::string& line : workbookDifferences(a, b)) {
    const std::string fact = line.substr(0, line.find(": "));
    auto it = expected.find(fact);
    if (it == expected.end() || (it->second.find('|') != std::string::npos && line != fact + ": " + it->second))
      out.push_back(line);
  }
  return out;
}

inline const Cell* importedCell(const ImportedWorkbook& wb, int row, int col, size_t sheet = 0) {
  return wb.sheets[sheet].cells.find(packKey(row, col));
}

// The style of a cell as its key text; "none" without one.
inline std::string importedStyle(const ImportedWorkbook& wb, int row, int col) {
  const Cell* c = importedCell(wb, row, col);
  if (!c || !c->styleIndex()) return "none";
  return styleKey(wb.styles[static_cast<size_t>(*c->styleIndex())]);
}

// Why the bytes are not imported; "(read)" when they are.
inline std::string importRefusal(const std::string& bytes) {
  try {
    readForeignWorkbook(bytes);
  } catch (const std::exception& e) {
    return e.what();
  }
  return "(read)";
}

// A formula at (row, col) whose result spilled over the given cells, as the calculation leaves it.
inline void addSpill(Sheet& sheet, int32_t row, int32_t col, const std::string& formula,
                     const std::vector<std::pair<int32_t, int32_t>>& filled) {
  Cell anchor;
  anchor.setFormula(formula);
  anchor.setComputedValue(CellValue(1.0));
  sheet.cells.set(packKey(row, col), anchor);
  for (const auto& [r, c] : filled) {
    Cell part;
    part.setSpilledFrom(packKey(row, col));
    part.setComputedValue(CellValue(2.0));
    sheet.cells.set(packKey(r, c), part);
  }
}

}  // namespace vg::testing
