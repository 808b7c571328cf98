// libgsf, which reads and writes compound files (XLS workbooks, VBA projects), is opened at its first use
// rather than at program start (see core/support/on_demand_library.h).
#pragma once

namespace vg {

// Opens libgsf if it is not open yet; false when it cannot be loaded. Any thread.
bool loadCompoundFileLibrary();

}  // namespace vg
