// The aggregations shared by GROUPBY, PIVOTBY and the pivot engine.
#include "core/functions/aggregate.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace vg {
namespace {

TEST(AggregateValues, EveryKey) {
  // The squared deviations are 9, 1, 1, 1, 0, 0, 4 and 16, in total 32, and 32 / 8 = 4 with root
  // 2.
  const std::vector<double> numbers{2, 4, 4, 4, 5, 5, 7, 9};  // mean 5, population variance 4
  struct Case {
    const char* key;
    double expected;
  };
  const Case cases[] = {
      {"sum", 40},          {"count", 8},  {"average", 5},
      {"min", 2},           {"max", 9},    {"product", 2 * 4 * 4 * 4 * 5 * 5 * 7 * 9},
      {"countDistinct", 5}, {"stddev", 2}, {"variance", 4},
      {"Sum", 0},           {"median", 0},  // keys are exact; unknown ones give 0
  };
  // EXPECT_DOUBLE_EQ allows a few units of rounding in the last place, which the roots and
  // quotients may need.
  for (const Case& c : cases) EXPECT_DOUBLE_EQ(aggregateValues(numbers, c.key), c.expected) << c.key;
}

TEST(AggregateValues, EmptyListGivesZeroForEveryKey) {
  for (const char* key :
       {"sum", "count", "average", "min", "max", "countDistinct", "product", "stddev", "variance"}) {
    EXPECT_EQ(aggregateValues({}, key), 0.0) << key;
  }
}

TEST(AggregateValues, DistinctNumbers) {
  // Both zeros count once, 1.0 once and the two NaNs once, which makes 3.
  EXPECT_EQ(aggregateValues(std::vector<double>{0.0, -0.0, 1.0, NAN, NAN}, "countDistinct"), 3.0);
  EXPECT_EQ(aggregateValues(std::vector<double>{-3.0}, "product"), -3.0);
  // The population form needs no special case for one number: the deviation is 0 and the divisor
  // 1.
  EXPECT_EQ(aggregateValues(std::vector<double>{-3.0}, "stddev"), 0.0);
}

TEST(AggregateByName, FormulaNames) {
  // The mean is 2.5 and the squared deviations add up to 5, divided by 3 for the sample forms and
  // by 4 for the population forms.
  const std::vector<double> numbers{1, 2, 3, 4};  // sample variance 5/3, population variance 5/4
  struct Case {
    const char* name;
    double expected;
  };
  const Case cases[] = {
      {"MEDIAN", 2.5},
      {"median", 2.5},
      {"STDEV", std::sqrt(5.0 / 3)},
      {"VAR", 5.0 / 3},
      {"SUM", 10},
      {"COUNT", 4},
      {"AVERAGE", 2.5},
      {"MIN", 1},
      {"MAX", 4},
      {"PRODUCT", 24},
      {"COUNTUNIQUE", 4},
      {"COUNTDISTINCT", 4},
      {"STDEVP", std::sqrt(1.25)},
      {"VARP", 1.25},
      {"FOO", 10},
      {"", 10},
  };
  // FOO and the empty name expect 10, the sum, where aggregateValues gives 0 for an unknown key.
  for (const Case& c : cases) EXPECT_DOUBLE_EQ(aggregateByName(numbers, c.name), c.expected) << c.name;
  EXPECT_EQ(aggregateByName(std::vector<double>{7}, "STDEV"), 0.0);  // fewer than 2: 0
  EXPECT_EQ(aggregateByName(std::vector<double>{7}, "VAR"), 0.0);
  // The input is unsorted on purpose: its middle element is 1, while the median is 2.
  EXPECT_EQ(aggregateByName(std::vector<double>{3, 1, 2}, "MEDIAN"), 2.0);
  EXPECT_EQ(aggregateByName({}, "MEDIAN"), 0.0);
  EXPECT_EQ(aggregateByName({}, "COUNT"), 0.0);
}

}  // namespace
}  // namespace vg
