#include "core/app/file_flows.h"

#include <algorithm>
#include <cmath>

#include "core/app/app_state.h"
#include "core/app/file_service.h"
#include "core/model/workbook_file.h"
#include "core/model/workbook_file_pieces.h"
#include "core/store/autosave.h"
#include "core/store/workbook_store.h"
#include "core/support/clock.h"
#include "core/support/local_storage.h"

namespace vg {
namespace {

constexpr double kMinAutoSaveSec = 5;
constexpr double kMaxAutoSaveSec = 3600;
constexpr double kDefaultAutoSaveSec = 30;

Json failure(const std::string& error) { return Json{{"ok", false}, {"error", error}}; }
Json success() { return Json{{"ok", true}}; }

bool endsWith(std::string_view s, std::string_view tail) {
  return s.size() >= tail.size() && s.substr(s.size() - tail.size()) == tail;
}

// Text files become one sheet through the import pipeline, not through the workbook reader.
bool isTextDataPath(std::string_view path) {
  return endsWith(path, ".csv") || endsWith(path, ".tsv") || endsWith(path, ".txt");
}

Json listOf(std::vector<Json> items) {
  Json out = Json::array();
  for (Json& item : items) out.push_back(std::move(item));
  return out;
}

std::string updatedAtText(const Json& query) {
  auto it = query.find("updatedAt");
  if (it == query.end()) return {};
  return it->is_string() ? it->get<std::string>() : stringify(*it);
}

}  // namespace

bool shouldAutoSave(bool autoSave, bool dirty, bool hasPath) { return autoSave && dirty && hasPath; }

double autoSaveIntervalMs(double seconds) {
  double s = std::floor(seconds);
  if (std::isnan(s) || s == 0) s = kDefaultAutoSaveSec;
  return std::clamp(s, kMinAutoSaveSec, kMaxAutoSaveSec) * 1000;
}

std::string fileStem(const std::string& path) {
  std::string name = lastPathPart(path);
  if (const size_t dot = name.rfind('.'); dot != std::string::npos) name.resize(dot);
  return name;
}

const std::vector<FileFilter>& openFilters() {
  static const std::vector<FileFilter> filters{
      {"Vellumgrid", {"vgw"}}, {"CSV", {"csv"}}, {"All Files", {"*"}}};
  return filters;
}

const std::vector<FileFilter>& saveAsFilters() {
  static const std::vector<FileFilter> filters{{"Vellumgrid", {"vgw"}}};
  return filters;
}

FileFlows::FileFlows(AppState& app, WorkbookStore& store, WorkbookAutosave& autosave, LocalStorage& local,
                     FileService& files, DialogService& dialogs, Scheduler& scheduler, const Clock& clock,
                     Log log)
    : app_(app),
      store_(store),
      autosave_(autosave),
      local_(local),
      files_(files),
      dialogs_(dialogs),
      scheduler_(scheduler),
      clock_(clock),
      log_(std::move(log)),
      autoSaveTimer_(scheduler) {
  app_.onInit([this] {
    // Drafts carry the open file's name from now on.
    autosave_.setRecoveryFileNameProvider([this] { return app_.fileName(); });
    restartAutoSaveTimer();
  });
  app_.subscribe([this](const AppState&) { restartAutoSaveTimer(); });
}

FileFlows::~FileFlows() { *alive_ = false; }

void FileFlows::newFile() {
  std::vector<Sheet> sheets;
  sheets.push_back(createSheet(store_.sheetIds().newSheetId(), "Sheet 1"));
  store_.loadSheets(std::move(sheets), {}, 0, std::nullopt, std::nullopt, std::nullopt,
                    LoadOptions{LoadTrust::kTrusted});
  autosave_.clearAutosave();
  AppState::FileStateUpdate u;
  u.filePath = std::optional<std::string>();
  u.fileName = "Untitled";
  u.dirty = false;
  u.showWelcomeScreen = false;
  u.importQueries = Json::array();
  app_.applyFileState(std::move(u));
}

bool FileFlows::openSampleWorkbook() {
  if (!sampleBuilder_) return false;
  store_.loadSheets(sampleBuilder_(), LoadOptions{LoadTrust::kTrusted});
  autosave_.clearAutosave();
  AppState::FileStateUpdate u;
  u.filePath = std::optional<std::string>();
  u.fileName = sampleTitle_;
  u.dirty = false;
  u.showWelcomeScreen = false;
  u.importQueries = Json::array();
  app_.applyFileState(std::move(u));
  return true;
}

void FileFlows::openFile(std::function<void()> done) {
  auto alive = alive_;
  dialogs_.showOpen(openFilters(), [this, alive, done = std::move(done)](std::optional<std::string> path) {
    if (!*alive) return;
    if (!path) {
      if (done) done();
      return;
    }
    if (isTextDataPath(*path)) {
      if (!textReader_) {
        log_("Open file error: opening CSV, TSV and text files is " + std::string(kNotAvailableYet));
        if (done) done();
        return;
      }
      openTextData(*path, std::move(done));
      return;
    }
    openNative(*path, "Open file error:", [done](bool) {
      if (done) done();
    });
  });
}

void FileFlows::openRecentFile(const std::string& path, std::function<void()> done) {
  openNative(path, "Open recent file error:", [this, path, done = std::move(done)](bool opened) {
    if (!opened) {
      // A recent file that cannot be opened leaves the list.
      Json kept = Json::array();
      for (const Json& entry : app_.settings()["recentFiles"])
        if (!entry.is_object() || entry.value("path", Json()) != path) kept.push_back(entry);
      app_.setRecentFiles(std::move(kept));
    }
    if (done) done();
  });
}

void FileFlows::openNative(const std::string& path, std::string_view errorPrefix,
                           std::function<void(bool)> done) {
  FileService* files = &files_;
  auto alive = alive_;
  scheduler_.offload(
      [files, path]() -> WorkbookParseResult {
        try {
          // Parsed as it is read: a large file is never held whole.
          FileTextPieces read = files->readTextPieces(path);
          if (!read.pieces) return {std::nullopt, read.error};
          return parseWorkbook(*read.pieces);
        } catch (const std::exception& e) {
          return {std::nullopt, e.what()};
        }
      },
      [this, alive, path, prefix = std::string(errorPrefix),
       done = std::move(done)](WorkbookParseResult parsed) {
        if (!*alive) return;
        if (parsed.contents && parsed.contents->sheets.empty())
          parsed = {std::nullopt, "the file holds no sheets"};
        if (!parsed.contents) {
          log_(prefix + " " + parsed.error);
          done(false);
          return;
        }
        Json queries = listOf(std::move(parsed.contents->importQueries));
        store_.loadSheets(std::move(*parsed.contents), LoadOptions{LoadTrust::kExternal});
        rememberPath(path);
        AppState::FileStateUpdate u;
        u.filePath = path;
        u.fileName = lastPathPart(path);
        u.dirty = false;
        u.showWelcomeScreen = false;
        u.importQueries = std::move(queries);
        app_.applyFileState(std::move(u));
        done(true);
      });
}

void FileFlows::openTextData(const std::string& path, std::function<void()> done) {
  FileService* files = &files_;
  auto alive = alive_;
  scheduler_.offload(
      [files, path, reader = textReader_]() -> TextDataCells {
        try {
          return reader(*files, path);
        } catch (const std::exception& e) {
          return {std::nullopt, e.what()};
        }
      },
      [this, alive, path, done = std::move(done)](TextDataCells read) {
        if (!*alive) return;
        if (!read.cells) {
          log_("Open file error: " + read.error);
          if (done) done();
          return;
        }
        // Named after the file without its last extension; the file itself is not the workbook's file.
        const std::string name = fileStem(path);
        std::vector<Sheet> sheets;
        sheets.push_back(store_.sheetIds().createSheetFromCells(std::move(*read.cells), name));
        store_.loadSheets(std::move(sheets), {}, 0, std::nullopt, std::nullopt, std::nullopt,
                          LoadOptions{LoadTrust::kExternal});
        AppState::FileStateUpdate u;
        u.filePath = std::optional<std::string>();
        u.fileName = name;
        u.dirty = true;
        u.showWelcomeScreen = false;
        app_.applyFileState(std::move(u));
        if (done) done();
      });
}

void FileFlows::saveFile(Answer answer) {
  if (!app_.filePath()) {
    saveFileAs(std::move(answer));
    return;
  }
  writeWorkbook(*app_.filePath(), false, std::move(answer));
}

void FileFlows::saveFileAs(Answer answer) {
  const std::string& name = app_.fileName();
  const std::string defaultName = endsWith(name, ".vgw") ? name : name + ".vgw";
  auto alive = alive_;
  dialogs_.showSave(saveAsFilters(), defaultName,
                    [this, alive, answer = std::move(answer)](std::optional<std::string> path) {
                      if (!*alive) return;
                      if (!path) {
                        if (answer) answer(failure(std::string(kSaveCancelled)));
                        return;
                      }
                      writeWorkbook(*path, true, answer);
                    });
}

void FileFlows::writeWorkbook(const std::string& path, bool saveAs, Answer answer) {
  // The workbook as it is now; serialising and writing it happen off the core thread. The copy shares
  // the store's cell storage until either changes, and is let go on the core thread (as the autosave's).
  auto data = std::make_shared<WorkbookData>(autosaveSnapshot(store_));
  for (const Json& q : app_.importQueries()) data->importQueries.push_back(q);
  const uint64_t epoch = app_.dirtyEpoch();
  FileService* files = &files_;
  auto alive = alive_;
  scheduler_.offload(
      [files, data = data.get(), path]() -> std::string {
        try {
          const std::string text = serializeWorkbook(*data);
          return files->writeText(path, text);
        } catch (const std::exception& e) {
          return e.what();
        }
      },
      [this, alive, path, saveAs, epoch, answer = std::move(answer), data](std::string error) mutable {
        data.reset();
        if (!*alive) return;
        if (!error.empty()) {
          log_(std::string(saveAs ? "Save As error: " : "Save error: ") + error);
          if (answer) answer(failure(error));
          return;
        }
        rememberPath(path);
        // An edit made while the file was written stays unsaved, and so does its draft.
        const bool unchanged = app_.dirtyEpoch() == epoch;
        if (unchanged) autosave_.dropRecoveryDraft();
        AppState::FileStateUpdate u;
        if (saveAs) {
          u.filePath = path;
          u.fileName = lastPathPart(path);
        }
        if (unchanged) u.dirty = false;
        app_.applyFileState(std::move(u));
        if (answer) answer(success());
      });
}

void FileFlows::recoverDraft() {
  const Json draft = app_.recoveryState();
  AppState::FileStateUpdate u;
  u.closeRecoveryOffer = true;
  if (!draft.is_object()) {
    app_.applyFileState(std::move(u));
    return;
  }
  const Json json = draft.value("json", Json(""));
  WorkbookParseResult parsed = parseWorkbook(json.is_string() ? json.get<std::string>() : std::string());
  if (!parsed.contents || parsed.contents->sheets.empty()) {
    autosave_.clearRecoveryDraft();
    app_.applyFileState(std::move(u));
    return;
  }
  Json queries = listOf(std::move(parsed.contents->importQueries));
  store_.loadSheets(std::move(*parsed.contents), LoadOptions{LoadTrust::kExternal});
  const Json name = draft.value("fileName", Json(""));
  u.fileName = name.is_string() && !name.get<std::string>().empty() ? name.get<std::string>() : "Recovered";
  u.dirty = true;
  u.showWelcomeScreen = false;
  u.importQueries = std::move(queries);
  app_.applyFileState(std::move(u));
}

void FileFlows::discardDraft() {
  autosave_.clearRecoveryDraft();
  AppState::FileStateUpdate u;
  u.closeRecoveryOffer = true;
  u.showWelcomeScreen = !local_.holdsText(kAutosaveKey) && !app_.settings()["recentFiles"].empty();
  app_.applyFileState(std::move(u));
}

std::optional<std::string> FileFlows::upsertImportQuery(const Json& query) {
  if (!query.is_object() || !query.contains("id") || !query["id"].is_string())
    return std::string("query must be a record with a text id");
  std::vector<Json> list{query};
  for (const Json& q : app_.importQueries())
    if (q.value("id", Json()) != query["id"]) list.push_back(q);
  std::stable_sort(list.begin(), list.end(),
                   [](const Json& a, const Json& b) { return updatedAtText(a) > updatedAtText(b); });
  AppState::FileStateUpdate u;
  u.importQueries = listOf(std::move(list));
  app_.applyFileState(std::move(u));
  return std::nullopt;
}

void FileFlows::deleteImportQuery(const std::string& id) {
  Json kept = Json::array();
  for (const Json& q : app_.importQueries())
    if (q.value("id", Json()) != id) kept.push_back(q);
  AppState::FileStateUpdate u;
  u.importQueries = std::move(kept);
  app_.applyFileState(std::move(u));
}

void FileFlows::rememberPath(const std::string& path) {
  app_.setRecentFiles(addRecentFile(path, app_.settings()["recentFiles"], clock_.nowMs()));
}

void FileFlows::restartAutoSaveTimer() {
  const Json& settings = app_.settings();
  const bool on = app_.initialized() && settings.value("autoSave", Json(false)) == Json(true);
  const Json interval = settings.value("autoSaveIntervalSec", Json());
  const double period = autoSaveIntervalMs(interval.is_number() ? interval.get<double>() : std::nan(""));
  if (on == timerOn_ && period == timerPeriodMs_) return;
  timerOn_ = on;
  timerPeriodMs_ = period;
  if (on) {
    autoSaveTimer_.start(period, [this] { autoSaveTick(); });
  } else {
    autoSaveTimer_.stop();
  }
}

void FileFlows::autoSaveTick() {
  autoSaveTimer_.start(timerPeriodMs_, [this] { autoSaveTick(); });
  // An untitled workbook is never auto-saved, so a tick never opens a dialog.
  if (shouldAutoSave(true, app_.isDirty(), app_.filePath().has_value())) saveFile({});
}

}  // namespace vg
