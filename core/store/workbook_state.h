// The workbook store's state record: the open workbook's sheets and style table, the active sheet, the
// selection, the edit in progress, and the workbook-level lists and view flags the store actions keep.
// The store (workbook_store.h) is its only writer; everyone else reads it on the core thread.
//
// Change tracking. Every publish bumps `generation`; publishing the sheet list bumps `sheetsGeneration`
// (the "new list" readers redraw from), and a style-table change bumps `stylesGeneration`. Each sheet has
// a SheetGeneration: `content` moves whenever the sheet is changed in place (cells, sizes, hidden rows,
// ...), `identity` only when the sheet record is replaced by a copy that shares its cells (rename, tab
// colour, page setup, protection, names, print settings, page breaks). A reader that remembers the numbers
// it last saw can tell exactly what changed without comparing sheets.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/formula/spill.h"
#include "core/model/records.h"
#include "core/support/json.h"

namespace vg {

struct ClipboardPayload;

struct Selection {
  CellAddress active;
  std::vector<CellRange> ranges;  // not necessarily normalised; the first is the one most actions use
  friend bool operator==(const Selection&, const Selection&) = default;
};

struct SelectionSummary {
  double sum = 0;
  double avg = 0;
  double min = 0;
  double max = 0;
  int64_t count = 0;
  int64_t numCount = 0;
  friend bool operator==(const SelectionSummary&, const SelectionSummary&) = default;
};

struct FindResult {
  int32_t row = 0;
  int32_t col = 0;
  std::string sheetId;
  friend bool operator==(const FindResult&, const FindResult&) = default;
};

struct SheetGeneration {
  uint64_t identity = 0;
  uint64_t content = 0;
};

struct WorkbookState {
  std::vector<Sheet> sheets;  // tab order
  std::string activeSheetId;
  Selection selection;
  bool isEditing = false;
  std::string editValue;
  std::vector<CellStyle> styles;  // cells hold indexes into it
  // The last copy or cut since start (clipboard_forms.h); shared, so publishing it copies nothing.
  std::shared_ptr<const ClipboardPayload> internalClipboard;
  std::string findText;
  std::string replaceText;
  std::vector<FindResult> findResults;
  int64_t findIndex = -1;
  std::vector<Json> pivotConfigs;
  std::vector<Json> slicers;
  std::vector<Json> scenarios;
  // The active sheet's spill ranges as the spill tracker last reported them; the tracker is the authority.
  std::map<PackedKey, SpillRange> spillRanges;
  bool showPrintPreview = false;
  std::optional<std::string> lastValidationWarning;
  std::optional<std::string> protectionMessage;
  // Set when the last undoable action was too large to record (kUndoUnavailableText).
  std::optional<std::string> undoMessage;
  bool findCaseSensitive = false;
  bool findUseRegex = false;
  bool findInFormulas = false;
  bool findAcrossSheets = false;
  std::set<int32_t> hiddenCols;  // whole workbook, not saved
  std::set<std::string> hiddenSheetIds;
  std::optional<CellStyle> formatPainterStyle;
  bool formatPainterActive = false;

  // Change tracking (see the header comment).
  uint64_t generation = 0;
  uint64_t sheetsGeneration = 0;
  uint64_t stylesGeneration = 0;
  std::unordered_map<std::string, SheetGeneration> sheetGenerations;

  // The sheet whose id is activeSheetId, else the first sheet (null only for an empty list, which the
  // store never publishes).
  const Sheet* activeSheet() const;
  Sheet* activeSheet();
  const Sheet* sheetById(const std::string& id) const;
  Sheet* sheetById(const std::string& id);
  // The record at the active cell of the active sheet, or null.
  const Cell* activeCell() const;
  // "=" + formula for a formula cell, the General display of the value otherwise, "" without a record.
  std::string activeCellDisplay() const;
  // Count, sum, average, min and max over every selected range (a cell inside two ranges counts twice).
  SelectionSummary selectionSummary() const;
  SheetGeneration sheetGeneration(const std::string& id) const;
};

// The keys of the records inside a range (normalised first), in row-major order. Costs the smaller of
// the range's area and the sheet's record count, so a range reaching far past the used area is cheap.
std::vector<PackedKey> recordKeysInRange(const OrderedCellMap<Cell>& cells, const CellRange& range);

}  // namespace vg
