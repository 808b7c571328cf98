// Logical and information functions: choosing between values and telling what kind a value is.
#include "core/formula/function_frame.h"
#include "core/formula/values.h"

namespace vg {

namespace {

// ---- IF ------------------------------------------------------------------------------------------------
// An error condition is the result; only the branch taken is evaluated; no third argument gives FALSE.
CellValue ifFunction(FunctionCall& call) {
  CellValue condition = call.value(0);
  if (condition.isError()) return condition;
  if (isTruthy(condition)) return call.value(1);
  return call.has(2) ? call.value(2) : CellValue(false);
}

}  // namespace

FunctionTable logicalFunctions() {
  static constexpr FunctionRow rows[] = {
      {"IF", 1, 3, 0, ifFunction},
  };
  return rows;
}

}  // namespace vg
