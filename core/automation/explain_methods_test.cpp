// The explainer's methods: the active cell's formula when none is given, and the hook they reach the
// explainer through.
#include "core/automation/explain_methods.h"

#include <gtest/gtest.h>

#include "core/automation/api_test_world.h"

namespace vg {
namespace {

TEST(ExplainFormulaMethod, GivenTextOrTheActiveCell) {
  testing::World w;
  FormulaExplainerHook hook;
  hook.publish(&formulaExplainerModule);
  installFormulaExplainerMethods(w.registry, w.store, w.app, hook);

  MethodResult given = w.call("explain_formula", Json{{"formula", "=IF(A1, 1, 2)"}});
  ASSERT_TRUE(given.ok) << given.error;
  EXPECT_EQ(given.value["functions"], Json::array({"IF"}));
  EXPECT_EQ(given.value["summary"], "Uses IF to compute the final value.");

  // A1 (active) holds 1, no formula: the empty text is explained.
  MethodResult plain = w.call("explain_formula");
  ASSERT_TRUE(plain.ok);
  EXPECT_EQ(
      plain.value["steps"],
      Json::array({"Evaluates the expression from left to right using normal spreadsheet precedence."}));
  w.store.setActive(0, 1);  // B1 =A1+A2
  MethodResult formula = w.call("explain_formula", Json{{"formula", nullptr}});
  EXPECT_EQ(formula.value["steps"], Json::array({"Combines cell references with arithmetic operators."}));
  EXPECT_FALSE(w.app.isDirty());

  bool answered = false;
  w.registry.call("explainFormula", Json{{"formula", "VLOOKUP(1, A:B, 2)"}}, [&](MethodResult r) {
    answered = true;
    EXPECT_EQ(r.value["steps"].back(), "VLOOKUP looks up a value in the first column of a range.");
  });
  EXPECT_TRUE(answered);
}

TEST(ExplainFormulaMethod, FailsWhileNothingIsPublished) {
  testing::World w;
  FormulaExplainerHook hook;
  installFormulaExplainerMethods(w.registry, w.store, w.app, hook);
  MethodResult r = w.call("explain_formula", Json{{"formula", "1+1"}});
  EXPECT_FALSE(r.ok);
  EXPECT_NE(r.error.find("Formula explainer not loaded"), std::string::npos) << r.error;
}

}  // namespace
}  // namespace vg
