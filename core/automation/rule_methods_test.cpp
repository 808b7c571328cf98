// The validation rule methods: listing, adding and removing rules of the active sheet, the modified flag,
// and the answers to bad requests (which change nothing).
#include <gtest/gtest.h>

#include "core/automation/api_method_frame.h"
#include "core/automation/api_test_world.h"

namespace vg::testing {
namespace {

Json rangedRule(const char* items, std::string_view a1 = "A1:A5") {
  return Json{{"type", "list"}, {"value1", items}, {"range", cellRangeToJson(range(a1))}};
}

void threeRules(World& w) {
  for (const char* items : {"a", "b", "c"}) w.store.addValidationRule(rangedRule(items));
}

std::vector<std::string> itemsLeft(World& w) {
  std::vector<std::string> out;
  for (const Json& r : w.sheet().validationRules.value_or(std::vector<Json>{})) out.push_back(r["value1"]);
  return out;
}

auto leaves(std::vector<std::string> want) {
  return [want](World& w) { return itemsLeft(w) == want; };
}

TEST(RuleMethods, ListAddAndRemove) {
  runMethodCases({
      {"get_validation_rules", params({}), Json::array(), false},
      {"get_validation_rules", params({}), Json::array({rangedRule("a"), rangedRule("b"), rangedRule("c")}),
       false, nullptr, threeRules},
      {"add_validation_rule", params({{"rule", rangedRule("x")}}), api::ok(), true, leaves({"x"})},
      {"remove_validation_rule", params({{"index", 1}}), api::ok(), true, leaves({"a", "c"}), threeRules},
      // Negative positions count from the end, as a splice does; past the end removes nothing.
      {"remove_validation_rule", params({{"index", -1}}), api::ok(), true, leaves({"a", "b"}), threeRules},
      {"remove_validation_rule", params({{"index", -7}}), api::ok(), true, leaves({"b", "c"}), threeRules},
      {"remove_validation_rule", params({{"index", 3}}), api::ok(), true, leaves({"a", "b", "c"}),
       threeRules},
      {"remove_validation_rule", params({{"index", 2.0}}), api::ok(), true, leaves({"a", "b"}), threeRules},
  });
}

TEST(RuleMethods, BadRequestsChangeNothing) {
  const struct {
    const char* method;
    Json params;
    const char* error;
  } cases[] = {
      {"add_validation_rule", Json::object(),
       "Error: add_validation_rule requires a 'rule' object with a 'range'"},
      {"add_validation_rule",
       {{"rule", {{"type", "list"}}}},
       "Error: add_validation_rule requires a 'rule' object with a 'range'"},
      {"add_validation_rule",
       {{"rule", {{"type", "list"}, {"range", "A1:A3"}}}},
       "Error: add_validation_rule requires a 'rule' object with a 'range'"},
      {"add_validation_rule",
       {{"rule", "list"}},
       "Error: add_validation_rule requires a 'rule' object with a 'range'"},
      // A misspelt parameter must not remove the first rule.
      {"remove_validation_rule", {{"idx", 0}}, "Error: remove_validation_rule requires an integer 'index'"},
      {"remove_validation_rule",
       {{"index", 0.5}},
       "Error: remove_validation_rule requires an integer 'index'"},
      {"remove_validation_rule",
       {{"index", "0"}},
       "Error: remove_validation_rule requires an integer 'index'"},
  };
  for (const auto& c : cases) {
    World w;
    threeRules(w);
    w.app.setDirty(false);
    MethodResult r = w.call(c.method, c.params);
    EXPECT_FALSE(r.ok) << c.method << " " << c.params.dump();
    EXPECT_EQ(r.error, c.error);
    EXPECT_EQ(itemsLeft(w), (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_FALSE(w.app.isDirty());
  }
}

TEST(RuleMethods, ASheetHoldsAtMostTenThousandRules) {
  World w;
  w.sheet().validationRules = std::vector<Json>(10'000, rangedRule("a"));
  MethodResult r = w.call("add_validation_rule", {{"rule", rangedRule("b")}});
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(w.sheet().validationRules->size(), 10'000u);
}

}  // namespace
}  // namespace vg::testing
