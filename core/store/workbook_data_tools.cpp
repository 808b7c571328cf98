// Store actions over whole tables of the active sheet: sorting rows, the one-column filter, subtotal rows,
// text to columns and duplicate removal (find and replace: workbook_find.cpp).
//
// Costs follow the records, not the area: sorting computes one key per used row and level once, sorts row
// indexes and rebuilds the cell map once; subtotal rows go in (and out) in one pass in which each record
// moves by the number of subtotal rows above it; ranges are clipped to the last used row and walked by
// their records. Moved formulas keep reading their own rows: rows moved by sorting or packed by duplicate
// removal carry their formulas as a copy would, and when subtotal rows go in or out references on every
// sheet are rewritten as row insertion and deletion rewrite them.
#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <memory>
#include <unordered_map>

#include "core/formula/shift.h"
#include "core/model/addressing.h"
#include "core/model/side_prefetch.h"
#include "core/model/number_format.h"
#include "core/model/sheet_protection.h"
#include "core/store/clipboard_forms.h"
#include "core/store/data_tools.h"
#include "core/store/undo_recorder.h"
#include "core/store/workbook_store.h"
#include "core/support/js_number.h"

namespace vg {
namespace {

constexpr std::string_view kSortRefused = "Cannot sort on a protected sheet";
constexpr std::string_view kFilterRefused = "Cannot use filters on a protected sheet";
constexpr std::string_view kSplitTooWide = "Text to columns would pass the last column (ZZ).";
// Rows a filter tests beyond those holding records: a sheet whose last record sits far down would
// otherwise hide billions of empty rows one by one.
constexpr int64_t kMaxFilterScanRows = 4'000'000;

PackedKey keyAt(int64_t row, int64_t col) {
  return packKey(static_cast<uint32_t>(row), static_cast<uint32_t>(col));
}

// The distinct rows that hold records, ascending.
std::vector<uint32_t> usedRows(const OrderedCellMap<Cell>& cells) {
  std::vector<uint32_t> rows;
  rows.reserve(cells.size());
  uint32_t last = std::numeric_limits<uint32_t>::max();
  for (const auto& e : cells) {
    const uint32_t r = keyRow(e.key);
    if (r != last) rows.push_back(r), last = r;
  }
  std::sort(rows.begin(), rows.end());
  rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
  return rows;
}

// A map from old rows to new rows: dense while the rows are few enough, else sorted pairs.
class RowMap {
 public:
  void assign(std::vector<std::pair<uint32_t, uint32_t>> moves) {
    uint32_t top = 0;
    for (const auto& m : moves) top = std::max(top, m.first);
    dense_.clear();
    sparse_.clear();
    if (top < 4 * moves.size() + 4096) {
      dense_.assign(static_cast<std::size_t>(top) + 1, kSame);
      for (const auto& [from, to] : moves) dense_[from] = to;
    } else {
      std::sort(moves.begin(), moves.end());
      sparse_ = std::move(moves);
    }
  }
  uint32_t operator()(uint32_t row) const {
    if (!dense_.empty()) {
      if (row >= dense_.size() || dense_[row] == kSame) return row;
      return dense_[row];
    }
    auto it = std::lower_bound(sparse_.begin(), sparse_.end(), std::pair{row, uint32_t{0}});
    return it != sparse_.end() && it->first == row ? it->second : row;
  }

 private:
  static constexpr uint32_t kSame = std::numeric_limits<uint32_t>::max();
  std::vector<uint32_t> dense_;
  std::vector<std::pair<uint32_t, uint32_t>> sparse_;
};

// Rows moved by more than this are moved by it: as far as moveFormula moves a formula.
constexpr int64_t kMaxMoveDistance = std::numeric_limits<int>::max() / 2;

int moveDistance(uint32_t from, uint32_t to) {
  return static_cast<int>(
      std::clamp<int64_t>(int64_t{to} - int64_t{from}, -kMaxMoveDistance, kMaxMoveDistance));
}

// Numbers the lists of columns that rows hold records in: equal lists get the same number, different
// lists different numbers. Tables mostly repeat one list row after row, which is checked first.
class ColumnLists {
 public:
  uint32_t number(const std::vector<uint32_t>& cols) {
    if (last_ != kNone && sameAs(last_, cols)) return last_;
    uint64_t h = cols.size();
    for (uint32_t c : cols) h = (h ^ c) * 0x9E3779B97F4A7C15ull;
    auto [it, added] = byHash_.try_emplace(h, kNone);
    if (!added && !sameAs(it->second, cols)) return fresh_++;  // another list with that hash: its own number
    if (added) {
      it->second = static_cast<uint32_t>(starts_.size() - 1) | kStored;
      cols_.insert(cols_.end(), cols.begin(), cols.end());
      starts_.push_back(static_cast<uint32_t>(cols_.size()));
    }
    return last_ = it->second;
  }

 private:
  static constexpr uint32_t kNone = std::numeric_limits<uint32_t>::max();
  // Stored lists are numbered with the top bit set, the unstored ones from 0 below it.
  static constexpr uint32_t kStored = uint32_t{1} << 31;
  bool sameAs(uint32_t number, const std::vector<uint32_t>& cols) const {
    if (!(number & kStored)) return false;
    const uint32_t i = number & ~kStored;
    return std::equal(cols_.begin() + starts_[i], cols_.begin() + starts_[i + 1], cols.begin(), cols.end());
  }
  std::vector<uint32_t> cols_;
  std::vector<uint32_t> starts_{0};
  std::unordered_map<uint64_t, uint32_t> byHash_;
  uint32_t last_ = kNone;
  uint32_t fresh_ = 0;
};

// Moves the rows of `cells` as `landing` says: (old row, new row) for every row that holds records,
// ascending by new row. The records come to stand row by row, columns ascending within a row; each
// record is first shown to `visit(cell, old key, old row, new row)`. Answers the number of keys held
// before or after, each once.
//
// When the map holds its keys in order and every row lands on a row that held records in the same
// columns, the keys stay what they were: the rows' records change places among the entries, which keep
// their keys, so the map keeps its index (and the engine its column index). Otherwise the records are
// placed by counting, not by sorting keys, and the map is rebuilt.
template <class Visit>
std::size_t moveRows(OrderedCellMap<Cell>& cells, const std::vector<std::pair<uint32_t, uint32_t>>& landing,
                     Visit&& visit) {
  // Each old row's place in `landing`: dense while the rows are few enough, else by search.
  uint32_t top = 0;
  for (const auto& l : landing) top = std::max(top, l.first);
  constexpr uint32_t kNone = std::numeric_limits<uint32_t>::max();
  std::vector<uint32_t> dense;
  std::vector<std::pair<uint32_t, uint32_t>> sparse;
  if (top < 4 * landing.size() + 4096) {
    dense.assign(std::size_t{top} + 1, kNone);
    for (uint32_t p = 0; p < landing.size(); ++p) dense[landing[p].first] = p;
  } else {
    sparse.reserve(landing.size());
    for (uint32_t p = 0; p < landing.size(); ++p) sparse.emplace_back(landing[p].first, p);
    std::sort(sparse.begin(), sparse.end());
  }
  auto placeOf = [&](uint32_t row) {
    if (!dense.empty()) return dense[row];
    return std::lower_bound(sparse.begin(), sparse.end(), std::pair{row, uint32_t{0}})->second;
  };

  // One walk over the records shows each to `visit` and notes whether the keys are in order, rows i = 0,
  // 1, ... standing where landing[i] lands, each row's first record and its list of columns.
  const std::size_t n = landing.size();
  std::vector<OrderedCellMap<Cell>::Entry*> entries;
  entries.reserve(cells.size());
  std::vector<uint32_t> rowBegin, lists;
  rowBegin.reserve(n + 1);
  lists.reserve(n);
  bool inPlace = true;
  {
    ColumnLists numbering;
    std::vector<uint32_t> cols;
    PackedKey last = 0;
    forEachAskingAhead(cells, [&](auto& e) {
      const PackedKey key = e.key;
      const uint32_t r = keyRow(key);
      visit(e.value, key, r, landing[placeOf(r)].second);
      const std::size_t k = entries.size();
      entries.push_back(&e);
      if (!inPlace) return;
      if (k > 0 && key <= last) {
        inPlace = false;
      } else if (k == 0 || r != keyRow(last)) {
        if (k > 0) lists.push_back(numbering.number(cols));
        cols.clear();
        const std::size_t i = rowBegin.size();
        inPlace = i < n && landing[i].second == r;
        rowBegin.push_back(static_cast<uint32_t>(k));
      }
      cols.push_back(keyCol(key));
      last = key;
    });
    if (inPlace && !entries.empty()) lists.push_back(numbering.number(cols));
    inPlace = inPlace && rowBegin.size() == n;
    rowBegin.push_back(static_cast<uint32_t>(entries.size()));
  }
  // Row i takes the records of row from[i] (rows by their place, which is also their place in
  // `landing`); the keys stay when the two hold the same columns.
  std::vector<uint32_t> from;
  if (inPlace) {
    from.resize(n);
    for (uint32_t i = 0; i < n; ++i) from[placeOf(landing[i].second)] = i;
    for (uint32_t i = 0; i < n && inPlace; ++i) inPlace = lists[from[i]] == lists[i];
  }
  lists = {};
  if (inPlace) {
    // Each cycle of the permutation is followed once.
    std::vector<uint8_t> placed(n, 0);
    std::vector<Cell> held;
    auto moveRow = [&](uint32_t to, uint32_t src) {
      for (uint32_t a = rowBegin[to], b = rowBegin[src]; a < rowBegin[to + 1]; ++a, ++b)
        entries[a]->value = std::move(entries[b]->value);
    };
    for (uint32_t i = 0; i < n; ++i) {
      if (placed[i] || from[i] == i) continue;
      held.clear();
      for (uint32_t a = rowBegin[i]; a < rowBegin[i + 1]; ++a) held.push_back(std::move(entries[a]->value));
      uint32_t at = i;
      for (; from[at] != i; at = from[at]) {
        moveRow(at, from[at]);
        placed[at] = 1;
      }
      for (uint32_t a = rowBegin[at], h = 0; a < rowBegin[at + 1]; ++a, ++h)
        entries[a]->value = std::move(held[h]);
      placed[at] = 1;
    }
    return entries.size();
  }
  rowBegin = {};
  from = {};

  // Records per landing row, then each record's position: the records in the order of their new keys.
  std::vector<uint32_t> place(entries.size());
  std::vector<uint32_t> start(landing.size() + 1, 0);
  std::vector<PackedKey> oldKeys(entries.size());
  for (std::size_t k = 0; k < entries.size(); ++k) {
    oldKeys[k] = entries[k]->key;
    place[k] = placeOf(keyRow(oldKeys[k]));
    ++start[place[k] + 1];
  }
  for (std::size_t p = 0; p < landing.size(); ++p) start[p + 1] += start[p];
  from.resize(entries.size());
  std::vector<PackedKey> keys(entries.size());
  for (uint32_t k = 0; k < entries.size(); ++k) {
    const uint32_t at = start[place[k]]++;
    from[at] = k;
    keys[at] = keyAt(landing[place[k]].second, keyCol(oldKeys[k]));
  }
  place = {};
  // Records of a row stored out of column order are put in order.
  for (std::size_t p = 0, begin = 0; p < landing.size(); begin = start[p++]) {
    const std::size_t end = start[p];
    if (std::is_sorted(keys.begin() + begin, keys.begin() + end)) continue;
    std::vector<std::pair<PackedKey, uint32_t>> row;
    for (std::size_t j = begin; j < end; ++j) row.emplace_back(keys[j], from[j]);
    std::sort(row.begin(), row.end());
    for (std::size_t j = begin; j < end; ++j) std::tie(keys[j], from[j]) = row[j - begin];
  }

  // Keys before or after: both lists sorted, counted in one merge. The map usually holds its records in
  // key order already.
  if (!std::is_sorted(oldKeys.begin(), oldKeys.end())) std::sort(oldKeys.begin(), oldKeys.end());
  std::size_t keyCount = 0;
  for (std::size_t i = 0, j = 0; i < oldKeys.size() || j < keys.size(); ++keyCount) {
    if (j == keys.size() || (i < oldKeys.size() && oldKeys[i] < keys[j])) {
      ++i;
    } else if (i == oldKeys.size() || keys[j] < oldKeys[i]) {
      ++j;
    } else {
      ++i, ++j;
    }
  }
  oldKeys = {};

  OrderedCellMap<Cell> out;
  out.reserve(from.size());
  for (std::size_t j = 0; j < from.size(); ++j)
    out.appendUnindexed(keys[j], std::move(entries[from[j]]->value));
  out.indexAppended();
  cells = std::move(out);
  return keyCount;
}

// Every row holding records with the row it lands on under `map`, ascending by the new row.
std::vector<std::pair<uint32_t, uint32_t>> landingRows(const OrderedCellMap<Cell>& cells, const RowMap& map) {
  std::vector<std::pair<uint32_t, uint32_t>> landing;
  for (uint32_t r : usedRows(cells)) landing.emplace_back(r, map(r));
  std::sort(landing.begin(), landing.end(), [](const auto& a, const auto& b) { return a.second < b.second; });
  return landing;
}

// What a sort changed: which rows moved where. Undo moves the rows back, and their formulas by the
// opposite distance, which gives each text back except where a reference fell off the grid or was
// written differently once moved: those texts are kept, by the key they were moved to.
class RowOrderUndo : public UndoExtra {
 public:
  std::string sheetId;
  std::vector<std::pair<uint32_t, uint32_t>> moves;          // (old row, new row)
  std::vector<std::pair<PackedKey, std::string>> keptTexts;  // ascending by key
  std::size_t keyCount = 0;
  PackedKey firstKey = 0;

  std::vector<std::string> apply(WorkbookState& state, bool forward) const override {
    Sheet* sheet = state.sheetById(sheetId);
    if (!sheet) return {};
    std::vector<std::pair<uint32_t, uint32_t>> m = moves;
    if (!forward)
      for (auto& p : m) std::swap(p.first, p.second);
    RowMap map;
    map.assign(std::move(m));
    FormulaMover mover;
    moveRows(sheet->cells, landingRows(sheet->cells, map),
             [&](Cell& cell, PackedKey key, uint32_t r, uint32_t to) {
               if (to == r || !cell.hasFormula()) return;
               if (!forward) {
                 auto kept = std::lower_bound(keptTexts.begin(), keptTexts.end(), key,
                                              [](const auto& k, PackedKey at) { return k.first < at; });
                 if (kept != keptTexts.end() && kept->first == key) {
                   cell.setFormula(kept->second);
                   return;
                 }
               }
               const std::string& formula = *cell.formula();
               const std::string_view moved = mover.moveInPlace(formula, moveDistance(r, to), 0);
               if (moved != formula) cell.setFormula(std::string(moved));
             });
    return {};
  }
  std::size_t cellCount() const override { return keyCount; }
  PackedKey firstCell() const override { return firstKey; }
  std::size_t byteSize() const override {
    std::size_t bytes = sizeof(*this) + sheetId.capacity() + moves.capacity() * sizeof(moves[0]) +
                        keptTexts.capacity() * sizeof(keptTexts[0]);
    for (const auto& [key, text] : keptTexts) bytes += text.capacity();
    return bytes;
  }
};

// Puts back cells of several other sheets (formulas rewritten there when subtotal rows went in or out).
class SheetsCellsUndo : public UndoExtra {
 public:
  std::vector<CellsUndo> sheets;
  std::vector<std::string> apply(WorkbookState& state, bool forward) const override {
    std::vector<std::string> out;
    for (const CellsUndo& s : sheets)
      for (std::string& id : s.apply(state, forward)) out.push_back(std::move(id));
    return out;
  }
  std::size_t byteSize() const override {
    std::size_t bytes = sizeof(*this);
    for (const CellsUndo& s : sheets) bytes += s.byteSize();
    return bytes;
  }
};

// What duplicate removal changed, without a copy of each record before and after: the records it took
// off (moved out of the sheet, not copied), for each the index of the record written at its key, and the
// records it wrote at keys that held none. Both directions write the keys in the order the action did, so
// the sheet's record order comes back as well.
class PackedRowsUndo : public UndoExtra {
 public:
  static constexpr uint32_t kNothing = 0xffffffffu;
  std::string sheetId;
  std::vector<std::pair<PackedKey, Cell>> cleared;  // in the order taken off
  std::vector<uint32_t> clearedBy;                  // per cleared record: index into written, or kNothing
  std::vector<std::pair<PackedKey, Cell>> written;  // in the order written
  std::vector<uint32_t> fresh;                      // indexes into written of keys that held no record
  PackedKey firstKey = 0;

  std::vector<std::string> apply(WorkbookState& state, bool forward) const override {
    Sheet* sheet = state.sheetById(sheetId);
    if (!sheet) return {};
    for (std::size_t i = 0; i < cleared.size(); ++i) {
      const PackedKey key = cleared[i].first;
      if (!forward) {
        sheet->cells.set(key, cleared[i].second);
      } else if (clearedBy[i] == kNothing) {
        sheet->cells.erase(key);
      } else {
        sheet->cells.set(key, written[clearedBy[i]].second);
      }
    }
    for (uint32_t w : fresh) {
      if (forward) {
        sheet->cells.set(written[w].first, written[w].second);
      } else {
        sheet->cells.erase(written[w].first);
      }
    }
    return {sheetId};
  }
  std::size_t cellCount() const override { return cleared.size() + fresh.size(); }
  PackedKey firstCell() const override { return firstKey; }
  std::size_t byteSize() const override {
    std::size_t bytes = sizeof(*this) + sheetId.capacity() + cleared.capacity() * sizeof(cleared[0]) +
                        clearedBy.capacity() * sizeof(uint32_t) + written.capacity() * sizeof(written[0]) +
                        fresh.capacity() * sizeof(uint32_t);
    for (const auto& [key, cell] : cleared) bytes += cell.byteSize() - sizeof(Cell);
    for (const auto& [key, cell] : written) bytes += cell.byteSize() - sizeof(Cell);
    return bytes;
  }
};

// A spilled cell loses its place in the array when its row moves; the source lays the array out again
// when it is recalculated. Answers false when nothing of the record is left.
bool dropSpillMark(Cell& cell) {
  if (!cell.spilledFrom()) return true;
  cell.setSpilledFrom(std::nullopt);
  if (!cell.hasFormula()) cell.setComputedValue(std::nullopt);
  return !cell.isBlank();
}

bool everyFormulaIsSubtotal(std::string_view formula) {
  static constexpr std::string_view kHead = "SUBTOTAL(";
  if (formula.size() < kHead.size()) return false;
  for (std::size_t i = 0; i < kHead.size(); ++i) {
    char c = formula[i];
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
    if (c != kHead[i]) return false;
  }
  return true;
}

// The records of one column within rows [first, last], ascending by row.
std::vector<std::pair<uint32_t, const Cell*>> columnRecords(const OrderedCellMap<Cell>& cells, int32_t col,
                                                            int64_t first, int64_t last) {
  std::vector<std::pair<uint32_t, const Cell*>> out;
  for (const auto& e : cells) {
    const int64_t r = keyRow(e.key);
    if (static_cast<int32_t>(keyCol(e.key)) == col && r >= first && r <= last)
      out.emplace_back(keyRow(e.key), &e.value);
  }
  std::sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  return out;
}

// Sort positions for the rows of a level that holds only numbers or only texts: smaller sorts first, equal
// keys tie, an empty key is kLast in both directions. A level mixing both (a number meets a text through
// its text's key), or holding NaN, has no such positions: answers false.
constexpr uint64_t kLast = std::numeric_limits<uint64_t>::max();

bool levelPositions(const std::vector<const CellValue*>& values, bool ascending, std::vector<uint64_t>& out) {
  bool numbers = false, texts = false;
  for (const CellValue* v : values) {
    if (!v) continue;
    if (const double* d = v->ifNumber()) {
      if (std::isnan(*d)) return false;
      numbers = true;
    } else {
      texts = true;
    }
  }
  if (numbers && texts) return false;
  out.assign(values.size(), kLast);
  if (numbers) {
    // The bits of a double, flipped so that they order as the numbers do; -0 and 0 tie.
    for (std::size_t i = 0; i < values.size(); ++i) {
      if (!values[i]) continue;
      const uint64_t u = std::bit_cast<uint64_t>(values[i]->number() + 0.0);
      const uint64_t ordered = (u >> 63) ? ~u : (u | (uint64_t{1} << 63));
      out[i] = ascending ? ordered : ~ordered;
    }
    return true;
  }
  // Each distinct text keyed once; texts whose collation keys are equal tie.
  std::unordered_map<std::string_view, uint32_t> idOf;
  std::vector<const CellValue*> distinct;
  std::vector<uint32_t> ids(values.size(), 0);
  for (std::size_t i = 0; i < values.size(); ++i) {
    const CellValue* v = values[i];
    if (!v) continue;
    const std::string* t = v->ifText();
    const std::string_view text = t ? std::string_view(*t) : (v->boolean() ? "true" : "false");
    auto [it, added] = idOf.try_emplace(text, static_cast<uint32_t>(distinct.size()));
    if (added) distinct.push_back(v);
    ids[i] = it->second;
  }
  std::vector<std::string> keys(distinct.size());
  for (std::size_t d = 0; d < distinct.size(); ++d) keys[d] = makeSortKey(*distinct[d], false).collation;
  std::vector<uint32_t> byKey(distinct.size());
  for (uint32_t d = 0; d < byKey.size(); ++d) byKey[d] = d;
  std::sort(byKey.begin(), byKey.end(), [&keys](uint32_t a, uint32_t b) { return keys[a] < keys[b]; });
  std::vector<uint64_t> rank(distinct.size());
  uint64_t r = 0;
  for (std::size_t k = 0; k < byKey.size(); ++k) {
    if (k > 0 && keys[byKey[k]] != keys[byKey[k - 1]]) ++r;
    rank[byKey[k]] = r;
  }
  for (std::size_t i = 0; i < values.size(); ++i)
    if (values[i]) out[i] = ascending ? rank[ids[i]] : r - rank[ids[i]];
  return true;
}

// Sorts the row positions `order` (ascending) by the rows' values level by level, empty keys last both
// ways, ties in their order (a stable sort).
void sortByLevels(std::vector<uint32_t>& order, const std::vector<WorkbookStore::SortLevel>& levels,
                  const std::vector<std::vector<const CellValue*>>& values) {
  std::vector<std::vector<uint64_t>> positions(levels.size());
  bool ranked = true;
  for (std::size_t l = 0; l < levels.size() && ranked; ++l)
    ranked = levelPositions(values[l], levels[l].ascending, positions[l]);
  if (ranked) {
    if (levels.size() == 1) {
      const std::vector<uint64_t>& p = positions[0];
      uint64_t most = 0;
      for (uint32_t i : order) most = std::max(most, p[i]);
      if (most < 2 * uint64_t{order.size()} + 1024) {
        // Positions as few as the rows (ranks of texts): counted into place, which keeps ties in order.
        std::vector<uint32_t> start(most + 2, 0);
        for (uint32_t i : order) ++start[p[i] + 1];
        for (std::size_t k = 1; k < start.size(); ++k) start[k] += start[k - 1];
        std::vector<uint32_t> sorted(order.size());
        for (uint32_t i : order) sorted[start[p[i]]++] = i;
        order = std::move(sorted);
        return;
      }
      // One level: sorting (position, row) pairs is the stable sort.
      std::vector<std::pair<uint64_t, uint32_t>> pairs;
      pairs.reserve(order.size());
      for (uint32_t i : order) pairs.emplace_back(positions[0][i], i);
      std::sort(pairs.begin(), pairs.end());
      for (std::size_t k = 0; k < pairs.size(); ++k) order[k] = pairs[k].second;
      return;
    }
    std::sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) {
      for (const std::vector<uint64_t>& p : positions)
        if (p[a] != p[b]) return p[a] < p[b];
      return a < b;
    });
    return;
  }
  // A level mixing numbers and texts compares pairs by their keys, as the sort always did.
  positions.clear();
  std::vector<std::vector<SortKey>> keys(levels.size());
  for (std::size_t l = 0; l < levels.size(); ++l) {
    bool numbers = false, texts = false;
    for (const CellValue* v : values[l])
      if (v) (v->isNumber() ? numbers : texts) = true;
    // A number meets a text only in a column that holds both; only then does it need its text's key.
    const bool mixed = numbers && texts;
    keys[l].resize(values[l].size());
    for (std::size_t i = 0; i < values[l].size(); ++i)
      if (values[l][i]) keys[l][i] = makeSortKey(*values[l][i], mixed);
  }
  std::stable_sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) {
    for (std::size_t l = 0; l < levels.size(); ++l) {
      const int c = compareSortKeys(keys[l][a], keys[l][b], levels[l].ascending);
      if (c != 0) return c < 0;
    }
    return false;
  });
}

}  // namespace

// ---- sorting ----

void WorkbookStore::sortColumn(int32_t col, bool ascending) {
  notifyMacroRecorder("sortColumn", Json{{"col", col}, {"ascending", ascending}});
  if (!isActionAllowed(activeSheetRef(), "allowSort")) {
    refuseForProtection(kSortRefused);
    return;
  }
  sortRows({SortLevel{col, ascending}}, false);
}

void WorkbookStore::multiSort(const std::vector<SortLevel>& levels, bool keepHeaderRow) {
  if (levels.empty()) return;
  Json reported = Json::array();
  for (const SortLevel& l : levels) reported.push_back(Json{{"col", l.col}, {"ascending", l.ascending}});
  notifyMacroRecorder("multiSort", Json{{"levels", std::move(reported)}});
  if (!isActionAllowed(activeSheetRef(), "allowSort")) {
    refuseForProtection(kSortRefused);
    return;
  }
  sortRows(levels, keepHeaderRow);
}

void WorkbookStore::sortRows(const std::vector<SortLevel>& levels, bool keepHeaderRow) {
  Sheet& sheet = activeSheetRef();
  if (sheet.cells.empty()) return;
  const std::vector<uint32_t> rows = usedRows(sheet.cells);
  const std::size_t n = rows.size();

  // Each level's value in each used row; rows with a value at some level are sorted, the rest (empty rows
  // included) follow in their order, as a stable sort with empty keys last puts them. The values come
  // from one walk over the records, each record's row found from the one before it (records mostly
  // stand row by row), else by search.
  const uint32_t base = keepHeaderRow ? 1 : 0;
  std::vector<std::vector<const CellValue*>> values(levels.size(), std::vector<const CellValue*>(n, nullptr));
  std::vector<uint8_t> anyKey(n, 0);
  std::vector<std::pair<uint32_t, uint32_t>> levelCols;  // (column, level), ascending
  for (std::size_t l = 0; l < levels.size(); ++l)
    if (levels[l].col >= 0)
      levelCols.emplace_back(static_cast<uint32_t>(levels[l].col), static_cast<uint32_t>(l));
  std::sort(levelCols.begin(), levelCols.end());
  if (!levelCols.empty()) {
    const uint32_t firstCol = levelCols.front().first, lastCol = levelCols.back().first;
    std::size_t i = 0;
    for (const auto& e : std::as_const(sheet.cells)) {
      const uint32_t col = keyCol(e.key);
      if (col < firstCol || col > lastCol) continue;
      auto level = std::lower_bound(levelCols.begin(), levelCols.end(), std::pair{col, uint32_t{0}});
      if (level == levelCols.end() || level->first != col) continue;
      const CellValue& v = filterValueOf(e.value);
      if (v.isEmpty()) continue;
      const uint32_t r = keyRow(e.key);
      if (rows[i] != r) {
        if (i + 1 < n && rows[i + 1] == r) {
          ++i;
        } else {
          i = static_cast<std::size_t>(std::lower_bound(rows.begin(), rows.end(), r) - rows.begin());
        }
      }
      for (; level != levelCols.end() && level->first == col; ++level) values[level->second][i] = &v;
      anyKey[i] = 1;
    }
  }
  std::vector<uint32_t> order;
  order.reserve(n);
  for (uint32_t i = 0; i < n; ++i)
    if (anyKey[i] && rows[i] >= base) order.push_back(i);
  sortByLevels(order, levels, values);
  values.clear();

  // Where each row lands, ascending by the new row: rows above `base` stay, the sorted rows follow,
  // then the rows without a key in their order.
  std::vector<std::pair<uint32_t, uint32_t>> landing;
  std::vector<std::pair<uint32_t, uint32_t>> moves;
  landing.reserve(n);
  for (uint32_t i = 0; i < n && rows[i] < base; ++i) landing.emplace_back(rows[i], rows[i]);
  const uint32_t sortedCount = static_cast<uint32_t>(order.size());
  for (uint32_t p = 0; p < sortedCount; ++p) landing.emplace_back(rows[order[p]], base + p);
  uint32_t sortedAbove = 0;  // sorted rows met so far at or after `base`
  for (uint32_t i = 0; i < n; ++i) {
    const uint32_t r = rows[i];
    if (r < base) continue;
    if (anyKey[i]) {
      ++sortedAbove;
      continue;
    }
    landing.emplace_back(r, base + sortedCount + (r - base - sortedAbove));
  }
  for (const auto& [from, to] : landing)
    if (from != to) moves.emplace_back(from, to);
  if (moves.empty()) {
    publish(kFieldSheets, {sheet.id});
    return;
  }

  auto extra = std::make_shared<RowOrderUndo>();
  extra->sheetId = sheet.id;
  extra->firstKey = sheet.cells.begin()->key;
  // Formulas move as a copy moves them. Spilled cells lose their marks (the sources lay their arrays out
  // again); those left with nothing go. Those are the only records that change on the way.
  std::vector<PackedKey> unmarked, emptied;
  FormulaMover mover;
  extra->keyCount = moveRows(sheet.cells, landing, [&](Cell& cell, PackedKey key, uint32_t r, uint32_t to) {
    if (cell.spilledFrom()) {
      unmarked.push_back(keyAt(to, keyCol(key)));
      if (!dropSpillMark(cell)) emptied.push_back(unmarked.back());
    }
    if (to == r || !cell.hasFormula()) return;
    const std::string& formula = *cell.formula();
    bool reversible = true;
    const std::string_view moved = mover.moveInPlace(formula, moveDistance(r, to), 0, &reversible);
    if (!reversible) extra->keptTexts.emplace_back(keyAt(to, keyCol(key)), formula);
    if (moved != formula) cell.setFormula(std::string(moved));
  });
  std::sort(extra->keptTexts.begin(), extra->keptTexts.end());
  extra->moves = std::move(moves);
  for (PackedKey k : emptied) sheet.cells.erase(k);

  recordUndo(UndoEntry{"edit", sheet.id, {}, std::nullopt, std::move(extra)});
  reapplyFilter(sheet);
  // Formulas reading only their own row moved with what they read: their values stand.
  recalc_->invalidateDependencyGraph(sheet.id);
  recalc_->recalculateMovedRows(sheet, sheetSpan(), unmarked);
  spills_.rebuildFromSheet(sheet);
  copyActiveSpillRanges();
  publish(kFieldSheets | kFieldSpillRanges, {sheet.id});
}

// ---- filter ----

void WorkbookStore::applyFilterRows(Sheet& sheet) {
  sheet.hiddenRows.reset();
  if (!sheet.filterColumn || !sheet.filterValues) return;
  const int32_t col = *sheet.filterColumn;
  const TextSet allowed(*sheet.filterValues);
  const bool emptyShown = allowed.contains(std::string_view());

  // The filter column's records by row, each tested once; the last used row comes from the same walk.
  std::vector<std::pair<uint32_t, bool>> tested;  // row, shown
  int64_t lastRow = -1;
  bool ascending = true;
  std::string text;
  for (const auto& e : sheet.cells) {
    const uint32_t row = keyRow(e.key);
    lastRow = std::max<int64_t>(lastRow, row);
    if (static_cast<int32_t>(keyCol(e.key)) != col) continue;
    const CellValue& value = filterValueOf(e.value);
    bool shown;
    if (const std::string* t = value.ifText()) {
      shown = allowed.contains(*t);
    } else {
      text.clear();
      appendPlainText(text, value);
      shown = allowed.contains(text);
    }
    if (!tested.empty() && tested.back().first > row) ascending = false;
    tested.emplace_back(row, shown);
  }
  if (!ascending) std::sort(tested.begin(), tested.end());
  std::set<int32_t> hidden;
  auto hide = [&hidden](int64_t r) { hidden.emplace_hint(hidden.end(), static_cast<int32_t>(r)); };
  int64_t next = 0;  // rows before it are decided
  const int64_t scanEnd = std::min(lastRow, kMaxFilterScanRows - 1);
  for (const auto& [row, shown] : tested) {
    if (!emptyShown)
      for (int64_t r = next; r < row && r <= scanEnd; ++r) hide(r);
    if (!shown) hide(row);
    next = int64_t{row} + 1;
  }
  if (!emptyShown)
    for (int64_t r = next; r <= scanEnd; ++r) hide(r);
  if (!hidden.empty()) sheet.hiddenRows = std::move(hidden);
}

void WorkbookStore::reapplyFilter(Sheet& sheet) {
  if (!sheet.filterColumn || !sheet.filterValues) return;
  applyFilterRows(sheet);
  layout_.bumpLayoutVersion(sheet.id, LayoutKind::Rows);
}

void WorkbookStore::toggleFilter(int32_t col) {
  Sheet& sheet = activeSheetRef();
  if (!isActionAllowed(sheet, "allowFilter")) {
    refuseForProtection(kFilterRefused);
    return;
  }
  if (sheet.filterColumn == col) {
    sheet.filterColumn.reset();
    sheet.filterValues.reset();
  } else {
    sheet.filterColumn = col;
    std::set<std::string> values;
    const int64_t lastRow = sheet.cells.empty() ? -1 : maxUsedRow(sheet);
    int64_t filled = 0;
    std::string text;
    for (const auto& e : sheet.cells) {
      if (static_cast<int32_t>(keyCol(e.key)) != col) continue;
      text.clear();
      appendPlainText(text, filterValueOf(e.value));
      if (!text.empty()) ++filled;
      values.insert(text);
    }
    if (filled < lastRow + 1) values.insert(std::string());
    sheet.filterValues = std::move(values);
  }
  sheet.hiddenRows.reset();
  layout_.bumpLayoutVersion(sheet.id, LayoutKind::Rows);
  publish(kFieldSheets, {sheet.id});
}

void WorkbookStore::setFilterValues(std::set<std::string> values) {
  Sheet& sheet = activeSheetRef();
  if (!isActionAllowed(sheet, "allowFilter")) {
    refuseForProtection(kFilterRefused);
    return;
  }
  if (!sheet.filterColumn) return;
  sheet.filterValues = std::move(values);
  applyFilterRows(sheet);
  layout_.bumpLayoutVersion(sheet.id, LayoutKind::Rows);
  publish(kFieldSheets, {sheet.id});
}

void WorkbookStore::clearFilter() {
  Sheet& sheet = activeSheetRef();
  if (!isActionAllowed(sheet, "allowFilter")) {
    refuseForProtection(kFilterRefused);
    return;
  }
  sheet.filterColumn.reset();
  sheet.filterValues.reset();
  sheet.hiddenRows.reset();
  layout_.bumpLayoutVersion(sheet.id, LayoutKind::Rows);
  publish(kFieldSheets, {sheet.id});
}

// ---- subtotals ----

std::optional<std::string> WorkbookStore::insertSubtotals(int32_t groupByCol,
                                                          const std::vector<int32_t>& subtotalCols,
                                                          std::string_view functionName) {
  const std::optional<int> code = subtotalCode(functionName);
  if (!code) return "Unknown subtotal function: " + std::string(functionName);
  if (state_.selection.ranges.empty()) return std::nullopt;
  Sheet& sheet = activeSheetRef();
  if (sheet.cells.empty()) return std::nullopt;
  const CellRange range = normalizeRange(state_.selection.ranges.front());
  const int64_t first = range.start.row;
  const int64_t last = std::min<int64_t>(range.end.row, maxUsedRow(sheet));
  if (first > last) return std::nullopt;

  // Runs of equal texts; rows without a record read as the empty text.
  struct Run {
    int64_t first, last;
    std::string text;
  };
  std::vector<Run> runs;
  auto extend = [&runs](int64_t from, int64_t to, std::string text) {
    if (!runs.empty() && runs.back().text == text) {
      runs.back().last = to;
    } else {
      runs.push_back({from, to, std::move(text)});
    }
  };
  int64_t next = first;
  for (const auto& [row, cell] : columnRecords(sheet.cells, groupByCol, first, last)) {
    if (row > next) extend(next, row - 1, std::string());
    extend(row, row, plainText(cell->value));
    next = int64_t{row} + 1;
  }
  if (next <= last) extend(next, last, std::string());

  // A record moves down by the number of subtotal rows inserted above it.
  std::vector<int64_t> lasts;
  lasts.reserve(runs.size());
  for (const Run& run : runs) lasts.push_back(run.last);
  auto above = [&lasts](int64_t r) {
    return static_cast<int64_t>(std::lower_bound(lasts.begin(), lasts.end(), r) - lasts.begin());
  };
  const int64_t maxRow = maxUsedRow(sheet);
  if (maxRow + static_cast<int64_t>(runs.size()) > std::numeric_limits<int32_t>::max()) return std::nullopt;

  // The rows written: one per run, at its last row + 1 + the rows inserted before it.
  std::vector<std::pair<PackedKey, Cell>> written;
  for (std::size_t k = 0; k < runs.size(); ++k) {
    const Run& run = runs[k];
    const int64_t y = run.last + 1 + static_cast<int64_t>(k);
    Cell label(CellValue(run.text + " " + std::string(functionName)));
    written.emplace_back(keyAt(y, groupByCol), std::move(label));
    for (int32_t c : subtotalCols) {
      Cell formula;
      const std::string letters = columnToLetters(c);
      formula.setFormula("SUBTOTAL(" + std::to_string(*code) + "," + letters +
                         std::to_string(run.first + static_cast<int64_t>(k) + 1) + ":" + letters +
                         std::to_string(run.last + static_cast<int64_t>(k) + 1) + ")");
      if (c == groupByCol) {
        written.back().second = std::move(formula);
      } else {
        written.emplace_back(keyAt(y, c), std::move(formula));
      }
    }
  }

  if (isSheetProtected(sheet)) {
    for (const auto& e : sheet.cells) {
      const int64_t r = keyRow(e.key);
      if (above(r) > 0 && !canEditCell(sheet, static_cast<int32_t>(r), static_cast<int32_t>(keyCol(e.key)))) {
        refuseForProtection(kProtectedCellMessage);
        return std::nullopt;
      }
    }
    for (const auto& [key, cell] : written) {
      if (!canEditCell(sheet, static_cast<int32_t>(keyRow(key)), static_cast<int32_t>(keyCol(key)))) {
        refuseForProtection(kProtectedCellMessage);
        return std::nullopt;
      }
    }
  }

  RowRemap remap;
  remap.rowAt = [above](int64_t r) -> std::optional<int64_t> { return r + above(r); };
  remap.firstAfter = [above](int64_t r) { return r + above(r); };
  remap.lastBefore = [above](int64_t r) { return r + above(r); };
  shiftRowsOfSheet(
      sheet, remap, [](uint32_t) { return false; }, std::move(written));
  return std::nullopt;
}

void WorkbookStore::removeSubtotals() {
  Sheet& sheet = activeSheetRef();
  // Rows whose every formula is a SUBTOTAL (a user's =IF(..., SUBTOTAL(...)) keeps its row).
  std::unordered_map<uint32_t, bool> verdict;
  for (const auto& e : sheet.cells) {
    if (!e.value.hasFormula()) continue;
    const bool subtotal = everyFormulaIsSubtotal(*e.value.formula());
    auto [it, fresh] = verdict.try_emplace(keyRow(e.key), subtotal);
    if (!fresh) it->second = it->second && subtotal;
  }
  std::vector<int64_t> doomed;
  for (const auto& [row, subtotal] : verdict)
    if (subtotal) doomed.push_back(row);
  if (doomed.empty()) return;
  std::sort(doomed.begin(), doomed.end());

  auto before = [&doomed](int64_t r) {
    return static_cast<int64_t>(std::lower_bound(doomed.begin(), doomed.end(), r) - doomed.begin());
  };
  auto isDoomed = [&doomed](int64_t r) { return std::binary_search(doomed.begin(), doomed.end(), r); };
  if (isSheetProtected(sheet)) {
    for (const auto& e : sheet.cells) {
      const int64_t r = keyRow(e.key);
      if (r >= doomed.front() &&
          !canEditCell(sheet, static_cast<int32_t>(r), static_cast<int32_t>(keyCol(e.key)))) {
        refuseForProtection(kProtectedCellMessage);
        return;
      }
    }
  }
  RowRemap remap;
  remap.rowAt = [before, isDoomed](int64_t r) -> std::optional<int64_t> {
    if (isDoomed(r)) return std::nullopt;
    return r - before(r);
  };
  remap.firstAfter = [before](int64_t r) { return r - before(r); };
  remap.lastBefore = [before](int64_t r) { return r - before(r) - 1; };
  shiftRowsOfSheet(sheet, remap, [isDoomed](uint32_t r) { return isDoomed(r); }, {});
}

void WorkbookStore::shiftRowsOfSheet(Sheet& sheet, const RowRemap& remap,
                                     const std::function<bool(uint32_t)>& deleted,
                                     std::vector<std::pair<PackedKey, Cell>> written) {
  ShiftScope own;
  own.movedSheet = sheet.name;
  own.onMovedSheet = true;
  // Keys whose record changes: old and new places of moved records, rewritten formulas, written cells.
  UndoRecorder rec("subtotals", sheet.id);
  std::vector<std::pair<PackedKey, std::string>> rewrites;  // old key, new formula
  for (const auto& e : sheet.cells) {
    const uint32_t r = keyRow(e.key);
    std::optional<int64_t> to = deleted(r) ? std::nullopt : remap.rowAt(r);
    if (!to || *to != r) {
      rec.before(e.key, &e.value);
      if (to) {
        const PackedKey target = keyAt(*to, keyCol(e.key));
        rec.before(target, sheet.cells.find(target));
      }
    }
    if (to && e.value.hasFormula()) {
      const std::string& formula = *e.value.formula();
      std::string moved = remapFormulaRows(formula, remap, own);
      if (moved != formula) {
        rec.before(e.key, &e.value);
        rewrites.emplace_back(e.key, std::move(moved));
      }
    }
  }
  for (const auto& [key, cell] : written) rec.before(key, sheet.cells.find(key));

  for (auto& [key, text] : rewrites) sheet.cells.find(key)->setFormula(std::move(text));
  sheet.cells.rekey([&](PackedKey key, Cell& cell) -> std::optional<PackedKey> {
    const uint32_t r = keyRow(key);
    if (deleted(r)) return std::nullopt;
    std::optional<int64_t> to = remap.rowAt(r);
    if (!to) return std::nullopt;
    if (cell.spilledFrom() && *to != r && !dropSpillMark(cell)) return std::nullopt;
    return keyAt(*to, keyCol(key));
  });
  for (auto& [key, cell] : written) sheet.cells.set(key, std::move(cell));
  for (const UndoCellChange& c : rec.entry().changes) rec.after(c.key, sheet.cells.find(c.key));

  // Formulas on other sheets that read this one follow its rows.
  ShiftScope others;
  others.movedSheet = sheet.name;
  others.onMovedSheet = false;
  auto extra = std::make_shared<SheetsCellsUndo>();
  std::vector<std::string> changed{sheet.id};
  for (Sheet& other : state_.sheets) {
    if (&other == &sheet) continue;
    std::vector<UndoCellChange> changes;
    for (auto& e : other.cells) {
      if (!e.value.hasFormula() || e.value.formula()->find('!') == std::string::npos) continue;
      std::string moved = remapFormulaRows(*e.value.formula(), remap, others);
      if (moved == *e.value.formula()) continue;
      UndoCellChange change{e.key, e.value, std::nullopt};
      e.value.setFormula(std::move(moved));
      change.after = e.value;
      changes.push_back(std::move(change));
    }
    if (changes.empty()) continue;
    extra->sheets.emplace_back(other.id, std::move(changes));
    changed.push_back(other.id);
  }
  UndoEntry entry = rec.take();
  if (!extra->sheets.empty()) entry.extra = std::move(extra);
  recordUndo(std::move(entry));

  reapplyFilter(sheet);
  for (const std::string& id : changed) {
    if (Sheet* s = state_.sheetById(id)) {
      recalcSheetFully(*s);
      spills_.rebuildFromSheet(*s);
    }
  }
  copyActiveSpillRanges();
  publish(kFieldSheets | kFieldSpillRanges, std::move(changed));
}

// ---- text to columns ----

void WorkbookStore::textToColumns(std::string_view delimiter) {
  if (state_.selection.ranges.empty()) return;
  Sheet& sheet = activeSheetRef();
  if (sheet.cells.empty()) return;
  const CellRange range = normalizeRange(state_.selection.ranges.front());
  const int32_t col = range.start.col;
  const int64_t last = std::min<int64_t>(range.end.row, maxUsedRow(sheet));
  const std::size_t maxParts =
      col > kLastDataToolColumn ? 1 : static_cast<std::size_t>(kLastDataToolColumn - col + 1);

  std::vector<std::pair<PackedKey, Cell>> written;
  for (const auto& [row, cell] : columnRecords(sheet.cells, col, range.start.row, last)) {
    if (cell->value.isEmpty()) continue;
    const std::vector<std::string> parts = splitForColumns(plainText(cell->value), delimiter, maxParts);
    if (parts.size() > maxParts) {
      refuseForProtection(kSplitTooWide);
      return;
    }
    for (std::size_t i = 0; i < parts.size(); ++i)
      written.emplace_back(keyAt(row, col + static_cast<int64_t>(i)),
                           Cell(parseInputValue(js::trimJs(parts[i]))));
  }
  if (written.empty()) return;
  for (const auto& [key, cell] : written) {
    if (!canEditCell(sheet, static_cast<int32_t>(keyRow(key)), static_cast<int32_t>(keyCol(key)))) {
      refuseForProtection(kProtectedCellMessage);
      return;
    }
  }
  UndoRecorder rec("text-to-columns", sheet.id);
  for (const auto& [key, cell] : written) rec.before(key, sheet.cells.find(key));
  for (auto& [key, cell] : written) sheet.cells.set(key, std::move(cell));
  for (const UndoCellChange& c : rec.entry().changes) rec.after(c.key, sheet.cells.find(c.key));
  const std::vector<PackedKey> keys = rec.keys();
  recordUndo(rec.take());
  recalc_->recalculateCells(sheet, keys, sheetSpan());
  publish(kFieldSheets, {sheet.id});
}

// ---- duplicates ----

WorkbookStore::DuplicateCount WorkbookStore::removeDuplicates(
    std::optional<std::vector<int32_t>> keyColumns) {
  if (state_.selection.ranges.empty()) return {};
  Sheet& sheet = activeSheetRef();
  const CellRange range = normalizeRange(state_.selection.ranges.front());
  const int64_t first = range.start.row;
  const int64_t last = sheet.cells.empty() ? first - 1 : std::min<int64_t>(range.end.row, maxUsedRow(sheet));
  if (first > last) return {};
  const int32_t c0 = range.start.col, c1 = range.end.col;
  std::vector<int32_t> keyCols;
  if (keyColumns) {
    keyCols = std::move(*keyColumns);
  } else {
    for (int64_t c = c0; c <= std::min<int64_t>(c1, maxUsedColumn(sheet)); ++c)
      keyCols.push_back(static_cast<int32_t>(c));
  }
  // Key column -> its place in the key (the first place when a column is named twice).
  std::unordered_map<int32_t, uint32_t> keySlot;
  for (std::size_t i = 0; i < keyCols.size(); ++i) keySlot.try_emplace(keyCols[i], static_cast<uint32_t>(i));
  auto slotOf = [&](int32_t c) -> int64_t {
    if (keyColumns) {
      auto it = keySlot.find(c);
      return it == keySlot.end() ? int64_t{-1} : int64_t{it->second};
    }
    return c >= c0 && c - c0 < static_cast<int64_t>(keyCols.size()) ? c - c0 : -1;
  };

  // The records of the range's rows in its columns or a key column, grouped by row (in the sheet's order
  // within a row).
  const auto span = static_cast<uint64_t>(last - first + 1);
  struct RowCell {
    uint32_t row;
    int32_t col;
    const Cell* cell;
  };
  std::vector<RowCell> items;
  items.reserve(std::min<std::size_t>(sheet.cells.size(), span * (keyCols.size() + (c1 - c0 + 1))));
  bool grouped = true;
  for (const auto& e : sheet.cells) {
    const int64_t r = keyRow(e.key);
    if (r < first || r > last) continue;
    const int32_t c = static_cast<int32_t>(keyCol(e.key));
    if ((c < c0 || c > c1) && slotOf(c) < 0) continue;
    if (!items.empty() && items.back().row > r) grouped = false;
    items.push_back({static_cast<uint32_t>(r), c, &e.value});
  }
  if (grouped) {
    // A map written row by row is already in row order.
  } else if (span <= 4 * items.size() + 65'536) {
    std::vector<uint32_t> start(span + 1, 0);
    for (const RowCell& it : items) ++start[it.row - first + 1];
    for (uint64_t i = 1; i <= span; ++i) start[i] += start[i - 1];
    std::vector<RowCell> grouped(items.size());
    for (const RowCell& it : items) grouped[start[it.row - first]++] = it;
    items = std::move(grouped);
  } else {
    std::stable_sort(items.begin(), items.end(),
                     [](const RowCell& a, const RowCell& b) { return a.row < b.row; });
  }

  // Each row's key, its key columns' stored texts joined by NULs, kept in one buffer; a row whose key
  // columns are all empty has a blank key.
  struct RowKey {
    uint32_t row;
    uint32_t begin;  // its items
    uint32_t end;
    bool blank;
    std::size_t keyAt;
    std::size_t keyLength;
  };
  std::vector<RowKey> rows;
  std::string keys;
  std::vector<std::string> parts(keyCols.size());
  for (std::size_t i = 0; i < items.size();) {
    std::size_t j = i;
    bool blank = true;
    for (auto& p : parts) p.clear();
    for (; j < items.size() && items[j].row == items[i].row; ++j) {
      const int64_t slot = slotOf(items[j].col);
      if (slot < 0 || items[j].cell->value.isEmpty()) continue;
      appendPlainText(parts[slot], items[j].cell->value);
      blank = false;
    }
    RowKey rk{items[i].row, static_cast<uint32_t>(i), static_cast<uint32_t>(j), blank, keys.size(), 0};
    if (!blank) {
      for (std::size_t p = 0; p < parts.size(); ++p) {
        if (p) keys.push_back('\0');
        keys.append(parts[p]);
      }
    }
    rk.keyLength = keys.size() - rk.keyAt;
    rows.push_back(rk);
    i = j;
  }
  auto keyOf = [&](const RowKey& rk) { return std::string_view(keys).substr(rk.keyAt, rk.keyLength); };

  // The first row whose key is blank: a row with a blank key, or a row without records.
  int64_t firstBlankKey = -1;
  {
    int64_t expect = first;
    for (const RowKey& rk : rows) {
      if (rk.row > expect || rk.blank) break;
      expect = int64_t{rk.row} + 1;
    }
    if (expect <= last) firstBlankKey = expect;
  }
  // Rows kept: the first of each key (an open-addressed table of row numbers), and the first blank-key
  // row at its place.
  std::size_t capacity = 16;
  while (capacity < 2 * rows.size()) capacity *= 2;
  std::vector<uint32_t> table(capacity, 0);  // 1 + index into rows, 0 when free
  const std::hash<std::string_view> hashText;
  std::vector<uint32_t> kept;  // source rows, in order
  bool blankInserted = false;
  auto keepBlank = [&](int64_t r) {
    if (blankInserted || firstBlankKey < 0 || r < firstBlankKey) return;
    kept.push_back(static_cast<uint32_t>(firstBlankKey));
    blankInserted = true;
  };
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const RowKey& rk = rows[i];
    keepBlank(rk.row);
    if (rk.blank) continue;
    const std::string_view key = keyOf(rk);
    std::size_t at = hashText(key) & (capacity - 1);
    bool seen = false;
    for (; table[at] != 0; at = (at + 1) & (capacity - 1)) {
      if (keyOf(rows[table[at] - 1]) == key) {
        seen = true;
        break;
      }
    }
    if (seen) continue;
    table[at] = static_cast<uint32_t>(i + 1);
    kept.push_back(rk.row);
  }
  keepBlank(std::numeric_limits<int64_t>::max());
  table = {};
  const int64_t keptCount = static_cast<int64_t>(kept.size());
  const int64_t removed = (last - first + 1) - keptCount;
  if (removed == 0) return {0, keptCount};

  // Rows before the first one that moves keep their place and content; from it on, the m-th kept row
  // goes to first + m and nothing stays below the kept rows.
  std::size_t unmoved = 0;
  while (unmoved < kept.size() && int64_t{kept[unmoved]} == first + static_cast<int64_t>(unmoved)) ++unmoved;
  const int64_t changedFrom = first + static_cast<int64_t>(unmoved);
  std::vector<std::pair<PackedKey, Cell>> written;
  // Kept rows and `rows` both ascend: one walk finds each kept row's records (none for a kept blank row
  // without records).
  std::size_t at = 0;
  for (std::size_t m = unmoved; m < kept.size(); ++m) {
    while (at < rows.size() && rows[at].row < kept[m]) ++at;
    if (at == rows.size() || rows[at].row != kept[m]) continue;
    const RowKey& rk = rows[at];
    const int64_t to = first + static_cast<int64_t>(m);
    for (uint32_t k = rk.begin; k < rk.end; ++k) {
      const int32_t c = items[k].col;
      if (c < c0 || c > c1) continue;
      Cell copy = *items[k].cell;
      if (to != kept[m] && copy.hasFormula())
        copy.setFormula(moveFormula(*copy.formula(), to - int64_t{kept[m]}, 0));
      if (copy.spilledFrom() && to != kept[m] && !dropSpillMark(copy)) continue;
      written.emplace_back(keyAt(to, c), std::move(copy));
    }
  }
  // The keys whose record changes: the range's records from the first moved row on, then the written keys
  // that hold none yet.
  std::vector<std::pair<PackedKey, uint32_t>> writtenAt;  // key -> index into written, by key
  writtenAt.reserve(written.size());
  for (std::size_t i = 0; i < written.size(); ++i)
    writtenAt.emplace_back(written[i].first, static_cast<uint32_t>(i));
  std::sort(writtenAt.begin(), writtenAt.end());
  auto writtenIndex = [&](PackedKey k) {
    auto it = std::lower_bound(writtenAt.begin(), writtenAt.end(), std::pair<PackedKey, uint32_t>{k, 0});
    return it != writtenAt.end() && it->first == k ? it->second : PackedRowsUndo::kNothing;
  };
  std::vector<PackedKey> changed;
  for (const RowKey& rk : rows) {
    if (rk.row < changedFrom) continue;
    for (uint32_t k = rk.begin; k < rk.end; ++k)
      if (items[k].col >= c0 && items[k].col <= c1) changed.push_back(keyAt(rk.row, items[k].col));
  }
  const std::size_t recordKeys = changed.size();
  std::vector<char> recorded(written.size(), 0);
  for (std::size_t i = 0; i < recordKeys; ++i)
    if (const uint32_t w = writtenIndex(changed[i]); w != PackedRowsUndo::kNothing) recorded[w] = 1;
  for (std::size_t i = 0; i < written.size(); ++i)
    if (!recorded[i]) changed.push_back(written[i].first);
  if (isSheetProtected(sheet)) {
    for (PackedKey k : changed) {
      if (!canEditCell(sheet, static_cast<int32_t>(keyRow(k)), static_cast<int32_t>(keyCol(k)))) {
        refuseForProtection(kProtectedCellMessage);
        return {0, 0};
      }
    }
  }
  items.clear();  // its pointers die with the writes below
  auto undo = std::make_shared<PackedRowsUndo>();
  undo->sheetId = sheet.id;
  if (!changed.empty()) undo->firstKey = changed.front();
  // The range's records from the first moved row on leave the sheet for the undo record, in one pass over
  // the map (a key written below keeps its place in it). They are listed as `changed` lists them: by row,
  // in the map's order within a row.
  std::vector<std::pair<PackedKey, Cell>> taken;
  std::vector<uint32_t> takenBy;
  taken.reserve(recordKeys);
  takenBy.reserve(recordKeys);
  bool byRow = true;
  sheet.cells.rekey([&](PackedKey k, Cell& cell) -> std::optional<PackedKey> {
    const int64_t r = keyRow(k), c = keyCol(k);
    if (r < changedFrom || r > last || c < c0 || c > c1) return k;
    if (!taken.empty() && keyRow(taken.back().first) > keyRow(k)) byRow = false;
    const uint32_t w = writtenIndex(k);
    cell.leaveBlock();  // the undo record must not keep a whole spill's values
    taken.emplace_back(k, std::move(cell));
    takenBy.push_back(w);
    return w == PackedRowsUndo::kNothing ? std::nullopt : std::optional<PackedKey>(k);
  });
  if (byRow) {
    undo->cleared = std::move(taken);
    undo->clearedBy = std::move(takenBy);
  } else {
    std::vector<uint32_t> order(taken.size());
    for (uint32_t i = 0; i < order.size(); ++i) order[i] = i;
    std::stable_sort(order.begin(), order.end(),
                     [&](uint32_t a, uint32_t b) { return keyRow(taken[a].first) < keyRow(taken[b].first); });
    undo->cleared.reserve(taken.size());
    undo->clearedBy.reserve(taken.size());
    for (uint32_t i : order) {
      undo->cleared.push_back(std::move(taken[i]));
      undo->clearedBy.push_back(takenBy[i]);
    }
  }
  for (std::size_t i = 0; i < written.size(); ++i)
    if (!recorded[i]) undo->fresh.push_back(static_cast<uint32_t>(i));
  for (const auto& [k, cell] : written) sheet.cells.set(k, cell);
  undo->written = std::move(written);
  recordUndo(UndoEntry{"remove-duplicates", sheet.id, {}, std::nullopt, std::move(undo)});
  reapplyFilter(sheet);
  recalc_->recalculateCells(sheet, changed, sheetSpan());
  publish(kFieldSheets, {sheet.id});
  return {removed, keptCount};
}

}  // namespace vg
