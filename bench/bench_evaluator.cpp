// Evaluation speed: a million "=A1*2+B1"-style formulas evaluated over stored values (the goal is under a
// second on one core), function calls over ranges, and a sum over a huge, mostly empty rectangle.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "core/formula/evaluator.h"
#include "core/formula/grid_reader.h"
#include "core/formula/parser.h"

namespace {

constexpr int kRows = 1000;

vg::GridReader valuesInColumnsAB() {
  vg::GridReader reader;
  for (int r = 0; r < kRows; ++r) {
    reader.set(vg::kCurrentSheet, r, 0, static_cast<double>(r));
    reader.set(vg::kCurrentSheet, r, 1, static_cast<double>(r) / 2);
  }
  return reader;
}

std::vector<vg::FormulaTreePtr> treesFor(const char* shape) {
  std::vector<vg::FormulaTreePtr> trees;
  for (int r = 1; r <= kRows; ++r) {
    std::string text;
    for (const char* p = shape; *p; ++p) {
      if (*p == '#') {
        text += std::to_string(r);
      } else {
        text += *p;
      }
    }
    trees.push_back(vg::parseFormulaUncached(text));
  }
  return trees;
}

// One million evaluations per iteration: the figure to read is the time per iteration.
void evaluateMillion(benchmark::State& state, const char* shape) {
  vg::GridReader reader = valuesInColumnsAB();
  std::vector<vg::FormulaTreePtr> trees = treesFor(shape);
  vg::EngineHooks hooks;
  for (auto _ : state) {
    for (int i = 0; i < 1'000'000; ++i) {
      vg::EvalResult r = vg::evaluateParsed(trees[i % kRows]->root(), reader, hooks);
      benchmark::DoNotOptimize(r);
    }
  }
  state.SetItemsProcessed(state.iterations() * 1'000'000);
}

void BM_MillionArithmeticFormulas(benchmark::State& state) { evaluateMillion(state, "A#*2+B#"); }
BENCHMARK(BM_MillionArithmeticFormulas)->Unit(benchmark::kMillisecond);

void BM_MillionFunctionFormulas(benchmark::State& state) { evaluateMillion(state, "IF(A#>10,SUM(A#:B#),0)"); }
BENCHMARK(BM_MillionFunctionFormulas)->Unit(benchmark::kMillisecond);

void BM_SumOverColumn(benchmark::State& state) {
  vg::GridReader reader = valuesInColumnsAB();
  vg::EngineHooks hooks;
  vg::FormulaTreePtr tree = vg::parseFormulaUncached("SUM(A1:B1000)");
  for (auto _ : state) benchmark::DoNotOptimize(vg::evaluateParsed(tree->root(), reader, hooks));
  state.SetItemsProcessed(state.iterations() * 2 * kRows);
}
BENCHMARK(BM_SumOverColumn);

// A whole-sheet rectangle holding two thousand values costs those values, not its 17 billion positions.
void BM_SumOverSparseSheet(benchmark::State& state) {
  vg::GridReader reader = valuesInColumnsAB();
  vg::EngineHooks hooks;
  vg::FormulaTreePtr tree = vg::parseFormulaUncached("SUM(A1:XFD1048576)");
  for (auto _ : state) benchmark::DoNotOptimize(vg::evaluateParsed(tree->root(), reader, hooks));
}
BENCHMARK(BM_SumOverSparseSheet);

}  // namespace
