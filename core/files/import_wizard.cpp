/*
 * Keeps the state of the import wizard and recomputes its outcome after each edit. The session
 * holds the inputs (source text, type, name and steps), and derive() turns them into a parsed
 * source and then a pipeline result, storing failures as text for the view to show. ImportWizard
 * creates the session on first use, gives it access to the app through callbacks, and drops it
 * when the dialog closes or a result is loaded as a sheet. The registered methods read their
 * parameters, call the session and, apart from loading, answer with its view as JSON.
 */
#include "core/files/import_wizard.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>

#include "core/app/app_state.h"
#include "core/app/file_flows.h"
#include "core/automation/api_method_frame.h"
#include "core/files/delimited_text.h"
#include "core/files/file_api_methods.h"
#include "core/support/base64.h"
#include "core/files/import_budget.h"
#include "core/files/workbook_import.h"
#include "core/store/workbook_store.h"
#include "core/support/method_registry.h"
#include "core/support/utf.h"

namespace vg {
namespace {

// The text a new session starts from, so there is something to transform before the user supplies
// a source.
constexpr std::string_view kSampleSource =
    "Region,Category,Sales,Qty\nWest,Hardware,1200,8\nEast,Software,980,5\nWest,Software,,4\nSouth,Hardware,"
    "640,3";
constexpr std::string_view kWizardFlag = "showDataImportWizard";
constexpr std::string_view kWizardToggle = "toggleDataImportWizard";

// Takes an unsigned char so that bytes of 0x80 and above are never negative, and tests a fixed
// ASCII set that does not depend on the C locale.
bool isSpace(unsigned char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

// Returns a view into the argument, so the text behind it must outlive the result.
std::string_view trimmed(std::string_view s) {
  while (!s.empty() && isSpace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
  while (!s.empty() && isSpace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
  return s;
}

// Changes only A to Z; the bytes of multi-byte UTF-8 characters lie outside that range and pass
// through.
std::string lowerAscii(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

const char* pageName(ImportWizardSession::Page page) {
  switch (page) {
    case ImportWizardSession::Page::kSource:
      return "source";
    case ImportWizardSession::Page::kTransforms:
      return "transforms";
    case ImportWizardSession::Page::kPreview:
      return "preview";
  }
  return "source";
}

// Gives the text after the last dot with its case kept, so callers lower it before comparing. A
// name without a dot is returned whole: a file called just "json" is read as JSON.
std::string_view extensionOf(std::string_view fileName) {
  const std::size_t dot = fileName.rfind('.');
  return dot == std::string_view::npos ? fileName : fileName.substr(dot + 1);
}

// Cuts at the last dot only, so "sales.2024.csv" becomes "sales.2024".
std::string baseNameOf(std::string_view fileName) {
  const std::size_t dot = fileName.rfind('.');
  // A name whose only dot leads it, or that has none, keeps its whole text.
  return std::string(dot == std::string_view::npos || dot == 0 ? fileName : fileName.substr(0, dot));
}

// Expects an extension already in lower case.
bool isWorkbookExtension(std::string_view ext) { return ext == "xlsx" || ext == "xls" || ext == "xlsm"; }

// Invalid UTF-8 read as U+FFFD, one per bad sequence, as a text decoder reads a file.
std::string decodedText(std::string_view bytes) {
  if (utf::isValid(bytes)) return std::string(bytes);
  std::string out;
  // U+FFFD takes three bytes in UTF-8, often more than the bad sequence it replaces, so a little
  // room is added; the string still grows if that is not enough.
  out.reserve(bytes.size() + 16);
  std::size_t pos = 0;
  while (pos < bytes.size()) utf::appendCodePoint(out, utf::decodeNext(bytes, pos));
  return out;
}

// Used both for saving and for the view. A step without a config gets no "config" key at all,
// rather than a null one.
Json stepJson(const ImportStep& step) {
  Json s = Json::object();
  s["id"] = step.id;
  s["type"] = step.type;
  if (step.config) s["config"] = *step.config;
  return s;
}

}  // namespace

// A workbook's source text is JSON too, because upload() turns the sheet into a JSON matrix first.
// A delimiter given by the caller wins over the one chosen from name and text, and the spare
// storage is used only for delimited text.
ImportDataset parseImportSource(std::string_view sourceType, std::string_view text, std::string sourceName,
                                std::optional<char> delimiter, DatasetRows storage) {
  if (sourceType == "json" || sourceType == "xlsx") return parseJSONDataset(text, std::move(sourceName));
  // The name is read here, before the next statement moves it away.
  const char at = delimiter ? *delimiter : chooseDelimiter(sourceName, text);
  return parseCSVDataset(text, std::move(sourceName), at, std::move(storage));
}

// Each run of other characters becomes a single dash, a closing one included: " Q1 Sales (West) "
// gives "q1-sales-west-". Names that differ only in case or punctuation therefore share an id.
// Letters outside a to z also become dashes.
std::string importQueryId(std::string_view name) {
  const std::string lower = utf::toLower(trimmed(name));
  std::string out;
  bool inRun = false;
  for (char c : lower) {
    if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) {
      out.push_back(c);
      inRun = false;
    } else if (!inRun) {
      out.push_back('-');
      inRun = true;
    }
  }
  return out;
}

// Writes a JSON array of arrays, headers first, in the form parseImportSource reads back for a
// workbook. The text is built straight into one string, with no JSON tree for a large sheet in
// between.
std::string datasetMatrixText(const ImportDataset& dataset) {
  std::string out = "[";
  auto list = [&](auto&& items, std::size_t n, bool first) {
    out += first ? "\n  [" : ",\n  [";
    for (std::size_t i = 0; i < n; ++i) {
      out += i == 0 ? "\n    " : ",\n    ";
      items(i);
    }
    out += n == 0 ? "]" : "\n  ]";
  };
  // The header row is written even when it is empty, so each data row after it can start with a
  // comma.
  list(
      [&](std::size_t i) {
        out += '"';
        appendJsonStringBody(out, dataset.headers[i]);
        out += '"';
      },
      dataset.headers.size(), true);
  for (const DatasetRows::ConstRow row : dataset.rows)
    list([&](std::size_t i) { api::appendValueJson(out, row[i]); }, row.size(), false);
  out += "\n]";
  return out;
}

std::string isoTimestamp(double ms) {
  // Rounding down, not toward zero, keeps the milliseconds between 0 and 999 for times before 1970
  // as well: -1 ms becomes second -1 and 999 ms, which prints as 1969-12-31T23:59:59.999Z.
  const double whole = std::floor(ms / 1000);
  const auto seconds = static_cast<std::time_t>(whole);
  const int millis = static_cast<int>(ms - whole * 1000);
  std::tm tm{};
  // Fills the local tm in UTC, which the closing Z promises, and uses no shared static buffer.
  gmtime_r(&seconds, &tm);
  char buffer[40];
  std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", tm.tm_year + 1900,
                tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, millis);
  return buffer;
}

// The type names must match those the pipeline knows, since it skips an unknown type without an
// error. An empty example marks a step that takes no config. The table is built once and lives
// until the program ends, so pointers into it stay valid.
const std::vector<StepTypeInfo>& importStepTypes() {
  static const std::vector<StepTypeInfo> kTypes{
      {"trim", "Trim text", "", "Trim whitespace from headers and text cells."},
      {"removeBlankRows", "Remove blank rows", "", "Drop rows where every cell is blank."},
      {"uppercaseHeaders", "Uppercase headers", "", "Normalize headers to uppercase labels."},
      {"selectColumns", "Keep columns", "Sales, Qty", "Keep only the named columns, in the order provided."},
      {"renameColumns", "Rename columns", "Sales:Revenue, Qty:Units",
       "Rename columns with comma-separated from:to mappings."},
      {"fillEmpty", "Fill blanks", "0", "Replace null/blank cells with a fixed fallback value."},
      {"sortRows", "Sort rows", "Sales:desc", "Sort rows by a column using `Column:asc` or `Column:desc`."},
      {"filterRows", "Filter rows", "Region:contains:West",
       "Filter rows using `Column:operator:value` like `Region:contains:West`."},
      {"formulaColumn", "Formula column", "Total:Sales * Qty",
       "Append a derived column using `NewColumn:Sales * Qty` or `concat(...)`."},
      {"groupBy", "Group by", "Region,Category|Sales|sum",
       "Aggregate to a summary table using `Region,Category|Sales|sum`."},
  };
  return kTypes;
}

namespace {
// Returns null for an unknown type, which a replayed query can contain; callers have to check.
const StepTypeInfo* stepTypeInfo(std::string_view type) {
  for (const StepTypeInfo& info : importStepTypes())
    if (info.type == type) return &info;
  return nullptr;
}
}  // namespace

ImportWizardSession::ImportWizardSession(Services services)
    : services_(std::move(services)), sourceText_(kSampleSource) {
  // The starting ids are bare type names. addStep() always appends a dash and a number, so its ids
  // cannot clash with these.
  steps_.push_back({"trim", "trim", std::nullopt});
  steps_.push_back({"removeBlankRows", "removeBlankRows", std::nullopt});
  derive(true);
}

// Pass false when only the steps changed: the parsed source is then kept and just the pipeline
// runs again. On failure the dataset stays empty and the error text is set, so a result from older
// input is never left behind.
void ImportWizardSession::derive(bool sourceChanged) {
  // The rows of the datasets being replaced lend their memory to the new ones: a large source read again
  // after each edit then reuses pages already in use instead of faulting in fresh ones.
  if (sourceChanged) {
    DatasetRows spare = source_ ? std::move(source_->rows) : DatasetRows();
    source_.reset();
    sourceError_.clear();
    // Blank text is not an error: there is simply no source, no result and no message.
    if (!trimmed(sourceText_).empty()) {
      std::string name(trimmed(sourceName_));
      if (name.empty()) name = kDefaultSourceName;
      try {
        // The remembered tab applies only while the type is "csv", so switching to JSON and back
        // keeps it. Without it the delimiter is chosen from the name and text.
        source_ = parseImportSource(
            sourceType_, sourceText_, std::move(name),
            tabSeparated_ && sourceType_ == "csv" ? std::optional<char>('\t') : std::nullopt, std::move(spare));
      } catch (const std::exception& e) {
        sourceError_ = e.what();
      }
    }
  }
  DatasetRows spare = result_ ? std::move(result_->rows) : DatasetRows();
  result_.reset();
  pipelineError_.clear();
  if (!source_) return;
  try {
    // The pipeline works on a copy, so source_ stays intact for the next step edit. After a
    // failure the user can remove or change a step without the source being read again.
    result_ = applyImportPipeline(*source_, steps_, importCellBudget, std::move(spare));
  } catch (const std::exception& e) {
    pipelineError_ = e.what();
  }
}

void ImportWizardSession::sourceChanged() {
  // shownError() puts message_ first, so an old message would hide an error from the new read.
  message_.clear();
  derive(true);
}

// An unknown type is ignored and leaves even the current message alone. A known one reads the same
// text again in the new way.
void ImportWizardSession::setSourceType(std::string_view type) {
  if (type != "csv" && type != "json" && type != "xlsx") return;
  sourceType_ = std::string(type);
  sourceChanged();
}

void ImportWizardSession::setSourceName(std::string name) {
  sourceName_ = std::move(name);
  // The name takes part in reading (a name ending in ".tsv" is read at tabs).
  sourceChanged();
}

void ImportWizardSession::setSourceText(std::string text) {
  sourceText_ = std::move(text);
  sourceChanged();
}

// Workbooks and text files have separate size checks. Returns the refusal to show, or nothing when
// the size is accepted.
std::optional<std::string> ImportWizardSession::uploadRefusal(std::string_view fileName, double size) {
  return isWorkbookExtension(lowerAscii(extensionOf(fileName))) ? checkWorkbookSize(size)
                                                                : checkImportFileSize(size);
}

// Only a refusal changes the session, by setting its message; acceptance leaves an earlier message
// in place.
bool ImportWizardSession::checkUpload(std::string_view fileName, double size) {
  if (auto refusal = uploadRefusal(fileName, size)) {
    message_ = *refusal;
    return false;
  }
  return true;
}

// Everything is read into locals first and assigned only once it has succeeded, so a refused or
// unreadable file leaves the current source as it was and just sets the message.
void ImportWizardSession::upload(std::string_view fileName, std::string_view bytes) {
  // Checked again on the real byte count, because the earlier check from the page goes by the size
  // the page reported.
  if (!checkUpload(fileName, static_cast<double>(bytes.size()))) return;
  const std::string ext = lowerAscii(extensionOf(fileName));
  const std::string base = baseNameOf(fileName);
  std::string type, text;
  std::optional<VbaInspection> report;
  try {
    if (isWorkbookExtension(ext)) {
      WorkbookDataset parsed = readWorkbookDataset(bytes, base);
      text = datasetMatrixText(parsed.dataset);
      type = "xlsx";
      if (ext == "xlsm") report = inspectVbaWorkbook(parsed.vbaProject);
    } else {
      text = decodedText(bytes);
      type = ext == "json" ? "json" : "csv";
    }
  } catch (const std::exception& e) {
    message_ = e.what();
    return;
  }
  sourceName_ = base;
  // Assigned even when empty, so the macro report of an earlier upload does not stay beside a new
  // file.
  vba_ = std::move(report);
  sourceType_ = std::move(type);
  sourceText_ = std::move(text);
  // The stored name has lost its extension, "sales.tsv" being kept as "sales", so the fact that it
  // was tab-separated has to be remembered apart from the name.
  tabSeparated_ = ext == "tsv";
  sourceChanged();
}

void ImportWizardSession::addStep(std::string_view type) {
  const StepTypeInfo* info = stepTypeInfo(type);
  if (!info) return;
  // Ids come from the clock; two steps added within one millisecond still get ids of their own.
  auto ms = static_cast<long long>(services_.nowMs());
  std::string id;
  // Counts up from the clock until the id is free: if "trim-1000" is taken, the step becomes
  // "trim-1001".
  do {
    id = std::string(type) + "-" + std::to_string(ms++);
  } while (std::any_of(steps_.begin(), steps_.end(), [&](const ImportStep& s) { return s.id == id; }));
  ImportStep step{id, std::string(type), std::nullopt};
  if (!info->example.empty()) step.config = std::string(info->example);
  // Refusing here keeps the list within what the pipeline accepts; one step more would turn the
  // whole result into an error.
  if (steps_.size() >= kMaxImportSteps) {
    message_ = std::string(kTooManySteps);
    return;
  }
  steps_.push_back(std::move(step));
  message_.clear();
  derive(false);
}

// An id that is not found removes nothing, but the message is still cleared and the pipeline still
// runs.
void ImportWizardSession::removeStep(std::string_view id) {
  steps_.erase(std::remove_if(steps_.begin(), steps_.end(), [&](const ImportStep& s) { return s.id == id; }),
               steps_.end());
  message_.clear();
  derive(false);
}

void ImportWizardSession::setStepConfig(std::string_view id, std::string config) {
  // Each step with this id gets the text, so it is copied and not moved.
  for (ImportStep& s : steps_)
    if (s.id == id) s.config = config;
  message_.clear();
  derive(false);
}

// Leaving the source page needs a result, so a source that cannot be read holds the user there.
// Moving on from the transforms page has no such condition, so the preview can be reached with an
// error showing.
void ImportWizardSession::next() {
  if (page_ == Page::kSource && result_)
    page_ = Page::kTransforms;
  else if (page_ == Page::kTransforms)
    page_ = Page::kPreview;
}

void ImportWizardSession::back() {
  if (page_ == Page::kPreview)
    page_ = Page::kTransforms;
  else if (page_ == Page::kTransforms)
    page_ = Page::kSource;
}

void ImportWizardSession::setQueryName(std::string name) { queryName_ = std::move(name); }

// Stores the inputs and not the result: the raw text and the steps are enough for replay() to
// compute it again.
void ImportWizardSession::save() {
  const std::string name(trimmed(queryName_));
  if (name.empty()) {
    message_ = std::string(kQueryNameRequired);
    return;
  }
  Json query = Json::object();
  // The id comes from the name alone, so saving under the same name again hands the same id to
  // upsertQuery.
  query["id"] = importQueryId(name);
  query["name"] = name;
  query["sourceType"] = sourceType_;
  query["sourceName"] = sourceName_;
  query["rawText"] = sourceText_;
  Json steps = Json::array();
  for (const ImportStep& s : steps_) steps.push_back(stepJson(s));
  query["steps"] = std::move(steps);
  query["updatedAt"] = isoTimestamp(services_.nowMs());
  services_.upsertQuery(query);
  message_.clear();
}

bool ImportWizardSession::replay(std::string_view id) {
  for (const Json& q : services_.queries()) {
    // A missing id reads as null, which equals no text, so such a record is passed over like one
    // that is not an object.
    if (!q.is_object() || q.value("id", Json()) != id) continue;
    // Fetching the value as Json first lets a missing field, or one of another kind, read as empty
    // text instead of throwing.
    auto textOf = [&](const char* key) {
      const Json v = q.value(key, Json());
      return v.is_string() ? v.get<std::string>() : std::string();
    };
    queryName_ = textOf("name");
    const std::string type = textOf("sourceType");
    sourceType_ = type == "json" || type == "xlsx" ? type : "csv";
    sourceName_ = textOf("sourceName");
    sourceText_ = textOf("rawText");
    tabSeparated_ = false;
    const Json steps = q.value("steps", Json::array());
    steps_.clear();
    // A list that is not an array or holds more than kMaxImportSteps entries is left out as a
    // whole; the query then opens with its source and no steps.
    if (steps.is_array() && steps.size() <= kMaxImportSteps) steps_ = importStepsFromJson(steps);
    page_ = Page::kTransforms;
    // Comes after all the assignments, because deriving reads the type, name, text and steps
    // together.
    sourceChanged();
    return true;
  }
  return false;
}

// The open session keeps its source and steps even when the deleted query is the one it was
// replayed from.
void ImportWizardSession::deleteQuery(std::string_view id) { services_.deleteQuery(std::string(id)); }

// The message of the last action comes first, then a read failure, then a pipeline failure. The
// last two are never set together, since derive() stops before the pipeline when there is no
// source.
std::string ImportWizardSession::shownError() const {
  if (!message_.empty()) return message_;
  if (!sourceError_.empty()) return sourceError_;
  return pipelineError_;
}

// The source text can be large and the page usually has it already, so it is sent only when the
// caller asks.
Json ImportWizardSession::view(bool withSourceText) const {
  Json v = Json::object();
  v["page"] = pageName(page_);
  v["sourceType"] = sourceType_;
  v["sourceName"] = sourceName_;
  if (withSourceText) v["sourceText"] = sourceText_;
  v["queryName"] = queryName_;
  Json steps = Json::array();
  for (const ImportStep& s : steps_) {
    Json card = stepJson(s);
    // A step of an unknown type still gets a card, just without example and help, so the user can
    // see and remove it.
    if (const StepTypeInfo* info = stepTypeInfo(s.type)) {
      if (!info->example.empty()) card["example"] = std::string(info->example);
      card["help"] = std::string(info->help);
    }
    steps.push_back(std::move(card));
  }
  v["steps"] = std::move(steps);
  v["error"] = shownError();
  v["hasResult"] = result_.has_value();
  if (result_) {
    const std::string name(trimmed(queryName_));
    v["figures"] = Json{{"columns", result_->headers.size()},
                        {"rows", result_->rows.size()},
                        {"steps", steps_.size()},
                        {"query", name.empty() ? std::string("Unsaved") : name}};
    Json rows = Json::array();
    // Only the first kPreviewRows rows are sent, while the figures above count all of them.
    for (std::size_t r = 0; r < result_->rows.size() && r < kPreviewRows; ++r) {
      Json row = Json::array();
      for (const DatasetValue& value : result_->rows[r]) row.push_back(datasetValueText(value));
      rows.push_back(std::move(row));
    }
    v["preview"] = Json{{"headers", result_->headers}, {"rows", std::move(rows)}};
  }
  Json saved = Json::array();
  for (const Json& q : services_.queries()) {
    if (!q.is_object()) continue;
    const Json steps = q.value("steps", Json::array());
    const Json type = q.value("sourceType", Json(""));
    // Gives a line such as "2 steps · CSV". Steps that are not an array count as 0, and a type
    // that is not text is left empty, so one odd record does not break the list.
    const std::string line = std::to_string(steps.is_array() ? steps.size() : 0) + " steps \u00B7 " +
                             utf::toUpper(type.is_string() ? type.get<std::string>() : std::string());
    saved.push_back(
        Json{{"id", q.value("id", Json(""))}, {"name", q.value("name", Json(""))}, {"line", line}});
  }
  v["queries"] = std::move(saved);
  if (vba_ && vba_->hasMacros) {
    Json modules = Json::array();
    for (const VbaModule& m : vba_->modules) modules.push_back(Json{{"name", m.name}, {"code", m.code}});
    v["vba"] = Json{{"moduleCount", vba_->modules.size()}, {"modules", std::move(modules)}};
  }
  return v;
}

ImportWizard::ImportWizard(AppState& app, WorkbookStore& store, FileFlows& flows,
                           std::function<double()> nowMs)
    : app_(app), store_(store), flows_(flows), nowMs_(std::move(nowMs)) {
  // Every opening starts afresh: the session goes when the dialog does.
  // The app state may outlive this object; the listener then does nothing.
  app_.subscribe([this, alive = std::weak_ptr<bool>(alive_)](const AppState& state) {
    // The alive test has to come first: once this object is gone, even looking at session_ would
    // read freed memory.
    if (!alive.expired() && session_ && !state.flag(kWizardFlag)) session_.reset();
  });
}

ImportWizard::~ImportWizard() = default;

// The returned reference is good only until the dialog closes or a result is loaded, as both
// destroy the session; callers fetch it anew for each call.
ImportWizardSession& ImportWizard::open() {
  if (!session_) {
    ImportWizardSession::Services services;
    services.nowMs = nowMs_;
    // The return type is spelled out because a lambda without it would return a copy of the list,
    // and the reference handed on would then dangle.
    services.queries = [this]() -> const Json& { return app_.importQueries(); };
    services.upsertQuery = [this](const Json& q) { flows_.upsertImportQuery(q); };
    services.deleteQuery = [this](const std::string& id) { flows_.deleteImportQuery(id); };
    session_ = std::make_unique<ImportWizardSession>(std::move(services));
  }
  return *session_;
}

namespace {

// Throws with the parameter's name when the value is not text. An empty text is accepted.
std::string textParam(const Json& params, const char* name) {
  const Json& v = api::member(params, name);
  if (!v.is_string()) throw std::invalid_argument(std::string(name) + " must be a text");
  return v.get<std::string>();
}

}  // namespace

// The handlers capture this, so the wizard must stay alive for as long as the registry may call
// them.
void ImportWizard::installMethods(MethodRegistry& registry) {
  registry.add("importWizardView", [this](const Json&) { return MethodResult::success(open().view(true)); });
  registry.add("importWizardAct", [this](const Json& params) {
    ImportWizardSession& s = open();
    const std::string action = textParam(params, "action");
    // Only a replay that found its query sends the source text back, since it is the one action
    // here that replaces the text with something the page did not supply.
    bool withText = false;
    if (action == "setSourceType") {
      s.setSourceType(textParam(params, "type"));
    } else if (action == "setSourceName") {
      s.setSourceName(textParam(params, "name"));
    } else if (action == "setSourceText") {
      s.setSourceText(textParam(params, "text"));
    } else if (action == "addStep") {
      s.addStep(textParam(params, "type"));
    } else if (action == "removeStep") {
      s.removeStep(textParam(params, "id"));
    } else if (action == "setStepConfig") {
      s.setStepConfig(textParam(params, "id"), textParam(params, "config"));
    } else if (action == "next") {
      s.next();
    } else if (action == "back") {
      s.back();
    } else if (action == "setQueryName") {
      s.setQueryName(textParam(params, "name"));
    } else if (action == "save") {
      s.save();
    } else if (action == "replay") {
      withText = s.replay(textParam(params, "id"));
    } else if (action == "deleteQuery") {
      s.deleteQuery(textParam(params, "id"));
    } else {
      return MethodResult::failure("unknown wizard action: " + action);
    }
    return MethodResult::success(s.view(withText));
  });
  // The page asks before it reads a chosen file; a refusal is shown as the wizard's message.
  registry.add("importWizardUploadCheck", [this](const Json& params) {
    ImportWizardSession& s = open();
    const Json& size = api::member(params, "size");
    if (!size.is_number()) throw std::invalid_argument("size must be a number");
    const bool accepted = s.checkUpload(textParam(params, "fileName"), size.get<double>());
    Json view = s.view(false);
    view["accepted"] = accepted;
    return MethodResult::success(std::move(view));
  });
  registry.add("importWizardUpload", [this](const Json& params) {
    ImportWizardSession& s = open();
    const std::string name = textParam(params, "fileName");
    auto bytes = decodeBase64(textParam(params, "base64"), true);
    // Thrown before the session is touched, so a malformed upload leaves the current source in
    // place.
    if (!bytes) throw std::invalid_argument("base64 must be a base64 text");
    s.upload(name, *bytes);
    // A refused or unreadable file still answers with success; the reason is in the view's
    // "error".
    return MethodResult::success(s.view(true));
  });
  registry.add("importWizardLoad", [this](const Json&) {
    ImportWizardSession& s = open();
    const ImportDataset* dataset = s.result();
    // There is no result when the source is blank or unreadable, or when the pipeline failed.
    if (!dataset) return MethodResult::failure("there is no result to load");
    Sheet sheet = datasetToSheet(*dataset, store_.sheetIds());
    const std::string id = store_.addImportedSheet(std::move(sheet));
    app_.setDirty(true);
    // The toggle flips the flag, so calling it while the dialog is already closed would open it.
    if (app_.flag(kWizardFlag)) app_.toggle(kWizardToggle);
    // The listener may have dropped the session during the toggle; resetting again is harmless and
    // covers the case where the flag was already off. Both s and dataset are invalid by now, which
    // is why the sheet is built before this point.
    session_.reset();
    return MethodResult::success(Json{{"ok", true}, {"sheetId", id}});
  });
}

}  // namespace vg
