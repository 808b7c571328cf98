#include "core/formula/evaluator.h"

#include <pthread.h>

#include <algorithm>

#include "core/formula/function_frame.h"
#include "core/formula/limits.h"
#include "core/formula/parser.h"
#include "core/formula/references.h"
#include "core/formula/values.h"

namespace vg {

namespace {

// Stack kept free below the deepest evaluation: room for whatever a function body or a library it calls
// needs at the bottom of a deep nest.
constexpr size_t kStackReserve = 256 * 1024;

// The thread's stack as the system describes it, found once per thread: [low, high) and the lowest
// address evaluation may reach. All null when the thread's stack cannot be asked for.
struct ThreadStack {
  const char* low = nullptr;
  const char* high = nullptr;
  const char* floor = nullptr;
};

const ThreadStack& threadStack() {
  thread_local const ThreadStack stack = [] {
    ThreadStack result;
    pthread_attr_t attr;
    if (pthread_getattr_np(pthread_self(), &attr) == 0) {
      void* low = nullptr;
      size_t size = 0;
      if (pthread_attr_getstack(&attr, &low, &size) == 0 && low && size > 0) {
        result.low = static_cast<const char*>(low);
        result.high = result.low + size;
        result.floor = result.low + std::min(kStackReserve, size / 4);
      }
      pthread_attr_destroy(&attr);
    }
    return result;
  }();
  return stack;
}

// The floor for an evaluation starting at `here`, or null when `here` is not on the thread's own stack
// (a coroutine or fiber with a stack of its own): the guard then leaves it to the nesting count.
const char* stackFloorFor(const char* here) {
  const ThreadStack& stack = threadStack();
  if (!stack.floor || here < stack.low || here >= stack.high) return nullptr;
  return stack.floor;
}

const FormulaNode& nameErrorNode() {
  static const FormulaNode node = [] {
    FormulaNode n;
    n.type = NodeType::kString;
    n.text = err::kName;
    return n;
  }();
  return node;
}

// A workbook name's formula without its leading "=", or nothing when the entry holds none.
std::optional<std::string_view> formulaOf(const NamedRangeEntry& entry) {
  if (!entry.formula || entry.formula->empty()) return std::nullopt;
  std::string_view f = *entry.formula;
  if (f.front() == '=') f.remove_prefix(1);
  return f;
}

CellValue readCell(const FormulaNode& node, const CellReader& reader) {
  std::optional<SheetIndex> sheet = referencedSheet(node, reader);
  if (!sheet) return CellValue(err::kRef);
  const CellValue* v = reader.cell(*sheet, node.row, node.col);
  return v ? *v : CellValue();
}

// Kept out of line so that the resolved name's storage does not sit in every evaluator frame: the
// frames of deep nests stay small.
[[gnu::noinline]] CellValue evaluateWorkbookName(std::string_view name, Evaluator& evaluator) {
  ResolvedName resolved(name, evaluator.context().hooks());
  return evaluator.evaluate(resolved.node());
}

CellValue spillRefAsValue(const FormulaNode& node, const CellReader& reader) {
  std::optional<RangeRef> range = rangeOfNode(node, reader);
  if (!range || range->broken) return CellValue(err::kRef);
  return CellValue(err::kValue);  // a rectangle where one value is needed
}

// The evaluator of a workbook LAMBDA's body: its parameters and nothing of the caller's bindings.
class NamedLambdaEvaluator final : public Evaluator {
 public:
  NamedLambdaEvaluator(const Bindings& bindings, EvalContext& ctx)
      : Evaluator(ctx), bindings_(bindings), plain_(ctx) {}
  const CellValue* binding(std::string_view name) const override { return bindings_.find(name); }

 protected:
  CellValue evaluateNested(const FormulaNode& node) override {
    switch (node.type) {
      case NodeType::kNamedRange: {
        if (const CellValue* v = bindings_.find(node.text)) return *v;
        return evaluateWorkbookName(node.text, plain_);
      }
      case NodeType::kFunction:
        // A parameter called like a function gives its value; no call is made.
        if (const CellValue* v = bindings_.find(node.text)) return *v;
        return callFunction(node, *this);
      case NodeType::kBinary: {
        CellValue left = evaluate(node.left());
        if (left.isError()) return left;
        return applyBinaryBound(node.binaryOp(), left, evaluate(node.right()));
      }
      case NodeType::kUnary:
        return applyUnary(node.unaryOp(), evaluate(node.operand()));
      case NodeType::kParen:
        return evaluate(node.operand());
      default:
        return plain_.evaluate(node);
    }
  }

 private:
  const Bindings& bindings_;
  NodeEvaluator plain_;
};

void evaluateRootInto(EvalResult& result, const FormulaNode& root, EvalContext& ctx) {
  NodeEvaluator plain(ctx);
  if (isSpillingFunction(root)) {
    ArrayValue grid = callArrayFunction(root, plain);
    result.value = (!grid.empty() && !grid.front().empty()) ? grid.front().front() : CellValue();
    result.array = std::move(grid);
  } else {
    result.value = plain.evaluate(root);
  }
}

// The areas of workbook names, as the reference listing asks for them.
NameLookup namesOf(const EngineHooks& hooks) {
  return [&hooks](std::string_view name) -> std::optional<NamedArea> {
    std::optional<NamedRangeEntry> entry = hooks.namedRange(name);
    if (!entry) return std::nullopt;
    return NamedArea{entry->start.row, entry->start.col, entry->end.row, entry->end.col, entry->sheetName};
  };
}

void failInto(EvalResult& result, const char* what) {
  result = EvalResult{};
  result.value = CellValue(err::kError);
  result.error = what;
}

}  // namespace

NestingLimitError::NestingLimitError() : EvalFailure("Formula is nested too deeply") {}
NestingLimitError::NestingLimitError(StackExhausted)
    : EvalFailure("Formula is nested too deeply for the stack left") {}

EvalContext::EvalContext(const CellReader& reader, const EngineHooks& hooks)
    : reader_(reader),
      hooks_(hooks),
      stackFloor_(stackFloorFor(static_cast<const char*>(__builtin_frame_address(0)))) {}

void EvalContext::enter() {
  ++depth_;
  const char* here = static_cast<const char*>(__builtin_frame_address(0));
  if (depth_ > kMaxNestingDepth) {
    --depth_;
    throw NestingLimitError();
  }
  if (stackFloor_ && here < stackFloor_) {
    --depth_;
    throw NestingLimitError(NestingLimitError::StackExhausted{});
  }
}

std::optional<SheetIndex> referencedSheet(const FormulaNode& node, const CellReader& reader) {
  if (!node.hasSheet()) return kCurrentSheet;
  return reader.findSheet(node.sheet);
}

CellValue NodeEvaluator::evaluateNested(const FormulaNode& node) {
  switch (node.type) {
    case NodeType::kNumber:
      return node.number;
    case NodeType::kString:
      return CellValue(node.text);
    case NodeType::kBoolean:
      return node.boolean();
    case NodeType::kCell:
      return readCell(node, ctx_.reader());
    case NodeType::kRange:
    case NodeType::kSheet3d:
      return CellValue(err::kValue);
    case NodeType::kSpillRef:
      return spillRefAsValue(node, ctx_.reader());
    case NodeType::kNamedRange:
      return evaluateWorkbookName(node.text, *this);
    case NodeType::kFunction:
      return callFunction(node, *this);
    case NodeType::kBinary: {
      CellValue left = evaluate(node.left());
      if (left.isError()) return left;
      return applyBinary(node.binaryOp(), left, evaluate(node.right()));
    }
    case NodeType::kUnary:
      return applyUnary(node.unaryOp(), evaluate(node.operand()));
    case NodeType::kParen:
      return evaluate(node.operand());
  }
  return CellValue(err::kError);
}

const CellValue* Bindings::find(std::string_view name) const {
  for (auto it = items_.rbegin(); it != items_.rend(); ++it) {
    if (textEqualsIgnoreCase(it->first, name)) return &it->second;
  }
  return nullptr;
}

const CellValue* BindingEvaluator::binding(std::string_view name) const {
  if (const CellValue* v = bindings_.find(name)) return v;
  return outer_.binding(name);
}

CellValue BindingEvaluator::evaluateNested(const FormulaNode& node) {
  switch (node.type) {
    case NodeType::kNamedRange:
      if (const CellValue* v = bindings_.find(node.text)) return *v;
      return outer_.evaluate(node);
    case NodeType::kFunction:
      return callFunction(node, *this);
    case NodeType::kBinary: {
      CellValue left = evaluate(node.left());
      if (left.isError()) return left;
      return applyBinaryBound(node.binaryOp(), left, evaluate(node.right()));
    }
    case NodeType::kUnary:
      return applyUnary(node.unaryOp(), evaluate(node.operand()));
    case NodeType::kParen:
      return evaluate(node.operand());
    default:
      return outer_.evaluate(node);
  }
}

EvalResult evaluateFormula(std::string_view formula, const CellReader& reader, const EngineHooks& hooks) {
  EvalResult result;
  try {
    FormulaTreePtr tree = parseFormulaOnce(formula);
    result.deps = collectReferences(tree->root(), namesOf(hooks));
    EvalContext ctx(reader, hooks);
    evaluateRootInto(result, tree->root(), ctx);
  } catch (const EarlyResult& early) {
    result.value = early.value;
  } catch (const std::exception& failure) {
    failInto(result, failure.what());
  }
  return result;
}

EvalResult evaluateFormula(std::string_view formula, const CallbackCellReader::GetCell& getCell,
                           const EngineHooks& hooks) {
  CallbackCellReader reader(getCell);
  return evaluateFormula(formula, reader, hooks);
}

EvalResult evaluateParsed(const FormulaNode& root, const CellReader& reader, const EngineHooks& hooks) {
  EvalResult result;
  try {
    EvalContext ctx(reader, hooks);
    evaluateRootInto(result, root, ctx);
  } catch (const EarlyResult& early) {
    result.value = early.value;
  } catch (const std::exception& failure) {
    failInto(result, failure.what());
  }
  return result;
}

CellValue evaluateNode(const FormulaNode& node, EvalContext& ctx) {
  NodeEvaluator plain(ctx);
  return plain.evaluate(node);
}

CellValue evaluateWithBindings(const FormulaNode& node, const Bindings& bindings, Evaluator& outer) {
  BindingEvaluator evaluator(bindings, outer);
  return evaluator.evaluate(node);
}

ResolvedName::ResolvedName(std::string_view name, const EngineHooks& hooks) { resolve(name, hooks); }

ResolvedName::ResolvedName(const FormulaNode& node, const EngineHooks& hooks) {
  if (node.type == NodeType::kNamedRange) {
    resolve(node.text, hooks);
  } else {
    node_ = &node;
  }
}

void ResolvedName::resolve(std::string_view name, const EngineHooks& hooks) {
  node_ = &nameErrorNode();
  entry_ = hooks.namedRange(name);
  if (!entry_) return;
  if (std::optional<std::string_view> formula = formulaOf(*entry_)) {
    try {
      tree_ = parseFormula(*formula);
    } catch (const FormulaParseError&) {
      return;
    }
    // Names holding formulas only work as callable LAMBDAs.
    if (tree_->root().isFunction("LAMBDA")) node_ = &tree_->root();
    return;
  }
  const NamedRangeEntry& e = *entry_;
  made_.type = (e.start == e.end) ? NodeType::kCell : NodeType::kRange;
  made_.row = e.start.row;
  made_.col = e.start.col;
  made_.row2 = e.end.row;
  made_.col2 = e.end.col;
  if (e.sheetName) {
    made_.flags |= FormulaNode::kHasSheet;
    made_.sheet = *e.sheetName;
  }
  node_ = &made_;
}

std::optional<CellValue> callNamedLambda(std::string_view name, std::span<const FormulaNode* const> args,
                                         Evaluator& caller) {
  EvalContext& ctx = caller.context();
  std::optional<NamedRangeEntry> entry = ctx.hooks().namedRange(name);
  if (!entry) return std::nullopt;
  std::optional<std::string_view> formula = formulaOf(*entry);
  if (!formula) return std::nullopt;
  FormulaTreePtr tree;
  try {
    tree = parseFormula(*formula);
  } catch (const FormulaParseError&) {
    return CellValue(err::kName);
  }
  const FormulaNode& lambda = tree->root();
  if (!lambda.isFunction("LAMBDA") || lambda.count == 0) return CellValue(err::kName);

  std::span<const FormulaNode* const> parts = lambda.args();
  Bindings bindings;
  for (size_t i = 0; i + 1 < parts.size(); ++i) {
    if (parts[i]->type != NodeType::kNamedRange) continue;
    // A missing argument binds the empty text; extra arguments are ignored.
    bindings.bind(parts[i]->text, i < args.size() ? caller.evaluate(*args[i]) : CellValue(std::string()));
  }
  NamedLambdaEvaluator body(bindings, ctx);
  return body.evaluate(*parts.back());
}

}  // namespace vg
