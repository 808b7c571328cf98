#include "core/formula/recalc.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <map>
#include <utility>

#include "core/formula/parser.h"
#include "core/formula/references.h"
#include "core/formula/row_local.h"
#include "core/formula/spill.h"
#include "core/formula/spill_rewrite.h"
#include "core/model/side_prefetch.h"
#include "core/support/cell_column_index.h"
#include "core/support/huge_pages.h"
#include "core/support/js_number.h"
#include "core/support/request_stop.h"
#include "core/support/utf.h"

namespace vg {
namespace {

constexpr int kMaxSpillFollowUps = 4;      // rounds of re-evaluation after spill areas moved
constexpr int32_t kBandRows = 1024;        // rows per partial sum of a long SUM range
constexpr uint64_t kMinBandedArea = 8192;  // SUM ranges from this area on keep partial sums
constexpr double kExactLimit = 9007199254740992.0;  // 2^53: integers below it add exactly
constexpr uint64_t kProbeReadArea = 16;    // ranges up to this area are read cell by cell
constexpr int64_t kLastIndex = INT32_MAX;  // rows and columns are 0-based int32
// A watched recalculation looks at its stop flag once per this many formulas: an atomic load is cheap,
// but the loop over cheap formulas should not pay even that per cell.
constexpr uint32_t kStopCheckEvery = 16;
// The most bytes a journal keeps (records and their texts, an estimate); past it a request runs to its end.
constexpr std::size_t kMaxJournalBytes = std::size_t{256} << 20;

bool isAscii(std::string_view s) {
  return std::all_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}
char lowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; }

bool isEmptyFormula(const std::optional<std::string>& f) { return !f || f->empty(); }

// The literal first argument of a formula that begins with HYPERLINK(.
std::optional<std::string> hyperlinkTarget(std::string_view formula) {
  constexpr std::string_view kPrefix = "HYPERLINK(";
  if (formula.size() < kPrefix.size()) return std::nullopt;
  for (std::size_t i = 0; i < kPrefix.size(); ++i) {
    char c = formula[i];
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
    if (c != kPrefix[i]) return std::nullopt;
  }
  std::string_view inner = formula.size() > kPrefix.size()
                               ? formula.substr(kPrefix.size(), formula.size() - 1 - kPrefix.size())
                               : std::string_view();
  inner = inner.substr(0, inner.find(','));
  inner = js::trimJs(inner);
  if (!inner.empty() && inner.front() == '"' && inner.back() == '"') {
    inner = inner.size() >= 2 ? inner.substr(1, inner.size() - 2) : std::string_view();
  }
  if (inner.empty()) return std::nullopt;
  return std::string(inner);
}

std::vector<PackedKey> positionsOf(const GridRect& rect) {
  std::vector<PackedKey> out;
  if (rect.r2 < 0 || rect.c2 < 0 || rect.r1 > rect.r2 || rect.c1 > rect.c2) return out;
  // Sized at once: a large spill's area would otherwise be copied as it grows, into fresh memory each time.
  const uint64_t rows = uint64_t(rect.r2) - uint64_t(std::max(rect.r1, 0)) + 1;
  const uint64_t cols = uint64_t(rect.c2) - uint64_t(std::max(rect.c1, 0)) + 1;
  out.reserve(static_cast<std::size_t>(rows * cols));
  for (int32_t r = std::max(rect.r1, 0); r <= rect.r2; ++r) {
    for (int32_t c = std::max(rect.c1, 0); c <= rect.c2; ++c) out.push_back(packKey(r, c));
  }
  return out;
}

GridRect gridRect(PackedKey source, const ArrayValue& grid) {
  std::size_t cols = 0;
  for (const auto& row : grid) cols = std::max(cols, row.size());
  const int32_t r = int32_t(keyRow(source)), c = int32_t(keyCol(source));
  return {r, c, int32_t(r + int64_t(grid.size()) - 1),
          int32_t(c + int64_t(std::max<std::size_t>(cols, 1)) - 1)};
}

// Whether the tree reads a name anywhere (what a name covers can change while the text stays).
bool mentionsName(const FormulaNode& root) {
  std::vector<const FormulaNode*> stack{&root};
  while (!stack.empty()) {
    const FormulaNode* node = stack.back();
    stack.pop_back();
    if (node->type == NodeType::kNamedRange) return true;
    for (uint32_t i = 0; i < node->count; ++i) stack.push_back(node->kids[i]);
  }
  return false;
}

// Room for `n` elements; a large array of fresh memory asks for huge pages (huge_pages.h), so that filling
// it does not take a page fault per 4 KB.
template <class T>
void reserveLarge(std::vector<T>& v, std::size_t n) {
  if (n <= v.capacity()) return;
  v.reserve(n);
  if (n * sizeof(T) >= (std::size_t{4} << 20)) adviseHugePages(v.data(), v.capacity() * sizeof(T));
}

GridRect unite(const GridRect& a, const GridRect& b) {
  return {std::min(a.r1, b.r1), std::min(a.c1, b.c1), std::max(a.r2, b.r2), std::max(a.c2, b.c2)};
}

}  // namespace

bool sameSheetName(std::string_view a, std::string_view b) {
  if (isAscii(a) && isAscii(b)) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
      if (lowerAscii(a[i]) != lowerAscii(b[i])) return false;
    }
    return true;
  }
  return utf::toUpper(a) == utf::toUpper(b);
}

// Partial sums of a SUM over one range, per band of kBandRows rows. A band is exact when every value it
// adds is an integer (a number or a boolean) and the sum of their magnitudes stays below 2^53: then any
// order of addition gives the same total, so the bands' sum is exactly what reading the range in order
// gives. A band holding an error, or a value that is not a whole number, is not exact, and the formula is
// evaluated by reading the range.
struct RecalcEngine::Aggregate {
  GridRect rect;
  bool valid = false;  // the bands hold the range as it is now
  std::vector<double> sum, magnitude;
  std::vector<uint8_t> exact;
};

struct RecalcEngine::SlotInfo {
  std::string id;
  std::string name;
  bool built = false;
  // The sheet's graph was dropped, but its entries stay in the graph until the next pass compares them
  // with the sheet's formulas (a sort or an undo mostly leaves each position with the text it had). While
  // parked the slot is not listed by id, so nothing reads its entries as the sheet's.
  bool parked = false;
  // Some entry was made without the workbook's sheet list (names of other sheets then read this one):
  // such entries are never kept for a later pass.
  bool listless = false;
  CellColumnIndex cells;  // the sheet's cells by column, for range reads; kept across passes

  // Every slot listed again and not parked, none built (the engine dropped every graph).
  static void unparkAll(RecalcEngine& engine);
  // Keeps the parked entries of `slot` that still match the sheet's formulas and makes the others again;
  // false (nothing changed) when the formulas no longer stand in the entries' order.
  static bool reuseParkedEntries(RecalcEngine& engine, uint32_t slot, Sheet& sheet, Pass& pass);
};

// What one recalculation works on.
struct RecalcEngine::Pass {
  std::vector<Sheet*> sheetBySlot;  // the sheets of this pass by slot; null for slots not in it
  bool hasList = false;             // a list of sheets was given
  std::vector<std::pair<uint32_t, GridRect>> movedSpills;  // areas whose spill content changed
  // Spill marks by source, per slot, gathered on first need (for sources without a known extent).
  std::unordered_map<uint32_t, std::unordered_map<PackedKey, std::vector<PackedKey>>> marks;
  std::unique_ptr<Reader> reader;
  uint32_t evaluatingSlot = UINT32_MAX;
  uint32_t built = UINT32_MAX;  // the sheet whose entries this pass built from scratch (one is enough)
  bool full = false;            // a full recalculation: partial sums are made again
  // What this pass changed: positions of changed and evaluated cells, and spill areas, by slot. Only
  // partial sums read it, and a full pass makes them all again: it keeps nothing then. Nor does a pass
  // that began with no partial sums (`listsTouched` false): sums made during it are made whole, and
  // `unlisted` tells them that something went unlisted.
  std::vector<std::pair<uint32_t, GridRect>> touched;
  bool listsTouched = true;
  bool unlisted = false;
  void touch(uint32_t slot, const GridRect& rect) {
    if (full) return;
    if (listsTouched) {
      touched.emplace_back(slot, rect);
    } else {
      unlisted = true;
    }
  }
  std::optional<EvaluatingSheetScope> evaluating;
  // What functions derived from rectangles during this pass (CellReader::rangeMemo). Formulas are
  // evaluated after every cell they read, so a rectangle read by one is final for the rest of the pass;
  // only spill follow-ups change cells behind readers' backs, and they empty it.
  struct MemoKey {
    const void* kind;
    uint32_t slot;
    CellRect rect;
    auto operator<=>(const MemoKey&) const = default;
  };
  std::map<MemoKey, std::shared_ptr<const void>> memo;
  size_t memoBytes = 0;
};

// The most bytes of derived data one pass keeps; past it new entries are made and not kept.
constexpr size_t kMaxRangeMemoBytes = size_t{256} << 20;

// Reads the sheets of a pass for the formula being evaluated: unqualified references go to the
// formula's own sheet; formulas read spilled cells as the values they show.
class RecalcEngine::Reader final : public CellReader {
 public:
  Reader(RecalcEngine& engine, Pass& pass) : engine_(engine), pass_(pass) {}
  void setOwnSlot(uint32_t slot) { own_ = slot; }
  // The formula being evaluated holds slot `slot` of `map` (its own sheet's cells). Formulas mostly read
  // cells of their own row, which usually sit in the slots beside it: those are looked at before the
  // map's table.
  void setOwnCell(const OrderedCellMap<Cell>* map, uint32_t slot) {
    hintMap_ = map;
    hint_ = slot;
  }

  std::optional<SheetIndex> findSheet(std::string_view name) const override {
    if (!pass_.hasList) return kCurrentSheet;
    for (uint32_t slot = 0; slot < pass_.sheetBySlot.size(); ++slot) {
      const Sheet* sheet = pass_.sheetBySlot[slot];
      if (sheet && sameSheetName(sheet->name, name)) return static_cast<SheetIndex>(slot);
    }
    return std::nullopt;
  }

  const CellValue* cell(SheetIndex sheet, int32_t row, int32_t col) const override {
    if (row < 0 || col < 0) return nullptr;
    const Sheet* s = sheetAt(sheet);
    if (!s) return nullptr;
    const PackedKey key = packKey(row, col);
    if (&s->cells == hintMap_) {
      const uint32_t count = s->cells.slotCount();
      for (uint32_t k = 1; k <= kHintReach; ++k) {
        if (hint_ >= k) {
          const auto* e = s->cells.slotEntry(hint_ - k);
          if (e && e->key == key) return valueOf(&e->value);
        }
        if (hint_ + k < count) {
          const auto* e = s->cells.slotEntry(hint_ + k);
          if (e && e->key == key) return valueOf(&e->value);
        }
      }
    }
    // Formulas evaluated down a column read cells that step down their own columns alike: the cell a
    // column gives next mostly stands in the slot after the one it gave last (or in the same slot, for a
    // fixed reference).
    Recent& recent = recent_[static_cast<uint32_t>(col) % kRecentSets];
    const uint32_t slots = s->cells.slotCount();
    for (Seen& seen : recent.ways) {
      if (seen.map != &s->cells) continue;
      for (const uint32_t at : {seen.slot + 1, seen.slot}) {
        if (at >= slots) continue;
        const auto* e = s->cells.slotEntry(at);
        if (e && e->key == key) {
          seen.slot = at;
          return valueOf(&e->value);
        }
      }
    }
    const std::optional<uint32_t> at = s->cells.slotOf(key);
    if (!at) return nullptr;
    recent.ways[recent.next] = {&s->cells, *at};
    recent.next ^= 1;
    return valueOf(&s->cells.slotEntry(*at)->value);
  }

  void forEachInRange(SheetIndex sheet, const CellRect& rect, CellVisit visit) const override {
    const Sheet* s = sheetAt(sheet);
    if (!s || rect.row1 < 0 || rect.col1 < 0) return;
    const int32_t r0 = std::max(rect.row0, 0), c0 = std::max(rect.col0, 0);
    const uint64_t area = uint64_t(int64_t(rect.row1) - r0 + 1) * uint64_t(int64_t(rect.col1) - c0 + 1);
    if (area <= kProbeReadArea) {
      for (int32_t r = r0; r <= rect.row1; ++r) {
        for (int32_t c = c0; c <= rect.col1; ++c) {
          const CellValue* v = valueOf(s->cells.find(packKey(r, c)));
          if (v && !v->isEmpty() && !visit(r, c, *v)) return;
        }
      }
      return;
    }
    // Larger rectangles go through the sheet's column index: the cost follows the cells inside.
    engine_.slots_[slotOf(sheet)]->cells.visit(
        s->cells, uint32_t(r0), uint32_t(c0), uint32_t(rect.row1), uint32_t(rect.col1),
        [&](uint32_t r, uint32_t c, const Cell& cell) {
          const CellValue* v = valueOf(&cell);
          return !v || v->isEmpty() || visit(int32_t(r), int32_t(c), *v);
        });
  }

  std::shared_ptr<const void> rangeMemo(const void* kind, SheetIndex sheet, const CellRect& rect,
                                        FunctionRef<RangeMemo()> make) const override {
    Pass::MemoKey key{kind, slotOf(sheet), rect};
    if (auto it = pass_.memo.find(key); it != pass_.memo.end()) return it->second;
    RangeMemo made = make();
    if (made.value && pass_.memoBytes + made.bytes <= kMaxRangeMemoBytes) {
      pass_.memoBytes += made.bytes;
      pass_.memo.emplace(key, made.value);
    }
    return made.value;
  }

  std::optional<CellRect> spillRange(SheetIndex sheet, int32_t row, int32_t col) const override {
    if (row < 0 || col < 0) return std::nullopt;
    const uint32_t slot = sheet == kCurrentSheet ? own_ : static_cast<uint32_t>(sheet);
    const FormulaId id = engine_.graph_.find(slot, packKey(row, col));
    if (id == kNoFormula) return std::nullopt;
    auto it = engine_.liveSpill_.find(id);
    if (it == engine_.liveSpill_.end()) return std::nullopt;
    return CellRect{it->second.r1, it->second.c1, it->second.r2, it->second.c2};
  }

 private:
  uint32_t slotOf(SheetIndex sheet) const {
    return sheet == kCurrentSheet ? own_ : static_cast<uint32_t>(sheet);
  }
  const Sheet* sheetAt(SheetIndex sheet) const {
    const uint32_t slot = slotOf(sheet);
    return slot < pass_.sheetBySlot.size() ? pass_.sheetBySlot[slot] : nullptr;
  }
  static const CellValue* valueOf(const Cell* cell) {
    if (!cell) return nullptr;
    if (cell->hasFormula() || cell->spilledFrom()) {
      const auto& computed = cell->computedValue();
      return computed ? &*computed : nullptr;
    }
    return &cell->value;
  }

  static constexpr uint32_t kHintReach = 4;  // slots looked at on either side of the formula's own
  // Per set of columns (by column number), the slots where the last two lookups there found their cells.
  struct Seen {
    const OrderedCellMap<Cell>* map = nullptr;
    uint32_t slot = 0;
  };
  struct Recent {
    Seen ways[2];
    uint32_t next = 0;
  };
  static constexpr uint32_t kRecentSets = 16;
  mutable Recent recent_[kRecentSets];

  RecalcEngine& engine_;
  Pass& pass_;
  uint32_t own_ = 0;
  const OrderedCellMap<Cell>* hintMap_ = nullptr;
  uint32_t hint_ = 0;
};

void RecalcEngine::Snapshots::reserve(std::size_t ids, std::size_t bytes) {
  if (ids > spans_.capacity()) reserveLarge(spans_, std::max(ids, spans_.capacity() + spans_.capacity() / 2));
  if (const std::size_t need = buf_.size() + bytes; need > buf_.capacity()) {
    buf_.reserve(std::max(need, buf_.capacity() + buf_.capacity() / 2));
    if (buf_.capacity() >= (std::size_t{4} << 20)) adviseHugePages(buf_.data(), buf_.capacity());
  }
}

void RecalcEngine::Snapshots::set(FormulaId id, std::string_view text) {
  if (id == spans_.size()) {
    spans_.emplace_back(0, 0);  // a new formula's id: the common case of a large batch
  } else if (id > spans_.size()) {
    spans_.resize(id + 1, {0, 0});
  }
  dead_ += spans_[id].second;
  if (dead_ > (1u << 20) && dead_ > buf_.size() / 2) {
    // Mostly replaced texts: copy the live ones into a fresh buffer.
    std::string fresh;
    fresh.reserve(buf_.size() - dead_ + text.size());
    for (auto& span : spans_) {
      if (&span == &spans_[id]) continue;
      const std::size_t at = fresh.size();
      fresh.append(buf_, span.first, span.second);
      span.first = at;
    }
    buf_ = std::move(fresh);
    dead_ = 0;
  }
  spans_[id] = {buf_.size(), static_cast<uint32_t>(text.size())};
  buf_.append(text);
}

RecalcEngine::RecalcEngine(EngineHooks& hooks)
    : hooks_(hooks), evaluate_([](const FormulaNode& root, const CellReader& reader, const EngineHooks& h) {
        return evaluateParsed(root, reader, h);
      }) {}

RecalcEngine::~RecalcEngine() = default;

void RecalcEngine::setEvaluator(Evaluate evaluate) {
  evaluate_ = std::move(evaluate);
  customEvaluator_ = true;
  aggregates_.clear();
}

void RecalcEngine::setFormulaSharing(bool on) {
  invalidateDependencyGraph();
  shapes_.setSharing(on);
  graph_.formRuns(on);
}

uint32_t RecalcEngine::slotFor(const Sheet& sheet) {
  auto it = slotById_.find(sheet.id);
  if (it != slotById_.end()) return it->second;
  for (uint32_t slot = 0; slot < slots_.size(); ++slot) {
    if (slots_[slot]->parked && slots_[slot]->id == sheet.id) {
      slotById_.emplace(sheet.id, slot);
      return slot;
    }
  }
  const uint32_t slot = static_cast<uint32_t>(slots_.size());
  slots_.push_back(std::make_unique<SlotInfo>(SlotInfo{sheet.id, sheet.name, false, false, false, {}}));
  slotById_.emplace(sheet.id, slot);
  return slot;
}

void RecalcEngine::syncSheets(Sheet& sheet, std::span<Sheet> sheets, Pass& pass) {
  pass.hasList = !sheets.empty();
  pass.sheetBySlot.assign(slots_.size(), nullptr);
  auto place = [&](Sheet& s) {
    const uint32_t slot = slotFor(s);
    if (slot >= pass.sheetBySlot.size()) pass.sheetBySlot.resize(slot + 1, nullptr);
    pass.sheetBySlot[slot] = &s;
  };
  for (Sheet& s : sheets) place(s);
  place(sheet);
  if (pass.hasList) {
    // A sheet that left the workbook keeps no index of its cells.
    for (uint32_t slot = 0; slot < pass.sheetBySlot.size(); ++slot) {
      if (!pass.sheetBySlot[slot]) slots_[slot]->cells.clear();
    }
  }
  // Sheet references are resolved by name when an entry is built: a renamed, added or removed sheet can
  // change what any qualified reference means, so every graph is rebuilt then.
  bool namesMoved = false;
  for (uint32_t slot = 0; slot < pass.sheetBySlot.size(); ++slot) {
    const Sheet* s = pass.sheetBySlot[slot];
    SlotInfo& info = *slots_[slot];
    if (s && info.name != s->name) {
      namesMoved = true;
      info.name = s->name;
    }
  }
  std::vector<std::string> present;
  for (const Sheet* s : pass.sheetBySlot) {
    if (s) present.push_back(s->id);
  }
  if (pass.hasList) {
    if (present != sheetIds_) namesMoved = namesMoved || !sheetIds_.empty();
    sheetIds_ = present;
  }
  if (namesMoved) {
    graph_.clear();
    liveSpill_.clear();
    aggregates_.clear();
    snapshot_.clear();
    roots_.clear();
    SlotInfo::unparkAll(*this);
  }
  pass.reader = std::make_unique<Reader>(*this, pass);
  pass_ = &pass;
  for (uint32_t slot = 0; slot < pass.sheetBySlot.size(); ++slot) {
    if (pass.sheetBySlot[slot] && !slots_[slot]->built) buildSheet(slot, *pass.sheetBySlot[slot], pass);
  }
}

void RecalcEngine::buildSheet(uint32_t slot, Sheet& sheet, Pass& pass) {
  // Spills the sheet already holds (it was duplicated, loaded, pasted or restored, or the engine forgot
  // it) are taken up from their marks, so that changing or clearing a source clears its cells; marks
  // whose source holds no formula any more are cleared now.
  struct Marked {
    GridRect rect;
    std::vector<PackedKey> cells;
  };
  std::unordered_map<PackedKey, Marked> spilled;
  bool reused = false;
  if (slots_[slot]->parked) {
    slots_[slot]->parked = false;
    reused = SlotInfo::reuseParkedEntries(*this, slot, sheet, pass);
    if (!reused) {
      slots_[slot]->listless = false;
      graph_.dropColumnIndex(slot);
      for (FormulaId id : graph_.formulasOf(slot)) removeEntry(slot, graph_.keyOf(id));
    }
  }
  if (!reused) {
    // Everything below grows by one entry per formula: sized once for them all.
    std::size_t formulas = 0, bytes = 0;
    for (const auto& entry : std::as_const(sheet.cells)) {
      const auto& formula = entry.value.formula();
      if (isEmptyFormula(formula)) continue;
      ++formulas;
      bytes += formula->size();
    }
    // Grown by half at least, so that a workbook of many small sheets still grows these geometrically.
    graph_.reserve(slot, formulas);
    if (const std::size_t needed = graph_.idLimit() + formulas; needed > roots_.capacity())
      reserveLarge(roots_, std::max(needed, roots_.capacity() + roots_.capacity() / 2));
    snapshot_.reserve(graph_.idLimit() + formulas, bytes);
  }
  forEachAskingAhead(std::as_const(sheet.cells), [&](const auto& entry) {
    const auto& formula = entry.value.formula();
    if (!reused && !isEmptyFormula(formula)) {
      if (FormulaShapePtr shape = shapeOf(entry.key, *formula)) {
        setEntry(slot, entry.key, *formula, std::move(shape), &pass);
      } else {
        removeEntry(slot, entry.key);
      }
    }
    if (auto source = entry.value.spilledFrom()) {
      auto [it, added] = spilled.try_emplace(*source);
      if (added) it->second.rect = GridRect::cell(int32_t(keyRow(*source)), int32_t(keyCol(*source)));
      it->second.rect =
          unite(it->second.rect, GridRect::cell(int32_t(keyRow(entry.key)), int32_t(keyCol(entry.key))));
      it->second.cells.push_back(entry.key);
    }
  });
  for (auto& [source, marked] : spilled) {
    const FormulaId id = graph_.find(slot, source);
    if (id == kNoFormula) {
      keepAll(slot, sheet, marked.cells);
      removeSpill(sheet.cells, source, &marked.cells);
      pass.movedSpills.emplace_back(slot, marked.rect);
      continue;
    }
    liveSpill_[id] = marked.rect;
    graph_.setSpill(id, marked.rect);
  }
  slots_[slot]->built = true;
  pass.built = slot;
}

FormulaShapePtr RecalcEngine::shapeOf(PackedKey key, std::string_view formula) {
  try {
    return shapes_.get(formula, int32_t(keyRow(key)), int32_t(keyCol(key)));
  } catch (const FormulaParseError&) {
    return nullptr;
  }
}

bool RecalcEngine::parses(std::string_view text, int32_t row, int32_t col) {
  return shapes_.parses(text, row, col);
}

void RecalcEngine::collectReads(uint32_t slot, PackedKey key, const FormulaNode& root, const Pass* pass,
                                std::vector<Precedent>& out) {
  SheetResolver resolver;
  const Pass* p = pass ? pass : pass_;
  if (p && p->hasList) {
    resolver.byName = [p](std::string_view name) -> std::optional<uint32_t> {
      for (uint32_t s = 0; s < p->sheetBySlot.size(); ++s) {
        if (p->sheetBySlot[s] && sameSheetName(p->sheetBySlot[s]->name, name)) return s;
      }
      return std::nullopt;
    };
    resolver.run = [this](std::string_view first, std::string_view last) {
      std::vector<uint32_t> out;
      int a = -1, b = -1;
      for (std::size_t i = 0; i < sheetIds_.size(); ++i) {
        const auto& info = *slots_[slotById_.at(sheetIds_[i])];
        if (a < 0 && sameSheetName(info.name, first)) a = int(i);
        if (b < 0 && sameSheetName(info.name, last)) b = int(i);
      }
      if (a < 0 || b < 0) return out;
      for (int i = std::min(a, b); i <= std::max(a, b); ++i) out.push_back(slotById_.at(sheetIds_[i]));
      return out;
    };
  }
  // A name is looked up as the evaluation will look it up: from the formula's own sheet.
  NameLookup names = [this, slot](std::string_view name) -> std::optional<NamedArea> {
    EvaluatingSheetScope scope(hooks_, slots_[slot]->id);
    auto entry = hooks_.namedRange(name);
    if (!entry || entry->formula) return std::nullopt;
    return NamedArea{entry->start.row, entry->start.col, entry->end.row, entry->end.col, entry->sheetName};
  };
  collectPrecedents(root, slot, resolver, names, out);
}

void RecalcEngine::setEntry(uint32_t slot, PackedKey key, const std::string& formula, FormulaShapePtr shape,
                            Pass* pass) {
  const FormulaNode& root = shape->placeAt(int32_t(keyRow(key)), int32_t(keyCol(key)));
  scratch_.clear();
  collectReads(slot, key, root, pass, scratch_);
  if (const Pass* p = pass ? pass : pass_; !p || !p->hasList) slots_[slot]->listless = true;
  const FormulaId id = graph_.set(slot, key, scratch_);
  if (id == roots_.size()) {
    roots_.emplace_back();
  } else if (id > roots_.size()) {
    roots_.resize(graph_.idLimit());
  }
  snapshot_.set(id, formula);
  aggregates_.erase(id);
  if (!customEvaluator_ && root.isFunction("SUM") && root.count == 1 &&
      root.args()[0]->type == NodeType::kRange && !root.args()[0]->hasSheet()) {
    const FormulaNode& range = *root.args()[0];
    const GridRect rect = GridRect::spanning(range.row, range.col, range.row2, range.col2);
    if (rect.r1 >= 0 && rect.c1 >= 0 && rect.area() >= kMinBandedArea) aggregates_[id].rect = rect;
  }
  roots_[id] = {std::move(shape), hyperlinkTarget(formula).has_value()};
}

void RecalcEngine::rereadEntries(uint32_t slot, const Sheet& sheet, std::span<const PackedKey> keys, Pass& pass) {
  std::vector<PackedKey> moved;
  std::vector<Precedent> reads;
  std::vector<uint32_t> counts;
  std::vector<Precedent> one;
  for (PackedKey key : keys) {
    const Cell* cell = sheet.cells.find(key);
    const FormulaId id = graph_.find(slot, key);
    if (id == kNoFormula || !cell || isEmptyFormula(cell->formula()) || snapshot_[id] != *cell->formula()) continue;
    one.clear();
    collectReads(slot, key, roots_[id].shape->placeAt(int32_t(keyRow(key)), int32_t(keyCol(key))), &pass, one);
    const std::vector<Precedent> before = graph_.precedents(id);
    if (std::equal(one.begin(), one.end(), before.begin(), before.end())) continue;
    moved.push_back(key);
    reads.insert(reads.end(), one.begin(), one.end());
    counts.push_back(static_cast<uint32_t>(one.size()));
  }
  graph_.setMany(slot, moved, reads, counts);
}

FormulaId RecalcEngine::refreshEntry(uint32_t slot, Sheet& sheet, PackedKey key, const std::string& formula,
                                     Pass& pass) {
  const FormulaId old = graph_.find(slot, key);
  FormulaShapePtr shape = shapeOf(key, formula);
  if (!shape) {
    // A formula that no longer parses leaves the graph, and the cells it spilled into are cleared.
    if (old != kNoFormula) {
      clearSpillOf(old, sheet, pass);
      removeEntry(slot, key);
    }
    return kNoFormula;
  }
  setEntry(slot, key, formula, std::move(shape), &pass);
  return graph_.find(slot, key);
}

void RecalcEngine::removeEntry(uint32_t slot, PackedKey key) {
  const FormulaId id = graph_.find(slot, key);
  if (id == kNoFormula) return;
  liveSpill_.erase(id);
  aggregates_.erase(id);
  graph_.remove(slot, key);
  snapshot_.set(id, {});
  roots_[id] = {};
}

void RecalcEngine::clearSpillOf(FormulaId id, Sheet& sheet, Pass& pass) {
  auto it = liveSpill_.find(id);
  if (it == liveSpill_.end()) return;
  const GridRect rect = it->second;
  const std::vector<PackedKey> area = positionsOf(rect);
  keepAll(graph_.sheetOf(id), sheet, area);
  removeSpill(sheet.cells, graph_.keyOf(id), &area);
  liveSpill_.erase(it);
  graph_.clearSpill(id);
  pass.movedSpills.emplace_back(graph_.sheetOf(id), rect);
  pass.touch(graph_.sheetOf(id), rect);
}

std::optional<CellValue> RecalcEngine::sumFromBands(Aggregate& agg, Pass& pass) {
  const GridRect& rect = agg.rect;
  const std::size_t bands = std::size_t((int64_t(rect.r2) - rect.r1) / kBandRows + 1);
  std::vector<uint32_t> stale;
  bool all = !agg.valid || pass.full || pass.unlisted || agg.sum.size() != bands || pass.touched.size() > bands;
  if (!all) {
    const uint32_t slot = pass.evaluatingSlot;
    for (const auto& [s, t] : pass.touched) {
      if (s != slot || !t.intersects(rect)) continue;
      if (t.area() != 1) {
        all = true;
        break;
      }
      stale.push_back(uint32_t((t.r1 - rect.r1) / kBandRows));
    }
  }
  if (all) {
    agg.sum.assign(bands, 0);
    agg.magnitude.assign(bands, 0);
    agg.exact.assign(bands, 1);
    stale.resize(bands);
    for (uint32_t b = 0; b < bands; ++b) stale[b] = b;
  } else {
    std::sort(stale.begin(), stale.end());
    stale.erase(std::unique(stale.begin(), stale.end()), stale.end());
  }
  for (uint32_t b : stale) {
    double sum = 0, magnitude = 0;
    bool exact = true;
    const int32_t r1 = int32_t(rect.r1 + int64_t(b) * kBandRows);
    const int32_t r2 = int32_t(std::min<int64_t>(rect.r2, int64_t(r1) + kBandRows - 1));
    pass.reader->forEachInRange(kCurrentSheet, CellRect{r1, rect.c1, r2, rect.c2},
                                [&](int32_t, int32_t, const CellValue& v) {
                                  double n;
                                  if (const double* d = v.ifNumber()) {
                                    n = *d;
                                  } else if (const bool* flag = v.ifBool()) {
                                    n = *flag ? 1 : 0;
                                  } else {
                                    if (v.isError()) exact = false;
                                    return exact;
                                  }
                                  if (n != n || std::trunc(n) != n || std::fabs(n) >= kExactLimit) {
                                    exact = false;
                                    return false;
                                  }
                                  sum += n;
                                  magnitude += std::fabs(n);
                                  if (magnitude >= kExactLimit) exact = false;
                                  return exact;
                                });
    agg.sum[b] = sum;
    agg.magnitude[b] = magnitude;
    agg.exact[b] = exact;
  }
  agg.valid = true;
  double total = 0, magnitude = 0;
  for (std::size_t b = 0; b < bands; ++b) {
    if (!agg.exact[b]) return std::nullopt;
    total += agg.sum[b];
    magnitude += agg.magnitude[b];
  }
  if (magnitude >= kExactLimit) return std::nullopt;
  return CellValue(total == 0 ? 0.0 : total);
}

void RecalcEngine::forgetBandsAt(uint32_t slot, PackedKey key) {
  for (auto& [id, agg] : aggregates_) {
    if (graph_.sheetOf(id) == slot && agg.rect.contains(int32_t(keyRow(key)), int32_t(keyCol(key)))) {
      agg.valid = false;
    }
  }
}

uint32_t RecalcEngine::cellSlotOf(FormulaId id, const Sheet& sheet, PackedKey key) {
  if (id >= cellSlots_.size()) cellSlots_.resize(graph_.idLimit(), kNoSlot);
  uint32_t& at = cellSlots_[id];
  if (at < sheet.cells.slotCount()) {
    const auto* entry = sheet.cells.slotEntry(at);
    if (entry && entry->key == key) return at;
  }
  at = sheet.cells.slotOf(key).value_or(kNoSlot);
  return at;
}

void RecalcEngine::evaluateOne(FormulaId id, Pass& pass) {
  const uint32_t slot = graph_.sheetOf(id);
  const PackedKey key = graph_.keyOf(id);
  Sheet* sheet = slot < pass.sheetBySlot.size() ? pass.sheetBySlot[slot] : nullptr;
  if (!sheet) return;
  if (pass.evaluatingSlot != slot) {
    pass.evaluating.reset();
    pass.evaluating.emplace(hooks_, sheet->id);
    pass.evaluatingSlot = slot;
  }
  pass.reader->setOwnSlot(slot);
  uint32_t own = cellSlotOf(id, *sheet, key);
  pass.reader->setOwnCell(own != kNoSlot ? &sheet->cells : nullptr, own != kNoSlot ? own : 0);
  EvalResult result = [&] {
    if (!aggregates_.empty()) {
      if (auto agg = aggregates_.find(id); agg != aggregates_.end()) {
        if (std::optional<CellValue> banded = sumFromBands(agg->second, pass)) {
          EvalResult summed;
          summed.value = std::move(*banded);
          return summed;
        }
      }
    }
    const FormulaNode& root = roots_[id].shape->placeAt(int32_t(keyRow(key)), int32_t(keyCol(key)));
    return customEvaluator_ ? evaluate_(root, *pass.reader, hooks_)
                            : evaluateParsed(root, *pass.reader, hooks_);
  }();
  pass.touch(slot, GridRect::cell(int32_t(keyRow(key)), int32_t(keyCol(key))));
  // The entry follows the cell's formula (entries are synced before a pass), so the record is there.
  own = cellSlotOf(id, *sheet, key);
  Cell* cell = own != kNoSlot ? sheet->cells.slotValue(own) : nullptr;
  if (!cell || isEmptyFormula(cell->formula())) return;
  if (journal_) [[unlikely]] keep(slot, *sheet, key);
  cell->setComputedValue(std::move(result.value));
  if (roots_[id].hyperlink) {
    if (auto link = hyperlinkTarget(*cell->formula())) cell->setHyperlink(std::move(*link));
  }

  auto old = liveSpill_.empty() ? liveSpill_.end() : liveSpill_.find(id);
  const bool hasGrid = result.array && !result.array->empty();
  if (!hasGrid) {
    if (old != liveSpill_.end()) clearSpillOf(id, *sheet, pass);
    graph_.clearSpill(id);
    return;
  }
  ArrayValue& grid = *result.array;
  // The same rectangle as before: its cells take their new values where they are.
  if (old != liveSpill_.end() && !journal_ && old->second == gridRect(key, grid) &&
      rewriteSpillInPlace(key, grid, sheet->cells)) {
    pass.touch(slot, old->second);
    graph_.setSpill(id, old->second);
    return;
  }
  // Remove the previous spill of this source: from its known area, else from the marks in the sheet.
  std::optional<GridRect> before;
  if (old != liveSpill_.end()) {
    before = old->second;
    pass.touch(slot, *before);
    const std::vector<PackedKey> area = positionsOf(old->second);
    keepAll(slot, *sheet, area);
    removeSpill(sheet->cells, key, &area);
    liveSpill_.erase(old);
  } else {
    auto& marks = pass.marks[slot];
    if (marks.empty()) {
      marks[UINT64_MAX];  // gathered, even when there are none
      for (const auto& entry : std::as_const(sheet->cells)) {
        if (auto source = entry.value.spilledFrom()) marks[*source].push_back(entry.key);
      }
    }
    if (auto m = marks.find(key); m != marks.end()) {
      for (PackedKey k : m->second) pass.touch(slot, GridRect::cell(int32_t(keyRow(k)), int32_t(keyCol(k))));
      keepAll(slot, *sheet, m->second);
      removeSpill(sheet->cells, key, &m->second);
      marks.erase(m);
    }
  }
  std::size_t widest = 0;
  for (const auto& row : grid) widest = std::max(widest, row.size());
  if (int64_t(keyRow(key)) + int64_t(grid.size()) > kLastIndex ||
      int64_t(keyCol(key)) + int64_t(widest) > kLastIndex) {
    // The grid would run past the last row or column a cell can have.
    sheet->cells.find(key)->setComputedValue(CellValue(err::kSpill));
    if (before) pass.movedSpills.emplace_back(slot, *before);
    return;
  }
  const GridRect rect = gridRect(key, grid);
  if (findSpillBlocker(key, grid, sheet->cells)) {
    sheet->cells.find(key)->setComputedValue(CellValue(err::kSpill));
    // Still watch the area: clearing the blocker brings the spill back.
    graph_.setSpill(id, rect);
    if (before) pass.movedSpills.emplace_back(slot, *before);
    return;
  }
  if (journal_) keepAll(slot, *sheet, positionsOf(rect));
  writeSpillCells(key, std::move(grid), sheet->cells);
  pass.touch(slot, rect);
  if (rect.area() > 1) {
    liveSpill_[id] = rect;
    graph_.setSpill(id, rect);
  } else {
    graph_.clearSpill(id);
  }
  if (!before || *before != rect) pass.movedSpills.emplace_back(slot, before ? unite(*before, rect) : rect);
}

void RecalcEngine::evaluateOrder(const std::vector<FormulaId>& order, Pass& pass, std::vector<uint8_t>* due) {
  auto markDue = [due](FormulaId reader) { (*due)[reader] = 1; };
  for (FormulaId id : order) {
    if (due && !(*due)[id]) continue;
    if (stop_ && ++sinceStopCheck_ >= kStopCheckEvery) [[unlikely]] {
      sinceStopCheck_ = 0;
      if (stop_->due()) {
        pass_ = nullptr;
        throw RecalcStopped{};
      }
    }
    if (!graph_.contains(id)) continue;
    evaluateOne(id, pass);
    if (!due) continue;
    const uint32_t slot = graph_.sheetOf(id);
    const PackedKey key = graph_.keyOf(id);
    graph_.forEachReaderOf(slot, int32_t(keyRow(key)), int32_t(keyCol(key)), markDue);
    if (auto spill = liveSpill_.find(id); spill != liveSpill_.end())
      graph_.forEachReaderOf(slot, spill->second, markDue);
  }
}

void RecalcEngine::watch(const RequestStop* stop, Journal* journal) {
  journal_ = stop ? journal : nullptr;
  stop_ = journal_ ? stop : nullptr;
  sinceStopCheck_ = 0;
}

void RecalcEngine::keep(uint32_t slot, const Sheet& sheet, PackedKey key) {
  if (!journal_) return;
  const Cell* cell = sheet.cells.find(key);
  std::size_t bytes = sizeof(Journal::Saved);
  if (cell) {
    if (const auto& formula = cell->formula()) bytes += formula->capacity();
    if (const std::string* text = cell->value.ifText()) bytes += text->capacity();
  }
  journal_->saved.push_back({slot, key, cell ? std::optional<Cell>(*cell) : std::nullopt});
  journal_->bytes += bytes;
  if (journal_->bytes > kMaxJournalBytes) {
    // What is kept stays (the changes before it can still be seen in it), but nothing more is saved,
    // and so the request may no longer stop half-way.
    journal_->full = true;
    watch(nullptr, nullptr);
  }
}

void RecalcEngine::keepAll(uint32_t slot, const Sheet& sheet, const std::vector<PackedKey>& keys) {
  for (PackedKey key : keys) {
    if (!journal_) return;
    keep(slot, sheet, key);
  }
}

void RecalcEngine::putBack(Journal& journal, std::size_t from, std::span<Sheet> sheets) {
  while (journal.saved.size() > from) {
    Journal::Saved& saved = journal.saved.back();
    const std::string& id = slots_[saved.slot]->id;
    for (Sheet& sheet : sheets) {
      if (sheet.id != id) continue;
      if (saved.record) {
        sheet.cells.set(saved.key, std::move(*saved.record));
      } else {
        sheet.cells.erase(saved.key);
      }
      break;
    }
    journal.saved.pop_back();
  }
}

void RecalcEngine::followSpillChanges(Pass& pass) {
  for (int round = 0; round < kMaxSpillFollowUps && !pass.movedSpills.empty(); ++round) {
    std::vector<std::pair<uint32_t, GridRect>> moved;
    moved.swap(pass.movedSpills);
    pass.memo.clear();
    pass.memoBytes = 0;
    std::vector<FormulaId> seeds;
    for (const auto& [slot, rect] : moved) {
      graph_.forEachReaderOf(slot, rect, [&](FormulaId id) { seeds.push_back(id); });
    }
    std::sort(seeds.begin(), seeds.end());
    seeds.erase(std::unique(seeds.begin(), seeds.end()), seeds.end());
    if (seeds.empty()) continue;
    RecalcPlan plan = graph_.planRecalc(seeds, {});
    evaluateOrder(plan.order, pass);
  }
}

// Brings a sheet's entries in line with its formulas before a full pass: refreshes stale entries, drops
// entries of cells that lost their formula, clears spill marks whose source holds no formula any more,
// and adds the formulas that do not parse to `failed`.
void RecalcEngine::prepareSheet(uint32_t slot, Sheet& sheet, Pass& pass, std::vector<PackedKey>& failed) {
  // The cell map is only read in this loop: refreshing an entry may clear spilled cells.
  std::vector<PackedKey> stale;
  std::vector<std::pair<PackedKey, PackedKey>> orphans;  // (cell, source)
  std::size_t formulas = 0, failures = 0;
  const bool fresh = pass.built == slot;
  // Entries are usually in the same order as the formula cells: walking both together saves a lookup.
  const std::vector<FormulaId> inOrder = graph_.formulasOf(slot);
  std::size_t next = 0;
  if (cellSlots_.size() < graph_.idLimit()) cellSlots_.resize(graph_.idLimit(), kNoSlot);
  const uint32_t slotCount = sheet.cells.slotCount();
  constexpr uint32_t kAhead = 12;
  for (uint32_t at = 0; at < slotCount; ++at) {
    if (at + kAhead < slotCount)
      if (const auto* ahead = std::as_const(sheet.cells).slotEntry(at + kAhead)) prefetchSide(ahead->value);
    const auto* live = std::as_const(sheet.cells).slotEntry(at);
    if (!live) continue;
    const auto& entry = *live;
    const auto& formula = entry.value.formula();
    if (!isEmptyFormula(formula)) {
      ++formulas;
      FormulaId id;
      if (next < inOrder.size() && graph_.keyOf(inOrder[next]) == entry.key) {
        id = inOrder[next++];
      } else {
        id = graph_.find(slot, entry.key);
      }
      if (id != kNoFormula) cellSlots_[id] = at;
      if (!fresh && (id == kNoFormula || snapshot_[id] != *formula)) {
        stale.push_back(entry.key);
      } else if (id == kNoFormula) {
        failed.push_back(entry.key);
        ++failures;
      }
    }
    if (auto source = entry.value.spilledFrom()) {
      const Cell* src = sheet.cells.find(*source);
      if (!src || isEmptyFormula(src->formula())) orphans.emplace_back(entry.key, *source);
    }
  }
  for (PackedKey key : stale) {
    const std::string formula = *sheet.cells.find(key)->formula();
    if (refreshEntry(slot, sheet, key, formula, pass) == kNoFormula) {
      failed.push_back(key);
      ++failures;
    }
  }
  if (graph_.formulasOf(slot).size() + failures != formulas) {
    for (FormulaId id : graph_.formulasOf(slot)) {
      const Cell* cell = sheet.cells.find(graph_.keyOf(id));
      if (!cell || isEmptyFormula(cell->formula())) {
        clearSpillOf(id, sheet, pass);
        removeEntry(slot, graph_.keyOf(id));
      }
    }
  }
  for (const auto& [cellKey, source] : orphans) {
    const std::vector<PackedKey> one{cellKey};
    keepAll(slot, sheet, one);
    removeSpill(sheet.cells, source, &one);
  }
}

void RecalcEngine::finishFullPass(const RecalcPlan& plan, Pass& pass) {
  evaluateOrder(plan.order, pass);
  for (FormulaId id : plan.cyclic) {
    Sheet* s = pass.sheetBySlot[graph_.sheetOf(id)];
    if (!s) continue;
    keep(graph_.sheetOf(id), *s, graph_.keyOf(id));
    if (Cell* cell = s->cells.find(graph_.keyOf(id))) cell->setComputedValue(CellValue(err::kCircular));
  }
  followSpillChanges(pass);
}

void RecalcEngine::showUnparsed(uint32_t slot, Sheet& sheet, const std::vector<PackedKey>& failed) {
  for (PackedKey key : failed) {
    keep(slot, sheet, key);
    if (Cell* cell = sheet.cells.find(key)) cell->setComputedValue(CellValue(err::kError));
    forgetBandsAt(slot, key);
  }
}

void RecalcEngine::recalculateSheet(Sheet& sheet, std::span<Sheet> sheets) {
  Pass pass;
  pass.full = true;
  syncSheets(sheet, sheets, pass);
  const uint32_t slot = slotFor(sheet);
  std::vector<PackedKey> failed;
  prepareSheet(slot, sheet, pass, failed);
  showUnparsed(slot, sheet, failed);
  finishFullPass(graph_.planSheet(slot), pass);
  pass_ = nullptr;
}

void RecalcEngine::recalculateMovedRows(Sheet& sheet, std::span<Sheet> sheets,
                                        std::span<const PackedKey> changed) {
  Pass pass;
  pass.full = true;
  syncSheets(sheet, sheets, pass);
  const uint32_t slot = slotFor(sheet);
  std::vector<PackedKey> failed;
  prepareSheet(slot, sheet, pass, failed);
  // Formulas that no longer parse (a reference fell off the grid) show the error before anything reads
  // them: they have no entry to order their readers after them.
  showUnparsed(slot, sheet, failed);
  // Formulas on other sheets that read this one read moved cells, formulas or not.
  std::vector<FormulaId> foreign;
  graph_.forEachReaderOf(slot, GridRect{0, 0, int32_t(kLastIndex), int32_t(kLastIndex)}, [&](FormulaId id) {
    if (graph_.sheetOf(id) != slot) foreign.push_back(id);
  });
  RecalcPlan plan;
  if (foreign.empty()) {
    plan = graph_.planSheet(slot);
  } else {
    std::vector<FormulaId> seeds = graph_.formulasOf(slot);
    seeds.insert(seeds.end(), foreign.begin(), foreign.end());
    plan = graph_.planRecalc(seeds, {});
  }
  if (!plan.cyclic.empty()) {
    // Values kept from before could stand where a full pass marks the cycle's readers.
    finishFullPass(plan, pass);
  } else {
    // Due: formulas on other sheets, those of this sheet that read more than their own row, and the
    // readers of changed positions; then the readers of whatever is evaluated.
    std::vector<uint8_t> due(graph_.idLimit(), 0);
    std::unordered_map<const FormulaShape*, bool> local;
    const FormulaShape* lastShape = nullptr;
    bool lastLocal = false;
    for (FormulaId id : plan.order) {
      if (graph_.sheetOf(id) != slot) {
        due[id] = 1;
        continue;
      }
      const FormulaShape* shape = roots_[id].shape.get();
      if (shape != lastShape) {
        auto [it, added] = local.try_emplace(shape, false);
        if (added) it->second = shape && readsOnlyOwnRow(*shape);
        lastShape = shape;
        lastLocal = it->second;
      }
      if (!lastLocal) due[id] = 1;
    }
    auto markReaders = [&](PackedKey key) {
      graph_.forEachReaderOf(slot, int32_t(keyRow(key)), int32_t(keyCol(key)),
                             [&](FormulaId id) { due[id] = 1; });
    };
    for (PackedKey key : changed) markReaders(key);
    for (PackedKey key : failed) markReaders(key);
    evaluateOrder(plan.order, pass, &due);
    followSpillChanges(pass);
  }
  pass_ = nullptr;
}

void RecalcEngine::recalculateAll(std::span<Sheet> sheets) {
  if (sheets.empty()) return;
  Pass pass;
  pass.full = true;
  syncSheets(sheets[0], sheets, pass);
  std::vector<std::vector<PackedKey>> failed(sheets.size());
  std::vector<FormulaId> seeds;
  for (std::size_t i = 0; i < sheets.size(); ++i) {
    const uint32_t slot = slotFor(sheets[i]);
    prepareSheet(slot, sheets[i], pass, failed[i]);
    std::vector<FormulaId> ids = graph_.formulasOf(slot);
    seeds.insert(seeds.end(), ids.begin(), ids.end());
  }
  for (std::size_t i = 0; i < sheets.size(); ++i) showUnparsed(slotFor(sheets[i]), sheets[i], failed[i]);
  finishFullPass(graph_.planRecalc(seeds, {}), pass);
  pass_ = nullptr;
}

EvalResult RecalcEngine::evaluateAsIn(std::string_view formula, Sheet& sheet, std::span<Sheet> sheets) {
  Pass pass;
  syncSheets(sheet, sheets, pass);
  Reader reader(*this, pass);
  reader.setOwnSlot(slotFor(sheet));
  EvaluatingSheetScope scope(hooks_, sheet.id);
  return evaluateFormula(formula, reader, hooks_);
}

bool RecalcEngine::recalculateCells(Sheet& sheet, std::span<const PackedKey> changed, std::span<Sheet> sheets,
                                    OnCycle onCycle, bool rebuildEntries) {
  return recalculateChanged(sheet, changed, {}, sheets, onCycle, rebuildEntries);
}

bool RecalcEngine::recalculateCopies(Sheet& sheet, std::span<const PackedKey> changed,
                                     std::span<const Copies> copies, std::span<Sheet> sheets, OnCycle onCycle) {
  return recalculateChanged(sheet, changed, copies, sheets, onCycle, false);
}

bool RecalcEngine::recalculateChanged(Sheet& sheet, std::span<const PackedKey> changed,
                                      std::span<const Copies> copies, std::span<Sheet> sheets, OnCycle onCycle,
                                      bool rebuildEntries) {
  Pass pass;
  syncSheets(sheet, sheets, pass);
  pass.listsTouched = !aggregates_.empty();
  const uint32_t slot = slotFor(sheet);
  // The copies met so far: `copy` is the group, `next` the key of it expected next in `changed`.
  std::size_t copy = 0, next = 0;
  FormulaShapePtr copyShape;
  auto nextCopyGroup = [&] {
    for (; copy < copies.size(); ++copy, next = 0) {
      if (copies[copy].keys.empty()) continue;
      copyShape = shapeOf(copies[copy].from, copies[copy].text);
      // A shape held for its text alone reads the same cells wherever it stands: no use to a copy.
      if (copyShape && !copyShape->fixed()) return;
    }
  };
  nextCopyGroup();
  std::size_t newEntries = 0, newBytes = 0;
  for (const Copies& c : copies) {
    newEntries += c.keys.size();
    newBytes += c.keys.size() * (c.text.size() + 2);  // a moved reference may gain a digit or two
  }
  if (newEntries) {
    graph_.reserve(slot, newEntries);
    // Grown by half at least: many small fills still grow it geometrically.
    if (const std::size_t needed = graph_.idLimit() + newEntries; needed > roots_.capacity())
      reserveLarge(roots_, std::max(needed, roots_.capacity() + roots_.capacity() / 2));
    snapshot_.reserve(graph_.idLimit() + newEntries, newBytes);
  }

  // Entries whose texts did not change only read again what they read; the rest are built below.
  if (rebuildEntries) rereadEntries(slot, sheet, changed, pass);
  std::vector<FormulaId> seeds;
  std::vector<DependencyGraph::Position> positions;
  std::vector<PackedKey> failed;
  reserveLarge(seeds, changed.size());
  reserveLarge(positions, changed.size());
  // Each changed cell is touched once below and, when it holds a formula, once more as it is evaluated.
  if (pass.listsTouched) pass.touched.reserve(pass.touched.size() + 2 * changed.size());
  // The changed cells' records and entries are looked up a few keys ahead, in a loop of lookups alone,
  // so that their cache misses overlap, and the buckets that new entries take are at hand when they are
  // made. A batch is mostly written in order, new records at the end of the map: the record of the next
  // key then stands in the slot after the last one's, found without a hash lookup.
  const auto& cells = std::as_const(sheet.cells);
  constexpr std::size_t kAhead = 16;
  uint32_t cellSlotAt[kAhead];
  FormulaId entryAt[kAhead];
  std::size_t walked = kNoSlot;
  if (const std::size_t ids = graph_.idLimit() + newEntries; cellSlots_.size() < ids) {
    reserveLarge(cellSlots_, std::max(ids, cellSlots_.capacity() + cellSlots_.capacity() / 2));
    cellSlots_.resize(ids, kNoSlot);
  }
  for (std::size_t i = 0; i < changed.size(); ++i) {
    const PackedKey key = changed[i];
    if (i % kAhead == 0) {
      for (std::size_t j = i; j < std::min(changed.size(), i + kAhead); ++j) {
        const auto* after =
            walked != kNoSlot && walked + 1 < cells.slotCount() ? cells.slotEntry(uint32_t(walked + 1)) : nullptr;
        walked = after && after->key == changed[j] ? walked + 1 : cells.slotOf(changed[j]).value_or(kNoSlot);
        cellSlotAt[j - i] = uint32_t(walked);
        entryAt[j - i] = graph_.find(slot, changed[j]);
      }
    }
    // Only this loop changes records (clearing spills) and entries, and only a key's own turn changes
    // its entry. A key that stands twice in `changed` meets the entry its first turn left as new or
    // removed once more, which leaves it as it is.
    uint32_t cellSlot = cellSlotAt[i % kAhead];
    if (cellSlot != kNoSlot &&
        (cellSlot >= cells.slotCount() || !cells.slotEntry(cellSlot) || cells.slotEntry(cellSlot)->key != key)) {
      cellSlot = cells.slotOf(key).value_or(kNoSlot);
    }
    const Cell* cell = cellSlot != kNoSlot ? &cells.slotEntry(cellSlot)->value : nullptr;
    const bool hasFormula = cell && !isEmptyFormula(cell->formula());
    FormulaId id = entryAt[i % kAhead];
    if (id != kNoFormula && !graph_.contains(id)) id = kNoFormula;
    if (!hasFormula) {
      if (id != kNoFormula) {
        clearSpillOf(id, sheet, pass);
        removeEntry(slot, key);
        id = kNoFormula;
      }
    } else if (id == kNoFormula || snapshot_[id] != *cell->formula()) {
      if (copy < copies.size() && copies[copy].keys[next] == key) {
        setEntry(slot, key, *cell->formula(), copyShape, &pass);
        id = graph_.find(slot, key);
      } else {
        id = refreshEntry(slot, sheet, key, std::string(*cell->formula()), pass);
      }
    }
    if (copy < copies.size() && copies[copy].keys[next] == key && ++next == copies[copy].keys.size()) {
      ++copy;
      next = 0;
      nextCopyGroup();
    }
    if (id != kNoFormula) {
      seeds.push_back(id);
      // Where evaluation finds the record (checked against the key there: spills cleared on the way may
      // have moved it).
      if (id >= cellSlots_.size()) cellSlots_.resize(graph_.idLimit(), kNoSlot);
      cellSlots_[id] = cellSlot;
    } else if (hasFormula) {
      failed.push_back(key);
    }
    positions.push_back({slot, int32_t(keyRow(key)), int32_t(keyCol(key))});
    pass.touch(slot, GridRect::cell(int32_t(keyRow(key)), int32_t(keyCol(key))));
  }
  // Spills cleared above changed what their areas hold.
  for (const auto& [s, rect] : pass.movedSpills) {
    graph_.forEachReaderOf(s, rect, [&](FormulaId reader) { seeds.push_back(reader); });
  }
  pass.movedSpills.clear();

  RecalcPlan plan = graph_.planRecalc(seeds, positions);
  if (!plan.cyclic.empty()) {
    // Cells changed without their readers being evaluated: partial sums are made again next time.
    for (auto& [id, agg] : aggregates_) agg.valid = false;
    if (onCycle == OnCycle::kMarkChanged) {
      for (PackedKey key : changed) {
        Cell* cell = sheet.cells.find(key);
        if (cell && !isEmptyFormula(cell->formula())) {
          keep(slot, sheet, key);
          cell->setComputedValue(CellValue(err::kCircular));
        }
      }
    }
    pass_ = nullptr;
    return false;
  }
  evaluateOrder(plan.order, pass);
  followSpillChanges(pass);
  for (PackedKey key : failed) {
    keep(slot, sheet, key);
    if (Cell* cell = sheet.cells.find(key)) cell->setComputedValue(CellValue(err::kError));
    forgetBandsAt(slot, key);
  }
  pass_ = nullptr;
  return true;
}

void RecalcEngine::updateDependencyEntry(const Sheet& sheet, PackedKey key) {
  auto it = slotById_.find(sheet.id);
  if (it == slotById_.end() || !slots_[it->second]->built) return;
  const uint32_t slot = it->second;
  const Cell* cell = sheet.cells.find(key);
  const FormulaId id = graph_.find(slot, key);
  const bool hasFormula = cell && !isEmptyFormula(cell->formula());
  if (id != kNoFormula && hasFormula && snapshot_[id] == *cell->formula()) return;
  if (!hasFormula) {
    removeEntry(slot, key);
    return;
  }
  if (FormulaShapePtr shape = shapeOf(key, *cell->formula())) {
    setEntry(slot, key, *cell->formula(), std::move(shape), nullptr);
  } else {
    removeEntry(slot, key);
  }
}

void RecalcEngine::invalidateDependencyGraph(std::optional<std::string_view> sheetId) {
  if (!sheetId) {
    graph_.clear();
    liveSpill_.clear();
    aggregates_.clear();
    snapshot_.clear();
    roots_.clear();
    SlotInfo::unparkAll(*this);
    shapes_.clear();
    parseCache().clear();
    return;
  }
  auto it = slotById_.find(std::string(*sheetId));
  if (it == slotById_.end()) return;
  const uint32_t slot = it->second;
  // The entries stay, parked: the next pass keeps those that still match the sheet's formulas. What an
  // entry holds beyond its text is dropped now: spills are taken up again from the sheet's marks, and
  // partial sums are made again.
  for (auto spill = liveSpill_.begin(); spill != liveSpill_.end();) {
    if (graph_.sheetOf(spill->first) == slot) {
      graph_.clearSpill(spill->first);
      spill = liveSpill_.erase(spill);
    } else {
      ++spill;
    }
  }
  for (auto& [id, agg] : aggregates_) {
    if (graph_.sheetOf(id) == slot) agg.valid = false;
  }
  slots_[slot]->built = false;
  slots_[slot]->parked = true;
  slotById_.erase(it);
}

void RecalcEngine::SlotInfo::unparkAll(RecalcEngine& engine) {
  for (uint32_t slot = 0; slot < engine.slots_.size(); ++slot) {
    SlotInfo& info = *engine.slots_[slot];
    info.built = false;
    if (info.parked) engine.slotById_.emplace(info.id, slot);
    info.parked = false;
    info.listless = false;
  }
}

bool RecalcEngine::SlotInfo::reuseParkedEntries(RecalcEngine& e, uint32_t slot, Sheet& sheet, Pass& pass) {
  // The entries are kept only when the sheet's formulas stand in the order the entries were made, so the
  // graph lists them exactly as building them afresh would.
  if (e.slots_[slot]->listless || !pass.hasList) return false;
  const std::vector<FormulaId> kept = e.graph_.formulasOf(slot);
  std::vector<PackedKey> redo;  // positions whose entry must be made again
  std::size_t next = 0;
  const FormulaShape* lastShape = nullptr;
  bool lastNamed = false;
  bool matches = true;
  forEachAskingAhead(std::as_const(sheet.cells), [&](const auto& entry) {
    const auto& formula = entry.value.formula();
    if (!matches || isEmptyFormula(formula)) return;
    if (next < kept.size() && e.graph_.keyOf(kept[next]) == entry.key) {
      const FormulaId id = kept[next++];
      const FormulaShape* shape = e.roots_[id].shape.get();
      if (shape != lastShape) {
        lastShape = shape;
        lastNamed = mentionsName(shape->placeAt(shape->anchorRow(), shape->anchorCol()));
      }
      // What a name covers may have moved although the text did not.
      if (lastNamed || e.snapshot_[id] != *formula) redo.push_back(entry.key);
      return;
    }
    // No entry here: right only for a formula that does not parse.
    if (e.graph_.find(slot, entry.key) != kNoFormula || e.shapeOf(entry.key, *formula)) matches = false;
  });
  if (!matches || next != kept.size()) return false;
  for (PackedKey key : redo) {
    const std::string& formula = *std::as_const(sheet.cells).find(key)->formula();
    if (FormulaShapePtr shape = e.shapeOf(key, formula)) {
      e.setEntry(slot, key, formula, std::move(shape), &pass);
    } else {
      e.removeEntry(slot, key);
    }
  }
  return true;
}

std::vector<RecalcEngine::Read> RecalcEngine::dependencyEntry(const Sheet& sheet, PackedKey key) {
  std::vector<Read> out;
  auto it = slotById_.find(sheet.id);
  if (it == slotById_.end()) return out;
  const FormulaId id = graph_.find(it->second, key);
  if (id == kNoFormula) return out;
  for (const Precedent& p : graph_.precedents(id)) out.push_back({slots_[p.sheet]->id, p.rect});
  return out;
}

}  // namespace vg
