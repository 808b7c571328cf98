// The commands of the ribbon, the format toolbar, the window's shortcuts and the Cell Styles dialog
// that act on both the workbook and the application state, as registry methods:
//
// - `toggleFreezePanes`: unfreezes a sheet with frozen rows or columns, else freezes the rows above and
//   the columns left of the active cell; a change marks the workbook unsaved.
// - `fillDown`, `fillRight`: WorkbookStore::fillDown/fillRight, then the workbook is marked unsaved when a
//   fill was tried; a fill that is too large is an error reply and changes nothing.
// - `autoSum`: WorkbookStore::autoSum, marking the workbook unsaved when it wrote; answers whether it did.
// - `closeFirstOpenDialog`: AppState::closeFirstOpenDialog; answers the flag closed or null.
// - `numberFormatPresets`: the toolbar's [{label, format}].
// - `getCustomCellStyles`, `addCustomCellStyle` {name}, `deleteCustomCellStyle` {name},
//   `builtInCellStyleGroups`: the Cell Styles dialog's lists (custom_cell_styles.h). Adding copies the
//   active cell's style (an empty style when it has none); the reply is the new list, or {error}.
//
// Core thread only. The store, the state and the key-value store (may be null) must outlive the use.
#pragma once

#include "core/app/app_state.h"
#include "core/store/workbook_store.h"
#include "core/support/method_registry.h"

namespace vg {

class KeyValueStore;

void installWorkbookCommands(MethodRegistry& registry, WorkbookStore& store, AppState& app,
                             KeyValueStore* storage);

}  // namespace vg
