// The fast first stage of reading a workbook file: one streaming pass over the JSON text that builds the
// cell records of every sheet directly (a million-cell sheet never becomes a JSON tree) and a JSON tree of
// everything else. Objects keep JSON.parse's rule for repeated member names (the last value wins, at the
// first one's place) without quadratic work. The pass bounds nesting depth, sheets, cells and tree size.
// Used by workbook_file.cpp, which turns the result into a WorkbookData, and by readers that need only a
// rectangle of another workbook's cells.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/model/records.h"
#include "core/support/json.h"
#include "core/support/text_pieces.h"

namespace vg::detail {

// A cell's style index as read, before the style table's size is known: this marks a present `s` that
// is not a non-negative whole number.
inline constexpr int32_t kStyleIndexNamesNothing = INT32_MAX;

struct StreamedCells {
  bool present = false;  // the sheet entry had a "cells" object
  OrderedCellMap<Cell> cells;
  std::vector<std::pair<std::string, Cell>> strays;  // keys that are not "row,col"
};

struct StreamedWorkbook {
  enum class Status { Ok, SyntaxError, LimitExceeded };
  Status status = Status::Ok;
  std::string limitError;                 // for LimitExceeded
  Json file;                              // the file with every sheet's "cells" object left out
  std::vector<StreamedCells> sheetCells;  // by position in "sheets"
  std::size_t cellCount = 0;
};

// The cells a reading keeps when it is given a window (0-based, corners included, normalised): those of
// every sheet that fall inside it. Cells outside it and keys that are not "row,col" are passed over, and
// count against no limit.
struct CellWindow {
  int32_t row0 = 0;
  int32_t col0 = 0;
  int32_t row1 = 0;
  int32_t col1 = 0;
};

StreamedWorkbook streamWorkbookText(std::string_view text, int maxDepth, std::size_t maxSheets,
                                    std::size_t maxCells, const CellWindow* window = nullptr);

// What the pass needs to know of a text given in pieces before it reads it: its size, how many "{" it
// holds, and whether it holds what only the whole-text reader reads right (a leading byte order mark or
// a NUL byte). Takes one pass over the pieces.
struct TextCensus {
  std::size_t bytes = 0;
  std::size_t braces = 0;
  bool wholeTextOnly = false;
};
TextCensus takeCensus(TextPieces& text);
// The same pass over a text given in pieces (from its current piece on), for a text whose census says
// it may be read so.
StreamedWorkbook streamWorkbookPieces(TextPieces& text, const TextCensus& census, int maxDepth,
                                      std::size_t maxSheets, std::size_t maxCells);

// Reads only the syntax and the top-level "version" member (when it is a number). None when the text
// is not valid JSON or nests deeper than maxDepth.
struct VersionProbe {
  std::optional<double> version;
};
std::optional<VersionProbe> probeWorkbookVersion(std::string_view text, int maxDepth);

}  // namespace vg::detail
