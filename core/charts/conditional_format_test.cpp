/*
 * Checks how conditional-format rules read cells and operands, when they match, and what they
 * paint. Most tests build a small sheet with values down column A, attach hand-made rule records
 * and ask for a match, style, colour, bar or icon. The tables for matching and custom formulas
 * call ruleMatches directly, without putting the rule on the sheet. The painting tests go through
 * the sheet's rule list, where priority, list order, the enabled flag and coverage decide too.
 * Rows and columns passed to the functions count from 0, while ranges are written as A1 text.
 */
#include "core/charts/conditional_format.h"

#include <gtest/gtest.h>

#include "core/model/addressing.h"

namespace vg {
namespace {

// A sheet whose column A holds the values from row 1 down (none leaves the cell out).
Sheet columnA(const std::vector<CellValue>& values) {
  Sheet sheet = createSheet("s1", "Sheet 1");
  for (std::size_t i = 0; i < values.size(); ++i) {
    // The key is packed as row, then column, so index 0 lands in A1. Skipping empty values gives
    // never-written cells, which the blank rules must treat like empty texts.
    if (!values[i].isEmpty()) sheet.cells.set(packKey(static_cast<uint32_t>(i), 0), Cell(values[i]));
  }
  return sheet;
}

// Dereferences the parse result unchecked, so the text must be a valid joined range; one cell is
// written "A1:A1".
Json rangeA1(std::string_view a1) { return cellRangeToJson(*parseA1Range(a1)); }

// Members in extra are written last and replace the defaults, which is how tests set their own
// priority or enabled flag.
Json rule(std::string_view type, std::string_view range, Json extra = Json::object()) {
  Json r = Json{{"id", "r"}, {"type", type}, {"range", rangeA1(range)}, {"enabled", true}, {"priority", 0}};
  for (auto it = extra.begin(); it != extra.end(); ++it) r[it.key()] = it.value();
  return r;
}

// An empty function, good for every rule except the custom-formula ones.
const CustomFormulaEvaluator kNoFormulas;

TEST(ConditionalFormat, Readings) {
  // A cell's text counts as a number when it begins with one, after leading spaces: "5 kg" is 5,
  // but "kg 5" is none.
  EXPECT_EQ(cellNumber(CellValue("5 kg")), 5.0);
  EXPECT_EQ(cellNumber(CellValue("  -2.5e1x")), -25.0);
  EXPECT_EQ(cellNumber(CellValue(true)), 1.0);
  EXPECT_EQ(cellNumber(CellValue("kg 5")), std::nullopt);
  EXPECT_EQ(cellNumber(CellValue()), std::nullopt);
  // Large numbers use the exponent form with a plus sign, as JavaScript writes them.
  EXPECT_EQ(cellText(CellValue(1e21)), "1e+21");
  // Lower-casing reaches beyond ASCII, so Ä becomes ä.
  EXPECT_EQ(cellText(CellValue("ÄBC")), "äbc");
  EXPECT_EQ(cellText(CellValue(false)), "false");
  EXPECT_EQ(operandNumber(Json(" 12 ")), 12);
  // An empty or null operand is 0, which is why "greater than" with an empty value picks out the
  // positive numbers.
  EXPECT_EQ(operandNumber(Json("")), 0);
  EXPECT_EQ(operandNumber(Json()), 0);
  // Operands are stricter than cells: the whole text has to be a number, otherwise the result is
  // NaN, and every ordered comparison with NaN is false.
  EXPECT_TRUE(std::isnan(operandNumber(Json("5 kg"))));
  EXPECT_TRUE(std::isnan(operandNumber(Json(true))));
  // A null pointer stands for a member the rule doesn't have.
  EXPECT_EQ(operandText(nullptr), "");
  const Json list = Json::array({1, "a", nullptr});
  // List items are joined by commas and a null item adds nothing, hence the trailing comma.
  EXPECT_EQ(operandText(&list), "1,a,");
}

// Each case fills column A, applies one rule and states the outcome row by row. Cases that differ
// in one detail sit close together, such as a missing value1 against an empty one: for "greater
// than", the empty text compares with 0 while the missing member never holds.
TEST(ConditionalFormat, RuleMatchesTable) {
  struct Case {
    const char* name;
    std::vector<CellValue> column;  // A1 down
    Json rule;
    std::vector<bool> expected;  // per row of the column
  };
  // Default-built, so columnA leaves the cell out of the sheet.
  const CellValue none;
  // Some outcomes need arithmetic. Top 2 of 5, 5, 5, 1 has 5 as its second-largest value, and ties
  // with it stay, so three cells match. Fifty percent of five numbers is 2.5, rounded up to 3; ten
  // percent is 0.5, rounded to 1. The average of 1, 2 and TRUE is 4 / 3, as the text is skipped,
  // so only 2 lies above it. A "5 kg" cell reads as 5 but the operand "5 kg" as NaN, so they never
  // compare equal.
  const std::vector<Case> cases = {
      {"equalTo 5 reads 5, 5.0 and 5 kg as numbers",
       {5.0, "5", "5.0", "5 kg", "6"},
       rule("equalTo", "A1:A5", {{"value1", "5"}}),
       {true, true, true, true, false}},
      {"equalTo text compares lower-cased",
       {"ABC", "abc", "abd"},
       rule("equalTo", "A1:A3", {{"value1", "abc"}}),
       {true, true, false}},
      {"a 5 kg cell never equals the operand 5 kg",
       {"5 kg"},
       rule("equalTo", "A1:A1", {{"value1", "5 kg"}}),
       {false}},
      {"equalTo without value1 fails numbers", {5.0, "x"}, rule("equalTo", "A1:A2"), {false, false}},
      {"greaterThan empty value1 compares with 0",
       {1.0, 0.0, -1.0, "2 x", none},
       rule("greaterThan", "A1:A5", {{"value1", ""}}),
       {true, false, false, true, false}},
      {"greaterThan a non-number never holds",
       {100.0},
       rule("greaterThan", "A1:A1", {{"value1", "abc"}}),
       {false}},
      {"greaterThan without value1", {100.0}, rule("greaterThan", "A1:A1"), {false}},
      {"greaterThanOrEqual and booleans",
       {true, false},
       rule("greaterThanOrEqual", "A1:A2", {{"value1", 1}}),
       {true, false}},
      {"lessThanOrEqual", {3.0, 4.0}, rule("lessThanOrEqual", "A1:A2", {{"value1", "3"}}), {true, false}},
      {"notEqualTo without value1 holds for numbers",
       {5.0, "x", none},
       rule("notEqualTo", "A1:A3"),
       {true, true, false}},
      {"notEqualTo text", {"A", "b"}, rule("notEqualTo", "A1:A2", {{"value1", "a"}}), {false, true}},
      {"between reversed bounds never holds",
       {7.0},
       rule("between", "A1:A1", {{"value1", "10"}, {"value2", "5"}}),
       {false}},
      {"between inclusive",
       {5.0, 10.0, 11.0},
       rule("between", "A1:A3", {{"value1", "5"}, {"value2", "10"}}),
       {true, true, false}},
      {"between needs value2", {5.0}, rule("between", "A1:A1", {{"value1", "0"}}), {false}},
      {"notBetween",
       {4.0, 5.0, 11.0},
       rule("notBetween", "A1:A3", {{"value1", "5"}, {"value2", "10"}}),
       {true, false, true}},
      {"textContains empty value1 holds everywhere",
       {none, "x"},
       rule("textContains", "A1:A2", {{"value1", ""}}),
       {true, true}},
      {"textNotContains holds for empty cells",
       {none, "apple"},
       rule("textNotContains", "A1:A2", {{"value1", "app"}}),
       {true, false}},
      {"textStartsWith and numbers as text",
       {12.5, "X12"},
       rule("textStartsWith", "A1:A2", {{"value1", 12}}),
       {true, false}},
      {"textEndsWith",
       {"Report.PDF", "pdf.doc"},
       rule("textEndsWith", "A1:A2", {{"value1", ".pdf"}}),
       {true, false}},
      {"isBlank holds for never-written cells and empty texts",
       {none, "", " ", 0.0},
       rule("isBlank", "A1:A4"),
       {true, true, false, false}},
      {"isNotBlank", {none, "x"}, rule("isNotBlank", "A1:A2"), {false, true}},
      {"isError is a # text", {"#DIV/0!", "#anything", "x#"}, rule("isError", "A1:A3"), {true, true, false}},
      {"isNotError", {"#N/A", none}, rule("isNotError", "A1:A2"), {false, true}},
      {"duplicates by text reading, blanks included",
       {1.0, "1", none, none},
       rule("duplicateValues", "A1:A4"),
       {true, true, true, true}},
      {"uniqueValues", {"a", "A", "b", none}, rule("uniqueValues", "A1:A4"), {false, false, true, true}},
      {"top10 2 of 5,5,5,1 keeps the three 5s",
       {5.0, 5.0, 5.0, 1.0},
       rule("top10", "A1:A4", {{"value1", 2}}),
       {true, true, true, false}},
      {"top10 default 10 keeps all of few", {1.0, 2.0}, rule("top10", "A1:A2"), {true, true}},
      {"top10 with a non-number value1", {1.0}, rule("top10", "A1:A1", {{"value1", "x"}}), {false}},
      {"top10 with 0", {1.0}, rule("top10", "A1:A1", {{"value1", 0}}), {false}},
      {"bottom10 1", {3.0, 1.0, 2.0}, rule("bottom10", "A1:A3", {{"value1", "1"}}), {false, true, false}},
      {"top10percent 10 of 5 numbers marks the largest",
       {1.0, 2.0, 3.0, 4.0, 5.0},
       rule("top10percent", "A1:A5", {{"value1", 10}}),
       {false, false, false, false, true}},
      {"top10percent 150 marks all",
       {1.0, 2.0, 3.0, 4.0, 5.0},
       rule("top10percent", "A1:A5", {{"value1", 150}}),
       {true, true, true, true, true}},
      {"top10percent rounds halves up: 50 % of 5 keeps 3",
       {1.0, 2.0, 3.0, 4.0, 5.0},
       rule("top10percent", "A1:A5", {{"value1", 50}}),
       {false, false, true, true, true}},
      {"bottom10percent",
       {1.0, 2.0, 3.0, 4.0, 5.0},
       rule("bottom10percent", "A1:A5", {{"value1", 40}}),
       {true, true, false, false, false}},
      {"aboveAverage counts TRUE as 1 and skips texts",
       {1.0, 2.0, true, "x"},
       rule("aboveAverage", "A1:A4"),
       {false, true, false, false}},
      {"belowAverage", {1.0, 2.0, true, "x"}, rule("belowAverage", "A1:A4"), {true, false, true, false}},
      {"decorations never match", {1.0}, rule("colorScale", "A1:A1"), {false}},
      {"an unknown type never matches", {1.0}, rule("greaterThen", "A1:A1", {{"value1", 0}}), {false}},
  };
  for (const Case& c : cases) {
    const Sheet sheet = columnA(c.column);
    for (std::size_t i = 0; i < c.expected.size(); ++i) {
      // The value is fetched through ruleCellValue so that a never-written cell arrives as an
      // empty value. The sheet goes in too because duplicates, top and bottom ranks and averages
      // depend on the whole range, not on one cell.
      EXPECT_EQ(ruleMatches(c.rule, ruleCellValue(sheet, static_cast<int32_t>(i), 0), sheet, kNoFormulas),
                c.expected[i])
          << c.name << ", row " << i + 1;
    }
  }
}

// The evaluator is replaced by a lambda that records the formula it gets and returns a fixed
// value. This checks two things apart: which text is handed over, and how the result is turned
// into yes or no.
TEST(ConditionalFormat, CustomFormulaResults) {
  struct Case {
    Json value1;
    CellValue result;
    bool holds;
    std::string evaluated;  // what reaches the engine; empty: nothing
  } cases[] = {
      {" =A1>1 ", true, true, "A1>1"},  {"A1", 2.0, true, "A1"}, {"A1", 0.0, false, "A1"},
      {"A1", "yes", true, "A1"},        {"A1", "", false, "A1"}, {"A1", "#ERROR!", false, "A1"},
      {"A1", CellValue(), false, "A1"}, {"  ", true, false, ""}, {Json(), true, false, ""},
  };
  const Sheet sheet = columnA({1.0});
  for (const Case& c : cases) {
    // Stays empty unless the evaluator runs, which is how the cases without a formula show that it
    // was not called.
    std::string seen;
    const CustomFormulaEvaluator eval = [&](std::string_view f) {
      // Copies the characters, as a string_view may not outlive the call.
      seen = f;
      return c.result;
    };
    Json r = rule("custom", "A1:A1");
    // A null in the table means the member is left out of the rule, not stored as null.
    if (!c.value1.is_null()) r["value1"] = c.value1;
    EXPECT_EQ(ruleMatches(r, CellValue(1.0), sheet, eval), c.holds) << c.value1.dump();
    EXPECT_EQ(seen, c.evaluated) << c.value1.dump();
  }
}

TEST(ConditionalFormat, Colours) {
  EXPECT_EQ(hexToRgb("#FF0080"), (Rgb{255, 0, 128}));
  // The "#" is required, and so are exactly six hex digits after it.
  EXPECT_EQ(hexToRgb("FF0080"), std::nullopt);
  EXPECT_EQ(hexToRgb("#ff008"), std::nullopt);
  EXPECT_EQ(hexToRgb("#gg0080"), std::nullopt);
  // Each channel is mixed and rounded by itself: halfway between 255 and 0 is 127.5, which becomes
  // 128, or 80 in hex.
  EXPECT_EQ(interpolateHexColor("#ff0000", "#0000ff", 0.5), "#800080");
  // The result is written in lower case even when the input is upper case.
  EXPECT_EQ(interpolateHexColor("#000000", "#FFFFFF", 1), "#ffffff");
  EXPECT_EQ(interpolateHexColor("red", "#0000ff", 0.5), std::nullopt);
}

TEST(ConditionalFormat, ScalesBarsAndIcons) {
  // The numbers run from 10 to 30, so the span is 20. The text in A4 takes no part in it, and 15
  // in A5 sits a quarter of the way up.
  const Sheet sheet = columnA({10.0, 20.0, 30.0, "x", 15.0});
  Sheet scaled = sheet;
  scaled.conditionalFormats = std::vector<Json>{
      rule("colorScale", "A1:A5",
           {{"colorScale", {{"min", "#ff0000"}, {"mid", "#00ff00"}, {"max", "#0000ff"}}}}),
  };
  EXPECT_EQ(colorScaleFor(scaled, 0, 0), "#ff0000");
  EXPECT_EQ(colorScaleFor(scaled, 1, 0), "#00ff00");
  EXPECT_EQ(colorScaleFor(scaled, 2, 0), "#0000ff");
  // A text cell inside the range gets no colour; the check on row index 5 below is a cell outside
  // the range.
  EXPECT_EQ(colorScaleFor(scaled, 3, 0), std::nullopt);
  // (15 - 10) / 20 = 0.25, which is half of the stretch from min to mid.
  EXPECT_EQ(colorScaleFor(scaled, 4, 0), "#808000");  // a quarter: halfway from red to green
  EXPECT_EQ(colorScaleFor(scaled, 5, 0), std::nullopt);

  Sheet barred = sheet;
  barred.conditionalFormats =
      std::vector<Json>{rule("dataBar", "A1:A3", {{"dataBar", {{"color", "#16a06d"}}}})};
  EXPECT_EQ(dataBarFor(barred, 0, 0), (DataBarPaint{0, "#16a06d"}));
  // (20 - 10) / (30 - 10) is one half, so the bar fills 50 percent. The smallest value gets a bar
  // of 0, not a missing one.
  EXPECT_EQ(dataBarFor(barred, 1, 0), (DataBarPaint{50, "#16a06d"}));
  EXPECT_EQ(dataBarFor(barred, 2, 0), (DataBarPaint{100, "#16a06d"}));
  barred.conditionalFormats =
      std::vector<Json>{rule("dataBar", "A2:A2", {{"dataBar", {{"color", "#16a06d"}}}})};
  // With a single number, lowest and highest are equal and the share would be 0 / 0; the bar is
  // full instead.
  EXPECT_EQ(dataBarFor(barred, 1, 0), (DataBarPaint{100, "#16a06d"}));

  // Values from 0 to 100 make each value its own percentage of the range, so the thresholds can be
  // read directly against the cells.
  Sheet iconic = columnA({0.0, 32.0, 33.0, 66.0, 67.0, 100.0});
  iconic.conditionalFormats = std::vector<Json>{
      rule("iconSet", "A1:A6", {{"iconSet", {{"icons", {"▼", "►", "▲"}}, {"thresholds", {33, 67}}}}})};
  const char* expected[] = {"▼", "▼", "►", "►", "▲", "▲"};
  // A value equal to a threshold already belongs to the next icon: 32 is below 33 and gets the
  // first, 33 gets the second and 67 the third.
  for (int r = 0; r < 6; ++r) EXPECT_EQ(iconSetIconFor(iconic, r, 0), expected[r]) << r;
  // A threshold without its icon gives none; past every threshold the last icon.
  iconic.conditionalFormats = std::vector<Json>{
      rule("iconSet", "A1:A6", {{"iconSet", {{"icons", {"a"}}, {"thresholds", {10, 40}}}}})};
  // 32 is past 10 but below 40, which selects the second icon, and the list has only one.
  EXPECT_EQ(iconSetIconFor(iconic, 1, 0), std::nullopt);
  EXPECT_EQ(iconSetIconFor(iconic, 5, 0), "a");
}

TEST(ConditionalFormat, WhichRuleDecides) {
  Sheet sheet = columnA({5.0, "text"});
  const Json red = {{"bgColor", "#ff0000"}};
  const Json blue = {{"bgColor", "#0000ff"}};
  // Priority 0 is tried first; when it holds without a style, the cell keeps its own look.
  sheet.conditionalFormats =
      std::vector<Json>{rule("greaterThan", "A1:A2", {{"value1", 0}, {"priority", 1}, {"style", red}}),
                        rule("greaterThan", "A1:A2", {{"value1", 1}, {"priority", 0}})};
  // 5 is greater than 1, so the priority 0 rule holds and ends the search, although the red rule
  // further on would match as well.
  EXPECT_EQ(conditionalStyleFor(sheet, 0, 0, kNoFormulas), std::nullopt);
  // Equal priorities keep list order; a non-number priority sorts as 0.
  sheet.conditionalFormats =
      std::vector<Json>{rule("greaterThan", "A1:A2", {{"value1", 0}, {"priority", "9"}, {"style", red}}),
                        rule("greaterThan", "A1:A2", {{"value1", 0}, {"priority", 0}, {"style", blue}})};
  // Read as a number, "9" would sort after 0 and blue would win; as 0 it ties, and the earlier
  // rule in the list gives red.
  EXPECT_EQ(conditionalStyleFor(sheet, 0, 0, kNoFormulas), red);
  // Disabled rules are ignored everywhere.
  sheet.conditionalFormats = std::vector<Json>{
      rule("colorScale", "A1:A2",
           {{"enabled", false}, {"colorScale", {{"min", "#000000"}, {"max", "#000000"}}}}),
      rule("colorScale", "A1:A2", {{"colorScale", {{"min", "#ffffff"}, {"max", "#ffffff"}}}})};
  EXPECT_EQ(colorScaleFor(sheet, 0, 0), "#ffffff");
  // The first covering scale decides, also for a text cell, which then gets no colour.
  sheet.conditionalFormats = std::vector<Json>{
      rule("colorScale", "A1:A2", {{"colorScale", {{"min", "#000000"}, {"max", "#000000"}}}}),
      rule("colorScale", "A2:A2", {{"colorScale", {{"min", "#ffffff"}, {"max", "#ffffff"}}}})};
  // A2 holds text and is covered by both scales; the second is not tried once the first has
  // covered the cell.
  EXPECT_EQ(colorScaleFor(sheet, 1, 0), std::nullopt);
  // A range written bottom-up covers nothing.
  sheet.conditionalFormats = std::vector<Json>{rule("greaterThan", "A2:A1", {{"value1", 0}, {"style", red}})};
  // The start row lies after the end row, so no row can be within both. A1 holds 5 and would
  // otherwise be red.
  EXPECT_EQ(conditionalStyleFor(sheet, 0, 0, kNoFormulas), std::nullopt);
}

// Records of the wrong shape must lead to an empty result, not to an exception or a half-valid
// colour.
TEST(ConditionalFormat, MalformedRulesPaintNothing) {
  Sheet sheet = columnA({1.0, 2.0});
  sheet.conditionalFormats = std::vector<Json>{
      rule("colorScale", "A1:A2", {{"colorScale", {{"min", "red"}, {"max", "#0000ff"}}}}),
      rule("dataBar", "A1:A2", {{"dataBar", {{"color", "url(x)"}}}}),
      rule("iconSet", "A1:A2", {{"iconSet", "up"}}),
  };
  EXPECT_EQ(colorScaleFor(sheet, 0, 0), std::nullopt);
  // Asked for both ends of the scale, so the valid max colour doesn't rescue the row it belongs
  // to.
  EXPECT_EQ(colorScaleFor(sheet, 1, 0), std::nullopt);
  EXPECT_EQ(dataBarFor(sheet, 0, 0), std::nullopt);
  EXPECT_EQ(iconSetIconFor(sheet, 0, 0), std::nullopt);
  // Each member is judged by itself: the short colour and the non-boolean bold are dropped, while
  // the text colour and italic are kept.
  const Json style = {{"bgColor", "#12"}, {"textColor", "#00ff00"}, {"bold", "yes"}, {"italic", true}};
  EXPECT_EQ(conditionalStyleFromJson(&style),
            (ConditionalStyle{std::nullopt, "#00ff00", std::nullopt, true}));
}

}  // namespace
}  // namespace vg
