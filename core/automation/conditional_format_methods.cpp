// The automation methods for the active sheet's conditional formats: get_conditional_formats (behind GET
// /api/conditional-formats) lists the rules as kept, add_conditional_format (POST) appends the record it is
// sent once it passes the rule record check, remove_conditional_format (through POST /api) removes every
// rule with the id. Neither change records undo, checks protection nor reports to a macro recording; both
// mark the workbook modified, also when nothing matched.
#include <stdexcept>

#include "core/automation/api_method_frame.h"
#include "core/model/feature_records.h"

namespace vg::api {

void installConditionalFormatMethods(Installer& in) {
  WorkbookStore* st = &in.store();
  in.read("get_conditional_formats", [st](const Json&) {
    const auto& rules = activeSheet(*st).conditionalFormats;
    return rules ? Json(*rules) : Json::array();
  });
  in.add("add_conditional_format", Dirty::kAlways, [st](const Json& p) {
    const Json& rule = member(p, "rule");
    if (checkConditionalFormatRecord(rule))
      throw std::invalid_argument(
          "add_conditional_format requires a 'rule' object with text 'id' and 'type' and a 'range'");
    if (auto full = checkConditionalFormatRoom(activeSheet(*st)))
      throw std::invalid_argument("add_conditional_format: " + *full);
    st->addConditionalFormat(rule);
    return ok();
  });
  in.add("remove_conditional_format", Dirty::kAlways, [st](const Json& p) {
    st->deleteConditionalFormat(text(p, "ruleId"));
    return ok();
  });
}

}  // namespace vg::api
