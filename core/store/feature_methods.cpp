#include "core/store/feature_methods.h"

#include <cmath>
#include <stdexcept>
#include <string>

#include "core/model/addressing.h"
#include "core/model/feature_records.h"

namespace vg {
namespace {

// Names, ids, sheet ids and the other short texts the page sends.
constexpr std::size_t kMaxShortText = 65'536;

const Json& member(const Json& params, const char* name) {
  static const Json kNull;
  if (!params.is_object()) return kNull;
  auto it = params.find(name);
  return it == params.end() ? kNull : *it;
}

[[noreturn]] void bad(const std::string& name, const std::string& what) {
  throw std::invalid_argument(name + " must be " + what);
}

int64_t wholeNumber(const Json& params, const char* name, int64_t lo, int64_t hi) {
  const Json& v = member(params, name);
  if (v.is_number()) {
    const double d = v.get<double>();
    if (std::isfinite(d) && d == std::floor(d) && d >= double(lo) && d <= double(hi)) return static_cast<int64_t>(d);
  }
  bad(name, "a whole number from " + std::to_string(lo) + " to " + std::to_string(hi));
}

int32_t index(const Json& params, const char* name) {
  return static_cast<int32_t>(wholeNumber(params, name, 0, 2147483647));
}

std::string text(const Json& params, const char* name, std::size_t limit = kMaxShortText) {
  const Json& v = member(params, name);
  if (!v.is_string() || v.get_ref<const std::string&>().size() > limit)
    bad(name, "a text of at most " + std::to_string(limit) + " bytes");
  return v.get<std::string>();
}

std::optional<std::string> optionalText(const Json& params, const char* name) {
  if (member(params, name).is_null()) return std::nullopt;
  return text(params, name);
}

CellRange range(const Json& params, const char* name) {
  auto r = strictCellRange(member(params, name));
  if (!r) bad(name, "a range {start: {row, col}, end: {row, col}} of whole numbers from 0");
  return *r;
}

const Json& record(const Json& params, const char* name) {
  const Json& v = member(params, name);
  if (!v.is_object()) bad(name, "a record");
  return v;
}

void check(const char* kind, std::optional<std::string> problem) {
  if (problem) throw std::invalid_argument(std::string("Invalid ") + kind + ": " + *problem);
}

CellValue valueOf(const Json& v) {
  if (v.is_number()) return CellValue(v.get<double>());
  if (v.is_boolean()) return CellValue(v.get<bool>());
  if (v.is_string()) return CellValue(v.get<std::string>());
  return CellValue();
}

Json namedRangeJson(const NamedRange& n) {
  Json out = Json{{"name", n.name}, {"range", cellRangeToJson(n.range)}};
  if (n.sheetId) out["sheetId"] = *n.sheetId;
  if (n.comment) out["comment"] = *n.comment;
  if (n.formula) out["formula"] = *n.formula;
  return out;
}

template <class F>
SyncMethod action(F f) {
  return [f](const Json& params) {
    f(params);
    return MethodResult::success();
  };
}

}  // namespace

void installFeatureMethods(MethodRegistry& registry, WorkbookStore& store) {
  WorkbookStore* s = &store;
  const Sheet& (*active)(WorkbookStore*) = [](WorkbookStore* st) -> const Sheet& { return *st->state().activeSheet(); };

  // Charts and conditional formats: records are checked whole, and an update is checked as it would be.
  registry.add("addChart", action([s, active](const Json& p) {
                 const Json& chart = record(p, "chart");
                 check("chart", checkChartRecord(chart));
                 check("chart", checkChartRoom(active(s), chart["id"].get<std::string>()));
                 s->addChart(chart);
               }));
  registry.add("deleteChart", action([s](const Json& p) { s->deleteChart(text(p, "id")); }));
  registry.add("updateChart", action([s, active](const Json& p) {
                 const std::string id = text(p, "id");
                 const Json& charts = active(s).charts;
                 if (!charts.is_object() || !charts.contains(id)) return;
                 const Json& changes = record(p, "changes");
                 check("chart", checkChartRecord(layOver(charts.at(id), changes)));
                 s->updateChart(id, changes);
               }));
  registry.add("addConditionalFormat", action([s, active](const Json& p) {
                 const Json& rule = record(p, "rule");
                 check("conditional format", checkConditionalFormatRecord(rule));
                 check("conditional format", checkConditionalFormatRoom(active(s)));
                 s->addConditionalFormat(rule);
               }));
  registry.add("deleteConditionalFormat", action([s](const Json& p) { s->deleteConditionalFormat(text(p, "id")); }));
  registry.add("updateConditionalFormat", action([s, active](const Json& p) {
                 const std::string id = text(p, "id");
                 const Json& changes = record(p, "changes");
                 const auto& rules = active(s).conditionalFormats;
                 if (!rules) return;
                 for (const Json& rule : *rules) {
                   if (rule.is_object() && rule.value("id", Json()) == id) {
                     check("conditional format", checkConditionalFormatRecord(layOver(rule, changes)));
                     break;
                   }
                 }
                 s->updateConditionalFormat(id, changes);
               }));

  // Validation rules.
  registry.add("addValidationRule", action([s, active](const Json& p) {
                 const Json& rule = record(p, "rule");
                 check("validation rule", checkValidationRuleRecord(rule));
                 check("validation rule", checkValidationRuleRoom(active(s)));
                 s->addValidationRule(rule);
               }));
  registry.add("deleteValidationRule", action([s](const Json& p) { s->deleteValidationRule(index(p, "index")); }));
  registry.add("updateValidationRule", action([s, active](const Json& p) {
                 const int32_t i = index(p, "index");
                 const Json& changes = record(p, "changes");
                 const auto& rules = active(s).validationRules;
                 if (!rules || static_cast<std::size_t>(i) >= rules->size()) return;
                 check("validation rule", checkValidationRuleRecord(layOver((*rules)[i], changes)));
                 s->updateValidationRule(i, changes);
               }));
  registry.add("setValidation", action([s](const Json& p) {
                 const std::string sheetId = text(p, "sheetId");
                 const int32_t row = index(p, "row"), col = index(p, "col");
                 const Json& rule = record(p, "rule");
                 const Sheet* sheet = s->state().sheetById(sheetId);
                 if (!sheet) return;
                 Json placed = rule;
                 placed["range"] = cellRangeToJson({{row, col}, {row, col}});
                 check("validation rule", checkValidationRuleRecord(placed));
                 check("validation rule", checkValidationRuleRoom(*sheet));
                 s->setValidation(sheetId, row, col, std::move(placed));
               }));
  registry.add("clearValidation", action([s](const Json& p) {
                 s->clearValidation(text(p, "sheetId"), index(p, "row"), index(p, "col"));
               }));
  registry.add("validateCellValue", [s](const Json& p) {
    ValidationResult r = s->validateCellValue(text(p, "sheetId"), index(p, "row"), index(p, "col"),
                                              valueOf(member(p, "value")));
    Json out = Json{{"valid", r.valid}};
    if (r.message) out["message"] = *r.message;
    if (r.errorStyle) out["errorStyle"] = *r.errorStyle;
    return MethodResult::success(std::move(out));
  });

  // Names.
  registry.add("defineNamedRange", action([s](const Json& p) {
                 s->defineNamedRange(text(p, "name"), range(p, "range"), optionalText(p, "sheetId"),
                                     optionalText(p, "comment"), optionalText(p, "formula"));
               }));
  registry.add("updateNamedRange", action([s](const Json& p) {
                 s->updateNamedRange(text(p, "name"), range(p, "range"), optionalText(p, "comment"),
                                     optionalText(p, "formula"), optionalText(p, "sheetId"));
               }));
  registry.add("removeNamedRange",
               action([s](const Json& p) { s->removeNamedRange(text(p, "name"), optionalText(p, "sheetId")); }));
  registry.add("getNamedRanges", [s](const Json&) {
    Json out = Json::object();
    for (const auto& [key, entry] : s->getNamedRanges()) out[key] = namedRangeJson(entry);
    return MethodResult::success(std::move(out));
  });
  registry.add("getAllNamedRanges", [s](const Json&) {
    Json out = Json::array();
    for (const auto& e : s->getAllNamedRanges()) {
      Json entry = namedRangeJson(e.range);
      entry["sheetName"] = e.sheetName;
      out.push_back(std::move(entry));
    }
    return MethodResult::success(std::move(out));
  });

  // Protection and locks.
  registry.add("setSheetProtection", action([s](const Json& p) {
                 s->setSheetProtection(text(p, "sheetId"), record(p, "protection"));
               }));
  registry.addAsync("unprotectSheet", [s](const Json& p, MethodReply reply) {
    std::string sheetId, password;
    try {
      sheetId = text(p, "sheetId");
      password = member(p, "password").is_null() ? std::string() : text(p, "password", kMaxProtectionPasswordLength);
    } catch (const std::exception& e) {
      return reply(MethodResult::failure(e.what()));
    }
    s->unprotectSheet(sheetId, std::move(password), [reply](bool ok) { reply(MethodResult::success(ok)); });
  });
  registry.add("addProtectedRange", action([s](const Json& p) {
                 const Json& r = record(p, "range");
                 s->addProtectedRange(text(p, "sheetId"), ProtectedRange{text(r, "id"), range(r, "range")});
               }));
  registry.add("removeProtectedRange",
               action([s](const Json& p) { s->removeProtectedRange(text(p, "sheetId"), text(p, "rangeId")); }));
  registry.add("toggleCellLock", action([s](const Json& p) { s->toggleCellLock(index(p, "row"), index(p, "col")); }));
  registry.add("toggleSelectionLock", action([s](const Json&) { s->toggleSelectionLock(); }));
  registry.add("isCellLocked", [s](const Json& p) {
    return MethodResult::success(s->isCellLocked(index(p, "row"), index(p, "col")));
  });

  // Comments, links and images of the active sheet.
  registry.add("setCellComment", action([s](const Json& p) {
                 std::string comment = text(p, "comment", SIZE_MAX);
                 check("comment", checkCommentText(comment));
                 s->setCellComment(index(p, "row"), index(p, "col"), std::move(comment));
               }));
  registry.add("getCellComment", [s](const Json& p) {
    const Cell* cell = s->state().activeSheet()->cells.find(packKey(index(p, "row"), index(p, "col")));
    return MethodResult::success(cell && cell->comment() ? Json(*cell->comment()) : Json());
  });
  registry.add("removeCellComment",
               action([s](const Json& p) { s->removeCellComment(index(p, "row"), index(p, "col")); }));
  registry.add("setCellHyperlink", action([s](const Json& p) {
                 std::string url = text(p, "url", SIZE_MAX);
                 check("link", checkLinkText(url));
                 s->setCellHyperlink(index(p, "row"), index(p, "col"), std::move(url));
               }));
  registry.add("removeCellHyperlink",
               action([s](const Json& p) { s->removeCellHyperlink(index(p, "row"), index(p, "col")); }));
  registry.add("setCellImage", action([s](const Json& p) {
                 s->setCellImage(index(p, "row"), index(p, "col"), text(p, "imageUrl", kMaxImageAddressBytes));
               }));
  registry.add("removeCellImage",
               action([s](const Json& p) { s->removeCellImage(index(p, "row"), index(p, "col")); }));
}

}  // namespace vg
