// Reads XLS workbooks (BIFF8 inside a compound file, as Excel 97 to 2003 and later write them) into a
// ForeignWorkbookSink: the date system, cell styles, and every sheet in workbook order (chart and macro
// sheets as empty sheets of their name, so sheet positions and 3-D references stay). A VBA project
// inside is handed over as a compound file of its own, the way macro-enabled XLSX packages carry it.
//
// Older BIFF versions, protected files and damaged ones are refused with a ForeignFileError whose message
// is the one the user is shown. Any thread.
#pragma once

#include <string_view>

#include "core/files/foreign_workbook.h"

namespace vg {

inline constexpr std::string_view kXlsVersionUnsupported =
    "This XLS version is not supported (only BIFF8 files can be imported).";
inline constexpr std::string_view kUnreadableCompoundFile = "This file could not be read as a workbook: ";

// True for a file that starts with the record of an older, uncontained BIFF version (2, 3, 4).
bool looksLikePlainBiff(std::string_view bytes);

void readXls(std::string_view bytes, ForeignWorkbookSink& sink);

}  // namespace vg
