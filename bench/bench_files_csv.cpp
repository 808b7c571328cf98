// CSV through the import pipeline at the sizes a user meets: a 1,000,000-row, 2-column file from disk to
// an added sheet (goal: 0.5 s), the field count's pre-pass (goal: at least 1 GB/s), the export of that
// sheet to a file (goal: 0.3 s), six transform steps over 1,000,000 x 4 values (goal: 1 s) and a text
// sort of 1,000,000 keys (goal: 1.5 s). Files go to the system's temporary folder.
// The peer figures come from papaparse (bench/vs-papaparse/run.sh).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

#include "core/files/delimited_text.h"
#include "core/files/import_steps.h"
#include "core/model/addressing.h"
#include "core/store/workbook_store.h"
#include "core/support/clock.h"

namespace vg {
namespace {

constexpr int kRows = 1'000'000;

std::string makeCsv() {
  std::mt19937 random(7);
  std::string text = "Item,Amount\n";
  for (int r = 0; r < kRows; ++r) {
    text += "Item ";
    text += std::to_string(random() % 100000);
    text += ',';
    text += std::to_string(random() % 1000000);
    text += '.';
    text += std::to_string(random() % 100);
    text += '\n';
  }
  return text;
}

const std::string& csvText() {
  static const std::string text = makeCsv();
  return text;
}

std::filesystem::path csvFile() {
  static const std::filesystem::path path = [] {
    auto p = std::filesystem::temp_directory_path() / "vg_bench_files_csv.csv";
    std::ofstream(p, std::ios::binary) << csvText();
    return p;
  }();
  return path;
}

std::string readFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::string text(std::filesystem::file_size(path), '\0');
  in.read(text.data(), static_cast<std::streamsize>(text.size()));
  return text;
}

void BM_CsvFileToAddedSheet(benchmark::State& state) {
  const auto path = csvFile();
  for (auto _ : state) {
    state.PauseTiming();
    FakeClock clock{1'700'000'000'000};
    auto store = std::make_unique<WorkbookStore>(clock);
    state.ResumeTiming();
    const std::string text = readFile(path);
    ParsedCells parsed = parseCSVCells(text, chooseDelimiter(path.string(), text));
    store->addImportedSheet(store->sheetIds().createSheetFromCells(std::move(parsed.cells), "data"));
    benchmark::DoNotOptimize(store->state().sheets.size());
    state.PauseTiming();
    store.reset();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_CsvFileToAddedSheet)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_CountDelimitedFields(benchmark::State& state) {
  const std::string& text = csvText();
  for (auto _ : state) benchmark::DoNotOptimize(countDelimitedFields(text).fields);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_CountDelimitedFields)->Unit(benchmark::kMillisecond);

void BM_ExportCsvToFile(benchmark::State& state) {
  const ParsedCells parsed = parseCSVCells(csvText());
  const auto path = std::filesystem::temp_directory_path() / "vg_bench_files_csv_out.csv";
  for (auto _ : state) {
    std::FILE* out = std::fopen(path.c_str(), "wb");
    writeCSV(parsed.cells, static_cast<int32_t>(parsed.rows - 1), 1, nullptr, [out](std::string_view piece) {
      return std::fwrite(piece.data(), 1, piece.size(), out) == piece.size();
    });
    std::fclose(out);
  }
  std::filesystem::remove(path);
}
BENCHMARK(BM_ExportCsvToFile)->Unit(benchmark::kMillisecond)->Iterations(5);

ImportDataset fourColumns() {
  std::mt19937 random(11);
  ImportDataset d{"data", {"Region", "Item", "Sales", "Qty"}, {}};
  const char* regions[] = {" West ", "East", "South", "North "};
  d.rows.reserve(kRows);
  for (int r = 0; r < kRows; ++r) {
    d.rows.push_back({std::string(regions[random() % 4]), "Item " + std::to_string(random() % 100000),
                      static_cast<double>(random() % 100000) / 10, static_cast<double>(random() % 50)});
  }
  return d;
}

void BM_SixSteps(benchmark::State& state) {
  const ImportDataset d = fourColumns();
  const std::vector<ImportStep> steps = {
      {"1", "trim", std::nullopt},
      {"2", "removeBlankRows", std::nullopt},
      {"3", "renameColumns", "Sales:Revenue"},
      {"4", "filterRows", "Qty:>:5"},
      {"5", "formulaColumn", "Total:Revenue * Qty"},
      {"6", "sortRows", "Total:desc"},
  };
  for (auto _ : state) benchmark::DoNotOptimize(applyImportPipeline(d, steps).rows.size());
}
BENCHMARK(BM_SixSteps)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_SortRowsText(benchmark::State& state) {
  const ImportDataset d = fourColumns();
  const std::vector<ImportStep> steps = {{"1", "sortRows", "Item:asc"}};
  for (auto _ : state) benchmark::DoNotOptimize(applyImportPipeline(d, steps).rows.size());
}
BENCHMARK(BM_SortRowsText)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
}  // namespace vg
