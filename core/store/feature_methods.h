// The workbook store's feature-record actions (charts, conditional formats, validation rules, names,
// protection, lock flags, comments, links, images) as named methods of the registry the page channel
// calls. Parameters are checked first: rows and columns are whole numbers from 0 to 2147483647, records
// pass their kind's check (feature_records.h) and must fit on the sheet, and texts stay within their
// bounds; a bad parameter is an error reply and nothing changes. Core thread only, like the store.
#pragma once

#include "core/store/workbook_store.h"
#include "core/support/method_registry.h"

namespace vg {

// Adds the methods under the actions' own names (addChart, setCellComment, unprotectSheet, ...).
void installFeatureMethods(MethodRegistry& registry, WorkbookStore& store);

}  // namespace vg
