#include "core/charts/sparkline.h"

#include <gtest/gtest.h>

#include <cmath>
#include <regex>

namespace vg {
namespace {

std::size_t countOf(const std::string& text, const std::string& pattern) {
  const std::regex re(pattern);
  return static_cast<std::size_t>(std::distance(std::sregex_iterator(text.begin(), text.end(), re),
                                                std::sregex_iterator()));
}

std::string valuesJson(std::size_t n) {
  std::string out = R"({"values":[)";
  for (std::size_t i = 0; i < n; ++i) out += (i ? ",1" : "1");
  return out + "]}";
}

TEST(SparklinePayload, ReadsBoundedAndForgiving) {
  struct Case {
    std::string payload;
    bool readable;
    std::vector<double> values;
    const char* type;
    const char* color;
  };
  const std::vector<Case> cases = {
      {R"({"values":[3,0,7],"type":"bar","color":"#ef4444"})", true, {3, 0, 7}, "bar", "#ef4444"},
      {R"({"values":[1,"x",null,true,1e400,-2]})", true, {1, 0, 0, 0, 0, -2}, "line", "#16a06d"},
      {R"j({"values":[],"type":5,"color":"url(#a)"})j", true, {}, "line", "#16a06d"},
      {R"({not json)", false, {}, "", ""},
      {R"([1,2,3])", false, {}, "", ""},
      {R"({"type":"bar"})", false, {}, "", ""},
      {R"({"values":"1,2"})", false, {}, "", ""},
      {valuesJson(100'000), true, std::vector<double>(100'000, 1), "line", "#16a06d"},
      {valuesJson(100'001), false, {}, "", ""},
  };
  for (const Case& c : cases) {
    const std::optional<SparklineData> data = readSparkline(c.payload);
    ASSERT_EQ(data.has_value(), c.readable) << c.payload.substr(0, 60);
    if (!data) continue;
    EXPECT_EQ(data->values, c.values) << c.payload.substr(0, 60);
    EXPECT_EQ(data->type, c.type);
    EXPECT_EQ(data->color, c.color);
  }
}

// SPARKLINE's own compact text is read by a direct reader, everything else by the general JSON reader:
// the same entries must give the same numbers (bit for bit) either way, and broken literals none.
TEST(SparklinePayload, CompactAndSpacedTextsReadAlike) {
  struct Case {
    const char* literal;
    std::optional<double> value;  // none: not JSON, the cell stays blank
  };
  const std::vector<Case> cases = {
      {"12", 12},
      {"-0", -0.0},
      {"0", 0.0},
      {"-0.0", -0.0},
      {"0.1", 0.1},
      {"2.675", 2.675},
      {"-1234567.89012345", -1234567.89012345},
      {"123456789012345", 123456789012345.0},
      {"12345678.9012345678", 12345678.9012345678},
      {"9007199254740993", 9007199254740993.0},
      {"1E+2", 100},
      {"-2.5e-3", -0.0025},
      {"18446744073709551615", 18446744073709551615.0},
      {"-9223372036854775809", -9223372036854775809.0},
      {"123456789012345678901234567890", 123456789012345678901234567890.0},
      {"5e-324", 5e-324},
      {"1e-400", 0.0},
      {"1e400", 0.0},
      {"null", 0.0},
      {"01", std::nullopt},
      {"1.", std::nullopt},
      {"-", std::nullopt},
      {"+1", std::nullopt},
      {".5", std::nullopt},
      {"1e", std::nullopt},
  };
  for (const Case& c : cases) {
    const std::string compact =
        std::string(R"({"values":[7,)") + c.literal + R"(],"type":"bar","color":"#ef4444"})";
    const std::string spaced =
        std::string(R"({ "values": [7, )") + c.literal + R"( ], "type": "bar", "color": "#ef4444" })";
    for (const std::string& payload : {compact, spaced}) {
      const std::optional<SparklineData> data = readSparkline(payload);
      ASSERT_EQ(data.has_value(), c.value.has_value()) << payload;
      if (!data) continue;
      ASSERT_EQ(data->values.size(), 2u) << payload;
      EXPECT_EQ(data->values[1], *c.value) << payload;
      EXPECT_EQ(std::signbit(data->values[1]), std::signbit(*c.value)) << payload;
      EXPECT_EQ(data->type, "bar");
      EXPECT_EQ(data->color, "#ef4444");
    }
  }
  // Texts with escapes, other member orders and trailing text take the general reader's reading.
  const std::vector<std::pair<std::string, std::optional<std::string>>> texts = {
      {R"({"values":[1],"type":"bar","color":"#ef4444"})", "bar"},
      {R"({"type":"area","values":[1],"color":"#ef4444"})", "area"},
      {R"({"values":[1],"type":"bar","color":"#ef4444","type":"area"})", "area"},
      {R"({"values":[1],"type":"bar","color":"#ef4444"} )", "bar"},
      {R"({"values":[1],"type":"bar","color":"#ef4444"}x)", std::nullopt},
      {"{\"values\":[1],\"type\":\"b\x01\",\"color\":\"#ef4444\"}", std::nullopt},
  };
  for (const auto& [payload, type] : texts) {
    const std::optional<SparklineData> data = readSparkline(payload);
    ASSERT_EQ(data.has_value(), type.has_value()) << payload;
    if (data) EXPECT_EQ(data->type, *type) << payload;
  }
}

TEST(SparklineDrawing, DotsBarsAndWinLoss) {
  std::vector<double> twentyOne;
  for (int i = 0; i < 21; ++i) twentyOne.push_back(i % 7);
  const std::vector<double> twenty(twentyOne.begin(), twentyOne.end() - 1);
  EXPECT_EQ(countOf(renderSparkline({twenty, "line", "#16a06d"}, 100, 20), "<circle"), 20u);
  EXPECT_EQ(countOf(renderSparkline({twentyOne, "line", "#16a06d"}, 100, 20), "<circle"), 0u);
  // "column" is no type the drawing knows: a line.
  EXPECT_EQ(countOf(renderSparkline({{1, 2}, "column", "#16a06d"}, 100, 20), "<polyline"), 1u);

  const std::string equal = renderSparkline({{4, 4, 4}, "bar", "#ef4444"}, 32, 20);
  EXPECT_EQ(countOf(equal, R"(height="0")"), 3u) << equal;

  // Slots of 10 px in a 32 x 20 box: wins above the middle, losses below, zero centred on it.
  const std::string winLoss = renderSparkline({{1, -1, 0}, "winloss", "#000"}, 32, 20);
  EXPECT_NE(winLoss.find(R"(<rect x="1" y="1" width="9" height="9" rx="0.5" fill="#10b981" opacity="0.9"/>)"),
            std::string::npos)
      << winLoss;
  EXPECT_NE(winLoss.find(R"(<rect x="11" y="10" width="9" height="9" rx="0.5" fill="#ef4444")"), std::string::npos);
  EXPECT_NE(winLoss.find(R"(<rect x="21" y="5.5" width="9" height="9" rx="0.5" fill="#9ca3af")"), std::string::npos);
  EXPECT_EQ(renderSparkline({{1, -1}, "win-loss", "#000"}, 32, 20).find("#000"), std::string::npos);

  const std::string area = renderSparkline({{0, 2}, "area", "#3b82f6"}, 12, 12);
  EXPECT_NE(area.find(R"(d="M1 11L11 1L11 11L1 11Z" fill="#3b82f6" fill-opacity="0.2")"), std::string::npos) << area;

  EXPECT_EQ(renderSparkline({{1, 2}, "line", "#000"}, 2.9, 20), "");
  EXPECT_EQ(countOf(renderSparkline({{}, "line", "#000"}, 50, 20), "<(polyline|rect|circle|path)"), 0u);
}

TEST(SparklineDrawing, ManyValuesKeepEveryPixelColumnsExtremes) {
  std::vector<double> values(100'000);
  for (std::size_t i = 0; i < values.size(); ++i) values[i] = static_cast<double>((i * 7919) % 1000);
  values[54'321] = 5000;  // one spike must survive the reduction
  const std::string svg = renderSparkline({values, "line", "#16a06d"}, 100, 20);
  EXPECT_LE(svg.size(), 8u * 1024);
  EXPECT_NE(svg.find(",1 "), std::string::npos) << "the spike reaches the top margin";
}

TEST(SparklineCache, RedrawsOnlyWhenTextOrSizeChange) {
  SparklineCache cache;
  const std::string value = std::string(kSparklineMark) + R"({"values":[1,2,3]})";
  const std::string* first = cache.drawing(7, value, 80, 16);
  ASSERT_NE(first, nullptr);
  const std::string before = *first;
  EXPECT_EQ(cache.drawing(7, value, 80, 16), first);
  const std::string* wider = cache.drawing(7, value, 120, 16);
  ASSERT_NE(wider, nullptr);
  EXPECT_NE(*wider, before);
  EXPECT_EQ(cache.drawing(7, std::string(kSparklineMark) + "{bad", 120, 16), nullptr);
}

}  // namespace
}  // namespace vg
