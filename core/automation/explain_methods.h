// The formula explainer over the method registry: the automation method explain_formula and the page's
// explainFormula, both answered through the hook the application publishes the explainer on, so both
// fail with "Formula explainer not loaded" while the hook is empty.
//
// Threads: core thread only, like the store.
#pragma once

#include "core/app/app_state.h"
#include "core/formula/explainer.h"
#include "core/store/workbook_store.h"
#include "core/support/method_registry.h"

namespace vg {

// The explanation as the automation API and the page receive it: {summary, steps, referencedSheets,
// functions, warnings}.
Json explanationJson(const FormulaExplanation& explanation);

// Adds the methods. The store, the app state and the hook must outlive the registry's use of them.
void installFormulaExplainerMethods(MethodRegistry& registry, WorkbookStore& store, AppState& app,
                                    const FormulaExplainerHook& hook);

}  // namespace vg
