// Saving, opening and autosaving a workbook of 1,000,000 value cells (1,000 x 1,000) through the store:
// what the core thread pays for an autosave (the copy taken before serialising off the thread), a save
// from the action to the written file, an open from the file to the loaded store, and the restore of the
// autosaved copy at start. Files go to the system's temporary folder.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <memory>

#include "core/model/workbook_file.h"
#include "core/model/workbook_file_pieces.h"
#include "core/store/autosave.h"
#include "core/store/workbook_store.h"
#include "core/support/clock.h"
#include "core/support/local_storage.h"
#include "core/support/manual_scheduler.h"
#include "core/support/memory_text_files.h"
#include "host/file_commands.h"
#include "host/local_storage_folder.h"

namespace vg {
namespace {

constexpr int kRows = 1000;
constexpr int kCols = 1000;

WorkbookData makeWorkbook() {
  WorkbookData wb;
  Sheet sheet = createSheet("sheet_1_1", "Sheet 1");
  for (int r = 0; r < kRows; ++r)
    for (int c = 0; c < kCols; ++c)
      sheet.cells.set(packKey(r, c), Cell(CellValue((r % 2 == 0) ? r * kCols + c : (r * kCols + c) / 8.0)));
  wb.sheets.push_back(std::move(sheet));
  return wb;
}

struct Loaded {
  FakeClock clock{1'700'000'000'000};
  WorkbookStore store{clock};
  Loaded() { store.loadSheets(makeWorkbook(), LoadOptions{LoadTrust::kTrusted}); }
};

Loaded& loaded() {
  static Loaded l;
  return l;
}

std::filesystem::path benchFile() { return std::filesystem::temp_directory_path() / "vg-bench-files.vgw"; }

void writeText(const std::filesystem::path& path, const std::string& text) {
  std::ofstream(path, std::ios::binary | std::ios::trunc).write(text.data(), std::streamsize(text.size()));
}

// The core thread's share of the first autosave of a session: the copy of the workbook (its sheets' cells
// are shared with the store until either side changes them; the indexes are copied).
void BM_AutosaveSnapshotOnCoreThread(benchmark::State& state) {
  const WorkbookStore& store = loaded().store;
  for (auto _ : state) {
    WorkbookData copy = autosaveSnapshot(store);
    benchmark::DoNotOptimize(copy);
  }
}
BENCHMARK(BM_AutosaveSnapshotOnCoreThread)->Unit(benchmark::kMillisecond);

// The same share as the autosave takes it in a session, after the first copy (above) was written and let
// go. Serialising and writing (on the worker) are not timed.
void BM_AutosaveOnCoreThread(benchmark::State& state) {
  Loaded& l = loaded();
  ManualScheduler scheduler(l.clock);
  MemoryTextFiles files;
  LocalStorage storage(files, scheduler);
  WorkbookAutosave autosave(l.store, storage, scheduler, l.clock);
  autosave.scheduleAutosave();
  autosave.flushPending({});
  scheduler.runReady();
  for (auto _ : state) {
    state.PauseTiming();
    autosave.scheduleAutosave();
    state.ResumeTiming();
    autosave.flushPending({});
    state.PauseTiming();
    scheduler.runReady();
    state.ResumeTiming();
  }
  if (files.texts[std::string(kAutosaveKey)].empty()) state.SkipWithError("nothing written");
}
BENCHMARK(BM_AutosaveOnCoreThread)->Unit(benchmark::kMillisecond)->Iterations(10);

// Save: copy, serialise, write the file.
void BM_SaveWorkbook(benchmark::State& state) {
  const WorkbookStore& store = loaded().store;
  for (auto _ : state) {
    WorkbookData copy = autosaveSnapshot(store);
    writeText(benchFile(), serializeWorkbook(copy));
  }
  state.counters["file_MB"] = double(std::filesystem::file_size(benchFile())) / 1e6;
}
BENCHMARK(BM_SaveWorkbook)->Unit(benchmark::kMillisecond)->UseRealTime();

// Open as the application opens a file: read in pieces by the host and parsed as they come, loaded into a
// store (recalculated and published).
void BM_OpenWorkbook(benchmark::State& state) {
  writeText(benchFile(), serializeWorkbook(makeWorkbook()));
  FakeClock clock;
  for (auto _ : state) {
    auto store = std::make_unique<WorkbookStore>(clock);
    auto pieces = readTextSpreadsheetFilePieces(benchFile().string());
    if (!pieces) {
      state.SkipWithError(pieces.error.c_str());
      break;
    }
    WorkbookParseResult parsed = parseWorkbook(**pieces.value);
    store->loadSheets(std::move(*parsed.contents), LoadOptions{LoadTrust::kExternal});
    benchmark::DoNotOptimize(store->state().sheets[0].cells.size());
    state.PauseTiming();
    store.reset();  // freeing is not part of opening
    state.ResumeTiming();
  }
}
BENCHMARK(BM_OpenWorkbook)->Unit(benchmark::kMillisecond)->UseRealTime();

// The restore of the autosaved copy at start, kept as the program keeps it: a file in the local storage
// folder (recalculated and published, as the open above).
void BM_RestoreAutosaveAtStart(benchmark::State& state) {
  FakeClock clock;
  ManualScheduler scheduler(clock);
  const std::filesystem::path folder = std::filesystem::temp_directory_path() / "vg-bench-local-storage";
  FolderTextFiles files(folder);
  if (std::string error = files.write(kAutosaveKey, serializeWorkbook(makeWorkbook())); !error.empty())
    state.SkipWithError(error.c_str());
  LocalStorage storage(files, scheduler);
  for (auto _ : state) {
    auto store = std::make_unique<WorkbookStore>(clock);
    WorkbookAutosave autosave(*store, storage, scheduler, clock);
    if (!autosave.restore()) state.SkipWithError("nothing restored");
    benchmark::DoNotOptimize(store->state().sheets[0].cells.size());
    state.PauseTiming();
    store.reset();  // freeing is not part of restoring
    state.ResumeTiming();
  }
  std::filesystem::remove_all(folder);
}
BENCHMARK(BM_RestoreAutosaveAtStart)->Unit(benchmark::kMillisecond)->UseRealTime();

// An edit made while an autosave's copy is still being written: the edited cell's part of the sheet is no
// longer shared with the copy and is copied first (the copy is taken and let go outside the timing).
void BM_EditWhileAutosaveIsWritten(benchmark::State& state) {
  Loaded& l = loaded();
  int32_t row = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto copy = std::make_unique<WorkbookData>(autosaveSnapshot(l.store));
    row = (row + 37'001) % kRows;
    state.ResumeTiming();
    l.store.setCellValue(row, 3, "7");
    state.PauseTiming();
    copy.reset();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_EditWhileAutosaveIsWritten)->Unit(benchmark::kMicrosecond)->Iterations(50);

}  // namespace
}  // namespace vg
