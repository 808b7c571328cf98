// Fill down and fill right (Ctrl+D, Ctrl+R) and AutoSum (Alt+=). A fill copies the first row (or column)
// of the first selected range over the rest of that range as a copy would: a formula's relative
// references move with the target, a value keeps its type, and an empty source clears. All targets form
// one undo entry, kept compact (see FillUndo); locked targets of a protected sheet are skipped, like typed
// entries into them.
#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "core/formula/shift.h"
#include "core/model/addressing.h"
#include "core/model/sheet_protection.h"
#include "core/store/cell_edit.h"
#include "core/store/clipboard_forms.h"
#include "core/store/undo_manager.h"
#include "core/store/workbook_store.h"
#include "core/support/huge_pages.h"
#include "core/support/js_number.h"

namespace vg {
namespace {

// The text a typed entry of this value would be, as the macro recorder keeps it.
std::string valueText(const CellValue& v) {
  if (const double* n = v.ifNumber()) return js::numberToString(*n);
  if (const bool* b = v.ifBool()) return *b ? "true" : "false";
  if (const std::string* s = v.ifText()) return *s;
  return {};
}

// Room for `n` elements; a large array of fresh memory asks for huge pages (huge_pages.h), so that filling
// it does not take a page fault per 4 KB.
template <class T>
void reserveLarge(std::vector<T>& v, std::size_t n) {
  if (n <= v.capacity()) return;
  v.reserve(n);
  if (n * sizeof(T) >= (std::size_t{4} << 20)) adviseHugePages(v.data(), v.capacity() * sizeof(T));
}

// A stored value that AutoSum adds: a number, or a non-empty value that reads as one as a whole.
bool summable(const Cell* cell) {
  if (!cell) return false;
  const CellValue& v = cell->value;
  if (v.isNumber()) return true;
  if (v.ifBool()) return true;
  if (const std::string* s = v.ifText()) return !s->empty() && !std::isnan(js::numberFromText(*s));
  return false;
}

// A fill's source cell, read before anything is written: a target never feeds a later source.
struct FillSource {
  std::optional<std::string> formula;
  CellValue value;
};

// The record a fill writes `offset` lines past its source, none for an empty source; a formula's moved text
// is left in `moved` as well, and `whole` tells whether every reference in it moved along (none fell off
// the grid or came out written differently), so that it reads what the source reads, moved alike.
std::optional<Cell> fillTarget(const FillSource& source, int64_t offset, bool down, FormulaMover& mover,
                               std::string& moved, bool* whole = nullptr) {
  if (source.formula) {
    // A fill spans at most kMaxFillCells lines: the distance fits an int.
    const int distance = static_cast<int>(offset);
    moved = mover.move(*source.formula, down ? distance : 0, down ? 0 : distance, whole);
    std::optional<Cell> cell(std::in_place);
    cell->setFormula(moved);
    return cell;
  }
  if (!source.value.isEmpty()) return Cell(source.value);
  return std::nullopt;
}

// What undo and redo of a fill need, without a copy of each target before and after: the targets in the
// order written, the records the few targets that had one held (moved out of the sheet, not copied), and
// the source line, from which redo makes every target again as the fill made it. Both directions write
// the targets in the order the fill did, so the sheet's record order comes back as well.
class FillUndo : public UndoExtra {
 public:
  std::string sheetId;
  bool down = true;
  int32_t firstLine = 0;    // the source line's row (down) or column (right)
  int32_t firstSource = 0;  // the column (down) or row (right) of sources[0]
  std::vector<FillSource> sources;
  std::vector<PackedKey> targets;
  std::vector<std::pair<uint32_t, Cell>> held;  // index into targets, ascending -> the record it held
  std::vector<uint32_t> unparsed;               // indexes of targets whose formula did not parse, ascending

  std::vector<std::string> apply(WorkbookState& state, bool forward) const override {
    Sheet* sheet = state.sheetById(sheetId);
    if (!sheet) return {};
    auto h = held.begin();
    auto u = unparsed.begin();
    FormulaMover mover;
    std::string moved;
    for (uint32_t i = 0; i < targets.size(); ++i) {
      const PackedKey key = targets[i];
      const Cell* before = h != held.end() && h->first == i ? &(h++)->second : nullptr;
      const bool failed = u != unparsed.end() && *u == i;
      if (failed) ++u;
      if (!forward) {
        if (before) {
          sheet->cells.set(key, *before);
        } else {
          sheet->cells.erase(key);
        }
        continue;
      }
      const int64_t source = static_cast<int64_t>(down ? keyCol(key) : keyRow(key)) - firstSource;
      const int64_t offset = static_cast<int64_t>(down ? keyRow(key) : keyCol(key)) - firstLine;
      std::optional<Cell> after = fillTarget(sources[static_cast<std::size_t>(source)], offset, down, mover, moved);
      if (!after) {
        sheet->cells.erase(key);
        continue;
      }
      if (failed) after->setComputedValue(CellValue(err::kError));
      if (before) keepCellExtras(*after, *before);
      sheet->cells.set(key, std::move(*after));
    }
    return {sheetId};
  }
  std::size_t cellCount() const override { return targets.size(); }
  PackedKey firstCell() const override { return targets.empty() ? 0 : targets.front(); }
  std::size_t byteSize() const override {
    std::size_t bytes = sizeof(*this) + sheetId.capacity() + sources.capacity() * sizeof(FillSource) +
                        targets.capacity() * sizeof(PackedKey) + held.capacity() * sizeof(held[0]) +
                        unparsed.capacity() * sizeof(uint32_t);
    for (const FillSource& s : sources) {
      if (s.formula) bytes += s.formula->capacity();
      if (const std::string* t = s.value.ifText()) bytes += t->capacity();
    }
    for (const auto& [i, cell] : held) bytes += cell.byteSize() - sizeof(Cell);
    return bytes;
  }
};

}  // namespace

WorkbookStore::FillOutcome WorkbookStore::fillDown() { return fillFromFirstLine(true); }

WorkbookStore::FillOutcome WorkbookStore::fillRight() { return fillFromFirstLine(false); }

WorkbookStore::FillOutcome WorkbookStore::fillFromFirstLine(bool down) {
  if (state_.selection.ranges.empty()) return {};
  const CellRange r = normalizeRange(state_.selection.ranges.front());
  const int64_t lines = down ? int64_t{r.end.row} - r.start.row : int64_t{r.end.col} - r.start.col;
  if (lines <= 0) return {};
  const int64_t width = down ? int64_t{r.end.col} - r.start.col + 1 : int64_t{r.end.row} - r.start.row + 1;
  if (lines * width > kMaxFillCells) return {true, std::string(kFillTooLargeMessage)};

  Sheet& sheet = activeSheetRef();
  auto undo = std::make_shared<FillUndo>();
  undo->sheetId = sheet.id;
  undo->down = down;
  undo->firstLine = down ? r.start.row : r.start.col;
  undo->firstSource = down ? r.start.col : r.start.row;
  reserveLarge(undo->targets, static_cast<std::size_t>(lines * width));
  // A large fill mostly adds records: the map grows once rather than doubling along the way.
  if (lines * width >= 4096) sheet.cells.reserve(sheet.cells.size() + static_cast<std::size_t>(lines * width));
  undo->sources.reserve(static_cast<std::size_t>(width));
  for (int32_t i = undo->firstSource; i <= (down ? r.end.col : r.end.row); ++i) {
    const Cell* cell = sheet.cells.find(down ? packKey(r.start.row, i) : packKey(i, r.start.col));
    FillSource s;
    if (cell && cell->hasFormula()) s.formula = *cell->formula();
    else if (cell) s.value = cell->value;
    undo->sources.push_back(std::move(s));
  }

  const bool guarded = isSheetProtected(sheet);
  FormulaMover mover;
  std::string moved;
  // Per source, the targets written with a copy whose references all moved along: such a copy parses as
  // its source does, and the recalculation takes its parsed form from the source. Mostly these are all the
  // targets of the source, a stretch of undo->targets; they are listed apart once one target is not.
  struct Copied {
    std::size_t first = 0, end = 0;  // the source's stretch of undo->targets
    bool apart = false;
    std::vector<PackedKey> keys;  // when apart
  };
  std::vector<Copied> copied(undo->sources.size());
  for (std::size_t i = 0; i < undo->sources.size(); ++i) {
    const FillSource& source = undo->sources[i];
    const int32_t index = undo->firstSource + static_cast<int32_t>(i);
    const bool sourceParses =
        source.formula && (down ? parses(*source.formula, undo->firstLine, index)
                                : parses(*source.formula, index, undo->firstLine));
    Copied& stretch = copied[i];
    stretch.first = undo->targets.size();
    auto targetKey = [&](int64_t offset) {
      const auto line = static_cast<uint32_t>(undo->firstLine + offset);
      return down ? packKey(line, static_cast<uint32_t>(index)) : packKey(static_cast<uint32_t>(index), line);
    };
    // Whether each target holds a record, looked up a few lines ahead in a loop of lookups alone: their
    // cache misses overlap instead of stalling each write in turn, and the writes find the buckets at hand.
    constexpr int64_t kAhead = 16;
    bool present[kAhead];
    for (int64_t offset = 1; offset <= lines; ++offset) {
      if ((offset - 1) % kAhead == 0) {
        for (int64_t o = offset; o <= std::min(lines, offset + kAhead - 1); ++o)
          present[o - offset] = sheet.cells.contains(targetKey(o));
      }
      const bool had = present[(offset - 1) % kAhead];
      const int32_t row = down ? static_cast<int32_t>(undo->firstLine + offset) : index;
      const int32_t col = down ? index : static_cast<int32_t>(undo->firstLine + offset);
      bool whole = false;
      std::optional<Cell> after = fillTarget(source, offset, down, mover, moved, &whole);
      const bool unparsed = source.formula && !(whole ? sourceParses : parses(moved, row, col));
      if (unparsed) after->setComputedValue(CellValue(err::kError));
      if (recordsMacros()) {
        notifyMacroRecorder("setCellValue", Json{{"row", row},
                                                 {"col", col},
                                                 {"value", source.formula ? "=" + moved : valueText(source.value)}});
      }
      if (guarded && !canEditCell(sheet, row, col)) continue;
      const PackedKey key = packKey(static_cast<uint32_t>(row), static_cast<uint32_t>(col));
      const auto at = static_cast<uint32_t>(undo->targets.size());
      if (after && !had) {
        sheet.cells.set(key, std::move(*after));  // added at the end of the map's order
      } else if (after) {
        // The record leaves the sheet for the undo record (without the spill's values it may refer to);
        // the new one takes its place.
        Cell& record = *sheet.cells.find(key);
        record.leaveBlock();
        undo->held.emplace_back(at, std::move(record));
        keepCellExtras(*after, undo->held.back().second);
        record = std::move(*after);
      } else {
        if (!had) continue;  // nothing written into nothing
        Cell& old = *sheet.cells.find(key);
        old.leaveBlock();
        undo->held.emplace_back(at, std::move(old));
        sheet.cells.erase(key);
      }
      if (unparsed) undo->unparsed.push_back(at);
      const bool copy = whole && sourceParses;
      if (!copy && !stretch.apart) {
        stretch.apart = true;
        stretch.keys.assign(undo->targets.begin() + std::ptrdiff_t(stretch.first), undo->targets.end());
      }
      if (copy && stretch.apart) stretch.keys.push_back(key);
      undo->targets.push_back(key);
    }
    stretch.end = undo->targets.size();
  }
  if (undo->targets.empty()) return {true, std::nullopt};
  std::vector<RecalcEngine::Copies> copies;
  for (std::size_t i = 0; i < copied.size(); ++i) {
    const std::span<const PackedKey> keys =
        copied[i].apart ? std::span<const PackedKey>(copied[i].keys)
                        : std::span<const PackedKey>(undo->targets).subspan(copied[i].first, copied[i].end - copied[i].first);
    if (keys.empty()) continue;
    const auto index = static_cast<uint32_t>(undo->firstSource + static_cast<int32_t>(i));
    const auto line = static_cast<uint32_t>(undo->firstLine);
    const PackedKey from = down ? packKey(line, index) : packKey(index, line);
    copies.push_back({from, *undo->sources[i].formula, keys});
  }
  const std::shared_ptr<const FillUndo> written = undo;  // kept while it recalculates, pushed or not
  undo_.push(UndoEntry{"multi-edit", sheet.id, {}, std::nullopt, std::move(undo)});
  if (!recalc_->recalculateCopies(sheet, written->targets, copies, sheetSpan(), RecalcEngine::OnCycle::kLeave)) {
    for (PackedKey key : written->targets) {
      const PackedKey one[] = {key};
      recalc_->recalculateCells(sheet, one, sheetSpan());
    }
  }
  publish(kFieldSheets, {sheet.id});
  return {true, std::nullopt};
}

// The first row of the run of summable cells that ends right above `at`. Short runs are walked up cell by
// cell; once a run is long, one pass over the sheet's records gathers the column's summable rows instead
// of looking each row up (a long column costs one sequential read rather than a lookup per row).
int32_t firstRowOfRun(const Sheet& sheet, CellAddress at) {
  constexpr int32_t kWalkedRows = 4096;
  int32_t r = at.row - 1;
  const auto col = static_cast<uint32_t>(at.col);
  for (int32_t walked = 0; r >= 0 && walked < kWalkedRows; --r, ++walked)
    if (!summable(sheet.cells.find(packKey(static_cast<uint32_t>(r), col)))) return r + 1;
  if (r < 0) return 0;
  // The summable rows at or above r, highest first: the run goes on while they follow one another.
  std::vector<uint32_t> rows;
  for (const auto& e : sheet.cells) {
    const uint32_t row = keyRow(e.key);
    if (keyCol(e.key) == col && row <= static_cast<uint32_t>(r) && summable(&e.value)) rows.push_back(row);
  }
  // Records usually stand in key order, so the rows come up from the top: turning them round is enough.
  if (std::is_sorted(rows.begin(), rows.end()))
    std::reverse(rows.begin(), rows.end());
  else
    std::sort(rows.begin(), rows.end(), std::greater<>());
  for (uint32_t row : rows) {
    if (static_cast<int64_t>(row) != r) break;
    --r;
  }
  return r + 1;
}

std::optional<std::string> autoSumFormula(const Sheet& sheet, CellAddress at) {
  const int32_t firstRow = firstRowOfRun(sheet, at);
  if (firstRow >= at.row) return std::nullopt;
  const std::string letters = columnToLetters(at.col);
  return "=SUM(" + letters + std::to_string(firstRow + 1) + ":" + letters + std::to_string(at.row) + ")";
}

bool WorkbookStore::autoSum() {
  const CellAddress at = state_.selection.active;
  const std::optional<std::string> formula = autoSumFormula(*state_.activeSheet(), at);
  if (!formula) return false;
  // As setCellValue writes it, with the sum computed once (by the recalculation) rather than twice.
  const TypedCell entry[] = {{at.row, at.col, *formula}};
  setCellValues(entry);
  return true;
}

}  // namespace vg
