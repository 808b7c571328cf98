// The conditional-format methods: listing, adding and removing rules of the active sheet, the modified
// flag, and the answers to bad requests (which change nothing).
#include <gtest/gtest.h>

#include "core/automation/api_method_frame.h"
#include "core/automation/api_test_world.h"

namespace vg::testing {
namespace {

// Only id, type and range are needed to pass the record check. The other members are there to show
// that they survive storing and listing, including "extra".
Json cfRule(const char* id, const char* type = "iconSet", std::string_view a1 = "A1:A5") {
  return Json{{"id", id},
              {"type", type},
              {"range", cellRangeToJson(range(a1))},
              {"enabled", true},
              {"iconSet", {{"icons", {"a", "b"}}, {"thresholds", {50}}}},
              {"extra", "kept"}};
}

// Two rules share an id on purpose: removal has to take both, and listing has to show both.
void threeRules(World& w) {
  for (const char* id : {"a", "twice", "twice"}) w.store.addConditionalFormat(cfRule(id));
}

// Keeps order and repeats, so comparing the result also notices a rule that was moved or doubled.
// A sheet whose optional rule list was never set gives an empty result.
std::vector<std::string> idsLeft(World& w) {
  std::vector<std::string> out;
  for (const Json& r : w.sheet().conditionalFormats.value_or(std::vector<Json>{})) out.push_back(r["id"]);
  return out;
}

// The returned check holds its own copy of the wanted ids, because it runs after this function has
// returned.
auto leaves(std::vector<std::string> want) {
  return [want](World& w) { return idsLeft(w) == want; };
}

TEST(ConditionalFormatMethods, ListAddAndRemove) {
  // Adding "a" to a sheet that already has an "a" puts a second one at the end. Rule ids need not
  // be unique, unlike chart ids, where the same id replaces the record.
  runMethodCases({
      {"get_conditional_formats", params({}), Json::array(), false},
      {"get_conditional_formats", params({}), Json::array({cfRule("a"), cfRule("twice"), cfRule("twice")}),
       false, nullptr, threeRules},
      // Any type goes in as sent, members the program does not know included.
      {"add_conditional_format", params({{"rule", cfRule("x", "custom")}}), api::ok(), true, leaves({"x"})},
      {"add_conditional_format", params({{"rule", cfRule("a")}}), api::ok(), true,
       leaves({"a", "twice", "twice", "a"}), threeRules},
      // Rules sharing an id go together; an unknown id removes nothing and still answers ok.
      {"remove_conditional_format", params({{"ruleId", "twice"}}), api::ok(), true, leaves({"a"}),
       threeRules},
      {"remove_conditional_format", params({{"ruleId", "none"}}), api::ok(), true,
       leaves({"a", "twice", "twice"}), threeRules},
  });
}

TEST(ConditionalFormatMethods, AnAddedRuleIsListedAsSent) {
  World w;
  Json rule{{"id", "g"},   {"type", "greaterThan"}, {"range", cellRangeToJson(range("A1:A2"))},
            {"value1", 1}, {"enabled", true},       {"style", {{"bgColor", "#fee2e2"}}}};
  ASSERT_TRUE(w.call("add_conditional_format", {{"rule", rule}}).ok);
  // Equality over the whole list covers the nested style and value1 too, and would fail on a
  // member that was added, dropped or changed.
  EXPECT_EQ(w.call("get_conditional_formats").value, Json::array({rule}));
}

TEST(ConditionalFormatMethods, BadRequestsChangeNothing) {
  // One text serves every malformed rule, since add_conditional_format only asks whether the check
  // found a fault and does not pass on which one.
  const std::string shape =
      "Error: add_conditional_format requires a 'rule' object with text 'id' and 'type' and a 'range'";
  Json noId = cfRule("a");
  noId.erase("id");
  Json numericType = cfRule("a");
  numericType["type"] = 3;
  Json textRange = cfRule("a");
  textRange["range"] = "A1:A5";
  Json negativeRange = cfRule("a");
  negativeRange["range"]["start"]["row"] = -1;
  // The "unwrapped" case sends a good rule as the parameters themselves, so no "rule" member is
  // found and it fails like an empty request. In the same way, remove_conditional_format does not
  // accept "id" in place of "ruleId".
  const struct {
    const char* method;
    Json params;
    std::string error;
  } cases[] = {
      {"add_conditional_format", Json::object(), shape},
      {"add_conditional_format", {{"rule", "iconSet"}}, shape},
      {"add_conditional_format", cfRule("unwrapped"), shape},
      {"add_conditional_format", {{"rule", noId}}, shape},
      {"add_conditional_format", {{"rule", numericType}}, shape},
      {"add_conditional_format", {{"rule", textRange}}, shape},
      {"add_conditional_format", {{"rule", negativeRange}}, shape},
      {"remove_conditional_format", {{"id", "a"}}, "Error: ruleId must be a text"},
      {"remove_conditional_format", {{"ruleId", 1}}, "Error: ruleId must be a text"},
  };
  for (const auto& c : cases) {
    World w;
    // Starting with rules in place lets the id comparison below catch a wrong removal as well as a
    // wrong append.
    threeRules(w);
    // Clears whatever the setup left, so that the flag tells about the call alone.
    w.app.setDirty(false);
    MethodResult r = w.call(c.method, c.params);
    EXPECT_FALSE(r.ok) << c.method << " " << c.params.dump();
    EXPECT_EQ(r.error, c.error);
    EXPECT_EQ(idsLeft(w), (std::vector<std::string>{"a", "twice", "twice"}));
    EXPECT_FALSE(w.app.isDirty());
  }
}

TEST(ConditionalFormatMethods, ASheetHoldsAtMostTenThousandRules) {
  World w;
  // Set directly on the sheet, with one id for all 10000: the bound counts rules, not different
  // ids. The rule sent next is well formed, so only the lack of room can refuse it.
  w.sheet().conditionalFormats = std::vector<Json>(10'000, cfRule("a"));
  MethodResult r = w.call("add_conditional_format", {{"rule", cfRule("b")}});
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(w.sheet().conditionalFormats->size(), 10'000u);
}

}  // namespace
}  // namespace vg::testing
