// The aggregations shared by the grouping functions of the formula library (GROUPBY, PIVOTBY) and the
// pivot engine: one list of numbers in, one number out. Pure functions, callable from any thread.
#pragma once

#include <span>
#include <string_view>

namespace vg {

// `aggregation` is one of "sum", "count", "average", "min", "max", "countDistinct", "product",
// "stddev", "variance" (any other key gives 0). The empty list gives 0 for every key. "count" is the
// list's length, "countDistinct" the number of distinct numbers, "stddev" and "variance" the population
// forms (divisor n).
double aggregateValues(std::span<const double> numbers, std::string_view aggregation);

// The grouping functions' aggregation by its formula name, ignoring case: "MEDIAN", "STDEV" and "VAR"
// (sample forms; fewer than 2 numbers give 0), "SUM", "COUNT", "AVERAGE", "MIN", "MAX", "PRODUCT",
// "COUNTUNIQUE" and "COUNTDISTINCT", "STDEVP" and "VARP" (population forms); any other name sums. The
// empty list gives 0.
double aggregateByName(std::span<const double> numbers, std::string_view name);

}  // namespace vg
