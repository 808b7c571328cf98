// Store actions of the clipboard and auto-fill: copy and cut into the store's own clipboard (and the
// system clipboard's text forms), the paste variants, pasting plain text, and filling a range from the
// selection. Each paste is one undo entry; refused whole when it would change a locked cell of a
// protected sheet.
#include <limits>

#include "core/model/addressing.h"
#include "core/model/number_format.h"
#include "core/model/sheet_protection.h"
#include "core/model/system_clipboard.h"
#include "core/store/clipboard_forms.h"
#include "core/store/undo_recorder.h"
#include "core/store/workbook_store.h"

namespace vg {
namespace {

// Whether a block of `rows` x `cols` placed at `at` stays inside the addressable grid.
bool fitsAt(CellAddress at, int64_t rows, int64_t cols) {
  constexpr int64_t kMax = std::numeric_limits<int32_t>::max();
  return at.row >= 0 && at.col >= 0 && at.row + rows - 1 <= kMax && at.col + cols - 1 <= kMax;
}

PackedKey targetKey(CellAddress at, PackedKey relative, bool transposed) {
  const int64_t dr = keyRow(relative), dc = keyCol(relative);
  return transposed ? packKey(static_cast<uint32_t>(at.row + dc), static_cast<uint32_t>(at.col + dr))
                    : packKey(static_cast<uint32_t>(at.row + dr), static_cast<uint32_t>(at.col + dc));
}

bool editable(const Sheet& sheet, PackedKey key) {
  return canEditCell(sheet, static_cast<int32_t>(keyRow(key)), static_cast<int32_t>(keyCol(key)));
}

// A pasted copy of a copied record. A spilled cell belongs to the array of its formula at the source;
// pasted elsewhere it keeps the value it showed.
Cell pastedRecord(const Cell& source) {
  Cell cell = source;
  if (cell.spilledFrom() && !cell.hasFormula()) {
    cell.value = cell.shownValue();
    cell.setSpilledFrom(std::nullopt);
    cell.setComputedValue(std::nullopt);
  }
  return cell;
}

}  // namespace

void WorkbookStore::setSystemClipboard(SystemClipboard* clipboard) { systemClipboard_ = clipboard; }

void WorkbookStore::copyOrCut(bool isCut) {
  if (state_.selection.ranges.empty()) return;
  ClipboardCopy copied =
      copyRangeToClipboard(activeSheetRef(), state_.selection.ranges.front(), state_.styles, isCut);
  state_.internalClipboard = std::make_shared<const ClipboardPayload>(std::move(copied.payload));
  if (systemClipboard_) systemClipboard_->write(std::move(copied.html), std::move(copied.text));
  publish(kFieldView);
}

void WorkbookStore::copy() { copyOrCut(false); }

void WorkbookStore::cut() { copyOrCut(true); }

void WorkbookStore::paste() {
  if (!state_.internalClipboard) {
    if (systemClipboard_) {
      systemClipboard_->readText([this](std::optional<std::string> text) {
        if (text && !text->empty()) pasteFromSystem(*text);
      });
    }
    return;
  }
  pasteRecords(PasteKind::kWhole);
}

void WorkbookStore::pasteValuesOnly() {
  if (state_.internalClipboard) pasteRecords(PasteKind::kValues);
}

void WorkbookStore::pasteFormatOnly() {
  if (!state_.internalClipboard) return;
  if (!isActionAllowed(activeSheetRef(), "allowFormatCells")) {
    refuseForProtection(kProtectedFormatMessage);
    return;
  }
  pasteRecords(PasteKind::kFormats);
}

void WorkbookStore::pasteTransposed() {
  if (state_.internalClipboard) pasteRecords(PasteKind::kTransposed);
}

void WorkbookStore::pasteRecords(PasteKind kind) {
  // Keep the payload alive even though a cut's paste empties the clipboard below.
  const std::shared_ptr<const ClipboardPayload> payload = state_.internalClipboard;
  Sheet& sheet = activeSheetRef();
  const CellAddress at = state_.selection.active;
  const bool transposed = kind == PasteKind::kTransposed;
  if (!fitsAt(at, transposed ? payload->cols : payload->rows, transposed ? payload->rows : payload->cols))
    return;
  const bool moving = kind == PasteKind::kWhole && payload->isCut;

  // Everything this paste would write or clear, checked before anything changes.
  Sheet* source = moving ? state_.sheetById(payload->sourceSheetId) : nullptr;
  std::vector<PackedKey> cleared;  // on the source sheet
  if (source) {
    OrderedCellMap<char> written;
    if (source == &sheet)
      for (const auto& e : payload->cells) written.set(targetKey(at, e.key, false), 1);
    for (PackedKey key : recordKeysInRange(source->cells, payload->sourceRange))
      if (!written.contains(key)) cleared.push_back(key);
  }
  for (const auto& e : payload->cells) {
    const PackedKey key = targetKey(at, e.key, transposed);
    if (kind == PasteKind::kFormats && !sheet.cells.contains(key)) continue;
    if (!editable(sheet, key)) {
      refuseForProtection(kProtectedCellMessage);
      return;
    }
  }
  for (PackedKey key : cleared) {
    if (!editable(*source, key)) {
      refuseForProtection(kProtectedCellMessage);
      return;
    }
  }

  UndoRecorder recorder("paste", sheet.id);
  std::vector<PackedKey> written;
  written.reserve(payload->cells.size());
  for (const auto& e : payload->cells) {
    const PackedKey key = targetKey(at, e.key, transposed);
    Cell* old = sheet.cells.find(key);
    Cell next;
    switch (kind) {
      case PasteKind::kWhole:
      case PasteKind::kTransposed:
        next = pastedRecord(e.value);
        break;
      case PasteKind::kValues:
        next = Cell(e.value.hasFormula() || e.value.spilledFrom() ? e.value.shownValue() : e.value.value);
        if (old && old->styleIndex()) next.setStyleIndex(old->styleIndex());
        break;
      case PasteKind::kFormats:
        if (!old) continue;
        next = *old;
        next.setStyleIndex(e.value.styleIndex());
        break;
    }
    recorder.before(key, old);
    recorder.after(key, &sheet.cells.set(key, std::move(next)));
    written.push_back(key);
  }

  std::vector<UndoCellChange> sourceChanges;
  std::vector<PackedKey> recalcKeys = written;
  if (source) {
    for (PackedKey key : cleared) {
      if (source == &sheet) {
        recorder.before(key, sheet.cells.find(key));
        sheet.cells.erase(key);
        recorder.after(key, nullptr);
        recalcKeys.push_back(key);
      } else {
        sourceChanges.push_back({key, *source->cells.find(key), std::nullopt});
        source->cells.erase(key);
      }
    }
  }
  // A cut pastes once, also when its source sheet is gone; the next paste takes the system clipboard.
  if (moving) state_.internalClipboard.reset();
  UndoEntry entry = recorder.take();
  // One entry covers one sheet; the cut's source on another sheet comes back with it.
  if (!sourceChanges.empty()) entry.extra = std::make_shared<CellsUndo>(source->id, sourceChanges);
  recordUndo(std::move(entry));

  std::vector<std::string> changed{sheet.id};
  if (kind != PasteKind::kFormats) recalc_->recalculateCells(sheet, recalcKeys, sheetSpan());
  if (!sourceChanges.empty()) {
    std::vector<PackedKey> keys;
    keys.reserve(sourceChanges.size());
    for (const auto& c : sourceChanges) keys.push_back(c.key);
    recalc_->recalculateCells(*source, keys, sheetSpan());
    changed.push_back(source->id);
  }
  publish(kFieldSheets | (moving ? kFieldView : 0u), std::move(changed));
}

void WorkbookStore::pasteFromSystem(std::string_view text) {
  const TsvData data = parseTsv(text);
  Sheet& sheet = activeSheetRef();
  const CellAddress at = state_.selection.active;
  if (int64_t{data.rows} * data.cols > kMaxClipboardCells || !fitsAt(at, data.rows, data.cols)) return;
  for (int32_t r = 0; r < data.rows; ++r) {
    for (std::size_t c = 0; c < data.values[r].size(); ++c) {
      if (!editable(sheet, packKey(static_cast<uint32_t>(at.row + r), static_cast<uint32_t>(at.col + c)))) {
        refuseForProtection(kProtectedCellMessage);
        return;
      }
    }
  }
  UndoRecorder recorder("paste-system", sheet.id);
  for (int32_t r = 0; r < data.rows; ++r) {
    for (std::size_t c = 0; c < data.values[r].size(); ++c) {
      const PackedKey key = packKey(static_cast<uint32_t>(at.row + r), static_cast<uint32_t>(at.col + c));
      const auto& field = data.values[r][c];
      recorder.before(key, sheet.cells.find(key));
      if (!field) {
        sheet.cells.erase(key);
        recorder.after(key, nullptr);
      } else {
        // Text from other programs is data: "=..." stays text rather than becoming a formula.
        recorder.after(key, &sheet.cells.set(key, Cell(parseInputValue(*field))));
      }
    }
  }
  const std::vector<PackedKey> keys = recorder.keys();
  recordUndo(recorder.take());
  recalc_->recalculateCells(sheet, keys, sheetSpan());
  publish(kFieldSheets, {sheet.id});
}

void WorkbookStore::autoFillTo(const CellRange& target) {
  if (state_.selection.ranges.empty()) return;
  auto entries = computeAutoFill(activeSheetRef(), state_.selection.ranges.front(), target);
  if (entries.empty()) return;
  setMultipleCells(std::move(entries));
}

}  // namespace vg
