// The data import wizard's session: the source (pasted or uploaded CSV, TSV, JSON or the first sheet of
// a workbook), the list of transform steps, the three pages of the dialog, the saved import queries and
// the VBA report of an uploaded macro workbook. Every user action is one method; each answers the view
// the page draws (fields, step cards with their examples and help texts, four figures and the first
// preview rows, the saved list, the shown error). The page never receives a whole dataset.
//
// One session lives while the dialog is open (ImportWizard makes it when the dialog opens and drops it
// when it closes). Core thread only.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/files/import_dataset.h"
#include "core/files/import_steps.h"
#include "core/files/vba_inspection.h"
#include "core/support/json.h"

namespace vg {

class AppState;
class FileFlows;
class MethodRegistry;
class WorkbookStore;

inline constexpr std::string_view kDefaultSourceName = "Imported Data";
inline constexpr std::string_view kQueryNameRequired =
    "Query name is required to save a replayable pipeline.";
// Rows of the result the preview page shows.
inline constexpr std::size_t kPreviewRows = 20;

// Reads source text as the pipeline's readers do: "json" and "xlsx" as JSON, anything else as delimited
// text (at `delimiter` when given, else the delimiter chosen from the name and the first line). Throws
// what the readers throw. `storage` is rows no longer needed whose memory the dataset may take.
ImportDataset parseImportSource(std::string_view sourceType, std::string_view text, std::string sourceName,
                                std::optional<char> delimiter = std::nullopt, DatasetRows storage = {});

// The id a query saved under `name` gets: the trimmed name lower-cased, each run of characters other than
// a-z and 0-9 replaced by one "-".
std::string importQueryId(std::string_view name);

// A workbook's first sheet as the wizard's source text: the header list followed by the rows, written as
// JSON with two-space indentation.
std::string datasetMatrixText(const ImportDataset& dataset);

// An ISO-8601 UTC text with milliseconds for a time in ms since 1970 ("2026-12-17T18:43:00.000Z").
std::string isoTimestamp(double ms);

// The step types in the order of their buttons, with label, example config and help text.
struct StepTypeInfo {
  std::string_view type, label, example, help;
};
const std::vector<StepTypeInfo>& importStepTypes();

class ImportWizardSession {
 public:
  struct Services {
    std::function<double()> nowMs;
    // The saved queries (newest first), and the store's operations on them.
    std::function<const Json&()> queries;
    std::function<void(const Json& query)> upsertQuery;
    std::function<void(const std::string& id)> deleteQuery;
  };
  enum class Page { kSource, kTransforms, kPreview };

  explicit ImportWizardSession(Services services);

  void setSourceType(std::string_view type);
  void setSourceName(std::string name);
  void setSourceText(std::string text);
  // The message that refuses a file of this name and size before it is read, or nothing.
  static std::optional<std::string> uploadRefusal(std::string_view fileName, double size);
  // The same check before a file is read: a refusal becomes the message. True when the file may be read.
  bool checkUpload(std::string_view fileName, double size);
  // A chosen file's bytes. On failure only the message changes.
  void upload(std::string_view fileName, std::string_view bytes);

  void addStep(std::string_view type);
  void removeStep(std::string_view id);
  void setStepConfig(std::string_view id, std::string config);

  void next();
  void back();

  void setQueryName(std::string name);
  void save();
  // Puts a saved query into the wizard and moves to the transforms page; false for an unknown id.
  bool replay(std::string_view id);
  void deleteQuery(std::string_view id);

  // The dataset "Load to sheet" hands over, when there is one.
  const ImportDataset* result() const { return result_ ? &*result_ : nullptr; }
  Page page() const { return page_; }
  const std::vector<ImportStep>& steps() const { return steps_; }
  const std::string& sourceText() const { return sourceText_; }
  const std::string& sourceType() const { return sourceType_; }
  const std::string& sourceName() const { return sourceName_; }
  const std::optional<VbaInspection>& vbaReport() const { return vba_; }
  // The message if set, else the source error, else the pipeline error.
  std::string shownError() const;

  // What the page draws. The source text is included only when `withSourceText`.
  Json view(bool withSourceText) const;

 private:
  // Re-derives the source dataset (only when the source changed) and the result.
  void derive(bool sourceChanged);
  void sourceChanged();

  Services services_;
  Page page_ = Page::kSource;
  std::string sourceType_ = "csv";
  std::string sourceName_{kDefaultSourceName};
  std::string sourceText_;
  // A .tsv upload is read at tabs whatever its first line holds.
  bool tabSeparated_ = false;
  std::vector<ImportStep> steps_;
  std::string queryName_ = "West Sales Cleanup";
  std::optional<VbaInspection> vba_;
  std::string message_;
  std::optional<ImportDataset> source_;
  std::string sourceError_;
  std::optional<ImportDataset> result_;
  std::string pipelineError_;
};

// Owns the open wizard's session and answers the page's wizard methods. The session is made when the
// dialog's flag turns on and dropped when it turns off; "Load to sheet" adds the result as a new sheet,
// marks the workbook modified and closes the dialog.
class ImportWizard {
 public:
  ImportWizard(AppState& app, WorkbookStore& store, FileFlows& flows, std::function<double()> nowMs);
  ~ImportWizard();
  ImportWizard(const ImportWizard&) = delete;
  ImportWizard& operator=(const ImportWizard&) = delete;

  // importWizardView, importWizardAct {action, ...}, importWizardUploadCheck {fileName, size},
  // importWizardUpload {fileName, base64}, importWizardLoad.
  void installMethods(MethodRegistry& registry);

  ImportWizardSession* session() { return session_.get(); }

 private:
  ImportWizardSession& open();

  AppState& app_;
  WorkbookStore& store_;
  FileFlows& flows_;
  std::function<double()> nowMs_;
  std::unique_ptr<ImportWizardSession> session_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace vg
