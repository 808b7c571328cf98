// Point renderers: line, area, scatter and bubble charts.
#include "core/charts/plot_area.h"

namespace vg {

using namespace plot;

namespace {

// x of point j of n along the plot (the middle when there is at most one point).
double pointX(std::size_t j, std::size_t n, double width) {
  return n <= 1 ? width / 2 : static_cast<double>(j) / static_cast<double>(n - 1) * width;
}

void seriesLine(SvgWriter& svg, const std::vector<double>& values, std::size_t n, const Area& a, const Scale& scale,
                std::string_view color) {
  svg.open(SvgTag::kPolyline).beginList(SvgAttr::kPoints);
  for (std::size_t j = 0; j < values.size(); ++j) svg.point(pointX(j, n, a.width), scale.y(values[j], a.height));
  svg.endList().attr(SvgAttr::kFill, "none").color(SvgAttr::kStroke, color).num(SvgAttr::kStrokeWidth, 2).close();
}

// Point marks of one series as one path of round-capped dots: a dot of radius r per point, a few bytes
// each instead of an element each.
void seriesDots(SvgWriter& svg, const std::vector<double>& values, std::size_t n, const Area& a, const Scale& scale,
                std::string_view color, double radius) {
  svg.open(SvgTag::kPath).beginList(SvgAttr::kD);
  for (std::size_t j = 0; j < values.size(); ++j) svg.dot(pointX(j, n, a.width), scale.y(values[j], a.height));
  svg.endList().attr(SvgAttr::kFill, "none").color(SvgAttr::kStroke, color).num(SvgAttr::kStrokeWidth, 2 * radius);
  svg.attr(SvgAttr::kStrokeLinecap, "round").close();
}

}  // namespace

void renderLineChart(SvgWriter& svg, const ChartData& data, double width, double height, const ChartColors& colors,
                     bool grid, const ChartDrawOptions& o) {
  const Area a = plotArea(width, height, &o);
  const Scale scale = zeroBased(extentOf(data.series).hi);
  const std::size_t n = data.labels.size();
  openPlot(svg, a);
  if (grid && o.gridStyle != "none") horizontalGrid(svg, a.width, a.height, o.gridStyle == "dashed");
  for (std::size_t s = 0; s < data.series.size(); ++s) {
    const std::vector<double>& values = data.series[s].values;
    if (values.empty()) continue;
    seriesLine(svg, values, n, a, scale, colorAt(colors, s));
    seriesDots(svg, values, n, a, scale, colorAt(colors, s), 3);
  }
  if (o.showDataLabels) {
    const TextLook look = dataLabelLook(o);
    for (const ChartSeries& series : data.series)
      for (std::size_t j = 0; j < series.values.size(); ++j)
        text(svg, pointX(j, n, a.width), scale.y(series.values[j], a.height) - 8, plainNumber(series.values[j]), look);
  }
  const TextLook axis = axisLook(o);
  valueLabels(svg, scale, a.height, axis);
  categoryLabels(svg, data.labels, a.height, axis, [&](std::size_t j) { return pointX(j, n, a.width); });
  axisTitles(svg, a, o);
  closePlot(svg);
}

void renderAreaChart(SvgWriter& svg, const ChartData& data, double width, double height, const ChartColors& colors,
                     bool grid, const ChartDrawOptions& o) {
  const Area a = plotArea(width, height);
  const Scale scale = zeroBased(extentOf(data.series).hi);
  const std::size_t n = data.labels.size();
  openPlot(svg, a);
  if (grid && o.gridStyle != "none") horizontalGrid(svg, a.width, a.height);
  for (std::size_t s = 0; s < data.series.size(); ++s) {
    const std::vector<double>& values = data.series[s].values;
    if (values.empty()) continue;
    svg.open(SvgTag::kPolygon).beginList(SvgAttr::kPoints);
    for (std::size_t j = 0; j < values.size(); ++j) svg.point(pointX(j, n, a.width), scale.y(values[j], a.height));
    svg.point(pointX(values.size() - 1, n, a.width), a.height).point(pointX(0, n, a.width), a.height);
    svg.endList().color(SvgAttr::kFill, colorAt(colors, s)).num(SvgAttr::kOpacity, 0.2).close();
    seriesLine(svg, values, n, a, scale, colorAt(colors, s));
  }
  const TextLook axis = axisLook(o);
  valueLabels(svg, scale, a.height, axis);
  categoryLabels(svg, data.labels, a.height, axis, [&](std::size_t j) { return pointX(j, n, a.width); });
  closePlot(svg);
}

void renderScatterChart(SvgWriter& svg, const ChartData& data, double width, double height,
                        const ChartColors& colors, bool grid, const ChartDrawOptions& o) {
  const Area a = plotArea(width, height);
  const std::vector<double>& xs = seriesValues(data, 0);
  const std::vector<double>& ys = seriesValues(data, 1, 0);
  const Extent xe = extentOf(xs), ye = extentOf(ys);
  const Scale xScale = ranged(xe.lo, xe.hi), yScale = ranged(ye.lo, ye.hi);
  openPlot(svg, a);
  if (grid && o.gridStyle != "none") {
    horizontalGrid(svg, a.width, a.height);
    verticalGrid(svg, a.width, a.height);
  }
  // Points take the colour of their position, not of a series.
  for (std::size_t j = 0; j < xs.size(); ++j) {
    svg.open(SvgTag::kCircle)
        .num(SvgAttr::kCx, (xs[j] - xScale.lo) / xScale.span() * a.width)
        .num(SvgAttr::kCy, yScale.y(at(ys, j), a.height))
        .num(SvgAttr::kR, 4)
        .color(SvgAttr::kFill, colorAt(colors, j))
        .num(SvgAttr::kOpacity, 0.7)
        .close();
  }
  const TextLook axis = axisLook(o);
  valueLabels(svg, yScale, a.height, axis);
  for (int k = 1; k <= 5; ++k)
    text(svg, a.width * k / 5.0, a.height + 16, formatTickValue(xScale.lo + xScale.span() * k / 5.0), axis);
  closePlot(svg);
}

void renderBubbleChart(SvgWriter& svg, const ChartData& data, double width, double height,
                       const ChartColors& colors, bool grid, const ChartDrawOptions& o) {
  const Area a = plotArea(width, height);
  const std::vector<double>& xs = seriesValues(data, 0);
  const std::vector<double>& ys = seriesValues(data, 1, 0);
  const std::vector<double>* sizes = data.series.size() > 2 ? &data.series[2].values : nullptr;
  const Scale xScale = zeroBased(extentOf(xs).hi), yScale = zeroBased(extentOf(ys).hi);
  const Scale sizeScale = zeroBased(sizes ? extentOf(*sizes).hi : 1);
  const double largestRadius = 0.08 * std::min(a.width, a.height);
  openPlot(svg, a);
  if (grid && o.gridStyle != "none") horizontalGrid(svg, a.width, a.height);
  for (std::size_t j = 0; j < xs.size(); ++j) {
    const double size = sizes ? at(*sizes, j, 1) : 1;
    const std::string_view color = colorAt(colors, j);
    svg.open(SvgTag::kCircle)
        .num(SvgAttr::kCx, xs[j] / xScale.hi * a.width)
        .num(SvgAttr::kCy, yScale.y(at(ys, j), a.height))
        .num(SvgAttr::kR, std::max(3.0, size / sizeScale.hi * largestRadius))
        .color(SvgAttr::kFill, color)
        .color(SvgAttr::kStroke, color)
        .num(SvgAttr::kStrokeWidth, 1)
        .num(SvgAttr::kOpacity, 0.6)
        .close();
  }
  valueLabels(svg, yScale, a.height, axisLook(o));
  closePlot(svg);
}

}  // namespace vg
