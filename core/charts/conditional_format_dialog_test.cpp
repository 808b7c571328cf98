// The Conditional Formatting dialog through its methods: the fields at opening, the rules its fields make,
// the listed lines, deleting, and the modified flag.
#include "core/charts/conditional_format_dialog.h"

#include <gtest/gtest.h>

#include "core/charts/conditional_format.h"
#include "core/store/store_test_fixture.h"

namespace vg::testing {
namespace {

// Runs the real methods against the fixture's store and clock, and counts how often the workbook
// is marked modified.
class ConditionalFormatDialog : public StoreFixture {
 protected:
  MethodRegistry registry;
  int modified = 0;
  ConditionalFormatDialog() {
    installConditionalFormatDialogMethods(registry, store, clock, [this] { ++modified; });
  }
  Json call(const std::string& method, const Json& params = Json::object()) {
    // Starts as a failure, so a method that never replies fails the expectation below. The reply
    // is written into this local, so it must arrive before registry.call returns.
    MethodResult out = MethodResult::failure("no reply");
    registry.call(method, params, [&](MethodResult r) { out = std::move(r); });
    EXPECT_TRUE(out.ok) << method << ": " << out.error;
    return out.value;
  }
  // A refused range is still a successful call, so this helper passes and the test has to look at
  // "ok" itself.
  Json add(Json fields) { return call("cfDialogAddRule", {{"fields", std::move(fields)}}); }
  // Valid only while the sheet has a rule list, that is after a successful add.
  const std::vector<Json>& rules() { return *sheet().conditionalFormats; }
};

TEST_F(ConditionalFormatDialog, StartsFromTheSelection) {
  // Rows and columns count from 0, so (2, 2) is C3.
  store.setActive(2, 2);
  Json start = call("cfDialogStart");
  EXPECT_EQ(start["fields"]["range"], "C3:C3");
  // The active cell is B5 here, yet the first selected range wins, and its corners keep the order
  // they were given in.
  store.setSelection({{4, 1}, {range("B9:A1")}});
  start = call("cfDialogStart");
  EXPECT_EQ(start["fields"], (Json{{"type", "greaterThan"},
                                   {"range", "B9:A1"},
                                   {"value1", ""},
                                   {"value2", ""},
                                   {"preset", 0},
                                   {"min", "#ef4444"},
                                   {"mid", "#fbbf24"},
                                   {"max", "#22c55e"},
                                   {"threeColors", true},
                                   {"barColor", "#16a06d"}}));
  EXPECT_EQ(start["presets"][0],
            (Json{{"text", "Red Fill"}, {"style", {{"bgColor", "#fee2e2"}, {"textColor", "#dc2626"}}}}));
  EXPECT_EQ(start["presets"][4]["style"], (Json{{"textColor", "#ef4444"}, {"bold", true}}));
  EXPECT_EQ(start["groups"][2]["label"], "Color Scales & Bars");
  EXPECT_EQ(start["groups"][1]["types"][1],
            (Json{{"type", "textNotContains"}, {"text", "Text doesn't contain"}}));
  EXPECT_EQ(start["rules"], Json::array());
}

TEST_F(ConditionalFormatDialog, OnlyTwoJoinedReferencesMakeARange) {
  const struct {
    const char* text;
    bool ok;
  } cases[] = {{"A1:A100", true}, {" b2:c3 ", true}, {"A1", false},
               {"", false},       {"A0:A3", false},  {"A1:", false}};
  // Lower case and surrounding spaces are accepted; a single reference, row 0 and a missing second
  // corner are not.
  for (const auto& c : cases) EXPECT_EQ(call("cfDialogView", {{"range", c.text}})["canAdd"], c.ok) << c.text;
  EXPECT_EQ(add({{"range", "A1"}})["ok"], false);
  // A refused add must not even create the list, which is optional and stays unset.
  EXPECT_FALSE(sheet().conditionalFormats);
  EXPECT_EQ(modified, 0);
}

TEST_F(ConditionalFormatDialog, RulesTheFieldsMake) {
  struct Case {
    const char* name;
    Json fields;
    Json expected;  // members of the stored rule besides id, range, priority and enabled
  } cases[] = {
      {"an empty value is stored as the empty text",
       {{"type", "greaterThan"}},
       {{"type", "greaterThan"},
        {"value1", ""},
        {"style", {{"bgColor", "#fee2e2"}, {"textColor", "#dc2626"}}}}},
      {"values as typed, two for between",
       {{"type", "between"}, {"value1", "10"}, {"value2", "5"}, {"preset", 3}},
       {{"type", "between"},
        {"value1", "10"},
        {"value2", "5"},
        {"style", {{"bgColor", "#dbeafe"}, {"textColor", "#2563eb"}}}}},
      {"a three-colour scale",
       {{"type", "colorScale"}, {"value1", "ignored"}},
       {{"type", "colorScale"},
        {"colorScale", {{"min", "#ef4444"}, {"mid", "#fbbf24"}, {"max", "#22c55e"}}}}},
      {"a two-colour scale has no mid",
       {{"type", "colorScale"}, {"threeColors", false}, {"min", "#000000"}},
       {{"type", "colorScale"}, {"colorScale", {{"min", "#000000"}, {"max", "#22c55e"}}}}},
      {"a data bar",
       {{"type", "dataBar"}, {"barColor", "#123456"}},
       {{"type", "dataBar"}, {"dataBar", {{"color", "#123456"}}}}},
      {"text rules keep their value",
       {{"type", "textContains"}, {"value1", "Ab"}, {"preset", 5}},
       {{"type", "textContains"}, {"value1", "Ab"}, {"style", {{"textColor", "#22c55e"}, {"bold", true}}}}},
  };
  for (const Case& c : cases) {
    // Clearing the list brings every case back to priority 0 and, as the clock stands still, to
    // the same id without a suffix.
    sheet().conditionalFormats.reset();
    modified = 0;
    Json fields = c.fields;
    fields["range"] = "A1:A10";
    EXPECT_EQ(add(fields)["ok"], true) << c.name;
    // A copy, so the erasing below doesn't touch the stored rule.
    Json stored = rules().at(0);
    EXPECT_EQ(stored["range"], cellRangeToJson(range("A1:A10"))) << c.name;
    EXPECT_EQ(stored["priority"], 0) << c.name;
    EXPECT_EQ(stored["enabled"], true) << c.name;
    EXPECT_EQ(stored["id"], "cf_1700000000000") << c.name;
    for (const char* gone : {"id", "range", "priority", "enabled"}) stored.erase(gone);
    // Comparing everything that remains also catches members that shouldn't be there, such as the
    // "ignored" value1 given to the colour scale.
    EXPECT_EQ(stored, c.expected) << c.name;
    EXPECT_EQ(modified, 1) << c.name;
  }
}

TEST_F(ConditionalFormatDialog, GreaterThanEmptyHighlightsPositivesAndBetweenTenFiveNothing) {
  for (auto [a1, text] : {std::pair{"A1", "5"}, {"A2", "-1"}, {"A3", "0"}, {"A4", "7"}}) type(a1, text);
  // No value1 is sent, so it is stored as empty text and compared as 0: 5 and 7 are painted, -1
  // and 0 are not.
  add({{"type", "greaterThan"}, {"range", "A1:A4"}});
  // Looks at column A only. The empty evaluator is enough because no custom-formula rule is
  // involved.
  const auto painted = [&](int row) { return conditionalStyleFor(sheet(), row, 0, {}).has_value(); };
  EXPECT_TRUE(painted(0));
  EXPECT_FALSE(painted(1));
  EXPECT_FALSE(painted(2));
  EXPECT_TRUE(painted(3));
  // The first rule has to go, or it would go on painting A1 and A4 and hide that the next one
  // matches nothing.
  call("cfDialogDeleteRule", {{"id", "cf_1700000000000"}});
  add({{"type", "between"}, {"range", "A1:A4"}, {"value1", "10"}, {"value2", "5"}});
  for (int row = 0; row < 4; ++row) EXPECT_FALSE(painted(row));
  // Typed bottom-right to top-left: stored as typed, covering nothing.
  add({{"type", "greaterThan"}, {"range", "B9:A1"}});
  EXPECT_EQ(rules().back()["range"], cellRangeToJson({{8, 1}, {0, 0}}));
  // A4 lies inside the rectangle between the two corners, but the stored start row 8 is past row
  // 3, so the cell isn't covered.
  EXPECT_FALSE(ruleCoversCell(rules().back(), 3, 0));
}

TEST_F(ConditionalFormatDialog, PrioritiesIdsLinesAndDeleting) {
  add({{"type", "greaterThan"}, {"range", "A1:A3"}, {"value1", "5"}});
  // The lower-case range comes back as B1:B3 because the line is written from the parsed range,
  // not from the typed text.
  add({{"type", "colorScale"}, {"range", "b1:b3"}});
  Json answer = add({{"type", "equalTo"}, {"range", "C1:C2"}, {"value1", "x"}});
  // Three rules made in the same millisecond keep ids of their own.
  EXPECT_EQ(answer["rules"],
            (Json::array({{{"id", "cf_1700000000000"}, {"text", "greaterThan on A1:A3 = 5"}},
                          {{"id", "cf_1700000000000_2"}, {"text", "colorScale on B1:B3"}},
                          {{"id", "cf_1700000000000_3"}, {"text", "equalTo on C1:C2 = x"}}})));
  answer = call("cfDialogDeleteRule", {{"id", "cf_1700000000000"}});
  EXPECT_EQ(answer["rules"].size(), 2u);
  // Three adds and one delete.
  EXPECT_EQ(modified, 4);
  // The next rule's priority is the count of rules, so it ties with the last one.
  clock.advance(5);
  // Five milliseconds later the time-based id is free again and needs no suffix. Priorities 1 and
  // 2 are left after the delete, and the count of two gives this rule 2 as well.
  add({{"type", "lessThan"}, {"range", "A1:A3"}});
  EXPECT_EQ(rules().back()["priority"], 2);
  EXPECT_EQ(rules().back()["id"], "cf_1700000000005");
  // A rule from elsewhere with a value of another type is listed by its text.
  store.addConditionalFormat(
      {{"id", "api"}, {"type", "top10"}, {"value1", 3}, {"range", cellRangeToJson(range("D1:D9"))}});
  EXPECT_EQ(call("cfDialogView", {{"range", ""}})["rules"].back()["text"], "top10 on D1:D9 = 3");
}

}  // namespace
}  // namespace vg::testing
