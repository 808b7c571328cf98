// What-if speed through the store: a goal-seek run on a long chain, evaluations per second on a small model,
// a 100 x 100 data table over 10,000 dependent formulas, 1,000 table points on a large sheet where few
// formulas read the input, a summary of 10 scenarios of 100 changing cells each over 10,000 dependent
// formulas, and applying a 1,000-cell scenario. Goals: <= 30 ms, >= 200,000/s, <= 3 s, <= 10 ms, <= 60 ms
// and <= 20 ms.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "core/store/workbook_store.h"
#include "core/support/clock.h"

namespace {

using namespace vg;

std::string a(int row) { return "A" + std::to_string(row + 1); }

// A1 is the input; `chain` formulas below it each read the one above; the last one is returned.
std::vector<Sheet> chainSheet(int chain, int unrelated) {
  std::vector<Sheet> sheets;
  sheets.push_back(createSheet("s1", "Sheet 1"));
  auto& cells = sheets[0].cells;
  cells[packKey(0, 0)].value = CellValue(1.0);
  for (int r = 1; r <= chain; ++r) cells[packKey(r, 0)].setFormula(a(r - 1) + "*1.0001+1");
  // Formulas that do not read the input (the bulk of a large sheet).
  for (int r = 0; r < unrelated; ++r) {
    cells[packKey(r, 2)].value = CellValue(double(r));
    cells[packKey(r, 3)].setFormula("C" + std::to_string(r + 1) + "*2");
  }
  return sheets;
}

struct Book {
  FakeClock clock;
  WorkbookStore store{clock};
  explicit Book(std::vector<Sheet> sheets) { store.loadSheets(std::move(sheets), {}, 0); }
};

void BM_GoalSeekNewtonOverChain(benchmark::State& state) {
  const int chain = static_cast<int>(state.range(0));
  Book book(chainSheet(chain, 0));
  for (auto _ : state) {
    GoalSeekResult r = book.store.goalSeek(chain, 0, 0, 0, 5000);
    benchmark::DoNotOptimize(r);
  }
}

void BM_GoalSeekEvaluations(benchmark::State& state) {
  Book book(chainSheet(10, 0));
  int64_t evaluations = 0;
  for (auto _ : state) {
    GoalSeekOptions o;
    o.method = "bisection";
    o.maxIterations = 1000;
    o.tolerance = 1e-300;  // never met: every iteration runs
    o.lowerBound = -1e6;
    o.upperBound = 1e6;
    GoalSeekResult r = book.store.goalSeek(10, 0, 0, 0, 1e300, o);
    evaluations += r.iterations + 3;
  }
  state.SetItemsProcessed(evaluations);
}

// `rows` x `cols` points of a two-variable table whose formula cell depends on both inputs through
// `chain` formulas.
void BM_TwoVariableTable(benchmark::State& state) {
  const int chain = static_cast<int>(state.range(0));
  std::vector<Sheet> sheets = chainSheet(chain, 0);
  sheets[0].cells[packKey(0, 1)].value = CellValue(1.0);  // B1, the second input
  sheets[0].cells[packKey(chain + 1, 0)].setFormula(a(chain) + "+B1");
  Book book(std::move(sheets));
  DataTableRequest r;
  r.twoVariable = true;
  r.formulaCell = a(chain + 1);
  r.inputCell1 = "A1";
  r.inputCell2 = "B1";
  r.end1 = r.end2 = "99";
  r.step1 = r.step2 = "1";
  for (auto _ : state) {
    DataTableOutcome out = book.store.computeDataTable(r);
    if (out.error) state.SkipWithError(out.error->c_str());
  }
  state.SetItemsProcessed(state.iterations() * 100 * 100);
}

void BM_TablePointsOnLargeSheet(benchmark::State& state) {
  Book book(chainSheet(10, 100'000));
  DataTableRequest r;
  r.formulaCell = a(10);
  r.inputCell1 = "A1";
  r.end1 = "999";
  r.step1 = "1";
  for (auto _ : state) {
    DataTableOutcome out = book.store.computeDataTable(r);
    if (out.error) state.SkipWithError(out.error->c_str());
  }
  state.SetItemsProcessed(state.iterations() * 1000);
}

// A1:A1000 are the inputs; B1:B10000 are formulas, ten reading each input.
std::vector<Sheet> scenarioSheet() {
  std::vector<Sheet> sheets;
  sheets.push_back(createSheet("s1", "Sheet 1"));
  auto& cells = sheets[0].cells;
  for (int r = 0; r < 1000; ++r) cells[packKey(r, 0)].value = CellValue(double(r));
  for (int r = 0; r < 10'000; ++r) cells[packKey(r, 1)].setFormula(a(r % 1000) + "*2+1");
  return sheets;
}

Json scenarioRecord(const std::string& id, int firstRow, int count, double value) {
  Json changing = Json::object();
  for (int r = firstRow; r < firstRow + count; ++r) changing[std::to_string(r) + ",0"] = value + r;
  return Json{{"id", id}, {"name", id}, {"sheetId", "s1"}, {"changingCells", std::move(changing)},
              {"resultCells", Json::array()}};
}

void BM_ScenarioSummary(benchmark::State& state) {
  Book book(scenarioSheet());
  for (int s = 0; s < 10; ++s) book.store.addScenario(scenarioRecord("s" + std::to_string(s), s * 100, 100, s));
  std::vector<CellAddress> results;
  for (int r = 0; r < 10; ++r) results.push_back(CellAddress{r * 100, 1});
  for (auto _ : state) {
    Json out = book.store.runScenarioSummary(results);
    if (out["results"].size() != 10) state.SkipWithError("the summary did not cover every scenario");
    benchmark::DoNotOptimize(out);
  }
}

void BM_ApplyScenario1000Cells(benchmark::State& state) {
  Book book(scenarioSheet());
  book.store.addScenario(scenarioRecord("low", 0, 1000, 1));
  book.store.addScenario(scenarioRecord("high", 0, 1000, 2));
  bool high = false;
  for (auto _ : state) {
    high = !high;
    if (book.store.applyScenario(high ? "high" : "low")) state.SkipWithError("the scenario was refused");
  }
  state.SetItemsProcessed(state.iterations() * 1000);
}

}  // namespace

BENCHMARK(BM_GoalSeekNewtonOverChain)->Arg(1000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GoalSeekEvaluations)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TwoVariableTable)->Arg(10'000)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_TablePointsOnLargeSheet)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScenarioSummary)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ApplyScenario1000Cells)->Unit(benchmark::kMillisecond);
