// The formula explainer's answers for the kinds of formula it recognises.
#include "core/formula/explainer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vg {
namespace {

using Texts = std::vector<std::string>;

// Each expected value is filled by position, in the field order of FormulaExplanation: summary,
// steps, sheets, functions, warnings. Reordering those fields would silently shift the lists,
// since four of them have the same type. Sentences are compared word for word, so a change of
// wording in the explainer has to be repeated here.
TEST(FormulaExplainer, Examples) {
  struct Case {
    const char* formula;
    FormulaExplanation expected;
  };
  // Several cases sit next to a boundary on purpose of contrast: "$a$1" gets the fallback while
  // "A$1*2" counts as absolute, and OFFSETS is listed as a function without the volatile warning
  // that offset brings. The repeated SUM shows that calls are not merged, whereas Data, named
  // twice, appears once.
  const Case cases[] = {
      {"=SUM(A1:A3)",
       {"Uses SUM to compute the final value.",
        {"Aggregates or compares one or more ranges.", "SUM adds values together."},
        {},
        {"SUM"},
        {}}},
      {"=A1+B2*C3",
       {"Calculates a value from cell references and operators.",
        {"Combines cell references with arithmetic operators."},
        {},
        {},
        {}}},
      {"  =a1 ^ b2 - C3  ",
       {"Calculates a value from cell references and operators.",
        {"Combines cell references with arithmetic operators."},
        {},
        {},
        {}}},
      {"=IF(A1>0, SUM(B1:B3), 0)*10%",
       {"Uses IF, SUM to compute the final value.",
        {"Aggregates or compares one or more ranges.", "IF branches based on a condition.",
         "SUM adds values together."},
        {},
        {"IF", "SUM"},
        {"Uses percent arithmetic \u2014 verify expected percentage precedence."}}},
      {"='Q 1'!A1+Data!B2+Data!C3",
       {"Calculates a value from cell references and operators.",
        {"Pulls data from Q 1, Data."},
        {"Q 1", "Data"},
        {},
        {}}},
      {"=$a$1",
       {"Calculates a value from cell references and operators.",
        {"Evaluates the expression from left to right using normal spreadsheet precedence."},
        {},
        {},
        {}}},
      {"=A$1*2",
       {"Calculates a value from cell references and operators.",
        {"Includes absolute references that stay anchored when filled."},
        {},
        {},
        {}}},
      {"=SUM(A1)+sum (A2)",
       {"Uses SUM, SUM to compute the final value.",
        {"SUM adds values together.", "SUM adds values together."},
        {},
        {"SUM", "SUM"},
        {}}},
      {"42",
       {"Calculates a value from cell references and operators.",
        {"Evaluates the expression from left to right using normal spreadsheet precedence."},
        {},
        {},
        {}}},
      {"=offset(A1,1,1)+Indirect(\"B1\")%",
       {"Uses OFFSET, INDIRECT to compute the final value.",
        {"Aggregates or compares one or more ranges.", "OFFSET performs a spreadsheet calculation.",
         "INDIRECT performs a spreadsheet calculation."},
        {},
        {"OFFSET", "INDIRECT"},
        {"Uses percent arithmetic \u2014 verify expected percentage precedence.",
         "Contains volatile functions that may recalculate frequently."}}},
      {"=OFFSETS(A1)+NORM.S.DIST(1, TRUE)",
       {"Uses OFFSETS, NORM.S.DIST to compute the final value.",
        {"Aggregates or compares one or more ranges.", "OFFSETS performs a spreadsheet calculation.",
         "NORM.S.DIST performs a spreadsheet calculation."},
        {},
        {"OFFSETS", "NORM.S.DIST"},
        {}}},
      {"=LET(x, $B$2, LAMBDA(y, y*x)(Sheet_2!C1))",
       {"Uses LET, LAMBDA to compute the final value.",
        {"Includes absolute references that stay anchored when filled.", "Pulls data from Sheet_2.",
         "Aggregates or compares one or more ranges.", "LET stores intermediate names inside a formula.",
         "LAMBDA creates a reusable inline function."},
        {"Sheet_2"},
        {"LET", "LAMBDA"},
        {}}},
      {"=SUM(",  // does not parse, still explained
       {"Uses SUM to compute the final value.", {"SUM adds values together."}, {}, {"SUM"}, {}}},
  };
  for (const Case& c : cases) {
    const FormulaExplanation got = explainFormula(c.formula);
    // Adds the formula to the message of any failed check below, as the loop otherwise gives no
    // hint which case failed.
    SCOPED_TRACE(c.formula);
    EXPECT_EQ(got.summary, c.expected.summary);
    // Vector equality covers length and order as well as text, so an extra, missing or moved step
    // fails the case.
    EXPECT_EQ(got.steps, c.expected.steps);
    EXPECT_EQ(got.referencedSheets, c.expected.referencedSheets);
    EXPECT_EQ(got.functions, c.expected.functions);
    EXPECT_EQ(got.warnings, c.expected.warnings);
  }
}

// Texts from automation may be long: the patterns take time in proportion to the text.
TEST(FormulaExplainer, LongRunsAreReadOnce) {
  // Neither run is followed by "(" or a digit, so the scans must reach the end of a run before
  // they can reject it. Retrying from every letter of a million-letter run would cost about 5 x
  // 10^11 character reads instead of one million. No time limit is checked; a quadratic scan would
  // show as a test that hardly finishes.
  const std::string letters(1'000'000, 'A');
  const FormulaExplanation e = explainFormula(letters + "$" + letters);
  EXPECT_TRUE(e.functions.empty());
  EXPECT_EQ(e.steps,
            Texts{"Evaluates the expression from left to right using normal spreadsheet precedence."});
}

// The hook stores the bare pointer, neither copying nor owning the module. The constant passed
// here has static storage, so it outlives the hook.
TEST(FormulaExplainer, PublishedThroughTheHook) {
  FormulaExplainerHook hook;
  EXPECT_EQ(hook.get(), nullptr);
  hook.publish(&formulaExplainerModule);
  // ASSERT stops the test on null, because the next line dereferences the pointer; EXPECT would
  // carry on into it.
  ASSERT_NE(hook.get(), nullptr);
  // Calls through the function pointer in the module, which checks that the published object leads
  // to the real explainer.
  EXPECT_EQ(hook.get()->explainFormula("=SUM(A1)").functions, Texts{"SUM"});
}

}  // namespace
}  // namespace vg
