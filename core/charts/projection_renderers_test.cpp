/*
 * Checks colour results of the 3-D charts and the filled map against exact strings. Two tables
 * call tintColor, shadeColor and mapFillColor directly. The map test goes from a JSON chart record
 * through drawChartSvg and searches the SVG text, so it also depends on the order and spacing of
 * the attributes.
 */
#include "core/charts/projection_renderers.h"

#include <gtest/gtest.h>

#include "core/charts/chart_types.h"
#include "core/charts/filled_map.h"

namespace vg {
namespace {

// Channels stop at 0 and 255 after the shift: #3b82f6 is 59, 130, 246, so its tinted blue of 306
// becomes 255.
TEST(Column3d, TintAndShade) {
  struct Case {
    const char* color;
    const char* tint;
    const char* shade;
  };
  for (const Case& c : std::vector<Case>{
           {"#3b82f6", "rgb(119,190,255)", "rgb(19,90,206)"},
           {"#fff", "rgb(60,75,255)", "rgb(0,0,215)"},  // "fff" is one number: 0x000fff
           {"#000000", "rgb(60,60,60)", "rgb(0,0,0)"},
           {"#12zz", "rgb(60,60,78)", "rgb(0,0,0)"},  // leading hex digits only
           {"steelblue", "steelblue", "steelblue"},
           {"rgb(1,2,3)", "rgb(1,2,3)", "rgb(1,2,3)"},
       }) {
    EXPECT_EQ(tintColor(c.color), c.tint) << c.color;
    EXPECT_EQ(shadeColor(c.color), c.shade) << c.color;
  }
}

// Halfway along the blue ramp each channel is the mean of its ends: (230 + 40) / 2 = 135 and (230
// + 100) / 2 = 165.
TEST(FilledMap, FillColourRampsAndClamps) {
  struct Case {
    double v, lo, hi;
    const char* scheme;
    const char* color;
  };
  for (const Case& c : std::vector<Case>{
           {0, 0, 20, "blue", "rgb(230,230,255)"},
           {10, 0, 20, "blue", "rgb(135,165,255)"},
           {20, 0, 20, "blue", "rgb(40,100,255)"},
           {20, 0, 20, "red", "rgb(255,50,20)"},
           {5, 5, 5, "blue", "rgb(135,165,255)"},   // no span: the middle
           {80, 0, 20, "blue", "rgb(0,0,255)"},     // beyond hi: channels stay in 0..255
           {-40, 0, 20, "red", "rgb(255,255,255)"},
       }) {
    EXPECT_EQ(mapFillColor(c.v, c.lo, c.hi, c.scheme), c.color) << c.v << " " << c.scheme;
  }
}

// With 10 and 20 the ramp runs from 0, not from the smallest value, so US at 10 gets the middle
// colour.
TEST(FilledMap, KeysColourCountriesAndMoveTheRange) {
  const Chart chart = chartFromJson(Json::parse(R"({"type": "filledMap", "id": "m1"})"));
  const std::string two = drawChartSvg(chart, ChartData{{"us", "DE"}, {{"S", {10, 20}}}}, 600, 340);
  EXPECT_NE(two.find(R"j(fill="rgb(135,165,255)" stroke="#0a1a2a" stroke-width="0.8" opacity="0.9"><title>US: 10)j"),
            std::string::npos)
      << two;
  EXPECT_NE(two.find(R"j(fill="rgb(40,100,255)" stroke="#0a1a2a" stroke-width="0.8" opacity="0.9"><title>DE: 20)j"),
            std::string::npos);
  EXPECT_NE(two.find("<title>FR</title>"), std::string::npos);
  // The 40 of XX stretches the ramp to 0..40: US drops to a quarter, 230 - 190 / 4 = 182.5,
  // written as 183, and DE to the middle.
  const std::string three = drawChartSvg(chart, ChartData{{"us", "DE", "XX"}, {{"S", {10, 20, 40}}}}, 600, 340);
  EXPECT_NE(three.find(R"j(fill="rgb(183,198,255)" stroke="#0a1a2a" stroke-width="0.8" opacity="0.9"><title>US: 10)j"),
            std::string::npos)
      << three;
  EXPECT_NE(three.find(R"j(fill="rgb(135,165,255)" stroke="#0a1a2a" stroke-width="0.8" opacity="0.9"><title>DE: 20)j"),
            std::string::npos);
  EXPECT_NE(three.find(">40</text>"), std::string::npos);
}

// The underscore introduces an escape, so it is escaped too; otherwise "a_" and "a_5f" could end
// up with one id.
TEST(FilledMap, GradientIdsCannotBreakTheReference) {
  EXPECT_EQ(mapGradientId("chart_1"), "cmap-grad-chart_5f1");
  EXPECT_EQ(mapGradientId("a) x\"<"), "cmap-grad-a_29_20x_22_3c");
  EXPECT_NE(mapGradientId("a_"), mapGradientId("a_5f"));
}

}  // namespace
}  // namespace vg
