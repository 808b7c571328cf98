// The chart type keys and what draws each: one table row per key with its renderer, whether it takes the
// grid switch and which display options it is handed. drawChartSvg is the whole drawing of one chart as
// an SVG document: colours, data read from the sheet, options reduced to what the type takes, and the
// renderer; an unknown key draws "Unsupported chart type", ranges over kMaxChartCells cells draw "Chart
// range too large". Core thread only (it reads the sheet).
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "core/charts/plot_renderers.h"

namespace vg {

class CellColumnIndex;

// The display options a type is handed.
enum ChartOptionBits : uint8_t {
  kOptGridStyle = 1 << 0,
  kOptAxisSize = 1 << 1,
  kOptAxisColor = 1 << 2,
  kOptRotations = 1 << 3,
  kOptDataLabels = 1 << 4,
  kOptAxisTitles = 1 << 5,
  kOptAll = 0x3f,
};

using PlotRenderer = void (*)(SvgWriter& svg, const ChartData& data, double width, double height,
                              const ChartColors& colors, bool grid, const ChartDrawOptions& options);

// Renderers that read the chart record itself (gauge and filled map).
using RecordRenderer = void (*)(SvgWriter& svg, const Chart& chart, const ChartData& data, double width,
                                double height, const ChartColors& colors);

struct ChartTypeEntry {
  std::string_view key;
  // Null for a type whose renderer does not exist yet: such a chart draws an empty area.
  PlotRenderer render;
  bool takesGrid;
  uint8_t options;  // ChartOptionBits
  // Gauge and filled map read the chart record itself, through renderRecord.
  bool takesRecord;
  RecordRenderer renderRecord = nullptr;
};

// The 29 type keys.
std::span<const ChartTypeEntry> chartTypes();
const ChartTypeEntry* findChartType(std::string_view key);

// The full options of a chart (gridLineStyle or the grid switch, label size 9 and colour #888 when unset,
// rotations 0, data labels, axis titles), reduced to `handed`: options not handed keep the defaults. An
// axis colour that cannot be drawn counts as #888.
ChartDrawOptions chartDrawOptions(const Chart& chart, uint8_t handed);

// The chart drawn for an area of width x height px from `sheet`'s current cells, as a whole SVG document.
std::string drawChartSvg(const Chart& chart, const Sheet& sheet, CellColumnIndex& index, double width,
                         double height);
// The same from data already read (nothing is read from a sheet).
std::string drawChartSvg(const Chart& chart, const ChartData& data, double width, double height);

}  // namespace vg
