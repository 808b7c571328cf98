// The data tools as named methods of the registry the page channel calls: sorting, the filter, find and
// replace, subtotals, text to columns and duplicate removal under the store actions' own names, the sort
// dialog's column list (`sortDialogColumns`) and the find state (`getFindState`, and the "find" event after
// every change of it: texts, match count, current match and the four options, never the whole list).
// Parameters are checked and bounded before an action runs. Core thread only, like the store.
#pragma once

#include <string_view>

#include "core/store/workbook_store.h"
#include "core/support/method_registry.h"

namespace vg {

inline constexpr std::string_view kFindEvent = "find";

void installDataToolMethods(MethodRegistry& registry, WorkbookStore& store, EventPublisher& events);

// The find state as the page shows it.
Json findStateJson(const WorkbookState& state);

// The sort dialog's choices: every column from A to the active sheet's last used column, labelled
// "A: <header>" when row 0 holds a stored value there, else "Column A"; `fromHeader` tells which.
Json sortDialogColumns(const Sheet& sheet);

// Sort levels from a list of {col, ascending} records (ascending true when absent), at most 702 of them;
// throws std::invalid_argument ("levels must be ...", "col must be ...") for anything else.
std::vector<WorkbookStore::SortLevel> sortLevelsFrom(const Json& levels);

}  // namespace vg
