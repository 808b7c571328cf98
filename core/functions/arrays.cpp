// Dynamic array functions: generating, sorting, filtering and reshaping grids that spill.
#include <cmath>

#include "core/formula/function_frame.h"
#include "core/formula/limits.h"

namespace vg {

namespace {

// ---- SEQUENCE ------------------------------------------------------------------------------------------
// rows x columns numbers filled row by row: start, start + step, start + 2 * step ... Counts below 1 count
// as 1 and fractions round up. Nested in a larger formula it gives its start.
ArrayValue sequence(FunctionCall& call) {
  double rows = call.number(0);
  double cols = call.numberOr(1, 1);
  double start = call.numberOr(2, 1);
  double step = call.numberOr(3, 1);
  if (std::isnan(rows) || std::isnan(cols)) return {};
  rows = std::max(1.0, std::ceil(rows));
  cols = std::max(1.0, std::ceil(cols));
  if (rows * cols > static_cast<double>(kMaxArrayValues)) FunctionCall::returnValue(CellValue(err::kNum));
  const size_t rowCount = static_cast<size_t>(rows);
  const size_t colCount = static_cast<size_t>(cols);
  ArrayValue grid(rowCount);
  double index = 0;
  for (auto& row : grid) {
    row.reserve(colCount);
    for (size_t c = 0; c < colCount; ++c) row.emplace_back(start + index++ * step);
  }
  return grid;
}

CellValue sequenceScalar(FunctionCall& call) { return call.numberOr(2, 1); }

}  // namespace

FunctionTable arraysFunctions() {
  static constexpr FunctionRow rows[] = {
      {"SEQUENCE", 1, 4, 0, sequenceScalar, sequence},
  };
  return rows;
}

}  // namespace vg
