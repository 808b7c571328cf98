// The print preview's work: paginating 1,000,000 rows of 20 columns into bands (goal: 20 ms), one page's
// HTML (goal: 2 ms), a settings change answered with the new page (goal: 30 ms in the core) and the
// whole print document of 1,000 pages (goal: 0.5 s). No peer: nothing comparable paginates in a page.
#include <benchmark/benchmark.h>

#include <string>

#include "core/files/print_paginator.h"

namespace vg {
namespace {

constexpr int kCols = 20;

void put(Sheet& s, int r, int c, CellValue value, int style) {
  Cell cell(std::move(value));
  cell.setStyleIndex(style);
  s.cells.set(packKey(static_cast<uint32_t>(r), static_cast<uint32_t>(c)), std::move(cell));
}

// A sheet whose block is rows x 20 columns: every `every`-th row filled, a few stored heights and widths
// and hidden rows spread over it, the way a long table with some edits looks to the band walk.
Sheet longSheet(int rows, int every, std::vector<CellStyle>& styles) {
  styles.assign(2, CellStyle{});
  styles[0].bold = true;
  styles[1].numberFormat = "#,##0.00";
  Sheet s = createSheet("s1", "Bench");
  for (int r = 0; r < rows; r += every)
    for (int c = 0; c < kCols; ++c)
      put(s, r, c, c == 0 ? CellValue("Item " + std::to_string(r)) : CellValue(r * 1.25 + c), c == 0 ? 0 : 1);
  for (int c = 0; c < kCols; ++c) put(s, rows - 1, c, CellValue(1.0), 1);
  for (int r = 7; r < rows; r += 997) s.rows[r].height = 40;
  s.hiddenRows = std::set<int32_t>{};
  for (int r = 11; r < rows; r += 1009) s.hiddenRows->insert(r);
  s.columns[3].width = 150;
  return s;
}

void BM_Paginate1MRows(benchmark::State& state) {
  std::vector<CellStyle> styles;
  const Sheet sheet = longSheet(1'000'000, 1000, styles);
  int64_t pages = 0;
  for (auto _ : state) {
    const PaginationResult r = PrintPaginator(sheet, styles, sheet.name).paginate();
    pages = r.totalPages;
    benchmark::DoNotOptimize(r);
  }
  state.counters["pages"] = static_cast<double>(pages);
}
BENCHMARK(BM_Paginate1MRows)->Unit(benchmark::kMillisecond);

void BM_OnePageHtml(benchmark::State& state) {
  std::vector<CellStyle> styles;
  const Sheet sheet = longSheet(1'000'000, 1, styles);
  const PrintPaginator p(sheet, styles, sheet.name);
  const PaginationResult r = p.paginate();
  const PrintPage page = r.page(r.pagesWide * 100 + 1);
  for (auto _ : state) benchmark::DoNotOptimize(p.generatePageHtml(r, page));
}
BENCHMARK(BM_OnePageHtml)->Unit(benchmark::kMicrosecond);

// What printPreviewPage does when a setting changes: a new paginator, its bands and the shown page.
void BM_SettingsChangeNewPage(benchmark::State& state) {
  std::vector<CellStyle> styles;
  const Sheet sheet = longSheet(1'000'000, 1000, styles);
  bool landscape = false;
  for (auto _ : state) {
    landscape = !landscape;
    const PrintPaginator p(sheet, styles, sheet.name,
                           Json{{"orientation", landscape ? "landscape" : "portrait"}, {"scaling", 90}});
    const PaginationResult r = p.paginate();
    benchmark::DoNotOptimize(p.generatePageHtml(r, r.page(5)));
  }
}
BENCHMARK(BM_SettingsChangeNewPage)->Unit(benchmark::kMillisecond);

// 1,000 pages: 12,000 rows of 20 columns print 3 bands wide and 334 tall on Letter.
void BM_PrintHtml1000Pages(benchmark::State& state) {
  std::vector<CellStyle> styles;
  Sheet sheet = longSheet(12'000, 1, styles);
  sheet.rows.clear();
  sheet.hiddenRows.reset();
  sheet.columns.clear();
  const PrintPaginator p(sheet, styles, sheet.name);
  if (p.getPageCount() < 1000) state.SkipWithError("fewer than 1,000 pages");
  std::size_t bytes = 0;
  for (auto _ : state) {
    const PrintDocument doc = p.generatePrintHtml();
    if (doc.outcome != PrintDocument::Outcome::kDocument) state.SkipWithError("no document");
    bytes = doc.html.size();
    benchmark::DoNotOptimize(doc);
  }
  state.counters["pages"] = static_cast<double>(p.getPageCount());
  state.counters["MB"] = static_cast<double>(bytes) / 1e6;
}
BENCHMARK(BM_PrintHtml1000Pages)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace vg
