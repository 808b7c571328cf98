// Pieces the native file's writer and reader share: member access on JSON records and the fixed member
// lists of the pivot and conditional-format records. Used only by workbook_file*.cpp.
#pragma once

#include "core/support/json.h"

namespace vg::detail {

inline constexpr const char* kPivotMembers[] = {"id",
                                                "sourceRange",
                                                "rows",
                                                "columns",
                                                "values",
                                                "filters",
                                                "targetSheetId",
                                                "layoutMode",
                                                "calculatedValues",
                                                "calculatedItems",
                                                "showGrandTotal",
                                                "showSubtotals"};
inline constexpr const char* kConditionalFormatMembers[] = {"id",      "type",     "range",      "value1",
                                                            "value2",  "style",    "colorScale", "dataBar",
                                                            "iconSet", "priority", "enabled"};

// The chart view options a file keeps after `colors`, in this order, each only when present (the reader
// takes each only when well-typed).
inline constexpr const char* kChartViewOptions[] = {
    "legendPosition", "showDataLabels", "gridLineStyle",      "xAxisTitle",         "yAxisTitle",
    "axisLabelFontSize", "axisLabelColor", "xAxisLabelRotation", "yAxisLabelRotation", "colorTheme",
    "gaugeMin",       "gaugeMax",       "gaugeZones",         "mapColorScheme"};

// A failure of the reader; carries the text parseWorkbook answers.
const Json* member(const Json& object, const char* name);
void copyMember(Json& out, const Json& in, const char* name, const char* as = nullptr);
// A pivot configuration with exactly the members the file keeps, in their order.
Json pivotEntry(const Json& pivot);

}  // namespace vg::detail
