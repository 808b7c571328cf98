// Recalculation speed: full recalculation of large formula sheets (with the dependency graph already
// built, and from cold with parsing and graph building included), range reads between spills that the
// pass writes anew, and an incremental change at the head of a long chain.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "core/formula/parser.h"
#include "core/formula/recalc.h"

namespace {

using namespace vg;

struct Workbook {
  EngineHooks hooks;
  RecalcEngine engine{hooks};
  std::vector<Sheet> sheets;
};

std::string col(int c) { return std::string(1, char('A' + c)); }

// n rows: A = n, B = 2n, C = A*2+B.
std::unique_ptr<Workbook> productSheet(int n) {
  auto wb = std::make_unique<Workbook>();
  wb->sheets.push_back(createSheet("s1", "Sheet 1"));
  auto& cells = wb->sheets[0].cells;
  cells.reserve(3 * n);
  for (int r = 0; r < n; ++r) {
    cells[packKey(r, 0)].value = CellValue(double(r));
    cells[packKey(r, 1)].value = CellValue(double(2 * r));
    cells[packKey(r, 2)].setFormula("A" + std::to_string(r + 1) + "*2+B" + std::to_string(r + 1));
  }
  return wb;
}

// n rows: A..J values, K = SUM(A:J of the row).
std::unique_ptr<Workbook> rowSumSheet(int n) {
  auto wb = std::make_unique<Workbook>();
  wb->sheets.push_back(createSheet("s1", "Sheet 1"));
  auto& cells = wb->sheets[0].cells;
  cells.reserve(11 * n);
  for (int r = 0; r < n; ++r) {
    for (int c = 0; c < 10; ++c) cells[packKey(r, c)].value = CellValue(double(r + c));
    const std::string row = std::to_string(r + 1);
    cells[packKey(r, 10)].setFormula("SUM(A" + row + ":J" + row + ")");
  }
  return wb;
}

// A1 = 1, A(n) = A(n-1)+1, plus an unrelated column of formulas of the same size.
std::unique_ptr<Workbook> chainSheet(int n) {
  auto wb = std::make_unique<Workbook>();
  wb->sheets.push_back(createSheet("s1", "Sheet 1"));
  auto& cells = wb->sheets[0].cells;
  cells[packKey(0, 0)].value = CellValue(1.0);
  for (int r = 1; r < n; ++r) cells[packKey(r, 0)].setFormula("A" + std::to_string(r) + "+1");
  for (int r = 0; r < n; ++r) cells[packKey(r, 2)].setFormula("B" + std::to_string(r + 1) + "*3");
  return wb;
}

// n rows: A = SEQUENCE(1, 2), spilling into B, and C = SUM(E1:E{n}) over a column of n values. A pass
// rewrites the spilled cells of the sheet between one column read and the next.
std::unique_ptr<Workbook> spillsBetweenReadsSheet(int n) {
  auto wb = std::make_unique<Workbook>();
  wb->sheets.push_back(createSheet("s1", "Sheet 1"));
  auto& cells = wb->sheets[0].cells;
  const std::string column = "SUM(E1:E" + std::to_string(n) + ")";
  for (int r = 0; r < n; ++r) {
    cells[packKey(r, 0)].setFormula("SEQUENCE(1, 2)");
    cells[packKey(r, 2)].setFormula(column);
    cells[packKey(r, 4)].value = CellValue(double(r));
  }
  return wb;
}

void fullWarm(benchmark::State& state, std::unique_ptr<Workbook> (*make)(int)) {
  auto wb = make(int(state.range(0)));
  wb->engine.recalculateSheet(wb->sheets[0], wb->sheets);  // builds the graph
  for (auto _ : state) wb->engine.recalculateSheet(wb->sheets[0], wb->sheets);
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

void fullCold(benchmark::State& state, std::unique_ptr<Workbook> (*make)(int)) {
  auto wb = make(int(state.range(0)));
  for (auto _ : state) {
    wb->engine.invalidateDependencyGraph();  // drops graphs and the parse cache, as loading does
    wb->engine.recalculateSheet(wb->sheets[0], wb->sheets);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_FullRecalcProducts(benchmark::State& s) { fullWarm(s, productSheet); }
void BM_FullRecalcProductsCold(benchmark::State& s) { fullCold(s, productSheet); }
void BM_FullRecalcRowSums(benchmark::State& s) { fullWarm(s, rowSumSheet); }
void BM_FullRecalcRowSumsCold(benchmark::State& s) { fullCold(s, rowSumSheet); }
void BM_FullRecalcSpillsBetweenRangeReads(benchmark::State& s) { fullWarm(s, spillsBetweenReadsSheet); }
BENCHMARK(BM_FullRecalcProducts)->Arg(1'000'000)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_FullRecalcProductsCold)->Arg(1'000'000)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_FullRecalcRowSums)->Arg(100'000)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_FullRecalcRowSumsCold)->Arg(100'000)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_FullRecalcSpillsBetweenRangeReads)->Arg(3'000)->Unit(benchmark::kMillisecond);

void BM_ChainHeadChange(benchmark::State& state) {
  const int n = int(state.range(0));
  auto wb = chainSheet(n);
  wb->engine.recalculateSheet(wb->sheets[0], wb->sheets);
  std::vector<PackedKey> changed{packKey(0, 0)};
  double v = 1;
  for (auto _ : state) {
    wb->sheets[0].cells[packKey(0, 0)].value = CellValue(++v);
    wb->engine.recalculateCells(wb->sheets[0], changed, wb->sheets);
  }
  if (wb->sheets[0].cells.find(packKey(n - 1, 0))->computedValue() != std::optional<CellValue>(v + n - 1)) {
    state.SkipWithError("chain end has the wrong value");
  }
  state.SetItemsProcessed(state.iterations() * (n - 1));
}
BENCHMARK(BM_ChainHeadChange)->Arg(100'000)->Unit(benchmark::kMillisecond);

}  // namespace
