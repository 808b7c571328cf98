/*
 * Pins how a cell value turns into a number, a text or a truth value. Two tests walk tables of
 * inputs and expected results, and each failure prints its input, since the loop alone would not
 * show which row broke. The last test sets the strict number reading beside truthiness.
 */
#include "core/formula/values.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "core/formula/formula_test_support.h"

namespace vg {
namespace {

TEST(Values, ToNumber) {
  // Texts read by their leading decimal number, as parseFloat(text) || 0 does in Node.
  const struct {
    CellValue in;
    double expected;
  } cases[] = {
      {7.5, 7.5},
      {true, 1},
      {false, 0},
      {CellValue(), 0},
      {"12abc", 12},
      {"1e3", 1000},
      {"5%", 5},
      {"1,000", 1},
      {"abc", 0},
      {"", 0},
      {"  -2.5 x", -2.5},
      {"\t+.5", 0.5},
      {"-.5e-1z", -0.05},
      {"1e", 1},
      {"0x10", 0},
      {"#N/A", 0},
      {"Infinity", INFINITY},
      {"-Infinityx", -INFINITY},
      {"NaN", 0},
      {"\xC2\xA0"
       "3",
       3},
  };
  for (const auto& c : cases) {
    // Compared with ==, so infinity matches itself, but a row that expected NaN could not pass.
    EXPECT_EQ(toNumber(c.in), c.expected) << testing::PrintToString(c.in);
  }
}

TEST(Values, ToText) {
  // String(n) in Node for the numbers.
  const struct {
    CellValue in;
    const char* expected;
  } cases[] = {
      {CellValue(), ""},
      {"text", "text"},
      {true, "true"},
      {false, "false"},
      {0.1 + 0.2, "0.30000000000000004"},
      {123.0, "123"},
      {-0.0, "0"},
      {-1.5, "-1.5"},
      {1e21, "1e+21"},
      {1e20, "100000000000000000000"},
      {1e-7, "1e-7"},
      {0.000001, "0.000001"},
      {NAN, "NaN"},
      {INFINITY, "Infinity"},
      {-INFINITY, "-Infinity"},
      {"#DIV/0!", "#DIV/0!"},
  };
  // The rows at 1e21 and 1e-7 pin where exponents begin; 1e20 and 0.000001 are still written out
  // in full.
  for (const auto& c : cases) {
    EXPECT_EQ(toText(c.in), c.expected) << testing::PrintToString(c.in);
  }
}

TEST(Values, StrictNumberAndTruth) {
  EXPECT_EQ(toNumberStrict(CellValue()), 0);
  EXPECT_EQ(toNumberStrict(""), 0);
  EXPECT_EQ(toNumberStrict(" 5 "), 5);
  // NaN is unequal to itself, so isnan has to check it. The lenient toNumber stops at the trailing
  // character instead, as with 12abc giving 12.
  EXPECT_TRUE(std::isnan(toNumberStrict("5x")));
  EXPECT_TRUE(std::isnan(toNumberStrict("#N/A")));
  EXPECT_EQ(toNumberStrict(true), 1);

  for (const CellValue& falsy : {CellValue(false), CellValue(0.0), CellValue(""), CellValue()}) {
    EXPECT_FALSE(isTruthy(falsy)) << testing::PrintToString(falsy);
  }
  // The text FALSE is a non-empty text, not the boolean, so it counts as true.
  for (const CellValue& truthy : {CellValue(true), CellValue(-1.0), CellValue("FALSE"), CellValue("#N/A")}) {
    EXPECT_TRUE(isTruthy(truthy)) << testing::PrintToString(truthy);
  }
}

}  // namespace
}  // namespace vg
