#include "core/formula/spill.h"

#include "core/formula/spill_rewrite.h"
#include "core/formula/spill_sharing.h"
#include "core/model/side_prefetch.h"

#include <algorithm>
#include <optional>
#include <utility>

namespace vg {
namespace {

bool sharedValues = true;

bool holdsValue(const Cell& cell) {
  if (cell.value.isEmpty()) return false;
  const std::string* text = cell.value.ifText();
  return !(text && text->empty());
}

bool clearMark(OrderedCellMap<Cell>& cells, PackedKey key, PackedKey source) {
  Cell* cell = cells.find(key);
  if (!cell || cell->spilledFrom() != source) return false;
  cell->clearSpill();
  if (cell->isBlank()) cells.erase(key);
  return true;
}

template <class F>
void forEachTarget(PackedKey source, const ArrayValue& grid, F&& f) {
  const int64_t r0 = keyRow(source), c0 = keyCol(source);
  for (std::size_t i = 0; i < grid.size(); ++i) {
    for (std::size_t j = 0; j < grid[i].size(); ++j) {
      if (i == 0 && j == 0) continue;
      if (!f(packKey(uint32_t(r0 + int64_t(i)), uint32_t(c0 + int64_t(j))), grid[i][j])) return;
    }
  }
}

// Gives the cells `source` fills their elements of `grid`: mark, computed value, empty stored value.
// `cellAt` answers the record of a key. The cells share the grid, which is moved into their block.
template <class CellAt>
void fillCells(PackedKey source, ArrayValue& grid, CellAt&& cellAt) {
  if (!sharedValues) {
    forEachTarget(source, grid, [&](PackedKey key, const CellValue& value) {
      Cell& cell = cellAt(key);
      cell.value = CellValue();
      cell.setSpilledFrom(source);
      cell.setComputedValue(value);
      return true;
    });
    return;
  }
  const SpillBlockRef block(new SpillBlock(source, std::move(grid)));
  const int64_t r0 = keyRow(source), c0 = keyCol(source);
  std::size_t index = 0;
  (*block).forEachOffset([&](std::size_t r, std::size_t c) {
    Cell& cell = cellAt(packKey(uint32_t(r0 + int64_t(r)), uint32_t(c0 + int64_t(c))));
    cell.value = CellValue();
    cell.setSpilled(block, index++);
  });
}

// Erasing keeps the map's room for the records erased: after a removal of many records that leaves
// fewer behind, what is left moves into a map of its own size (in the same order) and the room is given
// back. That costs no more than the erasing did.
constexpr std::size_t kGiveBackAfter = std::size_t{1} << 16;

void giveBackRoom(OrderedCellMap<Cell>& cells, std::size_t erased) {
  if (erased < kGiveBackAfter || cells.size() >= erased) return;
  OrderedCellMap<Cell> fitted;
  fitted.reserve(cells.size());
  for (auto& entry : cells) fitted.set(entry.key, std::move(entry.value));
  cells = std::move(fitted);
}

// A list of keys that names every cell of one rectangle once, in row order (as recalculation lists a
// spill's area): its corners. Nothing for any other list.
struct KeyRect {
  uint32_t r1, c1, r2, c2;
  bool holds(PackedKey key) const {
    return keyRow(key) >= r1 && keyRow(key) <= r2 && keyCol(key) >= c1 && keyCol(key) <= c2;
  }
  std::size_t indexOf(PackedKey key) const {
    return std::size_t(keyRow(key) - r1) * (c2 - c1 + 1) + (keyCol(key) - c1);
  }
};
std::optional<KeyRect> rectangleOf(const std::vector<PackedKey>& keys) {
  if (keys.empty()) return std::nullopt;
  const KeyRect rect{keyRow(keys.front()), keyCol(keys.front()), keyRow(keys.back()), keyCol(keys.back())};
  if (rect.c2 < rect.c1 || uint64_t(rect.r2 - rect.r1 + 1) * (rect.c2 - rect.c1 + 1) != keys.size())
    return std::nullopt;
  // Rising keys, all inside, as many as the rectangle has cells: each of them once.
  for (std::size_t i = 0; i < keys.size(); ++i) {
    if ((i > 0 && keys[i] <= keys[i - 1]) || !rect.holds(keys[i])) return std::nullopt;
  }
  return rect;
}

// A spill whose area is at least this large and at least half of the map is removed in one walk over the
// map that keeps the other records (in their order), instead of a look-up and an erase per cell.
constexpr std::size_t kSweepFrom = std::size_t{1} << 16;

std::vector<PackedKey> sweepSpill(OrderedCellMap<Cell>& cells, PackedKey source, const KeyRect& rect) {
  std::vector<bool> hit(std::size_t(rect.r2 - rect.r1 + 1) * (rect.c2 - rect.c1 + 1));
  std::size_t hits = 0;
  OrderedCellMap<Cell> kept;
  for (auto& entry : cells) {
    Cell& cell = entry.value;
    if (rect.holds(entry.key) && cell.spilledFrom() == source) {
      cell.clearSpill();
      hit[rect.indexOf(entry.key)] = true;
      ++hits;
      if (cell.isBlank()) continue;
    }
    kept.appendUnindexed(entry.key, std::move(cell));
  }
  kept.indexAppended();
  cells = std::move(kept);
  std::vector<PackedKey> cleared;
  cleared.reserve(hits);
  for (uint32_t r = rect.r1; r <= rect.r2; ++r) {
    for (uint32_t c = rect.c1; c <= rect.c2; ++c) {
      if (hit[rect.indexOf(packKey(r, c))]) cleared.push_back(packKey(r, c));
    }
  }
  return cleared;
}

}  // namespace

std::vector<PackedKey> removeSpill(OrderedCellMap<Cell>& cells, PackedKey source,
                                   const std::vector<PackedKey>* candidates) {
  std::vector<PackedKey> cleared;
  const std::size_t sizeBefore = cells.size();
  if (candidates && candidates->size() >= kSweepFrom && candidates->size() * 2 >= cells.size()) {
    if (auto rect = rectangleOf(*candidates)) return sweepSpill(cells, source, *rect);
  }
  if (candidates) {
    for (PackedKey key : *candidates) {
      if (clearMark(cells, key, source)) cleared.push_back(key);
    }
  } else {
    std::vector<PackedKey> marked;
    for (const auto& entry : std::as_const(cells)) {
      if (entry.value.spilledFrom() == source) marked.push_back(entry.key);
    }
    for (PackedKey key : marked) {
      if (clearMark(cells, key, source)) cleared.push_back(key);
    }
  }
  giveBackRoom(cells, sizeBefore - cells.size());
  return cleared;
}

std::optional<PackedKey> findSpillBlocker(PackedKey source, const ArrayValue& grid,
                                          const OrderedCellMap<Cell>& cells) {
  std::optional<PackedKey> blocker;
  forEachTarget(source, grid, [&](PackedKey key, const CellValue&) {
    const Cell* cell = cells.find(key);
    if (!cell || cell->spilledFrom() == source) return true;
    if (cell->hasFormula() || (holdsValue(*cell) && !cell->spilledFrom())) {
      blocker = key;
      return false;
    }
    return true;
  });
  return blocker;
}

void writeSpillCells(PackedKey source, ArrayValue grid, OrderedCellMap<Cell>& cells) {
  std::size_t count = 0;
  for (const auto& row : grid) count += row.size();
  // A grid at least as large as the sheet would grow the map several times over, moving every record
  // each time: make room once.
  if (count >= cells.slotCount()) cells.reserve(cells.slotCount() + count);
  fillCells(source, grid, [&](PackedKey key) -> Cell& { return cells[key]; });
}

namespace {

// What removing a spill leaves of a cell it filled: nothing at all (the record goes) unless it has
// more than its mark and value.
bool blankWithoutMark(const Cell& cell) {
  return cell.value.isEmpty() && !cell.hasFormula() && !cell.styleIndex() && !cell.comment() &&
         !cell.hyperlink() && !cell.imageUrl() && !cell.locked();
}

}  // namespace

bool rewriteSpillInPlace(PackedKey source, ArrayValue& grid, OrderedCellMap<Cell>& cells) {
  if (grid.empty() || grid[0].empty()) return false;
  const std::size_t width = grid[0].size();
  for (const auto& row : grid) {
    if (row.size() != width) return false;
  }
  // The records removing would erase, in row order; they must be the last ones of the map. Every
  // other record keeps its place either way.
  std::vector<PackedKey> erased;
  bool fits = true;
  const OrderedCellMap<Cell>& view = cells;
  forEachTarget(source, grid, [&](PackedKey key, const CellValue&) {
    const Cell* cell = view.find(key);
    if (!cell) return fits = false;
    if (cell->spilledFrom() == source) {
      // Removing the mark first would leave a formula or a value that blocks the new spill.
      if (cell->hasFormula() || !cell->value.isEmpty()) return fits = false;
      if (blankWithoutMark(*cell)) erased.push_back(key);
      return true;
    }
    if (cell->hasFormula() || (holdsValue(*cell) && !cell->spilledFrom())) return fits = false;
    return true;
  });
  if (!fits) return false;
  std::size_t matched = 0;
  for (uint32_t slot = cells.slotCount(); slot > 0 && matched < erased.size(); --slot) {
    const auto* entry = cells.slotEntry(slot - 1);
    if (!entry) continue;
    if (entry->key != erased[erased.size() - 1 - matched]) return false;
    ++matched;
  }
  if (matched != erased.size()) return false;
  fillCells(source, grid, [&](PackedKey key) -> Cell& { return *cells.find(key); });
  return true;
}

void setSpillValuesShared(bool shared) { sharedValues = shared; }
bool spillValuesShared() { return sharedValues; }

// ---- SpillManager ----

SpillManager::SheetState& SpillManager::stateFor(const std::string& sheetId) { return bySheet_[sheetId]; }

std::map<PackedKey, SpillRange> SpillManager::getSpillRanges(const std::string& sheetId) const {
  auto it = bySheet_.find(sheetId);
  return it == bySheet_.end() ? std::map<PackedKey, SpillRange>{} : it->second.ranges;
}

bool SpillManager::isSpilledCell(const std::string& sheetId, PackedKey key) const {
  return getSpillSource(sheetId, key).has_value();
}

std::optional<PackedKey> SpillManager::getSpillSource(const std::string& sheetId, PackedKey key) const {
  auto it = bySheet_.find(sheetId);
  if (it == bySheet_.end()) return std::nullopt;
  auto c = it->second.cellToSource.find(key);
  if (c == it->second.cellToSource.end()) return std::nullopt;
  return c->second;
}

std::optional<SpillRange> SpillManager::getSpillRange(const std::string& sheetId, PackedKey source) const {
  auto it = bySheet_.find(sheetId);
  if (it == bySheet_.end()) return std::nullopt;
  auto r = it->second.ranges.find(source);
  if (r == it->second.ranges.end()) return std::nullopt;
  return r->second;
}

std::optional<SpillRange> SpillManager::updateSpillRange(const std::string& sheetId, PackedKey source,
                                                         const ArrayValue* grid) {
  clearSpillRange(sheetId, source);
  if (!grid || grid->empty() || (grid->size() == 1 && (*grid)[0].size() <= 1)) return std::nullopt;
  std::size_t cols = 0;
  for (const auto& row : *grid) cols = std::max(cols, row.size());
  SpillRange range;
  range.source = source;
  range.rows = static_cast<int32_t>(grid->size());
  range.cols = static_cast<int32_t>(cols);
  SheetState& state = stateFor(sheetId);
  const int64_t r0 = keyRow(source), c0 = keyCol(source);
  for (int64_t i = 0; i < range.rows; ++i) {
    for (int64_t j = 0; j < range.cols; ++j) {
      if (i == 0 && j == 0) continue;
      PackedKey key = packKey(uint32_t(r0 + i), uint32_t(c0 + j));
      range.cells.push_back(key);
      state.cellToSource[key] = source;
    }
  }
  state.ranges[source] = range;
  return range;
}

std::vector<PackedKey> SpillManager::clearSpillRange(const std::string& sheetId, PackedKey source) {
  auto it = bySheet_.find(sheetId);
  if (it == bySheet_.end()) return {};
  auto r = it->second.ranges.find(source);
  if (r == it->second.ranges.end()) return {};
  std::vector<PackedKey> cells = std::move(r->second.cells);
  it->second.ranges.erase(r);
  for (PackedKey key : cells) {
    auto c = it->second.cellToSource.find(key);
    if (c != it->second.cellToSource.end() && c->second == source) it->second.cellToSource.erase(c);
  }
  return cells;
}

std::optional<PackedKey> SpillManager::checkSpillConflict(PackedKey source, const ArrayValue* grid,
                                                          const OrderedCellMap<Cell>& cells) const {
  if (!grid || grid->empty()) return std::nullopt;
  return findSpillBlocker(source, *grid, cells);
}

bool SpillManager::applySpill(const std::string& sheetId, PackedKey source, const ArrayValue* grid,
                              OrderedCellMap<Cell>& cells) {
  if (!grid || grid->empty()) return true;
  std::vector<PackedKey> previous = clearSpillRange(sheetId, source);
  removeSpill(cells, source, &previous);
  if (checkSpillConflict(source, grid, cells)) return false;
  updateSpillRange(sheetId, source, grid);
  writeSpillCells(source, *grid, cells);
  return true;
}

void SpillManager::rebuildFromSheets(std::span<const Sheet> sheets) {
  reset();
  for (const Sheet& sheet : sheets) rebuildFromSheet(sheet);
}

void SpillManager::rebuildFromSheet(const Sheet& sheet) {
  SheetState state;
  forEachAskingAhead(sheet.cells, [&](const auto& entry) {
    auto source = entry.value.spilledFrom();
    if (!source) return;
    SpillRange& range = state.ranges[*source];
    range.source = *source;
    range.cells.push_back(entry.key);
    state.cellToSource[entry.key] = *source;
    const int32_t dr = int32_t(int64_t(keyRow(entry.key)) - int64_t(keyRow(*source)));
    const int32_t dc = int32_t(int64_t(keyCol(entry.key)) - int64_t(keyCol(*source)));
    range.rows = std::max(range.rows, dr + 1);
    range.cols = std::max(range.cols, dc + 1);
  });
  bySheet_[sheet.id] = std::move(state);
}

void SpillManager::copySheetState(const std::string& fromSheetId, const std::string& toSheetId) {
  auto it = bySheet_.find(fromSheetId);
  if (it == bySheet_.end()) {
    bySheet_.erase(toSheetId);
    return;
  }
  SheetState copy = it->second;
  bySheet_[toSheetId] = std::move(copy);
}

void SpillManager::dropSheet(const std::string& sheetId) { bySheet_.erase(sheetId); }

}  // namespace vg
