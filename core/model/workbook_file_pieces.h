// Reading a workbook file handed over in pieces (a file read as it is parsed, never held whole).
#pragma once

#include "core/model/workbook_file.h"
#include "core/support/text_pieces.h"

namespace vg {

// The same answers as parseWorkbook of the whole text, except that a failure of the pieces' source is
// answered first. Only the texts the streaming pass leaves to the whole-text reader (a byte order mark,
// a NUL byte, a syntax error, a limit passed) are gathered whole.
WorkbookParseResult parseWorkbook(TextPieces& text);

}  // namespace vg
