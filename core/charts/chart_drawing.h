// The drawing of the active sheet's charts for the page: the channel method drawChart {id, width, height}
// answers {svg} with the chart drawn from the current cells (svg null for an unknown id). The chart
// layer asks again whenever the sheets change, so every drawing reads the cells anew; the column index
// of each sheet is kept between drawings so a read costs the cells inside the chart's ranges. Core
// thread only, like the store.
#pragma once

#include <string>
#include <unordered_map>

#include "core/store/workbook_store.h"
#include "core/support/cell_column_index.h"
#include "core/support/method_registry.h"

namespace vg {

// The member `name` of a method's parameters; null when absent or when the parameters are no record.
const Json& paramMember(const Json& params, const char* name);

// Column indexes of the sheets drawn so far, by sheet id; those of sheets that went away are dropped.
class ChartIndexCache {
 public:
  CellColumnIndex& of(const WorkbookState& state, const Sheet& sheet);

 private:
  std::unordered_map<std::string, CellColumnIndex> indexes_;
};

void installChartDrawingMethods(MethodRegistry& registry, WorkbookStore& store);

}  // namespace vg
