/*
 * Supplies the pieces from which the chart renderers build a plot: scales, the plot rectangle,
 * grid lines, labels, text looks and colours. A renderer works out its area and scale, calls
 * openPlot, draws, and ends with closePlot. In between, coordinates count from the plot's top left
 * corner, so value labels at negative x and category labels below the height land in the margins.
 * Grid lines and value labels step through the same fifths, which keeps them aligned.
 */
#include "core/charts/plot_area.h"

#include <algorithm>

#include "core/support/js_number.h"
#include "core/support/utf.h"

namespace vg {

// 1500 gives "1.5k", 42 gives "42" and 7 gives "7.0". Negative numbers fall under the second test
// and keep one decimal, so -250 gives "-250.0".
std::string formatTickValue(double v) {
  if (v >= 1000) return js::toFixed(v / 1000, 1) + "k";
  if (v < 10) return js::toFixed(v, 1);
  return js::toFixed(v, 0);
}

std::string heatColor(double v, double lo, double hi) {
  double span = hi - lo;
  if (span == 0) span = 1;
  const double t = (v - lo) / span;
  double r, g, b;
  // The two halves meet at rgb(255,205,50) for t = 0.5, so the colour does not jump there. The
  // ends are rgb(50,50,200) and rgb(255,50,0); a change to one half's constants must keep the
  // meeting point.
  if (t < 0.5) {
    const double s = 2 * t;
    r = 50 + 205 * s, g = 50 + 155 * s, b = 200 - 150 * s;
  } else {
    const double s = 2 * (t - 0.5);
    r = 255, g = 205 - 155 * s, b = 50 - 50 * s;
  }
  auto channel = [](double c) { return js::numberToString(js::mathRound(c)); };
  return "rgb(" + channel(r) + "," + channel(g) + "," + channel(b) + ")";
}

namespace plot {

// With hi at 1 or more, renderers can divide by it even when the data is empty, all zero or
// negative.
Scale zeroBased(double largest) { return {0, std::max(largest, 1.0)}; }

Scale ranged(double smallest, double largest) {
  Scale s{std::min(smallest, 0.0), std::max(largest, 1.0)};
  if (s.span() == 0) s.hi = s.lo + 1;
  return s;
}

// One range covers every series, so that they can be drawn against a common scale.
Extent extentOf(const std::vector<ChartSeries>& series) {
  Extent e;
  for (const ChartSeries& s : series)
    for (double v : s.values) e.add(v);
  return e;
}

Extent extentOf(const std::vector<double>& values) {
  Extent e;
  for (double v : values) e.add(v);
  return e;
}

// Room for a y title comes off the left and for an x title off the bottom, 18 px each, and the
// plot shrinks by as much.
Area plotArea(double width, double height, const ChartDrawOptions* titles) {
  const ChartMargins m = chartMargins();
  Area a{m.left, m.top, 0, 0};
  double bottom = m.bottom;
  if (titles && titles->yAxisTitle) a.left += 18;
  if (titles && titles->xAxisTitle) bottom += 18;
  a.width = width - a.left - m.right;
  a.height = height - a.top - bottom;
  return a;
}

void openPlot(SvgWriter& svg, const Area& area) {
  svg.open(SvgTag::kG).end();
  svg.open(SvgTag::kG).translate(area.left, area.top).end();
}

// Closes the two groups openPlot opened, so the calls must come in pairs.
void closePlot(SvgWriter& svg) {
  svg.closeTag(SvgTag::kG);
  svg.closeTag(SvgTag::kG);
}

// Empty look fields leave their attribute out. A rotation turns about the text's own (x, y), so
// the text pivots in place instead of swinging around the plot's origin.
void text(SvgWriter& svg, double x, double y, std::string_view content, const TextLook& look) {
  svg.open(SvgTag::kText).num(SvgAttr::kX, x).num(SvgAttr::kY, y);
  if (!look.anchor.empty()) svg.attr(SvgAttr::kTextAnchor, look.anchor);
  if (!look.baseline.empty()) svg.attr(SvgAttr::kDominantBaseline, look.baseline);
  svg.num(SvgAttr::kFontSize, look.size);
  if (!look.weight.empty()) svg.attr(SvgAttr::kFontWeight, look.weight);
  svg.color(SvgAttr::kFill, look.fill);
  if (look.rotation != 0) svg.rotate(look.rotation, x, y);
  svg.end();
  svg.text(content);
  svg.closeTag(SvgTag::kText);
}

std::string cut(std::string_view label, std::size_t count) {
  if (label.size() <= count) return std::string(label);  // bytes never undercount UTF-16 units
  return utf::left16(label, count);
}

const std::vector<double>& seriesValues(const ChartData& data, std::size_t i, std::size_t fallback) {
  // Static, because the function returns a reference and an empty local list would be gone by the
  // time the caller reads it.
  static const std::vector<double> kNone;
  if (i < data.series.size()) return data.series[i].values;
  return fallback < data.series.size() ? data.series[fallback].values : kNone;
}

std::string_view colorAt(const ChartColors& colors, std::size_t i) {
  // Swapping in the default palette also keeps the modulo from dividing by zero. Colours repeat in
  // turn: with three of them, i = 4 takes the one at index 1. The view points into the list, which
  // must outlive it.
  const ChartColors& list = colors.empty() ? defaultChartPalette() : colors;
  return list[i % list.size()];
}

void horizontalGrid(SvgWriter& svg, double width, double height, bool dashed) {
  // Starting at k = 1 leaves out the baseline, and k = 5 is the top edge: at height 200 the lines
  // lie at 160, 120, 80, 40 and 0.
  for (int k = 1; k <= 5; ++k) {
    const double y = height * (1 - k / 5.0);
    svg.open(SvgTag::kLine).num(SvgAttr::kX1, 0).num(SvgAttr::kY1, y).num(SvgAttr::kX2, width).num(SvgAttr::kY2, y);
    svg.color(SvgAttr::kStroke, "#333").num(SvgAttr::kStrokeWidth, 0.5);
    if (dashed) svg.attr(SvgAttr::kStrokeDasharray, "3 3");
    svg.close();
  }
}

void verticalGrid(SvgWriter& svg, double width, double height) {
  for (int k = 1; k <= 5; ++k) {
    const double x = width * k / 5.0;
    svg.open(SvgTag::kLine).num(SvgAttr::kX1, x).num(SvgAttr::kY1, 0).num(SvgAttr::kX2, x).num(SvgAttr::kY2, height);
    svg.color(SvgAttr::kStroke, "#333").num(SvgAttr::kStrokeWidth, 0.5).close();
  }
}

void valueLabels(SvgWriter& svg, const Scale& scale, double height, const TextLook& look) {
  TextLook end = look;
  // End-anchored text grows leftward from x = -6, so long numbers run into the margin and not over
  // the plot.
  end.anchor = "end";
  for (int k = 1; k <= 5; ++k) {
    const double y = height * (1 - k / 5.0);
    text(svg, -6, y + 3, formatTickValue(scale.lo + scale.span() * k / 5.0), end);
  }
}

void axisTitles(SvgWriter& svg, const Area& area, const ChartDrawOptions& options) {
  TextLook look;
  look.size = 10;
  look.weight = "600";
  look.fill = options.axisColor ? std::string_view(*options.axisColor) : std::string_view("#888");
  if (options.xAxisTitle) text(svg, area.width / 2, area.height + 28 + 0.3 * 18, *options.xAxisTitle, look);
  if (options.yAxisTitle) {
    look.rotation = -90;
    // Subtracting area.left undoes the plot's shift and keeps the title 10 px from the drawing's
    // left edge: with left = 50 it sits at x = -40.
    text(svg, 10 - area.left, area.height / 2, *options.yAxisTitle, look);
  }
}

TextLook onBarLook(double size) {
  TextLook look;
  look.size = size;
  look.fill = "#fff";
  look.weight = "bold";
  look.baseline = "middle";
  return look;
}

TextLook besideBarLook() {
  TextLook look;
  look.anchor = "start";
  look.baseline = "middle";
  return look;
}

void line(SvgWriter& svg, double x1, double y1, double x2, double y2, std::string_view color, double width) {
  svg.open(SvgTag::kLine).num(SvgAttr::kX1, x1).num(SvgAttr::kY1, y1).num(SvgAttr::kX2, x2).num(SvgAttr::kY2, y2);
  svg.color(SvgAttr::kStroke, color).num(SvgAttr::kStrokeWidth, width).close();
}

TextLook axisLook(const ChartDrawOptions& options) {
  TextLook look;
  look.size = options.axisSize;
  // Without a colour option the TextLook default stays. Otherwise fill is a view into the options,
  // so they must outlive the look.
  if (options.axisColor) look.fill = *options.axisColor;
  return look;
}

TextLook dataLabelLook(const ChartDrawOptions& options) {
  TextLook look;
  look.size = options.axisSize - 1;
  look.fill = options.axisColor ? std::string_view(*options.axisColor) : std::string_view("#ccc");
  return look;
}

std::string plainNumber(double v) { return js::numberToString(v); }

}  // namespace plot
}  // namespace vg
