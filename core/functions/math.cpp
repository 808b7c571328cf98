// Math and trigonometry functions: arithmetic, aggregates, rounding, trigonometry.
#include "core/formula/function_frame.h"

namespace vg {

namespace {

// ---- SUM -----------------------------------------------------------------------------------------------
// Numbers add, booleans add 1 or 0 (inside ranges too), texts and empty cells are skipped; the first error
// met is the result.
CellValue sum(FunctionCall& call) {
  double total = 0;
  call.visitValuesReturningErrors([&](const CellValue& value, uint64_t) {
    if (const double* n = value.ifNumber()) {
      total += *n;
    } else if (const bool* b = value.ifBool()) {
      total += *b ? 1 : 0;
    }
    return true;
  });
  return total;
}

}  // namespace

FunctionTable mathFunctions() {
  static constexpr FunctionRow rows[] = {
      {"SUM", 0, kAnyCount, 0, sum},
  };
  return rows;
}

}  // namespace vg
