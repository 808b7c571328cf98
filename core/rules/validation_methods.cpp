#include "core/rules/validation_methods.h"

#include <cmath>
#include <stdexcept>

#include "core/model/feature_records.h"
#include "core/rules/validation.h"
#include "core/rules/validation_dialog.h"

namespace vg {
namespace {

const Json& member(const Json& params, const char* name) {
  static const Json kNull;
  if (!params.is_object()) return kNull;
  auto it = params.find(name);
  return it == params.end() ? kNull : *it;
}

int64_t wholeNumber(const Json& params, const char* name, int64_t lo, int64_t hi) {
  const Json& v = member(params, name);
  if (v.is_number()) {
    const double d = v.get<double>();
    if (std::isfinite(d) && d == std::floor(d) && d >= double(lo) && d <= double(hi))
      return static_cast<int64_t>(d);
  }
  throw std::invalid_argument(std::string(name) + " must be a whole number from " + std::to_string(lo) +
                              " to " + std::to_string(hi));
}

}  // namespace

void installValidationMethods(MethodRegistry& registry, WorkbookStore& store,
                              std::function<void()> markModified) {
  WorkbookStore* s = &store;
  registry.add("validationDialog", [s](const Json& p) {
    const WorkbookState& state = s->state();
    return MethodResult::success(validationDialogView(validationDialogFieldsFromJson(member(p, "fields")),
                                                      *state.activeSheet(), state.selection));
  });

  registry.add("applyValidationDialogRule", [s, markModified](const Json& p) {
    const WorkbookState& state = s->state();
    if (state.selection.ranges.empty()) return MethodResult::success(Json{{"ok", false}});
    if (auto full = checkValidationRuleRoom(*state.activeSheet())) return MethodResult::failure(*full);
    const ValidationDialogFields fields = validationDialogFieldsFromJson(member(p, "fields"));
    s->addValidationRule(validationDialogRule(fields, state.selection.ranges.front()));
    if (markModified) markModified();
    return MethodResult::success(Json{{"ok", true}});
  });

  registry.add("removeValidationDialogRule", [s, markModified](const Json& p) {
    s->deleteValidationRule(wholeNumber(p, "index", 0, 2147483647));
    if (markModified) markModified();
    return MethodResult::success(Json{{"ok", true}});
  });

  registry.add("listValidationItems", [s](const Json& p) {
    const auto row = static_cast<int32_t>(wholeNumber(p, "row", 0, 2147483647));
    const auto col = static_cast<int32_t>(wholeNumber(p, "col", 0, 2147483647));
    Json items = Json::array();
    const Json* rule = findValidationRule(*s->state().activeSheet(), row, col);
    if (rule && CompiledValidationRule(*rule).showsDropdown()) {
      for (std::string& item : listValidationItems(*rule)) {
        if (items.size() >= kMaxListPopupItems) break;
        items.push_back(std::move(item));
      }
    }
    return MethodResult::success(std::move(items));
  });
}

}  // namespace vg
