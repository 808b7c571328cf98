// Native workbook file on a sheet of 1,000,000 numeric cells (1,000 rows x 1,000 columns): writing the
// text, reading it back, and the memory the cell map takes per value cell (heap bytes counted by malloc).
#include <benchmark/benchmark.h>
#include <malloc.h>

#include "core/model/workbook_file.h"

namespace vg {
namespace {

constexpr int kRows = 1000;
constexpr int kCols = 1000;

WorkbookData makeWorkbook() {
  WorkbookData wb;
  Sheet sheet = createSheet("sheet_1_1", "Sheet 1");
  for (int r = 0; r < kRows; ++r) {
    for (int c = 0; c < kCols; ++c) {
      // A mix of whole numbers and fractions, like typical data.
      double v = (r % 2 == 0) ? r * kCols + c : (r * kCols + c) / 8.0;
      sheet.cells.set(packKey(r, c), Cell(CellValue(v)));
    }
  }
  wb.sheets.push_back(std::move(sheet));
  return wb;
}

const WorkbookData& workbook() {
  static const WorkbookData wb = makeWorkbook();
  return wb;
}

const std::string& fileText() {
  static const std::string text = serializeWorkbook(workbook());
  return text;
}

void BM_CellMapMemory(benchmark::State& state) {
  double perCell = 0;
  for (auto _ : state) {
    std::size_t before = mallinfo2().uordblks + mallinfo2().hblkhd;
    {
      WorkbookData wb = makeWorkbook();
      perCell = static_cast<double>(mallinfo2().uordblks + mallinfo2().hblkhd - before) / (kRows * kCols);
      benchmark::DoNotOptimize(wb);
    }
  }
  state.counters["sizeof_Cell"] = sizeof(Cell);
  state.counters["heap_bytes_per_cell"] = perCell;
}
BENCHMARK(BM_CellMapMemory)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_SerializeWorkbook(benchmark::State& state) {
  const WorkbookData& wb = workbook();
  std::size_t bytes = 0;
  for (auto _ : state) {
    std::string text = serializeWorkbook(wb);
    bytes = text.size();
    benchmark::DoNotOptimize(text);
  }
  state.counters["file_MB"] = bytes / 1e6;
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
}
BENCHMARK(BM_SerializeWorkbook)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_ParseWorkbook(benchmark::State& state) {
  const std::string& text = fileText();
  for (auto _ : state) {
    WorkbookParseResult result = parseWorkbook(text);
    if (!result.contents || result.contents->sheets[0].cells.size() != kRows * kCols) {
      state.SkipWithError("parse failed");
      break;
    }
    benchmark::DoNotOptimize(result);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_ParseWorkbook)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace
}  // namespace vg
