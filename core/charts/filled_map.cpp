/*
 * Draws a fixed set of country outlines as SVG polygons coloured by value. A render call first
 * folds the chart's labels and first series into one table from upper-case code to value and takes
 * a lo..hi range from it. It then walks the outlines: a country whose code is in the table gets a
 * ramp colour, the others a flat dark fill. The legend comes last and takes its end colours from
 * the same ramp function and range, so it agrees with the polygons.
 */
#include "core/charts/filled_map.h"

#include <algorithm>
#include <cmath>
#include <map>

#include "core/charts/chart.h"
#include "core/charts/plot_area.h"
#include "core/support/js_number.h"

namespace vg {

using namespace plot;

namespace {

constexpr std::array<CountryShape, 22> kCountries = {{
    {"US", {{{80, 110}, {155, 110}, {155, 155}, {80, 155}}}},
    {"CA", {{{80, 70}, {155, 70}, {155, 110}, {80, 110}}}},
    {"MX", {{{95, 155}, {150, 155}, {140, 180}, {100, 180}}}},
    {"BR", {{{160, 195}, {215, 195}, {215, 255}, {160, 255}}}},
    {"AR", {{{160, 255}, {200, 255}, {195, 295}, {165, 295}}}},
    {"GB", {{{292, 82}, {300, 82}, {302, 95}, {290, 95}}}},
    {"FR", {{{300, 95}, {318, 95}, {318, 112}, {300, 112}}}},
    {"DE", {{{318, 82}, {335, 82}, {335, 100}, {318, 100}}}},
    {"IT", {{{315, 110}, {330, 110}, {333, 132}, {313, 128}}}},
    {"ES", {{{285, 108}, {305, 108}, {305, 124}, {285, 124}}}},
    {"RU", {{{345, 60}, {510, 60}, {510, 110}, {345, 110}}}},
    {"CN", {{{450, 110}, {510, 110}, {510, 165}, {450, 165}}}},
    {"IN", {{{430, 140}, {475, 140}, {470, 195}, {435, 190}}}},
    {"JP", {{{518, 105}, {530, 105}, {532, 130}, {516, 128}}}},
    {"AU", {{{470, 220}, {540, 220}, {540, 275}, {470, 275}}}},
    {"ZA", {{{325, 250}, {355, 250}, {352, 280}, {325, 280}}}},
    {"NG", {{{305, 195}, {325, 195}, {325, 218}, {305, 218}}}},
    {"EG", {{{340, 145}, {363, 145}, {363, 168}, {340, 168}}}},
    {"SA", {{{365, 148}, {400, 148}, {400, 180}, {365, 180}}}},
    {"TR", {{{345, 112}, {380, 112}, {380, 128}, {345, 128}}}},
    {"KR", {{{510, 112}, {522, 112}, {522, 128}, {510, 128}}}},
    {"ID", {{{475, 195}, {535, 195}, {535, 215}, {475, 215}}}},
}};

// Rounds before limiting, so a colour component is a whole number from 0 to 255.
int channel(double v) { return static_cast<int>(std::clamp(js::mathRound(v), 0.0, 255.0)); }

// Only the bytes a-z change, without regard to locale, so "us" matches "US" and the bytes of other
// characters pass through as they are.
std::string upper(std::string_view text) {
  std::string out(text);
  for (char& ch : out)
    if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 'a' + 'A');
  return out;
}

}  // namespace

std::span<const CountryShape> countryShapes() { return kCountries; }

std::string mapFillColor(double v, double lo, double hi, std::string_view scheme) {
  // An empty or reversed range would divide by zero or flip the ramp, so it takes the middle
  // colour: t = 0.5 gives rgb(255,140,125) in red and rgb(135,165,255) in blue.
  const double t = hi > lo ? (v - lo) / (hi - lo) : 0.5;
  int r, g, b;
  if (scheme == "red") {
    // One channel stays at 255 while the other two fall with t, so larger values look stronger:
    // red runs from rgb(255,230,230) to rgb(255,50,20).
    r = channel(255), g = channel(230 - 180 * t), b = channel(230 - 210 * t);
  } else {
    r = channel(230 - 190 * t), g = channel(230 - 130 * t), b = channel(255);
  }
  return "rgb(" + std::to_string(r) + "," + std::to_string(g) + "," + std::to_string(b) + ")";
}

std::string mapGradientId(std::string_view chartId) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out = "cmap-grad-";
  for (const char ch : chartId) {
    // The unsigned copy matters where char is signed: a byte above 127 would otherwise shift to a
    // negative index into kHex. "_" is escaped too, so "a_b" becomes "a_5fb" and two different ids
    // cannot end up the same.
    const auto byte = static_cast<unsigned char>(ch);
    if ((byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') || (byte >= '0' && byte <= '9') || byte == '-') {
      out += ch;
    } else {
      out += '_';
      out += kHex[byte >> 4];
      out += kHex[byte & 15];
    }
  }
  return out;
}

void renderFilledMap(SvgWriter& svg, const Chart& chart, const ChartData& data, double width, double height,
                     const ChartColors&) {
  const std::vector<double>& values = seriesValues(data, 0);
  std::map<std::string, double> keyed;
  // The shorter of the two lists sets the end, so a label without a value is left out. Labels that
  // differ only in case share a key and the last one wins: "us" 5 followed by "US" 7 leaves 7.
  for (std::size_t j = 0; j < data.labels.size() && j < values.size(); ++j) keyed[upper(data.labels[j])] = values[j];
  // The range starts at 0..1 and only widens, so values 20 and 80 give 0..80 and the 20 is
  // coloured at t = 0.25. Labels that match no outline still stretch it.
  double lo = 0, hi = 1;
  for (const auto& [key, v] : keyed) lo = std::min(lo, v), hi = std::max(hi, v);
  const std::string scheme = chart.mapColorScheme.value_or("") == "red" ? "red" : "blue";
  // The axes scale separately, so the map fills the drawing and may stretch: at width 1200 and
  // height 340 only x doubles.
  const double sx = width / 600, sy = height / 340;
  svg.open(SvgTag::kG).end();
  svg.open(SvgTag::kRect).num(SvgAttr::kX, 0).num(SvgAttr::kY, 0).num(SvgAttr::kWidth, width);
  svg.num(SvgAttr::kHeight, height).color(SvgAttr::kFill, "#1a2a3a").close();
  for (const CountryShape& country : kCountries) {
    const auto found = keyed.find(std::string(country.code));
    svg.open(SvgTag::kPolygon).beginList(SvgAttr::kPoints);
    for (const auto& [x, y] : country.outline) svg.point(x * sx, y * sy);
    svg.endList();
    svg.color(SvgAttr::kFill, found != keyed.end() ? mapFillColor(found->second, lo, hi, scheme) : "#2a3a4a");
    // Here end() finishes just the start tag, because the title has to be a child of the polygon
    // for viewers to show it as the country's tooltip.
    svg.color(SvgAttr::kStroke, "#0a1a2a").num(SvgAttr::kStrokeWidth, 0.8).num(SvgAttr::kOpacity, 0.9).end();
    svg.open(SvgTag::kTitle).end();
    std::string title(country.code);
    if (found != keyed.end()) title += ": " + plainNumber(found->second);
    svg.text(title);
    svg.closeTag(SvgTag::kTitle);
    svg.closeTag(SvgTag::kPolygon);
  }
  if (!keyed.empty()) {
    const std::string id = mapGradientId(chart.id);
    svg.open(SvgTag::kDefs).end();
    svg.open(SvgTag::kLinearGradient).attr(SvgAttr::kId, id).end();
    // Two stops are enough, because the ramp is linear in t and SVG blends linearly between stops.
    svg.open(SvgTag::kStop).attr(SvgAttr::kOffset, "0").color(SvgAttr::kStopColor, mapFillColor(lo, lo, hi, scheme));
    svg.close();
    svg.open(SvgTag::kStop).attr(SvgAttr::kOffset, "1").color(SvgAttr::kStopColor, mapFillColor(hi, lo, hi, scheme));
    svg.close();
    svg.closeTag(SvgTag::kLinearGradient);
    svg.closeTag(SvgTag::kDefs);
    svg.open(SvgTag::kRect).num(SvgAttr::kX, width - 80).num(SvgAttr::kY, height - 20).num(SvgAttr::kWidth, 60);
    svg.num(SvgAttr::kHeight, 8).num(SvgAttr::kRx, 2).attr(SvgAttr::kFill, "url(#" + id + ")").close();
    TextLook look;
    look.size = 8;
    look.fill = "#aaa";
    look.anchor = "start";
    text(svg, width - 80, height - 22, plainNumber(lo), look);
    look.anchor = "end";
    text(svg, width - 20, height - 22, plainNumber(hi), look);
  }
  svg.closeTag(SvgTag::kG);
}

}  // namespace vg
