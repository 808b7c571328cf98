// The automation methods of the active sheet's validation rules: get_validation_rules, add_validation_rule
// and remove_validation_rule. An added rule passes the validation record check (a record with a usable
// range, within the per-sheet bound) or enters nothing; a removal needs a whole-number index, read the way
// a list splice reads it (negative counts from the end, past the end removes nothing). Both changes mark
// the workbook modified.
#include <algorithm>
#include <stdexcept>

#include "core/automation/api_method_frame.h"
#include "core/model/feature_records.h"

namespace vg::api {

void installRuleMethods(Installer& in) {
  WorkbookStore* st = &in.store();
  in.read("get_validation_rules", [st](const Json&) {
    const auto& rules = activeSheet(*st).validationRules;
    return rules ? Json(*rules) : Json::array();
  });
  in.add("add_validation_rule", Dirty::kAlways, [st](const Json& p) {
    const Json& rule = member(p, "rule");
    if (checkValidationRuleRecord(rule))
      throw std::invalid_argument("add_validation_rule requires a 'rule' object with a 'range'");
    if (auto full = checkValidationRuleRoom(activeSheet(*st))) throw std::invalid_argument(*full);
    st->addValidationRule(rule);
    return ok();
  });
  in.add("remove_validation_rule", Dirty::kAlways, [st](const Json& p) {
    const std::optional<int64_t> index = integerOf(member(p, "index"));
    if (!index) throw std::invalid_argument("remove_validation_rule requires an integer 'index'");
    const auto& rules = activeSheet(*st).validationRules;
    const int64_t count = rules ? static_cast<int64_t>(rules->size()) : 0;
    const int64_t at = *index < 0 ? std::max<int64_t>(count + *index, 0) : *index;
    if (at < count) st->deleteValidationRule(at);
    return ok();
  });
}

}  // namespace vg::api
