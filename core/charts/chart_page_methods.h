// The chart methods of the page, as registry methods:
// - `chartDrawings` {}: the active sheet's chart drawings (chart_layer.h), every svg included;
// - the "charts" event after every publish that changed the sheets or the active sheet while the active
//   sheet has charts (or had them at the last event): the same list, an entry's svg left out when its
//   version did not move since the last answer;
// - `chartEditorStart` {}, `chartEditorCanInsert` {dataRange} -> {ok}, `chartEditorInsert` {fields} ->
//   {id} or {id: null} (chart_editor.h);
// - `chartOptionChange` {id, field, value} -> {ok};
// - `sparklinePreview` {type, color, showPoints} -> {svg} and `insertSparkline` {range, type, color} ->
//   {formula}: the Sparkline Generator's preview, and its formula written into the active cell.
// Inserting (charts and sparklines) and changing options mark the workbook modified through `markModified`, so the autosave
// carries the chart into the file. Core thread only; store, clock and events must outlive the registry.
#pragma once

#include <functional>

#include "core/store/workbook_store.h"
#include "core/support/clock.h"
#include "core/support/method_registry.h"

namespace vg {

inline constexpr const char* kChartsEvent = "charts";

void installChartPageMethods(MethodRegistry& registry, WorkbookStore& store, const Clock& clock,
                             EventPublisher& events, std::function<void()> markModified);

}  // namespace vg
