// The window's editing shortcuts at their largest:
// - BM_FillDown: Ctrl+D over 100,000 rows x 3 columns whose first row holds formulas over a column of
//   numbers: 299,997 formulas moved, written, recalculated and kept as one undo entry (goal: at most
//   300 ms);
// - BM_AutoSum: Alt+= under a column of 1,000,000 numbers: the walk up the column and the SUM entered and
//   computed (goal: at most 30 ms).
#include <benchmark/benchmark.h>

#include <vector>

#include "core/store/workbook_store.h"
#include "core/support/clock.h"

namespace vg {
namespace {

std::vector<Sheet> numbersInColumnA(int rows) {
  Sheet sheet = createSheet("sheet_bench", "Data");
  sheet.cells.reserve(std::size_t(rows) + 8);
  for (int r = 0; r < rows; ++r) sheet.cells.set(packKey(r, 0), Cell(CellValue(double(r % 1000))));
  std::vector<Sheet> sheets;
  sheets.push_back(std::move(sheet));
  return sheets;
}

void BM_FillDown(benchmark::State& state) {
  constexpr int kRows = 100'000;
  FakeClock clock(1'700'000'000'000);
  WorkbookStore store(clock);
  for (auto _ : state) {
    state.PauseTiming();
    store.loadSheets(numbersInColumnA(kRows), {}, 0);
    store.setCellValue(0, 1, "=A1*2");
    store.setCellValue(0, 2, "=A1+B1");
    store.setCellValue(0, 3, "=$A$1+C1");
    store.setSelection({{0, 1}, {{{0, 1}, {kRows - 1, 3}}}});
    const std::size_t undoBefore = store.getUndoHistory().size();
    state.ResumeTiming();
    WorkbookStore::FillOutcome outcome = store.fillDown();
    state.PauseTiming();
    if (!outcome.ran || outcome.error || store.getUndoHistory().size() != undoBefore + 1) {
      state.SkipWithError("the fill did not make one undo entry");
      return;
    }
    state.ResumeTiming();
  }
  state.counters["cells"] = double(kRows - 1) * 3;
}
BENCHMARK(BM_FillDown)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_AutoSum(benchmark::State& state) {
  constexpr int kRows = 1'000'000;
  FakeClock clock(1'700'000'000'000);
  WorkbookStore store(clock);
  store.loadSheets(numbersInColumnA(kRows), {}, 0);
  for (auto _ : state) {
    state.PauseTiming();
    store.setActive(kRows, 0);
    state.ResumeTiming();
    if (!store.autoSum()) {
      state.SkipWithError("AutoSum wrote nothing");
      return;
    }
  }
}
BENCHMARK(BM_AutoSum)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
}  // namespace vg
