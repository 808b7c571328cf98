// The cell context menu's actions. The page draws the menu and its items; each choice comes here by its
// action key ("cut", "insert-row", "add-hyperlink", ...) and runs on the active cell and the current
// selection, never on the cell the menu was opened over. Actions that need a text first answer the prompt
// to show (title, label and the proposed text); the page asks the user and calls again with the text.
// What changes what a saved file keeps marks the workbook modified; hiding and unhiding do not.
//
// The data tools (sort, text to columns) are reached by their method names through the registry, so the
// menu works with whatever the data tools offer. Core thread only.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/app/app_state.h"
#include "core/store/workbook_store.h"
#include "core/support/method_registry.h"

namespace vg {

// The action keys, in menu order.
inline constexpr std::string_view kContextMenuActions[] = {
    "cut",          "copy",         "paste",         "insert-row",       "insert-col",  "delete-row",
    "delete-col",   "sort-asc",     "sort-desc",     "clear-format",     "insert-chart", "add-comment",
    "delete-comment", "paste-transposed", "paste-values", "paste-format", "text-to-columns", "merge-cells",
    "unmerge-cells", "add-hyperlink", "insert-image", "hide-row",        "unhide-row",  "hide-col",
    "unhide-col",   "freeze-here",  "unfreeze",      "define-name",
};

inline constexpr std::string_view kUnknownMenuAction = "Unknown menu action: ";

struct ContextMenuPrompt {
  std::string title;
  std::string label;
  std::string defaultValue;
};

// The prompt of an action that asks for a text, for the active cell as the state stands; nothing for the
// other actions.
std::optional<ContextMenuPrompt> contextMenuPrompt(std::string_view action, const WorkbookState& state);

// The delimiter text to columns splits at for what the user typed: "tab" and "space" in any case and with
// blanks around are the tab and the space, nothing typed is ",", anything else is used as typed.
std::string textToColumnsDelimiter(std::string_view typed);

// Adds contextMenuAction {action, text?} and contextMenuPrompt {action}. contextMenuAction answers
// {"prompt": {...}} for a text action called without its text, {"comment": {row, col, comment}} for
// add-comment (the page opens the comment dialog), and otherwise {"done": true} once the action ran.
void installContextMenuMethods(MethodRegistry& registry, WorkbookStore& store, AppState& app);

}  // namespace vg
