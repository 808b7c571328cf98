// An .xls workbook as LibreOffice writes it, 65,536 rows x 10 columns (numbers, texts, one column of
// shared formulas), from disk into the workbook: parsed into sheets, and parsed and loaded into a store
// with its recalculation (goal: 0.4 s, at least 10x faster than the peers bench/xls/run.sh times).
// The file comes from bench/xls/make_bench_xls.sh (LibreOffice); its path is VG_BENCH_XLS, else
// vg_bench_files_xls.xls in the system's temporary folder.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "core/files/workbook_import.h"
#include "core/store/workbook_store.h"
#include "core/support/clock.h"

namespace vg {
namespace {

std::filesystem::path benchFile() {
  if (const char* path = std::getenv("VG_BENCH_XLS")) return path;
  return std::filesystem::temp_directory_path() / "vg_bench_files_xls.xls";
}

std::string readFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::string bytes(std::filesystem::file_size(path), '\0');
  in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return bytes;
}

bool haveFile(benchmark::State& state) {
  if (std::filesystem::exists(benchFile())) return true;
  state.SkipWithError(
      ("no " + benchFile().string() + ": run bench/xls/make_bench_xls.sh with that path").c_str());
  return false;
}

void BM_XlsFileToSheets(benchmark::State& state) {
  if (!haveFile(state)) return;
  for (auto _ : state) {
    ImportedWorkbook wb = readForeignWorkbook(readFile(benchFile()));
    benchmark::DoNotOptimize(wb.sheets.size());
    state.PauseTiming();
    wb = {};
    state.ResumeTiming();
  }
}
BENCHMARK(BM_XlsFileToSheets)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_XlsFileIntoWorkbook(benchmark::State& state) {
  if (!haveFile(state)) return;
  for (auto _ : state) {
    state.PauseTiming();
    FakeClock clock{1'700'000'000'000};
    auto store = std::make_unique<WorkbookStore>(clock);
    state.ResumeTiming();
    ImportedWorkbook wb = readForeignWorkbook(readFile(benchFile()));
    for (Sheet& sheet : wb.sheets) sheet.id = store->sheetIds().newSheetId();
    store->loadSheets(std::move(wb.sheets), std::move(wb.styles), 0);
    benchmark::DoNotOptimize(store->state().sheets.size());
    state.PauseTiming();
    store.reset();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_XlsFileIntoWorkbook)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
}  // namespace vg
