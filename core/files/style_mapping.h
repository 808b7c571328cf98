// Cell styles between the program's CellStyle and the raw style records of foreign workbook formats:
// fonts, fills, borders, alignment and number formats, in both directions.
//
// Pure functions; any thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/files/foreign_workbook.h"
#include "core/model/cell_style.h"

namespace vg {

// The code of a number-format id that formats define without writing a code into the file; none for
// an id the program does not list.
std::optional<std::string_view> builtInNumberFormats(int id);
// The format code a spreadsheet file means by a built-in id, for every id the file format defines
// (a wider list than builtInNumberFormats); none for General and unknown ids.
std::optional<std::string_view> standardNumberFormatCode(int id);

// The CellStyle of a raw record, or none when the record sets nothing the program keeps. `exact` is
// true for records read from the format's own style part; otherwise a fill of FFFFFF00 or FF000000
// without a pattern is taken for a reader's placeholder and ignored.
std::optional<CellStyle> cellStyleFromXlsx(const RawStyle& raw, bool exact);
// The raw record that writes a CellStyle.
RawStyle cellStyleToXlsx(const CellStyle& style);

// A colour as files write it: "#" dropped, upper-cased, padded on the left with "0" to six characters;
// none for a text that is no hexadecimal colour (the reader then shows its automatic colour).
std::optional<std::string> xlsxColor(std::string_view color);

}  // namespace vg
