// Solver speed. Goals: a full 2,000-evaluation search on a plain function <= 5 ms (the engine's own cost);
// 20 variables and 50 constraints over 1,000 dependent formulas, the whole run through the store <= 300 ms
// with no slice longer than 30 ms (counter longestBlockMs); checking a request of that size <= 50 us.
// The same linear model in LibreOffice: bench/libreoffice/solver_linear.py.
//
// The model (shared with the LibreOffice script): variables A1:A20 in [0, 10]; B1:B1000, B(k) =
// A((k-1) mod 20 + 1) * (1 + ((k-1) mod 7) / 10); constraints C1:C50, C(j) = SUM(B(20j-19):B(20j)) <= 100 +
// j; objective E1 = SUM(B1:B1000), maximised.
#include <benchmark/benchmark.h>

#include <cmath>
#include <string>
#include <vector>

#include "core/analysis/solver_engine.h"
#include "core/store/workbook_store.h"
#include "core/support/clock.h"

namespace {

using namespace vg;

constexpr int kVariables = 20, kFormulas = 1000, kConstraints = 50;

Json linearRequestBody() {
  Json variables = Json::array();
  for (int i = 1; i <= kVariables; ++i)
    variables.push_back({{"cell", "A" + std::to_string(i)}, {"min", 0}, {"max", 10}});
  Json constraints = Json::array();
  for (int j = 1; j <= kConstraints; ++j)
    constraints.push_back({{"cell", "C" + std::to_string(j)}, {"operator", "<="}, {"value", 100 + j}});
  return {{"objective", {{"cell", "E1"}, {"goal", "maximize"}}},
          {"variables", variables},
          {"constraints", constraints}};
}

std::vector<Sheet> linearModel() {
  std::vector<Sheet> sheets;
  sheets.push_back(createSheet("s1", "Sheet 1"));
  auto& cells = sheets[0].cells;
  for (int i = 0; i < kVariables; ++i) cells[packKey(i, 0)].value = CellValue(0.0);
  for (int k = 0; k < kFormulas; ++k) {
    const double weight = 1 + (k % 7) / 10.0;
    cells[packKey(k, 1)].setFormula("A" + std::to_string(k % kVariables + 1) + "*" + std::to_string(weight));
  }
  for (int j = 0; j < kConstraints; ++j)
    cells[packKey(j, 2)].setFormula("SUM(B" + std::to_string(20 * j + 1) + ":B" +
                                    std::to_string(20 * j + 20) + ")");
  cells[packKey(0, 4)].setFormula("SUM(B1:B1000)");
  return sheets;
}

// The search alone: a 20-variable bowl with a tolerance it never reaches, so the evaluation cap ends it.
void BM_EngineFull2000Evaluations(benchmark::State& state) {
  SolverRequest request;
  request.objective = {"Z1", "minimize", std::nullopt};
  for (int i = 0; i < kVariables; ++i)
    request.variables.push_back({"A" + std::to_string(i + 1), std::nullopt, std::nullopt, std::nullopt});
  request.maxIterations = 5000;
  request.tolerance = 1e-15;
  int64_t evaluations = 0;
  for (auto _ : state) {
    SolverControl control;
    SolverSteps steps(
        request,
        [](std::span<const double> x) {
          double s = 0;
          for (size_t i = 0; i < x.size(); ++i) s += (x[i] - 0.5 * double(i)) * (x[i] - 0.5 * double(i));
          return SolverEvaluation{s, {}};
        },
        std::vector<double>(kVariables, 0), control);
    while (steps.step()) {
    }
    evaluations = steps.result().evaluations;
    benchmark::DoNotOptimize(steps.result());
  }
  state.counters["evaluations"] = double(evaluations);
}

// The whole run through the store: trial writes, recalculation, a restore at every pause, the answer
// written as one undo step. Pauses resume at once (no event loop here), so the time is core time.
void BM_SolverRunLinearModel(benchmark::State& state) {
  const auto clock = makeSystemClock();
  WorkbookStore store(*clock);
  const SolverRequest request = parseSolverRequest(linearRequestBody());
  SolverResult last;
  for (auto _ : state) {
    state.PauseTiming();
    store.loadSheets(linearModel(), {}, 0);
    state.ResumeTiming();
    store.solverRun(request, {}, [&](SolverResult r, std::exception_ptr) { last = std::move(r); });
  }
  state.counters["evaluations"] = double(last.evaluations);
  state.counters["objective"] = last.objectiveValue;
  state.counters["feasible"] = last.feasible;
  state.counters["longestBlockMs"] = last.cooperative ? last.cooperative->longestBlockMs : -1;
  state.counters["yields"] = last.cooperative ? double(last.cooperative->yields) : -1;
}

void BM_ParseRequest20x50(benchmark::State& state) {
  const Json body = linearRequestBody();
  for (auto _ : state) benchmark::DoNotOptimize(parseSolverRequest(body));
}

}  // namespace

BENCHMARK(BM_EngineFull2000Evaluations)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SolverRunLinearModel)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_ParseRequest20x50)->Unit(benchmark::kMicrosecond);
