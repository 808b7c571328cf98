// Formula audit on the active sheet: precedents as positions and as ranges, direct dependents, and the
// breadth-first dependents tree. Nothing here changes the workbook.
#include <algorithm>
#include <unordered_set>

#include "core/formula/parser.h"
#include "core/formula/references.h"
#include "core/store/workbook_store.h"

namespace vg {
namespace {

// The parsed formula of a cell, or null for a cell without one or a formula that does not parse.
FormulaTreePtr parsedFormulaAt(const Sheet& sheet, int32_t row, int32_t col) {
  if (row < 0 || col < 0) return nullptr;
  const Cell* cell = sheet.cells.find(packKey(static_cast<uint32_t>(row), static_cast<uint32_t>(col)));
  if (!cell || !cell->hasFormula() || cell->formula()->empty()) return nullptr;
  try {
    return parseFormula(*cell->formula());
  } catch (const FormulaParseError&) {
    return nullptr;
  }
}

// The formula cells of `sheet` whose entries in the recalculation graph read `cell` on that same sheet,
// each once, in the order the sheet holds its cells (the graph's order). The graph keeps its reverse
// index current as formulas change, so this costs the readers found, whatever the sheet holds.
std::vector<PackedKey> readersOf(const RecalcEngine& engine, const Sheet& sheet, PackedKey cell) {
  std::vector<std::pair<uint32_t, PackedKey>> found;
  engine.forEachReaderOf(sheet, int32_t(keyRow(cell)), int32_t(keyCol(cell)), [&](PackedKey key) {
    const auto slot = sheet.cells.slotOf(key);
    const Cell* reader = slot ? &sheet.cells.slotEntry(*slot)->value : nullptr;
    if (reader && reader->hasFormula()) found.emplace_back(*slot, key);
  });
  std::sort(found.begin(), found.end());
  found.erase(std::unique(found.begin(), found.end()), found.end());
  std::vector<PackedKey> keys;
  keys.reserve(found.size());
  for (const auto& [slot, key] : found) keys.push_back(key);
  return keys;
}

// The graph is built on first use; make sure the sheet's exists before reading it.
void ensureGraph(RecalcEngine& engine, Sheet& sheet, std::span<Sheet> sheets) {
  engine.recalculateCells(sheet, {}, sheets);
}

}  // namespace

std::vector<PackedKey> WorkbookStore::tracePrecedents(int32_t row, int32_t col) {
  FormulaTreePtr tree = parsedFormulaAt(activeSheetRef(), row, col);
  if (!tree) return {};
  NameLookup names = [this](std::string_view name) -> std::optional<NamedArea> {
    auto entry = hooks_.namedRange(name);
    if (!entry) return std::nullopt;
    return NamedArea{entry->start.row, entry->start.col, entry->end.row, entry->end.col, entry->sheetName};
  };
  return collectReferences(tree->root(), names);
}

std::vector<PackedKey> WorkbookStore::traceDependents(int32_t row, int32_t col) {
  if (row < 0 || col < 0) return {};
  Sheet& sheet = activeSheetRef();
  ensureGraph(*recalc_, sheet, sheetSpan());
  return readersOf(*recalc_, sheet, packKey(static_cast<uint32_t>(row), static_cast<uint32_t>(col)));
}

TraceDeepResult WorkbookStore::traceDependentsDeep(int32_t row, int32_t col) {
  TraceDeepResult result;
  if (row < 0 || col < 0) return result;
  Sheet& sheet = activeSheetRef();
  ensureGraph(*recalc_, sheet, sheetSpan());
  const PackedKey self = packKey(static_cast<uint32_t>(row), static_cast<uint32_t>(col));

  std::unordered_set<PackedKey> seen{self};
  for (PackedKey key : readersOf(*recalc_, sheet, self)) {
    if (key == self) continue;
    seen.insert(key);
    result.direct.push_back(key);
  }
  std::vector<PackedKey> level = result.direct;
  while (!level.empty() && result.direct.size() + result.indirect.size() < kMaxDeepDependents) {
    std::vector<PackedKey> next;
    for (PackedKey cell : level) {
      for (PackedKey key : readersOf(*recalc_, sheet, cell)) {
        if (!seen.insert(key).second) continue;
        result.indirect.push_back(key);
        next.push_back(key);
        if (result.direct.size() + result.indirect.size() >= kMaxDeepDependents) return result;
      }
    }
    level = std::move(next);
  }
  return result;
}

std::vector<CellRange> WorkbookStore::tracePrecedentRanges(int32_t row, int32_t col) {
  const Sheet& sheet = activeSheetRef();
  FormulaTreePtr tree = parsedFormulaAt(sheet, row, col);
  if (!tree) return {};
  std::vector<CellRange> ranges;
  // Depth-first, children in order, on an explicit stack (trees are bounded, but stacks are cheaper).
  std::vector<const FormulaNode*> stack{&tree->root()};
  while (!stack.empty()) {
    const FormulaNode* node = stack.back();
    stack.pop_back();
    if (node->type == NodeType::kRange) {
      // A range on another sheet is not one of this sheet's.
      if (node->hasSheet() && !sameSheetName(node->sheet, sheet.name)) continue;
      const CellRange range{{std::min(node->row, node->row2), std::min(node->col, node->col2)},
                            {std::max(node->row, node->row2), std::max(node->col, node->col2)}};
      if (std::find(ranges.begin(), ranges.end(), range) == ranges.end()) ranges.push_back(range);
      continue;
    }
    const auto kids = node->args();
    for (std::size_t i = kids.size(); i-- > 0;) stack.push_back(kids[i]);
  }
  return ranges;
}

}  // namespace vg
