#include "core/rules/validation_dialog.h"

#include "core/model/addressing.h"
#include "core/rules/validation.h"
#include "core/store/cell_edit.h"

namespace vg {
namespace {

void readText(const Json& record, const char* name, std::string& into) {
  auto it = record.find(name);
  if (it != record.end() && it->is_string()) into = it->get<std::string>();
}

void readBool(const Json& record, const char* name, bool& into) {
  auto it = record.find(name);
  if (it != record.end() && it->is_boolean()) into = it->get<bool>();
}

std::string styleSign(const Json& rule) {
  auto it = rule.is_object() ? rule.find("errorStyle") : rule.end();
  const std::string style =
      rule.is_object() && it != rule.end() && it->is_string() ? it->get<std::string>() : "";
  if (style == "warning") return "⚠";
  if (style == "info") return "ℹ";
  return "⛔";
}

std::string storedRangeText(const Json& rule) {
  if (!rule.is_object()) return {};
  auto it = rule.find("range");
  if (it == rule.end()) return {};
  auto range = cellRangeFromJson(*it);
  return range ? rangeToA1(*range) : std::string();
}

}  // namespace

ValidationDialogFields validationDialogFieldsFromJson(const Json& fields) {
  ValidationDialogFields f;
  if (!fields.is_object()) return f;
  readText(fields, "type", f.type);
  readText(fields, "operator", f.op);
  readText(fields, "value1", f.value1);
  readText(fields, "value2", f.value2);
  readText(fields, "errorTitle", f.errorTitle);
  readText(fields, "errorMessage", f.errorMessage);
  readText(fields, "inputTitle", f.inputTitle);
  readText(fields, "inputMessage", f.inputMessage);
  readBool(fields, "allowBlank", f.allowBlank);
  readBool(fields, "showDropdown", f.showDropdown);
  readText(fields, "errorStyle", f.errorStyle);
  readText(fields, "testText", f.testText);
  return f;
}

bool validationTypeHasOperator(std::string_view type) {
  return type == "number" || type == "integer" || type == "textLength" || type == "date";
}

bool validationDialogHasTwoValues(const ValidationDialogFields& f) {
  return validationTypeHasOperator(f.type) && (f.op == "between" || f.op == "notBetween");
}

Json validationDialogRule(const ValidationDialogFields& f, const std::optional<CellRange>& target) {
  Json rule = Json::object();
  rule["type"] = f.type;
  if (validationTypeHasOperator(f.type)) rule["operator"] = f.op;
  if (!f.value1.empty()) rule["value1"] = f.value1;
  if (validationDialogHasTwoValues(f)) rule["value2"] = f.value2;
  rule["allowBlank"] = f.allowBlank;
  rule["showDropdown"] = f.type == "list" && f.showDropdown;
  if (!f.errorTitle.empty()) rule["errorTitle"] = f.errorTitle;
  if (!f.errorMessage.empty()) rule["errorMessage"] = f.errorMessage;
  if (!f.inputTitle.empty()) rule["inputTitle"] = f.inputTitle;
  if (!f.inputMessage.empty()) rule["inputMessage"] = f.inputMessage;
  rule["errorStyle"] = f.errorStyle;
  rule["range"] = cellRangeToJson(target.value_or(CellRange{{0, 0}, {0, 0}}));
  return rule;
}

std::optional<std::string> validationDialogTest(const ValidationDialogFields& f, const Json& rule) {
  if (f.testText.empty()) return std::nullopt;
  return checkValidationRule(validationCandidate(f.testText), rule).valid ? "PASS" : "FAIL";
}

Json validationDialogView(const ValidationDialogFields& f, const Sheet& sheet, const Selection& selection) {
  std::optional<CellRange> target;
  if (!selection.ranges.empty()) target = selection.ranges.front();
  const Json rule = validationDialogRule(f, target);
  const auto test = validationDialogTest(f, rule);

  Json rules = Json::array();
  if (sheet.validationRules) {
    for (const Json& r : *sheet.validationRules) {
      rules.push_back(
          Json{{"sign", styleSign(r)}, {"range", storedRangeText(r)}, {"summary", validationRuleSummary(r)}});
    }
  }
  Json out = Json::object();
  out["header"] = "Range: " + (target ? rangeToA1(*target) : std::string("No selection"));
  out["canApply"] = target.has_value();
  out["rule"] = rule;
  out["test"] = test ? Json(*test) : Json();
  out["hasOperator"] = validationTypeHasOperator(f.type);
  out["twoValues"] = validationDialogHasTwoValues(f);
  out["rules"] = std::move(rules);
  return out;
}

}  // namespace vg
