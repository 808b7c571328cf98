// Renderers of the round charts: pie, donut, radar and filled radar, sunburst, treemap, and the gauge.
// Angles are screen angles in degrees: 0 points right and they grow clockwise (y grows downward), so -90
// points straight up. Wedges and ring segments follow each other clockwise from -90; a value's sweep is
// |v| / (sum of |v| of its ring, 1 when 0) x 360, and a sweep over 180 is drawn as the large arc. Same
// contract as the plot renderers: pure functions of the data, the size, the colours and the options.
#pragma once

#include <vector>

#include "core/charts/plot_renderers.h"

namespace vg {

struct Chart;

struct WedgeSweep {
  double start = 0;  // degrees
  double sweep = 0;  // degrees, 0..360
};

// The wedges of one ring for `values`, in order.
std::vector<WedgeSweep> wedgeSweeps(const std::vector<double>& values);
// Whether an arc of `sweep` degrees is drawn as the large arc.
inline bool isLargeArc(double sweep) { return sweep > 180; }
// Whether a wedge fills its whole ring (drawn as a full disc or ring).
bool isWholeRing(double sweep);

void renderPieChart(SvgWriter& svg, const ChartData& data, double width, double height, const ChartColors& colors,
                    bool grid, const ChartDrawOptions& options);
void renderDonutChart(SvgWriter& svg, const ChartData& data, double width, double height,
                      const ChartColors& colors, bool grid, const ChartDrawOptions& options);
void renderRadarChart(SvgWriter& svg, const ChartData& data, double width, double height,
                      const ChartColors& colors, bool grid, const ChartDrawOptions& options);
void renderFilledRadarChart(SvgWriter& svg, const ChartData& data, double width, double height,
                            const ChartColors& colors, bool grid, const ChartDrawOptions& options);
void renderSunburst(SvgWriter& svg, const ChartData& data, double width, double height, const ChartColors& colors,
                    bool grid, const ChartDrawOptions& options);
void renderTreemap(SvgWriter& svg, const ChartData& data, double width, double height, const ChartColors& colors,
                   bool grid, const ChartDrawOptions& options);

// The gauge reads gaugeMin, gaugeMax and gaugeZones from the chart record.
void renderGauge(SvgWriter& svg, const Chart& chart, const ChartData& data, double width, double height,
                 const ChartColors& colors);
// The gauge's value text: 1000 or more in the tick form ("2.5k"), whole numbers as they are, others with
// one decimal.
std::string gaugeValueText(double v);

}  // namespace vg
