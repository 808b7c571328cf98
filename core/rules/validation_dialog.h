// The Data Validation dialog's logic: the rule its fields make for the selection's first range, the test of
// a sample text against that rule, and the list of the active sheet's rules with their signs, ranges and
// summaries. The page keeps the fields; everything it shows from them comes from here. Pure functions.
#pragma once

#include <optional>
#include <string>

#include "core/model/records.h"
#include "core/store/workbook_state.h"
#include "core/support/json.h"

namespace vg {

struct ValidationDialogFields {
  std::string type = "list";
  std::string op = "between";
  std::string value1, value2;
  std::string errorTitle, errorMessage, inputTitle, inputMessage;
  bool allowBlank = true;
  bool showDropdown = true;
  std::string errorStyle = "stop";
  std::string testText;
};

// Fields from the page's record; members that are missing or of another type keep their start values.
ValidationDialogFields validationDialogFieldsFromJson(const Json& fields);

// Number, whole number, text length and date rules have a condition; between and not-between take two values.
bool validationTypeHasOperator(std::string_view type);
bool validationDialogHasTwoValues(const ValidationDialogFields& fields);

// The rule under construction; without a target range it covers A1.
Json validationDialogRule(const ValidationDialogFields& fields, const std::optional<CellRange>& target);

// "PASS" or "FAIL" for a test text that is not empty, tried as a committed entry would be; else nothing.
std::optional<std::string> validationDialogTest(const ValidationDialogFields& fields, const Json& rule);

// What the dialog shows for the active sheet and selection: {header, canApply, rule, test (or null),
// hasOperator, twoValues, rules: [{sign, range, summary}]}.
Json validationDialogView(const ValidationDialogFields& fields, const Sheet& sheet,
                          const Selection& selection);

}  // namespace vg
