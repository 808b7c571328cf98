// Our side of the HyperFormula comparison (run.sh drives it): builds one workbook with the recalculation
// engine and prints one JSON line with two times in milliseconds, each the best of a few runs:
//   cold_ms  a fresh engine and sheet filled from prepared values and formula texts, then a full
//            recalculation (parse, dependency graph, evaluation), as loading a file does;
//   full_ms  a full recalculation of the same sheet again, with the graph and parsed trees kept.
// The workbooks are the ones hf.mjs builds in HyperFormula:
//   products N  A = n, B = 2n, C = A{n}*2+B{n}
//   rowsums  N  A..J = n + column index, K = SUM(A{n}:J{n})
//   chain    N  A1 = 1, A{n} = A{n-1}+1
// A wrong result in the last formula cell makes the program fail rather than report a time.
//
// Usage: vs_hyperformula_ours products|rowsums|chain ROWS [RUNS]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/formula/recalc.h"

namespace {

using namespace vg;

// What goes into one cell: a number or a formula text (without "=").
using Input = std::variant<double, std::string>;

struct Layout {
  std::vector<std::pair<PackedKey, Input>> cells;
  PackedKey check = 0;  // the last formula cell
  double expected = 0;  // and its value
};

std::string row(int r) { return std::to_string(r + 1); }

Layout products(int n) {
  Layout l;
  l.cells.reserve(3 * size_t(n));
  for (int r = 0; r < n; ++r) {
    l.cells.emplace_back(packKey(r, 0), double(r + 1));
    l.cells.emplace_back(packKey(r, 1), double(2 * (r + 1)));
    l.cells.emplace_back(packKey(r, 2), "A" + row(r) + "*2+B" + row(r));
  }
  l.check = packKey(n - 1, 2);
  l.expected = 4.0 * n;
  return l;
}

Layout rowSums(int n) {
  Layout l;
  l.cells.reserve(11 * size_t(n));
  for (int r = 0; r < n; ++r) {
    for (int c = 0; c < 10; ++c) l.cells.emplace_back(packKey(r, c), double(r + 1 + c));
    l.cells.emplace_back(packKey(r, 10), "SUM(A" + row(r) + ":J" + row(r) + ")");
  }
  l.check = packKey(n - 1, 10);
  l.expected = 10.0 * n + 45;
  return l;
}

Layout chain(int n) {
  Layout l;
  l.cells.reserve(n);
  l.cells.emplace_back(packKey(0, 0), 1.0);
  for (int r = 1; r < n; ++r) l.cells.emplace_back(packKey(r, 0), "A" + row(r - 1) + "+1");
  l.check = packKey(n - 1, 0);
  l.expected = n;
  return l;
}

struct Workbook {
  EngineHooks hooks;
  RecalcEngine engine{hooks};
  std::vector<Sheet> sheets;
};

double msSince(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

bool resultOk(const Workbook& wb, const Layout& l) {
  const auto& cells = wb.sheets[0].cells;
  const Cell* cell = cells.find(l.check);  // null when absent
  if (!cell) return false;
  const auto& v = cell->computedValue();
  return v && v->isNumber() && v->number() == l.expected;
}

// Builds the workbook from `l` and recalculates it; returns the time taken.
double load(Workbook& wb, const Layout& l) {
  const auto t0 = std::chrono::steady_clock::now();
  wb.sheets.push_back(createSheet("s1", "Sheet1"));
  auto& cells = wb.sheets[0].cells;
  cells.reserve(l.cells.size());
  for (const auto& [key, input] : l.cells) {
    if (const double* d = std::get_if<double>(&input)) {
      cells[key].value = CellValue(*d);
    } else {
      cells[key].setFormula(std::get<std::string>(input));
    }
  }
  wb.engine.recalculateSheet(wb.sheets[0], wb.sheets);
  return msSince(t0);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s products|rowsums|chain ROWS [RUNS]\n", argv[0]);
    return 2;
  }
  const std::string_view name = argv[1];
  const int n = std::atoi(argv[2]);
  const int runs = argc > 3 ? std::max(1, std::atoi(argv[3])) : 3;
  Layout (*make)(int) = name == "products" ? products : name == "rowsums" ? rowSums : name == "chain" ? chain : nullptr;
  if (!make || n < 2) {
    std::fprintf(stderr, "unknown workbook or too few rows\n");
    return 2;
  }
  const Layout layout = make(n);

  double cold = 1e300;
  std::unique_ptr<Workbook> wb;
  for (int i = 0; i < runs; ++i) {
    wb.reset();  // the previous workbook's teardown is not timed
    wb = std::make_unique<Workbook>();
    cold = std::min(cold, load(*wb, layout));
    if (!resultOk(*wb, layout)) {
      std::fprintf(stderr, "%s: wrong result after loading\n", argv[1]);
      return 1;
    }
  }

  double full = 1e300;
  for (int i = 0; i < runs; ++i) {
    const auto t0 = std::chrono::steady_clock::now();
    wb->engine.recalculateSheet(wb->sheets[0], wb->sheets);
    full = std::min(full, msSince(t0));
  }
  if (!resultOk(*wb, layout)) {
    std::fprintf(stderr, "%s: wrong result after a full recalculation\n", argv[1]);
    return 1;
  }

  std::printf("{\"workbook\":\"%s\",\"rows\":%d,\"cold_ms\":%.3f,\"full_ms\":%.3f}\n", argv[1], n, cold, full);
  return 0;
}
