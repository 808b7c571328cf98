// What the array function families (arrays*.cpp, lambda.cpp, query.cpp) share: reading counts and
// switches the way those functions read them, and the size bound on grids built from argument sizes.
#pragma once

#include <algorithm>
#include <cmath>
#include <optional>

#include "core/formula/function_frame.h"
#include "core/formula/limits.h"
#include "core/formula/values.h"

namespace vg::arrays {

inline ArrayValue oneCell(CellValue value) { return ArrayValue{{std::move(value)}}; }

// Ends the function with "#NUM!" when a grid of rows x columns would hold more than kMaxArrayValues
// values (sizes that come straight from arguments, so they may be anything).
inline void checkGridSize(double rows, double columns) {
  if (!(rows * columns <= static_cast<double>(kMaxArrayValues))) {
    FunctionCall::returnValue(CellValue(err::kNum));
  }
}

// Argument i, or nothing when it is absent or (with `emptyMeansDefault`) evaluates to empty.
inline std::optional<CellValue> optionalValue(const FunctionCall& call, size_t i, bool emptyMeansDefault) {
  if (!call.has(i)) return std::nullopt;
  CellValue v = call.value(i);
  if (emptyMeansDefault && v.isEmpty()) return std::nullopt;
  return v;
}

// A count read with the strict conversion; one that is not a number ends the function with "#VALUE!".
inline double strictCount(const FunctionCall& call, size_t i, double fallback, bool emptyMeansDefault) {
  std::optional<CellValue> v = optionalValue(call, i, emptyMeansDefault);
  if (!v) return fallback;
  const double n = toNumberStrict(*v);
  if (std::isnan(n)) FunctionCall::returnValue(CellValue(err::kValue));
  return n;
}

// A switch that is true for any value but FALSE, 0, the empty text and empty.
inline bool switchOr(const FunctionCall& call, size_t i, bool fallback) {
  return call.has(i) ? isTruthy(call.value(i)) : fallback;
}

inline size_t longestRow(const ArrayValue& grid) {
  size_t width = 0;
  for (const auto& row : grid) width = std::max(width, row.size());
  return width;
}

inline size_t firstRowWidth(const ArrayValue& grid) { return grid.empty() ? 0 : grid.front().size(); }

// The cells of a grid row by row.
inline std::vector<CellValue> cellsOf(ArrayValue&& grid) {
  std::vector<CellValue> out;
  size_t total = 0;
  for (const auto& row : grid) total += row.size();
  out.reserve(total);
  for (auto& row : grid) {
    for (CellValue& v : row) out.push_back(std::move(v));
  }
  return out;
}

// The nested forms that give the first value of their first argument, or of all their arguments,
// flattened; no value gives the empty text.
inline CellValue firstValueOf(FunctionCall& call, size_t end) {
  CellValue first = CellValue(std::string());
  call.visitValues(
      [&first](const CellValue& v, uint64_t) {
        first = v;
        return false;
      },
      0, end);
  return first;
}
inline CellValue firstOfFirstArgument(FunctionCall& call) { return firstValueOf(call, 1); }
inline CellValue firstOfAllArguments(FunctionCall& call) { return firstValueOf(call, SIZE_MAX); }

}  // namespace vg::arrays
