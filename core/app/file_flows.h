// The application store's file flows: new, open, open recent, save, save as, the recovery offer's answers,
// the recent-file list, the saved import queries and the file auto-save timer. The workbook's content is
// the workbook store's; these flows decide which file is open, whether it has unsaved changes, and move
// the workbook between the store and files.
//
// Reading, parsing, serialising and writing run on the worker pool; the core thread pays only for a copy
// of the workbook when saving and for loading the parsed workbook when opening. No flow asks before it
// replaces a workbook with unsaved changes. Failures that the user started are written to the log with
// a fixed prefix ("Open file error:", "Save error:", ...) and, for saves, answered as {ok, error}.
//
// Threads: the core thread only; every callback is called there.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "core/app/dialog_service.h"
#include "core/model/cell.h"
#include "core/model/workbook_file.h"
#include "core/support/json.h"
#include "core/support/ordered_cell_map.h"
#include "core/support/scheduler.h"

namespace vg {

class AppState;
class Clock;
class FileService;
class LocalStorage;
class WorkbookAutosave;
class WorkbookStore;

// True when auto-save is on and the workbook is dirty and has a path.
bool shouldAutoSave(bool autoSave, bool dirty, bool hasPath);
// The auto-save period: the seconds floored, 0 or not a number read as 30, held within 5 to 3600; in ms.
double autoSaveIntervalMs(double seconds);

// A file's name without its folders and without its last extension ("Sales.2024.csv" gives "Sales.2024").
std::string fileStem(const std::string& path);

// The filters of the open and the save-as dialogs.
const std::vector<FileFilter>& openFilters();
const std::vector<FileFilter>& saveAsFilters();

// What the open flow's reader of ".csv", ".tsv" and ".txt" files answers: the file's cells, or the failure.
struct TextDataCells {
  std::optional<OrderedCellMap<Cell>> cells;
  std::string error;
};
// Reads and parses such a file; runs on the worker pool.
using TextDataReader = std::function<TextDataCells(FileService& files, const std::string& path)>;

inline constexpr std::string_view kSaveCancelled = "Save cancelled";
inline constexpr std::string_view kNotAvailableYet = "not available yet";

class FileFlows {
 public:
  using Log = std::function<void(const std::string& line)>;
  // Answers a result record {ok, error?}.
  using Answer = std::function<void(Json result)>;

  FileFlows(AppState& app, WorkbookStore& store, WorkbookAutosave& autosave, LocalStorage& local,
            FileService& files, DialogService& dialogs, Scheduler& scheduler, const Clock& clock, Log log);
  ~FileFlows();
  FileFlows(const FileFlows&) = delete;
  FileFlows& operator=(const FileFlows&) = delete;

  // The reader of text data files; until one is set, opening them says they are not available yet.
  void setTextDataReader(TextDataReader reader) { textReader_ = std::move(reader); }
  // The demo workbook and the file name shown while it is open; until one is set, opening the sample
  // says it is not available yet.
  void setSampleWorkbook(std::function<WorkbookData()> build, std::string title) {
    sampleBuilder_ = std::move(build);
    sampleTitle_ = std::move(title);
  }

  void newFile();
  // Loads the demo workbook as a new, trusted, clean workbook without a path. False when there is none.
  bool openSampleWorkbook();
  void openFile(std::function<void()> done = {});
  void openRecentFile(const std::string& path, std::function<void()> done = {});
  void saveFile(Answer answer);
  void saveFileAs(Answer answer);
  void recoverDraft();
  void discardDraft();
  // Adds or replaces (by `id`) a saved import query; the list stays sorted by `updatedAt`, newest first.
  std::optional<std::string> upsertImportQuery(const Json& query);
  void deleteImportQuery(const std::string& id);

 private:
  void rememberPath(const std::string& path);
  // Reads and parses `path` off the core thread, then loads it as the open file.
  void openNative(const std::string& path, std::string_view errorPrefix, std::function<void(bool)> done);
  // Reads a text data file off the core thread, then loads it alone as an untitled, dirty workbook.
  void openTextData(const std::string& path, std::function<void()> done);
  void writeWorkbook(const std::string& path, bool saveAs, Answer answer);
  void restartAutoSaveTimer();
  void autoSaveTick();

  AppState& app_;
  WorkbookStore& store_;
  WorkbookAutosave& autosave_;
  LocalStorage& local_;
  FileService& files_;
  DialogService& dialogs_;
  Scheduler& scheduler_;
  const Clock& clock_;
  Log log_;
  TextDataReader textReader_;
  std::function<WorkbookData()> sampleBuilder_;
  std::string sampleTitle_;
  ScheduledTimer autoSaveTimer_;
  // The auto-save switch and period the timer runs with.
  bool timerOn_ = false;
  double timerPeriodMs_ = 0;
  // Flows still running hold this; a flow that finds it gone after a wait does nothing.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace vg
