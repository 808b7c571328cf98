// Reads SpreadsheetML 2003 workbooks (one XML document whose root is Workbook in the
// urn:schemas-microsoft-com:office:spreadsheet namespace) into a ForeignWorkbookSink: the Styles (with
// their parents; named number formats as codes), each Worksheet's Table with its columns, rows and cells
// (R1C1 formulas, array ranges, merges), and the frozen panes of its WorksheetOptions.
//
// Files are untrusted: an Index that goes backwards or past the sheet is damage, spans are clamped, texts
// and style chains are bounded. Any thread.
#pragma once

#include <string_view>

#include "core/files/foreign_workbook.h"

namespace vg {

inline constexpr std::string_view kSpreadsheetMlNamespace = "urn:schemas-microsoft-com:office:spreadsheet";

// True when the bytes are an XML document whose root is a SpreadsheetML 2003 Workbook.
bool isSpreadsheetMl(std::string_view bytes);

// Throws ForeignFileError (another kind of document, a damaged one), and whatever the sink throws.
void readSpreadsheetMl(std::string_view bytes, ForeignWorkbookSink& sink);

}  // namespace vg
