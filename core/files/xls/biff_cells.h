// One worksheet of a BIFF8 workbook, from the record after its BOF to its EOF, into a
// ForeignWorkbookSink: the declared range, row heights, column widths, every kind of cell record
// (shared strings, inline strings, numbers, RK numbers, booleans and errors, styled blanks, formulas
// with their cached results), shared formulas expanded per cell, array formulas on their first cell,
// merges and the frozen split. Embedded chart sub-streams are stepped over.
//
// Rows past 65,535, columns past 255 and shared-string indexes past the table are ForeignFileErrors
// naming the record. A formula that cannot be decoded keeps its cached value and is reported to the
// sink's note with the cell.
#pragma once

#include <string>
#include <vector>

#include "core/files/foreign_workbook.h"
#include "core/files/xls/biff_formula.h"
#include "core/files/xls/biff_stream.h"

namespace vg::biff {

// Most characters of formula text a workbook's sheets may produce together: shared formulas are stored
// once and decoded per cell, so a small file could otherwise ask for gigabytes.
inline constexpr std::size_t kMaxFormulaChars = 256u << 20;

struct ReadBudget {
  std::size_t formulaChars = 0;
};

void readWorksheet(RecordStream& stream, ForeignWorkbookSink& sink, const std::vector<std::string>& strings,
                   std::size_t styleCount, const FormulaContext& context, ReadBudget& budget);

}  // namespace vg::biff
