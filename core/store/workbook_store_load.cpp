// Loading and recalculating whole workbooks, the spill wrappers, and undo / redo.
#include <algorithm>
#include <stdexcept>
#include <vector>

#include "core/store/workbook_store.h"
#include "core/support/request_stop.h"

namespace vg {

// The state holds spill ranges for the active sheet only, so this has to run after the tracker is
// up to date and after `activeSheetId` has its final value, and before the publish that announces
// them.
void WorkbookStore::copyActiveSpillRanges() {
  state_.spillRanges = spills_.getSpillRanges(activeSheetRef().id);
}

// Dropping the graph first makes the engine read the sheet's formulas again. Undo replaces records
// directly in the cell map, so edges kept from before could describe formulas that are no longer
// there.
void WorkbookStore::recalcSheetFully(Sheet& sheet) {
  recalc_->invalidateDependencyGraph(sheet.id);
  recalc_->recalculateSheet(sheet, sheetSpan());
}

void WorkbookStore::loadSheets(std::vector<Sheet> sheets, std::vector<CellStyle> styles,
                               int64_t activeSheetIndex, std::optional<std::vector<Json>> pivotConfigs,
                               std::optional<std::vector<Json>> slicers,
                               std::optional<std::vector<Json>> scenarios, LoadOptions options) {
  // Checked before anything is touched, so a refused load leaves trust, sheets and undo history as
  // they were. The fallback to sheet 0 further down relies on it too.
  if (sheets.empty()) throw std::invalid_argument("A workbook needs at least one sheet");

  // Trust is settled before the first recalculation, so the new formulas are evaluated under the
  // new workbook's setting. Inherit leaves both the trust and the caches alone.
  switch (options.trust) {
    case LoadTrust::kTrusted:
      trust_->markWorkbookTrusted();
      trust_->clearExternalCaches();
      break;
    case LoadTrust::kExternal:
      trust_->markWorkbookUntrusted();
      trust_->clearExternalCaches();
      break;
    case LoadTrust::kInherit:
      break;
  }

  // A new workbook may reuse sheet ids of the old one, so graphs and layouts kept by id could
  // otherwise be taken for the new sheets.
  recalc_->invalidateDependencyGraph();
  layout_.clearLayoutCache();

  // The sheets take their final place first so that every recalculation sees the whole new workbook.
  state_.sheets = std::move(sheets);
  for (Sheet& sheet : state_.sheets) recalc_->recalculateSheet(sheet, sheetSpan());

  // Undo entries find their sheet by id, and an old entry could hit a new sheet with the same id.
  // The spill tracker is read from the records only now, after recalculation has written them.
  undo_.clear();
  spills_.rebuildFromSheets(state_.sheets);

  state_.styles = std::move(styles);
  // With two sheets, an index of 5 or -1 selects sheet 0, while 1 selects the second.
  const bool indexNamesSheet = activeSheetIndex >= 0 && activeSheetIndex < int64_t(state_.sheets.size());
  state_.activeSheetId = state_.sheets[indexNamesSheet ? std::size_t(activeSheetIndex) : 0].id;
  state_.selection = {{0, 0}, {CellRange{{0, 0}, {0, 0}}}};
  state_.isEditing = false;
  // A list that was not given becomes empty, so nothing of the previous workbook's lists stays
  // behind.
  state_.pivotConfigs = pivotConfigs ? std::move(*pivotConfigs) : std::vector<Json>{};
  state_.slicers = slicers ? std::move(*slicers) : std::vector<Json>{};
  state_.scenarios = scenarios ? std::move(*scenarios) : std::vector<Json>{};
  copyActiveSpillRanges();
  // Every sheet counts as new as of the publish below.
  resetGenerations(state_.generation + 1);

  std::vector<std::string> ids;
  ids.reserve(state_.sheets.size());
  for (const Sheet& sheet : state_.sheets) ids.push_back(sheet.id);
  publish(kFieldSheets | kFieldStyles | kFieldActiveSheet | kFieldSelection | kFieldEditing |
              kFieldWorkbookLists | kFieldSpillRanges,
          std::move(ids));
}

// Only unpacks the workbook; the checks, the index fallback and the order of steps are those of
// the overload above.
void WorkbookStore::loadSheets(WorkbookData workbook, LoadOptions options) {
  loadSheets(std::move(workbook.sheets), std::move(workbook.styles), workbook.activeSheetIndex,
             std::move(workbook.pivotConfigs), std::move(workbook.slicers), std::move(workbook.scenarios),
             options);
}

// The whole graph goes before the first sheet is evaluated, and the tracker is rebuilt once after
// the last, when all spilled cells are in place.
void WorkbookStore::recalcAll() {
  recalc_->invalidateDependencyGraph();
  std::vector<std::string> ids;
  for (Sheet& sheet : state_.sheets) {
    recalc_->recalculateSheet(sheet, sheetSpan());
    ids.push_back(sheet.id);
  }
  spills_.rebuildFromSheets(state_.sheets);
  copyActiveSpillRanges();
  publish(kFieldSheets | kFieldSpillRanges, std::move(ids));
}

void WorkbookStore::enableExternalContent() {
  // When the gate reports no change, nothing is recalculated or published. Otherwise the caches
  // are emptied first, so that the recalculation does not reuse what they held before.
  if (!trust_->trustCurrentWorkbook()) return;
  trust_->clearExternalCaches();
  recalcAll();
}

// The active sheet is recalculated in any case, the others only if a formula cell still shows one
// of the two waiting texts. The same text typed as a plain value does not count, since the cell
// has no formula.
void WorkbookStore::recalcActiveSheetAfterResolve() {
  auto showsPlaceholder = [](const Sheet& sheet) {
    for (const auto& entry : sheet.cells) {
      const ComputedValue value = entry.value.computedValue();
      const std::string* text = entry.value.hasFormula() && value ? value->ifText() : nullptr;
      if (text && (*text == err::kGettingData || *text == err::kComputing)) return true;
    }
    return false;
  };
  std::vector<std::string> ids;
  for (Sheet& sheet : state_.sheets) {
    if (sheet.id != state_.activeSheetId && !showsPlaceholder(sheet)) continue;
    recalcSheetFully(sheet);
    ids.push_back(sheet.id);
  }
  if (ids.empty()) return;
  spills_.rebuildFromSheets(state_.sheets);
  copyActiveSpillRanges();
  publish(kFieldSheets | kFieldSpillRanges, std::move(ids));
}

// ---- spills ----

namespace {

// Brings the formulas of `sheet` that read the cells at `keys` up to date (and what reads them in turn),
// without evaluating anything at those cells themselves: a spill written or removed through the tracker
// stays as it was written, even where its source's formula would give another.
void recalculateReadersOf(RecalcEngine& recalc, Sheet& sheet, std::span<const PackedKey> keys,
                          std::span<Sheet> sheets) {
  std::vector<PackedKey> readers;
  // Only direct readers are collected here. One formula can turn up several times: SUM(A1:B2) is
  // reported for each of the four cells when all are in `keys`.
  for (PackedKey key : keys) {
    recalc.forEachReaderOf(sheet, int32_t(keyRow(key)), int32_t(keyCol(key)),
                           [&](PackedKey reader) { readers.push_back(reader); });
  }
  if (readers.empty()) return;
  // `std::unique` removes only neighbouring duplicates, hence the sort; `written` is sorted for
  // the binary search.
  std::sort(readers.begin(), readers.end());
  readers.erase(std::unique(readers.begin(), readers.end()), readers.end());
  // A reader inside the cells would be evaluated over what was just written.
  std::vector<PackedKey> written(keys.begin(), keys.end());
  std::sort(written.begin(), written.end());
  std::erase_if(readers, [&](PackedKey k) { return std::binary_search(written.begin(), written.end(), k); });
  recalc.recalculateCells(sheet, readers, sheets);
}

}  // namespace

void WorkbookStore::updateSpillRange(PackedKey sourceKey, const ArrayValue& values) {
  Sheet& sheet = activeSheetRef();
  std::vector<PackedKey> changed;
  // The former cells are taken before the tracker replaces them. If a 2x2 spill at A1 shrinks to
  // 1x2, A2 and B2 appear only in this list, and their readers must still be refreshed.
  if (auto before = spills_.getSpillRange(sheet.id, sourceKey)) changed = std::move(before->cells);
  // A refused spill shows the error in the source cell, provided the source has a record.
  if (!spills_.applySpill(sheet.id, sourceKey, &values, sheet.cells)) {
    if (Cell* source = sheet.cells.find(sourceKey))
      source->setComputedValue(CellValue(std::string(err::kSpill)));
  }
  if (auto after = spills_.getSpillRange(sheet.id, sourceKey))
    changed.insert(changed.end(), after->cells.begin(), after->cells.end());
  // The source is not among a range's cells. Adding it refreshes its readers and also keeps its
  // own formula from being evaluated.
  changed.push_back(sourceKey);
  recalculateReadersOf(*recalc_, sheet, changed, sheetSpan());
  copyActiveSpillRanges();
  publish(kFieldSheets | kFieldSpillRanges, {sheet.id});
}

void WorkbookStore::clearSpillRange(PackedKey sourceKey) {
  Sheet& sheet = activeSheetRef();
  std::vector<PackedKey> erased;
  for (PackedKey key : spills_.clearSpillRange(sheet.id, sourceKey)) {
    const Cell* cell = sheet.cells.find(key);
    // A cell that was typed over since no longer names this source, so it keeps its content and
    // its readers are left alone.
    if (cell && cell->spilledFrom() == sourceKey) {
      sheet.cells.erase(key);
      erased.push_back(key);
    }
  }
  recalculateReadersOf(*recalc_, sheet, erased, sheetSpan());
  copyActiveSpillRanges();
  publish(kFieldSheets | kFieldSpillRanges, {sheet.id});
}

// Asks the tracker itself, not the copy in the state. An active sheet must exist, as the pointer
// is dereferenced.
std::optional<SpillRange> WorkbookStore::getSpillRange(PackedKey sourceKey) const {
  return spills_.getSpillRange(state_.activeSheet()->id, sourceKey);
}

bool WorkbookStore::isSpilledCell(PackedKey cellKey) const {
  return spills_.isSpilledCell(state_.activeSheet()->id, cellKey);
}

// Reads the spill marks of the active sheet's records again. No cell value changes, so only the
// spill ranges are published.
void WorkbookStore::rebuildSpillTracking() {
  spills_.rebuildFromSheet(activeSheetRef());
  copyActiveSpillRanges();
  publish(kFieldSpillRanges);
}

// ---- undo ----

void WorkbookStore::snapshotUndoEdit(const std::string& sheetId, const OrderedCellMap<Cell>& before,
                                     const OrderedCellMap<Cell>& after) {
  recordUndo(makeSnapshotEntry(sheetId, before, after));
}

// Writes records without recalculating or publishing. The entry's own sheet comes first in the
// result, which is why callers and the loop below start at index 1 for the others; a missing sheet
// gives an empty list.
std::vector<std::string> WorkbookStore::writeUndoRecords(const UndoEntry& entry, bool forward) {
  Sheet* sheet = state_.sheetById(entry.sheetId);
  if (!sheet) return {};
  for (const UndoCellChange& change : entry.changes) {
    const std::optional<Cell>& record = forward ? change.after : change.before;
    // An absent record means the cell did not exist on that side of the edit, so it is erased
    // instead of being written as an empty cell.
    if (record) {
      sheet->cells.set(change.key, *record);
    } else {
      sheet->cells.erase(change.key);
    }
  }
  if (entry.meta) {
    const auto& merged = forward ? entry.meta->mergedCellsAfter : entry.meta->mergedCellsBefore;
    if (merged.empty()) {
      sheet->mergedCells.reset();
    } else {
      sheet->mergedCells = merged;
    }
  }
  std::vector<std::string> changed{sheet->id};
  if (entry.extra) {
    for (std::string& id : entry.extra->apply(state_, forward))
      if (id != sheet->id) changed.push_back(std::move(id));
    // What the extra puts back may include row heights and column widths.
    layout_.bumpLayoutVersion(sheet->id);
    // These graphs must go before any sheet is recalculated. The first sheet's graph is left to
    // the caller.
    for (std::size_t i = 1; i < changed.size(); ++i) recalc_->invalidateDependencyGraph(changed[i]);
  }
  return changed;
}

void WorkbookStore::applyUndoEntry(const UndoEntry& entry, bool forward) {
  Sheet* sheet = state_.sheetById(entry.sheetId);
  if (!sheet) return;  // the sheet is gone; the entry only moved between the stacks
  // All records, on every sheet concerned, are in place before the first recalculation, so no
  // formula sees a half-applied entry.
  std::vector<std::string> changed = writeUndoRecords(entry, forward);
  recalcSheetFully(*sheet);
  for (std::size_t i = 1; i < changed.size(); ++i)
    if (Sheet* other = state_.sheetById(changed[i])) recalcSheetFully(*other);
  publish(kFieldSheets, std::move(changed));
}

// Returns false only when the action was stopped and its changes were put back. A call made inside
// another stoppable run just runs the action, leaving the outer journal to cover it.
bool WorkbookStore::runStoppable(RequestStop* stop, const std::function<void()>& action) {
  if (!stop || stoppable_) {
    action();
    return true;
  }
  // Each undo entry the action pushes, with the journal's length at that moment: records are put back
  // in the reverse order of all changes, journal and entries interleaved.
  struct Step {
    std::size_t mark;
    UndoEntryPtr entry;
  };
  std::vector<Step> steps;
  RecalcEngine::Journal journal;
  UndoManager::Stacks stacksBefore = undo_.stacks();
  const std::optional<std::string> undoMessageBefore = state_.undoMessage;
  undo_.setPushListener([&](const UndoEntryPtr& kept) {
    if (kept) {
      steps.push_back({journal.saved.size(), kept});
    } else {
      recalc_->watch(nullptr, nullptr);  // what it wrote cannot be put back: it runs to its end
    }
  });
  recalc_->watch(stop, &journal);
  stoppable_ = true;
  // Rolling back must itself be neither stopped nor journalled, so the hooks come off before any
  // record is put back.
  auto leave = [&] {
    recalc_->watch(nullptr, nullptr);
    undo_.setPushListener(nullptr);
    stoppable_ = false;
  };
  try {
    action();
  } catch (const RecalcStopped&) {
    leave();
    // With entries at marks 3 and 7 and a journal of 10, the order is: journal 9 to 7, second
    // entry, journal 6 to 3, first entry, then 2 to 0 below.
    for (auto step = steps.rbegin(); step != steps.rend(); ++step) {
      recalc_->putBack(journal, step->mark, sheetSpan());
      writeUndoRecords(*step->entry, false);
    }
    recalc_->putBack(journal, 0, sheetSpan());
    undo_.restore(std::move(stacksBefore));
    state_.undoMessage = undoMessageBefore;
    // The graphs and partial sums were left mid-pass: they are built again from the records.
    for (const Sheet& sheet : state_.sheets) recalc_->invalidateDependencyGraph(sheet.id);
    stop->markLeft();
    return false;
  } catch (...) {
    // Other exceptions only detach the hooks and travel on; the records are not put back.
    leave();
    throw;
  }
  leave();
  return true;
}

// The manager moves the entry between its stacks and returns null when there is none, in which
// case nothing is applied.
void WorkbookStore::undo() {
  if (UndoEntryPtr entry = undo_.undo()) applyUndoEntry(*entry, false);
}

void WorkbookStore::redo() {
  if (UndoEntryPtr entry = undo_.redo()) applyUndoEntry(*entry, true);
}

}  // namespace vg
