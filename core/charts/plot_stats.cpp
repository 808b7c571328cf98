// Renderers of spreads and schedules: box plot, stock (candles), gantt and heatmap.
#include <algorithm>
#include <cmath>

#include "core/charts/plot_area.h"
#include "core/support/js_number.h"

namespace vg {

using namespace plot;

namespace {

struct BoxStats {
  double min = 0, q1 = 0, median = 0, q3 = 0, max = 0;
};

double medianOf(const double* sorted, std::size_t count) {
  if (count == 0) return 0;
  const std::size_t mid = count / 2;
  return count % 2 ? sorted[mid] : (sorted[mid - 1] + sorted[mid]) / 2;
}

BoxStats boxStats(std::vector<double> values) {
  BoxStats b;
  const std::size_t c = values.size();
  if (c == 0) return b;
  std::sort(values.begin(), values.end());
  b.min = values.front();
  b.max = values.back();
  b.median = medianOf(values.data(), c);
  // The halves leave out the middle value of an odd count.
  const std::size_t lower = c / 2, upperStart = (c + 1) / 2;
  b.q1 = lower ? medianOf(values.data(), lower) : b.median;
  b.q3 = c > upperStart ? medianOf(values.data() + upperStart, c - upperStart) : b.median;
  return b;
}

// Time labels of the gantt chart: thousands in the tick form, others as whole numbers.
std::string timeLabel(double v) {
  return v >= 1000 ? formatTickValue(v) : js::numberToString(js::mathRound(v));
}

}  // namespace

void renderBoxPlot(SvgWriter& svg, const ChartData& data, double width, double height, const ChartColors& colors,
                   bool grid, const ChartDrawOptions& o) {
  const Area a = plotArea(width, height);
  std::vector<BoxStats> stats;
  stats.reserve(data.series.size());
  Extent e;
  for (const ChartSeries& s : data.series) {
    stats.push_back(boxStats(s.values));
    e.add(stats.back().min);
    e.add(stats.back().max);
  }
  Scale scale{e.lo, e.hi};  // no 0 forced in: boxes of 100..110 fill the plot
  if (scale.span() == 0) scale.hi = scale.lo + 1;
  const double slot = a.width / static_cast<double>(stats.empty() ? 1 : stats.size());
  const double boxWidth = std::max(8.0, 0.5 * slot);
  openPlot(svg, a);
  if (grid && o.gridStyle != "none") horizontalGrid(svg, a.width, a.height);
  for (std::size_t i = 0; i < stats.size(); ++i) {
    const BoxStats& b = stats[i];
    const std::string_view color = colorAt(colors, i);
    const double cx = static_cast<double>(i) * slot + slot / 2, x = cx - boxWidth / 2;
    auto y = [&](double v) { return scale.y(v, a.height); };
    line(svg, cx, y(b.min), cx, y(b.q1), color, 1.5);
    line(svg, cx, y(b.q3), cx, y(b.max), color, 1.5);
    line(svg, cx - boxWidth / 4, y(b.min), cx + boxWidth / 4, y(b.min), color, 1.5);
    line(svg, cx - boxWidth / 4, y(b.max), cx + boxWidth / 4, y(b.max), color, 1.5);
    svg.open(SvgTag::kRect).num(SvgAttr::kX, x).num(SvgAttr::kY, y(b.q3)).num(SvgAttr::kWidth, boxWidth);
    svg.num(SvgAttr::kHeight, y(b.q1) - y(b.q3)).num(SvgAttr::kRx, 1).color(SvgAttr::kFill, color);
    svg.num(SvgAttr::kFillOpacity, 0.3).color(SvgAttr::kStroke, color).num(SvgAttr::kStrokeWidth, 1.5).close();
    line(svg, x, y(b.median), x + boxWidth, y(b.median), color, 2.5);
  }
  const TextLook axis = axisLook(o);
  valueLabels(svg, scale, a.height, axis);
  for (std::size_t i = 0; i < stats.size(); ++i) {
    std::string name = data.series[i].name;
    if (name.empty() && i < data.labels.size()) name = data.labels[i];
    if (name.empty()) name = std::to_string(i + 1);
    text(svg, static_cast<double>(i) * slot + slot / 2, a.height + 16, cut(name, 10), axis);
  }
  closePlot(svg);
}

void renderStockChart(SvgWriter& svg, const ChartData& data, double width, double height, const ChartColors&,
                      bool grid, const ChartDrawOptions& o) {
  const Area a = plotArea(width, height);
  const std::vector<double>& open = seriesValues(data, 0);
  auto listOf = [&](std::size_t i) -> const std::vector<double>* {
    return i < data.series.size() ? &data.series[i].values : nullptr;
  };
  const std::vector<double>*high = listOf(1), *low = listOf(2), *close = listOf(3);
  // A missing list, or a missing value within one, takes the open value.
  auto valueOf = [&](const std::vector<double>* list, std::size_t j) {
    return list && j < list->size() ? (*list)[j] : open[j];
  };
  Extent e = extentOf(open);
  for (const std::vector<double>* list : {high, low, close})
    if (list) {
      for (double v : *list) e.add(v);
    }
  const Scale scale = ranged(e.lo, e.hi);
  const double slot = a.width / static_cast<double>(open.empty() ? 1 : open.size());
  const double candle = std::max(3.0, 0.6 * slot);
  openPlot(svg, a);
  if (grid && o.gridStyle != "none") horizontalGrid(svg, a.width, a.height);
  for (std::size_t j = 0; j < open.size(); ++j) {
    const double o1 = open[j], h = valueOf(high, j), l = valueOf(low, j), c = valueOf(close, j);
    const std::string_view color = c >= o1 ? "#10b981" : "#f43f5e";
    const double cx = static_cast<double>(j) * slot + slot / 2;
    line(svg, cx, scale.y(h, a.height), cx, scale.y(l, a.height), color, 1);
    const double top = scale.y(std::max(o1, c), a.height);
    const double bodyHeight = std::max(1.0, scale.y(std::min(o1, c), a.height) - top);
    svg.open(SvgTag::kRect).num(SvgAttr::kX, cx - candle / 2).num(SvgAttr::kY, top).num(SvgAttr::kWidth, candle);
    svg.num(SvgAttr::kHeight, bodyHeight).num(SvgAttr::kRx, 0.5).color(SvgAttr::kFill, color);
    svg.num(SvgAttr::kOpacity, 0.9).close();
  }
  const TextLook axis = axisLook(o);
  valueLabels(svg, scale, a.height, axis);
  categoryLabels(svg, data.labels, a.height, axis,
                 [&](std::size_t j) { return static_cast<double>(j) * slot + slot / 2; });
  closePlot(svg);
}

void renderGanttChart(SvgWriter& svg, const ChartData& data, double width, double height, const ChartColors& colors,
                      bool grid, const ChartDrawOptions& o) {
  const Area a = plotArea(width, height);
  const std::vector<double>& starts = seriesValues(data, 0);
  const std::vector<double>* durations = data.series.size() > 1 ? &data.series[1].values : nullptr;
  auto duration = [&](std::size_t j) { return durations ? at(*durations, j, 1) : 1.0; };
  const std::size_t n = starts.size();
  Extent e;
  for (std::size_t j = 0; j < n; ++j) {
    e.add(starts[j]);
    e.add(starts[j] + duration(j));
  }
  const Scale scale = ranged(e.lo, e.hi);
  const double rowHeight = n ? std::min(a.height / static_cast<double>(n), 28.0) : 28;
  const double bottom = rowHeight * static_cast<double>(n);
  openPlot(svg, a);
  if (grid && o.gridStyle != "none") {
    for (int k = 1; k <= 5; ++k) line(svg, a.width * k / 5.0, 0, a.width * k / 5.0, bottom, "#333", 0.5);
  }
  const TextLook inside = onBarLook(9), beside = besideBarLook();
  for (std::size_t j = 0; j < n; ++j) {
    const double x = (starts[j] - scale.lo) / scale.span() * a.width;
    const double w = std::max(2.0, duration(j) / scale.span() * a.width);
    const double barHeight = 0.65 * rowHeight;
    const double middle = static_cast<double>(j) * rowHeight + rowHeight / 2;
    svg.open(SvgTag::kRect).num(SvgAttr::kX, x).num(SvgAttr::kY, middle - barHeight / 2).num(SvgAttr::kWidth, w);
    svg.num(SvgAttr::kHeight, barHeight).num(SvgAttr::kRx, 3).color(SvgAttr::kFill, colorAt(colors, j));
    svg.num(SvgAttr::kOpacity, 0.85).close();
    const bool named = j < data.labels.size() && !data.labels[j].empty();
    const std::string name = cut(named ? data.labels[j] : "Task " + std::to_string(j + 1), 16);
    if (w > 50) {
      text(svg, x + w / 2, middle, name, inside);
    } else {
      text(svg, x + w + 4, middle, name, beside);
    }
  }
  TextLook rowLabel = axisLook(o);
  rowLabel.anchor = "end";
  rowLabel.baseline = "middle";
  for (std::size_t j = 0; j < n; ++j) {
    const bool named = j < data.labels.size() && !data.labels[j].empty();
    text(svg, -4, static_cast<double>(j) * rowHeight + rowHeight / 2,
         cut(named ? data.labels[j] : std::to_string(j + 1), 10), rowLabel);
  }
  const TextLook timeLook;
  for (int k = 0; k <= 5; ++k)
    text(svg, a.width * k / 5.0, bottom + 14, timeLabel(scale.lo + scale.span() * k / 5.0), timeLook);
  closePlot(svg);
}

void renderHeatmap(SvgWriter& svg, const ChartData& data, double width, double height, const ChartColors&,
                   bool grid, const ChartDrawOptions&) {
  const Area a = plotArea(width, height);
  std::size_t columns = 1;
  for (const ChartSeries& s : data.series) columns = std::max(columns, s.values.size());
  const std::size_t rows = std::max<std::size_t>(1, data.series.size());
  const double cellWidth = a.width / static_cast<double>(columns);
  const double cellHeight = a.height / static_cast<double>(rows);
  const Extent e = extentOf(data.series);
  const Scale scale = ranged(e.lo, e.hi);
  const double middle = (scale.lo + scale.hi) / 2;
  const bool showValues = cellWidth > 25 && cellHeight > 12;
  TextLook valueLook;
  valueLook.size = std::min(9.0, cellHeight / 2);
  valueLook.baseline = "middle";
  openPlot(svg, a);
  for (std::size_t i = 0; i < data.series.size(); ++i) {
    const std::vector<double>& values = data.series[i].values;
    for (std::size_t j = 0; j < values.size(); ++j) {
      const double x = static_cast<double>(j) * cellWidth, y = static_cast<double>(i) * cellHeight;
      svg.open(SvgTag::kRect).num(SvgAttr::kX, x).num(SvgAttr::kY, y).num(SvgAttr::kWidth, cellWidth);
      svg.num(SvgAttr::kHeight, cellHeight).color(SvgAttr::kFill, heatColor(values[j], scale.lo, scale.hi));
      if (grid) svg.color(SvgAttr::kStroke, "#111").num(SvgAttr::kStrokeWidth, 0.5);
      svg.close();
      if (showValues) {
        valueLook.fill = values[j] > middle ? "#111" : "#eee";
        text(svg, x + cellWidth / 2, y + cellHeight / 2, formatTickValue(values[j]), valueLook);
      }
    }
  }
  TextLook small;
  small.size = 8;
  for (std::size_t j = 0; j < columns && j < data.labels.size(); ++j)
    text(svg, static_cast<double>(j) * cellWidth + cellWidth / 2, a.height + 14, cut(data.labels[j], 6), small);
  small.anchor = "end";
  small.baseline = "middle";
  for (std::size_t i = 0; i < data.series.size(); ++i)
    text(svg, -4, static_cast<double>(i) * cellHeight + cellHeight / 2, cut(data.series[i].name, 8), small);
  closePlot(svg);
}

}  // namespace vg
