// Store actions on the layout of the active sheet: column widths and row heights (set and auto-fit),
// frozen panes, hidden rows and columns, merged ranges, outline groups, print settings and page breaks.
// Only merges are undoable.
#include <algorithm>
#include <cmath>
#include <limits>

#include "core/model/addressing.h"
#include "core/model/page_setup_json.h"
#include "core/model/sheet_protection.h"
#include "core/model/text_measurer.h"
#include "core/store/structure_shift.h"
#include "core/store/workbook_store.h"
#include "core/support/js_number.h"

namespace vg {
namespace {

// Auto-fit widths start at this floor and are cut at the ceiling. Text measuring 100 gives 100 +
// 16 = 116, text measuring 10 stays at 40, and text measuring 500 ends at 400.
constexpr double kAutoFitMinWidth = 40;
constexpr double kAutoFitMaxWidth = 400;
constexpr double kAutoFitPadding = 16;
constexpr double kAutoFitMaxHeight = 400;
constexpr double kAutoFitLineHeight = 20;
// Floor for a row holding at least one record: a single line would need only 20, so it gets 24,
// while two lines get 40.
constexpr double kAutoFitFilledRowHeight = 24;
constexpr std::string_view kMeasuringFont = "13px -apple-system, BlinkMacSystemFont, sans-serif";
// An outline group reaching further than this would hide more rows or columns than a sheet can show.
constexpr int64_t kMaxGroupSpan = 1'048'576;

// Stands in while no measurer has been set, so auto-fit works without a host that can measure
// fonts.
const FixedAdvanceMeasurer kFallbackMeasurer;

// The plain text of a value as auto-fit measures it: numbers in their shortest exact form.
std::string plainText(const CellValue& value) {
  // A value that is none of number, boolean or text falls through to an empty string, which
  // auto-fit still measures.
  if (const double* n = value.ifNumber()) return js::numberToString(*n);
  if (const bool* b = value.ifBool()) return *b ? "true" : "false";
  if (const std::string* s = value.ifText()) return *s;
  return {};
}

// Both ends of a range are inclusive, so rows 1-2 and 3-4 do not overlap, while 1-3 and 3-4 do
// when their columns also meet.
bool overlaps(const MergedRange& a, const MergedRange& b) {
  return a.startRow <= b.endRow && b.startRow <= a.endRow && a.startCol <= b.endCol && b.startCol <= a.endCol;
}

bool contains(const MergedRange& m, int32_t row, int32_t col) {
  return row >= m.startRow && row <= m.endRow && col >= m.startCol && col <= m.endCol;
}

// The ends may come in either order. A negative start or too wide a span leaves the groups as they
// were, and the callers publish either way.
void addGroup(std::optional<std::vector<OutlineGroup>>& groups, int32_t start, int32_t end) {
  const int32_t lo = std::min(start, end), hi = std::max(start, end);
  if (lo < 0 || int64_t{hi} - lo > kMaxGroupSpan) return;
  std::vector<OutlineGroup> list = groups.value_or(std::vector<OutlineGroup>{});
  // Groups that overlap or touch the new one are replaced by it, not joined to it.
  std::erase_if(list, [&](const OutlineGroup& g) {
    // With a new group 5-8, an old 2-4 touches it (4 >= 4) and goes, so rows 2-4 end up in no
    // group, while 1-3 stays. The 64-bit sums keep hi + 1 from overflowing at the largest int32_t.
    return int64_t{g.end} >= int64_t{lo} - 1 && int64_t{g.start} <= int64_t{hi} + 1;
  });
  list.push_back({lo, hi, false});
  // Keeps the list ordered by start, since the new group was simply appended.
  std::stable_sort(list.begin(), list.end(), [](const auto& a, const auto& b) { return a.start < b.start; });
  groups = std::move(list);
}

// Only groups lying wholly inside the range go: ungrouping 2-9 removes 3-5 but keeps 1-5. Removing
// the last one leaves an empty list, not an absent one.
void removeGroups(std::optional<std::vector<OutlineGroup>>& groups, int32_t start, int32_t end) {
  if (!groups) return;
  const int32_t lo = std::min(start, end), hi = std::max(start, end);
  std::vector<OutlineGroup> list = *groups;
  std::erase_if(list, [&](const OutlineGroup& g) { return g.start >= lo && g.end <= hi; });
  groups = std::move(list);
}

// Flips the groups that begin at `start`, then lays every group over `hidden`: a collapsed group hides
// the rows after its header, an expanded one shows them.
template <class Set>
void toggleGroups(std::vector<OutlineGroup>& groups, int32_t start, Set& hidden) {
  // The whole list is flipped before any group is applied, so the pass below sees final collapsed
  // flags. If no group begins at `start`, nothing flips but the pass still runs.
  for (OutlineGroup& g : groups)
    if (g.start == start) g.collapsed = !g.collapsed;
  for (const OutlineGroup& g : groups) {
    // Starting one past the header keeps it out of its own group's effect: a collapsed 5-8 hides
    // 6, 7 and 8. The 64-bit counter lets the loop end even when g.end is the largest int32_t.
    for (int64_t i = int64_t{g.start} + 1; i <= g.end; ++i) {
      if (g.collapsed) {
        hidden.insert(static_cast<int32_t>(i));
      } else {
        hidden.erase(static_cast<int32_t>(i));
      }
    }
  }
}

}  // namespace

// Only the pointer is kept, so the measurer must outlive its use here. Passing null returns
// auto-fit to the fallback measurer.
void WorkbookStore::setTextMeasurer(const TextMeasurer* measurer) { measurer_ = measurer; }

// ---- sizes ----

void WorkbookStore::resizeCol(int32_t col, double width) {
  // The recorder receives the width as requested, before the minimum is applied.
  notifyMacroRecorder("resizeCol", {{"col", col}, {"width", width}});
  Sheet& sheet = activeSheetRef();
  if (!isActionAllowed(sheet, "allowFormatColumns")) {
    refuseForProtection("Cannot resize columns on a protected sheet");
    return;
  }
  // std::max(minimum, NaN) returns the minimum, so without this test a NaN width would shrink the
  // column instead of leaving it alone.
  if (col < 0 || std::isnan(width)) return;
  // Narrow, zero and negative widths are raised to the minimum. There is no upper limit here,
  // unlike in auto-fit.
  sheet.columns[col] = ColumnInfo{std::max(minColumnWidth, width)};
  layout_.bumpLayoutVersion(sheet.id, LayoutKind::Columns);
  publish(kFieldSheets, {sheet.id});
}

void WorkbookStore::resizeRow(int32_t row, double height) {
  notifyMacroRecorder("resizeRow", {{"row", row}, {"height", height}});
  Sheet& sheet = activeSheetRef();
  if (!isActionAllowed(sheet, "allowFormatRows")) {
    refuseForProtection("Cannot resize rows on a protected sheet");
    return;
  }
  // As with columns, a NaN would otherwise be stored as the minimum height.
  if (row < 0 || std::isnan(height)) return;
  sheet.rows[row] = RowInfo{std::max(minRowHeight, height)};
  layout_.bumpLayoutVersion(sheet.id, LayoutKind::Rows);
  publish(kFieldSheets, {sheet.id});
}

// Scans every record of the sheet and keeps those in this column, so the cost follows the size of
// the sheet, not of the column. A column without records gets the minimum auto-fit width.
void WorkbookStore::autoFitCol(int32_t col) {
  Sheet& sheet = activeSheetRef();
  if (!isActionAllowed(sheet, "allowFormatColumns")) {
    refuseForProtection("Cannot auto-fit columns on a protected sheet");
    return;
  }
  if (col < 0) return;
  const TextMeasurer& measurer = measurer_ ? *measurer_ : kFallbackMeasurer;
  double width = kAutoFitMinWidth;
  for (const auto& e : sheet.cells) {
    if (static_cast<int64_t>(keyCol(e.key)) != col) continue;
    const Cell& cell = e.value;
    const auto& computed = cell.computedValue();
    // The computed value wins when there is one and it is not empty; otherwise the stored value is
    // measured.
    const std::string text = plainText(computed && !computed->isEmpty() ? *computed : cell.value);
    width = std::max(width, measurer.measureText(text, kMeasuringFont) + kAutoFitPadding);
  }
  sheet.columns[col] = ColumnInfo{std::clamp(width, kAutoFitMinWidth, kAutoFitMaxWidth)};
  layout_.bumpLayoutVersion(sheet.id, LayoutKind::Columns);
  publish(kFieldSheets, {sheet.id});
}

// Height comes from counting line breaks in the text, without measuring it, so text that would
// wrap in a narrow column does not add lines.
void WorkbookStore::autoFitRow(int32_t row) {
  Sheet& sheet = activeSheetRef();
  if (!isActionAllowed(sheet, "allowFormatRows")) {
    refuseForProtection("Cannot auto-fit rows on a protected sheet");
    return;
  }
  if (row < 0) return;
  double height = minRowHeight;
  for (const auto& e : sheet.cells) {
    if (static_cast<int64_t>(keyRow(e.key)) != row) continue;
    const Cell& cell = e.value;
    const auto& computed = cell.computedValue();
    const std::string text = plainText(computed && !computed->isEmpty() ? *computed : cell.value);
    // Lines are breaks plus one, so an empty text still counts as one line.
    const double lines = static_cast<double>(std::count(text.begin(), text.end(), '\n') + 1);
    height = std::max(height, std::max(lines * kAutoFitLineHeight, kAutoFitFilledRowHeight));
  }
  // A row without records falls back to minRowHeight. Three lines give 60, and 25 lines would need
  // 500 but are cut to 400.
  sheet.rows[row] = RowInfo{std::clamp(height, minRowHeight, kAutoFitMaxHeight)};
  layout_.bumpLayoutVersion(sheet.id, LayoutKind::Rows);
  publish(kFieldSheets, {sheet.id});
}

// Frozen counts never exceed the grid's own extent, whoever asks.
constexpr int32_t kMaxFrozenRows = 1'000'000;
constexpr int32_t kMaxFrozenCols = 702;

void WorkbookStore::setFrozenRows(int32_t count) {
  Sheet& sheet = activeSheetRef();
  // A negative count becomes 0, which means nothing is frozen.
  sheet.frozenRows = std::clamp(count, 0, kMaxFrozenRows);
  publish(kFieldSheets, {sheet.id});
}

void WorkbookStore::setFrozenCols(int32_t count) {
  Sheet& sheet = activeSheetRef();
  sheet.frozenCols = std::clamp(count, 0, kMaxFrozenCols);
  publish(kFieldSheets, {sheet.id});
}

// ---- hiding ----

void WorkbookStore::hideRows(const std::vector<int32_t>& rows) {
  Sheet& sheet = activeSheetRef();
  if (!isActionAllowed(sheet, "allowFormatRows")) {
    refuseForProtection("Cannot hide rows on a protected sheet");
    return;
  }
  // The set is absent while no row is hidden. It is created here on demand and dropped again below
  // if the input held no usable row, so an empty set is not left behind.
  if (!sheet.hiddenRows) sheet.hiddenRows.emplace();
  for (int32_t row : rows)
    if (row >= 0) sheet.hiddenRows->insert(row);
  if (sheet.hiddenRows->empty()) sheet.hiddenRows.reset();
  layout_.bumpLayoutVersion(sheet.id, LayoutKind::Rows);
  publish(kFieldSheets, {sheet.id});
}

void WorkbookStore::unhideRows(const std::vector<int32_t>& rows) {
  Sheet& sheet = activeSheetRef();
  if (!isActionAllowed(sheet, "allowFormatRows")) {
    refuseForProtection("Cannot unhide rows on a protected sheet");
    return;
  }
  // With nothing hidden there is no layout change, so no version is bumped and nothing is
  // published.
  if (!sheet.hiddenRows) return;
  for (int32_t row : rows) sheet.hiddenRows->erase(row);
  if (sheet.hiddenRows->empty()) sheet.hiddenRows.reset();
  layout_.bumpLayoutVersion(sheet.id, LayoutKind::Rows);
  publish(kFieldSheets, {sheet.id});
}

void WorkbookStore::hideCols(const std::vector<int32_t>& cols) {
  Sheet& sheet = activeSheetRef();
  if (!isActionAllowed(sheet, "allowFormatColumns")) {
    refuseForProtection("Cannot hide columns on a protected sheet");
    return;
  }
  // Hidden columns live in the store's state, not in the sheet as hidden rows do, which is why
  // this publishes the view field rather than the sheets field.
  std::set<int32_t> hidden = state_.hiddenCols;
  for (int32_t col : cols)
    if (col >= 0) hidden.insert(col);
  layout_.bumpLayoutVersion(sheet.id, LayoutKind::Columns);
  state_.hiddenCols = std::move(hidden);
  publish(kFieldView);
}

void WorkbookStore::unhideCols(const std::vector<int32_t>& cols) {
  Sheet& sheet = activeSheetRef();
  if (!isActionAllowed(sheet, "allowFormatColumns")) {
    refuseForProtection("Cannot unhide columns on a protected sheet");
    return;
  }
  std::set<int32_t> hidden = state_.hiddenCols;
  for (int32_t col : cols) hidden.erase(col);
  layout_.bumpLayoutVersion(sheet.id, LayoutKind::Columns);
  state_.hiddenCols = std::move(hidden);
  publish(kFieldView);
}

// ---- merges ----

void WorkbookStore::mergeCells() {
  if (state_.selection.ranges.empty()) return;
  // Only the first selected range is merged. Normalizing puts its start at the top left, which the
  // choice of the surviving cell below relies on.
  const CellRange r = normalizeRange(state_.selection.ranges.front());
  if (r.start == r.end) return;
  Sheet& sheet = activeSheetRef();
  if (!isActionAllowed(sheet, "allowFormatCells")) {
    refuseForProtection(kProtectedFormatMessage);
    return;
  }
  const PackedKey topLeft = packAddress(r.start);
  // Keys are gathered first and erased later, so the records are not changed while being walked,
  // and the permission check can cover them all before anything is lost.
  std::vector<PackedKey> doomed;
  for (PackedKey key : recordKeysInRange(sheet.cells, r))
    if (key != topLeft) doomed.push_back(key);
  // Merging drops the contents of every cell but the first; a locked one keeps the merge from happening.
  for (PackedKey key : doomed) {
    if (!canEditCell(sheet, static_cast<int32_t>(keyRow(key)), static_cast<int32_t>(keyCol(key)))) {
      refuseForProtection(kProtectedCellMessage);
      return;
    }
  }
  UndoEntry entry{"merge", sheet.id, {}, UndoMergeMeta{}, nullptr};
  entry.changes.reserve(doomed.size());
  for (PackedKey key : doomed) {
    // The cell is copied into the undo entry before its record is erased; the empty last member
    // stands for no record afterwards.
    entry.changes.push_back({key, *sheet.cells.find(key), std::nullopt});
    sheet.cells.erase(key);
  }
  const MergedRange merged{r.start.row, r.start.col, r.end.row, r.end.col};
  std::vector<MergedRange> before = sheet.mergedCells.value_or(std::vector<MergedRange>{});
  std::vector<MergedRange> after;
  // Older merges that share a cell with the new one are dropped, not extended: merging B2:C3 over
  // A1:B2 leaves just B2:C3.
  for (const MergedRange& m : before)
    if (!overlaps(m, merged)) after.push_back(m);
  after.push_back(merged);
  // Undo gets the full lists from before and after. Both are copied here because `after` is moved
  // into the sheet next.
  entry.meta->mergedCellsBefore = before;
  entry.meta->mergedCellsAfter = after;
  sheet.mergedCells = std::move(after);
  recordUndo(std::move(entry));
  // If no record was dropped, no value changed and there is nothing to recalculate.
  if (!doomed.empty()) recalc_->recalculateCells(sheet, doomed, sheetSpan());
  publish(kFieldSheets, {sheet.id});
}

void WorkbookStore::unmergeCells() {
  Sheet& sheet = activeSheetRef();
  if (!isActionAllowed(sheet, "allowFormatCells")) {
    refuseForProtection(kProtectedFormatMessage);
    return;
  }
  if (!sheet.mergedCells) return;
  // The active cell picks the merge, whatever else is selected. Contents dropped by the earlier
  // merge do not come back, so the undo entry carries no cell changes.
  const CellAddress at = state_.selection.active;
  const std::vector<MergedRange>& before = *sheet.mergedCells;
  auto hit = std::find_if(before.begin(), before.end(),
                          [&](const MergedRange& m) { return contains(m, at.row, at.col); });
  if (hit == before.end()) return;
  std::vector<MergedRange> after = before;
  after.erase(after.begin() + (hit - before.begin()));
  // `before` refers to the sheet's own list, so the entry must copy it before the assignment below
  // replaces that list.
  UndoEntry entry{"unmerge", sheet.id, {}, UndoMergeMeta{before, after}, nullptr};
  sheet.mergedCells = std::move(after);
  recordUndo(std::move(entry));
  publish(kFieldSheets, {sheet.id});
}

// The first match is enough, because mergeCells removes any range overlapping the one it adds.
std::optional<MergedRange> WorkbookStore::getMergeAt(int32_t row, int32_t col) const {
  const Sheet* sheet = state_.activeSheet();
  if (!sheet || !sheet->mergedCells) return std::nullopt;
  for (const MergedRange& m : *sheet->mergedCells)
    if (contains(m, row, col)) return m;
  return std::nullopt;
}

// ---- outline groups ----

void WorkbookStore::groupRows(int32_t start, int32_t end) {
  Sheet& sheet = activeSheetRef();
  // A new group starts expanded and hides nothing, so no layout version is bumped here.
  addGroup(sheet.rowGroups, start, end);
  publish(kFieldSheets, {sheet.id});
}

void WorkbookStore::ungroupRows(int32_t start, int32_t end) {
  Sheet& sheet = activeSheetRef();
  removeGroups(sheet.rowGroups, start, end);
  publish(kFieldSheets, {sheet.id});
}

void WorkbookStore::groupCols(int32_t start, int32_t end) {
  Sheet& sheet = activeSheetRef();
  addGroup(sheet.colGroups, start, end);
  publish(kFieldSheets, {sheet.id});
}

void WorkbookStore::ungroupCols(int32_t start, int32_t end) {
  Sheet& sheet = activeSheetRef();
  removeGroups(sheet.colGroups, start, end);
  publish(kFieldSheets, {sheet.id});
}

void WorkbookStore::toggleRowGroup(int32_t start) {
  Sheet& sheet = activeSheetRef();
  if (!isActionAllowed(sheet, "allowFormatRows")) {
    refuseForProtection("Cannot expand or collapse row groups on a protected sheet");
    return;
  }
  if (!sheet.rowGroups) return;
  std::set<int32_t> hidden = sheet.hiddenRows.value_or(std::set<int32_t>{});
  toggleGroups(*sheet.rowGroups, start, hidden);
  // Expanding the last collapsed group can empty the set, which is then stored as absent, as
  // hideRows and unhideRows do.
  if (hidden.empty()) {
    sheet.hiddenRows.reset();
  } else {
    sheet.hiddenRows = std::move(hidden);
  }
  layout_.bumpLayoutVersion(sheet.id, LayoutKind::Rows);
  publish(kFieldSheets, {sheet.id});
}

void WorkbookStore::toggleColGroup(int32_t start) {
  Sheet& sheet = activeSheetRef();
  if (!isActionAllowed(sheet, "allowFormatColumns")) {
    refuseForProtection("Cannot expand or collapse column groups on a protected sheet");
    return;
  }
  if (!sheet.colGroups) return;
  std::set<int32_t> hidden = state_.hiddenCols;
  toggleGroups(*sheet.colGroups, start, hidden);
  state_.hiddenCols = std::move(hidden);
  layout_.bumpLayoutVersion(sheet.id, LayoutKind::Columns);
  // Two fields changed: the collapsed flag sits in the sheet, the hidden columns in the view
  // state.
  publish(kFieldSheets | kFieldView, {sheet.id});
}

// ---- print settings and page breaks ----

void WorkbookStore::setPrintSettings(const Json& settings) {
  Sheet& sheet = activeSheetRef();
  // The given settings are laid over the sheet's current setup, or over the defaults when it has
  // none yet.
  PageSetup setup = sheet.pageSetup.value_or(defaultPageSetup);
  layPageSetup(settings, setup);
  sheet.pageSetup = std::move(setup);
  markSheetReplaced(sheet.id);
  publish(kFieldSheets);
}

void WorkbookStore::addPageBreak(std::string_view kind, int32_t index) {
  Sheet& sheet = activeSheetRef();
  PageBreaks breaks = sheet.pageBreaks.value_or(PageBreaks{});
  // Any kind other than "row" means columns. The list refers into the local copy, so it must be
  // edited before that copy is moved into the sheet.
  std::vector<int32_t>& list = kind == "row" ? breaks.rows : breaks.cols;
  // The binary search needs a sorted list, and inserting at its result keeps it sorted without
  // duplicates: adding 20 to 10, 30 gives 10, 20, 30, and adding 20 again changes nothing.
  auto at = std::lower_bound(list.begin(), list.end(), index);
  if (at == list.end() || *at != index) list.insert(at, index);
  sheet.pageBreaks = std::move(breaks);
  markSheetReplaced(sheet.id);
  publish(kFieldSheets);
}

void WorkbookStore::removePageBreak(std::string_view kind, int32_t index) {
  Sheet& sheet = activeSheetRef();
  PageBreaks breaks = sheet.pageBreaks.value_or(PageBreaks{});
  // An index that is not in the list removes nothing, yet the sheet is still marked and published.
  std::erase(kind == "row" ? breaks.rows : breaks.cols, index);
  sheet.pageBreaks = std::move(breaks);
  markSheetReplaced(sheet.id);
  publish(kFieldSheets);
}

void WorkbookStore::togglePrintPreview() {
  state_.showPrintPreview = !state_.showPrintPreview;
  publish(kFieldView);
}

}  // namespace vg
