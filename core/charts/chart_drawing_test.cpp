// drawChart through the registry: the drawing follows the current cells, unknown ids and bad sizes.
#include "core/charts/chart_drawing.h"

#include <gtest/gtest.h>

#include "core/model/addressing.h"
#include "core/support/clock.h"

namespace vg {
namespace {

struct Drawing {
  FakeClock clock{1'700'000'000'000};
  WorkbookStore store{clock};
  MethodRegistry registry;
  Drawing() { installChartDrawingMethods(registry, store); }
  MethodResult draw(const Json& params) {
    MethodResult out = MethodResult::failure("no reply");
    registry.call("drawChart", params, [&](MethodResult r) { out = std::move(r); });
    return out;
  }
  void addChart(const char* range) {
    store.addChart({{"id", "c1"},
                    {"type", "column"},
                    {"dataRanges", Json::array({cellRangeToJson(*parseA1Range(range))})},
                    {"position", {{"x", 0}, {"y", 0}}},
                    {"size", {{"width", 400}, {"height", 280}}}});
  }
};

TEST(DrawChart, FollowsTheCurrentCells) {
  Drawing d;
  d.store.setCellValue(0, 0, "4");
  d.store.setCellValue(1, 0, "=A1*2");
  d.addChart("A1:A2");
  const Json params = {{"id", "c1"}, {"width", 400}, {"height", 280}};
  MethodResult first = d.draw(params);
  ASSERT_TRUE(first.ok) << first.error;
  const std::string svg = first.value["svg"];
  // 8 is the largest value: its bar fills the plot, the 4 half of it.
  EXPECT_NE(svg.find(R"(y="0" width="132" height="220")"), std::string::npos) << svg;
  EXPECT_NE(svg.find(R"(y="110" width="132" height="110")"), std::string::npos) << svg;
  d.store.setCellValue(0, 0, "1");
  const std::string after = d.draw(params).value["svg"];
  EXPECT_NE(after.find(R"(y="0" width="132" height="220")"), std::string::npos) << after;
  EXPECT_NE(after.find(R"(y="110" width="132" height="110")"), std::string::npos) << after;  // 1 of 2
  EXPECT_NE(after.find(">0.4<"), std::string::npos);
}

TEST(DrawChart, UnknownIdsRangesTooLargeAndBadSizes) {
  Drawing d;
  EXPECT_EQ(d.draw({{"id", "none"}, {"width", 10}, {"height", 10}}).value, Json({{"svg", nullptr}}));
  d.addChart("A1:Z10000");
  const std::string svg = d.draw({{"id", "c1"}, {"width", 300}, {"height", 200}}).value["svg"];
  EXPECT_NE(svg.find(">Chart range too large<"), std::string::npos) << svg;
  EXPECT_EQ(d.draw({{"id", "c1"}, {"width", -1}, {"height", 200}}).error, "width must be a number from 0 to 10000");
  EXPECT_EQ(d.draw({{"id", 1}, {"width", 1}, {"height", 1}}).error, "id must be a text");
}

}  // namespace
}  // namespace vg
