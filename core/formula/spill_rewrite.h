// Writing a spill again over the same rectangle: recalculation's fast way to refresh a spill whose
// source gave a grid of the same shape as before.
#pragma once

#include "core/model/cell.h"
#include "core/model/cell_value.h"
#include "core/support/ordered_cell_map.h"

namespace vg {

// Gives the cells that `source` already fills the elements of `grid` in place, leaving every record
// exactly as removing the spill (removeSpill) and writing it again (writeSpillCells) would, the order of
// the map included. That holds only when `grid` is a full rectangle (every row as long as the first)
// whose cells other than the source all have records, none of which blocks it, and the records that
// removing would erase are the last ones of the map, in row order. Answers false, changing nothing,
// when any of that does not hold. The cells take the grid's values: `grid` is moved from when it answers
// true.
bool rewriteSpillInPlace(PackedKey source, ArrayValue& grid, OrderedCellMap<Cell>& cells);

}  // namespace vg
