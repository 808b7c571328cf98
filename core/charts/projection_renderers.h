// The 3-D chart types, drawn as flat projections: bars, columns, line ribbons, a tilted pie and a surface.
// None takes the grid switch: the value grid lines of the bar, column and line types are always drawn.
#pragma once

#include <string>
#include <string_view>

#include "core/charts/plot_renderers.h"

namespace vg {

// The lighter (every channel + 60) and darker (every channel - 40) variants of a "#" colour, as
// "rgb(r,g,b)": the hex digits after "#" are read as one number whose bits 16-23, 8-15 and 0-7 are red,
// green and blue. A colour not starting with "#" comes back unchanged.
std::string tintColor(std::string_view color);
std::string shadeColor(std::string_view color);

void renderBar3dChart(SvgWriter& svg, const ChartData& data, double width, double height,
                      const ChartColors& colors, bool grid, const ChartDrawOptions& options);
void renderColumn3dChart(SvgWriter& svg, const ChartData& data, double width, double height,
                         const ChartColors& colors, bool grid, const ChartDrawOptions& options);
void renderLine3dChart(SvgWriter& svg, const ChartData& data, double width, double height,
                       const ChartColors& colors, bool grid, const ChartDrawOptions& options);
void renderPie3dChart(SvgWriter& svg, const ChartData& data, double width, double height,
                      const ChartColors& colors, bool grid, const ChartDrawOptions& options);
void renderSurface3dChart(SvgWriter& svg, const ChartData& data, double width, double height,
                          const ChartColors& colors, bool grid, const ChartDrawOptions& options);

}  // namespace vg
