// Printing's own work at the sizes a user meets: the printable document of 100,000 styled cells in ten
// columns (goal: 60 ms), of a block at the 1,000,000-cell bound (goal: 0.6 s), the PDF export's document
// of the same 100,000 cells, and the print dialog's page estimate for a sheet whose last cell is in row
// 1,000,000 (goal: 1 ms). The page layout itself is the browser's, so there is no peer figure.
#include <benchmark/benchmark.h>

#include <string>

#include "core/files/print_dialog.h"
#include "core/files/print_html.h"
#include "core/store/workbook_state.h"

namespace vg {
namespace {

constexpr int kCols = 10;

// Rows of mixed values (text, numbers under a format, plain numbers) under a few styles.
Sheet styledSheet(int rows, std::vector<CellStyle>& styles) {
  styles.assign(3, CellStyle{});
  styles[0].bold = true;
  styles[0].bgColor = "#eef";
  styles[1].numberFormat = "#,##0.00";
  styles[1].align = "right";
  styles[2].textColor = "#333";
  styles[2].borderBottom = BorderSpec{1, "#000", "solid"};
  Sheet s = createSheet("s1", "Bench");
  for (int r = 0; r < rows; ++r) {
    for (int c = 0; c < kCols; ++c) {
      Cell cell = c == 0 ? Cell(CellValue("Item " + std::to_string(r))) : Cell(CellValue(r * 1.25 + c));
      cell.setStyleIndex(r == 0 ? 0 : c % 3);
      s.cells.set(packKey(static_cast<uint32_t>(r), static_cast<uint32_t>(c)), std::move(cell));
    }
  }
  return s;
}

void runPrint(benchmark::State& state, int rows) {
  std::vector<CellStyle> styles;
  const Sheet sheet = styledSheet(rows, styles);
  std::size_t bytes = 0;
  for (auto _ : state) {
    PrintDocument doc = printSheetDocument(sheet, styles, sheet.name);
    if (doc.outcome != PrintDocument::Outcome::kDocument) state.SkipWithError("no document");
    bytes = doc.html.size();
    benchmark::DoNotOptimize(doc);
  }
  state.counters["MB"] = static_cast<double>(bytes) / 1e6;
}

void BM_PrintDocument100kCells(benchmark::State& state) { runPrint(state, 10'000); }
BENCHMARK(BM_PrintDocument100kCells)->Unit(benchmark::kMillisecond);

// 100,000 rows of ten columns: exactly the bound.
void BM_PrintDocumentAtTheBound(benchmark::State& state) { runPrint(state, 100'000); }
BENCHMARK(BM_PrintDocumentAtTheBound)->Unit(benchmark::kMillisecond);

void BM_PdfDocument100kCells(benchmark::State& state) {
  std::vector<CellStyle> styles;
  const Sheet sheet = styledSheet(10'000, styles);
  for (auto _ : state) {
    PrintDocument doc = exportSheetPdfDocument(sheet.cells, pdfExportOptionsFor(sheet, styles));
    benchmark::DoNotOptimize(doc);
  }
}
BENCHMARK(BM_PdfDocument100kCells)->Unit(benchmark::kMillisecond);

void BM_EstimateFarRow(benchmark::State& state) {
  Sheet sheet = createSheet("s1", "Bench");
  for (int r : {0, 10, 500'000, 999'999})
    sheet.cells.set(packKey(static_cast<uint32_t>(r), 3), Cell(CellValue(1)));
  for (int r = 0; r < 1000; ++r) sheet.rows[r * 700].height = 40;
  sheet.hiddenRows = std::set<int32_t>{};
  for (int r = 0; r < 1000; ++r) sheet.hiddenRows->insert(r * 900 + 1);
  const PrintDialogState dialog = initialPrintDialogState(sheet, Selection{});
  for (auto _ : state) benchmark::DoNotOptimize(estimatePrint(sheet, dialog));
}
BENCHMARK(BM_EstimateFarRow)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace vg
