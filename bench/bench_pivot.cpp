// Pivot speed on 1,000,000 source rows (Region of 50, Product of 20, Date over two years as day serials,
// Sales, Qty): rows Region and Product, column Date by month, sum of Sales, average of Qty and the distinct
// count of Product. The engine from the sheet's cells (goal <= 250 ms) with the sheet's columns kept from
// the run before and as the first run after an edit, and a whole refresh_pivot through the automation
// method, which writes the pivot sheet (goal <= 400 ms). None makes a dense copy of the block. bench/libreoffice/pivot_peer.py times the same pivot in LibreOffice.
#include <benchmark/benchmark.h>

#include <string>

#include "core/analysis/pivot_engine.h"
#include "core/app/app_state.h"
#include "core/automation/api_dispatcher.h"
#include "core/automation/workbook_methods.h"
#include "core/model/sheet_columns.h"
#include "core/store/workbook_store.h"
#include "core/support/clock.h"
#include "core/support/method_registry.h"

namespace {

using namespace vg;

constexpr int kRows = 1'000'000;

Sheet salesSheet() {
  Sheet sheet = createSheet("data", "Data");
  auto& cells = sheet.cells;
  cells.reserve(std::size_t(kRows + 1) * 5);
  const char* headers[] = {"Region", "Product", "Date", "Sales", "Qty"};
  for (uint32_t c = 0; c < 5; ++c) cells.set(packKey(0, c), Cell(CellValue(headers[c])));
  uint64_t seed = 12345;
  auto next = [&] {
    seed = seed * 6364136223846793005ull + 1442695040888963407ull;
    return uint32_t(seed >> 33);
  };
  for (uint32_t r = 1; r <= kRows; ++r) {
    cells.set(packKey(r, 0), Cell(CellValue("Region " + std::to_string(next() % 50))));
    cells.set(packKey(r, 1), Cell(CellValue("Product " + std::to_string(next() % 20))));
    cells.set(packKey(r, 2), Cell(CellValue(45292.0 + next() % 731)));  // 2024-01-01 onwards
    cells.set(packKey(r, 3), Cell(CellValue(double(next() % 100000) / 100)));
    cells.set(packKey(r, 4), Cell(CellValue(double(next() % 50))));
  }
  return sheet;
}

const char* kConfig = R"({"id":"pivot_1","targetSheetId":"out","layoutMode":"tabular",
  "sourceRange":{"sheet":"Data","startRow":0,"startCol":0,"endRow":1000000,"endCol":4},
  "rows":[{"field":"Region"},{"field":"Product"}],"columns":[{"field":"Date","dateGrouping":"month"}],
  "values":[{"field":"Sales","aggregation":"sum"},{"field":"Qty","aggregation":"average"},
            {"field":"Product","aggregation":"countDistinct"}],"filters":[]})";

// What happens to the sheet between two runs of the engine.
enum class Between {
  kNothing,     // the columns are kept from the run before, as the store keeps them while no cell changes
  kAnEdit,      // a Sales cell is typed over: the cached columns catch up with that cell
  kEverything,  // the cells are walked for change (as rows moved or a sort): every used column is read again
};

void computeFromCells(benchmark::State& state, Between between) {
  Sheet sheet = salesSheet();
  const PivotTableConfig config = pivotConfigFromJson(Json::parse(kConfig));
  SheetColumns columns;
  columns.sync(sheet);
  SheetPivotSource first(sheet, columns, *config.sourceRange);
  computePivot(first, config);
  uint32_t n = 0;
  for (auto _ : state) {
    ++n;
    if (between == Between::kAnEdit) sheet.cells.set(packKey(1 + n * 7919 % kRows, 3), Cell(CellValue(double(n))));
    if (between == Between::kEverything) sheet.cells.begin()->value = Cell(CellValue("Region"));
    columns.sync(sheet);
    SheetPivotSource source(sheet, columns, *config.sourceRange);
    PivotResult result = computePivot(source, config);
    benchmark::DoNotOptimize(result);
    if (result.rows.size() != 50 * 20 + 50) state.SkipWithError("unexpected rows");
  }
}

void BM_ComputePivotFromCells(benchmark::State& state) { computeFromCells(state, Between::kNothing); }
void BM_ComputePivotAfterAnEdit(benchmark::State& state) { computeFromCells(state, Between::kAnEdit); }
void BM_ComputePivotColumnsReadAgain(benchmark::State& state) { computeFromCells(state, Between::kEverything); }

// refresh_pivot through the automation method. With `afterAnEdit` a source cell is typed before each
// refresh, and the store's cached columns catch up with it.
void refreshThroughMethod(benchmark::State& state, bool afterAnEdit) {
  FakeClock clock(1'700'000'000'000);
  WorkbookStore store(clock);
  AppState app;
  MethodRegistry registry;
  installWorkbookApiMethods(registry, store, app);
  std::vector<Sheet> sheets;
  sheets.push_back(salesSheet());
  sheets.push_back(createSheet("out", "Pivot_Data"));
  store.loadSheets(std::move(sheets), {}, 0, std::vector<Json>{Json::parse(kConfig)});
  store.refreshPivotTable("pivot_1");
  int n = 0;
  for (auto _ : state) {
    if (afterAnEdit) {
      state.PauseTiming();
      store.setCellValue(1, 3, std::to_string(++n));
      state.ResumeTiming();
    }
    dispatchApiMethod(registry, "refresh_pivot", Json{{"id", "pivot_1"}}, [&](MethodResult r) {
      if (!r.ok) state.SkipWithError(r.error.c_str());
    });
  }
}

void BM_RefreshPivotMethod(benchmark::State& state) { refreshThroughMethod(state, false); }
void BM_RefreshPivotAfterAnEdit(benchmark::State& state) { refreshThroughMethod(state, true); }

BENCHMARK(BM_ComputePivotFromCells)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_ComputePivotAfterAnEdit)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_ComputePivotColumnsReadAgain)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_RefreshPivotMethod)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_RefreshPivotAfterAnEdit)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
