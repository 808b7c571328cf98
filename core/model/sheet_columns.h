// Whole columns of a sheet as the values their cells show, for readers that go down the same columns
// again and again (pivot tables, slicers): per column, the rows holding a record and, per row, the index
// of the row's value among the column's distinct values. A reader then decides once per distinct value
// (its label, its number, whether a selection holds it) and once per row only looks that decision up.
//
// SheetColumns keeps the columns of one sheet between reads and follows the sheet's edits through the
// cell map's change journal (ordered_cell_map.h): on sync, the cells noted since the last sync are put
// into the columns read so far, so one typed cell costs a search in its column, not a read of the column.
// When the journal started over (the map renumbered its slots, was iterated for change, or saw more
// changes than it notes), and for a column that many of the noted cells fall in, the columns are read
// afresh on their next use. Formula and spilled cells are read again on every use, since their results
// can change without the cells being touched (a formula reading another sheet). The positional index
// under it (CellColumnIndex) catches up with the map by itself, so reading a column afresh costs that
// column's records, not a walk over the whole sheet.
//
// Not thread-safe; the core thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/model/cell_value.h"
#include "core/support/cell_column_index.h"

namespace vg {

class Cell;
struct Sheet;

// Distinct cell values, each given an index in order of first appearance; index 0 is the empty value.
// Numbers are told apart by their bits, texts by their bytes, booleans by their value.
class DistinctValues {
 public:
  DistinctValues();
  uint32_t of(const CellValue& value);
  // Back to the empty value alone, keeping the memory.
  void clear();
  const std::vector<CellValue>& values() const { return values_; }
  std::size_t size() const { return values_.size(); }

 private:
  void grow();
  std::vector<CellValue> values_;
  std::vector<uint32_t> table_;  // open addressing; 0 is a free slot (the empty value is never stored)
  std::size_t mask_ = 0;
};

// One column: records ascending by row, each with the index of the value it shows (0 when it shows
// nothing, as a formula without a result may).
struct ColumnValues {
  std::vector<uint32_t> rows;
  std::vector<uint32_t> ids;
  DistinctValues distinct;
  // The first and one past the last position whose row lies in [row0, row1].
  std::pair<std::size_t, std::size_t> positions(uint32_t row0, uint32_t row1) const;
  const CellValue& valueAt(std::size_t position) const { return distinct.values()[ids[position]]; }
};

class SheetColumns {
 public:
  // Brings the columns read so far in line with the cells of `sheet` as they are now.
  void sync(const Sheet& sheet);
  // The column `col` of `sheet` (the sheet this cache was synced with), read on first use.
  const ColumnValues& column(const Sheet& sheet, uint32_t col);
  // The records of one row of `sheet` between two columns, columns ascending. Costs the sheet's columns
  // in that span, not its width.
  std::vector<std::pair<uint32_t, const Cell*>> rowCells(const Sheet& sheet, uint32_t row, uint32_t col0,
                                                         uint32_t col1);
  // The largest row holding a record of `sheet`, any column, or none for a sheet without records.
  std::optional<uint32_t> lastRow(const Sheet& sheet);
  // How many times a column was read from the cells (for tests of the caching).
  std::size_t reads() const { return reads_; }
  // How many times noted cells were put into a column read before (for tests of the catching up).
  std::size_t patches() const { return patches_; }

 private:
  struct Column {
    ColumnValues values;
    // (position, slot) of formula and spilled cells, by position
    std::vector<std::pair<uint32_t, uint32_t>> live;
    bool stale = false;  // to be read afresh; its memory is reused
    bool used = true;    // asked for since the journal last started over
  };
  void read(const Sheet& sheet, uint32_t col, Column& column);
  // Puts the cells noted in the map's journal since the last sync into the columns read so far.
  void catchUp(const Sheet& sheet);
  // Puts the cells of `rows` (ascending, distinct) of column `col` into `column` as they are now.
  void patch(const Sheet& sheet, uint32_t col, Column& column, std::span<const uint32_t> rows);

  CellColumnIndex index_;
  bool synced_ = false;
  uint64_t epoch_ = 0;    // the map's slot epoch at the last sync
  uint64_t journal_ = 0;  // the map's change journal at the last sync
  std::size_t seen_ = 0;  // the journal's keys put into the columns
  std::unordered_map<uint32_t, Column> columns_;
  std::size_t reads_ = 0;
  std::size_t patches_ = 0;
};

// The cached columns of every sheet a store reads this way, by sheet id.
class SheetColumnCaches {
 public:
  // The cache of `sheet`, synced with its cells. Caches of sheets no longer among `sheets` are freed.
  SheetColumns& of(const Sheet& sheet, const std::vector<Sheet>& sheets);

 private:
  std::unordered_map<std::string, SheetColumns> bySheet_;
};

}  // namespace vg
