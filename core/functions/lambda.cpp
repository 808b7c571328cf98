// LET, LAMBDA, ISOMITTED and the helpers that apply a LAMBDA to the cells of an array: MAP, REDUCE,
// SCAN, MAKEARRAY, BYROW, BYCOL.
//
// The helpers do not call the LAMBDA like a function: they evaluate its body with a small evaluator of
// their own that knows the parameters and a fixed set of operators (HelperRules). What that evaluator
// does not know is evaluated plainly, where the parameters are unknown names; so the same body can give
// different results in different helpers, and in the one-value form of a helper than in its spilling
// form.
#include <cmath>

#include "core/formula/evaluator.h"
#include "core/formula/function_frame.h"
#include "core/functions/array_args.h"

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

// ---- ISOMITTED -----------------------------------------------------------------------------------------
CellValue isomitted(FunctionCall& call) { return call.value(0).isEmpty(); }

// ---- the helpers' body evaluator -----------------------------------------------------------------------
enum HelperOp : uint16_t {
  kAddOp = 1,
  kSubOp = 2,
  kMulOp = 4,
  kDivOp = 8,
  kPowOp = 16,
  kConcatOp = 32,
  kCompareOp = 64,     // > < >= <= by numbers
  kIdenticalOp = 128,  // = and <> by identical values
  kNegateOp = 256,
};

struct HelperRules {
  uint16_t ops;
  bool callsSeeParameters;  // function calls in the body get this evaluator (else the plain one)
  bool unknownOpsFail;      // an operator outside `ops` gives "#ERROR!" (else it is evaluated plainly)
};

constexpr uint16_t kArithmetic = kAddOp | kSubOp | kMulOp | kDivOp | kNegateOp;
constexpr HelperRules kMapSpilling{kArithmetic | kPowOp | kConcatOp | kCompareOp | kIdenticalOp, true, true};
constexpr HelperRules kMapNested{kArithmetic, true, false};
constexpr HelperRules kReduceSpilling{kArithmetic, false, false};
constexpr HelperRules kReduceNested{kArithmetic, true, false};
constexpr HelperRules kScanRules{kAddOp | kMulOp, false, false};
constexpr HelperRules kMakeArrayRules{kAddOp | kMulOp | kSubOp, false, false};

uint16_t opBit(BinaryOp op) {
  switch (op) {
    case BinaryOp::kAdd:
      return kAddOp;
    case BinaryOp::kSub:
      return kSubOp;
    case BinaryOp::kMul:
      return kMulOp;
    case BinaryOp::kDiv:
      return kDivOp;
    case BinaryOp::kPow:
      return kPowOp;
    case BinaryOp::kConcat:
      return kConcatOp;
    case BinaryOp::kLt:
    case BinaryOp::kGt:
    case BinaryOp::kLte:
    case BinaryOp::kGte:
      return kCompareOp;
    case BinaryOp::kEq:
    case BinaryOp::kNeq:
      return kIdenticalOp;
  }
  return 0;
}

// The helpers' operators: operands read as numbers (an error reads as 0, it is not passed on), "&" joins
// texts, "=" and "<>" compare identical values.
CellValue applyHelperOp(BinaryOp op, const CellValue& a, const CellValue& b) {
  switch (op) {
    case BinaryOp::kConcat:
      return toText(a) + toText(b);
    case BinaryOp::kEq:
      return a == b;
    case BinaryOp::kNeq:
      return !(a == b);
    default:
      break;
  }
  const double x = toNumber(a);
  const double y = toNumber(b);
  switch (op) {
    case BinaryOp::kAdd:
      return x + y;
    case BinaryOp::kSub:
      return x - y;
    case BinaryOp::kMul:
      return x * y;
    case BinaryOp::kDiv:
      return y == 0 ? CellValue(err::kDiv0) : CellValue(x / y);
    case BinaryOp::kPow:
      return power(x, y);
    case BinaryOp::kLt:
      return x < y;
    case BinaryOp::kGt:
      return x > y;
    case BinaryOp::kLte:
      return x <= y;
    case BinaryOp::kGte:
      return x >= y;
    default:
      return CellValue(err::kError);
  }
}

// A LAMBDA written in place as argument i: its parameter nodes and its body.
struct InlineLambda {
  std::span<const FormulaNode* const> params;
  const FormulaNode* body = nullptr;
};

std::optional<InlineLambda> inlineLambda(const FunctionCall& call, size_t i) {
  if (!call.has(i)) return std::nullopt;
  const FormulaNode& node = call.node(i);
  if (!node.isFunction("LAMBDA") || node.count == 0) return std::nullopt;
  std::span<const FormulaNode* const> parts = node.args();
  return InlineLambda{parts.first(parts.size() - 1), parts.back()};
}

// Evaluates a LAMBDA body for one set of parameter values. The parameters take the LAMBDA's names where
// they are written as plain names, the helper's default names otherwise.
class HelperBody final : public Evaluator {
 public:
  HelperBody(const HelperRules& rules, const InlineLambda& lambda,
             std::initializer_list<std::string_view> defaultNames, Evaluator& caller)
      : Evaluator(caller.context()), rules_(rules), body_(*lambda.body), plain_(caller.context()) {
    for (std::string_view name : defaultNames) {
      const size_t i = names_.size();
      const bool written = i < lambda.params.size() && lambda.params[i]->type == NodeType::kNamedRange;
      names_.push_back(written ? lambda.params[i]->text : name);
    }
    values_.resize(names_.size());
  }

  CellValue operator()(CellValue first, CellValue second = CellValue()) {
    values_[0] = std::move(first);
    if (values_.size() > 1) values_[1] = std::move(second);
    return evaluate(body_);
  }

  const CellValue* binding(std::string_view name) const override {
    for (size_t i = names_.size(); i-- > 0;) {
      if (textEqualsIgnoreCase(names_[i], name)) return &values_[i];
    }
    return nullptr;
  }

 protected:
  CellValue evaluateNested(const FormulaNode& node) override {
    switch (node.type) {
      case NodeType::kNamedRange:
        if (const CellValue* v = binding(node.text)) return *v;
        break;
      case NodeType::kParen:
        return evaluate(node.operand());
      case NodeType::kBinary:
        if (rules_.ops & opBit(node.binaryOp())) {
          CellValue left = evaluate(node.left());
          return applyHelperOp(node.binaryOp(), left, evaluate(node.right()));
        }
        if (rules_.unknownOpsFail) return CellValue(err::kError);
        break;
      case NodeType::kUnary:
        if (node.unaryOp() == UnaryOp::kNegate && (rules_.ops & kNegateOp)) {
          return -toNumber(evaluate(node.operand()));
        }
        if (rules_.unknownOpsFail) return CellValue(err::kError);
        break;
      case NodeType::kFunction:
        if (rules_.callsSeeParameters) return callFunction(node, *this);
        break;
      default:
        break;
    }
    return plain_.evaluate(node);
  }

 private:
  const HelperRules& rules_;
  const FormulaNode& body_;
  NodeEvaluator plain_;
  std::vector<std::string_view> names_;
  std::vector<CellValue> values_;
};

// ---- MAP -----------------------------------------------------------------------------------------------
// The body's value for every cell of the first array, in the array's shape.
ArrayValue mapArray(FunctionCall& call) {
  ArrayValue grid = call.grid(0);
  if (grid.empty()) return grid;
  std::optional<InlineLambda> lambda = inlineLambda(call, 1);
  if (!lambda) return arrays::oneCell(CellValue(err::kValue));
  HelperBody body(kMapSpilling, *lambda, {"X"}, call.evaluator());
  for (auto& row : grid) {
    for (CellValue& v : row) v = body(std::move(v));
  }
  return grid;
}

// Nested: the body's value for the first value only.
CellValue mapScalar(FunctionCall& call) {
  std::vector<CellValue> values = call.flatten(0, 1);
  if (values.empty()) return CellValue(std::string());
  std::optional<InlineLambda> lambda = inlineLambda(call, 1);
  if (!lambda) return values.front();
  HelperBody body(kMapNested, *lambda, {"X"}, call.evaluator());
  return body(std::move(values.front()));
}

// ---- REDUCE, SCAN --------------------------------------------------------------------------------------
// The accumulator starts at initial and becomes the body's value for each cell in turn.
ArrayValue reduceArray(FunctionCall& call) {
  CellValue accumulator = call.value(0);
  std::optional<InlineLambda> lambda = inlineLambda(call, 2);
  if (!lambda) return arrays::oneCell(accumulator.isNumber() ? accumulator : CellValue(0.0));
  HelperBody body(kReduceSpilling, *lambda, {"ACC", "VAL"}, call.evaluator());
  for (auto& row : call.grid(1)) {
    for (CellValue& v : row) accumulator = body(std::move(accumulator), std::move(v));
  }
  return arrays::oneCell(std::move(accumulator));
}

CellValue reduceScalar(FunctionCall& call) {
  CellValue accumulator = call.value(0);
  std::vector<CellValue> values = call.flatten(1, 2);
  std::optional<InlineLambda> lambda = inlineLambda(call, 2);
  if (values.empty() || !lambda) return accumulator;
  HelperBody body(kReduceNested, *lambda, {"ACC", "VAL"}, call.evaluator());
  for (CellValue& v : values) accumulator = body(std::move(accumulator), std::move(v));
  return accumulator;
}

// The array's shape, each cell holding the accumulator after it.
ArrayValue scan(FunctionCall& call) {
  CellValue accumulator = call.value(0);
  std::optional<InlineLambda> lambda = inlineLambda(call, 2);
  if (!lambda) return arrays::oneCell(std::move(accumulator));
  HelperBody body(kScanRules, *lambda, {"ACC", "VAL"}, call.evaluator());
  ArrayValue grid = call.grid(1);
  for (auto& row : grid) {
    for (CellValue& v : row) v = accumulator = body(std::move(accumulator), std::move(v));
  }
  return grid;
}

// ---- MAKEARRAY -----------------------------------------------------------------------------------------
// rows x columns cells (each at least 1, fractions rounded down), each the body's value for its 1-based
// row and column; without a LAMBDA one row of zeros.
ArrayValue makearray(FunctionCall& call) {
  const double rows = std::max(1.0, std::floor(call.number(0)));
  const double cols = std::max(1.0, std::floor(call.number(1)));
  if (std::isnan(rows) || std::isnan(cols)) return {};
  std::optional<InlineLambda> lambda = inlineLambda(call, 2);
  if (!lambda) {
    arrays::checkGridSize(1, cols);
    return ArrayValue{std::vector<CellValue>(static_cast<size_t>(cols), CellValue(0.0))};
  }
  arrays::checkGridSize(rows, cols);
  HelperBody body(kMakeArrayRules, *lambda, {"R", "C"}, call.evaluator());
  ArrayValue grid(static_cast<size_t>(rows));
  for (size_t r = 0; r < grid.size(); ++r) {
    grid[r].reserve(static_cast<size_t>(cols));
    for (size_t c = 0; c < static_cast<size_t>(cols); ++c) {
      grid[r].push_back(body(static_cast<double>(r + 1), static_cast<double>(c + 1)));
    }
  }
  return grid;
}

// ---- BYROW, BYCOL --------------------------------------------------------------------------------------
// These recognise the body's function instead of evaluating the body: an aggregate of the numbers of
// each row or column (only cells holding numbers count). Any other body gives the first cell.
enum class LineAggregate { kNone, kSum, kAverage, kMax, kMin, kCount, kProduct };

LineAggregate lineAggregate(const InlineLambda& lambda) {
  static constexpr std::pair<std::string_view, LineAggregate> kNames[] = {
      {"SUM", LineAggregate::kSum},     {"AVERAGE", LineAggregate::kAverage},
      {"MAX", LineAggregate::kMax},     {"MIN", LineAggregate::kMin},
      {"COUNT", LineAggregate::kCount}, {"PRODUCT", LineAggregate::kProduct},
  };
  if (lambda.body->type != NodeType::kFunction) return LineAggregate::kNone;
  for (const auto& [name, aggregate] : kNames) {
    if (lambda.body->text == name) return aggregate;
  }
  return LineAggregate::kNone;
}

double aggregateLine(LineAggregate aggregate, const std::vector<double>& numbers) {
  if (aggregate == LineAggregate::kCount) return static_cast<double>(numbers.size());
  double sum = 0, product = 1;
  for (double x : numbers) sum += x, product *= x;
  if (aggregate == LineAggregate::kSum) return sum;
  if (numbers.empty()) return 0;
  switch (aggregate) {
    case LineAggregate::kAverage:
      return sum / static_cast<double>(numbers.size());
    case LineAggregate::kMax:
      return *std::max_element(numbers.begin(), numbers.end());
    case LineAggregate::kMin:
      return *std::min_element(numbers.begin(), numbers.end());
    default:
      return product;
  }
}

// The result for one row or column given as its cells (null for a cell it lacks).
CellValue lineResult(LineAggregate aggregate, const std::vector<const CellValue*>& cells) {
  if (aggregate == LineAggregate::kNone)
    return cells.empty() || !cells.front() ? CellValue() : *cells.front();
  std::vector<double> numbers;
  for (const CellValue* v : cells) {
    if (v && v->isNumber()) numbers.push_back(v->number());
  }
  return aggregateLine(aggregate, numbers);
}

ArrayValue byrow(FunctionCall& call) {
  ArrayValue grid = call.grid(0);
  std::optional<InlineLambda> lambda = inlineLambda(call, 1);
  const LineAggregate aggregate = lambda ? lineAggregate(*lambda) : LineAggregate::kNone;
  ArrayValue out;
  for (const auto& row : grid) {
    std::vector<const CellValue*> cells;
    for (const CellValue& v : row) cells.push_back(&v);
    out.push_back({lineResult(aggregate, cells)});
  }
  return out;
}

// Columns over the first row's width; without a LAMBDA one empty cell per column.
ArrayValue bycol(FunctionCall& call) {
  ArrayValue grid = call.grid(0);
  if (grid.empty()) return grid;
  std::optional<InlineLambda> lambda = inlineLambda(call, 1);
  const size_t width = grid.front().size();
  std::vector<CellValue> out;
  out.reserve(width);
  for (size_t c = 0; c < width; ++c) {
    if (!lambda) {
      out.emplace_back();
      continue;
    }
    std::vector<const CellValue*> cells;
    for (const auto& row : grid) cells.push_back(c < row.size() ? &row[c] : nullptr);
    out.push_back(lineResult(lineAggregate(*lambda), cells));
  }
  return ArrayValue{std::move(out)};
}

}  // namespace

FunctionTable lambdaFunctions() {
  static constexpr FunctionRow rows[] = {
      {"LET", 0, kAnyCount, 0, letScalar, letArray},
      {"LAMBDA", 0, kAnyCount, 0, lambdaScalar, lambdaArray},
      {"ISOMITTED", 1, 1, 0, isomitted},
      {"MAP", 1, kAnyCount, 0, mapScalar, mapArray},
      {"REDUCE", 2, 3, 0, reduceScalar, reduceArray},
      {"SCAN", 2, 3, 0, nullptr, scan},
      {"MAKEARRAY", 2, 3, 0, nullptr, makearray},
      {"BYROW", 1, 2, 0, nullptr, byrow},
      {"BYCOL", 1, 2, 0, nullptr, bycol},
  };
  return rows;
}

}  // namespace vg
