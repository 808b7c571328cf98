// Which formula cells read which cells, across every sheet of a workbook, and the order in which an
// affected set of formulas must be evaluated.
//
// A formula's precedents are kept as rectangles on a sheet (a single cell is a 1x1 rectangle), never
// expanded position by position, so a formula over A1:A1000000 costs one entry. Sheets are small integer
// slots chosen by the caller (recalc.h maps sheet ids onto them). Positions are packed keys.
//
// Runs: formulas on consecutive rows of one column whose precedents are the same rectangles moved down
// by one row per row (each edge of a rectangle either moves with the formula or stays, as `=A5*2+$B$1`
// filled down) share one entry: the precedents of the run's top formula and which edges move. A run
// stores no precedents per formula and stands in the reverse index once, so filling or loading a long
// column of such formulas costs the index one entry, and the readers of a position inside the area a run
// reads are the run's formulas at the rows that reach it. A formula joins the run ending right above it
// when its precedents continue the pattern; a run splits where a formula in it is replaced by one that
// reads something else or removed. Each formula keeps its id, its position and its place in the order of
// formulas either way: runs change what the graph costs, never what it answers.
//
// Lookups the recalculation needs, and what they cost:
// - the formula at a position: one hash lookup;
// - the formula cells inside a rectangle: a probe per position for small rectangles, otherwise a walk over
//   the sorted formula rows of the columns it spans (cost follows the formulas present, not the area);
// - the formulas that read a position or a rectangle (the reverse index): kept current as entries are set
//   and removed, so the first edit after a load costs no more than the next; single cells in a flat hash
//   map of reader lists, rectangles in a coarse grid of 64 x 64 blocks plus a list of the few very large
//   ones.
//
// planRecalc orders an affected set with Kahn's algorithm on explicit stacks (no recursion), so chains of
// any length are safe, in an order that follows from the affected set and its edges alone (not from the
// order the reverse index lists readers in), so a graph with runs and one without plan alike. Its cost follows the affected set: which formulas a plan has reached is kept in
// per-formula marks stamped with the plan's number, so nothing proportional to the whole graph is
// allocated or cleared per plan. Not thread-safe; the engine is single-threaded.
#pragma once

#include <algorithm>
#include <cstdint>
#include <span>
#include <unordered_map>
#include <vector>

#include "core/support/cell_key.h"
#include "core/support/ordered_cell_map.h"

namespace vg {

using FormulaId = uint32_t;
inline constexpr FormulaId kNoFormula = UINT32_MAX;

// Corners included, normalised (r1 <= r2, c1 <= c2). Negative rows and columns hold nothing.
struct GridRect {
  int32_t r1 = 0, c1 = 0, r2 = 0, c2 = 0;
  bool contains(int32_t r, int32_t c) const { return r >= r1 && r <= r2 && c >= c1 && c <= c2; }
  bool intersects(const GridRect& o) const { return r1 <= o.r2 && o.r1 <= r2 && c1 <= o.c2 && o.c1 <= c2; }
  uint64_t area() const { return uint64_t(int64_t(r2) - r1 + 1) * uint64_t(int64_t(c2) - c1 + 1); }
  static GridRect cell(int32_t r, int32_t c) { return {r, c, r, c}; }
  static GridRect spanning(int32_t ra, int32_t ca, int32_t rb, int32_t cb);
  friend bool operator==(const GridRect&, const GridRect&) = default;
};

struct Precedent {
  uint32_t sheet = 0;
  GridRect rect;
  friend bool operator==(const Precedent&, const Precedent&) = default;
};

// Which ids read each single position: per position a list of ids in the order they were added, the
// lists' links in one pool (no allocation per position).
class PointReaders {
 public:
  void add(PackedKey key, uint32_t id);
  void remove(PackedKey key, uint32_t id);
  // Removes every (key, id) pair, each as remove would, walking each key's list once: many readers of
  // one position leave in time proportional to the list rather than its square.
  void removeMany(std::vector<std::pair<PackedKey, uint32_t>> pairs);
  void clear();
  template <class F>
  void forEach(PackedKey key, F&& f) const {
    if (const Ends* ends = heads_.find(key)) {
      for (uint32_t n = ends->first; n != kEnd; n = nodes_[n].next) f(nodes_[n].id);
    }
  }
  // Calls f(key, id) for every pair.
  template <class F>
  void forEachPair(F&& f) const {
    for (const auto& entry : heads_) {
      for (uint32_t n = entry.value.first; n != kEnd; n = nodes_[n].next) f(entry.key, nodes_[n].id);
    }
  }
  std::size_t positions() const { return heads_.size(); }

 private:
  static constexpr uint32_t kEnd = UINT32_MAX;
  struct Node {
    uint32_t id;
    uint32_t next;
  };
  struct Ends {
    uint32_t first = kEnd, last = kEnd;
  };
  OrderedCellMap<Ends> heads_;
  std::vector<Node> nodes_;
  uint32_t free_ = kEnd;  // unused nodes, linked through `next`
};

// A grid of rectangles with an id each, answering which rectangles cover a point or meet a rectangle.
class RectIndex {
 public:
  void insert(uint32_t id, const GridRect& rect);
  void erase(uint32_t id, const GridRect& rect);
  // Erases every (id, rect) pair, each as erase would, in one pass over each block they meet; the items
  // left keep their order.
  void eraseMany(std::vector<std::pair<uint32_t, GridRect>> items);
  void clear();
  // Calls f(id) for every rectangle containing (r, c). An id inserted twice is reported twice.
  template <class F>
  void forEachContaining(int32_t r, int32_t c, F&& f) const {
    if (count_ == 0) return;
    if (auto it = blocks_.find(blockKey(r >> kShift, c >> kShift)); it != blocks_.end()) {
      for (const Item& item : it->second) {
        if (item.rect.contains(r, c)) f(item.id);
      }
    }
    for (const Item& item : big_) {
      if (item.rect.contains(r, c)) f(item.id);
    }
  }
  // Calls f(id) for every rectangle meeting `rect`; an id may be reported more than once.
  template <class F>
  void forEachIntersecting(const GridRect& rect, F&& f) const {
    if (count_ == 0) return;
    const int64_t br1 = rect.r1 >> kShift, br2 = rect.r2 >> kShift;
    const int64_t bc1 = rect.c1 >> kShift, bc2 = rect.c2 >> kShift;
    const uint64_t spanned = uint64_t(br2 - br1 + 1) * uint64_t(bc2 - bc1 + 1);
    if (spanned <= blocks_.size()) {
      for (int64_t br = br1; br <= br2; ++br) {
        for (int64_t bc = bc1; bc <= bc2; ++bc) {
          auto it = blocks_.find(blockKey(br, bc));
          if (it == blocks_.end()) continue;
          for (const Item& item : it->second) {
            if (item.rect.intersects(rect)) f(item.id);
          }
        }
      }
    } else {
      for (const auto& [key, items] : blocks_) {
        for (const Item& item : items) {
          if (item.rect.intersects(rect)) f(item.id);
        }
      }
    }
    for (const Item& item : big_) {
      if (item.rect.intersects(rect)) f(item.id);
    }
  }
  bool empty() const { return count_ == 0; }

 private:
  struct Item {
    uint32_t id;
    GridRect rect;
  };
  static constexpr int kShift = 6;            // 64 x 64 blocks
  static constexpr uint64_t kMaxBlocks = 16;  // larger rectangles go to the big list
  static uint64_t blockKey(int64_t br, int64_t bc) { return (uint64_t(br) << 32) | uint32_t(bc); }
  std::unordered_map<uint64_t, std::vector<Item>> blocks_;
  std::vector<Item> big_;
  std::size_t count_ = 0;
};

// What planRecalc answers: the formulas to evaluate in order, and the ones it could not order because
// they sit on a cycle or depend on one.
struct RecalcPlan {
  std::vector<FormulaId> order;
  std::vector<FormulaId> cyclic;
};

class DependencyGraph {
 public:
  // Sets (or replaces) the precedents of the formula at (sheet, key); answers its id.
  FormulaId set(uint32_t sheet, PackedKey key, std::span<const Precedent> precedents);
  // set for several formulas of one sheet: the formula at keys[i] reads the next counts[i] precedents of
  // `precedents`. The old precedents leave the reverse index together, so replacing the entries of many
  // formulas that read one area stays linear.
  void setMany(uint32_t sheet, std::span<const PackedKey> keys, std::span<const Precedent> precedents,
               std::span<const uint32_t> counts);
  void remove(uint32_t sheet, PackedKey key);
  // Room for `more` formulas to be set on `sheet` beyond those held, so that a large batch grows nothing on
  // the way.
  void reserve(uint32_t sheet, std::size_t more);
  void removeSheet(uint32_t sheet);
  // Off: every formula keeps an entry of its own (what tests compare runs with). Only on an empty graph.
  void formRuns(bool on) { formRuns_ = on; }
  // How many runs hold the formulas (of two or more formulas each).
  std::size_t runCount() const { return runs_.size() - freeRuns_.size(); }
  // Forgets the sheet's index of formula cells by column ahead of removing every formula of the sheet,
  // so that each removal does not shift a long sorted list of rows. Only for a sheet about to be emptied.
  void dropColumnIndex(uint32_t sheet);
  void clear();

  FormulaId find(uint32_t sheet, PackedKey key) const;
  bool contains(FormulaId id) const { return id < formulas_.size() && formulas_[id].live; }
  uint32_t sheetOf(FormulaId id) const { return formulas_[id].sheet; }
  PackedKey keyOf(FormulaId id) const { return formulas_[id].key; }
  // What the formula reads, in the order it was set with.
  std::vector<Precedent> precedents(FormulaId id) const;
  std::size_t size() const { return live_; }
  // One past the largest id in use: for arrays indexed by id.
  std::size_t idLimit() const { return formulas_.size(); }

  // Every formula of a sheet, in the order they were first set.
  std::vector<FormulaId> formulasOf(uint32_t sheet) const;
  // Calls f(id) for every formula cell inside `rect` on `sheet`.
  template <class F>
  void forEachFormulaIn(uint32_t sheet, const GridRect& rect, F&& f) const {
    if (sheet >= sheets_.size()) return;
    const SheetData& data = sheets_[sheet];
    if (rect.r2 < 0 || rect.c2 < 0 || data.byKey.empty()) return;
    const int32_t r1 = std::max(rect.r1, 0), c1 = std::max(rect.c1, 0);
    if (uint64_t(int64_t(rect.r2) - r1 + 1) * uint64_t(int64_t(rect.c2) - c1 + 1) <= kProbeArea) {
      for (int32_t c = c1; c <= rect.c2; ++c) {
        // Most references point into columns of plain values: one look at the column settles them.
        if (!data.rowsByCol.contains(c)) continue;
        for (int32_t r = r1; r <= rect.r2; ++r) {
          if (const FormulaId* id = data.byKey.find(packKey(r, c))) f(*id);
        }
      }
      return;
    }
    auto visitColumn = [&](int32_t c, const std::vector<int32_t>& rows) {
      for (auto it = std::lower_bound(rows.begin(), rows.end(), r1); it != rows.end() && *it <= rect.r2;
           ++it) {
        f(*data.byKey.find(packKey(*it, c)));
      }
    };
    if (uint64_t(int64_t(rect.c2) - c1 + 1) <= data.rowsByCol.size()) {
      for (int32_t c = c1; c <= rect.c2; ++c) {
        if (auto it = data.rowsByCol.find(c); it != data.rowsByCol.end()) visitColumn(c, it->second);
      }
    } else {
      for (const auto& [c, rows] : data.rowsByCol) {
        if (c >= c1 && c <= rect.c2) visitColumn(c, rows);
      }
    }
  }
  // Calls f(id) for every formula with a precedent covering the position / meeting the rectangle; ids
  // may repeat.
  template <class F>
  void forEachReaderOf(uint32_t sheet, int32_t r, int32_t c, F&& f) const {
    if (sheet >= reverse_.size() || r < 0 || c < 0) return;
    const Reverse& rev = reverse_[sheet];
    rev.points.forEach(packKey(r, c), f);
    rev.rects.forEachContaining(r, c, f);
    const GridRect at = GridRect::cell(r, c);
    rev.runs.forEachContaining(r, c, [&](uint32_t run) { runReadersOf(run, sheet, at, f); });
  }
  template <class F>
  void forEachReaderOf(uint32_t sheet, const GridRect& rect, F&& f) const {
    if (sheet >= reverse_.size()) return;
    const Reverse& rev = reverse_[sheet];
    if (rect.area() <= kProbeArea || rect.area() <= rev.points.positions()) {
      for (int32_t r = std::max(rect.r1, 0); r <= rect.r2; ++r) {
        for (int32_t c = std::max(rect.c1, 0); c <= rect.c2; ++c) rev.points.forEach(packKey(r, c), f);
      }
    } else {
      rev.points.forEachPair([&](PackedKey key, FormulaId id) {
        if (rect.contains(int32_t(keyRow(key)), int32_t(keyCol(key)))) f(id);
      });
    }
    rev.rects.forEachIntersecting(rect, f);
    rev.runs.forEachIntersecting(rect, [&](uint32_t run) { runReadersOf(run, sheet, rect, f); });
  }

  // Spill areas: formula `source` fills `rect` (its own cell excluded from what readers depend on).
  // Formulas reading any cell of the area are ordered after the source.
  void setSpill(FormulaId source, const GridRect& rect);
  void clearSpill(FormulaId source);

  // Orders the formulas affected by the seeds: the seed formulas, the formulas reading a changed
  // position or spilling over it, and (transitively) everything reading an affected formula's cell or spill
  // area. Kahn's algorithm over the affected set; what cannot be ordered lands in `cyclic`.
  struct Position {
    uint32_t sheet;
    int32_t row, col;
  };
  RecalcPlan planRecalc(std::span<const FormulaId> seedFormulas, std::span<const Position> changed) const;
  // planRecalc over every formula of a sheet and every formula on another sheet that reads it.
  RecalcPlan planSheet(uint32_t sheet) const;

 private:
  static constexpr uint64_t kProbeArea = 64;  // rectangles up to this area are probed cell by cell

  static constexpr uint32_t kNoRun = UINT32_MAX;
  struct Formula {
    uint32_t sheet = 0;
    PackedKey key = 0;
    uint32_t first = 0, count = 0;  // into pool_; none for a formula of a run
    uint32_t run = kNoRun;
    bool live = false;
  };
  // Formulas on rows top .. top + size - 1 of one column. The formula `k` rows below the top reads
  // pattern[i] with its first row moved by k when moves[i] & kTopMoves, its last row when & kBottomMoves.
  static constexpr uint8_t kTopMoves = 1, kBottomMoves = 2;
  struct Run {
    uint32_t sheet = 0;
    int32_t col = 0, top = 0;
    std::vector<Precedent> pattern;
    std::vector<uint8_t> moves;
    std::vector<FormulaId> members;  // by row, from members[skip] at the top
    uint32_t skip = 0;               // members dropped from the top, not yet compacted
    std::vector<Precedent> indexed;  // what the run stands as in the reverse index, by sheet
    int32_t indexedRows = 0;         // rows from the top that `indexed` covers (at least size())
    int32_t size() const { return int32_t(members.size() - skip); }
    FormulaId at(int32_t k) const { return members[skip + uint32_t(k)]; }
  };
  struct SheetData {
    OrderedCellMap<FormulaId> byKey;                              // in first-set order
    std::unordered_map<int32_t, std::vector<int32_t>> rowsByCol;  // sorted rows of formula cells
    uint32_t foreignReaders = 0;  // precedents of formulas on other sheets that point here
  };
  struct Reverse {
    PointReaders points;  // single-cell precedents
    RectIndex rects;      // larger precedents
    RectIndex runs;       // runs, by run id: what they read on this sheet at any of their rows
  };
  struct Spill {
    FormulaId source;
    GridRect rect;
  };

  SheetData& sheetData(uint32_t sheet);
  // The precedents of a formula of run `run`, `k` rows below its top, appended to `out`.
  void placeRun(const Run& run, int32_t k, std::vector<Precedent>& out) const;
  void readsOf(FormulaId id, std::vector<Precedent>& out) const;
  // The precedents of a formula that is in no run.
  std::span<const Precedent> ownReads(FormulaId id) const {
    return {pool_.data() + formulas_[id].first, formulas_[id].count};
  }
  // Calls f(id) for the formulas of `run` with a precedent on `sheet` meeting `rect`.
  template <class F>
  void runReadersOf(uint32_t run, uint32_t sheet, const GridRect& rect, F&& f) const {
    const Run& r = runs_[run];
    const int64_t last = r.size() - 1;
    for (std::size_t i = 0; i < r.pattern.size(); ++i) {
      const Precedent& p = r.pattern[i];
      if (p.sheet != sheet || p.rect.c1 > rect.c2 || rect.c1 > p.rect.c2) continue;
      // Rows k of the run where p.rect.r1 (+k) <= rect.r2 and p.rect.r2 (+k) >= rect.r1.
      int64_t lo = 0, hi = last;
      if (r.moves[i] & kTopMoves) {
        hi = std::min<int64_t>(hi, int64_t(rect.r2) - p.rect.r1);
      } else if (p.rect.r1 > rect.r2) {
        continue;
      }
      if (r.moves[i] & kBottomMoves) {
        lo = std::max<int64_t>(lo, int64_t(rect.r1) - p.rect.r2);
      } else if (p.rect.r2 < rect.r1) {
        continue;
      }
      for (int64_t k = lo; k <= hi; ++k) f(r.at(int32_t(k)));
    }
  }
  // Adds the new formula `id` (not yet reading anything) to the run ending right above it, or makes one
  // with the formula above, when its precedents continue theirs.
  bool joinRunAbove(FormulaId id, std::span<const Precedent> precedents);
  // Takes formula `id` out of its run, as an entry of its own with the same precedents; the rest of the
  // run stays in runs above and below it.
  void leaveRun(FormulaId id);
  // Every formula of the sheet's runs becomes an entry of its own that reads nothing (the sheet is about
  // to be emptied).
  void dissolveRuns(uint32_t sheet);
  uint32_t newRun();
  void freeRun(uint32_t run);
  // Indexes what the run reads over its rows and, when `rows` is larger, over the rows it may grow to.
  void indexRun(uint32_t run, int32_t rows);
  void unindexRun(uint32_t run);
  // Gives the formulas of rows [from, to) of `run` a run of their own (or entries of their own when
  // fewer than two), leaving `run` itself untouched.
  void splitOff(uint32_t run, int32_t from, int32_t to);
  void indexReverse(FormulaId id);
  void unindexReverse(FormulaId id);
  void compactPool();
  void countForeign(FormulaId id, int delta);
  // Plan marks: a new plan number, then which formulas the current plan has reached and where.
  static constexpr uint32_t kOut = UINT32_MAX;
  void beginPlan() const;
  uint32_t localOf(FormulaId id) const { return planMark_[id] == planEpoch_ ? planLocal_[id] : kOut; }
  void setLocal(FormulaId id, uint32_t local) const {
    planMark_[id] = planEpoch_;
    planLocal_[id] = local;
  }
  RecalcPlan order(std::vector<FormulaId> visit) const;

  std::vector<Formula> formulas_;
  std::vector<FormulaId> freeIds_;
  std::vector<Precedent> pool_;
  std::size_t deadPool_ = 0;
  std::size_t live_ = 0;
  std::vector<SheetData> sheets_;
  // Spills, by sheet of the source.
  std::unordered_map<FormulaId, GridRect> spillOf_;
  std::vector<RectIndex> spillIndex_;  // by sheet; ids are source formula ids
  std::vector<Reverse> reverse_;  // by sheet of the precedent
  std::vector<Run> runs_;
  std::vector<uint32_t> freeRuns_;
  uint32_t lastRun_ = kNoRun;  // the run a formula joined last
  bool formRuns_ = true;
  std::vector<Precedent> scratch_;
  mutable std::vector<uint32_t> planMark_, planLocal_;  // by formula id
  mutable uint32_t planEpoch_ = 0;
};

}  // namespace vg
