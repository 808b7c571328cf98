// Gives a formula its value. evaluateFormula parses the text, lists the cells it reads and computes one
// value, or a grid when the whole formula is one call of a spilling function. Evaluators walk the syntax
// tree: the plain one (evaluateNode), the one inside LET bodies and LAMBDA calls (evaluateWithBindings),
// and the one inside workbook LAMBDA names; the function library calls back into whichever evaluator
// called it for every argument it wants, so functions decide for themselves what to evaluate.
//
// Errors are values and flow through. Failures (a missing argument, a value of an unexpected kind, a
// formula that does not parse, nesting past kMaxNestingDepth) are exceptions inside the engine and end the
// formula as "#ERROR!"; IFERROR is the only function that catches them, and it lets the nesting failure
// through. Evaluation also stops before the thread's stack runs short, whatever the nesting count says.
//
// Single-threaded and synchronous: an EvalContext belongs to one evaluation on one thread.
#pragma once

#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/formula/ast.h"
#include "core/formula/cell_reader.h"
#include "core/formula/engine_hooks.h"
#include "core/model/cell_value.h"
#include "core/support/cell_key.h"

namespace vg {

// Stack a thread needs to evaluate formulas at the full nesting limit. One nesting level takes about
// 0.6 KiB (optimised build, measured with a recursive workbook LAMBDA), so the limit needs about 0.3 MiB;
// this leaves room for unoptimised builds and for the parser under EVALUATE. Threads with less never overflow either: evaluation stops early, as
// "#ERROR!", they just reach less deep.
inline constexpr size_t kEvaluationStackBytes = 2 * 1024 * 1024;

// A failure while evaluating: the formula becomes "#ERROR!" and what() is kept as EvalResult::error.
class EvalFailure : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Nesting (or the stack) ran out. Not caught by IFERROR, so a runaway recursion always ends as "#ERROR!".
class NestingLimitError : public EvalFailure {
 public:
  NestingLimitError();
  // The thread's stack ran short before the nesting count did.
  struct StackExhausted {};
  explicit NestingLimitError(StackExhausted);
};

// Thrown by the function frame to end the current function with a value (an error value met in an
// argument that the function passes on, or a bound crossed while reading a range). Caught where the
// function was called; never escapes a function call.
struct EarlyResult {
  CellValue value;
};

// The outcome of evaluateFormula.
struct EvalResult {
  CellValue value;                   // for a spilling formula, the grid's first element
  std::vector<PackedKey> deps;       // the cells the formula reads; empty after a failure
  std::optional<ArrayValue> array;   // only for a formula that is one call of a spilling function
  std::optional<std::string> error;  // only after a failure: its text
};

// One evaluation: the reader, the hooks, and the nesting depth so far.
class EvalContext {
 public:
  EvalContext(const CellReader& reader, const EngineHooks& hooks);

  const CellReader& reader() const { return reader_; }
  const EngineHooks& hooks() const { return hooks_; }
  int depth() const { return depth_; }

  // One level deeper for the lifetime of the scope; throws NestingLimitError past kMaxNestingDepth or
  // when the stack left on this thread is short.
  class Nesting {
   public:
    explicit Nesting(EvalContext& ctx) : ctx_(ctx) { ctx_.enter(); }
    ~Nesting() { --ctx_.depth_; }
    Nesting(const Nesting&) = delete;
    Nesting& operator=(const Nesting&) = delete;

   private:
    EvalContext& ctx_;
  };

 private:
  void enter();

  const CellReader& reader_;
  const EngineHooks& hooks_;
  int depth_ = 0;
  const char* stackFloor_;  // evaluation stops when the stack reaches below this address
};

// The "evaluate" of the function library: evaluates one node in the caller's context. evaluate() counts
// the nesting and hands the node to the evaluator's own rules.
class Evaluator {
 public:
  explicit Evaluator(EvalContext& ctx) : ctx_(ctx) {}
  virtual ~Evaluator() = default;

  CellValue evaluate(const FormulaNode& node) {
    EvalContext::Nesting nesting(ctx_);
    return evaluateNested(node);
  }

  // The value bound to a LET variable or LAMBDA parameter of this name (compared ignoring case) visible
  // to this evaluator, or null.
  virtual const CellValue* binding(std::string_view name) const { return nullptr; }

  EvalContext& context() const { return ctx_; }

 protected:
  virtual CellValue evaluateNested(const FormulaNode& node) = 0;
  EvalContext& ctx_;
};

// evaluateNode: literals, references, names, operators at the top level, function calls.
class NodeEvaluator : public Evaluator {
 public:
  using Evaluator::Evaluator;

 protected:
  CellValue evaluateNested(const FormulaNode& node) override;
};

// LET variables and LAMBDA parameters: names (compared ignoring case) to values; a later binding of the
// same name hides an earlier one. Names are views into the formula tree, which outlives the bindings.
class Bindings {
 public:
  const CellValue* find(std::string_view name) const;
  void bind(std::string_view name, CellValue value) { items_.emplace_back(name, std::move(value)); }
  bool empty() const { return items_.empty(); }

 private:
  std::vector<std::pair<std::string_view, CellValue>> items_;
};

// The evaluator inside LET and in-place LAMBDA calls: bound names give their values (also inside function
// calls, which receive this evaluator), operators use applyBinaryBound, everything else goes to `outer`.
class BindingEvaluator : public Evaluator {
 public:
  BindingEvaluator(const Bindings& bindings, Evaluator& outer)
      : Evaluator(outer.context()), bindings_(bindings), outer_(outer) {}
  const CellValue* binding(std::string_view name) const override;

 protected:
  CellValue evaluateNested(const FormulaNode& node) override;

 private:
  const Bindings& bindings_;
  Evaluator& outer_;
};

// Parses and evaluates a formula (text without its "="). Never fails: any failure gives "#ERROR!" with
// its text in `error`. A one-off evaluation: the text is not kept in the parse cache.
EvalResult evaluateFormula(std::string_view formula, const CellReader& reader,
                           const EngineHooks& hooks = EngineHooks::none());
// The same over a plain callback reader.
EvalResult evaluateFormula(std::string_view formula, const CallbackCellReader::GetCell& getCell,
                           const EngineHooks& hooks = EngineHooks::none());
// Evaluates a tree that is already parsed, without listing its references: what recalculation uses,
// having the references in its graph. Never fails; `deps` stays empty.
EvalResult evaluateParsed(const FormulaNode& root, const CellReader& reader, const EngineHooks& hooks);

// The value of one node by the top-level rules. Failures propagate.
CellValue evaluateNode(const FormulaNode& node, EvalContext& ctx);
// The value of a node inside a LET body with `bindings`; what the bindings do not cover goes to `outer`.
CellValue evaluateWithBindings(const FormulaNode& node, const Bindings& bindings, Evaluator& outer);

// What a workbook name stands for, held together with what keeps it alive: a cell node for a one-cell
// range, a range node for a larger one (both with the name's sheet), the LAMBDA call node of a name
// holding a LAMBDA formula, or the text node "#NAME?" (unknown name, or a formula that is not a LAMBDA).
class ResolvedName {
 public:
  // resolveNamedRange: the name looked up through the named-range hook.
  ResolvedName(std::string_view name, const EngineHooks& hooks);
  // resolveNamedRef: the node a name node stands for; any other node is itself.
  ResolvedName(const FormulaNode& node, const EngineHooks& hooks);
  ResolvedName(const ResolvedName&) = delete;
  ResolvedName& operator=(const ResolvedName&) = delete;

  const FormulaNode& node() const { return *node_; }

 private:
  void resolve(std::string_view name, const EngineHooks& hooks);

  std::optional<NamedRangeEntry> entry_;
  FormulaTreePtr tree_;
  FormulaNode made_;
  const FormulaNode* node_ = nullptr;
};

// The two lookups by their usual names: `ResolvedName r = resolveNamedRef(node, hooks);`.
inline ResolvedName resolveNamedRange(std::string_view name, const EngineHooks& hooks) {
  return ResolvedName(name, hooks);
}
inline ResolvedName resolveNamedRef(const FormulaNode& node, const EngineHooks& hooks) {
  return ResolvedName(node, hooks);
}

// A call of a workbook name that holds a LAMBDA: the parameters bound to the call's arguments evaluated by
// `caller`, then the body. Nothing when no name of that spelling holds a formula.
std::optional<CellValue> callNamedLambda(std::string_view name, std::span<const FormulaNode* const> args,
                                         Evaluator& caller);

// The sheet a reference node names (kCurrentSheet when it names none), or nothing when no sheet has that
// name.
std::optional<SheetIndex> referencedSheet(const FormulaNode& node, const CellReader& reader);

}  // namespace vg
