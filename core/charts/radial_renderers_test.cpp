/*
 * Tests the round charts at two levels. The wedge arithmetic and the gauge text are checked by
 * direct calls on tables of cases. The gauge needle, the treemap boxes and a smoke test of every
 * type listed there build a chart from JSON, draw it with drawChartSvg and search the resulting
 * SVG text.
 */
#include "core/charts/radial_renderers.h"

#include <gtest/gtest.h>

#include <regex>

#include "core/charts/chart_types.h"

namespace vg {
namespace {

// Each start is the previous start plus its sweep: 50, 30 and 20 sweep 180, 108 and 72, so they
// begin at -90, 90 and 198. A negative value sweeps like its absolute value.
TEST(WedgeSweeps, StartAtTheTopAndShareTheAbsoluteValues) {
  struct Case {
    std::vector<double> values;
    std::vector<WedgeSweep> expected;
  };
  const std::vector<Case> cases = {
      {{50, 30, 20}, {{-90, 180}, {90, 108}, {198, 72}}},
      {{10, -10}, {{-90, 180}, {90, 180}}},
      {{0, 7}, {{-90, 0}, {-90, 360}}},
      {{0, 0}, {{-90, 0}, {-90, 0}}},  // total 0 counts as 1: nothing sweeps
      {{}, {}},
  };
  for (const Case& c : cases) {
    const std::vector<WedgeSweep> got = wedgeSweeps(c.values);
    // Must stop the test on a mismatch, since the loop indexes both vectors by the same i.
    ASSERT_EQ(got.size(), c.expected.size());
    for (std::size_t i = 0; i < got.size(); ++i) {
      EXPECT_NEAR(got[i].start, c.expected[i].start, 1e-9) << i;
      EXPECT_NEAR(got[i].sweep, c.expected[i].sweep, 1e-9) << i;
    }
  }
}

// Exactly 180 is not large, and 359.9 is far outside the tolerance for a whole ring.
TEST(WedgeSweeps, LargeArcOnlyBeyondHalfAndWholeRingAtFullCircle) {
  struct Case {
    double sweep;
    bool large;
    bool whole;
  };
  for (const Case& c : std::vector<Case>{{179.9, false, false}, {180, false, false}, {180.1, true, false},
                                         {359.9, true, false}, {360, true, true}}) {
    EXPECT_EQ(isLargeArc(c.sweep), c.large) << c.sweep;
    EXPECT_EQ(isWholeRing(c.sweep), c.whole) << c.sweep;
  }
}

TEST(Gauge, ValueTextForms) {
  struct Case {
    double v;
    const char* text;
  };
  // 42.25 is exact in binary, so this case pins the tie rounding up to 42.3.
  for (const Case& c : std::vector<Case>{{150, "150"}, {2500, "2.5k"}, {42.25, "42.3"}, {42, "42"}, {-3.5, "-3.5"},
                                         {0, "0"}})
    EXPECT_EQ(gaugeValueText(c.v), c.text) << c.v;
}

TEST(Gauge, NeedleBeyondTheMaximumStopsAtTheEndOfTheScale) {
  const Chart chart = chartFromJson(Json::parse(R"({"type": "gauge"})"));
  const std::string svg = drawChartSvg(chart, ChartData{{}, {{"S", {150}}}}, 400, 300);
  // Centre (200, 180), radius 120: +150 degrees is 0.85 x 120 along (cos 150, sin 150).
  EXPECT_NE(svg.find("x1=\"200\" y1=\"180\" x2=\"111.67\" y2=\"231\""), std::string::npos) << svg;
  // Only the needle is held at the end of the scale; the text still shows the real value.
  EXPECT_NE(svg.find(">150</text>"), std::string::npos);
}

// The free area is 200 x 100. The 6 takes 0.6 of the width, 120; in the 80 x 100 left, 3 of the
// remaining 4 takes 75 of the height; the 1 gets the last 80 x 25. The input order 1, 6, 3 also
// checks the sorting.
TEST(Treemap, StripsOfSixThreeOne) {
  const Chart chart = chartFromJson(Json::parse(R"({"type": "treemap"})"));
  const std::string svg = drawChartSvg(chart, ChartData{{}, {{"S", {1, 6, 3}}}}, 210, 110);
  for (const char* box : {R"(x="5" y="5" width="120" height="100")", R"(x="125" y="5" width="80" height="75")",
                          R"(x="125" y="80" width="80" height="25")"})
    EXPECT_NE(svg.find(box), std::string::npos) << box << "\n" << svg;
}

// Two series make the sunburst take its two-ring branch. One matching shape is enough to pass, so
// this catches empty output, not wrong geometry.
TEST(RoundCharts, EveryRadialTypeDrawsSomething) {
  for (const char* type : {"pie", "donut", "radar", "radarFilled", "treemap", "sunburst", "gauge"}) {
    const Chart chart = chartFromJson(Json::parse(std::string(R"({"type": ")") + type + "\"}"));
    const std::string svg = drawChartSvg(chart, ChartData{{"a", "b"}, {{"S", {1, 2}}, {"T", {3, 4}}}}, 300, 200);
    EXPECT_TRUE(std::regex_search(svg, std::regex("<(path|circle|polygon|rect)"))) << type;
  }
}

}  // namespace
}  // namespace vg
