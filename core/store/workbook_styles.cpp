// Store actions that format the selection: laying style members over cells, outside borders, clearing
// formats and the format painter. Each computes a cell's new style, interns it in a copy of the style
// table (style_table.h) and points the cell at it; the table is published when it grew.
#include <unordered_map>

#include "core/model/addressing.h"
#include "core/model/sheet_protection.h"
#include "core/model/style_table.h"
#include "core/store/undo_recorder.h"
#include "core/store/workbook_store.h"

namespace vg {
namespace {

// Formatting visits every position of the selection and gives each a record; a selection larger than
// this (a whole sheet picked through automation) is left alone.
constexpr int64_t kMaxFormattedCells = 5'000'000;

int64_t areaOf(const std::vector<CellRange>& ranges) {
  int64_t area = 0;
  for (const CellRange& range : ranges) {
    const CellRange r = normalizeRange(range);
    area += (int64_t{r.end.row} - r.start.row + 1) * (int64_t{r.end.col} - r.start.col + 1);
  }
  return area;
}

}  // namespace

void WorkbookStore::formatSelection(
    const std::string& type, bool onlyWhenChanged,
    const std::function<std::optional<Json>(const CellRange&, CellAddress)>& changesAt) {
  Sheet& sheet = activeSheetRef();
  const std::vector<CellRange> ranges = state_.selection.ranges;
  if (areaOf(ranges) > kMaxFormattedCells) return;
  std::vector<CellStyle> table = state_.styles;
  const std::size_t tableSize = table.size();
  UndoRecorder recorder(type, sheet.id);
  // The same old style under the same changes always interns to the same entry.
  std::unordered_map<std::string, int32_t> interned;
  for (const CellRange& range : ranges) {
    const CellRange r = normalizeRange(range);
    for (int32_t row = r.start.row; row <= r.end.row; ++row) {
      for (int32_t col = r.start.col; col <= r.end.col; ++col) {
        auto changes = changesAt(r, {row, col});
        if (!changes) continue;
        const PackedKey key = packKey(static_cast<uint32_t>(row), static_cast<uint32_t>(col));
        Cell* record = sheet.cells.find(key);
        const auto old = record ? record->styleIndex() : std::nullopt;
        // Written with the program's own writer, which keeps any text a JSON value can hold (a lone
        // surrogate included), so no member can make this fail half-way.
        std::string memo = std::to_string(old.value_or(-1)) + '\n' + stringify(*changes);
        auto hit = interned.find(memo);
        if (hit == interned.end()) {
          const int32_t index = internStyle(table, mergeStyle(styleAt(table, old), *changes));
          hit = interned.emplace(std::move(memo), index).first;
        }
        recorder.before(key, record);
        if (!record) record = &sheet.cells.set(key, Cell{});
        record->setStyleIndex(hit->second);
        recorder.after(key, record);
      }
    }
  }
  if (!onlyWhenChanged || recorder.changedAny()) recordUndo(recorder.take());
  uint32_t fields = kFieldSheets;
  if (table.size() != tableSize) {
    state_.styles = std::move(table);
    fields |= kFieldStyles;
  }
  publish(fields, {sheet.id});
}

bool WorkbookStore::applyStyle(const Json& changes) {
  notifyMacroRecorder("applyStyle", {{"style", changes}});
  if (!isActionAllowed(activeSheetRef(), "allowFormatCells")) {
    refuseForProtection(kProtectedFormatMessage);
    return false;
  }
  formatSelection("format", false,
                  [&](const CellRange&, CellAddress) { return std::optional<Json>(changes); });
  return true;
}

void WorkbookStore::applyOutsideBorders(std::optional<BorderSpec> border) {
  const Json spec = border ? borderToJson(*border) : Json();
  notifyMacroRecorder("applyOutsideBorders", {{"border", spec}});
  if (!isActionAllowed(activeSheetRef(), "allowFormatCells")) {
    refuseForProtection(kProtectedFormatMessage);
    return;
  }
  formatSelection("format", true, [&](const CellRange& r, CellAddress at) -> std::optional<Json> {
    Json changes = Json::object();
    if (at.row == r.start.row) changes["borderTop"] = spec;
    if (at.row == r.end.row) changes["borderBottom"] = spec;
    if (at.col == r.start.col) changes["borderLeft"] = spec;
    if (at.col == r.end.col) changes["borderRight"] = spec;
    if (changes.empty()) return std::nullopt;
    return changes;
  });
}

void WorkbookStore::clearFormat() {
  notifyMacroRecorder("clearFormat", Json::object());
  Sheet& sheet = activeSheetRef();
  if (!isActionAllowed(sheet, "allowFormatCells")) {
    refuseForProtection(kProtectedFormatMessage);
    return;
  }
  std::vector<PackedKey> styled;
  for (const CellRange& range : state_.selection.ranges)
    for (PackedKey key : recordKeysInRange(sheet.cells, range))
      if (sheet.cells.find(key)->styleIndex()) styled.push_back(key);
  // A locked cell's look is part of what protection keeps.
  for (PackedKey key : styled) {
    if (!canEditCell(sheet, static_cast<int32_t>(keyRow(key)), static_cast<int32_t>(keyCol(key)))) {
      refuseForProtection(kProtectedCellMessage);
      return;
    }
  }
  UndoRecorder recorder("clear-format", sheet.id);
  for (PackedKey key : styled) {
    Cell* record = sheet.cells.find(key);
    if (!record->styleIndex()) continue;  // a key listed by two overlapping ranges
    recorder.before(key, record);
    record->setStyleIndex(std::nullopt);
    recorder.after(key, record);
  }
  if (!styled.empty()) recordUndo(recorder.take());
  publish(kFieldSheets, {sheet.id});
}

void WorkbookStore::copyFormatPainter() {
  const Cell* cell = state_.activeCell();
  state_.formatPainterStyle =
      (cell ? styleAt(state_.styles, cell->styleIndex()) : std::nullopt).value_or(CellStyle{});
  state_.formatPainterActive = true;
  publish(kFieldView);
}

void WorkbookStore::applyFormatPainter() {
  if (!state_.formatPainterStyle || state_.selection.ranges.empty()) return;
  Sheet& sheet = activeSheetRef();
  if (!isActionAllowed(sheet, "allowFormatCells")) {
    refuseForProtection(kProtectedFormatMessage);
    return;
  }
  const CellRange r = normalizeRange(state_.selection.ranges.front());
  if (areaOf({r}) > kMaxFormattedCells) return;
  std::vector<CellStyle> table = state_.styles;
  const int32_t index = internStyle(table, *state_.formatPainterStyle);
  UndoRecorder recorder("formatPainter", sheet.id);
  for (int32_t row = r.start.row; row <= r.end.row; ++row) {
    for (int32_t col = r.start.col; col <= r.end.col; ++col) {
      const PackedKey key = packKey(static_cast<uint32_t>(row), static_cast<uint32_t>(col));
      Cell* record = sheet.cells.find(key);
      recorder.before(key, record);
      if (!record) record = &sheet.cells.set(key, Cell{});
      record->setStyleIndex(index);
      recorder.after(key, record);
    }
  }
  recordUndo(recorder.take());
  state_.styles = std::move(table);
  state_.formatPainterStyle.reset();
  state_.formatPainterActive = false;
  publish(kFieldSheets | kFieldStyles | kFieldView, {sheet.id});
}

void WorkbookStore::cancelFormatPainter() {
  state_.formatPainterStyle.reset();
  state_.formatPainterActive = false;
  publish(kFieldView);
}

}  // namespace vg
