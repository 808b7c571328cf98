// The Conditional Formatting dialog's logic: its fields at opening, the offered rule types and format
// presets, the rule its fields make, and the lines listing the active sheet's rules. The page keeps the
// fields and draws what this answers; adding and deleting go through the store's conditional-format
// actions. Registered as methods:
// - `cfDialogStart`: {fields, groups, presets, rules, canAdd} for the workbook's selection;
// - `cfDialogView` {range}: {rules, canAdd} (whether the range text is a range the dialog accepts);
// - `cfDialogAddRule` {fields}: appends the rule to the active sheet and marks the workbook modified;
//   {ok: false} when the range text is not a range; answers {ok, rules, canAdd};
// - `cfDialogDeleteRule` {id}: removes the active sheet's rules with that id, marks the workbook
//   modified, and answers {rules}.
// Core thread only; the store and the clock must outlive the registry's use.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "core/model/records.h"
#include "core/store/workbook_store.h"
#include "core/support/clock.h"
#include "core/support/json.h"
#include "core/support/method_registry.h"

namespace vg {

struct CfDialogFields {
  std::string type = "greaterThan";
  std::string range;
  std::string value1;
  std::string value2;
  int preset = 0;  // index into the presets
  std::string scaleMin = "#ef4444";
  std::string scaleMid = "#fbbf24";
  std::string scaleMax = "#22c55e";
  bool threeColors = true;
  std::string barColor = "#16a06d";
};

// The fields at opening: the first selected range as A1 text, or the active cell as a one-cell range.
CfDialogFields cfDialogStart(const Selection& selection);
Json cfDialogFieldsToJson(const CfDialogFields& fields);
// Fields from the page's record; members that are missing or of another kind keep their start values.
CfDialogFields cfDialogFieldsFromJson(const Json& fields);

// The offered types in their option groups, and the format presets, as the page shows them.
Json cfRuleGroups();
Json cfPresetStyles();

// The rule the fields make with the given id and priority; none when the range text is not a range or the
// type is not offered.
std::optional<Json> cfDialogRule(const CfDialogFields& fields, std::string id, double priority);

// "cf_" + the time in milliseconds, with "_2", "_3" ... when a rule of the sheet already has that id.
std::string cfDialogRuleId(const Sheet& sheet, int64_t millis);

// One line per rule in list order: {id, text} with the text "<type> on <range>", plus " = <value1>" when
// the rule has one.
Json cfDialogRuleLines(const Sheet& sheet);

void installConditionalFormatDialogMethods(MethodRegistry& registry, WorkbookStore& store, const Clock& clock,
                                           std::function<void()> markModified);

}  // namespace vg
