// Page setup records as the page and automation send them: a partial JSON record whose members are laid
// over a sheet's page setup. Members of the wrong type are ignored; counts are clamped to be non-negative.
#pragma once

#include "core/model/records.h"
#include "core/support/json.h"

namespace vg {

// Lays the PageSetup members `patch` gives over `setup`; "repeatRows" / "repeatCols" take [first, last]
// or null, "printArea" a range record or null.
void layPageSetup(const Json& patch, PageSetup& setup);

}  // namespace vg
