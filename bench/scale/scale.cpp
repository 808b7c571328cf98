// The engine at scale, measured through the workbook store as the program runs it. One workload per
// process (run.sh starts a fresh one for each figure and keeps the median of three):
//
//   vg_scale make W FILE      writes workbook W as a ".vgw" file (not timed)
//   vg_scale open W FILE      reads FILE, parses it, loads it into a store (first calculation included)
//                             and then edits it; prints one JSON line:
//       open_ms       read + parse + load + first calculation
//       open_cpu_ms   the same as processor time (what to compare on a loaded machine)
//       peak_mb       the process's peak resident memory after opening
//       first_edit_ms the first typed value after opening
//       typing_us     a typed value, steady (mean over many edits of inputs at spread-out rows)
//       full_ms       a full recalculation of the sheet with the graph kept
//       full_cpu_ms   the same as processor time
//   vg_scale api W            builds W from an empty store through the automation method set_cells in
//                             requests of 100,000 cells (each request's JSON text parsed as the host does);
//                             prints api_ms, the time of all requests together, and api_cpu_ms, the
//                             same as processor time
//
// Workbooks:
//   w1  1,000,000 rows: A = n, B = n/2, C = A{n}*2+B{n}
//   w2  100,000 rows of ten numbers and K = SUM(A{n}:J{n})
//   w3  a 100,000-cell chain: A1 = 1, A{n} = A{n-1}+1 (the edits change its head)
//   w4  A1:A1000000 numbers and B1 = SUM(A1:A1000000) (the edits change one input)
// A wrong value in the checked formula cell makes the program fail rather than report a time.
#include <sys/resource.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "core/app/app_state.h"
#include "core/automation/api_dispatcher.h"
#include "core/automation/workbook_methods.h"
#include "core/model/workbook_file.h"
#include "core/model/workbook_file_pieces.h"
#include "core/store/workbook_store.h"
#include "core/support/clock.h"
#include "core/support/json.h"
#include "core/support/method_registry.h"
#include "host/file_commands.h"

namespace {

using namespace vg;
using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point t0) {
  return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

double cpuMs() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

double peakMb() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return double(usage.ru_maxrss) / 1024.0;
}

[[noreturn]] void fail(const std::string& what) {
  std::fprintf(stderr, "vg_scale: %s\n", what.c_str());
  std::exit(1);
}

// One cell as typed: its row, column and the text entered.
struct Typed {
  int32_t row, col;
  std::string text;
};

struct Workload {
  int32_t rows = 0;
  std::function<void(int32_t row, const std::function<void(int32_t, std::string)>& put)> fillRow;
  int32_t checkRow = 0, checkCol = 0;  // a formula cell and its expected value
  double expected = 0;
  // The edits: a typed number into an input, and what the checked cell holds afterwards.
  int32_t editCol = 0;
  std::function<int32_t(int i)> editRow;
  std::function<double(int32_t row, double typed)> expectedAfter;
};

std::string ref(int32_t col, int32_t row) { return std::string(1, char('A' + col)) + std::to_string(row + 1); }

Workload workload(std::string_view name) {
  Workload w;
  if (name == "w1") {
    w.rows = 1'000'000;
    w.fillRow = [](int32_t r, const auto& put) {
      put(0, std::to_string(r + 1));
      const int32_t n = r + 1;
      put(1, n % 2 ? std::to_string(n / 2) + ".5" : std::to_string(n / 2));
      put(2, "=A" + std::to_string(r + 1) + "*2+B" + std::to_string(r + 1));
    };
    w.checkRow = w.rows - 1, w.checkCol = 2, w.expected = 2.0 * w.rows + w.rows / 2.0;
    w.editCol = 0;
    w.editRow = [](int i) { return int32_t((int64_t(i) * 7919 + 13) % 1'000'000); };
    w.expectedAfter = [](int32_t row, double typed) { return typed * 2 + (row + 1) / 2.0; };
  } else if (name == "w2") {
    w.rows = 100'000;
    w.fillRow = [](int32_t r, const auto& put) {
      for (int c = 0; c < 10; ++c) put(c, std::to_string(r + 1 + c));
      put(10, "=SUM(A" + std::to_string(r + 1) + ":J" + std::to_string(r + 1) + ")");
    };
    w.checkRow = w.rows - 1, w.checkCol = 10, w.expected = 10.0 * w.rows + 45;
    w.editCol = 0;
    w.editRow = [](int i) { return int32_t((int64_t(i) * 7919 + 13) % 100'000); };
    w.expectedAfter = [](int32_t row, double typed) { return typed + 9.0 * (row + 1) + 45; };
  } else if (name == "w3") {
    w.rows = 100'000;
    w.fillRow = [](int32_t r, const auto& put) {
      put(0, r == 0 ? std::string("1") : "=A" + std::to_string(r) + "+1");
    };
    w.checkRow = w.rows - 1, w.checkCol = 0, w.expected = w.rows;
    w.editCol = 0;
    w.editRow = [](int) { return 0; };
    w.expectedAfter = [](int32_t, double typed) { return typed + 99'999; };
  } else if (name == "w4") {
    w.rows = 1'000'000;
    w.fillRow = [](int32_t r, const auto& put) {
      put(0, std::to_string(r + 1));
      if (r == 0) put(1, "=SUM(A1:A1000000)");
    };
    w.checkRow = 0, w.checkCol = 1, w.expected = 1'000'000.0 * 1'000'001.0 / 2;
    w.editCol = 0;
    w.editRow = [](int i) { return int32_t((int64_t(i) * 7919 + 13) % 1'000'000); };
    // Checked separately: the total moves by what each edit changed.
    w.expectedAfter = nullptr;
  } else {
    fail("unknown workbook " + std::string(name));
  }
  return w;
}

double valueAt(const WorkbookStore& store, int32_t row, int32_t col) {
  const Cell* cell = store.state().sheets.front().cells.find(packKey(row, col));
  if (!cell) return -1;
  const std::optional<CellValue> v = cell->hasFormula() ? cell->computedValue().copy() : std::optional<CellValue>(cell->value);
  return v && v->isNumber() ? v->number() : -1;
}

void check(const WorkbookStore& store, int32_t row, int32_t col, double expected, const char* when) {
  const double got = valueAt(store, row, col);
  if (got != expected) {
    fail(ref(col, row) + " holds " + std::to_string(got) + " instead of " + std::to_string(expected) + " " +
         when);
  }
}

void make(const Workload& w, const char* path) {
  WorkbookData data;
  data.sheets.push_back(createSheet("sheet_scale", "Sheet1"));
  Sheet& sheet = data.sheets.back();
  for (int32_t r = 0; r < w.rows; ++r) {
    w.fillRow(r, [&](int32_t c, std::string text) {
      Cell cell;
      if (text.starts_with('=')) {
        cell.setFormula(text.substr(1));
      } else {
        cell.value = CellValue(std::strtod(text.c_str(), nullptr));
      }
      sheet.cells.set(packKey(r, c), std::move(cell));
    });
  }
  std::ofstream(path, std::ios::binary) << serializeWorkbook(data);
}

// Types numbers into inputs; answers the mean time of one edit in microseconds.
double typeInto(WorkbookStore& store, const Workload& w, int first, int count, double* firstMs) {
  double total = 0;
  for (int i = first; i < first + count; ++i) {
    const int32_t row = w.editRow(i);
    const double typed = 1000 + i;
    const double before = valueAt(store, row, w.editCol);
    const double sumBefore = valueAt(store, w.checkRow, w.checkCol);
    const auto t0 = Clock::now();
    store.setCellValue(row, w.editCol, std::to_string(int(typed)));
    const double ms = msSince(t0);
    total += ms;
    if (firstMs && i == first) *firstMs = ms;
    if (w.expectedAfter) {
      const int32_t checkRow = w.checkCol == w.editCol ? w.checkRow : row;
      check(store, checkRow, w.checkCol, w.expectedAfter(row, typed), "after an edit");
    } else {
      check(store, w.checkRow, w.checkCol, sumBefore - before + typed, "after an edit");
    }
  }
  return total * 1000.0 / count;
}

int open(const Workload& w, const char* path) {
  std::unique_ptr<vg::Clock> clock = makeSystemClock();
  WorkbookStore store(*clock);
  const auto t0 = Clock::now();
  const double cpu0 = cpuMs();
  // Read as the application reads a file: in pieces, parsed as they come.
  auto pieces = readTextSpreadsheetFilePieces(path);
  if (!pieces) fail(std::string("cannot read ") + path + ": " + pieces.error);
  WorkbookParseResult parsed = parseWorkbook(**pieces.value);
  if (!parsed.contents) fail(parsed.error);
  store.loadSheets(std::move(*parsed.contents));
  const double openMs = msSince(t0);
  const double openCpuMs = cpuMs() - cpu0;
  const double peak = peakMb();
  check(store, w.checkRow, w.checkCol, w.expected, "after opening");

  double firstMs = 0;
  typeInto(store, w, 0, 1, &firstMs);
  const double typingUs = typeInto(store, w, 1, w.editRow(1) == w.editRow(2) ? 50 : 2000, nullptr);

  Sheet& sheet = store.sheetSpan().front();
  double fullMs = 1e300, fullCpuMs = 1e300;
  for (int i = 0; i < 3; ++i) {
    const auto t1 = Clock::now();
    const double cpu1 = cpuMs();
    store.recalcEngine().recalculateSheet(sheet, store.sheetSpan());
    fullMs = std::min(fullMs, msSince(t1));
    fullCpuMs = std::min(fullCpuMs, cpuMs() - cpu1);
  }
  std::printf(
      "{\"open_ms\":%.1f,\"open_cpu_ms\":%.1f,\"peak_mb\":%.0f,\"first_edit_ms\":%.3f,\"typing_us\":%.2f,"
      "\"full_ms\":%.1f,\"full_cpu_ms\":%.1f}\n",
      openMs, openCpuMs, peak, firstMs, typingUs, fullMs, fullCpuMs);
  return 0;
}

int api(const Workload& w) {
  std::unique_ptr<vg::Clock> clock = makeSystemClock();
  WorkbookStore store(*clock);
  AppState app;
  MethodRegistry registry;
  installWorkbookApiMethods(registry, store, app);
  constexpr std::size_t kPerRequest = 100'000;

  std::vector<std::string> bodies;
  {
    Json cells = Json::array();
    auto flush = [&] {
      bodies.push_back(stringify(Json{{"cells", std::move(cells)}}));
      cells = Json::array();
    };
    for (int32_t r = 0; r < w.rows; ++r) {
      w.fillRow(r, [&](int32_t c, std::string text) {
        cells.push_back(Json{{"row", r}, {"col", c}, {"value", std::move(text)}});
        if (cells.size() == kPerRequest) flush();
      });
    }
    if (!cells.empty()) flush();
  }

  double slowest = 0;
  const auto t0 = Clock::now();
  const double cpu0 = cpuMs();
  for (const std::string& body : bodies) {
    const auto t1 = Clock::now();
    JsonParseResult params = parseJson(body);
    if (!params.value) fail(params.error);
    bool ok = false;
    std::string error;
    dispatchApiMethod(registry, "set_cells", *params.value, [&](MethodResult result) {
      ok = result.ok;
      if (!ok) error = result.error;
    });
    if (!ok) fail("set_cells failed: " + error);
    slowest = std::max(slowest, msSince(t1));
  }
  const double apiMs = msSince(t0);
  const double apiCpuMs = cpuMs() - cpu0;
  check(store, w.checkRow, w.checkCol, w.expected, "after set_cells");
  std::printf("{\"api_ms\":%.1f,\"api_cpu_ms\":%.1f,\"slowest_request_ms\":%.1f,\"peak_mb\":%.0f}\n", apiMs,
              apiCpuMs, slowest, peakMb());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s make|open|api W [FILE]\n", argv[0]);
    return 2;
  }
  const std::string_view mode = argv[1];
  const Workload w = workload(argv[2]);
  if (mode == "make" && argc > 3) return make(w, argv[3]), 0;
  if (mode == "open" && argc > 3) return open(w, argv[3]);
  if (mode == "api") return api(w);
  std::fprintf(stderr, "usage: %s make|open|api W [FILE]\n", argv[0]);
  return 2;
}
