// Round renderers: pie, donut, radar, filled radar, sunburst and treemap.
#include "core/charts/radial_renderers.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <numeric>

#include "core/charts/plot_area.h"
#include "core/support/js_number.h"

namespace vg {

using namespace plot;

namespace {

constexpr double kDegree = std::numbers::pi / 180;

struct Point {
  double x = 0;
  double y = 0;
};

// The y axis points down, so a growing angle turns clockwise on screen. A negative r lands on the
// opposite side of the centre, which the radar relies on for negative values.
Point polar(double cx, double cy, double r, double degrees) {
  return {cx + r * std::cos(degrees * kDegree), cy + r * std::sin(degrees * kDegree)};
}

// The comparison is false for NaN, so NaN becomes 0 as well as negative sizes.
double nonNegative(double v) { return v > 0 ? v : 0; }

// Finishes an element that the caller has opened and given its geometry: any attribute list must
// be ended before this call, and no attribute can follow it, since it closes the element.
void filled(SvgWriter& svg, std::string_view color, double opacity) {
  svg.color(SvgAttr::kFill, color).num(SvgAttr::kOpacity, opacity);
  svg.color(SvgAttr::kStroke, "#111").num(SvgAttr::kStrokeWidth, 1).close();
}

// A wedge from the centre (cx, cy), radius r.
void wedge(SvgWriter& svg, double cx, double cy, double r, const WedgeSweep& w, std::string_view color,
           double opacity) {
  // A full turn needs a circle: the start and end points of its arc would coincide, and SVG draws
  // nothing for such an arc.
  if (isWholeRing(w.sweep)) {
    svg.open(SvgTag::kCircle).num(SvgAttr::kCx, cx).num(SvgAttr::kCy, cy).num(SvgAttr::kR, r);
  } else {
    // With centre (100, 100), r 50 and a wedge from -90 sweeping 90, a is (100, 50) and b is (150,
    // 100). The path goes from the centre to a, clockwise to b and back.
    const Point a = polar(cx, cy, r, w.start), b = polar(cx, cy, r, w.start + w.sweep);
    svg.open(SvgTag::kPath).beginList(SvgAttr::kD).command('M', cx, cy).command('L', a.x, a.y);
    svg.arc(r, r, isLargeArc(w.sweep), true, b.x, b.y).closePath().endList();
  }
  filled(svg, color, opacity);
}

// A ring segment between the radii inner and outer; a whole ring is two circles wound in opposite
// directions, so the hole stays unfilled.
void ringSegment(SvgWriter& svg, double cx, double cy, double inner, double outer, const WedgeSweep& w,
                 std::string_view color, double opacity) {
  svg.open(SvgTag::kPath).beginList(SvgAttr::kD);
  if (isWholeRing(w.sweep)) {
    // Each circle is made of two half arcs, top to bottom and back to the top, because a single
    // arc cannot end where it starts.
    svg.command('M', cx, cy - outer).arc(outer, outer, false, true, cx, cy + outer);
    svg.arc(outer, outer, false, true, cx, cy - outer).closePath();
    svg.command('M', cx, cy - inner).arc(inner, inner, false, false, cx, cy + inner);
    svg.arc(inner, inner, false, false, cx, cy - inner).closePath();
  } else {
    const double end = w.start + w.sweep;
    // The outline runs clockwise along the outer edge from a to b, straight in to c, back
    // counterclockwise along the inner edge to d, and closes to a. Both arcs span the same angle,
    // so they share the large-arc flag.
    const Point a = polar(cx, cy, outer, w.start), b = polar(cx, cy, outer, end);
    const Point c = polar(cx, cy, inner, end), d = polar(cx, cy, inner, w.start);
    const bool large = isLargeArc(w.sweep);
    svg.command('M', a.x, a.y).arc(outer, outer, large, true, b.x, b.y).command('L', c.x, c.y);
    svg.arc(inner, inner, large, false, d.x, d.y).closePath();
  }
  svg.endList();
  filled(svg, color, opacity);
}

TextLook wedgeLabelLook() {
  TextLook look;
  look.size = 10;
  look.fill = "white";
  look.weight = "bold";
  look.baseline = "middle";
  return look;
}

// The share label "50%" at radius r on the wedge's middle angle, when the rounded share is above 3.
void shareLabel(SvgWriter& svg, double cx, double cy, double r, const WedgeSweep& w) {
  // A sweep of 14.4 degrees is 4% and gets a label; 12 degrees rounds to 3 and gets none. Shares
  // are rounded one by one, so three equal wedges read 33% each and do not add up to 100.
  const double percent = js::mathRound(w.sweep / 360 * 100);
  if (!(percent > 3)) return;
  const Point p = polar(cx, cy, r, w.start + w.sweep / 2);
  text(svg, p.x, p.y, js::numberToString(percent) + "%", wedgeLabelLook());
}

// Draws only the first series. At 200 x 160 the outer radius is 80 - 30 = 50, the donut hole 27.5,
// and the labels sit at 38.75 for a donut or 32.5 for a pie. When the smaller side is 60 or less
// the radius is 0.
void roundChart(SvgWriter& svg, const ChartData& data, double width, double height, const ChartColors& colors,
                bool donut) {
  const double cx = width / 2, cy = height / 2;
  const double outer = nonNegative(std::min(width, height) / 2 - 30);
  const double inner = donut ? 0.55 * outer : 0;
  const std::vector<WedgeSweep> wedges = wedgeSweeps(seriesValues(data, 0));
  svg.open(SvgTag::kG).end();
  for (std::size_t j = 0; j < wedges.size(); ++j) {
    if (donut) {
      ringSegment(svg, cx, cy, inner, outer, wedges[j], colorAt(colors, j), 0.85);
    } else {
      wedge(svg, cx, cy, outer, wedges[j], colorAt(colors, j), 0.85);
    }
  }
  const double labelRadius = donut ? (outer + inner) / 2 : 0.65 * outer;
  // Labels come in a second pass, after all the wedges, so that no later wedge is painted over an
  // earlier label.
  for (const WedgeSweep& w : wedges) shareLabel(svg, cx, cy, labelRadius, w);
  svg.closeTag(SvgTag::kG);
}

// Each label is one axis, the first pointing up and the rest clockwise. The layers are painted in
// order: grid rings, spokes, series, labels. Series share one scale, so their shapes can be
// compared.
void radarChart(SvgWriter& svg, const ChartData& data, double width, double height, const ChartColors& colors,
                bool grid, const ChartDrawOptions& o, bool filledArea) {
  const double cx = width / 2, cy = height / 2;
  const double radius = nonNegative(std::min(width, height) / 2 - 40);
  // At least one axis, so the step below never divides by zero when there are no labels.
  const std::size_t n = std::max<std::size_t>(1, data.labels.size());
  const double step = 360.0 / static_cast<double>(n);
  auto angle = [&](std::size_t j) { return -90 + static_cast<double>(j) * step; };
  // Starting from 1 keeps the divisor positive for empty, zero or negative data, and leaves values
  // below 1 on a 0..1 scale: 0.5 alone reaches half the radius. Values beyond the last label are
  // not drawn but still count here.
  double largest = 1;
  for (const ChartSeries& s : data.series)
    for (double v : s.values) largest = std::max(largest, v);
  svg.open(SvgTag::kG).end();
  if (grid) {
    // Four rings at a quarter, half, three quarters and the full radius, each a polygon with its
    // corners on the axes.
    for (int k = 1; k <= 4; ++k) {
      svg.open(SvgTag::kPolygon).beginList(SvgAttr::kPoints);
      for (std::size_t j = 0; j < n; ++j) {
        const Point p = polar(cx, cy, radius * k / 4, angle(j));
        svg.point(p.x, p.y);
      }
      svg.endList().attr(SvgAttr::kFill, "none").color(SvgAttr::kStroke, "#333");
      svg.num(SvgAttr::kStrokeWidth, 0.5).close();
    }
  }
  // The spokes do not depend on the grid switch.
  for (std::size_t j = 0; j < n; ++j) {
    const Point p = polar(cx, cy, radius, angle(j));
    line(svg, cx, cy, p.x, p.y, "#333", 0.5);
  }
  for (std::size_t s = 0; s < data.series.size(); ++s) {
    const std::vector<double>& values = data.series[s].values;
    // Extra values without an axis are dropped, and a short series gives a polygon with fewer
    // corners. An empty series is skipped, while the others keep the colours of their own index.
    const std::size_t count = std::min(values.size(), n);
    if (count == 0) continue;
    const std::string_view color = colorAt(colors, s);
    svg.open(SvgTag::kPolygon).beginList(SvgAttr::kPoints);
    for (std::size_t j = 0; j < count; ++j) {
      // A negative value goes through the centre to the opposite side: with largest 10, -5 lies
      // half a radius away from its axis direction.
      const Point p = polar(cx, cy, values[j] / largest * radius, angle(j));
      svg.point(p.x, p.y);
    }
    svg.endList().color(SvgAttr::kFill, color).num(SvgAttr::kFillOpacity, filledArea ? 0.45 : 0.15);
    svg.color(SvgAttr::kStroke, color).num(SvgAttr::kStrokeWidth, 2).close();
    if (filledArea) continue;
    for (std::size_t j = 0; j < count; ++j) {
      const Point p = polar(cx, cy, values[j] / largest * radius, angle(j));
      svg.open(SvgTag::kCircle).num(SvgAttr::kCx, p.x).num(SvgAttr::kCy, p.y).num(SvgAttr::kR, 3);
      svg.color(SvgAttr::kFill, color).close();
    }
  }
  TextLook look;
  look.baseline = "middle";
  // axisLook replaces the whole look, so the baseline has to be set again after it.
  if (filledArea) look = axisLook(o), look.baseline = "middle";
  for (std::size_t j = 0; j < data.labels.size(); ++j) {
    const Point p = polar(cx, cy, radius + 14, angle(j));
    text(svg, p.x, p.y, cut(data.labels[j], 8), look);
  }
  svg.closeTag(SvgTag::kG);
}

}  // namespace

// The tolerance catches a sweep that rounding left a hair under 360, whose arc would otherwise
// have almost coinciding ends.
bool isWholeRing(double sweep) { return sweep >= 360 - 1e-9; }

// Values 3 and -1 have the total 4, giving sweeps of 270 and 90 that start at -90 and 180. Starts
// are not wrapped, so they can pass 180. A zero value keeps its entry with sweep 0, so index j
// still matches value j for the colours.
std::vector<WedgeSweep> wedgeSweeps(const std::vector<double>& values) {
  double total = 0;
  for (double v : values) total += std::fabs(v);
  // Avoids 0 / 0, which would turn every angle into NaN.
  if (total == 0) total = 1;
  std::vector<WedgeSweep> out;
  out.reserve(values.size());
  double start = -90;
  for (double v : values) {
    const double sweep = std::fabs(v) / total * 360;
    out.push_back({start, sweep});
    start += sweep;
  }
  return out;
}

void renderPieChart(SvgWriter& svg, const ChartData& data, double width, double height, const ChartColors& colors,
                    bool, const ChartDrawOptions&) {
  roundChart(svg, data, width, height, colors, false);
}

void renderDonutChart(SvgWriter& svg, const ChartData& data, double width, double height,
                      const ChartColors& colors, bool, const ChartDrawOptions&) {
  roundChart(svg, data, width, height, colors, true);
}

void renderRadarChart(SvgWriter& svg, const ChartData& data, double width, double height,
                      const ChartColors& colors, bool grid, const ChartDrawOptions& o) {
  radarChart(svg, data, width, height, colors, grid, o, false);
}

void renderFilledRadarChart(SvgWriter& svg, const ChartData& data, double width, double height,
                            const ChartColors& colors, bool grid, const ChartDrawOptions& o) {
  radarChart(svg, data, width, height, colors, grid, o, true);
}

// The two rings are computed independently: a segment of the outer ring is a share of the second
// series alone, not a part of the inner segment beside it. Series after the second are not drawn.
void renderSunburst(SvgWriter& svg, const ChartData& data, double width, double height, const ChartColors& colors,
                    bool, const ChartDrawOptions&) {
  const double cx = width / 2, cy = height / 2;
  const double outer = nonNegative(std::min(width, height) / 2 - 20);
  const double inner = 0.3 * outer;
  const std::vector<double>& first = seriesValues(data, 0);
  svg.open(SvgTag::kG).end();
  if (data.series.size() >= 2) {
    // At 240 x 240 outer is 100, inner 30 and middle 65, so the second ring spans 67 to 100 and
    // leaves a gap of 2. Its colour indexes continue after those of the first ring.
    const double middle = inner + (outer - inner) * 0.5;
    const std::vector<WedgeSweep> ring1 = wedgeSweeps(first);
    for (std::size_t j = 0; j < ring1.size(); ++j)
      ringSegment(svg, cx, cy, inner, middle, ring1[j], colorAt(colors, j), 0.85);
    const std::vector<WedgeSweep> ring2 = wedgeSweeps(data.series[1].values);
    for (std::size_t j = 0; j < ring2.size(); ++j)
      ringSegment(svg, cx, cy, middle + 2, outer, ring2[j], colorAt(colors, j + first.size()), 0.85);
    TextLook look;
    look.size = 10;
    look.weight = "bold";
    look.baseline = "middle";
    const double sum = std::accumulate(first.begin(), first.end(), 0.0);
    text(svg, cx, cy, js::toFixed(sum, 0), look);
  } else {
    const std::vector<WedgeSweep> ring = wedgeSweeps(first);
    for (std::size_t j = 0; j < ring.size(); ++j)
      ringSegment(svg, cx, cy, inner, outer, ring[j], colorAt(colors, j), 0.85);
  }
  svg.closeTag(SvgTag::kG);
}

// Cuts one strip per value off the free rectangle, across its longer side, largest value first.
// Values 3 and 1 at 110 x 60 start with 100 x 50 free: 3 takes 75 x 50, then 1 takes the remaining
// 25 x 50.
void renderTreemap(SvgWriter& svg, const ChartData& data, double width, double height, const ChartColors& colors,
                   bool, const ChartDrawOptions&) {
  const std::vector<double>& values = seriesValues(data, 0);
  // Sorting indexes instead of values keeps each box tied to its own colour and label; the stable
  // sort leaves equal values in data order.
  std::vector<std::size_t> order(values.size());
  std::iota(order.begin(), order.end(), std::size_t{0});
  std::stable_sort(order.begin(), order.end(),
                   [&](std::size_t a, std::size_t b) { return std::fabs(values[a]) > std::fabs(values[b]); });
  double left = 5, top = 5, freeWidth = width - 10, freeHeight = height - 10;
  double remaining = 0;
  for (double v : values) remaining += std::fabs(v);
  if (remaining == 0) remaining = 1;
  svg.open(SvgTag::kG).end();
  for (std::size_t j : order) {
    const double value = std::fabs(values[j]);
    // The share is of what is left, not of the total, because the free rectangle shrinks along
    // with remaining. That keeps each area proportional to its value.
    const double share = remaining > 0 ? value / remaining : 0;  // zeros left after the last value
    double x = left, y = top, w, h;
    if (freeWidth >= freeHeight) {
      const double size = freeWidth * share;
      // The drawn box is at least 1 wide so a tiny value stays visible, but left and freeWidth
      // move by the true size, so the layout does not drift.
      w = std::max(1.0, size);
      h = freeHeight;
      left += size;
      freeWidth -= size;
    } else {
      const double size = freeHeight * share;
      w = freeWidth;
      h = std::max(1.0, size);
      top += size;
      freeHeight -= size;
    }
    remaining -= value;
    // A chart under 10 wide or high makes the free size negative; the clamp keeps negative sizes
    // out of the rect.
    svg.open(SvgTag::kRect).num(SvgAttr::kX, x).num(SvgAttr::kY, y).num(SvgAttr::kWidth, nonNegative(w));
    svg.num(SvgAttr::kHeight, nonNegative(h)).num(SvgAttr::kRx, 2);
    filled(svg, colorAt(colors, j), 0.8);
    if (w > 30 && h > 14) {
      const std::string_view label = j < data.labels.size() ? std::string_view(data.labels[j]) : "";
      TextLook look;
      look.fill = "white";
      look.weight = "bold";
      look.baseline = "middle";
      // The text shrinks with the box: a height of 20 gives size 8, and from 27.5 up it stays at
      // 11.
      look.size = std::min(11.0, 0.4 * h);
      text(svg, x + w / 2, y + h / 2, label.empty() ? plainNumber(value) : cut(label, 10), look);
    }
  }
  svg.closeTag(SvgTag::kG);
}

}  // namespace vg
