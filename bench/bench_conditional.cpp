// Conditional formats on the grid's paths. 100,000 filled cells (A1:AN2500) under five rules over them all:
// a colour scale, a data bar, top 10, duplicates and a custom formula. Goals: the pass after a
// recalculation (every rule's range read again, the custom formula evaluated) <= 15 ms; the conditional
// paint of a 50 x 40 window <= 0.5 ms; the whole viewport reply of that window <= 5 ms; the same rules over
// A1:ZZ1000000 cost what they cost over the used cells.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "core/charts/conditional_paint.h"
#include "core/model/addressing.h"
#include "core/store/workbook_store.h"
#include "core/support/clock.h"
#include "core/views/grid_viewport.h"
#include "core/views/view_methods.h"

namespace {

using namespace vg;

constexpr int kRows = 2'500;
constexpr int kCols = 40;

std::vector<Json> fiveRules(const CellRange& range) {
  const Json r = cellRangeToJson(range);
  return {
      Json{{"id", "scale"},
           {"type", "colorScale"},
           {"range", r},
           {"enabled", true},
           {"priority", 0},
           {"colorScale", {{"min", "#ef4444"}, {"mid", "#fbbf24"}, {"max", "#22c55e"}}}},
      Json{{"id", "bar"},
           {"type", "dataBar"},
           {"range", r},
           {"enabled", true},
           {"priority", 1},
           {"dataBar", {{"color", "#16a06d"}}}},
      Json{{"id", "top"},
           {"type", "top10"},
           {"value1", "10"},
           {"range", r},
           {"enabled", true},
           {"priority", 2},
           {"style", {{"bold", true}}}},
      Json{{"id", "dup"},
           {"type", "duplicateValues"},
           {"range", r},
           {"enabled", true},
           {"priority", 3},
           {"style", {{"bgColor", "#fee2e2"}, {"textColor", "#dc2626"}}}},
      Json{{"id", "custom"},
           {"type", "custom"},
           {"value1", "=SUM(A1:A100)>0"},
           {"range", r},
           {"enabled", true},
           {"priority", 4},
           {"style", {{"italic", true}}}},
  };
}

// A store holding the 100,000 numbers (about one in three repeated) and the five rules over `range`.
struct Workbook {
  FakeClock clock{1'700'000'000'000};
  WorkbookStore store{clock};

  explicit Workbook(const CellRange& range) {
    Sheet sheet = createSheet("sheet_1", "Data");
    for (int r = 0; r < kRows; ++r) {
      for (int c = 0; c < kCols; ++c) {
        const double v = static_cast<double>((int64_t(r) * kCols + c) * 7919 % 70'001);
        sheet.cells.set(packKey(r, c), Cell(CellValue(v)));
      }
    }
    sheet.conditionalFormats = fiveRules(range);
    std::vector<Sheet> sheets;
    sheets.push_back(std::move(sheet));
    store.loadSheets(std::move(sheets), {}, 0);
  }
  const Sheet& sheet() const { return *store.state().activeSheet(); }
};

void passAfterRecalculation(benchmark::State& state, const CellRange& range) {
  Workbook wb(range);
  ConditionalPaintCache cache;
  const CustomFormulaEvaluator evaluate = customRuleEvaluator(wb.store, wb.sheet().id);
  uint64_t generation = 0;
  for (auto _ : state) {
    ++generation;  // a new state of the sheet: everything is read again
    benchmark::DoNotOptimize(&cache.prepare(wb.sheet(), {0, generation}, generation, evaluate));
  }
}

void BM_PassAfterRecalculation(benchmark::State& state) {
  passAfterRecalculation(state, {{0, 0}, {kRows - 1, kCols - 1}});
}
BENCHMARK(BM_PassAfterRecalculation)->Unit(benchmark::kMillisecond);

// The same rules over A1:ZZ1000000: the stored cells are read, not the area.
void BM_PassAfterRecalculationFarRange(benchmark::State& state) {
  passAfterRecalculation(state, {{0, 0}, {999'999, 701}});
}
BENCHMARK(BM_PassAfterRecalculationFarRange)->Unit(benchmark::kMillisecond);

// What a 50 x 40 window of cells shows of the rules, once the sheet is prepared.
void BM_ConditionalPaintOfWindow(benchmark::State& state) {
  Workbook wb({{0, 0}, {kRows - 1, kCols - 1}});
  CellColumnIndex index;
  const ConditionalPaint paint(wb.sheet(), index, customRuleEvaluator(wb.store, wb.sheet().id));
  const int32_t top = 1'000;
  int painted = 0;
  for (auto _ : state) {
    const ConditionalPaint::Window window = paint.window(top, 0, top + 49, kCols - 1);
    for (int32_t r = top; r < top + 50; ++r) {
      for (int32_t c = 0; c < kCols; ++c) {
        const Cell* cell = wb.sheet().cells.find(packKey(r, c));
        const ConditionalCellPaint shown = window.at(r, c, cell ? cell->shownValue() : CellValue());
        painted += shown.any();
      }
    }
  }
  benchmark::DoNotOptimize(painted);
}
BENCHMARK(BM_ConditionalPaintOfWindow)->Unit(benchmark::kMicrosecond);

// The grid's whole reply for that window (texts, paints, bars), the sheet's rules already prepared.
void BM_ViewportReplyOfWindow(benchmark::State& state) {
  Workbook wb({{0, 0}, {kRows - 1, kCols - 1}});
  ConditionalPaintCache cache;
  const CustomFormulaEvaluator evaluate = customRuleEvaluator(wb.store, wb.sheet().id);
  const GridExtents extents = gridExtents(wb.sheet());
  const WorkbookState& s = wb.store.state();
  const ViewportWindow window{1'000 * defaultRowHeight, 0, kCols * defaultColumnWidth - 1,
                              50 * defaultRowHeight - 1};
  std::size_t cells = 0;
  for (auto _ : state) {
    const ConditionalPaint& formats =
        cache.prepare(wb.sheet(), s.sheetGeneration(wb.sheet().id), s.sheetsGeneration, evaluate);
    const Json reply = buildViewport(wb.sheet(), s.styles, wb.store.layoutCache(), extents, window, nullptr,
                                     s.sheetGeneration(wb.sheet().id), &formats);
    cells = reply["cells"].size();
  }
  state.counters["cells"] = static_cast<double>(cells);
}
BENCHMARK(BM_ViewportReplyOfWindow)->Unit(benchmark::kMillisecond);

}  // namespace
