/*
 * Reads the columns of a sheet into arrays of rows and value indexes and keeps those arrays
 * current as cells change. A sync either hands the newly noted cells to catchUp, which patches
 * them in or marks a crowded column stale, or it marks every kept column stale; the full read
 * waits until column is called. Since column reaches formula cells through stored slots, a sync
 * has to come before it once the map has renumbered them. Both read and patch fill the same
 * arrays, so they must agree on which cells count.
 */
#include "core/model/sheet_columns.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <optional>
#include <string_view>

#include "core/model/records.h"

namespace vg {
namespace {

// The table takes its slot from the low bits, where whole doubles hardly differ: 1.0 and 2.0 both
// have zeros in their lower 52 bits. The first shift folds the high bits down, the product spreads
// them upwards and the last shift brings them down again.
uint64_t mix(uint64_t h) {
  h ^= h >> 33;
  h *= 0xff51afd7ed558ccdULL;
  h ^= h >> 33;
  return h;
}

// Values that sameValue calls equal must hash alike, or the same value would be stored twice. A
// kind not handled here gets 0, which costs longer probing but no wrong match.
uint64_t hashOf(const CellValue& v) {
  if (const double* n = v.ifNumber()) {
    uint64_t bits;
    std::memcpy(&bits, n, sizeof bits);
    return mix(bits ^ 0x9E3779B97F4A7C15ULL);
  }
  if (const std::string* t = v.ifText()) return mix(std::hash<std::string_view>()(*t));
  if (const bool* b = v.ifBool()) return mix(*b ? 0xB1 : 0xB0);
  return 0;
}

// Numbers are compared by bits to agree with hashOf; with == a NaN would never find itself and
// would be added again on each lookup.
bool sameValue(const CellValue& a, const CellValue& b) {
  if (const double* x = a.ifNumber()) {
    const double* y = b.ifNumber();
    return y && std::memcmp(x, y, sizeof(double)) == 0;
  }
  return a == b;
}

// A cell whose shown value is not its stored one: it can change while its sheet does not.
bool isLive(const Cell& cell) {
  return cell.hasFormula() || cell.spilledFrom() || cell.computedValue().has_value();
}

}  // namespace

// The one value made here is the empty one at index 0. The table length stays a power of two so
// that the mask can stand in for a modulo.
DistinctValues::DistinctValues() : values_(1), table_(16, 0), mask_(15) {}

uint32_t DistinctValues::of(const CellValue& value) {
  if (value.isEmpty()) return 0;
  // Linear probing ends at the value itself or at a free slot, and a free slot always exists
  // because the table is kept at least half empty.
  for (std::size_t i = hashOf(value) & mask_;; i = (i + 1) & mask_) {
    const uint32_t id = table_[i];
    if (id == 0) {
      const auto added = static_cast<uint32_t>(values_.size());
      values_.push_back(value);
      table_[i] = added;
      // The size counts the empty value too: the eighth stored value makes it 9, and 18 > 16
      // doubles the first table to 32.
      if (values_.size() * 2 > table_.size()) grow();
      return added;
    }
    if (sameValue(values_[id], value)) return id;
  }
}

// Indexes handed out earlier mean nothing afterwards, so the holder has to drop its ids as well,
// as read does. The table keeps its grown length and mask_ still fits it.
void DistinctValues::clear() {
  values_.resize(1);
  std::fill(table_.begin(), table_.end(), 0);
}

// Only slots move; the indexes stay, so ids already held by a column remain right. The stored
// values are known to differ, so the first free slot will do without comparing.
void DistinctValues::grow() {
  table_.assign(table_.size() * 2, 0);
  mask_ = table_.size() - 1;
  for (uint32_t id = 1; id < values_.size(); ++id) {
    std::size_t i = hashOf(values_[id]) & mask_;
    while (table_[i] != 0) i = (i + 1) & mask_;
    table_[i] = id;
  }
}

std::pair<std::size_t, std::size_t> ColumnValues::positions(uint32_t row0, uint32_t row1) const {
  if (row0 > row1) return {0, 0};
  const auto first = std::lower_bound(rows.begin(), rows.end(), row0);
  const auto last = std::upper_bound(first, rows.end(), row1);
  return {std::size_t(first - rows.begin()), std::size_t(last - rows.begin())};
}

void SheetColumns::sync(const Sheet& sheet) {
  const auto& cells = sheet.cells;
  // Noted keys can be followed from seen_ only within the same journal, and the stored slots hold
  // only within the same epoch; if either moved on, patching has nothing to build on.
  if (synced_ && epoch_ == cells.slotEpoch() && journal_ == cells.changeJournal()) {
    catchUp(sheet);
    return;
  }
  // Columns read before are read again when asked for, in their own memory; columns nobody asked for
  // since the journal last started over are freed.
  std::erase_if(columns_, [](const auto& entry) { return !entry.second.used; });
  // The flag is cleared only after the erase above has looked at it, so a column has to be asked
  // for again to outlive the next restart.
  for (auto& [col, column] : columns_) {
    column.stale = true;
    column.used = false;
  }
  synced_ = true;
  epoch_ = cells.slotEpoch();
  journal_ = cells.changeJournal();
  // Keys noted up to here are covered by the full reads to come.
  seen_ = cells.changedKeys().size();
}

void SheetColumns::catchUp(const Sheet& sheet) {
  const std::vector<PackedKey>& keys = sheet.cells.changedKeys();
  if (seen_ == keys.size()) return;
  std::vector<std::pair<uint32_t, uint32_t>> noted;  // (column, row) of the columns read
  for (std::size_t i = seen_; i < keys.size(); ++i) {
    const uint32_t col = keyCol(keys[i]);
    const auto it = columns_.find(col);
    // Columns never read, or already stale, can skip the key: their full read will take in the
    // cell anyway.
    if (it != columns_.end() && !it->second.stale) noted.emplace_back(col, keyRow(keys[i]));
  }
  seen_ = keys.size();
  // Sorting brings each column's keys together and gives patch its ascending rows; a cell changed
  // several times is left once.
  std::sort(noted.begin(), noted.end());
  noted.erase(std::unique(noted.begin(), noted.end()), noted.end());
  std::vector<uint32_t> rows;
  for (std::size_t i = 0; i < noted.size();) {
    const uint32_t col = noted[i].first;
    rows.clear();
    for (; i < noted.size() && noted[i].first == col; ++i) rows.push_back(noted[i].second);
    Column& column = columns_.find(col)->second;
    // Past a few cells per hundred the column is read afresh: no dearer, and it sheds unused values.
    if (rows.size() > 64 && rows.size() > column.values.rows.size() / 32) {
      // A column of 6400 rows is patched with up to 200 noted cells; up to 2048 rows the fixed 64
      // decides.
      column.stale = true;
    } else {
      patch(sheet, col, column, rows);
    }
  }
}

void SheetColumns::patch(const Sheet& sheet, uint32_t col, Column& column, std::span<const uint32_t> rows) {
  ++patches_;
  ColumnValues& out = column.values;
  struct Now {
    std::size_t position;  // where the row is or would go among the column's rows
    bool had;              // the column holds the row
    bool present;          // the column is to hold it
    uint32_t id;
    std::optional<uint32_t> liveSlot;
  };
  std::vector<Now> now;
  now.reserve(rows.size());
  bool moves = false;
  for (const uint32_t row : rows) {
    const PackedKey key = packKey(row, col);
    const Cell* cell = sheet.cells.find(key);
    const bool live = cell && isLive(*cell);
    const uint32_t id = cell ? out.distinct.of(cell->shownValue()) : 0;
    const auto at = std::size_t(std::lower_bound(out.rows.begin(), out.rows.end(), row) - out.rows.begin());
    const bool had = at < out.rows.size() && out.rows[at] == row;
    // The same rule as in read: a cell showing nothing is held only if it is live. An erased cell
    // has id 0 and is not live, so it goes.
    const bool present = id != 0 || live;
    moves = moves || had != present;
    now.push_back(Now{at, had, present, id, live ? sheet.cells.slotOf(key) : std::nullopt});
  }
  auto& live = column.live;
  auto liveAt = [&](std::size_t position) {
    return std::lower_bound(live.begin(), live.end(), position,
                            [](const auto& entry, std::size_t p) { return entry.first < p; });
  };
  if (!moves) {  // values changed in place
    for (const Now& n : now) {
      // Not held before and not to be held now, as when only a style was set on a blank cell.
      if (!n.had) continue;
      out.ids[n.position] = n.id;
      auto it = liveAt(n.position);
      const bool wasLive = it != live.end() && it->first == n.position;
      if (n.liveSlot && wasLive) {
        it->second = *n.liveSlot;
      } else if (n.liveSlot) {
        // No row moves in this branch, so adding or removing one entry leaves the other positions
        // right and the list sorted.
        live.insert(it, {uint32_t(n.position), *n.liveSlot});
      } else if (wasLive) {
        live.erase(it);
      }
    }
    return;
  }
  // Records come or go: the column is merged anew with the noted rows, positions and all.
  std::vector<uint32_t> mergedRows, mergedIds;
  std::vector<std::pair<uint32_t, uint32_t>> mergedLive;
  mergedRows.reserve(out.rows.size() + now.size());
  mergedIds.reserve(out.rows.size() + now.size());
  // Walks the live list in step with the old positions. Entries of noted rows are passed over,
  // since their slots come from the fresh lookup.
  auto nextLive = live.begin();
  auto keep = [&](std::size_t position) {  // an old position the noted rows leave alone
    while (nextLive != live.end() && nextLive->first < position) ++nextLive;
    if (nextLive != live.end() && nextLive->first == position)
      mergedLive.emplace_back(uint32_t(mergedRows.size()), nextLive->second);
    mergedRows.push_back(out.rows[position]);
    mergedIds.push_back(out.ids[position]);
  };
  // With old rows 2 4 6, row 4 erased and row 5 added: 2 is kept, 4 is stepped over, 5 is put in
  // at old position 2, and the last loop keeps 6, giving 2 5 6.
  std::size_t position = 0;
  for (std::size_t k = 0; k < now.size(); ++k) {
    const Now& n = now[k];
    for (; position < n.position; ++position) keep(position);
    if (n.had) ++position;
    if (!n.present) continue;
    if (n.liveSlot) mergedLive.emplace_back(uint32_t(mergedRows.size()), *n.liveSlot);
    mergedRows.push_back(rows[k]);
    mergedIds.push_back(n.id);
  }
  for (; position < out.rows.size(); ++position) keep(position);
  out.rows = std::move(mergedRows);
  out.ids = std::move(mergedIds);
  live = std::move(mergedLive);
}

// The returned reference is to the cached column itself, so a later sync or another call for the
// same column can change what it shows.
const ColumnValues& SheetColumns::column(const Sheet& sheet, uint32_t col) {
  auto [it, added] = columns_.try_emplace(col);
  Column& column = it->second;
  column.used = true;
  // Results that keep changing (a volatile formula) would pile up distinct values: past twice the rows,
  // the column is read afresh.
  if (added || column.stale || column.values.distinct.size() > 2 * column.values.rows.size() + 64) {
    read(sheet, col, column);
  } else {
    for (const auto& [position, slot] : column.live) {
      const auto* entry = sheet.cells.slotEntry(slot);
      column.values.ids[position] = entry ? column.values.distinct.of(entry->value.shownValue()) : 0;
    }
  }
  return column.values;
}

void SheetColumns::read(const Sheet& sheet, uint32_t col, Column& column) {
  ++reads_;
  column.stale = false;
  column.live.clear();
  ColumnValues& out = column.values;
  out.rows.clear();
  out.ids.clear();
  out.distinct.clear();
  const auto& cells = sheet.cells;
  index_.visitSlots(cells, 0, col, UINT32_MAX, col, [&](uint32_t slot) {
    const auto* entry = cells.slotEntry(slot);
    const Cell& cell = entry->value;
    const bool live = isLive(cell);
    const uint32_t id = out.distinct.of(cell.shownValue());
    if (id == 0 && !live) return;  // a record that shows nothing, as a style alone
    // The position is taken before the row is appended, so it is the index the row is about to
    // get.
    if (live) column.live.emplace_back(static_cast<uint32_t>(out.rows.size()), slot);
    out.rows.push_back(keyRow(entry->key));
    out.ids.push_back(id);
  });
}

std::vector<std::pair<uint32_t, const Cell*>> SheetColumns::rowCells(const Sheet& sheet, uint32_t row, uint32_t col0,
                                                                     uint32_t col1) {
  std::vector<std::pair<uint32_t, const Cell*>> out;
  index_.visit(sheet.cells, row, col0, row, col1, [&](uint32_t, uint32_t col, const Cell& cell) {
    out.emplace_back(col, &cell);
    return true;
  });
  return out;
}

std::optional<uint32_t> SheetColumns::lastRow(const Sheet& sheet) {
  const auto extent = index_.extent(sheet.cells);
  if (!extent) return std::nullopt;
  return extent->first;
}

SheetColumns& SheetColumnCaches::of(const Sheet& sheet, const std::vector<Sheet>& sheets) {
  // Freeing comes before the lookup, so a sheet whose id is missing from `sheets` loses its cache
  // on every call and starts again from nothing.
  std::erase_if(bySheet_, [&](const auto& entry) {
    return std::none_of(sheets.begin(), sheets.end(), [&](const Sheet& s) { return s.id == entry.first; });
  });
  SheetColumns& columns = bySheet_[sheet.id];
  columns.sync(sheet);
  return columns;
}

}  // namespace vg
