// Dynamic array functions over 1,000,000 rows. Targets: SORT of 1,000,000 numbers in at most 300 ms;
// UNIQUE of 1,000,000 texts with 1,000 distinct in at most 300 ms; FILTER of 1,000,000 rows in at most
// 100 ms (a range of truth values as the include argument, and a comparison computed cell by cell).
// - BM_<case>: the function itself, its formula evaluated over dense columns as recalculation evaluates
//   it (parsed once, references not listed), giving its grid.
// - BM_<case>Spilled: the same formula in a workbook, its cell recalculated on its own through the
//   engine, the grid written into the sheet as its spill (the spill's own cost included).
// - BM_GridOfOneCellRows: only the making of a 1,000,000-row result, the least any SORT of them costs.
// Each case checks its answer and fails when it is wrong.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "core/formula/parser.h"
#include "core/formula/recalc.h"

namespace {

using namespace vg;

constexpr int kRows = 1'000'000;

// Columns A, B, ... held densely, row by row as the formulas read them.
class DenseColumns final : public CellReader {
 public:
  std::vector<std::vector<CellValue>> columns;
  std::optional<SheetIndex> findSheet(std::string_view) const override { return std::nullopt; }
  const CellValue* cell(SheetIndex, int32_t row, int32_t col) const override {
    if (row < 0 || col < 0 || size_t(col) >= columns.size() || size_t(row) >= columns[col].size())
      return nullptr;
    const CellValue& v = columns[col][row];
    return v.isEmpty() ? nullptr : &v;
  }
  void forEachInRange(SheetIndex sheet, const CellRect& rect, CellVisit visit) const override {
    for (int32_t r = std::max(rect.row0, 0); r <= rect.row1; ++r) {
      for (int32_t c = std::max(rect.col0, 0); c <= rect.col1; ++c) {
        const CellValue* v = cell(sheet, r, c);
        if (v && !visit(r, c, *v)) return;
      }
    }
  }
};

// The formula's grid over `reader`: `rows` rows, the first `first`, the last `last`.
void evaluateOnly(benchmark::State& state, const DenseColumns& reader, const std::string& formula,
                  size_t rows, const CellValue& first, const CellValue& last) {
  FormulaTreePtr tree = parseFormula(formula);
  EngineHooks hooks;
  for (auto _ : state) {
    EvalResult r = evaluateParsed(tree->root(), reader, hooks);
    if (!r.array || r.array->size() != rows || r.value != first || r.array->back().front() != last) {
      state.SkipWithError("wrong result");
      break;
    }
    benchmark::DoNotOptimize(r);
  }
  state.SetItemsProcessed(state.iterations() * kRows);
}

struct Book {
  EngineHooks hooks;
  RecalcEngine engine{hooks};
  std::vector<Sheet> sheets;
  Book() { sheets.push_back(createSheet("s1", "Sheet 1")); }
  OrderedCellMap<Cell>& cells() { return sheets[0].cells; }
};

// The formula in D1, recalculated alone; its spill must hold `rows` rows, the first `first` and the last
// `last`.
void run(benchmark::State& state, Book& book, const std::string& formula, int rows, const CellValue& first,
         const CellValue& last) {
  const PackedKey anchor = packKey(0, 3);
  book.cells()[anchor].setFormula(formula);
  book.engine.recalculateSheet(book.sheets[0], book.sheets);
  std::vector<PackedKey> changed{anchor};
  for (auto _ : state) book.engine.recalculateCells(book.sheets[0], changed, book.sheets);
  auto valueAt = [&](int row) -> CellValue {
    const Cell* cell = book.cells().find(packKey(row, 3));
    return cell ? cell->shownValue() : CellValue();
  };
  if (valueAt(0) != first || valueAt(rows - 1) != last || !valueAt(rows).isEmpty()) {
    state.SkipWithError("wrong result");
  }
  state.SetItemsProcessed(state.iterations() * kRows);
}

// A: a scrambled permutation of 1..n.
CellValue sortValue(int r) { return CellValue(double((int64_t(r) * 7919) % kRows + 1)); }
// A: "item0" ... "item999" repeated.
CellValue uniqueValue(int r) { return CellValue("item" + std::to_string(r % 1000)); }
// A: the row number; B: TRUE on every other row.
CellValue filterValue(int r) { return CellValue(double(r + 1)); }
CellValue filterFlag(int r) { return CellValue(r % 2 == 1); }

struct Case {
  const char* formula;
  CellValue (*a)(int);
  CellValue (*b)(int);
  int rows;
  CellValue first, last;
};

const Case kSort{"SORT(A1:A1000000)", sortValue, nullptr, kRows, 1.0, double(kRows)};
const Case kUnique{"UNIQUE(A1:A1000000)", uniqueValue, nullptr, 1000, "item0", "item999"};
const Case kFilterByRange{
    "FILTER(A1:A1000000, B1:B1000000)", filterValue, filterFlag, kRows / 2, 2.0, double(kRows)};
const Case kFilterByComparison{
    "FILTER(A1:A1000000, A1:A1000000>500000)", filterValue, nullptr, kRows / 2, 500001.0, double(kRows)};

void functionOnly(benchmark::State& state, const Case& c) {
  DenseColumns reader;
  for (auto fill : {c.a, c.b}) {
    if (!fill) continue;
    reader.columns.emplace_back(kRows);
    for (int r = 0; r < kRows; ++r) reader.columns.back()[r] = fill(r);
  }
  evaluateOnly(state, reader, c.formula, size_t(c.rows), c.first, c.last);
}

void spilled(benchmark::State& state, const Case& c) {
  Book book;
  for (int r = 0; r < kRows; ++r) {
    book.cells()[packKey(r, 0)].value = c.a(r);
    if (c.b) book.cells()[packKey(r, 1)].value = c.b(r);
  }
  run(state, book, c.formula, c.rows, c.first, c.last);
}

// The floor under SORT: building a result of 1,000,000 one-cell rows (the grid type's rows are separate
// allocations), nothing read or compared.
void BM_GridOfOneCellRows(benchmark::State& state) {
  for (auto _ : state) {
    ArrayValue grid(kRows);
    for (int r = 0; r < kRows; ++r) grid[r].emplace_back(double(r));
    benchmark::DoNotOptimize(grid);
  }
  state.SetItemsProcessed(state.iterations() * kRows);
}

void BM_SortNumbers(benchmark::State& state) { functionOnly(state, kSort); }
void BM_UniqueTexts(benchmark::State& state) { functionOnly(state, kUnique); }
void BM_FilterByRange(benchmark::State& state) { functionOnly(state, kFilterByRange); }
void BM_FilterByComparison(benchmark::State& state) { functionOnly(state, kFilterByComparison); }
void BM_SortNumbersSpilled(benchmark::State& state) { spilled(state, kSort); }
void BM_UniqueTextsSpilled(benchmark::State& state) { spilled(state, kUnique); }
void BM_FilterByRangeSpilled(benchmark::State& state) { spilled(state, kFilterByRange); }
void BM_FilterByComparisonSpilled(benchmark::State& state) { spilled(state, kFilterByComparison); }
BENCHMARK(BM_GridOfOneCellRows)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SortNumbers)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UniqueTexts)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FilterByRange)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FilterByComparison)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SortNumbersSpilled)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UniqueTextsSpilled)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FilterByRangeSpilled)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FilterByComparisonSpilled)->Unit(benchmark::kMillisecond);

}  // namespace
