// A chart as the renderers see it. The store keeps each chart as its JSON record (Sheet::charts); `Chart`
// is a typed view read from that record at every drawing by chartFromJson, so members no view reads stay
// in the record untouched. Absent or ill-typed members take their defaults: a data range that is no range
// becomes an empty series, a missing label range means labels 1, 2, ....
//
// buildChartData reads the current values of the chart's ranges from a sheet (the active one: charts are
// drawn only there), chartThemeColors picks the series colours. Pure functions apart from the column
// index, which is the caller's cache of the sheet's cells. Core thread only, like the store.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/model/records.h"
#include "core/support/json.h"

namespace vg {

class CellColumnIndex;

// A chart whose ranges cover more cells than this is not read: its drawing says "Chart range too large".
inline constexpr uint64_t kMaxChartCells = 250'000;
// Bounds on what a record can ask a view to hold.
inline constexpr std::size_t kMaxChartColors = 1'000;
inline constexpr std::size_t kMaxGaugeZones = 1'000;

struct GaugeZone {
  double from = 0;
  double to = 0;
  std::string color;
};

struct Chart {
  std::string id;
  std::string type;
  std::string title;
  std::optional<CellRange> labelRange;
  std::vector<std::optional<CellRange>> dataRanges;  // none: the member was no range (an empty series)
  std::vector<std::string> seriesNames;              // "" where the record has no non-empty text
  double x = 0;
  double y = 0;
  double width = 400;
  double height = 280;
  bool showLegend = false;
  bool showGridLines = false;
  std::vector<std::string> colors;
  std::string colorTheme = "default";
  std::string legendPosition = "bottom";
  bool showDataLabels = false;
  std::optional<std::string> gridLineStyle;
  std::optional<std::string> xAxisTitle;  // an empty title counts as none
  std::optional<std::string> yAxisTitle;
  std::optional<double> axisLabelFontSize;
  std::optional<std::string> axisLabelColor;
  std::optional<double> xAxisLabelRotation;
  std::optional<double> yAxisLabelRotation;
  double gaugeMin = 0;
  double gaugeMax = 100;
  std::optional<std::vector<GaugeZone>> gaugeZones;
  std::optional<std::string> mapColorScheme;
};

Chart chartFromJson(const Json& record);

struct ChartSeries {
  std::string name;
  std::vector<double> values;
};

struct ChartData {
  std::vector<std::string> labels;
  std::vector<ChartSeries> series;
};

// Cells covered by the label range and every data range together (a range written bottom-right to
// top-left covers none).
uint64_t chartRangeCells(const Chart& chart);

// The chart's labels and series from `sheet`'s current values; none when the ranges cover more than
// kMaxChartCells cells. Labels: each cell's shown value as text, the 1-based row number where a position
// has no value. Values: numbers as they are, anything else read as its longest leading decimal number,
// 0 when there is none or it is not finite. Without a label range the labels are 1 ... the longest
// series' length. Labels are not cut to the series and series are not padded.
std::optional<ChartData> buildChartData(const Chart& chart, const Sheet& sheet, CellColumnIndex& index);

// The ten colours of the default palette.
const std::vector<std::string>& defaultChartPalette();

// `colors` when it is not empty, each colour that cannot be drawn replaced by the default palette's
// colour at its place; otherwise the palette of `theme` (letter case ignored; unknown: the default).
std::vector<std::string> chartThemeColors(std::string_view theme, const std::vector<std::string>& colors);

}  // namespace vg
