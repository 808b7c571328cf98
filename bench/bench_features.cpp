// Feature records through the store on a sheet of 1,000,000 values: each record action (comment, link,
// lock, validation rule, chart, protection) with no copy of the cell map, the lock toggle over 1,000,000
// positions, and defining or updating a name that 100,000 formulas over three sheets mention. Goals: each
// record action < 1 ms; the lock toggle < 150 ms; the name <= 150 ms.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "core/model/addressing.h"
#include "core/store/workbook_store.h"
#include "core/support/clock.h"

namespace {

using namespace vg;

constexpr int kSide = 1000;  // 1,000 x 1,000 values

Sheet valueSheet(std::string id, std::string name) {
  Sheet sheet = createSheet(std::move(id), std::move(name));
  sheet.cells.reserve(kSide * kSide);
  for (int r = 0; r < kSide; ++r)
    for (int c = 0; c < kSide; ++c) sheet.cells[packKey(r, c)].value = CellValue(double(r + c));
  return sheet;
}

struct Book {
  FakeClock clock;
  WorkbookStore store{clock};
  explicit Book(std::vector<Sheet> sheets) { store.loadSheets(std::move(sheets), {}, 0); }
};

Book& bigBook() {
  static Book* book = [] {
    std::vector<Sheet> sheets;
    sheets.push_back(valueSheet("s1", "Sheet 1"));
    return new Book(std::move(sheets));
  }();
  return *book;
}

void BM_CellComment(benchmark::State& state) {
  WorkbookStore& store = bigBook().store;
  int i = 0;
  for (auto _ : state) {
    store.setCellComment(i % kSide, 7, "note " + std::to_string(i));
    ++i;
  }
}

void BM_CellHyperlink(benchmark::State& state) {
  WorkbookStore& store = bigBook().store;
  int i = 0;
  for (auto _ : state) store.setCellHyperlink(i++ % kSide, 8, "https://example.com/page");
}

void BM_CellLock(benchmark::State& state) {
  WorkbookStore& store = bigBook().store;
  int i = 0;
  for (auto _ : state) store.toggleCellLock(i++ % kSide, 9);
}

void BM_ValidationRule(benchmark::State& state) {
  WorkbookStore& store = bigBook().store;
  const std::string id = store.state().activeSheet()->id;
  int i = 0;
  for (auto _ : state) store.setValidation(id, i++ % 100, 10, Json{{"type", "number"}, {"operator", "between"}});
}

void BM_Chart(benchmark::State& state) {
  WorkbookStore& store = bigBook().store;
  int i = 0;
  for (auto _ : state) {
    store.addChart(Json{{"id", "c" + std::to_string(i++ % 100)},
                        {"type", "bar"},
                        {"dataRanges", Json::array({cellRangeToJson({{0, 0}, {99, 3}})})},
                        {"position", {{"x", 10}, {"y", 10}}},
                        {"size", {{"width", 400}, {"height", 300}}}});
  }
}

void BM_Protection(benchmark::State& state) {
  WorkbookStore& store = bigBook().store;
  const std::string id = store.state().activeSheet()->id;
  bool on = false;
  for (auto _ : state) {
    on = !on;
    store.setSheetProtection(id, Json{{"enabled", on}, {"allowSort", true}});
  }
  store.setSheetProtection(id, Json{{"enabled", false}});
}

void BM_SelectionLockMillionPositions(benchmark::State& state) {
  WorkbookStore& store = bigBook().store;
  store.setSelection({{0, 0}, {CellRange{{0, 0}, {kSide - 1, kSide - 1}}}});
  for (auto _ : state) store.toggleSelectionLock();
}

// Three sheets of values with 100,000 formulas mentioning Sales between them; names are read from the
// sheet being evaluated, then from any sheet that keeps them without a sheet of their own.
struct NameBook {
  FakeClock clock;
  WorkbookStore store{clock};
  NameBook() {
    std::vector<Sheet> sheets;
    for (int s = 0; s < 3; ++s) {
      Sheet sheet = createSheet("s" + std::to_string(s), "Sheet " + std::to_string(s + 1));
      for (int r = 0; r < 1000; ++r) sheet.cells[packKey(r, 0)].value = CellValue(double(r));
      const int formulas = s == 0 ? 33'334 : 33'333;
      for (int r = 0; r < formulas; ++r) sheet.cells[packKey(r, 1)].setFormula("SUM(Sales)+A" + std::to_string(r % 1000 + 1));
      sheets.push_back(std::move(sheet));
    }
    store.loadSheets(std::move(sheets), {}, 0);
    WorkbookStore* st = &store;
    store.engineHooks().setNamedRangeResolver([st](std::string_view name) -> std::optional<NamedRangeEntry> {
      for (const Sheet& sheet : st->state().sheets) {
        if (!sheet.namedRanges) continue;
        for (const auto& [key, n] : *sheet.namedRanges) {
          if (key.size() != name.size() || !std::equal(key.begin(), key.end(), name.begin(), [](char a, char b) {
                return a == (b >= 'a' && b <= 'z' ? char(b - 32) : b);
              }))
            continue;
          return NamedRangeEntry{{n.range.start.row, n.range.start.col}, {n.range.end.row, n.range.end.col}, {}, n.formula};
        }
      }
      return std::nullopt;
    });
  }
};

void BM_DefineOrUpdateNameRead100kTimes(benchmark::State& state) {
  NameBook book;
  book.store.defineNamedRange("Sales", {{0, 0}, {2, 0}});
  int i = 0;
  for (auto _ : state) book.store.updateNamedRange("Sales", {{0, 0}, {2 + (i++ % 3), 0}});
  state.counters["formulas"] = 100'000;
}

}  // namespace

BENCHMARK(BM_CellComment)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CellHyperlink)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CellLock)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ValidationRule)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Chart)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Protection)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SelectionLockMillionPositions)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DefineOrUpdateNameRead100kTimes)->Unit(benchmark::kMillisecond);
