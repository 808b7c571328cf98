#include "core/app/file_flows.h"

#include <gtest/gtest.h>

#include <cmath>
#include <deque>
#include <limits>
#include <map>

#include "core/app/app_state.h"
#include "core/app/file_service.h"
#include "core/app/file_test_fakes.h"
#include "core/app/memory_key_value_store.h"
#include "core/model/workbook_file.h"
#include "core/store/autosave.h"
#include "core/store/store_test_fixture.h"
#include "core/support/local_storage.h"
#include "core/support/manual_scheduler.h"
#include "core/support/memory_text_files.h"

namespace vg {
namespace {

using testing::at;
using testing::MemoryFiles;
using testing::ScriptedDialogs;

class FileFlowsTest : public testing::StoreFixture {
 protected:
  FileFlowsTest() {
    clock.set(1'700'000'000'000);
    app.attach(&state, nullptr);
    app.attachLocalStorage(&local);
    autosave.watch();
  }

  Json save(bool as = false) {
    Json result;
    auto answer = [&](Json r) { result = std::move(r); };
    as ? flows.saveFileAs(answer) : flows.saveFile(answer);
    scheduler.runReady();
    return result;
  }
  void open(std::optional<std::string> path) {
    dialogs.answers.push_back(std::move(path));
    flows.openFile();
    scheduler.runReady();
  }
  std::vector<std::string> recentPaths() {
    std::vector<std::string> out;
    for (const Json& f : app.settings()["recentFiles"]) out.push_back(f["path"].get<std::string>());
    return out;
  }
  // The sheets' names and A1 of the first sheet, as the workbook now stands.
  std::string a1() { return displayValue(store.state().sheets[0].cells.find(at("A1"))); }
  static std::string displayValue(const Cell* c) { return c ? stringify(toJson(c->shownValue())) : "none"; }
  static Json toJson(const CellValue& v) {
    if (const double* d = v.ifNumber()) return *d;
    if (const std::string* t = v.ifText()) return *t;
    return nullptr;
  }

  ManualScheduler scheduler{clock};
  MemoryTextFiles localFiles;
  LocalStorage local{localFiles, scheduler};
  MemoryKeyValueStore state;
  AppState app;
  WorkbookAutosave autosave{store, local, scheduler, clock};
  MemoryFiles files;
  ScriptedDialogs dialogs;
  std::vector<std::string> log;
  FileFlows flows{app,       store, autosave,
                  local,     files, dialogs,
                  scheduler, clock, [this](const std::string& line) { log.push_back(line); }};
};

TEST(AutoSaveInterval, FlooredDefaultedAndClamped) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const std::vector<std::pair<double, double>> cases = {
      {0, 30'000}, {2, 5'000},    {4.9, 5'000},  {90.7, 90'000},     {1e4, 3'600'000},
      {-1, 5'000}, {nan, 30'000}, {0.5, 30'000}, {3600.9, 3'600'000}};
  for (const auto& [seconds, ms] : cases) EXPECT_EQ(autoSaveIntervalMs(seconds), ms) << seconds;
  EXPECT_TRUE(shouldAutoSave(true, true, true));
  EXPECT_FALSE(shouldAutoSave(true, true, false));
  EXPECT_FALSE(shouldAutoSave(true, false, true));
  EXPECT_FALSE(shouldAutoSave(false, true, true));
}

TEST(RecentFiles, NewestFirstOnePerPathAtMostTen) {
  Json list = Json::array();
  for (int i = 1; i <= 10; ++i) list = addRecentFile("/d/f" + std::to_string(i) + ".vgw", list, i);
  ASSERT_EQ(list.size(), 10u);
  // An eleventh path pushes the oldest out.
  Json eleven = addRecentFile("C:\\w\\eleven.vgw", list, 11);
  ASSERT_EQ(eleven.size(), 10u);
  EXPECT_EQ(eleven[0], (Json{{"path", "C:\\w\\eleven.vgw"}, {"name", "eleven.vgw"}, {"lastModified", 11}}));
  EXPECT_EQ(eleven[9]["path"], "/d/f2.vgw");
  // A path already there moves to the front with its new time; paths compare exactly.
  Json again = addRecentFile("/d/f3.vgw", list, 12);
  ASSERT_EQ(again.size(), 10u);
  EXPECT_EQ(again[0]["lastModified"], 12);
  EXPECT_EQ(again[1]["path"], "/d/f10.vgw");
  EXPECT_EQ(addRecentFile("/D/F3.vgw", list, 12).size(), 10u);
  EXPECT_EQ(addRecentFile("/D/F3.vgw", list, 12)[9]["path"], "/d/f2.vgw");
}

TEST_F(FileFlowsTest, SaveAsThenOpenRoundTrip) {
  app.init();
  type("A1", "42");
  app.setDirty(true);
  flows.upsertImportQuery(Json{{"id", "q1"}, {"updatedAt", "2025-01-01"}});
  dialogs.answers.push_back("/work/book.vgw");
  EXPECT_EQ(save(), (Json{{"ok", true}}));  // no path yet: save asks where
  EXPECT_EQ(dialogs.asked.back(), (std::pair<std::string, std::string>{"save", "Untitled.vgw"}));
  EXPECT_EQ(app.filePath(), "/work/book.vgw");
  EXPECT_EQ(app.fileName(), "book.vgw");
  EXPECT_FALSE(app.isDirty());
  EXPECT_EQ(recentPaths(), std::vector<std::string>{"/work/book.vgw"});
  // The recent list is kept under its own key too.
  EXPECT_EQ(state.values.at("vellumgrid-recent"), app.settings()["recentFiles"]);
  WorkbookParseResult written = parseWorkbook(files.texts.at("/work/book.vgw"));
  ASSERT_TRUE(written.contents);
  ASSERT_EQ(written.contents->importQueries.size(), 1u);

  flows.newFile();
  EXPECT_EQ(app.fileName(), "Untitled");
  EXPECT_EQ(app.filePath(), std::nullopt);
  EXPECT_EQ(a1(), "none");
  EXPECT_TRUE(app.importQueries().empty());

  open("/work/book.vgw");
  EXPECT_EQ(a1(), "42");
  EXPECT_EQ(app.filePath(), "/work/book.vgw");
  EXPECT_FALSE(app.isDirty());
  EXPECT_FALSE(app.flag("showWelcomeScreen"));
  EXPECT_EQ(app.importQueries().size(), 1u);
  EXPECT_FALSE(store.trustGate().isTrusted());
  EXPECT_TRUE(log.empty());

  // Saving again moves the file to the head once, with a newer time; the default name keeps ".vgw".
  clock.advance(5000);
  EXPECT_EQ(save(), (Json{{"ok", true}}));
  EXPECT_EQ(recentPaths(), std::vector<std::string>{"/work/book.vgw"});
  EXPECT_EQ(app.settings()["recentFiles"][0]["lastModified"], clock.nowMs());
  dialogs.answers.push_back(std::nullopt);
  save(true);
  EXPECT_EQ(dialogs.asked.back().second, "book.vgw");
}

// The autosave restored at start is read in pieces, as a file is opened, but through the local storage: the
// workbook it gives must be the one opening the same text as a file gives, with pieces cut anywhere (inside
// keys, numbers, texts and multi-byte characters).
TEST_F(FileFlowsTest, TheAutosaveRestoredAtStartIsTheSameFileOpened) {
  WorkbookData wb;
  Sheet data = createSheet("s1", "Données");
  for (int r = 0; r < 40; ++r) {
    data.cells.set(packKey(r, 0), Cell(CellValue(r * 1.25)));
    data.cells.set(packKey(r, 1), Cell(CellValue("ligne " + std::to_string(r) + " – é")));
    Cell f;
    f.setFormula("A" + std::to_string(r + 1) + "*2+Notes!A1");
    f.setStyleIndex(r % 2);
    data.cells.set(packKey(r, 2), std::move(f));
  }
  data.cells.set(packKey(0, 3), Cell(CellValue(true)));
  Sheet notes = createSheet("s2", "Notes");
  notes.cells.set(packKey(0, 0), Cell(CellValue(7.0)));
  wb.sheets.push_back(std::move(data));
  wb.sheets.push_back(std::move(notes));
  wb.styles.resize(2);
  wb.styles[1].bold = true;
  wb.styles[1].numberFormat = "0.00";
  wb.activeSheetIndex = 1;
  const std::string text = serializeWorkbook(wb);
  files.texts["/w/book.vgw"] = text;
  open("/w/book.vgw");
  ASSERT_TRUE(log.empty()) << log[0];

  for (std::size_t pieceSize : {std::size_t{1}, std::size_t{7}, std::size_t{1} << 20}) {
    SCOPED_TRACE(pieceSize);
    MemoryTextFiles stored;
    stored.pieceSize = pieceSize;
    stored.texts[std::string(kAutosaveKey)] = text;
    LocalStorage storage(stored, scheduler);
    WorkbookStore restored(clock);
    WorkbookAutosave restoring(restored, storage, scheduler, clock);
    ASSERT_TRUE(restoring.restore());
    const WorkbookState& a = store.state();
    const WorkbookState& b = restored.state();
    ASSERT_EQ(b.sheets.size(), a.sheets.size());
    for (std::size_t i = 0; i < a.sheets.size(); ++i) {
      EXPECT_EQ(b.sheets[i].name, a.sheets[i].name);
      EXPECT_EQ(testing::describeRecords(b.sheets[i]), testing::describeRecords(a.sheets[i]));
    }
    EXPECT_EQ(b.styles, a.styles);
    EXPECT_EQ(b.activeSheet()->name, "Notes");
    EXPECT_EQ(serializeWorkbook(autosaveSnapshot(restored)), serializeWorkbook(autosaveSnapshot(store)));
  }
}

TEST_F(FileFlowsTest, ScenariosSurviveSaveAndOpenEvenWhenOneCannotBeApplied) {
  app.init();
  type("B1", "=A1*2");
  const Json good = {{"id", "good"}, {"name", "Good"}, {"sheetId", store.state().sheets[0].id},
                     {"changingCells", {{"0,0", 21}}}, {"resultCells", {"0,1"}}};
  const Json bad = {{"id", "bad"}, {"name", "Bad"}, {"changingCells", {{"A1", 5}}}, {"resultCells", Json::array()}};
  store.addScenario(good);
  store.addScenario(bad);
  dialogs.answers.push_back("/work/what-if.vgw");
  ASSERT_EQ(save(), (Json{{"ok", true}}));
  flows.newFile();
  EXPECT_TRUE(store.state().scenarios.empty());

  open("/work/what-if.vgw");
  ASSERT_EQ(store.state().scenarios.size(), 2u);
  EXPECT_EQ(store.state().scenarios[0], good);
  EXPECT_EQ(store.state().scenarios[1], bad) << "a record that cannot be applied is kept, not lost on the next save";
  store.applyScenario("bad");
  EXPECT_EQ(cell("A1"), nullptr);
  store.applyScenario("good");
  EXPECT_EQ(shown("B1"), CellValue(42.0));
}

TEST_F(FileFlowsTest, CancelledAndFailedSavesChangeNothing) {
  app.init();
  type("A1", "1");
  app.setDirty(true);
  dialogs.answers.push_back(std::nullopt);
  EXPECT_EQ(save(), (Json{{"ok", false}, {"error", "Save cancelled"}}));
  EXPECT_TRUE(app.isDirty());
  EXPECT_EQ(app.filePath(), std::nullopt);
  EXPECT_TRUE(log.empty());

  dialogs.answers.push_back("/readonly/x.vgw");
  EXPECT_EQ(save(), (Json{{"ok", false}, {"error", "Permission denied (os error 13)"}}));
  EXPECT_EQ(log, std::vector<std::string>{"Save As error: Permission denied (os error 13)"});
  EXPECT_TRUE(app.isDirty());
  EXPECT_EQ(app.filePath(), std::nullopt);
  EXPECT_TRUE(recentPaths().empty());
}

TEST_F(FileFlowsTest, AnEditWhileTheFileIsWrittenStaysUnsaved) {
  app.init();
  dialogs.answers.push_back("/w/a.vgw");
  save(true);
  type("A1", "before");
  app.setDirty(true);
  scheduler.holdWork(true);
  Json result;
  flows.saveFile([&](Json r) { result = std::move(r); });
  type("A2", "during");
  app.setDirty(true);
  scheduler.releaseWork();
  EXPECT_EQ(result, (Json{{"ok", true}}));
  EXPECT_TRUE(app.isDirty());
  // The file holds the workbook as it was when the save began.
  WorkbookParseResult written = parseWorkbook(files.texts.at("/w/a.vgw"));
  ASSERT_TRUE(written.contents);
  EXPECT_TRUE(written.contents->sheets[0].cells.find(at("A1")));
  EXPECT_FALSE(written.contents->sheets[0].cells.find(at("A2")));
}

TEST_F(FileFlowsTest, FailedOpensKeepTheWorkbookAndForgetMissingRecentFiles) {
  app.init();
  type("A1", "mine");
  files.texts["/f/new.vgw"] = R"({"version":2,"sheets":[]})";
  files.texts["/f/broken.vgw"] = "{";
  files.texts["/f/data.csv"] = "a,b\n1,2\n";
  open("/f/new.vgw");
  open("/f/broken.vgw");
  open("/f/data.csv");
  open(std::nullopt);  // cancelled: no error at all
  ASSERT_EQ(log.size(), 3u);
  EXPECT_TRUE(log[0].starts_with("Open file error: " + std::string(kUnsupportedVersionPrefix) + "2"))
      << log[0];
  EXPECT_TRUE(log[1].starts_with("Open file error: ")) << log[1];
  EXPECT_EQ(log[2], "Open file error: opening CSV, TSV and text files is not available yet");
  EXPECT_EQ(a1(), "\"mine\"");
  EXPECT_EQ(app.filePath(), std::nullopt);

  // A recent file deleted on disk leaves the list when it is clicked.
  files.texts["/f/kept.vgw"] = files.texts["/f/gone.vgw"] = [] {
    WorkbookData wb;
    wb.sheets.push_back(createSheet("s", "S"));
    return serializeWorkbook(wb);
  }();
  flows.openRecentFile("/f/gone.vgw");
  scheduler.runReady();
  flows.openRecentFile("/f/kept.vgw");
  scheduler.runReady();
  EXPECT_EQ(recentPaths(), (std::vector<std::string>{"/f/kept.vgw", "/f/gone.vgw"}));
  files.texts.erase("/f/gone.vgw");
  flows.openRecentFile("/f/gone.vgw");
  scheduler.runReady();
  EXPECT_EQ(recentPaths(), std::vector<std::string>{"/f/kept.vgw"});
  EXPECT_EQ(log.back(), "Open recent file error: No such file or directory (os error 2)");
  EXPECT_EQ(app.filePath(), "/f/kept.vgw");
}

TEST_F(FileFlowsTest, RecoveryOfferAnswers) {
  // A draft from an earlier run, with the autosave gone.
  WorkbookData wb;
  Sheet s = createSheet("s", "Draft sheet");
  s.cells.set(at("A1"), Cell(CellValue(7.0)));
  wb.sheets.push_back(std::move(s));
  localFiles.texts["vellumgrid-recovery"] = stringify(makeRecoveryDraft(serializeWorkbook(wb), 99, ""));
  state.values["vellumgrid-recent"] = R"(["/r/one.vgw"])";
  app.init();
  ASSERT_TRUE(app.showRecoveryDialog());
  flows.recoverDraft();
  EXPECT_FALSE(app.showRecoveryDialog());
  EXPECT_EQ(app.fileName(), "Recovered");
  EXPECT_TRUE(app.isDirty());
  EXPECT_EQ(a1(), "7");
  EXPECT_TRUE(local.holdsText("vellumgrid-recovery"));  // kept until the next change replaces it

  // Discarding removes it; with recent files and no autosave the start screen follows.
  app.init();
  ASSERT_TRUE(app.showRecoveryDialog());
  flows.discardDraft();
  EXPECT_FALSE(app.showRecoveryDialog());
  EXPECT_FALSE(local.holdsText("vellumgrid-recovery"));
  EXPECT_TRUE(app.flag("showWelcomeScreen"));

  // A draft that does not parse is removed silently.
  localFiles.texts["vellumgrid-recovery"] = stringify(makeRecoveryDraft("{nope", 5, "x"));
  app.init();
  flows.recoverDraft();
  EXPECT_FALSE(local.holdsText("vellumgrid-recovery"));
  EXPECT_EQ(a1(), "7");
}

TEST_F(FileFlowsTest, SavingRemovesTheDraftAndNewFileTheAutosave) {
  app.init();
  type("A1", "x");
  scheduler.advance(3000);
  ASSERT_TRUE(local.holdsText("vellumgrid-recovery"));
  ASSERT_TRUE(local.holdsText("vellumgrid-workbook"));
  type("A1", "y");
  dialogs.answers.push_back("/s/a.vgw");
  save(true);
  scheduler.advance(3000);
  // The workbook was saved as it is: no draft to offer, though the autosave goes on.
  EXPECT_FALSE(local.holdsText("vellumgrid-recovery"));
  EXPECT_TRUE(local.holdsText("vellumgrid-workbook"));
  flows.newFile();
  EXPECT_FALSE(local.holdsText("vellumgrid-workbook"));
}

TEST_F(FileFlowsTest, AutoSaveTicksSaveOnlyDirtyFilesWithAPath) {
  app.init();
  app.updateSettings(Json{{"autoSave", true}, {"autoSaveIntervalSec", 10}});
  type("A1", "untitled");
  app.setDirty(true);
  scheduler.advance(30'000);
  EXPECT_TRUE(files.texts.empty());  // never a dialog, never a write
  EXPECT_TRUE(dialogs.asked.empty());

  dialogs.answers.push_back("/a/auto.vgw");
  save(true);
  type("A1", "changed");
  app.setDirty(true);
  scheduler.advance(10'000);
  EXPECT_FALSE(app.isDirty());
  EXPECT_NE(files.texts.at("/a/auto.vgw").find("changed"), std::string::npos);

  // Switched off: no more ticks.
  app.updateSettings(Json{{"autoSave", false}});
  type("A1", "later");
  app.setDirty(true);
  scheduler.advance(60'000);
  EXPECT_TRUE(app.isDirty());
}

TEST_F(FileFlowsTest, ImportQueriesStaySortedNewestFirst) {
  ASSERT_FALSE(flows.upsertImportQuery(Json{{"id", "a"}, {"updatedAt", "2025-01-02"}}));
  ASSERT_FALSE(flows.upsertImportQuery(Json{{"id", "b"}, {"updatedAt", "2025-01-03"}}));
  ASSERT_FALSE(flows.upsertImportQuery(Json{{"id", "a"}, {"updatedAt", "2025-01-04"}, {"url", "u"}}));
  ASSERT_EQ(app.importQueries().size(), 2u);
  EXPECT_EQ(app.importQueries()[0]["url"], "u");
  EXPECT_EQ(app.importQueries()[1]["id"], "b");
  flows.deleteImportQuery("a");
  EXPECT_EQ(app.importQueries().size(), 1u);
  EXPECT_TRUE(flows.upsertImportQuery(Json{{"updatedAt", "x"}}));
}

}  // namespace
}  // namespace vg
