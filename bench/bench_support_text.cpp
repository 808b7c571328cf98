// Per-cell text and date helpers: reading a timestamp's local fields (date formatting), comparing short
// texts (sorting), and UTF-16 lengths (LEN and every cut at N characters).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "core/support/collation.h"
#include "core/support/js_regex.h"
#include "core/support/local_time.h"
#include "core/support/utf.h"

namespace {

constexpr int kTimestamps = 1'000'000;

void useNewYork() {
  setenv("TZ", "America/New_York", 1);
  vg::localtime::resetTimeZoneCache();
}

// A column of dates an hour apart: neighbours share a daylight-saving period.
void BM_ToLocal_Sequential(benchmark::State& state) {
  useNewYork();
  const double start = 1.6e12;
  for (auto _ : state) {
    long sum = 0;
    for (int i = 0; i < kTimestamps; ++i) sum += vg::localtime::toLocal(start + i * 3600000.0).day;
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * kTimestamps);
}
BENCHMARK(BM_ToLocal_Sequential)->Unit(benchmark::kMillisecond);

// Dates scattered over 1900..2100: nearly every lookup falls in another period.
void BM_ToLocal_Scattered(benchmark::State& state) {
  useNewYork();
  std::mt19937_64 rng(42);
  std::uniform_real_distribution<double> dist(-2.2e12, 4.1e12);
  std::vector<double> times(kTimestamps);
  for (double& t : times) t = std::floor(dist(rng));
  for (auto _ : state) {
    long sum = 0;
    for (double t : times) sum += vg::localtime::toLocal(t).day;
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * kTimestamps);
}
BENCHMARK(BM_ToLocal_Scattered)->Unit(benchmark::kMillisecond);

void BM_FromLocal(benchmark::State& state) {
  useNewYork();
  for (auto _ : state) {
    double sum = 0;
    for (int i = 0; i < kTimestamps; ++i)
      sum += vg::localtime::fromLocal(2000 + i % 50, i % 12, 1 + i % 28, i % 24);
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * kTimestamps);
}
BENCHMARK(BM_FromLocal)->Unit(benchmark::kMillisecond);

std::vector<std::string> shortTexts() {
  std::vector<std::string> texts;
  std::mt19937 rng(7);
  const char* words[] = {"apple", "Apple",       "banana", "item 2", "Item 10", "r\xC3\xA9sum\xC3\xA9",
                         "zebra", "\xC3\x84pfel"};
  for (int i = 0; i < 1000; ++i) texts.push_back(std::string(words[rng() % 8]) + std::to_string(rng() % 100));
  return texts;
}

void BM_Collate_Default(benchmark::State& state) {
  const auto texts = shortTexts();
  for (auto _ : state) {
    int sum = 0;
    for (size_t i = 1; i < texts.size(); ++i) sum += vg::collate(texts[i - 1], texts[i]);
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * (texts.size() - 1));
}
BENCHMARK(BM_Collate_Default);

void BM_Collate_NumericBase(benchmark::State& state) {
  const auto texts = shortTexts();
  const vg::CollatorOptions options{true, true, true};
  for (auto _ : state) {
    int sum = 0;
    for (size_t i = 1; i < texts.size(); ++i) sum += vg::collate(texts[i - 1], texts[i], options);
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * (texts.size() - 1));
}
BENCHMARK(BM_Collate_NumericBase);

void BM_Length16_Ascii(benchmark::State& state) {
  const std::string text = "Quarterly revenue, region North-East (USD)";
  for (auto _ : state) benchmark::DoNotOptimize(vg::utf::length16(text));
  state.SetBytesProcessed(state.iterations() * text.size());
}
BENCHMARK(BM_Length16_Ascii);

void BM_Length16_NonAscii(benchmark::State& state) {
  const std::string text =
      "Umsatz \xC3\xBC"
      "ber Vorjahr \xE2\x82\xAC \xF0\x9D\x92\x9C \xE6\x97\xA5\xE6\x9C\xAC";
  for (auto _ : state) benchmark::DoNotOptimize(vg::utf::length16(text));
  state.SetBytesProcessed(state.iterations() * text.size());
}
BENCHMARK(BM_Length16_NonAscii);

void BM_ToUpper_Ascii(benchmark::State& state) {
  const std::string text = "Quarterly revenue, region North-East (USD)";
  for (auto _ : state) benchmark::DoNotOptimize(vg::utf::toUpper(text));
}
BENCHMARK(BM_ToUpper_Ascii);

void BM_Regex_Test(benchmark::State& state) {
  auto re = vg::JsRegex::compile(R"(^[A-Z]{2}-\d{4}$)", "");
  const std::string text = "AB-1234";
  for (auto _ : state) benchmark::DoNotOptimize(re->test(text));
}
BENCHMARK(BM_Regex_Test);

}  // namespace
