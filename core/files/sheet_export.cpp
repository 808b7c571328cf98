/*
 * Turns a sheet's stored cells into the list that file writers walk, along with the ranges that
 * spilling formulas fill. It also converts timestamps to day serials and appends escaped XML to a
 * caller's string. The list points into the sheet, which must outlive it unchanged.
 */
#include "core/files/sheet_export.h"

#include <algorithm>
#include <cmath>

#include "core/files/workbook_import.h"
#include "core/files/xml_writer.h"
#include "core/files/xlsx_writer.h"

namespace vg {

SheetCells sheetCells(const Sheet& sheet) {
  SheetCells out;
  out.cells.reserve(sheet.cells.size());
  for (const auto& e : sheet.cells) {
    const auto row = static_cast<int32_t>(keyRow(e.key));
    const auto col = static_cast<int32_t>(keyCol(e.key));
    out.cells.push_back({row, col, &e.value});
    out.lastRow = std::max(out.lastRow, row);
    out.lastCol = std::max(out.lastCol, col);
    if (auto from = e.value.spilledFrom()) {
      const auto fr = static_cast<int32_t>(keyRow(*from)), fc = static_cast<int32_t>(keyCol(*from));
      // Starts as the formula's own cell and grows with each spilled cell, in whatever order they
      // come: B2 spilling to B3 and B4 ends as B2:B4.
      ForeignRange& r = out.spills.try_emplace(*from, ForeignRange{fr, fc, fr, fc}).first->second;
      r.lastRow = std::max(r.lastRow, row);
      r.lastCol = std::max(r.lastCol, col);
    }
  }
  // A sheet read from a file or filled row by row already holds its cells in this order.
  const auto byPosition = [](const ExportCell& a, const ExportCell& b) {
    return a.row != b.row ? a.row < b.row : a.col < b.col;
  };
  if (!std::is_sorted(out.cells.begin(), out.cells.end(), byPosition))
    std::sort(out.cells.begin(), out.cells.end(), byPosition);
  return out;
}

double exportedNumber(double value, bool dateFormat) {
  // Smaller numbers are taken as day serials already and stay as they are.
  if (dateFormat && std::abs(value) > kLargestDaySerial) return serialFromTimestamp(value);
  return value;
}

void appendXmlText(std::string& out, std::string_view text) { appendXmlEscaped(out, text, false, false); }

void appendXmlAttribute(std::string& out, std::string_view name, std::string_view value) {
  out += ' ';
  out += name;
  out += "=\"";
  appendXmlEscaped(out, value, true, false);
  out += '"';
}

}  // namespace vg
