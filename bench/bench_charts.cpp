// Chart drawing: reading 100,000 values and 100,000 labels from a sheet; a 100,000-point line chart to
// SVG, from its data and with the reading; bars of 10 series x 10,000 categories; a 100 x 1,000 heatmap;
// the chart layer's drawings of 10 charts of 1,000 points after an edit inside one of them (as the
// "charts" event sends them, and as the page's full query answers them).
// Goals: the reading <= 5 ms; the line chart <= 30 ms (<= 100 ms with the reading) and <= 40 bytes a
// point; the bars <= 50 ms; the heatmap <= 60 ms; the layer after an edit <= 3 ms.
#include <benchmark/benchmark.h>

#include <string>

#include "core/charts/chart_layer.h"
#include "core/charts/chart_types.h"
#include "core/model/addressing.h"
#include "core/support/cell_column_index.h"

namespace {

using namespace vg;

constexpr int kRows = 100'000;

Json rangeJson(const char* a1) { return cellRangeToJson(*parseA1Range(a1)); }

// Labels in column A ("Item 1" ...), values in column B.
const Sheet& dataSheet() {
  static const Sheet sheet = [] {
    Sheet s = createSheet("s1", "Sheet 1");
    s.cells.reserve(2 * kRows);
    for (int r = 0; r < kRows; ++r) {
      s.cells.set(packKey(r, 0), Cell(CellValue("Item " + std::to_string(r + 1))));
      s.cells.set(packKey(r, 1), Cell(CellValue(double((r * 7919) % 1000) / 10)));
    }
    return s;
  }();
  return sheet;
}

Chart lineChart() {
  return chartFromJson({{"id", "c"},
                        {"type", "line"},
                        {"labelRange", rangeJson("A1:A100000")},
                        {"dataRanges", Json::array({rangeJson("B1:B100000")})},
                        {"showGridLines", true}});
}

void BM_BuildChartData(benchmark::State& state) {
  const Chart chart = lineChart();
  CellColumnIndex index;
  for (auto _ : state) benchmark::DoNotOptimize(buildChartData(chart, dataSheet(), index));
}

void BM_LineChartFromData(benchmark::State& state) {
  const Chart chart = lineChart();
  CellColumnIndex index;
  const ChartData data = *buildChartData(chart, dataSheet(), index);
  std::size_t bytes = 0;
  for (auto _ : state) {
    std::string svg = drawChartSvg(chart, data, 800, 400);
    bytes = svg.size();
    benchmark::DoNotOptimize(svg);
  }
  state.counters["bytes_per_point"] = double(bytes) / kRows;
}

void BM_LineChartWithData(benchmark::State& state) {
  const Chart chart = lineChart();
  CellColumnIndex index;
  for (auto _ : state) benchmark::DoNotOptimize(drawChartSvg(chart, dataSheet(), index, 800, 400));
}

ChartData grid(int series, int points) {
  ChartData data;
  for (int p = 0; p < points; ++p) data.labels.push_back(std::to_string(p + 1));
  for (int s = 0; s < series; ++s) {
    ChartSeries one{"Series " + std::to_string(s + 1), {}};
    one.values.reserve(points);
    for (int p = 0; p < points; ++p) one.values.push_back(double((p * 31 + s * 17) % 500));
    data.series.push_back(std::move(one));
  }
  return data;
}

void BM_Bars10x10000(benchmark::State& state) {
  Chart chart;
  chart.type = "bar";
  chart.showGridLines = true;
  const ChartData data = grid(10, 10'000);
  for (auto _ : state) benchmark::DoNotOptimize(drawChartSvg(chart, data, 1200, 400));
}

void BM_Heatmap100x1000(benchmark::State& state) {
  Chart chart;
  chart.type = "heatmap";
  chart.showGridLines = true;
  const ChartData data = grid(100, 1'000);
  for (auto _ : state) benchmark::DoNotOptimize(drawChartSvg(chart, data, 1200, 600));
}

// Ten line charts, chart i reading column i of rows 1-1000.
WorkbookState tenCharts() {
  WorkbookState state;
  Sheet s = createSheet("s1", "Sheet 1");
  s.cells.reserve(10'000);
  for (int r = 0; r < 1000; ++r)
    for (int c = 0; c < 10; ++c) s.cells.set(packKey(r, c), Cell(CellValue(double((r * 7 + c * 13) % 100))));
  s.charts = Json::object();
  for (int i = 0; i < 10; ++i) {
    const std::string id = "c" + std::to_string(i);
    s.charts[id] = {{"id", id},
                    {"type", "line"},
                    {"title", id},
                    {"dataRanges", Json::array({cellRangeToJson(CellRange{{0, i}, {999, i}})})},
                    {"position", {{"x", 100}, {"y", 50 + 300 * i}}},
                    {"size", {{"width", 400}, {"height", 280}}},
                    {"showLegend", true},
                    {"showGridLines", true}};
  }
  state.sheets.push_back(std::move(s));
  state.activeSheetId = "s1";
  return state;
}

void layerAfterEdit(benchmark::State& state, bool onlyMoved) {
  WorkbookState wb = tenCharts();
  ChartLayer layer;
  layer.drawings(wb);
  double v = 1000;
  for (auto _ : state) {
    wb.sheets[0].cells.set(packKey(5, 0), Cell(CellValue(v++)));  // A6, read by c0 only
    benchmark::DoNotOptimize(layer.drawings(wb, onlyMoved));
  }
  state.counters["drawn_per_edit"] = double(layer.drawnCount() - 10) / double(state.iterations());
}

void BM_ChartLayerAfterEditEvent(benchmark::State& state) { layerAfterEdit(state, true); }
void BM_ChartLayerAfterEditQuery(benchmark::State& state) { layerAfterEdit(state, false); }

// The radial, 3-D and map renderers. Goals: pie of 10,000 values <= 10 ms, treemap of 10,000 <= 15 ms,
// surface3d of 100 series x 1,000 values <= 100 ms, filled map <= 0.2 ms.
void drawType(benchmark::State& state, const char* type, const ChartData& data) {
  const Chart chart = chartFromJson({{"id", "c"}, {"type", type}});
  for (auto _ : state) benchmark::DoNotOptimize(drawChartSvg(chart, data, 800, 400));
}

ChartData oneSeries(std::size_t n) {
  ChartData data;
  data.series.push_back({"S", {}});
  for (std::size_t i = 0; i < n; ++i) {
    data.labels.push_back("Item " + std::to_string(i + 1));
    data.series[0].values.push_back(double((i * 7919) % 1000) + 1);
  }
  return data;
}

void BM_Pie10000(benchmark::State& state) { drawType(state, "pie", oneSeries(10'000)); }
void BM_Treemap10000(benchmark::State& state) { drawType(state, "treemap", oneSeries(10'000)); }
void BM_Surface3d100x1000(benchmark::State& state) {
  ChartData data;
  for (int s = 0; s < 100; ++s) {
    data.series.push_back({"S" + std::to_string(s), {}});
    for (int i = 0; i < 1000; ++i) data.series.back().values.push_back(double((s * 31 + i * 7) % 97));
  }
  drawType(state, "surface3d", data);
}
void BM_FilledMap(benchmark::State& state) {
  drawType(state, "filledMap", ChartData{{"US", "DE", "FR", "CN", "BR"}, {{"S", {10, 20, 30, 40, 50}}}});
}

}  // namespace

BENCHMARK(BM_Pie10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Treemap10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Surface3d100x1000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FilledMap)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ChartLayerAfterEditEvent)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ChartLayerAfterEditQuery)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BuildChartData)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LineChartFromData)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LineChartWithData)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Bars10x10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Heatmap100x1000)->Unit(benchmark::kMillisecond);
