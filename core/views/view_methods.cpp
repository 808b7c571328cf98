/*
 * Gathers the store's state into one JSON record, sent after each store publish and also given on
 * request, and registers the calls that paint, navigate, zoom, commit edits and check formulas.
 * One WorkbookViewCache is shared by the subscription and the handlers, so what one computes
 * serves the next. Its extents are keyed by sheet and generation counter, while the selection
 * summary depends on the caller saying whether it is stale. Bad parameters surface either as
 * std::invalid_argument from the helpers or as a failure result from the handler.
 */
#include "core/views/view_methods.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <stdexcept>
#include <string>

#include "core/charts/conditional_paint.h"
#include "core/charts/sparkline.h"
#include "core/formula/function_catalog.h"
#include "core/formula/parser.h"
#include "core/model/addressing.h"
#include "core/model/sheet_protection.h"
#include "core/model/style_table.h"
#include "core/rules/validation_service.h"
#include "core/support/js_number.h"
#include "core/views/grid_viewport.h"
#include "core/views/navigation.h"

namespace vg {
namespace {

// The formula bar checks what the user is typing; longer texts are reported as not parsing.
constexpr std::size_t kMaxCheckedFormulaBytes = 64 * 1024;

// An absent member and an explicit null look the same to callers. The result refers into params or
// to the static null, so params must outlive it.
const Json& member(const Json& params, const char* name) {
  static const Json kNull;
  if (!params.is_object()) return kNull;
  auto it = params.find(name);
  return it == params.end() ? kNull : *it;
}

// Only a missing or null member takes the fallback; a wrong type throws instead. NaN and
// infinities are refused before they can enter pixel arithmetic, but negative numbers pass.
double number(const Json& params, const char* name, double fallback) {
  const Json& v = member(params, name);
  if (v.is_null()) return fallback;
  if (!v.is_number()) throw std::invalid_argument(std::string(name) + " must be a number");
  const double d = v.get<double>();
  if (!std::isfinite(d)) throw std::invalid_argument(std::string(name) + " must be a finite number");
  return d;
}

Json addressJson(const CellAddress& a) { return Json{{"row", a.row}, {"col", a.col}}; }

// The raw value as a screen reader hears it: numbers unformatted, the empty text for nothing.
std::string spokenValue(const Cell* cell) {
  // A cell without a record is spoken like one whose value is neither number, boolean nor text: as
  // the empty text.
  if (!cell) return {};
  const CellValue& v = cell->shownValue();
  if (const double* n = v.ifNumber()) return js::numberToString(*n);
  if (const bool* b = v.ifBool()) return *b ? "true" : "false";
  if (const std::string* s = v.ifText()) return *s;
  return {};
}

// Keeps the per-sheet numbers that cost a walk of the cells (used area, extents) and the selection
// summary, recomputed only when what they read has been published anew.
class WorkbookViewCache {
 public:
  // Holds one sheet at a time, so going back and forth between two sheets recomputes at each
  // switch.
  struct Extents {
    std::string sheetId;
    // The largest value marks extents that were never computed.
    uint64_t sheetsGeneration = ~uint64_t(0);
    int32_t maxRow = 0;
    int32_t maxCol = 0;
    GridExtents grid;
  };

  // Both parts of the key are needed: the generation is shared by all sheets, so on its own it
  // would hand a newly activated sheet the numbers of the one before. The reference is to a member
  // that the next call may overwrite.
  const Extents& extents(const WorkbookState& state, const Sheet& sheet) {
    if (extents_.sheetId != sheet.id || extents_.sheetsGeneration != state.sheetsGeneration) {
      extents_.sheetId = sheet.id;
      extents_.sheetsGeneration = state.sheetsGeneration;
      extents_.maxRow = maxUsedRow(sheet);
      extents_.maxCol = maxUsedColumn(sheet);
      // Derived from the two numbers just set, so it must come after them.
      extents_.grid = gridExtentsOf(extents_.maxRow, extents_.maxCol);
    }
    return extents_;
  }

  // The sheets' validation rules as the grid's marks read them.
  ValidationRuleCache& rules() { return rules_; }
  // The sheets' conditional formats as the grid paints them.
  ConditionalPaintCache& conditional() { return conditional_; }
  // The drawings of the in-cell charts last painted.
  SparklineCache& sparklines() { return sparklines_; }

  // The summary carries no key of its own. Passing stale as false after the cells, the selection
  // or the active sheet changed would return the old figures; the first call computes in any case.
  const SelectionSummary& summary(const WorkbookState& state, bool stale) {
    if (stale || !summaryValid_) {
      summary_ = state.selectionSummary();
      summaryValid_ = true;
    }
    return summary_;
  }

 private:
  Extents extents_;
  ValidationRuleCache rules_;
  ConditionalPaintCache conditional_;
  SparklineCache sparklines_;
  SelectionSummary summary_;
  bool summaryValid_ = false;
};

// Changes exactly when what `viewport` answers for the active sheet may have changed.
std::string paintKeyOf(const WorkbookState& state, const Sheet& sheet) {
  // For sheet "s1" at sheets generation 12 and styles generation 3 the key is "s1:12:3". Editing
  // state is not part of it, so opening an edit does not by itself alter the key. Anything new
  // that affects what is painted must raise one of these counters or join the key.
  return sheet.id + ":" + std::to_string(state.sheetsGeneration) + ":" + std::to_string(state.stylesGeneration);
}

// Needs an active sheet, as the pointer is used untested. summaryStale concerns the selection
// summary alone; the rest is read from the state each time.
Json workbookView(WorkbookStore& store, WorkbookViewCache& cache, bool summaryStale) {
  const WorkbookState& state = store.state();
  const Sheet& sheet = *state.activeSheet();
  LayoutCache& layout = store.layoutCache();
  const auto& ext = cache.extents(state, sheet);

  Json sheets = Json::array();
  for (const Sheet& s : state.sheets) {
    Json entry{{"id", s.id}, {"name", s.name}};
    // Left out when unset, unlike the messages further down, which are sent as null.
    if (s.tabColor) entry["tabColor"] = *s.tabColor;
    sheets.push_back(std::move(entry));
  }
  Json hidden = Json::array();
  // The sheet list above is not filtered by these ids; they go out beside it.
  for (const std::string& id : state.hiddenSheetIds) hidden.push_back(id);

  Json ranges = Json::array();
  for (const CellRange& r : state.selection.ranges) {
    ranges.push_back(Json{{"start", addressJson(r.start)}, {"end", addressJson(r.end)}});
  }
  const CellAddress active = state.selection.active;
  // Negative counts become 0 before they serve as indexes below. With two frozen rows, frozenTop
  // is the top of row 2, the edge just under rows 0 and 1.
  const int32_t frozenRows = std::max(sheet.frozenRows, 0), frozenCols = std::max(sheet.frozenCols, 0);
  Json sheetView{{"protected", isSheetProtected(sheet)},
                 {"frozenRows", frozenRows},
                 {"frozenCols", frozenCols},
                 {"frozenTop", layout.rowTop(sheet, frozenRows)},
                 {"frozenLeft", layout.columnLeft(sheet, frozenCols)},
                 {"maxUsedRow", ext.maxRow},
                 {"maxUsedCol", ext.maxCol},
                 {"rowExtent", ext.grid.rows},
                 {"colExtent", ext.grid.cols},
                 {"empty", sheet.cells.empty()}};
  // Absent when the sheet has no filter column, so a reader must test for the key and not for a
  // number.
  if (sheet.filterColumn) sheetView["filterColumn"] = *sheet.filterColumn;

  const SelectionSummary& sum = cache.summary(state, summaryStale);
  Json out = Json::object();
  out["paintKey"] = paintKeyOf(state, sheet);
  out["sheets"] = std::move(sheets);
  out["hiddenSheetIds"] = std::move(hidden);
  out["activeSheetId"] = sheet.id;
  out["selection"] = Json{{"active", addressJson(active)}, {"ranges", std::move(ranges)}};
  out["isEditing"] = state.isEditing;
  out["editValue"] = state.editValue;
  // Display and value differ for a formula: the display of =1/0 is the formula as typed, while the
  // value comes from what the cell shows.
  out["activeCellDisplay"] = state.activeCellDisplay();
  out["activeCellValue"] = spokenValue(state.activeCell());
  const Cell* activeCell = state.activeCell();
  // Null both when the cell has no record and when its record has no comment.
  out["activeCellComment"] = activeCell && activeCell->comment() ? Json(*activeCell->comment()) : Json();
  out["lastValidationWarning"] = state.lastValidationWarning ? Json(*state.lastValidationWarning) : Json();
  out["protectionMessage"] = state.protectionMessage ? Json(*state.protectionMessage) : Json();
  out["formatPainterActive"] = state.formatPainterActive;
  out["showPrintPreview"] = state.showPrintPreview;
  // The toolbar shows the active cell's own style; the ribbon's undo and redo follow the history.
  const Cell* activeRecord = state.activeCell();
  // A cell without a record has no style index to look up, so its style goes out as null.
  const std::optional<CellStyle> activeStyle =
      activeRecord ? styleAt(state.styles, activeRecord->styleIndex()) : std::nullopt;
  out["activeStyle"] = activeStyle ? styleToJson(*activeStyle) : Json();
  out["canUndo"] = store.canUndo();
  out["canRedo"] = store.canRedo();
  out["sheet"] = std::move(sheetView);
  // Measured from the sheet's origin; no scroll position enters here.
  out["activeRect"] = Json{{"top", layout.rowTop(sheet, active.row)},
                           {"left", layout.columnLeft(sheet, active.col)},
                           {"width", getColumnWidth(sheet, active.col)},
                           {"height", getRowHeight(sheet, active.row)}};
  out["summary"] = Json{{"sum", sum.sum}, {"avg", sum.avg},     {"min", sum.min},
                        {"max", sum.max}, {"count", sum.count}, {"numCount", sum.numCount}};
  return out;
}

}  // namespace

// The closure copies the sheet id but refers to the store, so the store must outlive it.
CustomFormulaEvaluator customRuleEvaluator(WorkbookStore& store, const std::string& sheetId) {
  return [&store, sheetId](std::string_view formula) {
    try {
      return store.evaluateInSheet(formula, sheetId).value;
    } catch (const std::exception&) {
      // A formula that throws becomes an error value, so one bad rule does not stop the painting
      // of the whole viewport.
      return CellValue(err::kError);
    }
  };
}

// Rounding after the step brings odd zooms back to tenths and keeps binary fractions from adding
// up: 0.55 up is 0.65, times ten 6.5, rounded 7, so 0.7. Any direction that is not negative, 0
// included, steps up.
double steppedZoom(double zoom, int direction) {
  if (direction < 0) return std::max(0.5, js::mathRound((zoom - 0.1) * 10) / 10);
  return std::min(2.0, js::mathRound((zoom + 0.1) * 10) / 10);
}

void installViewMethods(MethodRegistry& registry, WorkbookStore& store, AppState& app,
                        EventPublisher& events) {
  // Held by the subscription and the handlers together, so it lives as long as any of them.
  auto cache = std::make_shared<WorkbookViewCache>();
  WorkbookStore* s = &store;
  store.subscribe([s, cache, &events](const WorkbookState&, const StoreChange& change) {
    // These three are what the summary reads: the cells, the selection and the sheet it lies on. A
    // publish with none of them, such as one for a message, reuses the last summary.
    const bool stale =
        change.has(kFieldSheets) || change.has(kFieldSelection) || change.has(kFieldActiveSheet);
    events.publish(kWorkbookEvent, workbookView(*s, *cache, stale));
  });

  // A query cannot tell what has changed since the last summary, so it asks for a fresh one.
  registry.add("getWorkbookView",
               [s, cache](const Json&) { return MethodResult::success(workbookView(*s, *cache, true)); });

  // Members left out fall back to a window of 800 by 600 pixels at the sheet's origin.
  registry.add("viewport", [s, cache](const Json& p) {
    const WorkbookState& state = s->state();
    const Sheet& sheet = *state.activeSheet();
    ViewportWindow window{number(p, "top", 0), number(p, "left", 0), number(p, "width", 800),
                          number(p, "height", 600)};
    // Must run before buildViewport, which reads the prepared formats through a pointer. Both
    // generations are passed so that custom formulas are evaluated again only after the workbook
    // changed, not for each scrolled window.
    const ConditionalPaint& formats = cache->conditional().prepare(
        sheet, state.sheetGeneration(sheet.id), state.sheetsGeneration, customRuleEvaluator(*s, sheet.id));
    Json out = buildViewport(sheet, state.styles, s->layoutCache(), cache->extents(state, sheet).grid, window,
                             &cache->rules(), state.sheetGeneration(sheet.id), &formats, &cache->sparklines());
    out["sheetId"] = sheet.id;
    // Which state of the workbook the reply shows, so the page can use one it asked for early.
    out["paintKey"] = paintKeyOf(state, sheet);
    return MethodResult::success(std::move(out));
  });

  registry.add("navigationTarget", [s, cache](const Json& p) {
    const Json& dir = member(p, "direction");
    const auto direction = dir.is_string() ? navDirectionFrom(dir.get<std::string>()) : std::nullopt;
    if (!direction) return MethodResult::failure("direction must be up, down, left or right");
    const WorkbookState& state = s->state();
    const Sheet& sheet = *state.activeSheet();
    const GridExtents grid = cache->extents(state, sheet).grid;
    // The extents are counts and the walk takes last indexes, hence the minus one: 100 rows make
    // 99 the last. This only answers the target; the selection does not move.
    const CellAddress target = navigationTarget(
        state.selection.active, *direction, grid.rows - 1, grid.cols - 1,
        [&sheet](int32_t row, int32_t col) { return isFilledForNavigation(sheet, row, col); });
    return MethodResult::success(addressJson(target));
  });

  registry.add("stepZoom", [a = &app](const Json& p) {
    const Json& dir = member(p, "direction");
    // Exactly 1 or -1; the test against 0 further down relies on nothing else getting through.
    if (!dir.is_number() || (dir.get<double>() != 1 && dir.get<double>() != -1)) {
      return MethodResult::failure("direction must be -1 or 1");
    }
    const Json& current = a->settings().contains("zoom") ? a->settings()["zoom"] : Json();
    // A zoom that is missing from the settings or is no number counts as 1.
    const double zoom = current.is_number() ? current.get<double>() : 1.0;
    const double next = steppedZoom(zoom, dir.get<double>() < 0 ? -1 : 1);
    // The settings may refuse the value, and their complaint then becomes the failure text.
    // Otherwise the reply is the new zoom itself.
    if (auto complaint = a->updateSettings(Json{{"zoom", next}})) return MethodResult::failure(*complaint);
    return MethodResult::success(next);
  });

  // The editors' Enter, Tab and click-away: commit, and only when the edit closed (a "stop" rule keeps it
  // open) move the active cell. One call, so keys typed right after land on the cell moved to.
  registry.add("commitEditAndMove", [s](const Json& p) {
    const auto step = [&p](const char* name) {
      const Json& v = member(p, name);
      if (v.is_null()) return 0;
      // The limits are tested on the 64-bit value, which keeps the later cast to int within range.
      // A fraction or a text throws, and an absent step is 0.
      if (!v.is_number_integer() || v.get<int64_t>() < -1'000'000 || v.get<int64_t>() > 1'000'000) {
        throw std::invalid_argument(std::string(name) + " must be a whole number of cells");
      }
      return static_cast<int>(v.get<int64_t>());
    };
    // Both steps are read before the commit, so a bad one throws while the edit is still open and
    // nothing has been written.
    const int dRow = step("dRow"), dCol = step("dCol");
    const bool wasEditing = s->state().isEditing;
    s->commitEdit();
    // With no edit in progress beforehand this is false, so the call neither reports a closed edit
    // nor moves.
    const bool closed = wasEditing && !s->state().isEditing;
    // A call without a step leaves the selection alone, since moving by zero could still collapse
    // a selected range.
    if (closed && (dRow != 0 || dCol != 0)) s->moveActive(dRow, dCol, false);
    return MethodResult::success(Json{{"closed", closed}});
  });

  registry.add("clearProtectionMessage", [s](const Json&) {
    s->clearProtectionMessage();
    return MethodResult::success();
  });

  registry.add("functionCatalog", [](const Json&) {
    Json out = Json::array();
    for (const CatalogEntry& e : functionCatalog()) {
      out.push_back(Json{{"name", e.name}, {"args", e.args}, {"desc", e.desc}});
    }
    return MethodResult::success(std::move(out));
  });

  registry.add("parseFormulaForBar", [](const Json& p) {
    const Json& text = member(p, "text");
    if (!text.is_string()) return MethodResult::failure("text must be a text");
    const std::string& t = text.get_ref<const std::string&>();
    // Too long a text is a normal reply of false, like one that does not parse; only a missing or
    // non-text member is a failure.
    if (t.size() > kMaxCheckedFormulaBytes) return MethodResult::success(false);
    try {
      // Just whether this throws matters; the parsed result is dropped.
      parseFormulaUncached(t);
      return MethodResult::success(true);
    } catch (const std::exception&) {
      return MethodResult::success(false);
    }
  });
}

}  // namespace vg
