// What the page's chart dialogs ask of the core: the start values of the "Insert Chart" dialog, whether
// its data range can be inserted, the insertion itself, and one edit of the "Chart Options" panel or of a
// frame's title. Everything the page sends is checked here: field names from a fixed list, texts of at
// most kMaxChartEditorText characters, choices from their lists. Core thread only.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "core/store/workbook_store.h"
#include "core/support/json.h"

namespace vg {

inline constexpr std::size_t kMaxChartEditorText = 1'000;

// {type "bar", title "Chart", dataRange, labelRange "", xAxisTitle "", yAxisTitle "", legendPosition
// "bottom", showLegend true, showGridLines true, showDataLabels false}. The data range is the selection's
// first range as selected (such as "D6:B2"), or the active cell as a one-cell range ("C3:C3").
Json chartEditorStart(const WorkbookState& state);

// Whether `dataRange` is two cell references joined by a colon (case and surrounding blanks ignored).
bool chartEditorCanInsert(std::string_view dataRange);

// Adds the chart the dialog's fields describe to the active sheet: id "chart_" + `nowMs` (with "_2",
// "_3" ... when the sheet already holds it), at {100, 50}, 400 x 280; a label range that does not parse
// is dropped, empty axis titles are left out. Answers the id, or none when the data range does not parse.
// Throws std::invalid_argument for fields the dialog cannot send.
std::optional<std::string> chartEditorInsert(WorkbookStore& store, const Json& fields, double nowMs);

// One edit of chart `id` of the active sheet: `field` is one of title, legendPosition, colorTheme,
// showDataLabels, gridLineStyle, xAxisTitle, yAxisTitle, axisLabelFontSize, axisLabelColor,
// xAxisLabelRotation, yAxisLabelRotation; `value` the entered text (a boolean for showDataLabels).
// Number fields store the entry's leading whole number (the label size 9 when there is none or it is 0,
// rotations 0); empty axis titles are removed; a grid style sets showGridLines to style != "none".
// Answers false for an unknown chart id; throws std::invalid_argument for anything the panel cannot send.
bool chartOptionChange(WorkbookStore& store, std::string_view id, std::string_view field, const Json& value);

}  // namespace vg
