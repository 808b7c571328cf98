// Where things go when rows or columns of a sheet are inserted or deleted. Cells move with their rows and
// columns and their formulas are rewritten to keep pointing at the same cells; everything else keyed by
// position moves along (sizes, merges, hidden rows, rule, chart and protected ranges, locked cells, names),
// so a row keeps its height and a merge its cells. What pointed into deleted rows or columns is dropped,
// or becomes "#REF!" in formulas. Outline groups, page breaks, frozen counts, the filter column and the
// workbook's hidden columns keep their indexes. Pure functions over records.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/model/records.h"

namespace vg {

struct AxisEdit {
  bool rows = true;   // rows, else columns
  int32_t first = 0;  // the first inserted or deleted index
  int32_t count = 0;  // how many
  bool deleting = false;

  // Where an index goes; none when it was deleted.
  std::optional<int64_t> moveIndex(int64_t index) const;
  // Where an inclusive span goes: it grows when rows are inserted inside it and shrinks when some of its
  // rows are deleted; none when all of them were.
  std::optional<std::pair<int64_t, int64_t>> moveSpan(int64_t lo, int64_t hi) const;
  // A range (normalised on the way) along the edited axis; none when it was deleted whole.
  std::optional<CellRange> moveRange(const CellRange& range) const;
  // The same with each corner moved where it stands, for ranges kept as the user wrote them (charts,
  // conditional formats): one written bottom-right to top-left covers no cell and still covers none
  // after the move.
  std::optional<CellRange> moveRangeCorners(const CellRange& range) const;
  // A formula on the edited sheet (`onEditedSheet`) or on another one, whose references into the edited
  // sheet (named `sheetName`) are rewritten.
  std::string moveFormula(std::string_view formula, std::string_view sheetName, bool onEditedSheet) const;
};

// What an edit of the cells changed beyond moving them, so that it can be taken back without a copy of
// the sheet: records it dropped or altered (under their keys before the edit) and formula texts it
// rewrote (under the key the record goes back to).
struct AxisEditLog {
  std::vector<std::pair<PackedKey, Cell>> records;
  std::vector<std::pair<PackedKey, std::string>> formulas;
};

// The cell map after the edit: the records in their old order under their new keys, those of deleted
// rows dropped, formulas rewritten and spill marks moved. The old map is consumed; `log`, when given,
// receives what undoCellMove needs.
OrderedCellMap<Cell> moveCells(OrderedCellMap<Cell>&& cells, const AxisEdit& edit, std::string_view sheetName,
                               AxisEditLog* log = nullptr);
// Takes back moveCells on the map it produced: records return to their old keys (in the same order), then
// the logged formula texts and records are put back.
OrderedCellMap<Cell> undoCellMove(OrderedCellMap<Cell>&& cells, const AxisEdit& edit, const AxisEditLog& log);

// Moves the sheet's sizes, merges, hidden rows, conditional-format, validation, chart and protected
// ranges and locked cells. Rules and merges that lay wholly in deleted rows are dropped.
void moveSheetPositions(Sheet& sheet, const AxisEdit& edit);

// Moves the names that cover the edited sheet: names with its id, and names without a sheet id that are
// kept on it (`keptOnEditedSheet`). A name whose cells were all deleted is removed. True when any changed.
bool moveNamedRanges(NamedRangeMap& names, const AxisEdit& edit, const std::string& editedSheetId,
                     bool keptOnEditedSheet);

// A copy of the members moveSheetPositions changes, to put back on undo.
struct SheetPositions {
  std::map<int32_t, ColumnInfo> columns;
  std::map<int32_t, RowInfo> rows;
  std::optional<std::vector<MergedRange>> mergedCells;
  std::optional<std::set<int32_t>> hiddenRows;
  std::optional<std::vector<Json>> conditionalFormats;
  std::optional<std::vector<Json>> validationRules;
  Json charts;
  std::optional<CellKeySet> lockedCells;
  std::optional<std::vector<ProtectedRange>> protectedRanges;

  static SheetPositions of(const Sheet& sheet);
  void restoreTo(Sheet& sheet) const;
};

}  // namespace vg
