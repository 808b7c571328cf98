// The record checks: one row per member the store and the file rely on, each breaking that member alone.
#include "core/model/feature_records.h"

#include <gtest/gtest.h>

#include <functional>

namespace vg {
namespace {

// Arguments run start row, start col, end row, end col. nlohmann reads a brace list of pairs that
// each begin with a string as an object, which is how the nested members arise.
Json range(int r1, int c1, int r2, int c2) {
  return Json{{"start", {{"row", r1}, {"col", c1}}}, {"end", {{"row", r2}, {"col", c2}}}};
}

// Passes checkChartRecord as it stands, and so also shows that a negative position, an absent
// labelRange and an unknown member are accepted.
Json goodChart() {
  return Json{{"id", "c1"},
              {"type", "bar"},
              {"dataRanges", Json::array({range(0, 0, 9, 1)})},
              {"position", {{"x", 10}, {"y", -5}}},
              {"size", {{"width", 400}, {"height", 300}}},
              {"somethingNew", {1, 2}}};
}

// `change` edits a fresh copy of the good record; `problem` need only be the beginning of the
// expected text.
struct Case {
  const char* name;
  std::function<void(Json&)> change;
  std::optional<std::string> problem;  // none: passes
};

// The unchanged record must pass first, so that a row's problem can come only from its own change.
// A failed ASSERT returns from this function alone: the remaining rows are skipped, but the
// calling test goes on.
void runCases(const char* kind, Json good, std::optional<std::string> (*check)(const Json&),
              const std::vector<Case>& cases) {
  ASSERT_EQ(check(good), std::nullopt) << kind;
  for (const auto& c : cases) {
    Json record = good;
    c.change(record);
    auto problem = check(record);
    if (!c.problem) {
      EXPECT_EQ(problem, std::nullopt) << kind << ": " << c.name;
    } else {
      // Must be an ASSERT, since the next line dereferences the optional.
      ASSERT_TRUE(problem) << kind << ": " << c.name;
      EXPECT_TRUE(problem->starts_with(*c.problem)) << kind << ": " << c.name << " -> " << *problem;
    }
  }
}

// Two messages of checkChartRecord begin with "dataRanges", one for the list and one for its
// elements, so the rows expecting that word do not tell which one answered. The limits are tried
// from both sides: 1,000 ranges pass and 1,001 fail, row 2147483647 passes and 2147483648 fails.
TEST(FeatureRecords, Charts) {
  std::string many;
  runCases("chart", goodChart(), checkChartRecord,
           {
               {"id missing", [](Json& c) { c.erase("id"); }, "id must be a text"},
               {"id a number", [](Json& c) { c["id"] = 3; }, "id must be a text"},
               {"type missing", [](Json& c) { c.erase("type"); }, "type must be a text"},
               {"dataRanges not a list", [](Json& c) { c["dataRanges"] = range(0, 0, 1, 1); }, "dataRanges"},
               {"dataRanges too long",
                [](Json& c) { c["dataRanges"] = Json::array(); for (int i = 0; i < 1001; ++i) c["dataRanges"].push_back(range(0, 0, 1, 1)); },
                "dataRanges"},
               {"1,000 data ranges", [](Json& c) { c["dataRanges"] = Json::array(); for (int i = 0; i < 1000; ++i) c["dataRanges"].push_back(range(0, 0, 1, 1)); }, std::nullopt},
               {"negative row", [](Json& c) { c["dataRanges"][0]["start"]["row"] = -1; }, "dataRanges"},
               {"fractional col", [](Json& c) { c["dataRanges"][0]["end"]["col"] = 1.5; }, "dataRanges"},
               {"row past 32 bits", [](Json& c) { c["dataRanges"][0]["end"]["row"] = 2147483648.0; }, "dataRanges"},
               {"largest row", [](Json& c) { c["dataRanges"][0]["end"]["row"] = 2147483647; }, std::nullopt},
               {"labelRange a text", [](Json& c) { c["labelRange"] = "A1:A3"; }, "labelRange"},
               {"labelRange a range", [](Json& c) { c["labelRange"] = range(0, 0, 0, 3); }, std::nullopt},
               {"position.x missing", [](Json& c) { c["position"].erase("x"); }, "position.x"},
               {"position.y a text", [](Json& c) { c["position"]["y"] = "3"; }, "position.y"},
               {"size.width zero", [](Json& c) { c["size"]["width"] = 0; }, "size.width"},
               {"size.height past 10,000", [](Json& c) { c["size"]["height"] = 10000.5; }, "size.height"},
               {"size.height 10,000", [](Json& c) { c["size"]["height"] = 10000; }, std::nullopt},
           });
  EXPECT_TRUE(checkChartRecord(Json::array()));
}

TEST(FeatureRecords, ConditionalFormatsAndValidationRules) {
  const Json cf{{"id", "r1"}, {"type", "greaterThan"}, {"range", range(0, 0, 4, 0)}, {"value1", "5"}};
  runCases("conditional format", cf, checkConditionalFormatRecord,
           {
               {"id empty", [](Json& r) { r["id"] = ""; }, "id must be a non-empty text"},
               {"type missing", [](Json& r) { r.erase("type"); }, "type must be a non-empty text"},
               {"range missing", [](Json& r) { r.erase("range"); }, "range"},
               {"range end missing", [](Json& r) { r["range"].erase("end"); }, "range"},
               {"unknown member", [](Json& r) { r["future"] = true; }, std::nullopt},
           });
  // Has no id, because checkValidationRuleRecord reads no member but the range; that is also why
  // erasing the type passes.
  const Json rule{{"type", "list"}, {"value1", "a,b"}, {"range", range(1, 1, 1, 1)}};
  runCases("validation rule", rule, checkValidationRuleRecord,
           {
               {"range missing", [](Json& r) { r.erase("range"); }, "range"},
               {"range with a text row", [](Json& r) { r["range"]["start"]["row"] = "1"; }, "range"},
               {"no type at all", [](Json& r) { r.erase("type"); }, std::nullopt},
           });
}

TEST(FeatureRecords, RoomOnTheSheet) {
  Sheet sheet = createSheet("s", "S");
  for (int i = 0; i < 1000; ++i) sheet.charts["c" + std::to_string(i)] = goodChart();
  // The checks return a problem or nothing, so EXPECT_TRUE means refused and EXPECT_FALSE means
  // there is room. The sheet holds c0 to c999 here, exactly the limit.
  EXPECT_TRUE(checkChartRoom(sheet, "new"));
  EXPECT_FALSE(checkChartRoom(sheet, "c5")) << "replacing a chart needs no room";
  // Empty objects will do, since the room checks count records without reading them.
  sheet.validationRules = std::vector<Json>(10'000, Json::object());
  EXPECT_TRUE(checkValidationRuleRoom(sheet));
  sheet.conditionalFormats = std::vector<Json>(9'999, Json::object());
  EXPECT_FALSE(checkConditionalFormatRoom(sheet));
}

TEST(FeatureRecords, TextLengthsCountWhatThePageCounts) {
  EXPECT_FALSE(checkCommentText(std::string(100'000, 'a')));
  EXPECT_TRUE(checkCommentText(std::string(100'001, 'a')));
  // 60,000 two-byte letters are 120,000 bytes but 60,000 characters.
  std::string accented;
  // Each pair of bytes is one code point, U+00E9, and one UTF-16 unit. The byte count is over the
  // limit, so longerThan16 has to decode the text to accept it.
  for (int i = 0; i < 60'000; ++i) accented += "\xC3\xA9";
  EXPECT_FALSE(checkCommentText(accented));
  EXPECT_FALSE(checkLinkText(std::string(8'192, 'a')));
  EXPECT_TRUE(checkLinkText(std::string(8'193, 'a')));
}

}  // namespace
}  // namespace vg
