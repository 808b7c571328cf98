#include "core/files/sheet_export.h"

#include <algorithm>
#include <cmath>

#include "core/files/workbook_import.h"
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
      ForeignRange& r = out.spills.try_emplace(*from, ForeignRange{fr, fc, fr, fc}).first->second;
      r.lastRow = std::max(r.lastRow, row);
      r.lastCol = std::max(r.lastCol, col);
    }
  }
  std::sort(out.cells.begin(), out.cells.end(), [](const ExportCell& a, const ExportCell& b) {
    return a.row != b.row ? a.row < b.row : a.col < b.col;
  });
  return out;
}

double exportedNumber(double value, bool dateFormat) {
  if (dateFormat && std::abs(value) > kLargestDaySerial) return serialFromTimestamp(value);
  return value;
}

void appendXmlText(std::string& out, std::string_view text, bool attribute) {
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        if (attribute) {
          out += "&quot;";
        } else {
          out += c;
        }
        break;
      case '\n':
        out += attribute ? "&#10;" : "\n";
        break;
      case '\r':
        out += "&#13;";
        break;
      case '\t':
        out += attribute ? "&#9;" : "\t";
        break;
      default:
        if (static_cast<unsigned char>(c) < 0x20) break;  // no XML 1.0 document can hold it
        out += c;
    }
  }
}

}  // namespace vg
