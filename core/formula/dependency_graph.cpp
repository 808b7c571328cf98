#include "core/formula/dependency_graph.h"

#include <functional>
#include <tuple>
#include <unordered_set>

#include "core/support/huge_pages.h"

namespace vg {

namespace {

// Room for `n` elements; a large array of fresh memory asks for huge pages (huge_pages.h), so that filling
// it does not take a page fault per 4 KB.
template <class T>
void reserveLarge(std::vector<T>& v, std::size_t n) {
  if (n <= v.capacity()) return;
  v.reserve(n);
  if (n * sizeof(T) >= (std::size_t{4} << 20)) adviseHugePages(v.data(), v.capacity() * sizeof(T));
}

template <class T>
std::vector<T> filledLarge(std::size_t n, T value) {
  std::vector<T> v;
  reserveLarge(v, n);
  v.assign(n, value);
  return v;
}

}  // namespace

GridRect GridRect::spanning(int32_t ra, int32_t ca, int32_t rb, int32_t cb) {
  return {std::min(ra, rb), std::min(ca, cb), std::max(ra, rb), std::max(ca, cb)};
}

// ---- PointReaders ----

namespace {

// Takes node `n` (after `prev`, or first when prev is `end`) out of a list and onto the free list.
template <class Nodes, class Ends>
void unlinkNode(Nodes& nodes, Ends& ends, uint32_t prev, uint32_t n, uint32_t& freeList, uint32_t end) {
  const uint32_t next = nodes[n].next;
  if (prev == end) {
    ends.first = next;
  } else {
    nodes[prev].next = next;
  }
  if (ends.last == n) ends.last = prev;
  nodes[n].next = freeList;
  freeList = n;
}

}  // namespace

void PointReaders::add(PackedKey key, uint32_t id) {
  uint32_t n;
  if (free_ != kEnd) {
    n = free_;
    free_ = nodes_[n].next;
    nodes_[n] = {id, kEnd};
  } else {
    n = static_cast<uint32_t>(nodes_.size());
    nodes_.push_back({id, kEnd});
  }
  Ends& ends = heads_[key];
  if (ends.first == kEnd) {
    ends.first = n;
  } else {
    nodes_[ends.last].next = n;
  }
  ends.last = n;
}

void PointReaders::remove(PackedKey key, uint32_t id) {
  Ends* ends = heads_.find(key);
  if (!ends) return;
  uint32_t prev = kEnd;
  for (uint32_t n = ends->first; n != kEnd; prev = n, n = nodes_[n].next) {
    if (nodes_[n].id != id) continue;
    unlinkNode(nodes_, *ends, prev, n, free_, kEnd);
    if (ends->first == kEnd) heads_.erase(key);
    return;
  }
}

void PointReaders::removeMany(std::vector<std::pair<PackedKey, uint32_t>> pairs) {
  std::sort(pairs.begin(), pairs.end());
  std::vector<uint32_t> left;  // per id of the key's group, how many of its nodes are still to go
  for (std::size_t g = 0; g < pairs.size();) {
    const PackedKey key = pairs[g].first;
    std::size_t end = g;
    while (end < pairs.size() && pairs[end].first == key) ++end;
    Ends* ends = heads_.find(key);
    if (!ends) {
      g = end;
      continue;
    }
    // Ids of the group, once each, with their counts.
    std::vector<uint32_t> ids;
    left.clear();
    for (std::size_t i = g; i < end; ++i) {
      if (ids.empty() || ids.back() != pairs[i].second) {
        ids.push_back(pairs[i].second);
        left.push_back(0);
      }
      ++left.back();
    }
    uint32_t prev = kEnd;
    for (uint32_t n = ends->first; n != kEnd;) {
      const uint32_t next = nodes_[n].next;
      auto it = std::lower_bound(ids.begin(), ids.end(), nodes_[n].id);
      if (it == ids.end() || *it != nodes_[n].id || left[std::size_t(it - ids.begin())] == 0) {
        prev = n;
        n = next;
        continue;
      }
      --left[std::size_t(it - ids.begin())];
      unlinkNode(nodes_, *ends, prev, n, free_, kEnd);
      n = next;
    }
    if (ends->first == kEnd) heads_.erase(key);
    g = end;
  }
}

void PointReaders::clear() {
  heads_.clear();
  nodes_.clear();
  free_ = kEnd;
}

// ---- RectIndex ----

void RectIndex::insert(uint32_t id, const GridRect& rect) {
  ++count_;
  const int64_t br1 = rect.r1 >> kShift, br2 = rect.r2 >> kShift;
  const int64_t bc1 = rect.c1 >> kShift, bc2 = rect.c2 >> kShift;
  if (uint64_t(br2 - br1 + 1) * uint64_t(bc2 - bc1 + 1) > kMaxBlocks) {
    big_.push_back({id, rect});
    return;
  }
  for (int64_t br = br1; br <= br2; ++br) {
    for (int64_t bc = bc1; bc <= bc2; ++bc) blocks_[blockKey(br, bc)].push_back({id, rect});
  }
}

void RectIndex::erase(uint32_t id, const GridRect& rect) {
  auto dropFrom = [&](std::vector<Item>& items) {
    for (std::size_t i = 0; i < items.size(); ++i) {
      if (items[i].id == id && items[i].rect == rect) {
        items[i] = items.back();
        items.pop_back();
        return true;
      }
    }
    return false;
  };
  const int64_t br1 = rect.r1 >> kShift, br2 = rect.r2 >> kShift;
  const int64_t bc1 = rect.c1 >> kShift, bc2 = rect.c2 >> kShift;
  bool found = false;
  if (uint64_t(br2 - br1 + 1) * uint64_t(bc2 - bc1 + 1) > kMaxBlocks) {
    found = dropFrom(big_);
  } else {
    for (int64_t br = br1; br <= br2; ++br) {
      for (int64_t bc = bc1; bc <= bc2; ++bc) {
        auto it = blocks_.find(blockKey(br, bc));
        if (it == blocks_.end()) continue;
        found = dropFrom(it->second) || found;
        if (it->second.empty()) blocks_.erase(it);
      }
    }
  }
  if (found) --count_;
}

void RectIndex::eraseMany(std::vector<std::pair<uint32_t, GridRect>> items) {
  // What to take out of each list: (id, rect, which request), sorted, with a mark once taken.
  struct Take {
    uint32_t id;
    GridRect rect;
    uint32_t request;
    bool operator<(const Take& o) const {
      return std::tie(id, rect.r1, rect.c1, rect.r2, rect.c2, request) <
             std::tie(o.id, o.rect.r1, o.rect.c1, o.rect.r2, o.rect.c2, o.request);
    }
  };
  std::unordered_map<uint64_t, std::vector<Take>> byBlock;
  std::vector<Take> fromBig;
  for (uint32_t i = 0; i < items.size(); ++i) {
    const auto& [id, rect] = items[i];
    const int64_t br1 = rect.r1 >> kShift, br2 = rect.r2 >> kShift;
    const int64_t bc1 = rect.c1 >> kShift, bc2 = rect.c2 >> kShift;
    if (uint64_t(br2 - br1 + 1) * uint64_t(bc2 - bc1 + 1) > kMaxBlocks) {
      fromBig.push_back({id, rect, i});
      continue;
    }
    for (int64_t br = br1; br <= br2; ++br) {
      for (int64_t bc = bc1; bc <= bc2; ++bc) byBlock[blockKey(br, bc)].push_back({id, rect, i});
    }
  }
  std::vector<bool> found(items.size(), false);
  std::vector<bool> taken;
  // Keeps the items of `list` that no request takes, in their order; each request takes one item.
  auto drop = [&](std::vector<Item>& list, std::vector<Take>& takes) {
    std::sort(takes.begin(), takes.end());
    taken.assign(takes.size(), false);
    std::size_t kept = 0;
    for (std::size_t i = 0; i < list.size(); ++i) {
      const Item& item = list[i];
      auto it = std::lower_bound(takes.begin(), takes.end(), Take{item.id, item.rect, 0});
      bool gone = false;
      for (; it != takes.end() && it->id == item.id && it->rect == item.rect; ++it) {
        const std::size_t t = std::size_t(it - takes.begin());
        if (taken[t]) continue;
        taken[t] = true;
        found[it->request] = true;
        gone = true;
        break;
      }
      if (!gone) list[kept++] = item;
    }
    list.resize(kept);
  };
  if (!fromBig.empty()) drop(big_, fromBig);
  for (auto& [key, takes] : byBlock) {
    auto it = blocks_.find(key);
    if (it == blocks_.end()) continue;
    drop(it->second, takes);
    if (it->second.empty()) blocks_.erase(it);
  }
  for (bool f : found) count_ -= f ? 1 : 0;
}

void RectIndex::clear() {
  blocks_.clear();
  big_.clear();
  count_ = 0;
}

// ---- DependencyGraph ----

DependencyGraph::SheetData& DependencyGraph::sheetData(uint32_t sheet) {
  if (sheet >= sheets_.size()) {
    sheets_.resize(sheet + 1);
    spillIndex_.resize(sheet + 1);
  }
  if (sheet >= reverse_.size()) reverse_.resize(sheet + 1);
  return sheets_[sheet];
}

FormulaId DependencyGraph::find(uint32_t sheet, PackedKey key) const {
  if (sheet >= sheets_.size()) return kNoFormula;
  const FormulaId* id = sheets_[sheet].byKey.find(key);
  return id ? *id : kNoFormula;
}

std::vector<Precedent> DependencyGraph::precedents(FormulaId id) const {
  std::vector<Precedent> out;
  readsOf(id, out);
  return out;
}

void DependencyGraph::readsOf(FormulaId id, std::vector<Precedent>& out) const {
  const Formula& f = formulas_[id];
  if (f.run == kNoRun) {
    out.insert(out.end(), pool_.begin() + f.first, pool_.begin() + f.first + f.count);
    return;
  }
  const Run& run = runs_[f.run];
  placeRun(run, int32_t(keyRow(f.key)) - run.top, out);
}

void DependencyGraph::placeRun(const Run& run, int32_t k, std::vector<Precedent>& out) const {
  for (std::size_t i = 0; i < run.pattern.size(); ++i) {
    Precedent p = run.pattern[i];
    if (run.moves[i] & kTopMoves) p.rect.r1 += k;
    if (run.moves[i] & kBottomMoves) p.rect.r2 += k;
    out.push_back(p);
  }
}

namespace {

// Whether `next` is `p` with its moving edges `k` rows further down.
bool continues(const Precedent& p, uint8_t moves, int64_t k, const Precedent& next, uint8_t topMoves,
               uint8_t bottomMoves) {
  return next.sheet == p.sheet && next.rect.c1 == p.rect.c1 && next.rect.c2 == p.rect.c2 &&
         next.rect.r1 == p.rect.r1 + ((moves & topMoves) ? k : 0) &&
         next.rect.r2 == p.rect.r2 + ((moves & bottomMoves) ? k : 0);
}

// Places in a plan's list of formulas; none.
constexpr uint32_t kNoPlace = UINT32_MAX;

// What Kahn's pass gives for a plan whose edges form paths: `pred` and `succ` hold each formula's one
// precedent and one reader in the plan, by place in `visit`. The latest start first, each path whole; what
// is left sits on a cycle (a path that closes on itself has no start). `pred` is used for marks.
void orderPaths(std::span<const FormulaId> visit, std::vector<uint32_t>& pred,
                const std::vector<uint32_t>& succ, RecalcPlan& plan) {
  const std::size_t m = visit.size();
  constexpr uint32_t kDone = kNoPlace - 1;  // places stay below it
  plan.order.reserve(m);
  for (uint32_t i = uint32_t(m); i-- > 0;) {
    if (pred[i] != kNoPlace) continue;
    for (uint32_t n = i; n != kNoPlace; n = succ[n]) {
      plan.order.push_back(visit[n]);
      pred[n] = kDone;
    }
  }
  if (plan.order.size() < m) {
    for (uint32_t i = 0; i < m; ++i) {
      if (pred[i] != kDone) plan.cyclic.push_back(visit[i]);
    }
  }
}

}  // namespace

uint32_t DependencyGraph::newRun() {
  if (!freeRuns_.empty()) {
    const uint32_t run = freeRuns_.back();
    freeRuns_.pop_back();
    return run;
  }
  runs_.emplace_back();
  return static_cast<uint32_t>(runs_.size() - 1);
}

void DependencyGraph::freeRun(uint32_t run) {
  runs_[run] = Run{};
  freeRuns_.push_back(run);
}

void DependencyGraph::indexRun(uint32_t run, int32_t rows) {
  Run& r = runs_[run];
  r.indexedRows = std::max(rows, r.size());
  const int64_t last = r.indexedRows - 1;
  // One rectangle per sheet read: every row of every precedent, over the whole run.
  for (std::size_t i = 0; i < r.pattern.size(); ++i) {
    const Precedent& p = r.pattern[i];
    const int64_t bottom = p.rect.r2 + ((r.moves[i] & kBottomMoves) ? last : 0);
    if (bottom < 0 || p.rect.c2 < 0) continue;
    const GridRect rect{std::max(p.rect.r1, 0), std::max(p.rect.c1, 0),
                        int32_t(std::min<int64_t>(bottom, INT32_MAX)), p.rect.c2};
    auto same = std::find_if(r.indexed.begin(), r.indexed.end(),
                             [&](const Precedent& q) { return q.sheet == p.sheet; });
    if (same == r.indexed.end()) {
      r.indexed.push_back({p.sheet, rect});
    } else {
      same->rect = {std::min(same->rect.r1, rect.r1), std::min(same->rect.c1, rect.c1),
                    std::max(same->rect.r2, rect.r2), std::max(same->rect.c2, rect.c2)};
    }
  }
  for (const Precedent& q : r.indexed) {
    if (q.sheet >= reverse_.size()) reverse_.resize(q.sheet + 1);
    reverse_[q.sheet].runs.insert(run, q.rect);
  }
}

void DependencyGraph::unindexRun(uint32_t run) {
  Run& r = runs_[run];
  for (const Precedent& q : r.indexed) reverse_[q.sheet].runs.erase(run, q.rect);
  r.indexed.clear();
}

bool DependencyGraph::joinRunAbove(FormulaId id, std::span<const Precedent> precedents) {
  if (precedents.empty()) return false;  // nothing to share
  const Formula& f = formulas_[id];
  const int32_t row = int32_t(keyRow(f.key)), col = int32_t(keyCol(f.key));
  if (row == 0) return false;
  // Filling or loading a column mostly appends to the run appended to last: no lookup then.
  uint32_t run = kNoRun;
  FormulaId above = kNoFormula;
  if (lastRun_ < runs_.size()) {
    const Run& r = runs_[lastRun_];
    if (r.size() > 0 && r.sheet == f.sheet && r.col == col && int64_t(r.top) + r.size() == row) {
      run = lastRun_;
    }
  }
  if (run == kNoRun) {
    const FormulaId* found = sheets_[f.sheet].byKey.find(packKey(row - 1, col));
    if (!found) return false;
    above = *found;
    run = formulas_[above].run;
  }
  if (run != kNoRun) {
    // The formula above ends its run: the position below it held no formula.
    Run& r = runs_[run];
    if (precedents.size() != r.pattern.size()) return false;
    const int64_t k = r.size();
    for (std::size_t i = 0; i < precedents.size(); ++i) {
      if (!continues(r.pattern[i], r.moves[i], k, precedents[i], kTopMoves, kBottomMoves)) return false;
    }
    r.members.push_back(id);
    formulas_[id].run = run;
    lastRun_ = run;
    // The index covers rows ahead of the run, so that a growing run is indexed again only now and then.
    if (r.size() > r.indexedRows) {
      unindexRun(run);
      indexRun(run, r.size() + r.size() / 2);
    }
    return true;
  }
  const Formula& a = formulas_[above];
  if (a.count != precedents.size()) return false;
  std::vector<uint8_t> moves(precedents.size(), 0);
  for (std::size_t i = 0; i < precedents.size(); ++i) {
    const Precedent& p = pool_[a.first + i];
    const Precedent& q = precedents[i];
    if (q.sheet != p.sheet || q.rect.c1 != p.rect.c1 || q.rect.c2 != p.rect.c2) return false;
    const int64_t top = int64_t(q.rect.r1) - p.rect.r1, bottom = int64_t(q.rect.r2) - p.rect.r2;
    if ((top != 0 && top != 1) || (bottom != 0 && bottom != 1)) return false;
    moves[i] = uint8_t((top ? kTopMoves : 0) | (bottom ? kBottomMoves : 0));
  }
  run = newRun();
  Run& r = runs_[run];
  r.sheet = a.sheet;
  r.col = col;
  r.top = row - 1;
  r.pattern.assign(pool_.begin() + a.first, pool_.begin() + a.first + a.count);
  r.moves = std::move(moves);
  r.members = {above, id};
  unindexReverse(above);
  deadPool_ += a.count;
  formulas_[above].count = 0;
  formulas_[above].run = run;
  formulas_[id].run = run;
  lastRun_ = run;
  indexRun(run, 4);
  return true;
}

void DependencyGraph::splitOff(uint32_t run, int32_t from, int32_t to) {
  if (to - from <= 0) return;
  if (to - from == 1) {
    const FormulaId id = runs_[run].at(from);
    Formula& f = formulas_[id];
    f.first = static_cast<uint32_t>(pool_.size());
    placeRun(runs_[run], from, pool_);
    f.count = static_cast<uint32_t>(pool_.size() - f.first);
    f.run = kNoRun;
    indexReverse(id);
    return;
  }
  const uint32_t part = newRun();
  const Run& src = runs_[run];
  Run& dst = runs_[part];
  dst.sheet = src.sheet;
  dst.col = src.col;
  dst.top = src.top + from;
  placeRun(src, from, dst.pattern);
  dst.moves = src.moves;
  dst.members.assign(src.members.begin() + src.skip + from, src.members.begin() + src.skip + to);
  for (FormulaId id : dst.members) formulas_[id].run = part;
  indexRun(part, 0);
}

void DependencyGraph::leaveRun(FormulaId id) {
  const uint32_t run = formulas_[id].run;
  unindexRun(run);
  const int32_t k = int32_t(keyRow(formulas_[id].key)) - runs_[run].top;
  const int32_t size = runs_[run].size();
  // The larger part stays in the run, so a long run loses a formula near an end cheaply.
  if (k >= size - 1 - k) {
    splitOff(run, k + 1, size);
    splitOff(run, k, k + 1);  // the formula itself, as an entry of its own
    runs_[run].members.resize(runs_[run].skip + uint32_t(k));
  } else {
    splitOff(run, 0, k);
    splitOff(run, k, k + 1);
    Run& r = runs_[run];
    std::vector<Precedent> pattern;
    placeRun(r, k + 1, pattern);
    r.pattern = std::move(pattern);
    r.top += k + 1;
    r.skip += uint32_t(k + 1);
    if (r.skip > r.members.size() / 2) {
      r.members.erase(r.members.begin(), r.members.begin() + r.skip);
      r.skip = 0;
    }
  }
  Run& r = runs_[run];
  if (r.size() == 1) {
    splitOff(run, 0, 1);
    freeRun(run);
  } else {
    indexRun(run, 0);
  }
}

void DependencyGraph::dissolveRuns(uint32_t sheet) {
  for (uint32_t run = 0; run < runs_.size(); ++run) {
    Run& r = runs_[run];
    if (r.members.size() == r.skip || r.sheet != sheet) continue;
    unindexRun(run);
    for (int32_t k = 0; k < r.size(); ++k) {
      const FormulaId id = r.at(k);
      countForeign(id, -1);
      formulas_[id].run = kNoRun;
      formulas_[id].count = 0;
    }
    freeRun(run);
  }
}

FormulaId DependencyGraph::set(uint32_t sheet, PackedKey key, std::span<const Precedent> precedents) {
  SheetData& data = sheetData(sheet);
  FormulaId id;
  if (const FormulaId* existing = data.byKey.find(key)) {
    id = *existing;
    if (formulas_[id].run != kNoRun) {
      scratch_.clear();
      readsOf(id, scratch_);
      if (std::ranges::equal(scratch_, precedents)) return id;
      leaveRun(id);
    } else if (std::ranges::equal(ownReads(id), precedents)) {
      return id;
    }
    unindexReverse(id);
    countForeign(id, -1);
    deadPool_ += formulas_[id].count;
  } else {
    id = static_cast<FormulaId>(formulas_.size());
    formulas_.push_back({sheet, key, 0, 0, kNoRun, true});
    data.byKey.set(key, id);
    auto& rows = data.rowsByCol[int32_t(keyCol(key))];
    const int32_t row = int32_t(keyRow(key));
    if (rows.empty() || rows.back() < row) {
      rows.push_back(row);
    } else {
      rows.insert(std::lower_bound(rows.begin(), rows.end(), row), row);
    }
    ++live_;
    if (formRuns_ && joinRunAbove(id, precedents)) {
      countForeign(id, +1);
      return id;
    }
  }
  if (deadPool_ > 1024 && deadPool_ > pool_.size() / 2) compactPool();
  Formula& f = formulas_[id];
  f.first = static_cast<uint32_t>(pool_.size());
  f.count = static_cast<uint32_t>(precedents.size());
  pool_.insert(pool_.end(), precedents.begin(), precedents.end());
  indexReverse(id);
  countForeign(id, +1);
  return id;
}

void DependencyGraph::setMany(uint32_t sheet, std::span<const PackedKey> keys, std::span<const Precedent> precedents,
                              std::span<const uint32_t> counts) {
  sheetData(sheet);
  // The present formulas' old precedents leave the reverse index first, grouped by the sheet they point
  // at; until its turn below such a formula reads nothing.
  std::vector<std::vector<std::pair<PackedKey, uint32_t>>> points(reverse_.size());
  std::vector<std::vector<std::pair<uint32_t, GridRect>>> rects(reverse_.size());
  std::unordered_set<FormulaId> pending;
  std::vector<Precedent> current;
  for (std::size_t i = 0, at = 0; i < keys.size(); at += counts[i], ++i) {
    const FormulaId* existing = sheets_[sheet].byKey.find(keys[i]);
    if (!existing || pending.contains(*existing)) continue;
    const FormulaId id = *existing;
    // Reading what it read: left alone here, and set below finds nothing to change.
    current.clear();
    readsOf(id, current);
    if (std::ranges::equal(current, precedents.subspan(at, counts[i]))) continue;
    pending.insert(id);
    if (formulas_[id].run != kNoRun) leaveRun(id);
    for (const Precedent& p : ownReads(id)) {
      if (p.sheet >= reverse_.size() || p.rect.r2 < 0 || p.rect.c2 < 0) continue;
      if (p.rect.area() == 1) {
        points[p.sheet].emplace_back(packKey(p.rect.r1, p.rect.c1), id);
      } else {
        rects[p.sheet].emplace_back(id, p.rect);
      }
    }
    countForeign(id, -1);
    deadPool_ += formulas_[id].count;
    formulas_[id].count = 0;
  }
  for (std::size_t s = 0; s < points.size(); ++s) {
    if (!points[s].empty()) reverse_[s].points.removeMany(std::move(points[s]));
    if (!rects[s].empty()) reverse_[s].rects.eraseMany(std::move(rects[s]));
  }
  std::size_t next = 0;
  for (std::size_t i = 0; i < keys.size(); ++i) {
    const std::span<const Precedent> reads = precedents.subspan(next, counts[i]);
    next += counts[i];
    const FormulaId* existing = sheets_[sheet].byKey.find(keys[i]);
    if (!existing || pending.erase(*existing) == 0) {
      set(sheet, keys[i], reads);  // new here, or a key given twice
      continue;
    }
    const FormulaId id = *existing;
    if (deadPool_ > 1024 && deadPool_ > pool_.size() / 2) compactPool();
    Formula& f = formulas_[id];
    f.first = static_cast<uint32_t>(pool_.size());
    f.count = static_cast<uint32_t>(reads.size());
    pool_.insert(pool_.end(), reads.begin(), reads.end());
    indexReverse(id);
    countForeign(id, +1);
  }
}

void DependencyGraph::countForeign(FormulaId id, int delta) {
  const Formula& f = formulas_[id];
  const uint32_t own = f.sheet;
  // The formulas of a run read the sheets its pattern reads.
  const std::span<const Precedent> reads =
      f.run == kNoRun ? ownReads(id) : std::span<const Precedent>(runs_[f.run].pattern);
  for (const Precedent& p : reads) {
    if (p.sheet == own) continue;
    sheetData(p.sheet).foreignReaders += delta;
  }
}

void DependencyGraph::reserve(uint32_t sheet, std::size_t more) {
  // Grown by half at least, so that many small batches still grow the arrays geometrically.
  auto room = [more](std::size_t size, std::size_t capacity) {
    return size + more <= capacity ? 0 : std::max(size + more, capacity + capacity / 2);
  };
  if (std::size_t n = room(formulas_.size(), formulas_.capacity())) reserveLarge(formulas_, n);
  // The map keeps no spare room of its own to compare with: reserved only for a batch large beside it.
  SheetData& data = sheetData(sheet);
  if (more > data.byKey.size() / 2) data.byKey.reserve(data.byKey.size() + more);
}

void DependencyGraph::remove(uint32_t sheet, PackedKey key) {
  if (sheet >= sheets_.size()) return;
  const FormulaId* found = sheets_[sheet].byKey.find(key);
  if (!found) return;
  const FormulaId id = *found;
  if (formulas_[id].run != kNoRun) leaveRun(id);
  unindexReverse(id);
  countForeign(id, -1);
  clearSpill(id);
  SheetData& data = sheets_[sheet];
  data.byKey.erase(key);
  auto col = data.rowsByCol.find(int32_t(keyCol(key)));
  if (col != data.rowsByCol.end()) {
    auto& rows = col->second;
    auto pos = std::lower_bound(rows.begin(), rows.end(), int32_t(keyRow(key)));
    if (pos != rows.end() && *pos == int32_t(keyRow(key))) rows.erase(pos);
    if (rows.empty()) data.rowsByCol.erase(col);
  }
  deadPool_ += formulas_[id].count;
  formulas_[id].live = false;
  formulas_[id].count = 0;
  --live_;
}

void DependencyGraph::dropColumnIndex(uint32_t sheet) {
  if (sheet >= sheets_.size()) return;
  sheets_[sheet].rowsByCol.clear();
  // Removing the formulas of a run one by one would split it at each.
  dissolveRuns(sheet);
}

void DependencyGraph::removeSheet(uint32_t sheet) {
  if (sheet >= sheets_.size()) return;
  dropColumnIndex(sheet);
  for (FormulaId id : formulasOf(sheet)) remove(sheet, formulas_[id].key);
  const uint32_t foreign = sheets_[sheet].foreignReaders;
  sheets_[sheet] = SheetData{};
  sheets_[sheet].foreignReaders = foreign;
  // Spills of formulas on other sheets never live in this sheet's index, so it is empty by now.
  spillIndex_[sheet].clear();
}

void DependencyGraph::clear() {
  const bool runs = formRuns_;
  *this = DependencyGraph{};
  formRuns_ = runs;
}

std::vector<FormulaId> DependencyGraph::formulasOf(uint32_t sheet) const {
  std::vector<FormulaId> out;
  if (sheet >= sheets_.size()) return out;
  const SheetData& data = sheets_[sheet];
  out.reserve(data.byKey.size());
  for (const auto& entry : data.byKey) out.push_back(entry.value);
  return out;
}

void DependencyGraph::compactPool() {
  std::vector<Precedent> pool;
  pool.reserve(pool_.size() - deadPool_);
  for (Formula& f : formulas_) {
    if (!f.live) continue;
    const uint32_t first = static_cast<uint32_t>(pool.size());
    pool.insert(pool.end(), pool_.begin() + f.first, pool_.begin() + f.first + f.count);
    f.first = first;
  }
  pool_ = std::move(pool);
  deadPool_ = 0;
}

void DependencyGraph::indexReverse(FormulaId id) {
  for (const Precedent& p : ownReads(id)) {
    if (p.sheet >= reverse_.size()) reverse_.resize(p.sheet + 1);
    if (p.rect.r2 < 0 || p.rect.c2 < 0) continue;
    if (p.rect.area() == 1) {
      reverse_[p.sheet].points.add(packKey(p.rect.r1, p.rect.c1), id);
    } else {
      reverse_[p.sheet].rects.insert(id, p.rect);
    }
  }
}

void DependencyGraph::unindexReverse(FormulaId id) {
  for (const Precedent& p : ownReads(id)) {
    if (p.sheet >= reverse_.size() || p.rect.r2 < 0 || p.rect.c2 < 0) continue;
    if (p.rect.area() == 1) {
      reverse_[p.sheet].points.remove(packKey(p.rect.r1, p.rect.c1), id);
    } else {
      reverse_[p.sheet].rects.erase(id, p.rect);
    }
  }
}

void DependencyGraph::beginPlan() const {
  if (planMark_.size() < formulas_.size()) {
    reserveLarge(planMark_, formulas_.capacity());
    reserveLarge(planLocal_, formulas_.capacity());
    planMark_.resize(formulas_.size(), 0);
    planLocal_.resize(formulas_.size(), 0);
  }
  if (++planEpoch_ == 0) {  // the numbers went round: forget every old mark
    std::fill(planMark_.begin(), planMark_.end(), 0);
    planEpoch_ = 1;
  }
}

void DependencyGraph::setSpill(FormulaId source, const GridRect& rect) {
  clearSpill(source);
  const uint32_t sheet = formulas_[source].sheet;
  sheetData(sheet);
  spillOf_[source] = rect;
  spillIndex_[sheet].insert(source, rect);
}

void DependencyGraph::clearSpill(FormulaId source) {
  if (spillOf_.empty()) return;
  auto it = spillOf_.find(source);
  if (it == spillOf_.end()) return;
  spillIndex_[formulas_[source].sheet].erase(source, it->second);
  spillOf_.erase(it);
}

RecalcPlan DependencyGraph::planRecalc(std::span<const FormulaId> seedFormulas,
                                       std::span<const Position> changed) const {
  beginPlan();
  std::vector<FormulaId> visit;
  std::vector<FormulaId> stack;
  reserveLarge(visit, seedFormulas.size());
  reserveLarge(stack, seedFormulas.size() + changed.size());
  // Formulas are marked when first met. While the edges met form paths (each formula reads at most one
  // other of the plan, and is read by at most one), a formula's mark holds its reader and whether it reads
  // one: the paths then give the order at once, without reading any formula's precedents. The reverse index
  // answers exactly, so these are the edges order() finds; an edge met twice (the index may list a reader of
  // an area more than once) ends the paths, and order() works from the precedents.
  constexpr uint32_t kNoReader = 0x7fffffff, kReads = 0x80000000;
  bool paths = formulas_.size() < kNoReader;
  auto met = [&](FormulaId id) { return planMark_[id] == planEpoch_; };
  auto meet = [&](FormulaId id) {
    if (met(id)) return;
    setLocal(id, kNoReader);
    stack.push_back(id);
  };
  for (FormulaId id : seedFormulas) {
    if (contains(id)) meet(id);
  }
  for (const Position& p : changed) {
    forEachReaderOf(p.sheet, p.row, p.col, meet);
    // A change inside a spill area (or the area a blocked spill wants) concerns its source.
    if (p.sheet < spillIndex_.size()) spillIndex_[p.sheet].forEachContaining(p.row, p.col, meet);
  }

  FormulaId from = kNoFormula;
  auto reach = [&](FormulaId id) {
    if (paths) {
      uint32_t& out = planLocal_[from];
      if ((out & kNoReader) != kNoReader) {
        paths = false;
      } else {
        out = (out & kReads) | id;
      }
    }
    if (!met(id)) {
      setLocal(id, kReads | kNoReader);
      stack.push_back(id);
    } else if (paths) {
      uint32_t& in = planLocal_[id];
      if (in & kReads) paths = false;
      in |= kReads;
    }
  };
  while (!stack.empty()) {
    const FormulaId id = stack.back();
    stack.pop_back();
    visit.push_back(id);
    from = id;
    const Formula& f = formulas_[id];
    forEachReaderOf(f.sheet, int32_t(keyRow(f.key)), int32_t(keyCol(f.key)), reach);
    if (spillOf_.empty()) continue;
    if (auto spill = spillOf_.find(id); spill != spillOf_.end())
      forEachReaderOf(f.sheet, spill->second, reach);
  }

  // The order the readers were met in depends on how the reverse index holds them; what is planned
  // must not. Newest first, as planSheet lists a sheet (a chain is met oldest first: reversed, not sorted).
  if (!std::is_sorted(visit.begin(), visit.end(), std::greater<>())) {
    if (std::is_sorted(visit.begin(), visit.end())) {
      std::reverse(visit.begin(), visit.end());
    } else if (visit.size() * 8 >= formulas_.size()) {
      // Much of the graph: a sweep over the marks is cheaper than sorting.
      std::size_t at = 0;
      for (std::size_t id = formulas_.size(); id-- > 0;) {
        if (planMark_[id] == planEpoch_) visit[at++] = FormulaId(id);
      }
    } else {
      std::sort(visit.begin(), visit.end(), std::greater<>());
    }
  }
  if (paths) {
    // What order() gives for paths: the oldest start first, each path whole; what is left sits on a cycle
    // (a path that closes on itself has no start).
    constexpr uint32_t kDone = kReads | kNoReader;  // a formula on a cycle has a reader
    RecalcPlan plan;
    plan.order.reserve(visit.size());
    for (auto start = visit.rbegin(); start != visit.rend(); ++start) {
      if (planLocal_[*start] & kReads) continue;
      for (FormulaId n = *start; n != kNoReader;) {
        const FormulaId next = planLocal_[n] & kNoReader;
        plan.order.push_back(n);
        planLocal_[n] = kDone;
        n = next;
      }
    }
    if (plan.order.size() < visit.size()) {
      for (FormulaId id : visit) {
        if (planLocal_[id] != kDone) plan.cyclic.push_back(id);
      }
    }
    return plan;
  }
  for (uint32_t i = 0; i < visit.size(); ++i) planLocal_[visit[i]] = i;  // all marked above
  return order(std::move(visit));
}

RecalcPlan DependencyGraph::planSheet(uint32_t sheet) const {
  std::vector<FormulaId> seeds = formulasOf(sheet);
  bool closed = sheet < sheets_.size() && sheets_[sheet].foreignReaders == 0;
  if (closed) {
    // Readers of a spill area sit on the spill's own sheet, so nothing outside the sheet is affected.
    std::reverse(seeds.begin(), seeds.end());  // the visiting order a stack of the seeds gives
    beginPlan();
    for (uint32_t i = 0; i < seeds.size(); ++i) setLocal(seeds[i], i);
    return order(std::move(seeds));
  }
  // Formulas on other sheets read this one, plain cells included: all of them are due with the sheet.
  forEachReaderOf(sheet, GridRect{0, 0, INT32_MAX, INT32_MAX}, [&](FormulaId id) {
    if (formulas_[id].sheet != sheet) seeds.push_back(id);
  });
  return planRecalc(seeds, {});
}

RecalcPlan DependencyGraph::order(std::vector<FormulaId> visit) const {
  RecalcPlan plan;
  // Edges between affected formulas: precedent -> reader, met reader by reader in order. Most plans are
  // paths (a chain, or formulas reading none of the others): each reader has one precedent in the set and
  // each precedent one reader. Those are noted in `pred`/`succ` alone, and only the first edge that breaks
  // the pattern turns the plan into the general form (adjacency lists and Kahn's pass).
  static_assert(kOut == kNoPlace);
  const std::size_t m = visit.size();
  std::vector<uint32_t> pred = filledLarge<uint32_t>(m, kOut), succ = filledLarge<uint32_t>(m, kOut);
  bool paths = true;
  std::vector<std::pair<uint32_t, uint32_t>> edges;
  std::vector<uint32_t> indegree, outCount;
  auto toGeneral = [&](uint32_t upTo) {
    paths = false;
    indegree.assign(m, 0);
    outCount.assign(m + 1, 0);
    for (uint32_t t = 0; t < upTo; ++t) {
      if (pred[t] == kOut) continue;
      edges.emplace_back(pred[t], t);
      ++indegree[t];
      ++outCount[pred[t]];
    }
  };
  // The run met last per set of columns: a precedent cell that a run covers holds that run's member at
  // its row, found without a lookup (formulas down a column mostly read the formulas of another column
  // row by row).
  struct SeenRun {
    uint32_t sheet = UINT32_MAX;
    int32_t col = -1;
    uint32_t run = kNoRun;
  };
  SeenRun seenRuns[8];
  auto formulaAt = [&](uint32_t sheet, int32_t r, int32_t c, auto& f) {
    SeenRun& seen = seenRuns[uint32_t(c) % 8];
    if (seen.sheet == sheet && seen.col == c && seen.run < runs_.size()) {
      const Run& run = runs_[seen.run];
      if (run.sheet == sheet && run.col == c && r >= run.top && int64_t(r) < int64_t(run.top) + run.size()) {
        f(run.at(r - run.top));
        return;
      }
    }
    forEachFormulaIn(sheet, GridRect::cell(r, c), [&](FormulaId id) {
      if (formulas_[id].run != kNoRun) seen = {sheet, c, formulas_[id].run};
      f(id);
    });
  };
  for (uint32_t to = 0; to < m; ++to) {
    // What the formula reads: its own precedents, or its run's pattern placed at its row.
    const Formula& f = formulas_[visit[to]];
    const Run* run = f.run == kNoRun ? nullptr : &runs_[f.run];
    const std::span<const Precedent> reads =
        run ? std::span<const Precedent>(run->pattern) : ownReads(visit[to]);
    const int32_t k = run ? int32_t(keyRow(f.key)) - run->top : 0;
    for (std::size_t i = 0; i < reads.size(); ++i) {
      Precedent p = reads[i];
      if (run && (run->moves[i] & kTopMoves)) p.rect.r1 += k;
      if (run && (run->moves[i] & kBottomMoves)) p.rect.r2 += k;
      auto edge = [&](FormulaId from) {
        const uint32_t at = localOf(from);
        if (at == kOut) return;
        if (paths) {
          if (pred[to] == kOut && succ[at] == kOut) {
            pred[to] = at;
            succ[at] = to;
            return;
          }
          // The readers before this one, and this one's edge so far, as general edges.
          toGeneral(to + 1);
        }
        edges.emplace_back(at, to);
        ++indegree[to];
        ++outCount[at];
      };
      if (run && p.sheet == run->sheet && p.rect.c1 == run->col && p.rect.c2 == run->col) {
        // Rows of the run's own column that the run covers hold its members, by row: no lookups there.
        const int32_t top = run->top, bottom = int32_t(int64_t(top) + run->size() - 1);
        const int32_t c = run->col;
        if (p.rect.r1 < top) forEachFormulaIn(p.sheet, {p.rect.r1, c, std::min(p.rect.r2, top - 1), c}, edge);
        for (int32_t r = std::max(p.rect.r1, top); r <= std::min(p.rect.r2, bottom); ++r) edge(run->at(r - top));
        if (p.rect.r2 > bottom) forEachFormulaIn(p.sheet, {std::max(p.rect.r1, bottom + 1), c, p.rect.r2, c}, edge);
      } else if (p.rect.area() == 1) {
        formulaAt(p.sheet, p.rect.r1, p.rect.c1, edge);
      } else {
        forEachFormulaIn(p.sheet, p.rect, edge);
      }
      if (p.sheet < spillIndex_.size()) spillIndex_[p.sheet].forEachIntersecting(p.rect, edge);
    }
  }

  if (paths) {
    orderPaths(visit, pred, succ, plan);
    return plan;
  }
  pred = {};
  succ = {};
  reserveLarge(plan.order, m);

  // Compressed adjacency, ordered by source.
  std::vector<uint32_t> start = filledLarge<uint32_t>(m + 1, 0);
  for (std::size_t i = 0; i < m; ++i) start[i + 1] = start[i] + outCount[i];
  std::vector<uint32_t> targets = filledLarge<uint32_t>(edges.size(), 0);
  {
    std::vector<uint32_t> fill(start.begin(), start.end() - 1);
    for (const auto& [from, to] : edges) targets[fill[from]++] = to;
  }
  edges.clear();
  edges.shrink_to_fit();

  std::vector<uint32_t> ready;
  for (uint32_t i = 0; i < m; ++i) {
    if (indegree[i] == 0) ready.push_back(i);
  }
  while (!ready.empty()) {
    const uint32_t i = ready.back();
    ready.pop_back();
    plan.order.push_back(visit[i]);
    for (uint32_t e = start[i]; e < start[i + 1]; ++e) {
      if (--indegree[targets[e]] == 0) ready.push_back(targets[e]);
    }
  }
  if (plan.order.size() < m) {
    for (uint32_t i = 0; i < m; ++i) {
      if (indegree[i] > 0) plan.cyclic.push_back(visit[i]);
    }
  }
  return plan;
}

}  // namespace vg
