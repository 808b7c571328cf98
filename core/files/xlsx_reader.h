// Reads XLSX and XLSM packages (Office Open XML spreadsheets) into a ForeignWorkbookSink: sheets in
// workbook order, the date system, cell styles from the style part, shared strings, and each worksheet
// streamed cell by cell (shared formulas expanded, array formulas kept on their first cell), with
// column widths, row heights, merges and the frozen split; a macro project's bytes are handed over
// unread.
//
// Everything is bounded before it is allocated: the archive's unpacked bytes, XML nesting, addresses
// and counts. Any thread.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

#include "core/files/foreign_workbook.h"

namespace vg {

// A foreign workbook that cannot be read; the message is the one the user is shown.
class ForeignFileError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

inline constexpr std::string_view kNotASpreadsheet = "This file is not a spreadsheet this program can read.";
inline constexpr std::string_view kPasswordProtected =
    "This workbook is password-protected and cannot be imported.";
inline constexpr std::string_view kUnpackedTooLarge =
    "This workbook is too large to import (over 1 GB unpacked).";
// Most characters of one value, formula or shared string (a few thousand times the longest text a cell
// shows), so a huge value cannot fill memory before the unpacked budget is spent.
inline constexpr std::size_t kMaxCellTextChars = 16u << 20;
// Most characters of XML read from the style part.
inline constexpr std::size_t maxStylesXmlChars = 134'217'728;

// Which format the bytes hold, by their first bytes and, for zip packages, their parts.
enum class ForeignFormat { kXlsx, kOds, kCompound, kXml, kUnknown };
ForeignFormat sniffForeignFormat(std::string_view bytes);

// Throws ForeignFileError (with the texts above, or "The workbook is damaged (<part>: <why>)."), and
// whatever the sink throws.
void readXlsx(std::string_view bytes, ForeignWorkbookSink& sink);

// Inside a catch block of a package reader: rethrows the failure being handled as the user sees it (an
// encrypted entry, the unpacked budget, a damaged archive or part); any other failure as it is.
[[noreturn]] void rethrowPackageFailure();

// A formula as the program writes it: the prefixes files put before newer function names removed.
std::string stripFormulaPrefixes(std::string_view formula);

// "B3" -> row 2, col 1; false for anything else or past the largest sheet.
bool parseCellAddress(std::string_view text, int32_t& row, int32_t& col);

}  // namespace vg
