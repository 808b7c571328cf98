// The drawing model the plot-area renderers share: the plot rectangle inside the margins, value scales,
// the horizontal and vertical grid, the value labels on the left, category labels under their slots, axis
// titles and data labels. Used only by the plot renderers' files.
#pragma once

#include <cmath>
#include <string>
#include <string_view>
#include <vector>

#include "core/charts/plot_renderers.h"

namespace vg::plot {

// A value scale lo..hi; y() places a value in a plot `height` px high (y grows downward).
struct Scale {
  double lo = 0;
  double hi = 1;
  double span() const { return hi - lo; }
  double y(double v, double height) const { return height - (v - lo) / span() * height; }
};

// 0 to the largest value, at least 1.
Scale zeroBased(double largest);
// From min(smallest, 0) to max(largest, 1).
Scale ranged(double smallest, double largest);

// Smallest and largest of the values of the given series (0, 0 when there are none).
struct Extent {
  double lo = 0;
  double hi = 0;
  bool any = false;
  void add(double v) {
    if (!any || v < lo) lo = v;
    if (!any || v > hi) hi = v;
    any = true;
  }
};
Extent extentOf(const std::vector<ChartSeries>& series);
Extent extentOf(const std::vector<double>& values);

// The plot rectangle: width x height at (left, top) of the drawing area.
struct Area {
  double left = 0;
  double top = 0;
  double width = 0;
  double height = 0;
};
// The area inside chartMargins(); with `titles`, room for the options' axis titles (bar, column, line).
Area plotArea(double width, double height, const ChartDrawOptions* titles = nullptr);

// <g><g transform="translate(left top)"> ... </g></g>: the renderer's group and the plot's group.
void openPlot(SvgWriter& svg, const Area& area);
void closePlot(SvgWriter& svg);

struct TextLook {
  double size = 9;
  std::string_view fill = "#888";
  std::string_view anchor = "middle";  // "start", "middle", "end"
  std::string_view baseline;           // "middle" centres the text on y
  std::string_view weight;             // "bold", "600"
  double rotation = 0;                 // degrees about (x, y)
};
void text(SvgWriter& svg, double x, double y, std::string_view content, const TextLook& look);

// The first `count` characters (UTF-16 units) of `label`.
std::string cut(std::string_view label, std::size_t count);
// The colour of series or point i.
std::string_view colorAt(const ChartColors& colors, std::size_t i);
// The values of series i, or of series `fallback` when there is no series i, or none.
const std::vector<double>& seriesValues(const ChartData& data, std::size_t i, std::size_t fallback = 0);
// Value i of a list, or `missing`.
inline double at(const std::vector<double>& values, std::size_t i, double missing = 0) {
  return i < values.size() ? values[i] : missing;
}

// The 5 horizontal grid lines at height x (1 - k/5), k = 1..5, #333, 0.5 wide; dashed "3 3" when asked.
void horizontalGrid(SvgWriter& svg, double width, double height, bool dashed = false);
// The 5 vertical grid lines at width x k/5, k = 1..5, from 0 to `height`.
void verticalGrid(SvgWriter& svg, double width, double height);
// The 5 value labels at x = -6 beside the grid lines, showing the scale at k/5 through formatTickValue.
void valueLabels(SvgWriter& svg, const Scale& scale, double height, const TextLook& look);
// Labels closer together than this are drawn one in so many: more labels than pixels only paint over
// each other, and a chart of 100,000 points would otherwise carry 100,000 texts.
inline constexpr double kMinLabelSpacing = 1;

// The label texts cut to 8 characters, label j centred at x = xOf(j), y = height + 16 (xOf grows evenly).
template <class XOf>
void categoryLabels(SvgWriter& svg, const std::vector<std::string>& labels, double height, const TextLook& look,
                    XOf xOf) {
  std::size_t step = 1;
  if (labels.size() > 1) {
    const double spacing = xOf(1) - xOf(0);
    if (!(spacing > 0)) {
      step = labels.size();  // a plot of no width: the labels would all sit on one spot
    } else if (spacing < kMinLabelSpacing) {
      step = static_cast<std::size_t>(std::ceil(kMinLabelSpacing / spacing));
    }
  }
  for (std::size_t j = 0; j < labels.size(); j += step) text(svg, xOf(j), height + 16, cut(labels[j], 8), look);
}
// The options' axis titles, for the bar, column and line charts.
void axisTitles(SvgWriter& svg, const Area& area, const ChartDrawOptions& options);

// Names on a bar (white, bold) and beside it (grey, starting at x), both centred on y.
TextLook onBarLook(double size);
TextLook besideBarLook();
// A line from (x1, y1) to (x2, y2).
void line(SvgWriter& svg, double x1, double y1, double x2, double y2, std::string_view color, double width);

// Axis label look from the options (size and colour), and the data label look (size - 1, #ccc default).
TextLook axisLook(const ChartDrawOptions& options);
TextLook dataLabelLook(const ChartDrawOptions& options);
// A value as plain number text.
std::string plainNumber(double v);

}  // namespace vg::plot
