// Dynamic array functions that make grids from sizes (SEQUENCE, RANDARRAY) and ARRAYFORMULA. The other
// array families: arrays_sort.cpp (sorting, filtering, de-duplication), arrays_reshape.cpp (reshaping
// and splitting texts), arrays_group.cpp (GROUPBY, PIVOTBY).
#include <cmath>

#include "core/functions/array_args.h"

namespace vg {

namespace {

using arrays::checkGridSize;
using arrays::oneCell;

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
  checkGridSize(rows, cols);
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

// ---- RANDARRAY -----------------------------------------------------------------------------------------
// rows x columns uniform numbers in [min, max); whole numbers are rounded down, so whole bounds give
// min .. max - 1. Arguments that evaluate to empty take their defaults; a count that is no number gives
// nothing; min above max is accepted.
ArrayValue randarray(FunctionCall& call) {
  auto strictOr = [&call](size_t i, double fallback) {
    std::optional<CellValue> v = arrays::optionalValue(call, i, true);
    return v ? toNumberStrict(*v) : fallback;
  };
  double rows = strictOr(0, 1);
  double cols = strictOr(1, 1);
  const double low = strictOr(2, 0);
  const double high = strictOr(3, 1);
  std::optional<CellValue> wholeArg = arrays::optionalValue(call, 4, true);
  const bool whole = wholeArg && isTruthy(*wholeArg);
  if (std::isnan(rows) || std::isnan(cols)) return {};
  rows = std::max(1.0, std::ceil(rows));
  cols = std::max(1.0, std::ceil(cols));
  checkGridSize(rows, cols);
  ArrayValue grid(static_cast<size_t>(rows));
  for (auto& row : grid) {
    row.reserve(static_cast<size_t>(cols));
    for (size_t c = 0; c < static_cast<size_t>(cols); ++c) {
      const double x = call.hooks().nextRandom() * (high - low) + low;
      row.emplace_back(whole ? std::floor(x) : x);
    }
  }
  return grid;
}

// ---- ARRAYFORMULA --------------------------------------------------------------------------------------
// Makes its argument spill: a spilling call runs its array form, a range or name gives its cells, any
// other expression its one value (there is no element-by-element arithmetic).
ArrayValue arrayformula(FunctionCall& call) {
  if (!call.has(0)) return oneCell(CellValue(err::kValue));
  const FormulaNode& node = call.node(0);
  switch (node.type) {
    case NodeType::kFunction:
    case NodeType::kRange:
    case NodeType::kSpillRef:
    case NodeType::kNamedRange:
      if (node.type != NodeType::kFunction || isSpillingFunction(node)) {
        ArrayValue grid = call.grid(0);
        if (!grid.empty()) return grid;
      }
      break;
    default:
      break;
  }
  return oneCell(call.value(0));
}

}  // namespace

FunctionTable arraysFunctions() {
  static constexpr FunctionRow rows[] = {
      // name      min max        flags      scalar form     array form
      {"SEQUENCE", 1, 4, 0, sequenceScalar, sequence},
      {"RANDARRAY", 0, 5, kVolatile, nullptr, randarray},
      {"ARRAYFORMULA", 0, 1, 0, nullptr, arrayformula},
  };
  return rows;
}

}  // namespace vg
