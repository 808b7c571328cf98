// In-cell charts: a viewport window of 2,000 sparkline cells of 20 values each, drawn cold and from the
// cache; a 100,000-value line sparkline in a 100 x 20 px box, with its SVG size as a counter.
// Goals: the window <= 5 ms cold, <= 0.5 ms from the cache; the long line <= 10 ms and <= 8 KB.
#include <benchmark/benchmark.h>

#include <string>

#include "core/charts/sparkline.h"

namespace {

using namespace vg;

std::vector<std::string> cellTexts(int cells) {
  std::vector<std::string> out;
  for (int c = 0; c < cells; ++c) {
    std::string text = std::string(kSparklineMark) + R"({"values":[)";
    for (int i = 0; i < 20; ++i) text += (i ? "," : "") + std::to_string((c * 13 + i * 7) % 31);
    text += R"(],"type":")" + std::string(c % 3 == 0 ? "bar" : c % 3 == 1 ? "line" : "winloss") + R"(","color":"#16a06d"})";
    out.push_back(std::move(text));
  }
  return out;
}

void BM_SparklineWindowCold(benchmark::State& state) {
  const std::vector<std::string> texts = cellTexts(2000);
  for (auto _ : state) {
    SparklineCache cache;
    for (std::size_t i = 0; i < texts.size(); ++i) benchmark::DoNotOptimize(cache.drawing(i, texts[i], 92, 20));
  }
}

void BM_SparklineWindowCached(benchmark::State& state) {
  const std::vector<std::string> texts = cellTexts(2000);
  SparklineCache cache;
  for (std::size_t i = 0; i < texts.size(); ++i) cache.drawing(i, texts[i], 92, 20);
  for (auto _ : state)
    for (std::size_t i = 0; i < texts.size(); ++i) benchmark::DoNotOptimize(cache.drawing(i, texts[i], 92, 20));
}

void BM_SparklineLine100000(benchmark::State& state) {
  SparklineData data{{}, "line", "#16a06d"};
  for (int i = 0; i < 100'000; ++i) data.values.push_back(double((i * 7919) % 1000));
  std::size_t bytes = 0;
  for (auto _ : state) {
    const std::string svg = renderSparkline(data, 100, 20);
    bytes = svg.size();
    benchmark::DoNotOptimize(svg.data());
  }
  state.counters["svg_bytes"] = static_cast<double>(bytes);
}

}  // namespace

BENCHMARK(BM_SparklineWindowCold)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SparklineWindowCached)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SparklineLine100000)->Unit(benchmark::kMillisecond);
