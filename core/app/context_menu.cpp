/*
 * Turns a menu choice, named by its action key, into calls on the workbook store, the application
 * state or another registered method. contextMenuAction rejects unknown keys and oversized texts,
 * then offers the key to runPlain; what that declines goes on to the data tools, the comment
 * answer, the prompt or runWithText. A text action is therefore called twice, once to get its
 * prompt and once with the text. The registered handlers hold plain pointers to the registry,
 * store and application state, so those must outlive the calls made through the registry.
 */
#include "core/app/context_menu.h"

#include <algorithm>
#include <stdexcept>

#include "core/model/addressing.h"
#include "core/model/feature_records.h"
#include "core/support/js_number.h"
#include "core/support/utf.h"

namespace vg {
namespace {

// The last row and column the unhide actions reach past the active cell.
constexpr int32_t kLastMenuRow = 999'999;
// Zero-based, so 701 is column ZZ: 26 one-letter and 676 two-letter columns make 702.
constexpr int32_t kLastMenuCol = 701;
// Longest text a prompt may hand over (an image's data: URI is the longest thing typed there).
constexpr std::size_t kMaxPromptText = kMaxImageAddressBytes;

// Answers a shared null both for params that are no object and for a missing name, so callers only
// test the value's type. Otherwise the reference points into params and lives no longer than they
// do.
const Json& member(const Json& params, const char* name) {
  static const Json kNull;
  if (!params.is_object()) return kNull;
  auto it = params.find(name);
  return it == params.end() ? kNull : *it;
}

bool isMenuAction(std::string_view action) {
  return std::find(std::begin(kContextMenuActions), std::end(kContextMenuActions), action) !=
         std::end(kContextMenuActions);
}

Json promptJson(const ContextMenuPrompt& p) {
  return Json{{"title", p.title}, {"label", p.label}, {"defaultValue", p.defaultValue}};
}

Json done() { return Json{{"done", true}}; }

// Runs the menu's plain actions (those that need no text and call the store directly). False for the rest.
bool runPlain(std::string_view action, WorkbookStore& store, AppState& app) {
  const CellAddress at = store.state().selection.active;
  const int32_t row = at.row, col = at.col;
  auto dirty = [&app] { app.setDirty(true); };
  // The branches are comma chains run left to right: the store call, then the modified mark where
  // one applies, then true as the result. A store call that throws skips the mark.
  if (action == "cut") return store.cut(), dirty(), true;
  if (action == "copy") return store.copy(), true;
  if (action == "paste") return store.paste(), dirty(), true;
  if (action == "insert-row") return store.insertRows(row, 1), dirty(), true;
  if (action == "insert-col") return store.insertCols(col, 1), dirty(), true;
  if (action == "delete-row") return store.deleteRows(row, 1), dirty(), true;
  if (action == "delete-col") return store.deleteCols(col, 1), dirty(), true;
  if (action == "clear-format") return store.clearFormat(), dirty(), true;
  if (action == "insert-chart") return app.toggle("toggleChartEditor"), true;
  if (action == "delete-comment") return store.removeCellComment(row, col), dirty(), true;
  if (action == "paste-transposed") return store.pasteTransposed(), dirty(), true;
  if (action == "paste-values") return store.pasteValuesOnly(), dirty(), true;
  if (action == "paste-format") return store.pasteFormatOnly(), dirty(), true;
  if (action == "merge-cells") return store.mergeCells(), dirty(), true;
  if (action == "unmerge-cells") return store.unmergeCells(), dirty(), true;
  if (action == "hide-row") return store.hideRows({row}), true;
  if (action == "hide-col") return store.hideCols({col}), true;
  // Covers the active row and its two neighbours, so a hidden row can be brought back from the one
  // beside it: row 5 passes 4, 5 and 6. Row 0 passes 0 and 1, and row 999,999 passes 999,998 and
  // itself, so no index falls outside the sheet's edges.
  if (action == "unhide-row") {
    std::vector<int32_t> rows;
    if (row > 0) rows.push_back(row - 1);
    rows.push_back(row);
    if (row < kLastMenuRow) rows.push_back(row + 1);
    return store.unhideRows(rows), true;
  }
  if (action == "unhide-col") {
    std::vector<int32_t> cols;
    if (col > 0) cols.push_back(col - 1);
    cols.push_back(col);
    if (col < kLastMenuCol) cols.push_back(col + 1);
    return store.unhideCols(cols), true;
  }
  // Frozen counts are saved with the workbook, so freezing changes the file.
  if (action == "freeze-here") return store.setFrozenRows(row), store.setFrozenCols(col), dirty(), true;
  // The counts equal the active cell's zero-based row and column, so freezing at A1 leaves the
  // same zero counts as this.
  if (action == "unfreeze") return store.setFrozenRows(0), store.setFrozenCols(0), dirty(), true;
  // Nothing has been changed at this point; contextMenuAction goes on to its other branches.
  return false;
}

// The actions that take the prompt's text. Throws for a text over its bound.
void runWithText(std::string_view action, const std::string& text, WorkbookStore& store, AppState& app) {
  const WorkbookState& state = store.state();
  const int32_t row = state.selection.active.row, col = state.selection.active.col;
  if (action == "add-hyperlink") {
    // An empty text is an answer and clears the link; a text left out never gets here, because the
    // handler answers with the prompt.
    if (text.empty()) {
      store.removeCellHyperlink(row, col);
    } else {
      // Thrown before the store is touched or the workbook marked; contextMenuAction turns the
      // message into a failed result.
      if (auto problem = checkLinkText(text)) throw std::invalid_argument(*problem);
      store.setCellHyperlink(row, col, text);
    }
    app.setDirty(true);
  } else if (action == "insert-image") {
    if (text.empty()) {
      store.removeCellImage(row, col);
    } else {
      store.setCellImage(row, col, text);
    }
    app.setDirty(true);
  } else if (action == "define-name") {
    const std::string name(js::trimJs(text));
    // A blank name returns ahead of the mark, and the caller still answers done.
    if (name.empty()) return;
    // Only the first selected range gets the name; with no range the active cell stands in as a
    // range of one.
    const CellRange range = state.selection.ranges.empty() ? CellRange{{row, col}, {row, col}}
                                                            : state.selection.ranges.front();
    store.defineNamedRange(name, range);
    app.setDirty(true);
  }
}

}  // namespace

// Only reads the state. The active cell may have no stored Cell, in which case the proposed link
// or image is empty.
std::optional<ContextMenuPrompt> contextMenuPrompt(std::string_view action, const WorkbookState& state) {
  const CellAddress at = state.selection.active;
  const Cell* cell = state.activeCell();
  if (action == "text-to-columns")
    return ContextMenuPrompt{"Text to Columns", "Delimiter (comma, semicolon, tab, space, or custom):", ","};
  if (action == "add-hyperlink")
    return ContextMenuPrompt{"Hyperlink", "Enter URL:", cell ? cell->hyperlink().value_or("") : ""};
  if (action == "insert-image")
    return ContextMenuPrompt{"Insert Image", "Enter image URL (or data:URI):",
                             cell ? cell->imageUrl().value_or("") : ""};
  // The row is widened to 64 bits before the one is added, so it cannot overflow. Row 4, column 27
  // proposes Range_AB5.
  if (action == "define-name")
    return ContextMenuPrompt{"Define Name", "Enter a name for this range:",
                             "Range_" + columnToLetters(at.col) + std::to_string(int64_t(at.row) + 1)};
  return std::nullopt;
}

std::string textToColumnsDelimiter(std::string_view typed) {
  if (typed.empty()) return ",";
  const std::string word = utf::toLower(js::trimJs(typed));
  if (word == "tab") return "\t";
  if (word == "space") return " ";
  // The trimmed lower-case copy serves only to recognise the two words, so two typed blanks stay
  // two blanks.
  return std::string(typed);
}

void installContextMenuMethods(MethodRegistry& registry, WorkbookStore& store, AppState& app) {
  WorkbookStore* s = &store;
  AppState* a = &app;
  // Kept so that data tools are looked up when an action runs; they may be registered after the
  // menu.
  const MethodRegistry* methods = &registry;

  registry.add("contextMenuPrompt", [s](const Json& p) {
    const Json& action = member(p, "action");
    if (!action.is_string() || !isMenuAction(action.get_ref<const std::string&>()))
      return MethodResult::failure(std::string(kUnknownMenuAction) + (action.is_string() ? action.get<std::string>() : ""));
    auto prompt = contextMenuPrompt(action.get_ref<const std::string&>(), s->state());
    // Null with success tells a known action without a prompt apart from an unknown key, which
    // fails.
    return MethodResult::success(prompt ? promptJson(*prompt) : Json(nullptr));
  });

  registry.addAsync("contextMenuAction", [s, a, methods](const Json& p, MethodReply reply) {
    const Json& actionJson = member(p, "action");
    const std::string action = actionJson.is_string() ? actionJson.get<std::string>() : std::string();
    if (!isMenuAction(action)) return reply(MethodResult::failure(std::string(kUnknownMenuAction) + action));
    const Json& textJson = member(p, "text");
    // Checked before any action runs, so an oversized text also stops an action that would ignore
    // it. The size is in bytes.
    if (!textJson.is_null() && (!textJson.is_string() || textJson.get_ref<const std::string&>().size() > kMaxPromptText))
      return reply(MethodResult::failure("text must be a text of at most 8 MiB"));

    if (runPlain(action, *s, *a)) return reply(MethodResult::success(done()));

    // Sorting and splitting belong to the data tools, reached by their method names.
    auto viaDataTools = [&](const char* method, Json params) {
      // The callback holds its own copy of reply because it may run after this handler has
      // returned. Success is replaced by the menu's done answer and marks the workbook; a failure
      // passes through unchanged and leaves the mark alone.
      const bool found = methods->call(method, params, [a, reply](MethodResult result) {
        if (result.ok) {
          a->setDirty(true);
          result = MethodResult::success(done());
        }
        reply(std::move(result));
      });
      if (!found) reply(MethodResult::failure(std::string("Unknown method: ") + method));
    };
    const CellAddress at = s->state().selection.active;
    if (action == "sort-asc" || action == "sort-desc")
      return viaDataTools("sortColumn", Json{{"col", at.col}, {"ascending", action == "sort-asc"}});
    if (action == "add-comment") {
      // Changes nothing: a missing cell and a cell without a comment both give a null comment.
      const Cell* cell = s->state().activeCell();
      Json comment = cell && cell->comment() ? Json(*cell->comment()) : Json(nullptr);
      return reply(MethodResult::success(
          Json{{"comment", Json{{"row", at.row}, {"col", at.col}, {"comment", std::move(comment)}}}}));
    }
    if (textJson.is_null()) {
      // The dereference relies on the keys left here all having a prompt. A new key in
      // kContextMenuActions needs a branch above or a prompt in contextMenuPrompt.
      return reply(MethodResult::success(Json{{"prompt", promptJson(*contextMenuPrompt(action, s->state()))}}));
    }
    const std::string& text = textJson.get_ref<const std::string&>();

    // Must come before runWithText, which has no branch for this key and would do nothing.
    if (action == "text-to-columns") return viaDataTools("textToColumns", Json{{"delimiter", textToColumnsDelimiter(text)}});

    try {
      runWithText(action, text, *s, *a);
    } catch (const std::exception& e) {
      return reply(MethodResult::failure(e.what()));
    }
    reply(MethodResult::success(done()));
  });
}

}  // namespace vg
