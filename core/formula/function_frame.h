// The frame every library function runs in: how a call reaches its row of the registry
// (function_library.h; the rows live in core/functions/), what the function receives (FunctionCall: its name,
// its argument nodes unevaluated, the caller's evaluator), and the shared readers of arguments: one value, a
// number, a text, a flattened list of values, a rectangle, a grid. Functions evaluate what they need when
// they need it, which is what lets IF and IFERROR leave a branch untouched.
//
// Conventions every function follows:
// - value(i)/number(i)/text(i) evaluate argument i; asking for an argument the call does not have is a
//   failure ("#ERROR!"). The ...Or forms give a default for a missing argument instead.
// - Error values reach the function like any other value; number(i) reads one as 0, text(i) as its text.
//   Where a function passes input errors on, it uses the checked forms (or returnValue): the first error
//   met in argument order becomes the result.
// - Ranges are visited sparsely (visitValues): runs of empty cells arrive as one call with their count,
//   so a function over a huge, mostly empty rectangle costs the cells it holds.
// - Anything the frame materialises (flatten, expandRange, argumentGrid) holds at most kMaxArrayValues
//   values; beyond it the function's result is "#NUM!".
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/formula/ast.h"
#include "core/formula/evaluator.h"
#include "core/formula/function_ref.h"
#include "core/model/cell_value.h"

namespace vg {

using ArgNodes = std::span<const FormulaNode* const>;

// A rectangle a reference stands for, on the sheet it names. `broken` when the reference reads as
// "#REF!" (its sheet does not exist, or a spill reference whose anchor does not spill).
struct RangeRef {
  SheetIndex sheet = kCurrentSheet;
  CellRect rect;
  bool broken = false;
};

// Called for each value in flattened order; `count` > 1 only for a run of empty cells, which arrives as
// one call. Answer false to stop early.
using ValueVisit = FunctionRef<bool(const CellValue& value, uint64_t count)>;

class FunctionCall {
 public:
  FunctionCall(std::string_view name, ArgNodes args, Evaluator& evaluator)
      : name_(name), args_(args), evaluator_(evaluator) {}

  // The upper-cased name as called (an alias reaches its row under its own name).
  std::string_view name() const { return name_; }
  size_t count() const { return args_.size(); }
  bool has(size_t i) const { return i < args_.size(); }
  ArgNodes nodes() const { return args_; }
  // Argument node i; a failure when the call has no such argument.
  const FormulaNode& node(size_t i) const;

  Evaluator& evaluator() const { return evaluator_; }
  EvalContext& context() const { return evaluator_.context(); }
  const CellReader& reader() const { return context().reader(); }
  const EngineHooks& hooks() const { return context().hooks(); }

  CellValue value(size_t i) const { return evaluator_.evaluate(node(i)); }
  CellValue valueOr(size_t i, CellValue fallback) const;
  double number(size_t i) const;
  double numberOr(size_t i, double fallback) const;
  std::string text(size_t i) const;
  std::string textOr(size_t i, std::string_view fallback) const;

  // As value(i)/number(i)/text(i), but an error value ends the function with that error as its result.
  CellValue checkedValue(size_t i) const;
  double checkedNumber(size_t i) const;
  std::string checkedText(size_t i) const;

  // value(i), or nothing when evaluating it failed (what IFERROR catches). Running out of nesting is not
  // caught: it always ends the whole formula.
  std::optional<CellValue> tryValue(size_t i) const;

  // Ends the function at once with `value` as its result (an array function gives it as a 1x1 grid).
  [[noreturn]] static void returnValue(CellValue value);
  // Ends the whole formula as "#ERROR!" with `message` as the failure text.
  [[noreturn]] static void fail(std::string message);

  // flattenArgs over arguments [first, end), visited without building a list.
  void visitValues(ValueVisit visit, size_t first = 0, size_t end = SIZE_MAX) const;
  // As visitValues, but the first error value met ends the function with that error as its result
  // (what "first error in argument and row-major order" functions such as SUM do); `visit` never sees one.
  void visitValuesReturningErrors(ValueVisit visit, size_t first = 0, size_t end = SIZE_MAX) const;
  // flattenArgs over arguments [first, end) as a list.
  std::vector<CellValue> flatten(size_t first = 0, size_t end = SIZE_MAX) const;
  // The rectangle argument i is written as: a range, a spill reference, or (with `acceptNames`) a name
  // of a range of more than one cell. Nothing for any other argument.
  std::optional<RangeRef> range(size_t i, bool acceptNames = true) const;
  // argumentGrid of argument i.
  ArrayValue grid(size_t i) const;

 private:
  std::string_view name_;
  ArgNodes args_;
  Evaluator& evaluator_;
};

// --- the two tables -------------------------------------------------------------------------------------

using ScalarFunction = CellValue (*)(FunctionCall& call);
using ArrayFunction = ArrayValue (*)(FunctionCall& call);

enum FunctionFlag : uint8_t {
  kVolatile = 1,  // the value may change without any input changing (RAND, NOW)
};

// maxArgs of a function that takes any number of arguments.
inline constexpr uint8_t kAnyCount = 255;

// One function: its name, how many arguments it takes (fewer than minArgs is a failure, "#ERROR!";
// arguments beyond maxArgs are left unevaluated), its flags, and its implementations. `scalar` is the form
// used inside a larger formula (null: the name is unknown there, "#NAME?"); `array` is the spilling form,
// used when the call is the whole formula (null: the function does not spill).
struct FunctionRow {
  std::string_view name;
  uint8_t minArgs = 0;
  uint8_t maxArgs = kAnyCount;
  uint8_t flags = 0;
  ScalarFunction scalar = nullptr;
  ArrayFunction array = nullptr;
};

using FunctionTable = std::span<const FunctionRow>;

// The scalar library: the function's value; an unknown name (or one without a scalar form) goes to the
// workbook LAMBDA names, and gives "#NAME?" when none holds a formula.
CellValue callFunction(std::string_view name, ArgNodes args, Evaluator& evaluator);
// The same for a call node, using the row the parser found for it.
CellValue callFunction(const FormulaNode& call, Evaluator& evaluator);
// The array library: the function's grid; an unknown name gives the grid "#NAME?".
ArrayValue callArrayFunction(std::string_view name, ArgNodes args, Evaluator& evaluator);
ArrayValue callArrayFunction(const FormulaNode& call, Evaluator& evaluator);
// Whether a call of this name as the whole formula spills (the name has an array form).
bool isSpillingFunction(std::string_view name);
// Whether the node is a call that spills as the whole formula.
bool isSpillingFunction(const FormulaNode& call);
// The names that spill, in registry order.
std::vector<std::string_view> spillingFunctions();

// --- argument readers ------------------------------------------------------------------------------------

// Every value of the arguments in order: a range's cells row by row (from the sheet it names), a 3-D
// reference's cells sheet by sheet, a bound name its value, a workbook name of a range its cells, any
// other argument its value. `visit` sees runs of empty cells as one call.
void visitFlattened(ArgNodes args, Evaluator& evaluator, ValueVisit visit);
// The same as a list (at most kMaxArrayValues values, else "#NUM!").
std::vector<CellValue> flattenArgs(ArgNodes args, Evaluator& evaluator);
// The values of the rectangle between two corners (any order), row by row; from the named sheet (none:
// the sheet being calculated). A sheet that does not exist gives the one value "#REF!".
std::vector<CellValue> expandRange(CellPos start, CellPos end, const CellReader& reader,
                                   std::optional<std::string_view> sheetName = std::nullopt);
// The values a 3-D reference covers: the visible sheets from its first to its last (names matched
// ignoring case, either order), each row by row. Unknown sheets or an unreadable reference give nothing.
std::vector<CellValue> expand3dRef(const FormulaNode& node, EvalContext& ctx);
// A grid from an argument: a range's rows, a spill reference's rows, a workbook name's range (an unknown
// name gives the empty grid), a call of a spilling function its whole grid, anything else a 1x1 grid of
// its value.
ArrayValue argumentGrid(const FormulaNode& node, Evaluator& evaluator);

// The rectangle a range or spill-reference node stands for (nothing for other nodes).
std::optional<RangeRef> rangeOfNode(const FormulaNode& node, const CellReader& reader);
// Visits a rectangle's values sparsely, in row-major order; a broken reference visits "#REF!".
void visitRange(const RangeRef& range, const CellReader& reader, ValueVisit visit);
// A rectangle's values as rows (at most kMaxArrayValues, else "#NUM!"); a broken reference gives "#REF!".
ArrayValue readGrid(const RangeRef& range, const CellReader& reader);

}  // namespace vg
