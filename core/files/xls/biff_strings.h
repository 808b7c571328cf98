// Strings of a BIFF8 workbook: the shared string table, whose strings run across CONTINUE records with
// each continuation re-stating the width of the characters that follow. (The cursor's own string reads
// live beside this, in the same file.)
#pragma once

#include <string>
#include <vector>

#include "core/files/xls/biff_stream.h"

namespace vg::biff {

// Most shared strings a table may announce; the real bound is the record's bytes (3 or more a string).
std::vector<std::string> readSharedStrings(const Record& sst);

// UTF-16 code units (as the file stores them, little-endian pairs) appended to UTF-8 text.
void appendUtf16(std::string& out, uint32_t unit, uint32_t& pendingHigh);

}  // namespace vg::biff
