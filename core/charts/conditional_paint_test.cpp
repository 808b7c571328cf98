/*
 * Compares prepared answers with the plain path's per-cell functions over pseudo-random sheets,
 * then checks the cache and the counting of blanks on small hand-made sheets. The generator
 * supplies the cells and rules, and one shared helper compares each position both directly and
 * through a window. Styles pass through shownStyle first, because the two paths return them in
 * different forms.
 */
#include "core/charts/conditional_paint.h"

#include <gtest/gtest.h>

#include <random>

#include "core/model/addressing.h"

namespace vg {
namespace {

// The plain path yields stored JSON, the prepared path a parsed patch. Both overloads turn a style
// that shows nothing into none, so an absent style and an empty one compare equal.
std::optional<ConditionalStyle> shownStyle(const std::optional<Json>& style) {
  if (!style) return std::nullopt;
  ConditionalStyle s = conditionalStyleFromJson(&*style);
  if (s.empty()) return std::nullopt;
  return s;
}

std::optional<ConditionalStyle> shownStyle(const std::optional<ConditionalStyle>& style) {
  if (!style || style->empty()) return std::nullopt;
  return style;
}

// Custom formulas of the generated rules: "1" holds, "0" fails, anything else answers a text.
CellValue fakeEvaluate(std::string_view formula) {
  if (formula == "1") return true;
  if (formula == "0") return 0.0;
  return CellValue(std::string(formula));
}

// A sheet of mixed values and a list of rules of every type over random, reversed and overlapping ranges.
Sheet generatedSheet(unsigned seed) {
  // The standard fixes the sequence of mt19937, so the seed in a failure label is enough to
  // rebuild the same sheet. Each pick advances the generator: adding or reordering one changes the
  // sheets of all seeds.
  std::mt19937 rng(seed);
  const auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
  // The number 1 and the text "1" share a count key, the empty text joins the positions without a
  // record, and "abc", "ABC" and "Ab" differ only in case.
  const std::vector<CellValue> pool = {1.0, 2.0,    2.0,  -3.5,  0.0,   100.0, "5 kg", "abc", "ABC", "",
                                       "1", "#N/A", true, false, "12x", "x",   7.25,   1e21,  "Ab"};
  Sheet sheet = createSheet("s1", "Sheet 1");
  for (uint32_t r = 0; r < 12; ++r) {
    for (uint32_t c = 0; c < 6; ++c) {
      // Leaves about a quarter of the positions without a record.
      if (pick(4) == 0) continue;
      Cell cell(pool[static_cast<std::size_t>(pick(static_cast<int>(pool.size())))]);
      if (pick(6) == 0) {  // a formula cell shows its computed value
        cell.setFormula("X()");
        cell.setComputedValue(pool[static_cast<std::size_t>(pick(static_cast<int>(pool.size())))]);
        // With the plain value emptied, code reading it instead of the shown value would see a
        // blank.
        cell.value = CellValue();
      }
      sheet.cells.set(packKey(r, c), std::move(cell));
    }
  }
  const std::vector<Json> operands = {Json(),    Json(""),    Json("5"), Json(2),    Json("abc"),
                                      Json("1"), Json(" 2 "), Json(50),  Json(true), Json("x")};
  const std::vector<Json> styles = {Json(), Json{{"bgColor", "#fee2e2"}, {"textColor", "#dc2626"}},
                                    Json{{"textColor", "#ef4444"}, {"bold", true}},
                                    Json{{"italic", true}, {"bgColor", "bad colour"}}, Json::object()};
  std::vector<Json> rules;
  const auto& keys = conditionalFormatTypeKeys();
  // Two rounds give two rules of each type, so rules of one kind can compete for the same cell.
  for (int round = 0; round < 2; ++round) {
    for (std::string_view key : keys) {
      const int r0 = pick(12), r1 = pick(14), c0 = pick(6), c1 = pick(7);  // may be reversed
      // Rows reach index 13 and columns index 6, while cells stop at 11 and 5, so some ranges
      // include positions that can never hold a record. Priorities 0 to 3 tie often, which
      // exercises list order, and about one in five is a text instead of a number.
      Json rule = Json{{"id", "r" + std::to_string(rules.size())},
                       {"type", key},
                       {"range", cellRangeToJson({{r0, c0}, {r1, c1}})},
                       {"enabled", pick(8) != 0},
                       {"priority", pick(5) == 0 ? Json("x") : Json(pick(4))}};
      // A null operand is stored as null half the time and otherwise left out, so both forms
      // occur.
      if (const Json& v1 = operands[static_cast<std::size_t>(pick(static_cast<int>(operands.size())))];
          !v1.is_null() || pick(2))
        rule["value1"] = v1;
      if (pick(2))
        rule["value2"] = operands[static_cast<std::size_t>(pick(static_cast<int>(operands.size())))];
      if (key == "custom") rule["value1"] = pick(3) == 0 ? "=1" : pick(2) ? "0" : "text";
      // A null entry leaves the rule without a style member, while the empty object stores one
      // that sets nothing.
      if (const Json& st = styles[static_cast<std::size_t>(pick(static_cast<int>(styles.size())))];
          !st.is_null())
        rule["style"] = st;
      if (key == "colorScale") {
        rule["colorScale"] = pick(2) ? Json{{"min", "#ff0000"}, {"mid", "#FFFF00"}, {"max", "#00ff00"}}
                                     : Json{{"min", "#000000"}, {"max", pick(5) ? "#ffffff" : "white"}};
      }
      if (key == "dataBar") rule["dataBar"] = Json{{"color", pick(5) ? "#16a06d" : "javascript:"}};
      if (key == "iconSet")
        rule["iconSet"] =
            Json{{"icons", {"▼", "►", "▲"}}, {"thresholds", pick(2) ? Json{33, 67} : Json{"50"}}};
      rules.push_back(std::move(rule));
    }
  }
  sheet.conditionalFormats = std::move(rules);
  return sheet;
}

void expectSameAsPlainPath(const Sheet& sheet, const std::string& label) {
  CellColumnIndex index;
  const ConditionalPaint paint(sheet, index, fakeEvaluate);
  // These bounds must match the position check below, since a window answers only for its own
  // rectangle.
  const ConditionalPaint::Window window = paint.window(2, 1, 9, 4);
  // The loops run past the furthest generated range, so positions that no rule covers are compared
  // as well.
  for (int32_t r = 0; r < 15; ++r) {
    for (int32_t c = 0; c < 8; ++c) {
      const ConditionalCellPaint got = paint.at(r, c, ruleCellValue(sheet, r, c));
      const std::string where = label + " at " + toA1Ref(r, c);
      EXPECT_EQ(shownStyle(got.style), shownStyle(conditionalStyleFor(sheet, r, c, fakeEvaluate))) << where;
      EXPECT_EQ(got.scaleColor, colorScaleFor(sheet, r, c)) << where;
      EXPECT_EQ(got.bar, dataBarFor(sheet, r, c)) << where;
      EXPECT_EQ(got.icon, iconSetIconFor(sheet, r, c)) << where;
      if (r >= 2 && r <= 9 && c >= 1 && c <= 4) {
        const ConditionalCellPaint inWindow = window.at(r, c, ruleCellValue(sheet, r, c));
        EXPECT_EQ(shownStyle(inWindow.style), shownStyle(got.style)) << where;
        EXPECT_EQ(inWindow.scaleColor, got.scaleColor) << where;
        // A one-way check: a position the window does not cover must paint nothing, but a covered
        // one may also paint nothing.
        EXPECT_EQ(window.covers(r, c) || !got.any(), true) << where;
      }
    }
  }
}

TEST(ConditionalPaint, AnswersAsThePlainPathOnGeneratedSheets) {
  for (unsigned seed = 1; seed <= 40; ++seed)
    expectSameAsPlainPath(generatedSheet(seed), "seed " + std::to_string(seed));
}

TEST(ConditionalPaint, EachRuleAloneAnswersAsThePlainPath) {
  // One rule at a time, so no earlier rule hides a fault of a later one.
  for (unsigned seed = 41; seed <= 46; ++seed) {
    const Sheet all = generatedSheet(seed);
    for (const Json& rule : *all.conditionalFormats) {
      Sheet one = all;
      Json enabled = rule;
      // Rules the generator disabled are switched on, as they would otherwise compare nothing with
      // nothing.
      enabled["enabled"] = true;
      one.conditionalFormats = std::vector<Json>{enabled};
      expectSameAsPlainPath(one, "seed " + std::to_string(seed) + " " + rule["type"].get<std::string>());
    }
  }
}

// The text must be a valid A1 range, because the parse result is dereferenced directly.
Json rangeA1(std::string_view a1) { return cellRangeToJson(*parseA1Range(a1)); }

// Walks one cache through successive states, so each step depends on the generations passed before
// it.
TEST(ConditionalPaint, CacheFollowsTheSheetsGenerations) {
  Sheet sheet = createSheet("s1", "Sheet 1");
  for (uint32_t r = 0; r < 3; ++r) sheet.cells.set(packKey(r, 0), Cell(CellValue(double(r + 1))));
  sheet.conditionalFormats = std::vector<Json>{
      Json{{"id", "top"},
           {"type", "top10"},
           {"value1", 1},
           {"range", rangeA1("A1:A3")},
           {"enabled", true},
           {"style", {{"bold", true}}}},
  };
  int evaluations = 0;
  const CustomFormulaEvaluator counting = [&](std::string_view) {
    ++evaluations;
    return CellValue(true);
  };
  ConditionalPaintCache cache;
  // A1:A3 holds 1, 2, 3 and one number is kept, so the edge is 3 and the third cell is painted.
  EXPECT_TRUE(cache.prepare(sheet, {0, 1}, 1, counting).at(2, 0, CellValue(3.0)).any());

  // After an edit the sheet's content generation moves and the answers follow the new values.
  sheet.cells.set(packKey(0, 0), Cell(CellValue(10.0)));
  // The values are now 10, 2, 3, which moves the edge to 10: the first cell gains the style and
  // the third loses it. The reference is used before the next prepare call, which may replace what
  // it points to.
  const ConditionalPaint& edited = cache.prepare(sheet, {0, 2}, 2, counting);
  EXPECT_TRUE(edited.at(0, 0, CellValue(10.0)).any());
  EXPECT_FALSE(edited.at(2, 0, CellValue(3.0)).any());
  // Both builds so far had no custom rule, so the evaluator was never called.
  EXPECT_EQ(evaluations, 0);

  // A custom rule is evaluated once per state of the workbook, however often the grid paints.
  sheet.conditionalFormats->push_back(Json{{"id", "c"},
                                           {"type", "custom"},
                                           {"value1", "=RAND()>0"},
                                           {"range", rangeA1("B1:B9")},
                                           {"enabled", true},
                                           {"style", {{"italic", true}}}});
  // The content generation moves from 2 to 3, so the first pass rebuilds and the other two reuse
  // the result.
  for (int paints = 0; paints < 3; ++paints) cache.prepare(sheet, {0, 3}, 3, counting);
  EXPECT_EQ(evaluations, 1);
  // Another sheet published anew may change what the formula reads.
  for (int paints = 0; paints < 3; ++paints) cache.prepare(sheet, {0, 3}, 4, counting);
  // Only the sheets generation moved, from 3 to 4, which forces a rebuild just because a custom
  // rule is present.
  EXPECT_EQ(evaluations, 2);
  // Row 5, column 1 is B6, inside B1:B9. It is empty and still styled, since a custom result
  // ignores the cell's own value.
  EXPECT_EQ(cache.prepare(sheet, {0, 3}, 4, counting).at(5, 1, CellValue()).style->italic, true);
}

// The range spans 702 columns by 1,000,000 rows, or 702,000,000 positions, with three records; the
// remaining 701,999,997 are counted by subtraction.
TEST(ConditionalPaint, RangesFarPastTheUsedAreaCountBlanksByArea) {
  Sheet sheet = createSheet("s1", "Sheet 1");
  sheet.cells.set(packKey(0, 0), Cell(CellValue(1.0)));
  sheet.cells.set(packKey(5, 3), Cell(CellValue("1")));
  sheet.cells.set(packKey(9, 9), Cell(CellValue(7.0)));
  const Json bold = {{"bold", true}};
  sheet.conditionalFormats = std::vector<Json>{
      Json{{"id", "d"},
           {"type", "duplicateValues"},
           {"range", rangeA1("A1:ZZ1000000")},
           {"enabled", true},
           {"style", bold}},
      Json{{"id", "b"},
           {"type", "dataBar"},
           {"range", rangeA1("A1:ZZ1000000")},
           {"enabled", true},
           {"dataBar", {{"color", "#16a06d"}}}},
  };
  CellColumnIndex index;
  // No evaluator is passed, which is enough because neither rule is custom.
  const ConditionalPaint paint(sheet, index, {});
  EXPECT_TRUE(paint.at(0, 0, CellValue(1.0)).style.has_value());       // 1 and the text 1
  EXPECT_FALSE(paint.at(9, 9, CellValue(7.0)).style.has_value());      // unique
  // Zero-based, this is ZZ1000000, the last corner of the range.
  EXPECT_TRUE(paint.at(999'999, 701, CellValue()).style.has_value());  // one blank among many
  // The numbers run from 1 to 7, so 7 fills the bar at 100 percent and 1 gives 0.
  EXPECT_EQ(paint.at(9, 9, CellValue(7.0)).bar, (DataBarPaint{100, "#16a06d"}));
  EXPECT_EQ(paint.at(0, 0, CellValue(1.0)).bar, (DataBarPaint{0, "#16a06d"}));
}

}  // namespace
}  // namespace vg
