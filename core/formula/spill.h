// Array spills: writing a formula's grid into the cells right of and below it, removing it again, and the
// tracker (SpillManager) that answers which cells belong to which source.
//
// The cell records are the truth: a spilled cell carries the key of its source (`spilledFrom`), an empty
// stored value and its element of the grid as computed value (read from the block of values the spill's
// cells share). Recalculation writes spills straight into the records (writeSpillCells / removeSpill
// below); the tracker is rebuilt from those marks by the store after full recalculations and loading, and
// changed directly only by the store's spill actions (applySpill).
//
// Keys are packed (row, col) pairs; the text "row,col" is for the edges of the program. Not thread-safe.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/model/cell_value.h"
#include "core/model/records.h"
#include "core/support/cell_key.h"

namespace vg {

struct SpillRange {
  PackedKey source = 0;
  std::vector<PackedKey> cells;  // spilled cells in row order, the source excluded
  int32_t rows = 0;              // extent from the source, source included
  int32_t cols = 0;
  friend bool operator==(const SpillRange&, const SpillRange&) = default;
};

// Removes the spill of `source` from `cells`: every listed cell still marked with this source loses the
// mark and its computed value, and a record left with nothing else is deleted. With no list, every cell
// of the map is checked. Answers the keys it cleared.
std::vector<PackedKey> removeSpill(OrderedCellMap<Cell>& cells, PackedKey source,
                                   const std::vector<PackedKey>* candidates = nullptr);

// The first cell in row order that keeps `grid` from spilling out of `source`: one with a formula, or a
// stored value that is neither empty nor the empty text, unless it is marked as spilled from this same
// source. Cells filled by another source are taken over. Nothing when the grid fits.
std::optional<PackedKey> findSpillBlocker(PackedKey source, const ArrayValue& grid,
                                          const OrderedCellMap<Cell>& cells);

// Writes every element of `grid` except the first into the cells (created when missing) in row order:
// mark, computed value, empty stored value; other members of existing cells are kept. The cells share
// the grid as one block of values.
void writeSpillCells(PackedKey source, ArrayValue grid, OrderedCellMap<Cell>& cells);

class SpillManager {
 public:
  struct SheetState {
    std::map<PackedKey, SpillRange> ranges;                 // source -> its range
    std::unordered_map<PackedKey, PackedKey> cellToSource;  // spilled cell -> source
  };

  SheetState& stateFor(const std::string& sheetId);
  // A copy of the sheet's records (empty when none).
  std::map<PackedKey, SpillRange> getSpillRanges(const std::string& sheetId) const;
  bool isSpilledCell(const std::string& sheetId, PackedKey key) const;
  std::optional<PackedKey> getSpillSource(const std::string& sheetId, PackedKey key) const;
  std::optional<SpillRange> getSpillRange(const std::string& sheetId, PackedKey source) const;

  // Clears the source's record, then records the grid's rectangle (rows of the grid by its longest row)
  // unless the grid is missing, empty, or one row of at most one element.
  std::optional<SpillRange> updateSpillRange(const std::string& sheetId, PackedKey source,
                                             const ArrayValue* grid);
  // Removes the record and its cells' mappings; answers the removed cell keys.
  std::vector<PackedKey> clearSpillRange(const std::string& sheetId, PackedKey source);
  // The first blocking cell in row order, or nothing (an empty or missing grid has none).
  std::optional<PackedKey> checkSpillConflict(PackedKey source, const ArrayValue* grid,
                                              const OrderedCellMap<Cell>& cells) const;
  // Writes a spill through the tracker; false when blocked (the previous spill is gone by then).
  bool applySpill(const std::string& sheetId, PackedKey source, const ArrayValue* grid,
                  OrderedCellMap<Cell>& cells);

  void rebuildFromSheets(std::span<const Sheet> sheets);
  void rebuildFromSheet(const Sheet& sheet);
  void copySheetState(const std::string& fromSheetId, const std::string& toSheetId);
  void dropSheet(const std::string& sheetId);
  void reset() { bySheet_.clear(); }

 private:
  std::unordered_map<std::string, SheetState> bySheet_;
};

}  // namespace vg
