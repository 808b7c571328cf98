// CSV, TSV and text files in and out of the workbook: a file or a web address becomes one new sheet
// (the workbook keeps its file path and becomes dirty), and the active sheet is written out as a CSV file.
// Also supplies the application's open flow with its reader for ".csv", ".tsv" and ".txt" files.
//
// Reading and parsing run on the worker pool; sheets are made and added on the core thread. The export
// takes a copy of the active sheet's cells and streams the text into the file service off the core
// thread, so no export text is ever held whole.
//
// Threads: the core thread only; every answer is given there.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "core/app/dialog_service.h"
#include "core/app/file_flows.h"
#include "core/app/file_service.h"
#include "core/files/delimited_text.h"
#include "core/model/records.h"
#include "core/support/json.h"
#include "core/support/scheduler.h"

namespace vg {

class AppState;
class MethodRegistry;
class WorkbookStore;

// Text files larger than this are refused before they are read.
inline constexpr uint64_t kMaxTextImportBytes = 1ull << 30;
inline constexpr std::string_view kTextFileTooLarge = "This file is too large to import (over 1 GB).";
// Largest text taken from a web address, in UTF-8 bytes.
inline constexpr uint64_t maxImportBytes = 8ull << 20;
inline constexpr std::string_view kUrlTextTooLarge = "That file is too large to import (limit is 8 MiB).";
inline constexpr std::string_view kExportCancelled = "Export cancelled";
// The sheet name of an address that names no file.
inline constexpr std::string_view kUrlSheetFallback = "URL Import";

// The file's whole text; a file over kMaxTextImportBytes is refused with kTextFileTooLarge.
FileText readSpreadsheetText(FileService& files, const std::string& path);
// Answers the failure's text, empty once the whole text is written.
std::string writeSpreadsheetText(FileService& files, const std::string& path, std::string_view contents);

// The sheet name of a file: its name without folders and without its last extension.
std::string sheetNameFromPath(std::string_view path);
// The sheet name of an address: the text after its last "/" without its last extension (a query after
// the extension goes with it); kUrlSheetFallback when nothing is left.
std::string sheetNameFromUrl(std::string_view url);
// The export's proposed file name: the last extension replaced by ".csv", or ".csv" appended.
std::string csvFileNameFor(std::string_view fileName);

// Reads and parses a text data file for the open flow (worker thread).
TextDataCells readTextDataFile(FileService& files, const std::string& path);

// Fetches the text behind a web address through the program's safe web fetch; answers the text or the
// failure's message. Called on the core thread; answers on the core thread.
using FetchUrlText = std::function<void(
    const std::string& url, std::function<void(std::optional<std::string> text, std::string error)>)>;

class CsvFiles {
 public:
  using Log = std::function<void(const std::string& line)>;
  // A result record {ok, error?, sheetName?}.
  using Answer = std::function<void(Json result)>;

  CsvFiles(AppState& app, WorkbookStore& store, FileService& files, DialogService& dialogs,
           Scheduler& scheduler, Log log, FetchUrlText fetch = {});
  ~CsvFiles();
  CsvFiles(const CsvFiles&) = delete;
  CsvFiles& operator=(const CsvFiles&) = delete;

  // The open dialog (filter "CSV": csv, tsv, txt), then the file parsed into a new sheet named after it.
  // Answers the sheet and its name, nothing when the dialog was dismissed, or the failure (thrown
  // ImportCellBudgetError's message or the read error) in `error`.
  struct ImportedFile {
    std::optional<Sheet> sheet;
    std::string fileName;
    std::string error;
    bool overBudget = false;
  };
  void importCSVFile(std::function<void(ImportedFile)> done);
  // The save dialog (filter "CSV") offering `fileName` as a CSV name, then the sheet's rectangle from A1
  // written there. Answers the chosen path, nothing when dismissed, or the failure in `error`.
  void exportCSVFile(const Sheet& sheet, const std::string& fileName,
                     std::function<void(std::optional<std::string> path, std::string error)> done);

  // The application's actions. `importCSV` adds the file's sheet (the workbook becomes dirty and the start
  // screen goes); a budget refusal is shown as "Import cancelled", other failures as "Import failed".
  void importCSV(std::function<void()> done = {});
  // Answers {ok:true} or {ok:false, error}; with `showFailure` a failure other than a dismissed dialog is
  // also shown as "Export failed".
  void exportCSV(bool showFailure, Answer answer);
  // Answers {ok:true, sheetName} once the address's text is a new active sheet, or {ok:false, error}.
  void importCSVFromURL(const std::string& url, Answer answer);

  // `importCSV`, `exportCSV` {showFailure?}, `importCSVFromURL` {url}.
  void installMethods(MethodRegistry& registry);

 private:
  void addSheet(Sheet sheet);

  AppState& app_;
  WorkbookStore& store_;
  FileService& files_;
  DialogService& dialogs_;
  Scheduler& scheduler_;
  Log log_;
  FetchUrlText fetch_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace vg
