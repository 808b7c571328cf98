#include "core/store/structure_shift.h"

#include <algorithm>
#include <limits>

#include "core/formula/shift.h"
#include "core/model/addressing.h"

namespace vg {
namespace {

// How a range member moves: normalised, or corner by corner where the order of its corners matters.
enum class Corners { kNormalise, kKeep };

std::optional<CellRange> moveBy(const AxisEdit& edit, const CellRange& range, Corners corners) {
  return corners == Corners::kKeep ? edit.moveRangeCorners(range) : edit.moveRange(range);
}

// Moves the range held in `member` of a JSON record; false when the range was deleted whole. Records
// without a readable range are left alone.
bool moveJsonRange(Json& record, const char* member, const AxisEdit& edit, Corners corners) {
  if (!record.is_object()) return true;
  auto it = record.find(member);
  if (it == record.end()) return true;
  auto range = cellRangeFromJson(*it);
  if (!range) return true;
  auto moved = moveBy(edit, *range, corners);
  if (!moved) return false;
  *it = cellRangeToJson(*moved);
  return true;
}

// Drops the rules whose range was deleted whole and moves the others.
void moveRuleList(std::optional<std::vector<Json>>& rules, const AxisEdit& edit, Corners corners) {
  if (!rules) return;
  std::erase_if(*rules, [&](Json& rule) { return !moveJsonRange(rule, "range", edit, corners); });
}

int32_t toIndex(int64_t v) {
  return static_cast<int32_t>(std::min<int64_t>(v, std::numeric_limits<int32_t>::max()));
}

}  // namespace

std::optional<int64_t> AxisEdit::moveIndex(int64_t index) const {
  if (index < first) return index;
  if (!deleting) return index + count;
  if (index < int64_t{first} + count) return std::nullopt;
  return index - count;
}

std::optional<std::pair<int64_t, int64_t>> AxisEdit::moveSpan(int64_t lo, int64_t hi) const {
  if (!deleting) {
    return std::pair{lo >= first ? lo + count : lo, hi >= first ? hi + count : hi};
  }
  const int64_t end = int64_t{first} + count;  // one past the deleted band
  int64_t newLo = lo < first ? lo : (lo < end ? first : lo - count);
  int64_t newHi = hi < first ? hi : (hi < end ? int64_t{first} - 1 : hi - count);
  if (newLo > newHi) return std::nullopt;
  return std::pair{newLo, newHi};
}

std::optional<CellRange> AxisEdit::moveRange(const CellRange& range) const {
  CellRange r = normalizeRange(range);
  auto span = rows ? moveSpan(r.start.row, r.end.row) : moveSpan(r.start.col, r.end.col);
  if (!span) return std::nullopt;
  if (rows) {
    r.start.row = toIndex(span->first);
    r.end.row = toIndex(span->second);
  } else {
    r.start.col = toIndex(span->first);
    r.end.col = toIndex(span->second);
  }
  return r;
}

std::optional<CellRange> AxisEdit::moveRangeCorners(const CellRange& range) const {
  CellRange r = range;
  int32_t& a = rows ? r.start.row : r.start.col;
  int32_t& b = rows ? r.end.row : r.end.col;
  const bool reversed = a > b;
  auto span = moveSpan(std::min(a, b), std::max(a, b));
  if (!span) return std::nullopt;
  int64_t lo = span->first, hi = span->second;
  // A reversed range whose rows were deleted down to one would start covering it: its start stays past
  // its end.
  if (reversed && lo == hi) hi = lo + 1;
  a = toIndex(reversed ? hi : lo);
  b = toIndex(reversed ? lo : hi);
  if (reversed && a == b) --b;  // at the last index the end steps back instead
  return r;
}

std::string AxisEdit::moveFormula(std::string_view formula, std::string_view sheetName,
                                  bool onEditedSheet) const {
  ShiftScope scope;
  scope.movedSheet = sheetName;
  scope.onMovedSheet = onEditedSheet;
  scope.deletedBandIsRef = deleting;
  const int delta = deleting ? -count : count;
  return rows ? shiftFormulaReferences(formula, delta, 0, first, 0, scope)
              : shiftFormulaReferences(formula, 0, delta, 0, first, scope);
}

namespace {

// The key a record goes to along the edited axis; none when it is dropped.
template <class MoveIndex>
std::optional<PackedKey> movedKey(PackedKey key, bool rows, const MoveIndex& moveIndex) {
  const int64_t row = keyRow(key), col = keyCol(key);
  std::optional<int64_t> moved = moveIndex(rows ? row : col);
  if (!moved) return std::nullopt;
  return rows ? packKey(static_cast<uint32_t>(*moved), static_cast<uint32_t>(col))
              : packKey(static_cast<uint32_t>(row), static_cast<uint32_t>(*moved));
}

}  // namespace

OrderedCellMap<Cell> moveCells(OrderedCellMap<Cell>&& cells, const AxisEdit& edit, std::string_view sheetName,
                               AxisEditLog* log) {
  auto moveKey = [&](PackedKey key) {
    return movedKey(key, edit.rows, [&](int64_t i) { return edit.moveIndex(i); });
  };
  OrderedCellMap<Cell> out = std::move(cells);
  out.rekey([&](PackedKey oldKey, Cell& cell) -> std::optional<PackedKey> {
    auto key = moveKey(oldKey);
    if (!key) {
      if (log) {
        cell.leaveBlock();  // the log must not keep a whole spill's values
        log->records.emplace_back(oldKey, std::move(cell));
      }
      return std::nullopt;
    }
    if (auto source = cell.spilledFrom(); source && !moveKey(*source)) {
      // Its source formula was deleted: the cell is no longer part of any array.
      if (log) log->records.emplace_back(oldKey, cell);
      cell.setSpilledFrom(std::nullopt);
      cell.setComputedValue(std::nullopt);
      if (cell.isBlank()) return std::nullopt;
    } else if (source) {
      cell.setSpilledFrom(*moveKey(*source));
    }
    if (cell.hasFormula()) {
      const std::string& formula = *cell.formula();
      std::string moved = edit.moveFormula(formula, sheetName, true);
      if (moved != formula) {
        if (log) log->formulas.emplace_back(oldKey, formula);
        cell.setFormula(std::move(moved));
      }
    }
    return key;
  });
  return out;
}

OrderedCellMap<Cell> undoCellMove(OrderedCellMap<Cell>&& cells, const AxisEdit& edit,
                                  const AxisEditLog& log) {
  // The inverse of inserting a band is deleting it, and the other way round.
  const AxisEdit inverse{edit.rows, edit.first, edit.count, !edit.deleting};
  auto moveKey = [&](PackedKey key) {
    return movedKey(key, inverse.rows, [&](int64_t i) { return inverse.moveIndex(i); });
  };
  OrderedCellMap<Cell> out = std::move(cells);
  // A record written into an inserted band since goes with the band.
  out.rekey([&](PackedKey key, Cell& cell) -> std::optional<PackedKey> {
    if (auto source = cell.spilledFrom()) {
      if (auto back = moveKey(*source)) cell.setSpilledFrom(*back);
    }
    return moveKey(key);
  });
  for (const auto& [key, text] : log.formulas)
    if (Cell* cell = out.find(key); cell && cell->hasFormula()) cell->setFormula(text);
  for (const auto& [key, record] : log.records) out.set(key, record);
  return out;
}

void moveSheetPositions(Sheet& sheet, const AxisEdit& edit) {
  auto moveSizes = [&](auto& map) {
    std::remove_reference_t<decltype(map)> moved;
    for (auto& [index, info] : map)
      if (auto to = edit.moveIndex(index); to && *to <= std::numeric_limits<int32_t>::max())
        moved.emplace(static_cast<int32_t>(*to), info);
    map = std::move(moved);
  };
  if (edit.rows) {
    moveSizes(sheet.rows);
    if (sheet.hiddenRows) {
      std::set<int32_t> moved;
      for (int32_t row : *sheet.hiddenRows)
        if (auto to = edit.moveIndex(row)) moved.insert(toIndex(*to));
      if (moved.empty()) {
        sheet.hiddenRows.reset();
      } else {
        sheet.hiddenRows = std::move(moved);
      }
    }
  } else {
    moveSizes(sheet.columns);
  }

  if (sheet.mergedCells) {
    std::vector<MergedRange> moved;
    for (const MergedRange& m : *sheet.mergedCells) {
      auto r = edit.moveRange({{m.startRow, m.startCol}, {m.endRow, m.endCol}});
      // A merge that lost all but one row or column of its cells still covers them; one cell is no merge.
      if (r && (r->start.row != r->end.row || r->start.col != r->end.col))
        moved.push_back({r->start.row, r->start.col, r->end.row, r->end.col});
    }
    if (moved.empty()) {
      sheet.mergedCells.reset();
    } else {
      sheet.mergedCells = std::move(moved);
    }
  }

  moveRuleList(sheet.conditionalFormats, edit, Corners::kKeep);
  moveRuleList(sheet.validationRules, edit, Corners::kNormalise);

  if (sheet.charts.is_object()) {
    for (auto& [id, chart] : sheet.charts.items()) {
      if (!chart.is_object()) continue;
      // A chart keeps its record even when its label range is gone: the label is optional.
      if (!moveJsonRange(chart, "labelRange", edit, Corners::kKeep)) chart.erase("labelRange");
      if (auto data = chart.find("dataRanges"); data != chart.end() && data->is_array()) {
        Json kept = Json::array();
        for (Json& entry : *data) {
          auto range = cellRangeFromJson(entry);
          if (!range) {
            kept.push_back(std::move(entry));
          } else if (auto moved = edit.moveRangeCorners(*range)) {
            kept.push_back(cellRangeToJson(*moved));
          }
        }
        *data = std::move(kept);
      }
    }
  }

  if (sheet.protectedRanges) {
    std::erase_if(*sheet.protectedRanges, [&](ProtectedRange& p) {
      auto moved = edit.moveRange(p.range);
      if (!moved) return true;
      p.range = *moved;
      return false;
    });
  }
  if (sheet.lockedCells) {
    CellKeySet moved;
    for (PackedKey key : sheet.lockedCells->keys()) {
      const int64_t row = keyRow(key), col = keyCol(key);
      auto to = edit.moveIndex(edit.rows ? row : col);
      if (!to) continue;
      moved.insert(edit.rows ? packKey(static_cast<uint32_t>(*to), static_cast<uint32_t>(col))
                             : packKey(static_cast<uint32_t>(row), static_cast<uint32_t>(*to)));
    }
    sheet.lockedCells = std::move(moved);
  }
}

bool moveNamedRanges(NamedRangeMap& names, const AxisEdit& edit, const std::string& editedSheetId,
                     bool keptOnEditedSheet) {
  bool changed = false;
  std::erase_if(names, [&](std::pair<std::string, NamedRange>& entry) {
    NamedRange& name = entry.second;
    // A named function has no cells of its own.
    if (name.formula) return false;
    const bool covers = name.sheetId ? *name.sheetId == editedSheetId : keptOnEditedSheet;
    if (!covers) return false;
    auto moved = edit.moveRange(name.range);
    changed = true;
    if (!moved) return true;
    name.range = *moved;
    return false;
  });
  return changed;
}

SheetPositions SheetPositions::of(const Sheet& sheet) {
  return {
      sheet.columns,         sheet.rows,   sheet.mergedCells, sheet.hiddenRows,     sheet.conditionalFormats,
      sheet.validationRules, sheet.charts, sheet.lockedCells, sheet.protectedRanges};
}

void SheetPositions::restoreTo(Sheet& sheet) const {
  sheet.columns = columns;
  sheet.rows = rows;
  sheet.mergedCells = mergedCells;
  sheet.hiddenRows = hiddenRows;
  sheet.conditionalFormats = conditionalFormats;
  sheet.validationRules = validationRules;
  sheet.charts = charts;
  sheet.lockedCells = lockedCells;
  sheet.protectedRanges = protectedRanges;
}

}  // namespace vg
