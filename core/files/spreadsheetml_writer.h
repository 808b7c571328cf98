// Writes the whole workbook as one SpreadsheetML 2003 document: a style per style in use (font, interior,
// alignment, borders with line style and weight, number format code), and per sheet its columns and rows
// (sizes in points) and cells from A1 to its last used cell (typed data, R1C1 formulas with their last
// results, spilling formulas with their array range, merges). Cells a merge covers have no place in the
// format and are left out; frozen panes, hidden rows, comments, links and validation stay behind.
#pragma once

#include <string>
#include <vector>

#include "core/model/records.h"

namespace vg {

// The document's bytes. Throws std::runtime_error.
std::string writeSpreadsheetMl(const std::vector<Sheet>& sheets, const std::vector<CellStyle>& styles);

}  // namespace vg
