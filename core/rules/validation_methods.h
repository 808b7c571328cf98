// What the page asks of the validation rules, as registry methods:
// - `validationDialog` {fields}: the Data Validation dialog's view of its fields (validation_dialog.h);
// - `applyValidationDialogRule` {fields}: appends the rule the fields make for the selection's first range
//   to the active sheet and marks the workbook modified; {ok: false} without a range;
// - `removeValidationDialogRule` {index}: removes the active sheet's rule at that position, modified too;
// - `listValidationItems` {row, col}: the items a list rule with a dropdown offers in that cell of the
//   active sheet (at most kMaxListPopupItems), empty when it has none.
// Core thread only; the store must outlive the registry's use.
#pragma once

#include <functional>

#include "core/store/workbook_store.h"
#include "core/support/method_registry.h"

namespace vg {

void installValidationMethods(MethodRegistry& registry, WorkbookStore& store,
                              std::function<void()> markModified);

}  // namespace vg
