// Dynamic array functions that sort, filter and de-duplicate the rows of a grid: SORT, SORTBY, FILTER,
// UNIQUE, and the one-value forms SORT, SORTBY and UNIQUE have inside a larger formula.
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <functional>
#include <numeric>
#include <utility>
#include <unordered_map>

#include "core/functions/array_args.h"
#include "core/support/collation.h"

namespace vg {

namespace {

using arrays::oneCell;

// ---- row comparison ------------------------------------------------------------------------------------
// One sort key of a row, prepared once so that comparing numbers reads no cell.
struct SortKey {
  enum Kind : uint8_t { kEmpty, kNumber, kOther };
  Kind kind = kEmpty;  // kEmpty also for a missing cell
  double number = 0;
  const CellValue* value = nullptr;  // null for a number read without its cell
};

SortKey keyOf(const CellValue* v) {
  if (!v || v->isEmpty()) return {};
  if (const double* n = v->ifNumber()) return {SortKey::kNumber, *n, v};
  return {SortKey::kOther, 0, v};
}

// A number key may come without its cell.
std::string textOf(const SortKey& key) {
  return key.value ? toText(*key.value) : toText(CellValue(key.number));
}

// Two empty keys are equal and an empty key goes after any other whatever the order (so the order is
// not applied to it); two numbers compare by their difference, anything else by the texts' collation.
double compareKeys(const SortKey& a, const SortKey& b, double order) {
  if (a.kind == SortKey::kNumber && b.kind == SortKey::kNumber) return (a.number - b.number) * order;
  if (a.kind == SortKey::kEmpty || b.kind == SortKey::kEmpty) {
    return a.kind == b.kind ? 0 : (a.kind == SortKey::kEmpty ? 1 : -1);
  }
  const std::string* s = a.value ? a.value->ifText() : nullptr;
  const std::string* t = b.value ? b.value->ifText() : nullptr;
  const int c = (s && t) ? collate(*s, *t) : collate(textOf(a), textOf(b));
  return c * order;
}

// Puts the rows of `grid` in the order of `positions`.
void reorderRows(ArrayValue& grid, const std::vector<uint32_t>& positions) {
  ArrayValue sorted;
  sorted.reserve(grid.size());
  for (uint32_t i : positions) sorted.push_back(std::move(grid[i]));
  grid = std::move(sorted);
}

// Orders the rows of `grid` stably by the keys `keyAt(row, k)` for k in [0, orders.size()), each
// comparison multiplied by its order (0 leaves rows where they are).
template <class KeyAt>
void sortRows(ArrayValue& grid, const std::vector<double>& orders, KeyAt keyAt) {
  std::vector<uint32_t> positions(grid.size());
  std::iota(positions.begin(), positions.end(), uint32_t{0});
  std::stable_sort(positions.begin(), positions.end(), [&](uint32_t i, uint32_t j) {
    for (size_t k = 0; k < orders.size(); ++k) {
      const double c = compareKeys(keyAt(i, k), keyAt(j, k), orders[k]);
      if (c < 0) return true;
      if (c > 0) return false;
    }
    return false;
  });
  reorderRows(grid, positions);
}

// The cell at 1-based column `index` of a row, or null when the row has none there.
const CellValue* cellAt(const std::vector<CellValue>& row, double index) {
  if (!(index >= 1) || index != std::floor(index) || index > static_cast<double>(row.size())) return nullptr;
  return &row[static_cast<size_t>(index) - 1];
}

// ---- SORT ----------------------------------------------------------------------------------------------
// One sort key with its row, prepared once so that comparisons read memory in order and compare numbers
// without reaching a cell. Any other key is compared through its cell, which the sorting caller finds
// from `ref`: the item's row, or where that caller keeps the cell.
struct SortItem {
  double number;
  uint32_t ref;
  SortKey::Kind kind;
};

SortItem itemOf(const CellValue* v, uint32_t row) {
  if (!v || v->isEmpty()) return {0, row, SortKey::kEmpty};
  if (const double* n = v->ifNumber()) return {*n, row, SortKey::kNumber};
  return {0, row, SortKey::kOther};
}

// The item's number as an unsigned key in the same order (ascending), -0 and 0 alike.
uint64_t orderedBits(double number) {
  uint64_t bits = std::bit_cast<uint64_t>(number == 0 ? 0.0 : number);
  return (bits >> 63) ? ~bits : bits | (uint64_t{1} << 63);
}

// Sorts `items` as sortItems does when every key is a number or empty, no number is NaN and the order is
// 1 or -1: the numbers by a stable radix sort of their bits (16 bits a pass, passes where every key has
// the same digit skipped), then the empty keys in the order they came. False, untouched, otherwise, and
// for short lists, where comparing is cheaper than the passes.
bool radixSortItems(std::vector<SortItem>& items, double order) {
  constexpr std::size_t kShortestRadixSort = 4096;
  if (items.size() < kShortestRadixSort || (order != 1 && order != -1)) return false;
  std::size_t empties = 0;
  for (const SortItem& item : items) {
    if (item.kind == SortKey::kOther || (item.kind == SortKey::kNumber && std::isnan(item.number))) return false;
    empties += item.kind == SortKey::kEmpty;
  }
  const uint64_t flip = order < 0 ? ~uint64_t{0} : 0;
  auto keyOf = [flip](const SortItem& item) { return orderedBits(item.number) ^ flip; };
  std::vector<SortItem> from, to(items.size() - empties);
  from.reserve(items.size());
  for (const SortItem& item : items) {
    if (item.kind == SortKey::kNumber) from.push_back(item);
  }
  std::vector<uint32_t> counts(std::size_t{4} << 16);
  for (const SortItem& item : from) {
    const uint64_t key = keyOf(item);
    for (int pass = 0; pass < 4; ++pass) ++counts[(std::size_t(pass) << 16) | ((key >> (16 * pass)) & 0xffff)];
  }
  for (int pass = 0; pass < 4; ++pass) {
    uint32_t* count = counts.data() + (std::size_t(pass) << 16);
    const int shift = 16 * pass;
    if (from.empty() || count[(keyOf(from[0]) >> shift) & 0xffff] == from.size()) continue;
    uint32_t at = 0;
    for (std::size_t d = 0; d < (std::size_t{1} << 16); ++d) at += std::exchange(count[d], at);
    for (const SortItem& item : from) to[count[(keyOf(item) >> shift) & 0xffff]++] = item;
    from.swap(to);
  }
  for (const SortItem& item : items) {
    if (item.kind == SortKey::kEmpty) from.push_back(item);
  }
  items.swap(from);
  return true;
}

// Sorts `items` stably by their keys (as compareKeys orders them); `cellOf(item)` gives the key cell of
// an item whose key is neither a number nor empty.
template <class CellOf>
void sortItems(std::vector<SortItem>& items, double order, CellOf cellOf) {
  if (radixSortItems(items, order)) return;
  auto keyOfItem = [&cellOf](const SortItem& item) {
    return SortKey{item.kind, item.number, item.kind == SortKey::kOther ? cellOf(item) : nullptr};
  };
  std::stable_sort(items.begin(), items.end(), [&](const SortItem& a, const SortItem& b) {
    if (a.kind == SortKey::kNumber && b.kind == SortKey::kNumber) return (a.number - b.number) * order < 0;
    return compareKeys(keyOfItem(a), keyOfItem(b), order) < 0;
  });
}

// SORT of a one-column range: its keys read straight into the items (cells that are neither numbers nor
// empty kept aside), sorted, and the result's rows built once in their final order. No grid of the input
// is built, moved and freed.
ArrayValue sortColumn(const FunctionCall& call, const RangeRef& range, double index, double order) {
  if (range.rect.area() > kMaxArrayValues) FunctionCall::returnValue(CellValue(err::kNum));
  const bool hasKey = index == 1;
  std::vector<SortItem> items;
  items.reserve(range.rect.rows());
  std::vector<CellValue> others;
  visitRange(range, call.reader(), [&](const CellValue& v, uint64_t count) {
    for (uint64_t i = 0; i < count; ++i) {
      SortItem item = itemOf(&v, 0);
      if (item.kind == SortKey::kOther) {
        item.ref = static_cast<uint32_t>(others.size());
        others.push_back(v);
      }
      items.push_back(item);
    }
    return true;
  });
  // Without a key every row keeps its place; the rows still come out as read.
  if (hasKey) sortItems(items, order, [&](const SortItem& item) { return &others[item.ref]; });
  ArrayValue out(items.size());
  for (size_t i = 0; i < items.size(); ++i) {
    const SortItem& item = items[i];
    if (item.kind == SortKey::kNumber) {
      out[i].emplace_back(item.number);
    } else if (item.kind == SortKey::kOther) {
      out[i].push_back(std::move(others[item.ref]));
    } else {
      out[i].emplace_back();
    }
  }
  return out;
}

// The rows, stably sorted by the cell in column sort_index; sort_order -1 sorts descending.
ArrayValue sort(FunctionCall& call) {
  std::optional<RangeRef> range = call.range(0);
  if (range && !range->broken && range->rect.cols() == 1) {
    return sortColumn(call, *range, call.numberOr(1, 1), call.numberOr(2, 1));
  }
  ArrayValue grid = call.grid(0);
  if (grid.empty()) return grid;
  const double index = call.numberOr(1, 1);
  const double order = call.numberOr(2, 1);
  std::vector<SortItem> items(grid.size());
  for (size_t i = 0; i < grid.size(); ++i)
    items[i] = itemOf(cellAt(grid[i], index), static_cast<uint32_t>(i));
  sortItems(items, order, [&](const SortItem& item) { return cellAt(grid[item.ref], index); });
  std::vector<uint32_t> positions(items.size());
  for (size_t i = 0; i < items.size(); ++i) positions[i] = items[i].ref;
  reorderRows(grid, positions);
  return grid;
}

// Nested: every argument's values sorted by their numbers; the first (smallest).
CellValue sortScalar(FunctionCall& call) {
  std::vector<CellValue> values = call.flatten();
  if (values.empty()) return CellValue(std::string());
  auto smallest = std::min_element(values.begin(), values.end(), [](const CellValue& a, const CellValue& b) {
    return toNumber(a) < toNumber(b);
  });
  return *smallest;
}

// ---- SORTBY --------------------------------------------------------------------------------------------
// The rows sorted by the first column of each by_array (row i takes row i's key), key by key.
ArrayValue sortby(FunctionCall& call) {
  ArrayValue grid = call.grid(0);
  if (grid.empty()) return grid;
  std::vector<ArrayValue> byArrays;
  std::vector<double> orders;
  for (size_t i = 1; i < call.count(); i += 2) {
    byArrays.push_back(call.grid(i));
    orders.push_back(call.numberOr(i + 1, 1));
  }
  std::vector<std::vector<SortKey>> keys(byArrays.size(), std::vector<SortKey>(grid.size()));
  for (size_t k = 0; k < byArrays.size(); ++k) {
    for (size_t i = 0; i < grid.size() && i < byArrays[k].size(); ++i) {
      keys[k][i] = keyOf(byArrays[k][i].empty() ? nullptr : &byArrays[k][i].front());
    }
  }
  sortRows(grid, orders, [&keys](size_t i, size_t k) { return keys[k][i]; });
  return grid;
}

// ---- FILTER --------------------------------------------------------------------------------------------
// The include argument as far as it decides anything: the first cell of each of its rows. Computed
// element by element: ranges, names and spilling calls give their grids, operators apply to every pair of
// cells (a single row stretches to the other side's rows), anything else is one value. Only the first
// column is computed, since an operator's first cell depends on its operands' first cells alone; a row
// without cells reads "#N/A" (as such a row does when combined, and neither keeps its row). `width` is
// the longest row the whole grid would have, which the size bound needs.
struct IncludeColumn {
  std::vector<CellValue> firsts;
  size_t width = 0;

  size_t rows() const { return firsts.size(); }
  // The value serving row r: a single row serves every row; a missing row reads "#N/A".
  const CellValue& at(size_t r) const {
    static const CellValue missing(err::kNA);
    if (firsts.size() == 1) return firsts.front();
    return r < firsts.size() ? firsts[r] : missing;
  }
};

IncludeColumn columnOfGrid(const ArrayValue& grid) {
  IncludeColumn out;
  out.firsts.reserve(grid.size());
  for (const auto& row : grid) out.firsts.push_back(row.empty() ? CellValue(err::kNA) : row.front());
  out.width = arrays::longestRow(grid);
  return out;
}

// A range's first column, read without building its grid.
IncludeColumn columnOfRange(const RangeRef& range, const CellReader& reader) {
  if (range.broken) return {{CellValue(err::kRef)}, 1};
  if (range.rect.area() > kMaxArrayValues) FunctionCall::returnValue(CellValue(err::kNum));
  IncludeColumn out;
  out.firsts.resize(range.rect.rows());
  out.width = range.rect.cols();
  RangeRef first = range;
  first.rect.col1 = first.rect.col0;
  uint64_t row = 0;
  visitRange(first, reader, [&](const CellValue& v, uint64_t count) {
    if (count == 1) out.firsts[row] = v;
    row += count;
    return true;
  });
  return out;
}

// An operator applied to every pair of first cells.
IncludeColumn combine(BinaryOp op, IncludeColumn left, IncludeColumn right) {
  if (left.rows() == 0 || right.rows() == 0) return {};
  const size_t rows = std::max(left.rows(), right.rows());
  const size_t width = std::max(left.width, right.width);
  arrays::checkGridSize(static_cast<double>(rows), static_cast<double>(width));
  IncludeColumn out;
  if (left.rows() == rows) {
    out = std::move(left);  // computed in place: each cell is read before it is replaced
    for (size_t r = 0; r < rows; ++r) out.firsts[r] = applyBinary(op, out.firsts[r], right.at(r));
  } else {
    out.firsts.reserve(rows);
    for (size_t r = 0; r < rows; ++r) out.firsts.push_back(applyBinary(op, left.at(r), right.at(r)));
  }
  out.width = width;
  return out;
}

IncludeColumn includeColumn(const FormulaNode& node, Evaluator& evaluator) {
  EvalContext::Nesting nesting(evaluator.context());
  switch (node.type) {
    case NodeType::kParen:
      return includeColumn(node.operand(), evaluator);
    case NodeType::kUnary: {
      IncludeColumn column = includeColumn(node.operand(), evaluator);
      for (CellValue& v : column.firsts) v = applyUnary(node.unaryOp(), v);
      return column;
    }
    case NodeType::kBinary: {
      IncludeColumn left = includeColumn(node.left(), evaluator);
      return combine(node.binaryOp(), std::move(left), includeColumn(node.right(), evaluator));
    }
    case NodeType::kRange:
    case NodeType::kSpillRef:
      return columnOfRange(*rangeOfNode(node, evaluator.context().reader()), evaluator.context().reader());
    case NodeType::kNamedRange:
    case NodeType::kFunction:
      return columnOfGrid(argumentGrid(node, evaluator));
    default:
      return {{evaluator.evaluate(node)}, 1};
  }
}

bool keepsRow(const CellValue& v) {
  if (const bool* b = v.ifBool()) return *b;
  if (const double* n = v.ifNumber()) return *n != 0;
  return false;
}

void keepFirsts(const IncludeColumn& include, std::vector<bool>& keep) {
  for (size_t i = 0; i < keep.size() && i < include.rows(); ++i) keep[i] = keepsRow(include.firsts[i]);
}

// An include of a range and an operator with one value, as in A1:A100>5: each row is decided while the
// range's first column is visited, keeping no column of values (a run of empty cells is decided once).
// False when the include is not of that form; nothing is evaluated then.
bool includeByRangeAndValue(const FunctionCall& call, std::vector<bool>& keep) {
  const FormulaNode& node = call.node(1);
  if (node.type != NodeType::kBinary) return false;
  const CellReader& reader = call.reader();
  std::optional<RangeRef> range = rangeOfNode(node.left(), reader);
  const bool rangeOnLeft = range.has_value();
  if (!range) range = rangeOfNode(node.right(), reader);
  if (!range || range->broken || (rangeOnLeft && rangeOfNode(node.right(), reader))) return false;
  Evaluator& evaluator = call.evaluator();
  EvalContext::Nesting nesting(evaluator.context());
  IncludeColumn other = includeColumn(rangeOnLeft ? node.right() : node.left(), evaluator);
  EvalContext::Nesting rangeLevel(evaluator.context());
  if (other.rows() != 1) {  // not one value after all: the general way
    IncludeColumn column = columnOfRange(*range, reader);
    keepFirsts(rangeOnLeft ? combine(node.binaryOp(), std::move(column), std::move(other))
                           : combine(node.binaryOp(), std::move(other), std::move(column)),
               keep);
    return true;
  }
  if (range->rect.area() > kMaxArrayValues) FunctionCall::returnValue(CellValue(err::kNum));
  arrays::checkGridSize(static_cast<double>(range->rect.rows()),
                        static_cast<double>(std::max<size_t>(range->rect.cols(), other.width)));
  const CellValue& value = other.firsts.front();
  RangeRef first = *range;
  first.rect.col1 = first.rect.col0;
  uint64_t row = 0;
  visitRange(first, reader, [&](const CellValue& v, uint64_t count) {
    if (row >= keep.size()) return false;
    const CellValue result =
        rangeOnLeft ? applyBinary(node.binaryOp(), v, value) : applyBinary(node.binaryOp(), value, v);
    if (keepsRow(result)) {
      const uint64_t end = std::min<uint64_t>(row + count, keep.size());
      for (uint64_t r = row; r < end; ++r) keep[r] = true;
    }
    row += count;
    return true;
  });
  return true;
}

// Which rows the include argument keeps: the first cell of each of its rows. A plain range is read
// sparsely, without building its grid.
std::vector<bool> includedRows(const FunctionCall& call, size_t rowCount) {
  std::vector<bool> keep(rowCount, false);
  if (std::optional<RangeRef> range = call.range(1)) {
    const uint64_t width = range->rect.cols();
    const uint64_t limit = std::min<uint64_t>(range->rect.area(), rowCount * width);
    uint64_t index = 0;
    visitRange(*range, call.reader(), [&](const CellValue& v, uint64_t count) {
      if (count == 1 && index % width == 0 && keepsRow(v)) keep[index / width] = true;
      index += count;
      return index < limit;
    });
    return keep;
  }
  if (includeByRangeAndValue(call, keep)) return keep;
  keepFirsts(includeColumn(call.node(1), call.evaluator()), keep);
  return keep;
}

// The rows of array whose include cell is TRUE or a non-zero number; none gives if_empty ("#CALC!"). A
// range is read sparsely and only its kept rows are built.
ArrayValue filter(FunctionCall& call) {
  ArrayValue kept;
  std::optional<RangeRef> range = call.range(0);
  if (range && !range->broken) {
    const uint64_t width = range->rect.cols();
    if (range->rect.area() > kMaxArrayValues) FunctionCall::returnValue(CellValue(err::kNum));
    const std::vector<bool> keep = includedRows(call, range->rect.rows());
    std::vector<uint32_t> slot(keep.size());
    for (size_t r = 0; r < keep.size(); ++r) {
      if (!keep[r]) continue;
      slot[r] = static_cast<uint32_t>(kept.size());
      kept.emplace_back(width);
    }
    uint64_t index = 0;
    if (!kept.empty()) {
      visitRange(*range, call.reader(), [&](const CellValue& v, uint64_t count) {
        if (count == 1 && keep[index / width]) kept[slot[index / width]][index % width] = v;
        index += count;
        return true;
      });
    }
  } else {
    ArrayValue grid = call.grid(0);
    const std::vector<bool> keep = includedRows(call, grid.size());
    for (size_t i = 0; i < grid.size(); ++i) {
      if (keep[i]) kept.push_back(std::move(grid[i]));
    }
  }
  CellValue ifEmpty = call.valueOr(2, CellValue(err::kCalc));
  if (kept.empty()) return oneCell(std::move(ifEmpty));
  return kept;
}

// ---- UNIQUE --------------------------------------------------------------------------------------------
// Cells are the same when they hold the same kind and the same content (texts case-sensitively; every
// NaN is one value, 0 and -0 one value).
bool sameCell(const CellValue& a, const CellValue& b) {
  if (a.raw().index() != b.raw().index()) return false;
  if (const double* x = a.ifNumber()) {
    const double y = b.number();
    return *x == y || (std::isnan(*x) && std::isnan(y));
  }
  return a == b;
}

size_t cellHash(const CellValue& v) {
  if (const double* x = v.ifNumber()) {
    if (std::isnan(*x)) return 0x9e3779b9;
    const double d = *x == 0 ? 0.0 : *x;
    uint64_t bits;
    std::memcpy(&bits, &d, sizeof bits);
    return std::hash<uint64_t>{}(bits);
  }
  if (const std::string* s = v.ifText()) return std::hash<std::string>{}(*s) ^ 0x51;
  if (const bool* b = v.ifBool()) return *b ? 0x77 : 0x78;
  return 0x13;
}

struct RowHash {
  const ArrayValue* grid;
  size_t operator()(size_t i) const {
    size_t h = (*grid)[i].size();
    for (const CellValue& v : (*grid)[i]) h = h * 1000003 ^ cellHash(v);
    return h;
  }
};

struct RowEqual {
  const ArrayValue* grid;
  bool operator()(size_t i, size_t j) const {
    const auto& a = (*grid)[i];
    const auto& b = (*grid)[j];
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), sameCell);
  }
};

// Distinct rows in order of first appearance; with exactly_once only the rows that occur once.
ArrayValue unique(FunctionCall& call) {
  ArrayValue grid = call.grid(0);
  const bool exactlyOnce = arrays::switchOr(call, 2, false);
  std::unordered_map<size_t, size_t, RowHash, RowEqual> counts(16, RowHash{&grid}, RowEqual{&grid});
  std::vector<size_t> firsts;
  for (size_t i = 0; i < grid.size(); ++i) {
    auto [it, added] = counts.try_emplace(i, 0);
    if (added) firsts.push_back(i);
    ++it->second;
  }
  ArrayValue out;
  for (size_t i : firsts) {
    if (!exactlyOnce || counts.find(i)->second == 1) out.push_back(std::move(grid[i]));
  }
  if (out.empty()) return oneCell(CellValue());
  return out;
}

}  // namespace

FunctionTable arraysSortFunctions() {
  static constexpr FunctionRow rows[] = {
      // name   min max        flags scalar form           array form
      {"SORT", 1, kAnyCount, 0, sortScalar, sort},
      {"SORTBY", 1, kAnyCount, 0, arrays::firstOfFirstArgument, sortby},
      {"FILTER", 2, 3, 0, nullptr, filter},
      {"UNIQUE", 1, 3, 0, arrays::firstOfAllArguments, unique},
  };
  return rows;
}

}  // namespace vg
