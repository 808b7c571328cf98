// Fill down and fill right (Ctrl+D, Ctrl+R) and AutoSum (Alt+=). A fill copies the first row (or column)
// of the first selected range over the rest of that range as a copy would: a formula's relative
// references move with the target, a value keeps its type, and an empty source clears. All targets form
// one undo entry; locked targets of a protected sheet are skipped, like typed entries into them.
#include <algorithm>
#include <cmath>
#include <functional>

#include "core/model/addressing.h"
#include "core/model/sheet_protection.h"
#include "core/store/cell_edit.h"
#include "core/store/clipboard_forms.h"
#include "core/store/workbook_store.h"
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

// A stored value that AutoSum adds: a number, or a non-empty value that reads as one as a whole.
bool summable(const Cell* cell) {
  if (!cell) return false;
  const CellValue& v = cell->value;
  if (v.isNumber()) return true;
  if (v.ifBool()) return true;
  if (const std::string* s = v.ifText()) return !s->empty() && !std::isnan(js::numberFromText(*s));
  return false;
}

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
  UndoEntry entry{"multi-edit", sheet.id, {}, std::nullopt};
  entry.changes.reserve(static_cast<std::size_t>(lines * width));
  std::vector<PackedKey> keys;
  keys.reserve(entry.changes.size());
  // Copied from the sources before anything is written: a target never feeds a later source.
  struct Source {
    int32_t index;
    std::optional<std::string> formula;
    CellValue value;
  };
  std::vector<Source> sources;
  sources.reserve(static_cast<std::size_t>(width));
  for (int32_t i = down ? r.start.col : r.start.row; i <= (down ? r.end.col : r.end.row); ++i) {
    const Cell* cell = sheet.cells.find(down ? packKey(r.start.row, i) : packKey(i, r.start.col));
    Source s{i, std::nullopt, CellValue{}};
    if (cell && cell->hasFormula()) s.formula = *cell->formula();
    else if (cell) s.value = cell->value;
    sources.push_back(std::move(s));
  }

  const int32_t first = down ? r.start.row : r.start.col;
  for (const Source& source : sources) {
    for (int64_t offset = 1; offset <= lines; ++offset) {
      const int32_t row = down ? static_cast<int32_t>(first + offset) : source.index;
      const int32_t col = down ? source.index : static_cast<int32_t>(first + offset);
      std::optional<Cell> after;
      std::string moved;
      if (source.formula) {
        moved = moveFormula(*source.formula, down ? offset : 0, down ? 0 : offset);
        after.emplace();
        after->setFormula(moved);
        if (!parses(moved, row, col)) after->setComputedValue(CellValue(err::kError));
      } else if (!source.value.isEmpty()) {
        after.emplace(source.value);
      }
      if (macroListener_) {
        notifyMacroRecorder("setCellValue", Json{{"row", row},
                                                 {"col", col},
                                                 {"value", source.formula ? "=" + moved : valueText(source.value)}});
      }
      if (!canEditCell(sheet, row, col)) continue;
      const PackedKey key = packKey(static_cast<uint32_t>(row), static_cast<uint32_t>(col));
      const Cell* old = sheet.cells.find(key);
      if (!old && !after) continue;  // nothing written into nothing
      std::optional<Cell> before = old ? std::optional<Cell>(*old) : std::nullopt;
      if (after && before) keepCellExtras(*after, *before);
      entry.changes.push_back({key, std::move(before), after});
      writeCellRecord(sheet, key, std::move(after));
      keys.push_back(key);
    }
  }
  if (keys.empty()) return {true, std::nullopt};
  undo_.push(std::move(entry));
  if (!recalc_->recalculateCells(sheet, keys, sheetSpan(), RecalcEngine::OnCycle::kLeave)) {
    for (PackedKey key : keys) {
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
