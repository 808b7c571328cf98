// Sheet protection costs. Goals (on a 2-core machine): hashing a password at 100,000 rounds <= 100 ms;
// verifying at the 600,000-round cap <= 1 s; a grid window answered within 5 ms while a verification runs
// on a worker; canEditCell over a 2,000-cell window <= 0.1 ms.
#include <benchmark/benchmark.h>

#include <atomic>
#include <string>
#include <thread>

#include "core/model/sheet_protection.h"
#include "core/rules/protection_hash.h"
#include "core/views/grid_viewport.h"

namespace {

using namespace vg;

void BM_HashAt100k(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(hashProtectionPassword("correct horse battery staple"));
}
BENCHMARK(BM_HashAt100k)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_VerifyAtTheCap(benchmark::State& state) {
  // The salt of an existing hash with the largest round count a stored record may ask for.
  std::string stored = hashProtectionPassword("pw");
  stored.replace(7, 6, std::to_string(kMaxProtectionIterations));
  for (auto _ : state) benchmark::DoNotOptimize(verifyProtectionPassword("pw", stored));
}
BENCHMARK(BM_VerifyAtTheCap)->Unit(benchmark::kMillisecond)->Iterations(3);

Sheet protectedSheet() {
  Sheet sheet = createSheet("s1", "Sheet 1");
  for (int r = 0; r < 100; ++r)
    for (int c = 0; c < 60; ++c) {
      Cell& cell = sheet.cells[packKey(r, c)];
      cell.value = CellValue(double(r * c));
      if ((r + c) % 3 == 0) cell.setLocked(false);
    }
  sheet.protection = Json{{"enabled", true}};
  return sheet;
}

// A 50 x 40 window of a protected sheet while a verification at the cap runs on another thread.
void BM_ViewportDuringAVerification(benchmark::State& state) {
  const Sheet sheet = protectedSheet();
  LayoutCache layout;
  const GridExtents extents = gridExtents(sheet);
  std::string stored = hashProtectionPassword("pw");
  stored.replace(7, 6, std::to_string(kMaxProtectionIterations));
  std::atomic<bool> stop{false};
  std::thread worker([&] {
    while (!stop) benchmark::DoNotOptimize(verifyProtectionPassword("pw", stored));
  });
  for (auto _ : state) benchmark::DoNotOptimize(buildViewport(sheet, {}, layout, extents, {0, 0, 40 * 96, 50 * 24}));
  stop = true;
  worker.join();
}
BENCHMARK(BM_ViewportDuringAVerification)->Unit(benchmark::kMillisecond);

void BM_CanEditCellOverAWindow(benchmark::State& state) {
  const Sheet sheet = protectedSheet();
  for (auto _ : state) {
    int editable = 0;
    for (int r = 0; r < 50; ++r)
      for (int c = 0; c < 40; ++c) editable += canEditCell(sheet, r, c);
    benchmark::DoNotOptimize(editable);
  }
  state.counters["cells"] = 2000;
}
BENCHMARK(BM_CanEditCellOverAWindow)->Unit(benchmark::kMicrosecond);

}  // namespace
