#include "core/charts/plot_renderers.h"

#include <gtest/gtest.h>

#include "core/charts/chart_types.h"

namespace vg {
namespace {

// Expected texts from Node: (v / 1000).toFixed(1) + "k" for v >= 1000, v.toFixed(1) below 10, else
// v.toFixed(0).
TEST(PlotRenderers, FormatTickValue) {
  const std::vector<std::pair<double, const char*>> cases = {
      {2500, "2.5k"}, {1500, "1.5k"}, {1000, "1.0k"}, {999.5, "1000"}, {12.6, "13"},   {10, "10"},
      {9.5, "9.5"},   {7, "7.0"},     {0, "0.0"},     {-2500, "-2500.0"}, {0.25, "0.3"}, {1234567, "1234.6k"},
      {9.96, "10.0"},
  };
  for (const auto& [v, text] : cases) EXPECT_EQ(formatTickValue(v), text) << v;
}

// Expected colours worked by hand from the blue-yellow-red ramp (Math.round halves up).
TEST(PlotRenderers, HeatColor) {
  const std::vector<std::tuple<double, double, double, const char*>> cases = {
      {0, 0, 10, "rgb(50,50,200)"},    {2.5, 0, 10, "rgb(153,128,125)"}, {5, 0, 10, "rgb(255,205,50)"},
      {7.5, 0, 10, "rgb(255,128,25)"}, {10, 0, 10, "rgb(255,50,0)"},     {3, 3, 3, "rgb(50,50,200)"},
  };
  for (const auto& [v, lo, hi, color] : cases) EXPECT_EQ(heatColor(v, lo, hi), color) << v;
}

TEST(ChartTypes, EveryKeyOnceWithItsRenderer) {
  const char* keys[] = {"bar",     "column",   "line",     "area",     "pie",      "scatter",     "radar",
                        "histogram", "waterfall", "bubble", "funnel",  "combo",    "boxplot",     "stock",
                        "treemap", "sunburst", "heatmap",  "bar3d",    "pie3d",    "surface3d",   "gauge",
                        "gantt",   "donut",    "columnStacked", "barStacked", "radarFilled", "column3d",
                        "line3d",  "filledMap"};
  EXPECT_EQ(chartTypes().size(), std::size(keys));
  for (const char* key : keys) EXPECT_NE(findChartType(key), nullptr) << key;
  EXPECT_EQ(findChartType("Bar"), nullptr);
  EXPECT_EQ(findChartType("bar")->render, findChartType("column")->render);
}

TEST(ChartTypes, OptionsReducedToWhatTheTypeTakes) {
  Chart chart;
  chart.showGridLines = true;
  chart.gridLineStyle = "dashed";
  chart.axisLabelFontSize = 12;
  chart.axisLabelColor = "url(#x)";
  chart.xAxisLabelRotation = 45;
  chart.showDataLabels = true;
  chart.xAxisTitle = "X";
  const ChartDrawOptions bar = chartDrawOptions(chart, findChartType("bar")->options);
  EXPECT_EQ(bar.gridStyle, "dashed");
  EXPECT_EQ(bar.axisSize, 12);
  EXPECT_EQ(bar.axisColor, "#888");  // a colour that cannot be drawn
  EXPECT_EQ(bar.rotX, 45);
  EXPECT_TRUE(bar.showDataLabels);
  EXPECT_EQ(bar.xAxisTitle, "X");
  const ChartDrawOptions line = chartDrawOptions(chart, findChartType("line")->options);
  EXPECT_EQ(line.rotX, 0);
  EXPECT_EQ(line.gridStyle, "dashed");
  const ChartDrawOptions stacked = chartDrawOptions(chart, findChartType("columnStacked")->options);
  EXPECT_EQ(stacked.gridStyle, "solid");
  EXPECT_EQ(stacked.axisSize, 12);
  EXPECT_FALSE(stacked.showDataLabels);
  EXPECT_FALSE(stacked.xAxisTitle);
  chart.gridLineStyle.reset();
  chart.showGridLines = false;
  EXPECT_EQ(chartDrawOptions(chart, kOptAll).gridStyle, "none");
}

// The drawing's geometry where a slip would not show as a broken picture.
TEST(PlotRenderers, EdgeGeometry) {
  struct Case {
    const char* what;
    const char* type;
    ChartData data;
    std::vector<std::string> expected;  // pieces of the drawing
    std::vector<std::string> absent;
  };
  const std::vector<Case> cases = {
      {"all values 0 or below: scale 0..1 and no bar", "bar", {{"a", "b"}, {{"S", {0, -3}}}},
       {">0.2<", ">0.4<", ">0.6<", ">0.8<", ">1.0<"}, {"<rect"}},
      {"one label: the points sit in the middle", "line", {{"x"}, {{"S", {4}}, {"T", {2}}}},
       {"points=\"165,0\"", "points=\"165,110\""}, {}},
      {"waterfall 10, -4, 6 spans 0..12 with connectors at 10 and 6", "waterfall", {{}, {{"S", {10, -4, 6}}}},
       {"y=\"36.67\" width=\"77\" height=\"183.33\" rx=\"1\" fill=\"#10b981\"",
        "y=\"36.67\" width=\"77\" height=\"73.33\" rx=\"1\" fill=\"#f43f5e\"", "y1=\"36.67\" x2=\"126.5\" y2=\"36.67\"",
        "y1=\"110\" x2=\"236.5\" y2=\"110\"", ">12<"},
       {"3,3"}},
      {"box plot quartiles of 1..5: 1.5, 3, 4.5 on the 1..5 scale", "boxplot", {{}, {{"S", {5, 1, 4, 2, 3}}}},
       // y of 4.5 = 220 - 3.5/4 x 220; the box runs to y of 1.5; the median at y of 3.
       {"y=\"27.5\" width=\"165\" height=\"165\"", "y1=\"110\" x2=\"247.5\" y2=\"110\""}, {}},
      {"histogram of 1,000 values: 20 bins", "histogram", {{}, {{"S", std::vector<double>(1000, 1)}}},
       {"x=\"313.5\" y=\"0\" width=\"16.5\""}, {"x=\"330\""}},
  };
  for (const Case& c : cases) {
    Chart chart;
    chart.type = c.type;
    chart.showGridLines = false;
    const std::string svg = drawChartSvg(chart, c.data, 400, 280);
    for (const std::string& piece : c.expected) EXPECT_NE(svg.find(piece), std::string::npos) << c.what << ": " << piece << "\n" << svg;
    for (const std::string& piece : c.absent) EXPECT_EQ(svg.find(piece), std::string::npos) << c.what << ": " << piece;
  }
}

TEST(PlotRenderers, CategoryLabelsCloserThanAPixelAreThinned) {
  ChartData data;
  data.series.push_back({"S", {}});
  for (int j = 0; j < 1000; ++j) {
    data.labels.push_back("L" + std::to_string(j));
    data.series[0].values.push_back(1);
  }
  Chart chart;
  chart.type = "bar";
  // 1,000 slots of 0.33 px: every fourth label is drawn.
  const std::string svg = drawChartSvg(chart, data, 400, 280);
  for (const char* shown : {">L0<", ">L4<", ">L996<"}) EXPECT_NE(svg.find(shown), std::string::npos) << shown;
  for (const char* thinned : {">L1<", ">L3<", ">L999<"}) EXPECT_EQ(svg.find(thinned), std::string::npos) << thinned;
  // At a pixel apart every label is drawn.
  data.labels.resize(330);
  data.series[0].values.resize(330);
  const std::string wide = drawChartSvg(chart, data, 400, 280);
  for (const char* shown : {">L1<", ">L329<"}) EXPECT_NE(wide.find(shown), std::string::npos) << shown;
}

}  // namespace
}  // namespace vg
