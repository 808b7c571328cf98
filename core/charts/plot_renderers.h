// The renderers of the charts drawn inside a rectangular plot area with margins: bar and column, line,
// area, scatter, the stacked bars, histogram, waterfall, bubble, funnel, combo, box plot, stock, gantt and
// heatmap. Each is a pure function that writes one SVG group for a drawing area of `width` x `height` px
// from the chart's data, its colour list (series i takes colour i modulo the list's length unless the
// renderer colours by point), the grid switch and the display options handed to it (chart_types.h says
// which). A renderer never fails: empty data gives an empty or near-empty drawing.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/charts/chart.h"
#include "core/charts/svg_writer.h"

namespace vg {

struct ChartMargins {
  double top = 30;
  double right = 20;
  double bottom = 30;
  double left = 50;
};

// The plot margins every renderer here starts from.
constexpr ChartMargins chartMargins() { return {}; }

// Display options of a drawing; the defaults are what a renderer uses when nothing is handed over.
struct ChartDrawOptions {
  std::string gridStyle = "solid";  // "solid", "dashed" or "none"
  double axisSize = 9;
  std::optional<std::string> axisColor;  // axis labels #888, data labels #ccc without one
  double rotX = 0;                       // category labels, degrees
  double rotY = 0;                       // value labels, degrees
  bool showDataLabels = false;
  std::optional<std::string> xAxisTitle;
  std::optional<std::string> yAxisTitle;
};

using ChartColors = std::vector<std::string>;

// Tick and value label text: 1000 or more as thousands with one decimal and "k" (2500: "2.5k"), below 10
// with one decimal (7: "7.0", -2500: "-2500.0"), anything else with none (12.6: "13").
std::string formatTickValue(double v);

// The heatmap's colour of `v` on the scale lo..hi: blue through yellow to red, as "rgb(r,g,b)".
std::string heatColor(double v, double lo, double hi);

void renderBarChart(SvgWriter& svg, const ChartData& data, double width, double height, const ChartColors& colors,
                    bool grid, const ChartDrawOptions& options);
void renderLineChart(SvgWriter& svg, const ChartData& data, double width, double height, const ChartColors& colors,
                     bool grid, const ChartDrawOptions& options);
void renderAreaChart(SvgWriter& svg, const ChartData& data, double width, double height, const ChartColors& colors,
                     bool grid, const ChartDrawOptions& options);
void renderScatterChart(SvgWriter& svg, const ChartData& data, double width, double height,
                        const ChartColors& colors, bool grid, const ChartDrawOptions& options);
// Vertical (columnStacked) or horizontal (barStacked) stacks of |value| per category.
void renderStackedChart(SvgWriter& svg, const ChartData& data, double width, double height,
                        const ChartColors& colors, bool grid, const ChartDrawOptions& options, bool horizontal);
void renderHistogram(SvgWriter& svg, const ChartData& data, double width, double height, const ChartColors& colors,
                     bool grid, const ChartDrawOptions& options);
void renderWaterfallChart(SvgWriter& svg, const ChartData& data, double width, double height,
                          const ChartColors& colors, bool grid, const ChartDrawOptions& options);
void renderBubbleChart(SvgWriter& svg, const ChartData& data, double width, double height,
                       const ChartColors& colors, bool grid, const ChartDrawOptions& options);
void renderFunnelChart(SvgWriter& svg, const ChartData& data, double width, double height,
                       const ChartColors& colors, bool grid, const ChartDrawOptions& options);
void renderComboChart(SvgWriter& svg, const ChartData& data, double width, double height, const ChartColors& colors,
                      bool grid, const ChartDrawOptions& options);
void renderBoxPlot(SvgWriter& svg, const ChartData& data, double width, double height, const ChartColors& colors,
                   bool grid, const ChartDrawOptions& options);
void renderStockChart(SvgWriter& svg, const ChartData& data, double width, double height, const ChartColors& colors,
                      bool grid, const ChartDrawOptions& options);
void renderGanttChart(SvgWriter& svg, const ChartData& data, double width, double height, const ChartColors& colors,
                      bool grid, const ChartDrawOptions& options);
void renderHeatmap(SvgWriter& svg, const ChartData& data, double width, double height, const ChartColors& colors,
                   bool grid, const ChartDrawOptions& options);

}  // namespace vg
