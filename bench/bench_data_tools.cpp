// The data tools on large sheets. Targets, on a sheet of 1,000,000 rows (a number in A, a text in B and
// =A{n}*2 in C): sorting by A within 1 s with the formulas moved, the undo entry and the recalculation
// (sorting by B reported beside it); a search over the 1,000,000 cells within 200 ms (an expression search
// reported beside it); setting the filter's values within 100 ms with the row layout rebuilt; 10,000
// subtotal groups within 1 s; removing duplicates over 1,000,000 rows by 2 columns within 500 ms; replacing
// 100,000 matches within 1 s.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "core/store/workbook_store.h"
#include "core/support/clock.h"

namespace {

using namespace vg;

constexpr uint32_t kRows = 1'000'000;

// A: a shuffled number, B: one of 50,000 texts, C: =A{n}*2.
Sheet bigSheet() {
  Sheet sheet = createSheet("big", "Big");
  sheet.cells.reserve(3 * kRows);
  for (uint32_t r = 0; r < kRows; ++r) {
    sheet.cells.set(packKey(r, 0), Cell(static_cast<double>((r * 7919u) % kRows)));
    sheet.cells.set(packKey(r, 1), Cell(CellValue("item " + std::to_string((r * 104729u) % 50'000))));
    Cell f;
    f.setFormula("A" + std::to_string(r + 1) + "*2");
    sheet.cells.set(packKey(r, 2), std::move(f));
  }
  return sheet;
}

struct Loaded {
  FakeClock clock{1'700'000'000'000};
  WorkbookStore store{clock};
  explicit Loaded(Sheet sheet) {
    std::vector<Sheet> sheets;
    sheets.push_back(std::move(sheet));
    store.loadSheets(std::move(sheets), {}, 0, std::nullopt, std::nullopt, std::nullopt, {LoadTrust::kTrusted});
  }
};

void BM_SortColumn(benchmark::State& state) {
  Loaded w(bigSheet());
  bool ascending = true;
  for (auto _ : state) {
    w.store.sortColumn(static_cast<int32_t>(state.range(0)), ascending);
    ascending = !ascending;
    state.PauseTiming();
    w.store.undoManager().clear();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_SortColumn)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_SetFindText(benchmark::State& state) {
  Loaded w(bigSheet());
  w.store.setFindUseRegex(state.range(0) == 1);
  int i = 0;
  for (auto _ : state) {
    // "item 4999" matches 11 texts; a new text each time so nothing is reused.
    w.store.setFindText(state.range(0) == 1 ? "^item 4999[0-9]?$" : (i++ % 2 ? "item 4999" : "ITEM 4999"));
  }
  state.counters["matches"] = static_cast<double>(w.store.state().findResults.size());
}
BENCHMARK(BM_SetFindText)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_SetFilterValues(benchmark::State& state) {
  Loaded w(bigSheet());
  w.store.toggleFilter(1);
  std::set<std::string> values;
  for (int v = 0; v < 25'000; ++v) values.insert("item " + std::to_string(v));
  for (auto _ : state) {
    w.store.setFilterValues(values);
    // The row layout the grid reads next.
    benchmark::DoNotOptimize(w.store.layoutCache().rowTop(*w.store.state().activeSheet(), kRows));
  }
  state.counters["hidden"] = static_cast<double>(w.store.state().activeSheet()->hiddenRows->size());
}
BENCHMARK(BM_SetFilterValues)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_InsertSubtotals(benchmark::State& state) {
  // 100,000 rows in 10,000 groups of 10: group text in A, a number in B.
  Sheet sheet = createSheet("s", "Data");
  for (uint32_t r = 0; r < 100'000; ++r) {
    sheet.cells.set(packKey(r, 0), Cell(CellValue("group " + std::to_string(r / 10))));
    sheet.cells.set(packKey(r, 1), Cell(static_cast<double>(r)));
  }
  Loaded w(std::move(sheet));
  for (auto _ : state) {
    w.store.setSelection({{0, 0}, {CellRange{{0, 0}, {99'999, 1}}}});
    w.store.insertSubtotals(0, {1}, "SUM");
    state.PauseTiming();
    w.store.removeSubtotals();
    w.store.undoManager().clear();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_InsertSubtotals)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_RemoveDuplicates(benchmark::State& state) {
  std::unique_ptr<Loaded> w;
  for (auto _ : state) {
    state.PauseTiming();
    w.reset();
    // 1,000,000 rows by 2 columns with 500,000 distinct pairs.
    Sheet sheet = createSheet("s", "Data");
    sheet.cells.reserve(2 * kRows);
    for (uint32_t r = 0; r < kRows; ++r) {
      sheet.cells.set(packKey(r, 0), Cell(static_cast<double>(r % 500'000)));
      sheet.cells.set(packKey(r, 1), Cell(CellValue("k" + std::to_string(r % 1'000))));
    }
    w = std::make_unique<Loaded>(std::move(sheet));
    w->store.setSelection({{0, 0}, {CellRange{{0, 0}, {kRows - 1, 1}}}});
    state.ResumeTiming();
    benchmark::DoNotOptimize(w->store.removeDuplicates());
  }
}
BENCHMARK(BM_RemoveDuplicates)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_ReplaceAll(benchmark::State& state) {
  Sheet sheet = createSheet("s", "Data");
  for (uint32_t r = 0; r < 100'000; ++r) sheet.cells.set(packKey(r, 0), Cell(CellValue("old text " + std::to_string(r))));
  Loaded w(std::move(sheet));
  bool forward = true;
  for (auto _ : state) {
    w.store.setFindText(forward ? "old" : "new");
    w.store.setReplaceText(forward ? "new" : "old");
    w.store.replaceAll();
    forward = !forward;
  }
}
BENCHMARK(BM_ReplaceAll)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
