// A spill of 5,000,000 values (=SEQUENCE(2236,2236)) through the store:
// - BM_SpillCreate: typing the formula (goal: at most 500 ms and 500 MB, i.e. 100 bytes per value);
// - BM_SpillClear: clearing its source (goal: at most 50 ms; the cell count and the resident size go
//   back to where they were);
// - BM_SpillRefresh: typing a new start value for the spill's sequence, so that the same rectangle is
//   written again with other values (no goal of its own; the spill's everyday cost);
// - BM_SpillGetCells: get_cells of the whole spilled range as a request record, the result written as
//   JSON text as the server sends it (goal: at most 2 s and at most 3x the reply's size in extra memory).
// Memory figures are the process's resident size from /proc (peak reset before each step), so run this
// benchmark on its own: --benchmark_filter=BM_Spill.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <chrono>
#include <fstream>
#include <string>

#include "core/app/app_state.h"
#include "core/automation/api_dispatcher.h"
#include "core/automation/workbook_methods.h"
#include "core/store/workbook_store.h"
#include "core/support/clock.h"

namespace vg {
namespace {

constexpr int kSide = 2236;  // 2236 x 2236 = 4,999,696 values
constexpr double kValues = double(kSide) * kSide;

// Resident and peak resident size in bytes, from /proc/self/status.
struct Memory {
  double resident = 0, peak = 0;
};
Memory memoryNow() {
  std::ifstream status("/proc/self/status");
  std::string line;
  Memory m;
  while (std::getline(status, line)) {
    if (line.rfind("VmRSS:", 0) == 0) m.resident = std::stod(line.substr(6)) * 1024;
    if (line.rfind("VmHWM:", 0) == 0) m.peak = std::stod(line.substr(6)) * 1024;
  }
  return m;
}
// Starts a new peak from the current resident size.
void resetPeak() { std::ofstream("/proc/self/clear_refs") << "5"; }

double secondsOf(const std::chrono::steady_clock::time_point& start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

struct Fixture {
  FakeClock clock{1'700'000'000'000};
  WorkbookStore store{clock};
  AppState app;
  MethodRegistry registry;
  Fixture() { installWorkbookApiMethods(registry, store, app); }
  size_t cellCount() const { return store.state().activeSheet()->cells.size(); }
  std::string formula() const {
    return "=SEQUENCE(" + std::to_string(kSide) + "," + std::to_string(kSide) + ")";
  }
};

void BM_SpillCreate(benchmark::State& state) {
  for (auto _ : state) {
    Fixture f;
    ::malloc_trim(0);
    const Memory before = memoryNow();
    resetPeak();
    const auto start = std::chrono::steady_clock::now();
    f.store.setCellValue(0, 0, f.formula());
    const double seconds = secondsOf(start);
    const Memory after = memoryNow();
    state.SetIterationTime(seconds);
    state.counters["ms"] = seconds * 1e3;
    state.counters["MB"] = (after.resident - before.resident) / 1e6;
    state.counters["peakMB"] = (after.peak - before.resident) / 1e6;
    state.counters["bytes_per_value"] = (after.resident - before.resident) / kValues;
    state.counters["cells"] = double(f.cellCount());
  }
}
BENCHMARK(BM_SpillCreate)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_SpillClear(benchmark::State& state) {
  for (auto _ : state) {
    Fixture f;
    ::malloc_trim(0);
    const Memory empty = memoryNow();
    const size_t cellsBefore = f.cellCount();
    f.store.setCellValue(0, 0, f.formula());
    const auto start = std::chrono::steady_clock::now();
    f.store.setCellValue(0, 0, "");
    const double seconds = secondsOf(start);
    ::malloc_trim(0);
    const Memory after = memoryNow();
    state.SetIterationTime(seconds);
    state.counters["ms"] = seconds * 1e3;
    state.counters["cells_left"] = double(f.cellCount()) - double(cellsBefore);
    state.counters["MB_left"] = (after.resident - empty.resident) / 1e6;
  }
}
BENCHMARK(BM_SpillClear)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_SpillRefresh(benchmark::State& state) {
  for (auto _ : state) {
    Fixture f;
    // The start value sits below the spill, in A3000.
    f.store.setCellValue(2999, 0, "1");
    f.store.setCellValue(0, 0, "=SEQUENCE(" + std::to_string(kSide) + "," + std::to_string(kSide) + ",A3000)");
    const auto start = std::chrono::steady_clock::now();
    f.store.setCellValue(2999, 0, "2");
    const double seconds = secondsOf(start);
    state.SetIterationTime(seconds);
    state.counters["ms"] = seconds * 1e3;
    const Cell* last = f.store.state().activeSheet()->cells.find(packKey(kSide - 1, kSide - 1));
    if (!last || last->shownValue() != CellValue(1.0 + kValues)) state.SkipWithError("wrong result");
  }
}
BENCHMARK(BM_SpillRefresh)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_SpillGetCells(benchmark::State& state) {
  Fixture f;
  f.store.setCellValue(0, 0, f.formula());
  const Json record{{"id", 1}, {"method", "get_cells"}, {"params", {{"range", "A1:CGZ2236"}}}};
  for (auto _ : state) {
    ::malloc_trim(0);
    const Memory before = memoryNow();
    resetPeak();
    const auto start = std::chrono::steady_clock::now();
    std::string text;
    answerApiRequest(f.registry, record, [&](ApiAnswer a) { text = std::move(a.result.valueText); });
    const double seconds = secondsOf(start);
    const Memory after = memoryNow();
    state.SetIterationTime(seconds);
    state.counters["ms"] = seconds * 1e3;
    state.counters["reply_MB"] = double(text.size()) / 1e6;
    state.counters["extra_peak_x_reply"] = (after.peak - before.resident) / double(text.size());
  }
}
BENCHMARK(BM_SpillGetCells)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace vg
