// LET, LAMBDA and the functions that apply a LAMBDA to the cells of an array.
#include "core/formula/evaluator.h"
#include "core/formula/function_frame.h"

namespace vg {

namespace {

// A reference such as x1 in a name position of the spilling LET: accepted without error, bound under
// its reference text, which no name in the calculation can reach.
bool isSingleLetterReference(const FormulaNode& node) {
  return node.type == NodeType::kCell && !node.hasSheet() && node.col < 26;
}

// ---- LET -----------------------------------------------------------------------------------------------
// Binds each name to its value in order (a value sees the names bound before it), then evaluates the
// calculation with all of them.
CellValue let(FunctionCall& call, bool spilling) {
  const size_t count = call.count();
  if (count < 3 || count % 2 == 0) return CellValue(err::kValue);
  Bindings bindings;
  BindingEvaluator scope(bindings, call.evaluator());
  for (size_t i = 0; i + 1 < count; i += 2) {
    const FormulaNode& name = call.node(i);
    if (name.type == NodeType::kNamedRange) {
      CellValue value = scope.evaluate(call.node(i + 1));
      bindings.bind(name.text, std::move(value));
    } else if (spilling && isSingleLetterReference(name)) {
      scope.evaluate(call.node(i + 1));
    } else {
      return CellValue(err::kName);
    }
  }
  return scope.evaluate(call.node(count - 1));
}

CellValue letScalar(FunctionCall& call) { return let(call, false); }
ArrayValue letArray(FunctionCall& call) { return {{let(call, true)}}; }

// ---- LAMBDA --------------------------------------------------------------------------------------------
// A LAMBDA that is not called is not a value. Calls written in place became LET when parsed; workbook
// names holding a LAMBDA are called through callNamedLambda.
CellValue lambdaScalar(FunctionCall& call) { return CellValue(call.count() == 0 ? err::kValue : err::kCalc); }
ArrayValue lambdaArray(FunctionCall&) { return {{CellValue(err::kCalc)}}; }

}  // namespace

FunctionTable lambdaFunctions() {
  static constexpr FunctionRow rows[] = {
      {"LET", 0, kAnyCount, 0, letScalar, letArray},
      {"LAMBDA", 0, kAnyCount, 0, lambdaScalar, lambdaArray},
  };
  return rows;
}

}  // namespace vg
