// Cell display and typed-entry speed: formatValue with General and with a date code, parseInputValue
// over mixed entries. Each iteration handles 1,000,000 values; items/s is the figure to watch (General
// must stay above 5,000,000 per second per core).
#include <benchmark/benchmark.h>

#include <cmath>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "core/model/number_format.h"

namespace {

constexpr size_t kValues = 1'000'000;

std::vector<double> generalValues() {
  std::mt19937_64 rng(42);
  std::uniform_real_distribution<double> real(-1e6, 1e6);
  std::uniform_int_distribution<int> integer(-100000, 100000);
  std::vector<double> values(kValues);
  for (size_t i = 0; i < kValues; ++i) {
    switch (i % 4) {
      case 0:
        values[i] = integer(rng);
        break;
      case 1:
        values[i] = real(rng);
        break;
      case 2:
        values[i] = real(rng) / 1e9;  // small fractions
        break;
      default:
        values[i] = std::round(real(rng) * 100) / 100;  // money-like
        break;
    }
  }
  return values;
}

void formatAll(benchmark::State& state, const std::vector<double>& values, std::string_view code) {
  size_t bytes = 0;
  for (auto _ : state) {
    for (double v : values) {
      std::string text = vg::formatValue(vg::CellValue(v), code);
      bytes += text.size();
      benchmark::DoNotOptimize(text);
    }
  }
  benchmark::DoNotOptimize(bytes);
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * values.size()));
}

void BM_FormatGeneral(benchmark::State& state) {
  static const std::vector<double> values = generalValues();
  formatAll(state, values, "");
}
BENCHMARK(BM_FormatGeneral)->Unit(benchmark::kMillisecond);

void BM_FormatNumberCode(benchmark::State& state) {
  static const std::vector<double> values = generalValues();
  formatAll(state, values, "#,##0.00");
}
BENCHMARK(BM_FormatNumberCode)->Unit(benchmark::kMillisecond);

// A column of date-times in order, one every 15 minutes from 1990 (about 28 years): what a sheet of
// dates usually holds.
void BM_FormatDate(benchmark::State& state) {
  static const std::vector<double> values = [] {
    std::vector<double> v(kValues);
    for (size_t i = 0; i < kValues; ++i) v[i] = 631152000000.0 + static_cast<double>(i) * 15 * 60000.0;
    return v;
  }();
  formatAll(state, values, "mm/dd/yyyy hh:mm");
}
BENCHMARK(BM_FormatDate)->Unit(benchmark::kMillisecond);

// The same code over times scattered at random across 1990..2040 (the zone's offset changes often).
void BM_FormatDateScattered(benchmark::State& state) {
  static const std::vector<double> values = [] {
    std::mt19937_64 rng(7);
    std::uniform_real_distribution<double> ms(631152000000.0, 2208988800000.0);
    std::vector<double> v(kValues);
    for (double& x : v) x = std::floor(ms(rng));
    return v;
  }();
  formatAll(state, values, "mm/dd/yyyy hh:mm");
}
BENCHMARK(BM_FormatDateScattered)->Unit(benchmark::kMillisecond);

void BM_ParseInputValue(benchmark::State& state) {
  static const std::vector<std::string> texts = [] {
    const char* samples[] = {"42",   "-3.5",        "1,234.5",    "12.5%", "$1,234.50", "(1,234)",
                             "TRUE", "1/15/2024",   "2024-01-15", "hello", "  7  ",     "$(12.50)",
                             "",     "Widget 2000", "3.14159",    "1,000%"};
    std::vector<std::string> t;
    t.reserve(kValues);
    for (size_t i = 0; i < kValues; ++i) {
      std::string s = samples[i % std::size(samples)];
      if (i % 3 == 0 && !s.empty() && s[0] >= '0' && s[0] <= '9' && s.find('/') == std::string::npos &&
          s.find('-') == std::string::npos) {
        s = std::to_string(i % 97) + s;  // vary the digits
      }
      t.push_back(std::move(s));
    }
    return t;
  }();
  for (auto _ : state) {
    for (const std::string& s : texts) benchmark::DoNotOptimize(vg::parseInputValue(s));
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * texts.size()));
}
BENCHMARK(BM_ParseInputValue)->Unit(benchmark::kMillisecond);

}  // namespace
