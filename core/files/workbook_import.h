// Spreadsheet workbooks in: a foreign workbook file (XLSX or XLSM) replaces the whole workbook with all
// its sheets, styles, sizes, merges and frozen panes; and the first sheet of such a file as an import
// dataset. The file is read and parsed on the worker pool into finished sheets; the workbook is replaced
// on the core thread.
//
// The workbook holds dates as millisecond timestamps, files hold day serials: a number under a date or
// time format comes in as the timestamp of the same local date and time.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/app/dialog_service.h"
#include "core/app/file_service.h"
#include "core/files/import_budget.h"
#include "core/files/import_dataset.h"
#include "core/model/records.h"
#include "core/support/scheduler.h"

namespace vg {

class AppState;
class MethodRegistry;
class WorkbookStore;

// A workbook that passes the cell budget; its message is shown as "Import cancelled".
class WorkbookBudgetError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A parsed foreign workbook as the program's records. Sheets carry no ids yet.
struct ImportedWorkbook {
  std::vector<Sheet> sheets;
  std::vector<CellStyle> styles;
  std::optional<std::string> vbaProject;
  // What the file held that the program could not take over, for the diagnostic log.
  std::vector<std::string> notes;
};

// Parses the bytes of a workbook file. Throws ForeignFileError (unreadable, damaged, another format),
// WorkbookBudgetError (over `cellLimit` cells).
ImportedWorkbook readForeignWorkbook(std::string_view bytes, double cellLimit = importCellBudget);

// The first sheet of a workbook file as a dataset (day serials stay numbers), and the VBA project's bytes
// when the file has one. Throws the size or cell message, and the reader's failures, as exceptions.
struct WorkbookDataset {
  std::optional<std::string> vbaProject;
  ImportDataset dataset;
};
WorkbookDataset readWorkbookDataset(std::string_view bytes, std::string sourceName);

// A local date-time's day serial and back (1900 system with its leap day, or the 1904 system).
double timestampFromSerial(double serial, bool date1904 = false);
double serialFromTimestamp(double ms);
// True for a number-format code that shows a date or a time.
bool isDateTimeFormat(std::string_view code);

class WorkbookImport {
 public:
  using Log = std::function<void(const std::string& line)>;
  WorkbookImport(AppState& app, WorkbookStore& store, FileService& files, DialogService& dialogs,
                 Scheduler& scheduler, Log log);
  ~WorkbookImport();
  WorkbookImport(const WorkbookImport&) = delete;
  WorkbookImport& operator=(const WorkbookImport&) = delete;

  // The open dialog, then the chosen file replaces the workbook. Answers the file's name, or nothing
  // when nothing was imported (dismissed, refused or failed; refusals and failures are shown).
  void importWorkbookFile(std::function<void(std::optional<std::string> fileName)> done);
  // The application's action: after an import, the workbook has no file path, the file's name, and is
  // unsaved.
  void importXLSX(std::function<void(std::optional<std::string> fileName)> done = {});

  // `importXLSX`.
  void installMethods(MethodRegistry& registry);

 private:
  AppState& app_;
  WorkbookStore& store_;
  FileService& files_;
  DialogService& dialogs_;
  Scheduler& scheduler_;
  Log log_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace vg
