/*
 * Reduces a list of numbers to one, chosen by a text key. aggregateByName computes the median and
 * the sample forms itself and translates other names into the keys of aggregateValues. Both entry
 * points return 0 for an empty list before any helper runs, and the helpers rely on that, because
 * they divide by the size or index into the list.
 */
#include "core/functions/aggregate.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <unordered_set>
#include <vector>

namespace vg {

namespace {

double sum(std::span<const double> numbers) {
  double total = 0;
  for (double x : numbers) total += x;
  return total;
}

double mean(std::span<const double> numbers) { return sum(numbers) / static_cast<double>(numbers.size()); }

// Sum of squared deviations from the mean, divided by `divisor`.
double spread(std::span<const double> numbers, double divisor) {
  // The mean needs its own pass before the deviations can be summed. For 2, 4, 4, 4, 5, 5, 7, 9 it
  // is 5, the squares add up to 32, and divisor 8 gives 4.
  const double m = mean(numbers);
  double squares = 0;
  for (double x : numbers) squares += (x - m) * (x - m);
  return squares / divisor;
}

double median(std::span<const double> numbers) {
  // Sorting needs a copy, since the span is a read-only view of the caller's numbers.
  std::vector<double> sorted(numbers.begin(), numbers.end());
  std::sort(sorted.begin(), sorted.end());
  const size_t middle = sorted.size() / 2;
  if (sorted.size() % 2 == 1) return sorted[middle];
  // With 1, 2, 3, 4 middle is 2, so the values at 1 and 2 average to 2.5. An empty list would make
  // middle - 1 wrap around.
  return (sorted[middle - 1] + sorted[middle]) / 2;
}

size_t countDistinct(std::span<const double> numbers) {
  // Distinct as numbers: 0 and -0 are one value, and every NaN is one value.
  std::unordered_set<double> seen;
  bool sawNaN = false;
  for (double x : numbers) {
    // NaN never equals itself, so the set would store each one as a new entry; a flag counts them
    // once.
    if (std::isnan(x)) {
      sawNaN = true;
    } else {
      seen.insert(x == 0 ? 0.0 : x);
    }
  }
  return seen.size() + (sawNaN ? 1 : 0);
}

std::string upper(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    // Changes ASCII letters alone, whatever the locale; other bytes pass through as they are.
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return out;
}

}  // namespace

double aggregateValues(std::span<const double> numbers, std::string_view aggregation) {
  // Must come first: min and max dereference an iterator that would be the end of an empty list.
  if (numbers.empty()) return 0;
  const double n = static_cast<double>(numbers.size());
  if (aggregation == "sum") return sum(numbers);
  if (aggregation == "count") return n;
  if (aggregation == "average") return mean(numbers);
  if (aggregation == "min") return *std::min_element(numbers.begin(), numbers.end());
  if (aggregation == "max") return *std::max_element(numbers.begin(), numbers.end());
  if (aggregation == "countDistinct") return static_cast<double>(countDistinct(numbers));
  if (aggregation == "product") {
    double product = 1;
    for (double x : numbers) product *= x;
    return product;
  }
  if (aggregation == "stddev") return std::sqrt(spread(numbers, n));
  if (aggregation == "variance") return spread(numbers, n);
  return 0;
}

double aggregateByName(std::span<const double> numbers, std::string_view name) {
  if (numbers.empty()) return 0;
  const std::string key = upper(name);
  const double n = static_cast<double>(numbers.size());
  if (key == "MEDIAN") return median(numbers);
  // A single number would make the divisor n - 1 zero.
  if (key == "STDEV") return n < 2 ? 0 : std::sqrt(spread(numbers, n - 1));
  if (key == "VAR") return n < 2 ? 0 : spread(numbers, n - 1);
  static constexpr std::pair<std::string_view, std::string_view> kPivotKeys[] = {
      {"SUM", "sum"},
      {"COUNT", "count"},
      {"AVERAGE", "average"},
      {"MIN", "min"},
      {"MAX", "max"},
      {"PRODUCT", "product"},
      {"COUNTUNIQUE", "countDistinct"},
      {"COUNTDISTINCT", "countDistinct"},
      {"STDEVP", "stddev"},
      {"VARP", "variance"},
  };
  for (const auto& [formulaName, pivotKey] : kPivotKeys) {
    if (key == formulaName) return aggregateValues(numbers, pivotKey);
  }
  // Pivot keys are not all accepted as names: stddev becomes STDDEV, matches no row and sums.
  return aggregateValues(numbers, "sum");
}

}  // namespace vg
