// Reads OpenDocument spreadsheets (.ods) into a ForeignWorkbookSink: the cell styles of styles.xml and
// content.xml (with their parents and data styles as number-format codes), every table streamed row by
// row with repeated rows, columns and cells, spans as merges, matrix formulas as array formulas, and
// the frozen splits of settings.xml.
//
// Files are untrusted: repeats are clamped to the sheet, empty repeats are never built (and styled empty
// repeats only inside the cells that hold values), every copy of a repeated value cell counts against
// the sink's budget before it is made, texts and style chains are bounded. Any thread.
#pragma once

#include <string_view>

#include "core/files/foreign_workbook.h"

namespace vg {

// Throws ForeignFileError (another kind of file, a damaged or encrypted one, over the unpacked budget),
// and whatever the sink throws.
void readOds(std::string_view bytes, ForeignWorkbookSink& sink);

}  // namespace vg
