// Slicer speed on 1,000,000 data rows (Region of 10, Product of 20, Item of 10,000 distinct texts, Sales):
// - the rows two active slicers hide (goal <= 30 ms), with the sheet's columns kept and after an edit;
// - collecting the 10,000 distinct, sorted values of the Item column (goal <= 150 ms);
// - one click on a Region slicer with one pivot over the sheet (rows Region, sum of Sales): the hidden rows,
//   the pivot's filter and its refresh (goal <= 450 ms), with the columns kept and after an edit.
// bench/libreoffice/slicer_peer.py times an auto-filter and a DataPilot refresh over the same data.
#include <benchmark/benchmark.h>

#include <string>

#include "core/analysis/slicer.h"
#include "core/model/sheet_columns.h"
#include "core/store/workbook_store.h"
#include "core/support/clock.h"

namespace {

using namespace vg;

constexpr int kRows = 1'000'000;

Sheet dataSheet() {
  Sheet sheet = createSheet("data", "Data");
  auto& cells = sheet.cells;
  cells.reserve(std::size_t(kRows + 1) * 4);
  const char* headers[] = {"Region", "Product", "Item", "Sales"};
  for (uint32_t c = 0; c < 4; ++c) cells.set(packKey(0, c), Cell(CellValue(headers[c])));
  uint64_t seed = 12345;
  auto next = [&] {
    seed = seed * 6364136223846793005ull + 1442695040888963407ull;
    return uint32_t(seed >> 33);
  };
  for (uint32_t r = 1; r <= kRows; ++r) {
    cells.set(packKey(r, 0), Cell(CellValue("Region " + std::to_string(next() % 10))));
    cells.set(packKey(r, 1), Cell(CellValue("Product " + std::to_string(next() % 20))));
    cells.set(packKey(r, 2), Cell(CellValue("Item " + std::to_string(next() % 10000))));
    cells.set(packKey(r, 3), Cell(CellValue(double(next() % 100000) / 100)));
  }
  return sheet;
}

Json slicer(const char* id, int col, Json all, Json selected) {
  return Json{{"id", id},
              {"sourceSheetId", "data"},
              {"sourceColumn", col},
              {"label", "L"},
              {"selectedValues", std::move(selected)},
              {"allValues", std::move(all)},
              {"x", 40},
              {"y", 40},
              {"width", 220},
              {"height", 300}};
}

Json names(const char* prefix, int n) {
  Json out = Json::array();
  for (int i = 0; i < n; ++i) out.push_back(std::string(prefix) + std::to_string(i));
  return out;
}

std::vector<Json> twoActiveSlicers() {
  return {slicer("a", 0, names("Region ", 10), Json::array({"Region 1", "Region 4", "Region 7"})),
          slicer("b", 1, names("Product ", 20),
                 Json::array({"Product 0", "Product 3", "Product 5", "Product 9", "Product 12"}))};
}

// What happens to the sheet between two clicks.
enum class Between {
  kNothing,     // the columns are kept from the click before, as the store keeps them while no cell changes
  kAnEdit,      // a Region cell is typed over: the cached columns catch up with that cell
  kEverything,  // the cells are walked for change (as rows moved or a sort): both columns are read again
};

// The rows two active slicers hide.
void hiddenRows(benchmark::State& state, Between between) {
  Sheet sheet = dataSheet();
  const std::vector<Json> slicers = twoActiveSlicers();
  SheetColumns columns;
  columns.sync(sheet);
  slicerHiddenRows(slicers, sheet, "data", columns);
  uint32_t n = 0;
  for (auto _ : state) {
    ++n;
    if (between == Between::kAnEdit)
      sheet.cells.set(packKey(1 + n * 7919 % kRows, 0), Cell(CellValue("Region " + std::to_string(n % 10))));
    if (between == Between::kEverything) sheet.cells.begin()->value = Cell(CellValue("Region"));
    columns.sync(sheet);
    std::vector<int32_t> rows = slicerHiddenRows(slicers, sheet, "data", columns);
    benchmark::DoNotOptimize(rows);
    if (rows.size() < kRows / 2) state.SkipWithError("too few rows hidden");
  }
}

void BM_SlicerHiddenRowsTwoActive(benchmark::State& state) { hiddenRows(state, Between::kNothing); }
void BM_SlicerHiddenRowsAfterAnEdit(benchmark::State& state) { hiddenRows(state, Between::kAnEdit); }
void BM_SlicerHiddenRowsColumnsReadAgain(benchmark::State& state) { hiddenRows(state, Between::kEverything); }

void BM_RefreshSlicerValuesTenThousand(benchmark::State& state) {
  FakeClock clock(1'700'000'000'000);
  WorkbookStore store(clock);
  std::vector<Sheet> sheets;
  sheets.push_back(dataSheet());
  store.loadSheets(std::move(sheets), {}, 0, std::nullopt,
                   std::vector<Json>{slicer("items", 2, Json::array(), Json::array())});
  for (auto _ : state) {
    store.refreshSlicerValues("items");
    if (store.state().slicers[0]["allValues"].size() != 10000) state.SkipWithError("unexpected values");
  }
}

// A store holding the data sheet, a pivot of it (rows Region, sum of Sales) and a Region slicer.
void loadClickStore(WorkbookStore& store) {
  std::vector<Sheet> sheets;
  sheets.push_back(dataSheet());
  sheets.push_back(createSheet("out", "Pivot_Data"));
  const Json pivot = Json::parse(R"({"id":"pivot_1","targetSheetId":"out","layoutMode":"tabular",
      "sourceRange":{"sheet":"Data","startRow":0,"startCol":0,"endRow":1000000,"endCol":3},
      "rows":[{"field":"Region"}],"values":[{"field":"Sales","aggregation":"sum"}],"filters":[]})");
  store.loadSheets(std::move(sheets), {}, 0, std::vector<Json>{pivot},
                   std::vector<Json>{slicer("region", 0, names("Region ", 10), Json::array({"Region 0"}))});
}

// One click on the Region slicer. With `afterAnEdit` a cell of the sheet is typed before each click, and
// the store's cached columns catch up with it; otherwise they are kept from the click before.
void click(benchmark::State& state, bool afterAnEdit) {
  FakeClock clock(1'700'000'000'000);
  WorkbookStore store(clock);
  loadClickStore(store);
  store.applySlicerFilters();
  int n = 0;
  for (auto _ : state) {
    if (afterAnEdit) {
      state.PauseTiming();
      store.setCellValue(1, 3, std::to_string(++n));
      state.ResumeTiming();
    }
    // Region 5 joins the selection and leaves it again: every click leaves a selection to apply.
    store.toggleSlicerValue("region", "Region 5");
    if (store.state().sheets[1].cells.empty()) state.SkipWithError("the pivot was not written");
  }
}

void BM_SlicerClickWithPivot(benchmark::State& state) { click(state, false); }
void BM_SlicerClickAfterAnEdit(benchmark::State& state) { click(state, true); }

BENCHMARK(BM_SlicerHiddenRowsTwoActive)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_SlicerHiddenRowsAfterAnEdit)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_SlicerHiddenRowsColumnsReadAgain)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_RefreshSlicerValuesTenThousand)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_SlicerClickWithPivot)->Unit(benchmark::kMillisecond)->Iterations(6);
BENCHMARK(BM_SlicerClickAfterAnEdit)->Unit(benchmark::kMillisecond)->Iterations(6);

}  // namespace
