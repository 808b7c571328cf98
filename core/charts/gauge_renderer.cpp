// The gauge: a 300-degree band over the top with its zones, ticks, a needle and the value.
#include <algorithm>
#include <cmath>
#include <numbers>

#include "core/charts/chart.h"
#include "core/charts/plot_area.h"
#include "core/charts/radial_renderers.h"
#include "core/support/js_number.h"

namespace vg {

using namespace plot;

namespace {

constexpr double kDegree = std::numbers::pi / 180;
constexpr double kBand = 7;  // half the band's thickness

// Angle 0 points right, and since y grows downward in SVG, positive angles turn clockwise: 90 is
// straight down.
double xAt(double cx, double r, double degrees) { return cx + r * std::cos(degrees * kDegree); }
double yAt(double cy, double r, double degrees) { return cy + r * std::sin(degrees * kDegree); }

// The band between the angles from and to (degrees, from <= to).
void bandSegment(SvgWriter& svg, double cx, double cy, double r, double from, double to) {
  // Two points on a circle are joined by a short and a long arc, and this flag tells SVG which to
  // draw. The outline runs along the outer arc, steps inward and returns along the inner arc with
  // the opposite sweep.
  const bool large = isLargeArc(to - from);
  const double outer = r + kBand, inner = std::max(0.0, r - kBand);
  // The path element is left open after its outline, so the caller must add fill or stroke and
  // then close it.
  svg.open(SvgTag::kPath).beginList(SvgAttr::kD);
  svg.command('M', xAt(cx, outer, from), yAt(cy, outer, from));
  svg.arc(outer, outer, large, true, xAt(cx, outer, to), yAt(cy, outer, to));
  svg.command('L', xAt(cx, inner, to), yAt(cy, inner, to));
  svg.arc(inner, inner, large, false, xAt(cx, inner, from), yAt(cy, inner, from)).closePath().endList();
}

std::string tickText(double v) {
  return v >= 1000 ? formatTickValue(v) : js::numberToString(js::mathRound(v));
}

}  // namespace

// From 1000 the short form is used, whole numbers stay bare and the rest get one decimal: 1500
// gives "1.5k", 42 gives "42" and 42.37 gives "42.4".
std::string gaugeValueText(double v) {
  if (v >= 1000) return formatTickValue(v);
  if (v == std::trunc(v)) return js::numberToString(v);
  return js::toFixed(v, 1);
}

void renderGauge(SvgWriter& svg, const Chart& chart, const ChartData& data, double width, double height,
                 const ChartColors&) {
  const double lo = std::isfinite(chart.gaugeMin) ? chart.gaugeMin : 0;
  const double hi = std::isfinite(chart.gaugeMax) ? chart.gaugeMax : 100;
  // The span is negative when the minimum exceeds the maximum, and the dial then simply runs
  // backwards. Only a zero or overflowing span is replaced, as angleOf divides by it.
  double span = hi - lo;
  if (span == 0 || !std::isfinite(span)) span = 1;
  const std::vector<double>& values = seriesValues(data, 0);
  const double value = values.empty() ? 0 : values.front();
  const double cx = width / 2, cy = 0.6 * height;
  const double r = 0.4 * std::min(width, height);
  auto angleOf = [&](double v) {
    // std::clamp needs its bounds in order, hence the min and max for a reversed dial. On 0..100,
    // 25 lands at -75 degrees and 140 stops at 150.
    const double clamped = std::clamp(v, std::min(lo, hi), std::max(lo, hi));
    return -150 + (clamped - lo) / span * 300;
  };
  svg.open(SvgTag::kG).end();
  std::vector<GaugeZone> defaults;
  // A list that is present but empty draws no zones; the defaults step in only when the option is
  // unset. They are declared outside the branch because zones goes on pointing at them.
  const std::vector<GaugeZone>* zones = chart.gaugeZones ? &*chart.gaugeZones : nullptr;
  if (!zones) {
    defaults = {{lo, lo + 0.33 * span, "#10b981"},
                {lo + 0.33 * span, lo + 0.66 * span, "#f59e0b"},
                {lo + 0.66 * span, hi, "#f43f5e"}};
    zones = &defaults;
  }
  const std::size_t zoneCount = std::min(zones->size(), kMaxGaugeZones);
  for (std::size_t i = 0; i < zoneCount; ++i) {
    const GaugeZone& zone = (*zones)[i];
    const double a = angleOf(zone.from), b = angleOf(zone.to);
    // bandSegment needs from <= to, which a reversed dial or a zone with swapped ends would break.
    bandSegment(svg, cx, cy, r, std::min(a, b), std::max(a, b));
    svg.color(SvgAttr::kFill, zone.color).num(SvgAttr::kOpacity, 0.5).close();
  }
  bandSegment(svg, cx, cy, r, -150, 150);
  svg.attr(SvgAttr::kFill, "none").color(SvgAttr::kStroke, "#333").num(SvgAttr::kStrokeWidth, 1).close();
  TextLook tick;
  tick.size = 8;
  tick.baseline = "middle";
  // Six ticks stand 60 degrees apart: on 0..100, k = 2 is labelled 40 at -30 degrees.
  for (int k = 0; k <= 5; ++k) {
    const double v = lo + span * k / 5;
    const double a = -150 + 300.0 * k / 5;
    line(svg, xAt(cx, r + 10, a), yAt(cy, r + 10, a), xAt(cx, r + 16, a), yAt(cy, r + 16, a), "#888", 1);
    text(svg, xAt(cx, r + 24, a), yAt(cy, r + 24, a), tickText(v), tick);
  }
  // The needle stops at the end of the dial while the text below shows the value unclamped, so 140
  // on 0..100 still reads "140".
  const double needle = angleOf(value);
  svg.open(SvgTag::kLine).num(SvgAttr::kX1, cx).num(SvgAttr::kY1, cy);
  svg.num(SvgAttr::kX2, xAt(cx, 0.85 * r, needle)).num(SvgAttr::kY2, yAt(cy, 0.85 * r, needle));
  svg.color(SvgAttr::kStroke, "#ccc").num(SvgAttr::kStrokeWidth, 2.5).attr(SvgAttr::kStrokeLinecap, "round").close();
  svg.open(SvgTag::kCircle).num(SvgAttr::kCx, cx).num(SvgAttr::kCy, cy).num(SvgAttr::kR, 5);
  svg.color(SvgAttr::kFill, "#ccc").close();
  TextLook big;
  big.size = 16;
  big.weight = "bold";
  big.fill = "#ccc";
  big.baseline = "middle";
  text(svg, cx, cy + 0.35 * r, gaugeValueText(value), big);
  svg.closeTag(SvgTag::kG);
}

}  // namespace vg
