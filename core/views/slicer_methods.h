// What the slicer panels over the grid ask of the core, as registry methods, and the "slicers" event that
// keeps the page's list of panels current.
//
// - The store's slicer actions by their names: `createSlicerForActiveColumn` (answers {id}), `addSlicer`
//   {slicer}, `removeSlicer`, `updateSlicerSelection` {id, selectedValues}, `toggleSlicerValue` {id, value},
//   `selectAllSlicerValues`, `clearAllSlicerValues`, `refreshSlicerValues` {id}, `updateSlicerPosition`
//   {id, x, y, width, height} (each optional), `applySlicerFilters`; and `clickSlicerValue` {id, value}, a
//   panel's value button (panelSelection). Each marks the workbook modified when it changed the list.
// - Event "slicers" and query `getSlicerView`: the panels of the active sheet's slicers (records that pass
//   the record check), each with its label, place, size, checked accent colour, counts, footer text and
//   column letters; no value lists.
// - `slicerValues` {id, search, offset, limit}: one window of a panel's values (those containing the search
//   text, compared lower-cased as plain text) with their check marks, and how many match in all.
//
// Core thread only. The store, the application state and the publisher must outlive the registry's use.
#pragma once

#include <string_view>

#include "core/app/app_state.h"
#include "core/store/workbook_store.h"
#include "core/support/method_registry.h"

namespace vg {

inline constexpr std::string_view kSlicersEvent = "slicers";
// A values window holds at most this many values.
inline constexpr int64_t kMaxSlicerWindow = 1'000;

void installSlicerMethods(MethodRegistry& registry, WorkbookStore& store, AppState& app,
                          EventPublisher& events);

}  // namespace vg
