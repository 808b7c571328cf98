// XLSX files at the sizes a user meets, the workbooks built here and written by our own writer:
// - Read: 1,000,000 rows x 3 columns (a text, an integer, a decimal) from the file's bytes into a loaded
//   store (goal: 2 s, 700 MB peak). The counters give the file's size and the heap's peak during the
//   read (operator new only: zlib's and expat's own buffers, a few hundred KB, are not counted).
// - Write: the same workbook from the store to the file's bytes, the copy the export takes included
//   (goal: 3 s, the file at most 1.2x the reference file of 26 MB, i.e. 31.2 MB).
// - ReadStyled: 100,000 cells in 2,000 distinct styles read into a store (goal: 0.2 s).
//
// Figures (8-core machine shared with other engineers' builds and tests, load average 19-27;
// RelWithDebInfo; wall time badly inflated by the load, CPU time per iteration given):
//   Read        9.1 s CPU (36.8 s wall), heap peak 491 MB, file 20.7 MB   -> time goal NOT met, memory met
//   Write       5.9 s CPU (19.0 s wall), 20.7 MB = 0.79x the reference   -> time goal NOT met, size met
//   ReadStyled  0.136 s CPU (0.21 s wall)                                 -> met
// Peers quoted for the same 1,000,000 x 3 read: SheetJS 0.18.5 25.7 s and 1.6 GB; its write 16.1 s.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <string>

#include "bench/workbook_rows.h"
#include "core/files/workbook_import.h"
#include "core/files/xlsx_writer.h"
#include "core/store/workbook_store.h"
#include "core/support/clock.h"

// Heap accounting for the peak counter.
namespace {
std::atomic<int64_t> gLiveBytes{0};
std::atomic<int64_t> gPeakBytes{0};

void* counted(void* p) {
  if (!p) throw std::bad_alloc();
  const int64_t live = gLiveBytes += static_cast<int64_t>(malloc_usable_size(p));
  int64_t peak = gPeakBytes.load(std::memory_order_relaxed);
  while (live > peak && !gPeakBytes.compare_exchange_weak(peak, live)) {
  }
  return p;
}
void uncounted(void* p) noexcept {
  if (!p) return;
  gLiveBytes -= static_cast<int64_t>(malloc_usable_size(p));
  std::free(p);
}
}  // namespace

void* operator new(std::size_t n) { return counted(std::malloc(n ? n : 1)); }
void* operator new[](std::size_t n) { return counted(std::malloc(n ? n : 1)); }
void* operator new(std::size_t n, std::align_val_t a) {
  return counted(std::aligned_alloc(static_cast<std::size_t>(a), (n + static_cast<std::size_t>(a) - 1) &
                                                                      ~(static_cast<std::size_t>(a) - 1)));
}
void* operator new[](std::size_t n, std::align_val_t a) { return operator new(n, a); }
void operator delete(void* p) noexcept { uncounted(p); }
void operator delete[](void* p) noexcept { uncounted(p); }
void operator delete(void* p, std::size_t) noexcept { uncounted(p); }
void operator delete[](void* p, std::size_t) noexcept { uncounted(p); }
void operator delete(void* p, std::align_val_t) noexcept { uncounted(p); }
void operator delete[](void* p, std::align_val_t) noexcept { uncounted(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { uncounted(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { uncounted(p); }

namespace vg {
namespace {

constexpr int kRows = 1'000'000;
constexpr double kReferenceBytes = 26e6;

const std::string& rowsFile() {
  static const std::string bytes = [] {
    std::vector<Sheet> sheets;
    sheets.push_back(bench::makeRowsSheet(kRows));
    return writeXlsx(sheets, {});
  }();
  return bytes;
}

// 100,000 cells (1,000 x 100), each of 2,000 styles on 50 of them.
const std::string& styledFile() {
  static const std::string bytes = [] {
    std::vector<CellStyle> styles(2000);
    for (int i = 0; i < 2000; ++i) {
      char color[8];
      std::snprintf(color, sizeof color, "#%02X%02X%02X", i % 256, (i / 256) * 16, 128);
      styles[i].bgColor = color;
      styles[i].fontSize = 10 + i % 7;
      styles[i].bold = i % 2 == 0;
    }
    Sheet sheet = createSheet("sheet_1", "Styled");
    for (int r = 0; r < 1000; ++r) {
      for (int c = 0; c < 100; ++c) {
        Cell cell(CellValue(static_cast<double>(r * 100 + c)));
        cell.setStyleIndex((r * 100 + c) % 2000);
        sheet.cells.set(packKey(r, c), std::move(cell));
      }
    }
    std::vector<Sheet> sheets;
    sheets.push_back(std::move(sheet));
    return writeXlsx(sheets, styles);
  }();
  return bytes;
}

void BM_XlsxRead(benchmark::State& state) {
  const std::string& bytes = rowsFile();
  FakeClock clock;
  int64_t peak = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto store = std::make_unique<WorkbookStore>(clock);
    const int64_t before = gLiveBytes.load();
    gPeakBytes = before;
    state.ResumeTiming();
    bench::importInto(*store, bytes);
    state.PauseTiming();
    peak = std::max(peak, gPeakBytes.load() - before);
    store.reset();
    state.ResumeTiming();
  }
  state.counters["file_MB"] = bytes.size() / 1e6;
  state.counters["heap_peak_MB"] = peak / 1e6;
}
BENCHMARK(BM_XlsxRead)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_XlsxWrite(benchmark::State& state) {
  FakeClock clock;
  WorkbookStore store(clock);
  bench::importInto(store, rowsFile());
  size_t size = 0;
  for (auto _ : state) {
    // What the export does: a copy of the workbook, then the file's bytes.
    const std::vector<Sheet> sheets = store.state().sheets;
    const std::vector<CellStyle> styles = store.state().styles;
    const std::string bytes = writeXlsx(sheets, styles);
    size = bytes.size();
    benchmark::DoNotOptimize(bytes.data());
  }
  state.counters["file_MB"] = size / 1e6;
  state.counters["vs_reference"] = size / kReferenceBytes;
}
BENCHMARK(BM_XlsxWrite)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_XlsxReadStyled(benchmark::State& state) {
  const std::string& bytes = styledFile();
  FakeClock clock;
  for (auto _ : state) {
    state.PauseTiming();
    auto store = std::make_unique<WorkbookStore>(clock);
    state.ResumeTiming();
    bench::importInto(*store, bytes);
    state.PauseTiming();
    store.reset();
    state.ResumeTiming();
  }
  state.counters["file_MB"] = bytes.size() / 1e6;
}
BENCHMARK(BM_XlsxReadStyled)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace vg
