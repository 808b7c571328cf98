#include "core/formula/function_frame.h"

#include <algorithm>
#include <string>

#include "core/formula/function_library.h"
#include "core/formula/limits.h"
#include "core/formula/values.h"

namespace vg {

namespace {

const CellValue& emptyValue() {
  static const CellValue empty;
  return empty;
}

[[noreturn]] void tooManyValues() { throw EarlyResult{CellValue(err::kNum)}; }

// The part of a rectangle that can hold cells (positions before row 1 or column A hold nothing), or
// nothing when no position of it can.
std::optional<CellRect> storedPart(const CellRect& rect) {
  if (rect.row1 < 0 || rect.col1 < 0) return std::nullopt;
  return CellRect{std::max(rect.row0, 0), std::max(rect.col0, 0), rect.row1, rect.col1};
}

bool visitRangeValues(const RangeRef& range, const CellReader& reader, ValueVisit visit) {
  if (range.broken) return visit(CellValue(err::kRef), 1);
  const CellRect& rect = range.rect;
  const uint64_t width = rect.cols();
  const uint64_t total = rect.area();
  uint64_t next = 0;  // row-major index of the first position not yet reported
  bool go = true;
  if (std::optional<CellRect> stored = storedPart(rect)) {
    reader.forEachInRange(range.sheet, *stored, [&](int32_t row, int32_t col, const CellValue& value) {
      uint64_t index = static_cast<uint64_t>(static_cast<int64_t>(row) - rect.row0) * width +
                       static_cast<uint64_t>(static_cast<int64_t>(col) - rect.col0);
      if (index > next && !visit(emptyValue(), index - next)) return go = false;
      if (!visit(value, 1)) return go = false;
      next = std::max(next, index + 1);
      return true;
    });
  }
  if (go && next < total) go = visit(emptyValue(), total - next);
  return go;
}

// The visible sheets a 3-D reference spans, each with the rectangle it reads, in tab order.
template <class F>
bool forEach3dSheet(const FormulaNode& node, EvalContext& ctx, F&& each) {
  std::optional<SheetList> list = ctx.hooks().sheetList();
  if (!list || !node.refValid()) return true;
  auto position = [&](std::string_view name) -> std::optional<size_t> {
    for (size_t i = 0; i < list->names.size(); ++i) {
      if (textEqualsIgnoreCase(list->names[i], name)) return i;
    }
    return std::nullopt;
  };
  std::optional<size_t> first = position(node.sheet);
  std::optional<size_t> last = position(node.lastSheet);
  if (!first || !last) return true;
  CellRect rect = CellRect::spanning(node.row, node.col, node.row2, node.col2);
  for (size_t i = std::min(*first, *last); i <= std::max(*first, *last); ++i) {
    std::optional<SheetIndex> sheet = ctx.reader().findSheet(list->names[i]);
    if (!sheet) continue;
    if (!each(RangeRef{*sheet, rect, false})) return false;
  }
  return true;
}

bool visitOne(const FormulaNode& node, Evaluator& evaluator, ValueVisit visit) {
  const CellReader& reader = evaluator.context().reader();
  switch (node.type) {
    case NodeType::kRange:
    case NodeType::kSpillRef:
      return visitRangeValues(*rangeOfNode(node, reader), reader, visit);
    case NodeType::kSheet3d:
      return forEach3dSheet(node, evaluator.context(),
                            [&](const RangeRef& range) { return visitRangeValues(range, reader, visit); });
    case NodeType::kNamedRange: {
      if (const CellValue* bound = evaluator.binding(node.text)) return visit(*bound, 1);
      ResolvedName resolved(node.text, evaluator.context().hooks());
      if (resolved.node().type == NodeType::kRange) {
        return visitRangeValues(*rangeOfNode(resolved.node(), reader), reader, visit);
      }
      return visit(evaluator.evaluate(resolved.node()), 1);
    }
    default:
      return visit(evaluator.evaluate(node), 1);
  }
}

// Appends visited values to a list, keeping it within kMaxArrayValues.
struct Collector {
  std::vector<CellValue>& out;
  bool operator()(const CellValue& value, uint64_t count) {
    if (count > kMaxArrayValues - std::min<uint64_t>(out.size(), kMaxArrayValues)) tooManyValues();
    if (count == 1) {
      out.push_back(value);
    } else {
      out.insert(out.end(), count, value);
    }
    return true;
  }
};

}  // namespace

// --- FunctionCall ----------------------------------------------------------------------------------------

const FormulaNode& FunctionCall::node(size_t i) const {
  if (i >= args_.size()) {
    fail("Missing argument " + std::to_string(i + 1) + " of " + std::string(name_));
  }
  return *args_[i];
}

CellValue FunctionCall::valueOr(size_t i, CellValue fallback) const {
  return has(i) ? value(i) : std::move(fallback);
}

double FunctionCall::number(size_t i) const { return toNumber(value(i)); }

double FunctionCall::numberOr(size_t i, double fallback) const { return has(i) ? number(i) : fallback; }

std::string FunctionCall::text(size_t i) const { return toText(value(i)); }

std::string FunctionCall::textOr(size_t i, std::string_view fallback) const {
  return has(i) ? text(i) : std::string(fallback);
}

std::optional<CellValue> FunctionCall::tryValue(size_t i) const {
  try {
    return value(i);
  } catch (const NestingLimitError&) {
    throw;
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

CellValue FunctionCall::checkedValue(size_t i) const {
  CellValue v = value(i);
  if (v.isError()) returnValue(std::move(v));
  return v;
}

double FunctionCall::checkedNumber(size_t i) const { return toNumber(checkedValue(i)); }

std::string FunctionCall::checkedText(size_t i) const { return toText(checkedValue(i)); }

void FunctionCall::returnValue(CellValue value) { throw EarlyResult{std::move(value)}; }

void FunctionCall::fail(std::string message) { throw EvalFailure(message); }

void FunctionCall::visitValues(ValueVisit visit, size_t first, size_t end) const {
  end = std::min(end, args_.size());
  if (first >= end) return;
  visitFlattened(args_.subspan(first, end - first), evaluator_, visit);
}

void FunctionCall::visitValuesReturningErrors(ValueVisit visit, size_t first, size_t end) const {
  visitValues(
      [&](const CellValue& value, uint64_t count) {
        if (value.isError()) returnValue(value);
        return visit(value, count);
      },
      first, end);
}

std::vector<CellValue> FunctionCall::flatten(size_t first, size_t end) const {
  std::vector<CellValue> out;
  Collector collect{out};
  visitValues(collect, first, end);
  return out;
}

std::optional<RangeRef> FunctionCall::range(size_t i, bool acceptNames) const {
  const FormulaNode& n = node(i);
  if (std::optional<RangeRef> r = rangeOfNode(n, reader())) return r;
  if (!acceptNames || n.type != NodeType::kNamedRange || evaluator_.binding(n.text)) return std::nullopt;
  ResolvedName resolved(n.text, hooks());
  if (resolved.node().type != NodeType::kRange) return std::nullopt;
  return rangeOfNode(resolved.node(), reader());
}

ArrayValue FunctionCall::grid(size_t i) const { return argumentGrid(node(i), evaluator_); }

// --- the two tables --------------------------------------------------------------------------------------

namespace {

CellValue callScalarRow(const FunctionRow* row, std::string_view name, ArgNodes args, Evaluator& evaluator) {
  if (!row || !row->scalar) {
    if (std::optional<CellValue> value = callNamedLambda(name, args, evaluator)) return std::move(*value);
    return CellValue(err::kName);
  }
  FunctionCall call(name, args, evaluator);
  if (args.size() < row->minArgs) call.node(args.size());  // fails: a required argument is missing
  try {
    return row->scalar(call);
  } catch (EarlyResult& early) {
    return std::move(early.value);
  }
}

ArrayValue callArrayRow(const FunctionRow* row, std::string_view name, ArgNodes args, Evaluator& evaluator) {
  if (!row || !row->array) return ArrayValue{{CellValue(err::kName)}};
  FunctionCall call(name, args, evaluator);
  if (args.size() < row->minArgs) call.node(args.size());
  try {
    return row->array(call);
  } catch (EarlyResult& early) {
    return ArrayValue{{std::move(early.value)}};
  }
}

// The call's library row: the one the parser found, else (a node built elsewhere) looked up by name.
const FunctionRow* rowOf(const FormulaNode& call) {
  return call.function ? call.function : findFunction(call.text);
}

}  // namespace

CellValue callFunction(std::string_view name, ArgNodes args, Evaluator& evaluator) {
  return callScalarRow(findFunction(name), name, args, evaluator);
}

CellValue callFunction(const FormulaNode& call, Evaluator& evaluator) {
  return callScalarRow(rowOf(call), call.text, call.args(), evaluator);
}

ArrayValue callArrayFunction(std::string_view name, ArgNodes args, Evaluator& evaluator) {
  return callArrayRow(findFunction(name), name, args, evaluator);
}

ArrayValue callArrayFunction(const FormulaNode& call, Evaluator& evaluator) {
  return callArrayRow(rowOf(call), call.text, call.args(), evaluator);
}

bool isSpillingFunction(const FormulaNode& call) {
  if (call.type != NodeType::kFunction) return false;
  const FunctionRow* row = rowOf(call);
  return row && row->array;
}

bool isSpillingFunction(std::string_view name) {
  const FunctionRow* row = findFunction(name);
  return row && row->array;
}

std::vector<std::string_view> spillingFunctions() {
  std::vector<std::string_view> names;
  for (FunctionTable table : functionFamilies()) {
    for (const FunctionRow& row : table) {
      if (row.array) names.push_back(row.name);
    }
  }
  return names;
}

// --- argument readers ------------------------------------------------------------------------------------

void visitFlattened(ArgNodes args, Evaluator& evaluator, ValueVisit visit) {
  for (const FormulaNode* node : args) {
    if (!visitOne(*node, evaluator, visit)) return;
  }
}

std::vector<CellValue> flattenArgs(ArgNodes args, Evaluator& evaluator) {
  std::vector<CellValue> out;
  Collector collect{out};
  visitFlattened(args, evaluator, collect);
  return out;
}

std::vector<CellValue> expandRange(CellPos start, CellPos end, const CellReader& reader,
                                   std::optional<std::string_view> sheetName) {
  RangeRef range;
  range.rect = CellRect::spanning(start.row, start.col, end.row, end.col);
  if (sheetName) {
    std::optional<SheetIndex> sheet = reader.findSheet(*sheetName);
    if (!sheet) return {CellValue(err::kRef)};
    range.sheet = *sheet;
  }
  if (range.rect.area() > kMaxArrayValues) tooManyValues();
  std::vector<CellValue> out;
  out.reserve(range.rect.area());
  Collector collect{out};
  visitRangeValues(range, reader, collect);
  return out;
}

std::vector<CellValue> expand3dRef(const FormulaNode& node, EvalContext& ctx) {
  std::vector<CellValue> out;
  Collector collect{out};
  forEach3dSheet(node, ctx,
                 [&](const RangeRef& range) { return visitRangeValues(range, ctx.reader(), collect); });
  return out;
}

ArrayValue argumentGrid(const FormulaNode& node, Evaluator& evaluator) {
  const CellReader& reader = evaluator.context().reader();
  if (std::optional<RangeRef> range = rangeOfNode(node, reader)) return readGrid(*range, reader);
  if (node.type == NodeType::kNamedRange) {
    if (const CellValue* bound = evaluator.binding(node.text)) return ArrayValue{{*bound}};
    std::optional<NamedRangeEntry> entry = evaluator.context().hooks().namedRange(node.text);
    if (!entry) return {};
    RangeRef range;
    range.rect = CellRect::spanning(entry->start.row, entry->start.col, entry->end.row, entry->end.col);
    if (entry->sheetName) {
      std::optional<SheetIndex> sheet = reader.findSheet(*entry->sheetName);
      range.broken = !sheet;
      range.sheet = sheet.value_or(kCurrentSheet);
    }
    return readGrid(range, reader);
  }
  // Array functions nest: a call of a spilling function hands over its whole grid.
  if (isSpillingFunction(node)) {
    EvalContext::Nesting nesting(evaluator.context());
    return callArrayFunction(node, evaluator);
  }
  return ArrayValue{{evaluator.evaluate(node)}};
}

std::optional<RangeRef> rangeOfNode(const FormulaNode& node, const CellReader& reader) {
  if (node.type != NodeType::kRange && node.type != NodeType::kSpillRef) return std::nullopt;
  RangeRef range;
  std::optional<SheetIndex> sheet = referencedSheet(node, reader);
  if (!sheet) {
    range.broken = true;
    return range;
  }
  range.sheet = *sheet;
  if (node.type == NodeType::kRange) {
    range.rect = CellRect::spanning(node.row, node.col, node.row2, node.col2);
    return range;
  }
  std::optional<CellRect> spill = reader.spillRange(*sheet, node.row, node.col);
  if (!spill) {
    range.broken = true;
    return range;
  }
  range.rect = *spill;
  return range;
}

void visitRange(const RangeRef& range, const CellReader& reader, ValueVisit visit) {
  visitRangeValues(range, reader, visit);
}

ArrayValue readGrid(const RangeRef& range, const CellReader& reader) {
  if (range.broken) return ArrayValue{{CellValue(err::kRef)}};
  const CellRect& rect = range.rect;
  if (rect.area() > kMaxArrayValues) tooManyValues();
  ArrayValue grid(rect.rows(), std::vector<CellValue>(rect.cols()));
  if (std::optional<CellRect> stored = storedPart(rect)) {
    reader.forEachInRange(range.sheet, *stored, [&](int32_t row, int32_t col, const CellValue& value) {
      grid[static_cast<size_t>(row - rect.row0)][static_cast<size_t>(col - rect.col0)] = value;
      return true;
    });
  }
  return grid;
}

}  // namespace vg
