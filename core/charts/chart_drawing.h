// The drawing of the active sheet's charts for the page: the channel method drawChart {id, width, height}
// answers {svg} with the chart drawn from the current cells (svg null for an unknown id). The chart
// layer asks again whenever the sheets change, so every drawing reads the cells anew; the column index
// of each sheet is kept between drawings so a read costs the cells inside the chart's ranges. Core
// thread only, like the store.
#pragma once

#include "core/store/workbook_store.h"
#include "core/support/method_registry.h"

namespace vg {

void installChartDrawingMethods(MethodRegistry& registry, WorkbookStore& store);

}  // namespace vg
