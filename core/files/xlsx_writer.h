// Writes the whole workbook as an XLSX package: every sheet's cells from A1 to its last used cell
// (values, formulas with their last results, styles, styled blanks), column widths, row heights and
// merges; a formula whose result spills is written as an array formula over its spill range. Frozen
// panes, hidden rows, comments, links and validation stay behind. Readers recalculate on load.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/app/dialog_service.h"
#include "core/app/file_service.h"
#include "core/model/records.h"
#include "core/support/scheduler.h"

namespace vg {

class AppState;
class MethodRegistry;
class WorkbookStore;

// Numbers under a date or time format larger than this (the last day serial files know) are timestamps
// and are written as day serials; smaller ones are serials or times already.
inline constexpr double kLargestDaySerial = 2'958'465;

// The package's bytes. Throws std::runtime_error.
std::string writeXlsx(const std::vector<Sheet>& sheets, const std::vector<CellStyle>& styles);

// The name the save dialog proposes: a workbook or data file extension replaced by ".xlsx".
std::string xlsxFileNameFor(std::string_view fileName);

// The formula text as files store it: newer functions carry the prefix older readers skip.
std::string addFormulaPrefixes(std::string_view formula);

class WorkbookExport {
 public:
  using Log = std::function<void(const std::string& line)>;
  WorkbookExport(AppState& app, WorkbookStore& store, FileService& files, DialogService& dialogs,
                 Scheduler& scheduler, Log log);
  ~WorkbookExport();
  WorkbookExport(const WorkbookExport&) = delete;
  WorkbookExport& operator=(const WorkbookExport&) = delete;

  // The save dialog, then the workbook written there. Answers the path, nothing when dismissed, or the
  // failure (also logged and shown).
  void exportWorkbookFile(const std::string& fileName,
                          std::function<void(std::optional<std::string> path, std::string error)> done);
  // `exportXLSX`: exportWorkbookFile with the open file's name; answers {ok, error?}.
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
