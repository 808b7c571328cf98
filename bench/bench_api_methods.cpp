// Automation methods over the workbook, in the core (no HTTP):
// - BM_GetRangeToReply: get_range of 1,000 x 1,000 numbers run as a request record and the result written
//   as JSON text (goal: at most 120 ms);
// - BM_GetCellsToReply: get_cells of 200,000 records (A1:ALL200 of that block), its result written as
//   JSON text;
// - BM_GetCellCalls: 100,000 get_cell calls through the method registry (goal: at most 150 ms);
// - BM_SmallReadOnLargeSheet: get_range and get_cells of A1, and get_stats, on a sheet of 806,000
//   records (goal: a range read costs what the range holds, at most 50 microseconds for A1; get_stats
//   answers without walking the sheet).
// The peer figure (LibreOffice's getDataArray of the same block) comes from bench/libreoffice/.
#include <benchmark/benchmark.h>

#include <string>

#include "core/app/app_state.h"
#include "core/automation/api_dispatcher.h"
#include "core/automation/workbook_methods.h"
#include "core/store/workbook_store.h"
#include "core/support/clock.h"

namespace vg {
namespace {

// A store whose active sheet holds `rows` x `cols` numbers from A1, with the automation methods.
struct Fixture {
  FakeClock clock{1'700'000'000'000};
  WorkbookStore store{clock};
  AppState app;
  MethodRegistry registry;

  Fixture(int rows, int cols) {
    installWorkbookApiMethods(registry, store, app);
    Sheet sheet = createSheet("sheet_bench", "Data");
    sheet.cells.reserve(std::size_t(rows) * cols);
    for (int r = 0; r < rows; ++r) {
      for (int c = 0; c < cols; ++c) sheet.cells.set(packKey(r, c), Cell(CellValue(r * 0.25 + c)));
    }
    std::vector<Sheet> sheets;
    sheets.push_back(std::move(sheet));
    store.loadSheets(std::move(sheets), {}, 0);
  }

  // Runs one request record and answers its result's JSON text (what the server sends between the two
  // ends of its reply's envelope).
  std::string request(const Json& record) {
    std::string text;
    answerApiRequest(registry, record, [&](ApiAnswer a) {
      text = a.result.ok
                 ? (a.result.valueText.empty() ? stringify(a.result.value) : std::move(a.result.valueText))
                 : a.result.error;
    });
    return text;
  }
};

Json rangeRequest(int r0, int c0, int r1, int c1) {
  return Json{{"id", 1},
              {"method", "get_range"},
              {"params", {{"startRow", r0}, {"startCol", c0}, {"endRow", r1}, {"endCol", c1}}}};
}

// Runs `record` on a block of 1,000 x 1,000 numbers and reports the reply's size.
void replyToRecord(benchmark::State& state, const Json& record) {
  Fixture f(1000, 1000);
  std::size_t bytes = 0;
  for (auto _ : state) {
    std::string text = f.request(record);
    bytes = text.size();
    benchmark::DoNotOptimize(text);
  }
  state.counters["replyMB"] = double(bytes) / 1e6;
}

void BM_GetRangeToReply(benchmark::State& state) { replyToRecord(state, rangeRequest(0, 0, 999, 999)); }
BENCHMARK(BM_GetRangeToReply)->Unit(benchmark::kMillisecond);

void BM_GetCellsToReply(benchmark::State& state) {
  replyToRecord(state, Json{{"id", 1}, {"method", "get_cells"}, {"params", {{"range", "A1:ALL200"}}}});
}
BENCHMARK(BM_GetCellsToReply)->Unit(benchmark::kMillisecond);

void BM_GetCellCalls(benchmark::State& state) {
  Fixture f(1000, 100);
  int64_t answered = 0;
  for (auto _ : state) {
    for (int i = 0; i < 100'000; ++i) {
      const Json params{{"row", i % 1000}, {"col", i % 100}};
      dispatchApiMethod(f.registry, "get_cell", params, [&](MethodResult r) { answered += r.ok; });
    }
  }
  benchmark::DoNotOptimize(answered);
}
BENCHMARK(BM_GetCellCalls)->Unit(benchmark::kMillisecond);

void BM_SmallReadOnLargeSheet(benchmark::State& state) {
  static Fixture f(806, 1000);  // 806,000 records
  static const Json records[] = {
      rangeRequest(0, 0, 0, 0),
      Json{{"id", 1}, {"method", "get_cells"}, {"params", {{"range", "A1"}}}},
      Json{{"id", 1}, {"method", "get_stats"}, {"params", Json::object()}},
  };
  const Json& record = records[state.range(0)];
  state.SetLabel(record["method"].get<std::string>());
  for (auto _ : state) benchmark::DoNotOptimize(f.request(record));
}
BENCHMARK(BM_SmallReadOnLargeSheet)->DenseRange(0, 2)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace vg
