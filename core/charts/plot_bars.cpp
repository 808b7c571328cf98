// Bar renderers: bar and column, the stacked bars, histogram, waterfall, funnel and combo charts.
#include <cmath>

#include "core/charts/plot_area.h"
#include "core/support/js_number.h"

namespace vg {

using namespace plot;

namespace {

void bar(SvgWriter& svg, double x, double y, double width, double height, std::string_view color, double radius,
         double opacity) {
  svg.open(SvgTag::kRect).num(SvgAttr::kX, x).num(SvgAttr::kY, y).num(SvgAttr::kWidth, width);
  // Only rx is set; SVG uses it for ry as well, so the corners are round.
  svg.num(SvgAttr::kHeight, height).num(SvgAttr::kRx, radius).color(SvgAttr::kFill, color);
  svg.num(SvgAttr::kOpacity, opacity).close();
}

// A count of 0 is treated as one slot, which avoids dividing by zero for a chart without labels.
double slotOf(double extent, std::size_t count) { return extent / static_cast<double>(count ? count : 1); }

}  // namespace

void renderBarChart(SvgWriter& svg, const ChartData& data, double width, double height, const ChartColors& colors,
                    bool grid, const ChartDrawOptions& o) {
  const Area a = plotArea(width, height, &o);
  // The series share one scale, so bar heights can be compared between them.
  const Scale scale = zeroBased(extentOf(data.series).hi);
  const double slot = slotOf(a.width, data.labels.size());
  const std::size_t m = data.series.size();
  // The series of a slot share 80% of it, and barX leaves 10% free on the left. With a slot of 50
  // and two series each bar is 20 wide, and series 1 at j = 3 starts at 150 + 5 + 20 = 175. The
  // minimum of 2 px keeps bars visible in crowded charts, where neighbours may then overlap.
  const double barWidth = m ? std::max(2.0, slot * 0.8 / static_cast<double>(m)) : 2;
  auto barX = [&](std::size_t s, std::size_t j) {
    return static_cast<double>(j) * slot + slot * 0.1 + static_cast<double>(s) * barWidth;
  };
  openPlot(svg, a);
  if (grid && o.gridStyle != "none") horizontalGrid(svg, a.width, a.height, o.gridStyle == "dashed");
  for (std::size_t s = 0; s < m; ++s) {
    const std::vector<double>& values = data.series[s].values;
    for (std::size_t j = 0; j < values.size(); ++j) {
      const double h = values[j] / scale.hi * a.height;
      // The scale starts at 0, so zero and negative values get no bar.
      if (h > 0) bar(svg, barX(s, j), a.height - h, barWidth, h, colorAt(colors, s), 1, 0.85);
    }
  }
  // Labels go in a second pass, after the last bar, so no bar is painted over them. A value
  // without a bar has its label 4 px above the baseline.
  if (o.showDataLabels) {
    const TextLook look = dataLabelLook(o);
    for (std::size_t s = 0; s < m; ++s) {
      const std::vector<double>& values = data.series[s].values;
      for (std::size_t j = 0; j < values.size(); ++j) {
        const double h = std::max(0.0, values[j] / scale.hi * a.height);
        text(svg, barX(s, j) + barWidth / 2, a.height - h - 4, plainNumber(values[j]), look);
      }
    }
  }
  // One look serves both axes with only the rotation changed in between, so each assignment has to
  // come before the call that uses it.
  TextLook axis = axisLook(o);
  axis.rotation = o.rotY;
  valueLabels(svg, scale, a.height, axis);
  axis.rotation = o.rotX;
  categoryLabels(svg, data.labels, a.height, axis,
                 [&](std::size_t j) { return static_cast<double>(j) * slot + slot / 2; });
  axisTitles(svg, a, o);
  closePlot(svg);
}

void renderStackedChart(SvgWriter& svg, const ChartData& data, double width, double height,
                        const ChartColors& colors, bool grid, const ChartDrawOptions& o, bool horizontal) {
  const Area a = plotArea(width, height);
  const std::size_t n = data.labels.size();
  std::vector<double> totals(n, 0.0);
  double largest = 0;
  for (std::size_t j = 0; j < n; ++j) {
    // Totals add magnitudes, so 30 and -20 make a stack of 50. A series shorter than the labels
    // counts as 0 for the rest. The drawing loops below use the same fabs and at(), which is why
    // the tallest stack fits the plot.
    for (const ChartSeries& s : data.series) totals[j] += std::fabs(at(s.values, j));
    largest = std::max(largest, totals[j]);
  }
  const Scale scale = zeroBased(largest);
  const TextLook axis = axisLook(o);
  openPlot(svg, a);
  if (!horizontal) {
    const double slot = slotOf(a.width, n);
    const double barWidth = std::max(2.0, 0.7 * slot);
    if (grid && o.gridStyle != "none") horizontalGrid(svg, a.width, a.height);
    for (std::size_t j = 0; j < n; ++j) {
      // Moves up from the baseline as segments are added, so series 0 is at the bottom. With
      // height 200 and a largest total of 50, a 30 covers 80..200 and a 20 on top of it covers
      // 0..80.
      double top = a.height;
      for (std::size_t s = 0; s < data.series.size(); ++s) {
        const double h = std::fabs(at(data.series[s].values, j)) / scale.hi * a.height;
        if (h <= 0) continue;
        top -= h;
        bar(svg, static_cast<double>(j) * slot + 0.15 * slot, top, barWidth, h, colorAt(colors, s), 1, 0.85);
      }
    }
    valueLabels(svg, scale, a.height, axis);
    categoryLabels(svg, data.labels, a.height, axis,
                   [&](std::size_t j) { return static_cast<double>(j) * slot + slot / 2; });
  } else {
    // The sideways layout swaps the axes: rows run down the plot in label order, and each stack
    // grows rightward from x = 0.
    const double band = slotOf(a.height, n);
    const double thickness = std::max(2.0, 0.7 * band);
    if (grid && o.gridStyle != "none") verticalGrid(svg, a.width, a.height);
    for (std::size_t j = 0; j < n; ++j) {
      double left = 0;
      for (std::size_t s = 0; s < data.series.size(); ++s) {
        const double w = std::fabs(at(data.series[s].values, j)) / scale.hi * a.width;
        if (w <= 0) continue;
        bar(svg, left, static_cast<double>(j) * band + 0.15 * band, w, thickness, colorAt(colors, s), 1, 0.85);
        left += w;
      }
    }
    TextLook rowLabel = axis;
    rowLabel.anchor = "end";
    rowLabel.baseline = "middle";
    for (std::size_t j = 0; j < n; ++j)
      text(svg, -4, static_cast<double>(j) * band + band / 2, cut(data.labels[j], 8), rowLabel);
  }
  closePlot(svg);
}

void renderHistogram(SvgWriter& svg, const ChartData& data, double width, double height, const ChartColors& colors,
                     bool grid, const ChartDrawOptions& o) {
  const Area a = plotArea(width, height);
  const std::vector<double>& values = seriesValues(data, 0);
  // The bin count is the square root of the number of values, rounded up and held to 3..20: 50
  // values give 8 bins, 1000 give 20, and an empty list still gives 3.
  const auto bins = static_cast<std::size_t>(
      std::clamp(std::ceil(std::sqrt(static_cast<double>(values.size()))), 3.0, 20.0));
  const Extent e = extentOf(values);
  // The range takes in 0 and 1 whatever the data, so values from 40 to 80 are binned over 0..80
  // and the lower bins stay empty.
  const Scale range = ranged(e.lo, e.hi);
  double binWidth = range.span() / static_cast<double>(bins);
  if (binWidth == 0) binWidth = 1;
  std::vector<double> counts(bins, 0.0);
  for (double v : values) {
    // Over 0..80 in 8 bins, 35 falls in bin 3. The largest value gives index 8, one past the end,
    // and is moved back into the last bin. The 1e9 limit comes before the cast because converting
    // a double too large for size_t is undefined.
    const double at = std::floor((v - range.lo) / binWidth);
    counts[at < 0 ? 0 : std::min(bins - 1, static_cast<std::size_t>(std::min(at, 1e9)))] += 1;
  }
  double largest = 0;
  for (double c : counts) largest = std::max(largest, c);
  const Scale scale = zeroBased(largest);
  const double slot = a.width / static_cast<double>(bins);
  openPlot(svg, a);
  if (grid && o.gridStyle != "none") horizontalGrid(svg, a.width, a.height);
  for (std::size_t i = 0; i < bins; ++i) {
    const double h = counts[i] / scale.hi * a.height;
    if (h <= 0) continue;
    svg.open(SvgTag::kRect).num(SvgAttr::kX, static_cast<double>(i) * slot).num(SvgAttr::kY, a.height - h);
    svg.num(SvgAttr::kWidth, slot).num(SvgAttr::kHeight, h).color(SvgAttr::kFill, colorAt(colors, 0));
    svg.num(SvgAttr::kOpacity, 0.85).color(SvgAttr::kStroke, "#111").num(SvgAttr::kStrokeWidth, 0.5).close();
  }
  const TextLook axis = axisLook(o);
  TextLook end = axis;
  end.anchor = "end";
  // Counts are labelled with whole numbers, where valueLabels would print decimals. For a largest
  // count of 7 the labels read 1, 3, 4, 6 and 7, so a label can be slightly off its line's exact
  // position.
  for (int k = 1; k <= 5; ++k) {
    const double y = a.height * (1 - k / 5.0);
    text(svg, -6, y + 3, js::numberToString(js::mathRound(scale.hi * k / 5.0)), end);
  }
  // The text sits at the middle of a bar but names the lower edge of its bin.
  for (std::size_t i = 0; i < bins; ++i)
    text(svg, static_cast<double>(i) * slot + slot / 2, a.height + 16,
         formatTickValue(range.lo + static_cast<double>(i) * binWidth), axis);
  closePlot(svg);
}

void renderWaterfallChart(SvgWriter& svg, const ChartData& data, double width, double height,
                          const ChartColors&, bool grid, const ChartDrawOptions& o) {
  const Area a = plotArea(width, height);
  const std::vector<double>& values = seriesValues(data, 0);
  std::vector<double> starts(values.size());
  Extent e;
  double total = 0;
  // Each bar starts where the running total stood before it: 100, -30, 50 gives starts 0, 100, 70
  // and a final total of 120. Both the starts and the final total enter the extent, so 0 is part
  // of the scale and no bar leaves the plot.
  for (std::size_t j = 0; j < values.size(); ++j) {
    starts[j] = total;
    e.add(total);
    total += values[j];
  }
  e.add(total);
  Scale scale{e.lo, e.hi};
  // No values, or only zeros, leave a range of 0..0, and scale.y divides by the span.
  if (scale.span() == 0) scale.hi = scale.lo + 1;
  // Slots are counted from the values here, not from the labels, so the bars fill the width even
  // when the two lists differ in length.
  const double slot = slotOf(a.width, values.size());
  const double barWidth = std::max(2.0, 0.7 * slot);
  auto barX = [&](std::size_t j) { return static_cast<double>(j) * slot + 0.15 * slot; };
  openPlot(svg, a);
  if (grid && o.gridStyle != "none") horizontalGrid(svg, a.width, a.height);
  for (std::size_t j = 0; j < values.size(); ++j) {
    const double end = starts[j] + values[j];
    // The upper edge belongs to the larger of start and end, so a falling step hangs down from the
    // previous total: -30 after 100 covers 100 down to 70.
    const double top = scale.y(std::max(starts[j], end), a.height);
    const double h = std::max(1.0, std::fabs(values[j]) / scale.span() * a.height);
    bar(svg, barX(j), top, barWidth, h, values[j] >= 0 ? "#10b981" : "#f43f5e", 1, 0.85);
    // The connector runs at the total after this bar, which is also the next bar's start, so it
    // joins the two edges. The last bar has nothing to join.
    if (j + 1 < values.size()) {
      const double y = scale.y(end, a.height);
      svg.open(SvgTag::kLine).num(SvgAttr::kX1, barX(j) + barWidth).num(SvgAttr::kY1, y);
      svg.num(SvgAttr::kX2, barX(j + 1)).num(SvgAttr::kY2, y).color(SvgAttr::kStroke, "#888");
      svg.num(SvgAttr::kStrokeWidth, 0.5).attr(SvgAttr::kStrokeDasharray, "2,2").close();
    }
  }
  // Without negative totals zero is the bottom edge of the plot, so the line is needed only when
  // the scale reaches below it.
  if (scale.lo < 0) {
    const double y = scale.y(0, a.height);
    svg.open(SvgTag::kLine).num(SvgAttr::kX1, 0).num(SvgAttr::kY1, y).num(SvgAttr::kX2, a.width);
    svg.num(SvgAttr::kY2, y).color(SvgAttr::kStroke, "#888").num(SvgAttr::kStrokeWidth, 1);
    svg.attr(SvgAttr::kStrokeDasharray, "3,3").close();
  }
  const TextLook axis = axisLook(o);
  valueLabels(svg, scale, a.height, axis);
  categoryLabels(svg, data.labels, a.height, axis,
                 [&](std::size_t j) { return static_cast<double>(j) * slot + slot / 2; });
  closePlot(svg);
}

void renderFunnelChart(SvgWriter& svg, const ChartData& data, double width, double height,
                       const ChartColors& colors, bool grid, const ChartDrawOptions& o) {
  const Area a = plotArea(width, height);
  const std::vector<double>& values = seriesValues(data, 0);
  const Scale scale = zeroBased(extentOf(values).hi);
  const double band = slotOf(a.height, values.size());
  openPlot(svg, a);
  // The bars are centred, so the grid is a single line down the middle.
  if (grid && o.gridStyle != "none") line(svg, a.width / 2, 0, a.width / 2, a.height, "#333", 0.5);
  const TextLook inside = onBarLook(10), beside = besideBarLook();
  for (std::size_t j = 0; j < values.size(); ++j) {
    // A negative value has width 0: no bar is drawn, and its number stands 6 px right of the
    // centre line.
    const double w = std::max(0.0, values[j] / scale.hi * a.width);
    const double top = static_cast<double>(j) * band;
    // Bars take 85% of their band and leave the gap below, so the text centres on the bar and not
    // on the band: with a band of 40 the bar is 34 high and the text sits 17 below its top.
    const double middle = top + 0.85 * band / 2;
    if (w > 0) bar(svg, (a.width - w) / 2, top, w, 0.85 * band, colorAt(colors, j), 2, 0.85);
    const bool named = j < data.labels.size() && !data.labels[j].empty();
    // A missing or empty label is replaced by the value, so each bar has some text on it.
    text(svg, a.width / 2, middle, named ? cut(data.labels[j], 12) : plainNumber(values[j]), inside);
    text(svg, (a.width + w) / 2 + 6, middle, formatTickValue(values[j]), beside);
  }
  closePlot(svg);
}

void renderComboChart(SvgWriter& svg, const ChartData& data, double width, double height, const ChartColors& colors,
                      bool grid, const ChartDrawOptions& o) {
  Area a = plotArea(width, height);
  a.width -= 30;  // room for the line's axis on the right
  const std::vector<double>& bars = seriesValues(data, 0);
  // With a single series the line falls back to series 0 and traces the bars' own values. Inside
  // this function the name also hides the line() helper.
  const std::vector<double>& line = seriesValues(data, 1, 0);
  // Bars and line are scaled apart, so bars up to 1000 and a line up to 5 both use the full
  // height.
  const Scale barScale = zeroBased(extentOf(bars).hi), lineScale = zeroBased(extentOf(line).hi);
  const double slot = slotOf(a.width, data.labels.size());
  const double barWidth = std::max(2.0, 0.6 * slot);
  const std::string_view barColor = colorAt(colors, 0);
  // The second colour comes only from the caller's list. With fewer than two colours the line
  // shares the bars' colour and does not take the default palette's next entry.
  const std::string_view lineColor = colors.size() > 1 ? std::string_view(colors[1]) : barColor;
  auto centre = [&](std::size_t j) { return static_cast<double>(j) * slot + slot / 2; };
  openPlot(svg, a);
  if (grid && o.gridStyle != "none") horizontalGrid(svg, a.width, a.height);
  for (std::size_t j = 0; j < bars.size(); ++j) {
    const double h = bars[j] / barScale.hi * a.height;
    if (h > 0) bar(svg, static_cast<double>(j) * slot + 0.2 * slot, a.height - h, barWidth, h, barColor, 1, 0.7);
  }
  if (!line.empty()) {
    svg.open(SvgTag::kPolyline).beginList(SvgAttr::kPoints);
    for (std::size_t j = 0; j < line.size(); ++j) svg.point(centre(j), lineScale.y(line[j], a.height));
    svg.endList().attr(SvgAttr::kFill, "none").color(SvgAttr::kStroke, lineColor);
    svg.num(SvgAttr::kStrokeWidth, 2.5).close();
    // The dots follow the polyline in a loop of their own, so they lie on top of it.
    for (std::size_t j = 0; j < line.size(); ++j) {
      svg.open(SvgTag::kCircle).num(SvgAttr::kCx, centre(j)).num(SvgAttr::kCy, lineScale.y(line[j], a.height));
      svg.num(SvgAttr::kR, 3.5).color(SvgAttr::kFill, lineColor).color(SvgAttr::kStroke, "#111");
      svg.num(SvgAttr::kStrokeWidth, 1).close();
    }
  }
  TextLook axis = axisLook(o);
  TextLook left = axis;
  // Each axis takes the colour of the marks it measures, which tells the reader which scale
  // belongs to which.
  left.fill = barColor;
  valueLabels(svg, barScale, a.height, left);
  // With one series both scales are equal, and a right axis would only repeat the left one.
  if (data.series.size() >= 2) {
    TextLook right = axis;
    right.fill = lineColor;
    right.anchor = "start";
    for (int k = 1; k <= 5; ++k)
      text(svg, a.width + 6, a.height * (1 - k / 5.0) + 3, formatTickValue(lineScale.hi * k / 5.0), right);
  }
  // The same centre function places the line's points and the labels, so each label sits under its
  // point.
  categoryLabels(svg, data.labels, a.height, axis, centre);
  closePlot(svg);
}

}  // namespace vg
