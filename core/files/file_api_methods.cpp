#include "core/files/file_api_methods.h"

#include <array>
#include <cctype>

#include "core/app/file_flows.h"
#include "core/files/csv_files.h"
#include "core/files/import_budget.h"
#include "core/files/import_wizard.h"
#include "core/files/vba_inspection.h"
#include "core/support/base64.h"

namespace vg {
namespace {

bool isDigits(std::string_view s, std::size_t at, std::size_t n) {
  if (at + n > s.size()) return false;
  for (std::size_t i = at; i < at + n; ++i)
    if (s[i] < '0' || s[i] > '9') return false;
  return true;
}

// "YYYY-MM-DDTHH:MM", optional ":SS" and fraction, then "Z" or an offset "+HH:MM".
bool isIsoDateTime(std::string_view s) {
  if (!isDigits(s, 0, 4) || s.size() < 17 || s[4] != '-' || !isDigits(s, 5, 2) || s[7] != '-' ||
      !isDigits(s, 8, 2) || s[10] != 'T' || !isDigits(s, 11, 2) || s[13] != ':' || !isDigits(s, 14, 2))
    return false;
  std::size_t at = 16;
  if (at < s.size() && s[at] == ':') {
    if (!isDigits(s, at + 1, 2)) return false;
    at += 3;
    if (at < s.size() && s[at] == '.') {
      std::size_t digits = 0;
      while (at + 1 + digits < s.size() && std::isdigit(static_cast<unsigned char>(s[at + 1 + digits])))
        ++digits;
      if (digits == 0 || digits > 9) return false;
      at += 1 + digits;
    }
  }
  const std::string_view zone = s.substr(at);
  return zone == "Z" || (zone.size() == 6 && (zone[0] == '+' || zone[0] == '-') && isDigits(zone, 1, 2) &&
                         zone[3] == ':' && isDigits(zone, 4, 2));
}

// A failure of the pipeline as a client reads it: the budget and JSON syntax keep their kinds.
[[noreturn]] void rethrowPipelineFailure() {
  try {
    throw;
  } catch (const ImportCellBudgetError& e) {
    throw std::runtime_error(std::string(ImportCellBudgetError::name) + ": " + e.what());
  } catch (const JsonSyntaxError& e) {
    throw std::runtime_error(std::string("SyntaxError: ") + e.what());
  }
}

std::string optionalText(const Json& params, const char* name, std::string_view fallback) {
  const Json& v = api::member(params, name);
  if (v.is_null()) return std::string(fallback);
  if (!v.is_string()) throw api::TypeFault(std::string(name) + " must be a text");
  return v.get<std::string>();
}

void appendDatasetJson(std::string& out, const ImportDataset& dataset) {
  out += "{\"sourceName\":\"";
  appendJsonStringBody(out, dataset.sourceName);
  out += "\",\"headers\":[";
  for (std::size_t i = 0; i < dataset.headers.size(); ++i) {
    if (i) out += ',';
    out += '"';
    appendJsonStringBody(out, dataset.headers[i]);
    out += '"';
  }
  out += "],\"rows\":[";
  for (std::size_t r = 0; r < dataset.rows.size(); ++r) {
    if (r) out += ',';
    out += '[';
    const DatasetRows::ConstRow row = dataset.rows[r];
    for (std::size_t c = 0; c < row.size(); ++c) {
      if (c) out += ',';
      api::appendValueJson(out, row[c]);
    }
    out += ']';
  }
  out += "]}";
}

// An answer record {ok, error?} of a file flow as the method's outcome.
MethodResult outcomeOf(const Json& answer) {
  if (answer.is_object() && answer.value("ok", Json(false)) == Json(true))
    return MethodResult::success(api::ok());
  const Json error = answer.is_object() ? answer.value("error", Json("")) : Json("");
  return MethodResult::failure(error.is_string() ? error.get<std::string>() : std::string("failed"));
}

}  // namespace

std::optional<std::string> importQueryComplaint(const Json& query) {
  if (!query.is_object()) return std::string("query must be an import query record");
  auto text = [&](const char* name, bool nonEmpty) -> std::optional<std::string> {
    auto it = query.find(name);
    if (it == query.end() || !it->is_string() || (nonEmpty && it->get_ref<const std::string&>().empty()))
      return std::string("query.") + name +
             (nonEmpty ? " must be a text that is not empty" : " must be a text");
    return std::nullopt;
  };
  for (auto complaint : {text("id", true), text("name", false), text("sourceName", false),
                         text("rawText", false), text("updatedAt", false)})
    if (complaint) return complaint;
  if (!isIsoDateTime(query["updatedAt"].get_ref<const std::string&>()))
    return std::string("query.updatedAt must be an ISO-8601 date and time");
  auto type = query.find("sourceType");
  if (type == query.end() || !type->is_string() || (*type != "csv" && *type != "json" && *type != "xlsx"))
    return std::string("query.sourceType must be \"csv\", \"json\" or \"xlsx\"");
  auto steps = query.find("steps");
  if (steps == query.end() || !steps->is_array() || steps->size() > kMaxImportSteps)
    return std::string("query.steps must be a list of at most 200 steps");
  for (const Json& step : *steps) {
    if (!step.is_object()) return std::string("query.steps must hold {id, type, config?} records");
    for (const char* name : {"id", "type"}) {
      auto it = step.find(name);
      if (it == step.end() || !it->is_string())
        return std::string("query.steps[].") + name + " must be a text";
    }
    auto config = step.find("config");
    if (config != step.end() && !config->is_string())
      return std::string("query.steps[].config must be a text when present");
  }
  return std::nullopt;
}

std::string previewImportPipeline(const Json& params) {
  const std::string type = optionalText(params, "sourceType", "csv");
  std::string name = optionalText(params, "sourceName", kDefaultSourceName);
  const std::string raw = optionalText(params, "rawText", "");
  const Json& steps = api::member(params, "steps");
  if (!steps.is_null() && !steps.is_array()) throw api::TypeFault("steps must be a list");
  if (steps.is_array() && steps.size() > kMaxImportSteps)
    throw api::TypeFault("steps must be a list of at most 200 steps");
  std::string out;
  try {
    const ImportDataset source = parseImportSource(type, raw, std::move(name));
    appendDatasetJson(out, applyImportPipeline(source, steps.is_array() ? importStepsFromJson(steps)
                                                                        : std::vector<ImportStep>{}));
  } catch (const ImportCellBudgetError&) {
    rethrowPipelineFailure();
  } catch (const JsonSyntaxError&) {
    rethrowPipelineFailure();
  }
  return out;
}

namespace api {

void installFileApiMethods(Installer& in, FileFlows& flows, CsvFiles& csv) {
  FileFlows* f = &flows;
  CsvFiles* c = &csv;
  AppState* app = &in.app();

  in.read("get_import_queries", [app](const Json&) { return app->importQueries(); });
  in.read("save_import_query", [f](const Json& params) {
    const Json& query = member(params, "query");
    if (auto complaint = importQueryComplaint(query)) throw TypeFault(*complaint);
    if (auto refusal = f->upsertImportQuery(query)) throw TypeFault(*refusal);
    return ok();
  });
  in.read("delete_import_query", [f](const Json& params) {
    f->deleteImportQuery(text(params, "id"));
    return ok();
  });
  in.readText("preview_import_pipeline", previewImportPipeline);
  in.read("inspect_vba_project", [](const Json& params) {
    const Json& encoded = member(params, "base64");
    if (!encoded.is_string()) throw TypeFault("base64 must be a text");
    auto bytes = decodeBase64(encoded.get_ref<const std::string&>(), true);
    if (!bytes) throw std::invalid_argument("base64 is not valid base64 text");
    return inspectVbaBytes(*bytes).toJson();
  });
  in.addAsync("export_csv", Dirty::kNever, [c](const Json&, ApiDone done) {
    c->exportCSV(false, [done](Json answer) { done(outcomeOf(answer)); });
  });
  in.read("new_file", [f](const Json&) {
    f->newFile();
    return ok();
  });
  in.addAsync("save", Dirty::kNever, [f](const Json&, ApiDone done) {
    f->saveFile([done](Json answer) { done(outcomeOf(answer)); });
  });
  in.read("get_file_info", [app](const Json&) {
    Json info = Json::object();
    info["filePath"] = app->filePath() ? Json(*app->filePath()) : Json(nullptr);
    info["fileName"] = app->fileName();
    info["isDirty"] = app->isDirty();
    return info;
  });
  in.read("ods:import", [](const Json&) {
    return Json{{"ok", false}, {"error", "ODS import not yet implemented"}};
  });
  in.read("ods:export", [](const Json&) {
    return Json{{"ok", false}, {"error", "ODS export not yet implemented"}};
  });
}

}  // namespace api
}  // namespace vg
