// Parsing speed: distinct typical formulas through the parser, and the parse cache's hit path.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "core/formula/parser.h"

namespace {

std::vector<std::string> typicalFormulas(int n) {
  const char* shapes[] = {
      "SUM(A{}:A{})*B{}+IF(C{}>0,1,2)",       "A{}*2+B{}",
      "IF(AND(A{}>0,B{}<10),\"yes\",\"no\")", "VLOOKUP(A{},Data!$A$1:$D$500,3,FALSE)",
      "ROUND(AVERAGE(B{}:F{}),2)&\" units\"", "-C{}^2/(D{}+1)%",
  };
  std::vector<std::string> out;
  out.reserve(n);
  for (int i = 0; i < n; ++i) {
    std::string shape = shapes[i % 6];
    std::string text;
    int k = 0;
    for (std::size_t p = 0; p < shape.size(); ++p) {
      if (shape[p] == '{' && p + 1 < shape.size() && shape[p + 1] == '}') {
        text += std::to_string(i + 1 + (k++) * 7);
        ++p;
      } else {
        text += shape[p];
      }
    }
    out.push_back(std::move(text));
  }
  return out;
}

void BM_ParseDistinct(benchmark::State& state) {
  auto formulas = typicalFormulas(4096);
  std::size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(vg::parseFormulaUncached(formulas[i++ & 4095]));
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ParseDistinct);

void BM_ParseCachedHit(benchmark::State& state) {
  auto formulas = typicalFormulas(4096);
  vg::ParseCache cache;
  for (const auto& f : formulas) cache.get(f);
  std::size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(cache.get(formulas[i++ & 4095]));
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ParseCachedHit);

}  // namespace
