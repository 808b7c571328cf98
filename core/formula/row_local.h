// Formulas that compute from their own row alone. When whole rows of a sheet move (a sort), such a
// formula moves with every cell it reads, so the value it held is still its value at the new place and
// need not be computed again, provided none of the cells it reads changed on the way.
#pragma once

#include "core/formula/formula_shape.h"

namespace vg {

// True when every formula of `shape`, wherever it stands, reads only cells of its own sheet on its own
// row (references without a sheet name, rows without "$"), and computes its value from those cells'
// values alone: literals, operators and a fixed set of functions that neither look at where the formula
// stands, nor at anything beyond their arguments, nor return arrays. Ranges are allowed only inside one
// row and only as arguments of the aggregating functions of that set. Anything else answers false.
bool readsOnlyOwnRow(const FormulaShape& shape);

}  // namespace vg
