// A formula or spilled cell keeps its formula, computed value and spill mark in a side record apart from
// its entry in the cell map. Once rows have moved (a sort), those records no longer lie in the entries'
// order, and a walk over a sheet that reads them meets a cache miss per formula cell. Such walks ask for
// the side records a few entries ahead, so that the misses overlap.
#pragma once

#include "core/model/cell.h"

namespace vg {

// Asks for the side record of `cell` (both of its cache lines), without reading it.
inline void prefetchSide(const Cell& cell) {
  const char* side = reinterpret_cast<const char*>(&cell.formula());
  __builtin_prefetch(side);
  __builtin_prefetch(side + 64);
}

// Calls f(entry) for each entry of `cells` in order, asking for side records kAhead entries ahead.
template <class Map, class F>
void forEachAskingAhead(Map& cells, F&& f) {
  constexpr int kAhead = 12;
  auto ahead = cells.begin();
  for (int i = 0; i < kAhead && ahead != cells.end(); ++i) ++ahead;
  for (auto it = cells.begin(); it != cells.end(); ++it) {
    if (ahead != cells.end()) {
      prefetchSide(ahead->value);
      ++ahead;
    }
    f(*it);
  }
}

}  // namespace vg
