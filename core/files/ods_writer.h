// Writes the whole workbook as an OpenDocument spreadsheet: every sheet's cells from A1 to its last used
// cell (typed values, "of:=" formulas with their last results, spilling formulas as matrices), one
// automatic cell style per style in use, number formats as data styles where the format can say them
// (other codes are written without one), column widths and row heights, merges as spans with covered
// cells. Frozen panes, hidden rows, comments, links and validation stay behind.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/model/records.h"

namespace vg {

// The package's bytes. Throws std::runtime_error.
std::string writeOds(const std::vector<Sheet>& sheets, const std::vector<CellStyle>& styles);

// The data style element (named `name`) that shows numbers as the format code does; none for a code the
// format cannot say (several sections, colours, conditions, fractions) or for General.
std::optional<std::string> odsDataStyle(std::string_view code, std::string_view name);

}  // namespace vg
