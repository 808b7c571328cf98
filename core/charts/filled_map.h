// The filled map: 22 countries as four-point outlines on a 600 x 340 design canvas, each filled on a
// blue or red ramp by the value its code carries in the chart's labels and first series.
#pragma once

#include <array>
#include <span>
#include <string>
#include <string_view>

#include "core/charts/plot_renderers.h"

namespace vg {

struct Chart;

struct CountryShape {
  std::string_view code;
  std::array<std::array<double, 2>, 4> outline;  // x, y on the design canvas
};

std::span<const CountryShape> countryShapes();

// The colour of v on lo..hi ("red" or else blue), as "rgb(r,g,b)".
std::string mapFillColor(double v, double lo, double hi, std::string_view scheme);

// The legend gradient's identifier for a chart id: "cmap-grad-" and the id with every byte outside A-Z,
// a-z, 0-9 and "-" written as "_" and two hex digits, so no id can break the reference to it.
std::string mapGradientId(std::string_view chartId);

void renderFilledMap(SvgWriter& svg, const Chart& chart, const ChartData& data, double width, double height,
                     const ChartColors& colors);

}  // namespace vg
