// What the page's sheet views (grid, editor, formula bar, sheet tabs, status bar) ask of the core, as
// registry methods, and the "workbook" event that keeps the page's mirror of the open workbook current.
//
// - Event "workbook" after every store publish, and query `getWorkbookView` for the same record: the
//   sheet list, active sheet, selection, edit in progress, messages, the active cell's display and
//   geometry, the active sheet's frozen panes, used area and grid extents, and the selection summary.
//   `paintKey` changes exactly when what `viewport` answers may have changed.
// - `viewport` {top, left, width, height}: the cells of a pixel window of the active sheet (grid_viewport.h).
// - `navigationTarget` {direction}: the data-region walk from the active cell within the grid extents.
// - `stepZoom` {direction: -1 or 1}: the zoom steps of the status bar, through the settings.
// - `commitEditAndMove` {dRow, dCol}: commitEdit, then moveActive when the edit closed; answers {closed}.
// - `clearProtectionMessage`: the status bar's end of a shown refusal.
// - `functionCatalog`, `parseFormulaForBar` {text}: the suggestions list and the formula bar's check.
//
// Core thread only. The store, the application state and the publisher must outlive the registry's use.
#pragma once

#include <string_view>

#include "core/app/app_state.h"
#include "core/charts/conditional_format.h"
#include "core/store/workbook_store.h"
#include "core/support/method_registry.h"

namespace vg {

inline constexpr std::string_view kWorkbookEvent = "workbook";

void installViewMethods(MethodRegistry& registry, WorkbookStore& store, AppState& app,
                        EventPublisher& events);

// How the grid evaluates the custom formulas of a sheet's conditional formats: through the store's engine
// and its hooks (so the trust gate applies), as the formulas of that sheet read the workbook.
CustomFormulaEvaluator customRuleEvaluator(WorkbookStore& store, const std::string& sheetId);

// The zoom after one step of the status bar's "−" (direction < 0) or "+" from `zoom`: tenths, from 0.5
// to 2.
double steppedZoom(double zoom, int direction);

}  // namespace vg
