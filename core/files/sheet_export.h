// What the workbook writers share: a sheet's cells in the order files list them with the ranges their
// spilling formulas fill, the number a cell writes under its format, and XML text for formats that take
// characters only as they are.
#pragma once

#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/files/foreign_workbook.h"
#include "core/model/records.h"

namespace vg {

struct ExportCell {
  int32_t row = 0, col = 0;
  const Cell* cell = nullptr;
};

struct SheetCells {
  std::vector<ExportCell> cells;                        // by row, then column
  std::unordered_map<PackedKey, ForeignRange> spills;  // a spilling formula's cell -> the range it fills
  int32_t lastRow = -1, lastCol = -1;                   // of the cells; -1 when there are none
};
SheetCells sheetCells(const Sheet& sheet);

// A cell's number as files hold it: under a date or time format a timestamp (past the last day serial)
// becomes the day serial of its local date and time.
double exportedNumber(double value, bool dateFormat);

// Text escaped for XML; characters XML cannot carry at all are left out.
void appendXmlText(std::string& out, std::string_view text);
// ` name="value"`, the value escaped the same way.
void appendXmlAttribute(std::string& out, std::string_view name, std::string_view value);

}  // namespace vg
