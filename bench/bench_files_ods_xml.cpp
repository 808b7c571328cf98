// OpenDocument and SpreadsheetML 2003 files at the sizes a user meets:
// - OdsRead: 1,000,000 rows x 3 columns (a text, an integer, a decimal) from the file's bytes into a
//   loaded store (goal: 2.5 s). The file is LibreOffice's own when bench/interop/ods_xml.sh has left
//   one in VG_ODS_FILE (LibreOffice takes minutes to write it), else the same rows written by our writer.
// - OdsWrite: the same workbook from the store to the file's bytes, the export's copy included (goal 3.5 s).
// - XmlRead / XmlWrite: 200,000 rows x 3 columns (goals: 1 s and 0.8 s).
// Peers (bench/interop/ods_xml.sh, at bench time only): LibreOffice headless converting the same files,
// and xlsx@0.18.5 (npm) reading them; ours should be at least 10x faster.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "core/files/ods_writer.h"
#include "core/files/spreadsheetml_writer.h"
#include "bench/workbook_rows.h"
#include "core/files/workbook_import.h"
#include "core/store/workbook_store.h"
#include "core/support/clock.h"

namespace vg {
namespace {

const std::string& odsFile() {
  static const std::string bytes = [] {
    if (const char* path = std::getenv("VG_ODS_FILE")) {
      std::ifstream in(path, std::ios::binary);
      std::stringstream s;
      s << in.rdbuf();
      if (!s.str().empty()) return s.str();
    }
    std::vector<Sheet> sheets;
    sheets.push_back(bench::makeRowsSheet(1'000'000));
    return writeOds(sheets, {});
  }();
  return bytes;
}

const std::string& xmlFile() {
  static const std::string bytes = [] {
    std::vector<Sheet> sheets;
    sheets.push_back(bench::makeRowsSheet(200'000));
    return writeSpreadsheetMl(sheets, {});
  }();
  return bytes;
}

void read(benchmark::State& state, const std::string& bytes) {
  FakeClock clock;
  for (auto _ : state) {
    state.PauseTiming();
    auto store = std::make_unique<WorkbookStore>(clock);
    state.ResumeTiming();
    bench::importInto(*store, bytes);
    state.PauseTiming();
    store.reset();
    state.ResumeTiming();
  }
  state.counters["file_MB"] = bytes.size() / 1e6;
}

template <class Write>
void write(benchmark::State& state, const std::string& source, Write writer) {
  FakeClock clock;
  WorkbookStore store(clock);
  bench::importInto(store, source);
  size_t size = 0;
  for (auto _ : state) {
    // What the export does: a copy of the workbook, then the file's bytes.
    const std::vector<Sheet> sheets = store.state().sheets;
    const std::vector<CellStyle> styles = store.state().styles;
    const std::string bytes = writer(sheets, styles);
    size = bytes.size();
    benchmark::DoNotOptimize(bytes.data());
  }
  state.counters["file_MB"] = size / 1e6;
}

void BM_OdsRead(benchmark::State& state) { read(state, odsFile()); }
BENCHMARK(BM_OdsRead)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_OdsWrite(benchmark::State& state) { write(state, odsFile(), writeOds); }
BENCHMARK(BM_OdsWrite)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_XmlRead(benchmark::State& state) { read(state, xmlFile()); }
BENCHMARK(BM_XmlRead)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_XmlWrite(benchmark::State& state) { write(state, xmlFile(), writeSpreadsheetMl); }
BENCHMARK(BM_XmlWrite)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
}  // namespace vg
