#include "core/automation/explain_methods.h"

#include <stdexcept>

#include "core/automation/api_method_frame.h"

namespace vg {

namespace {

const FormulaExplainerModule& explainerOf(const FormulaExplainerHook& hook) {
  const FormulaExplainerModule* module = hook.get();
  if (!module) throw std::runtime_error("Formula explainer not loaded");
  return *module;
}

// The formula of the active cell, or the empty text when it holds none.
std::string activeCellFormula(const WorkbookStore& store) {
  const WorkbookState& s = store.state();
  const CellAddress at = s.selection.active;
  const Cell* cell =
      s.activeSheet()->cells.find(packKey(static_cast<uint32_t>(at.row), static_cast<uint32_t>(at.col)));
  return cell && cell->formula() ? *cell->formula() : std::string();
}

}  // namespace

Json explanationJson(const FormulaExplanation& e) {
  Json out = Json::object();
  out["summary"] = e.summary;
  out["steps"] = e.steps;
  out["referencedSheets"] = e.referencedSheets;
  out["functions"] = e.functions;
  out["warnings"] = e.warnings;
  return out;
}

void installFormulaExplainerMethods(MethodRegistry& registry, WorkbookStore& store, AppState& app,
                                    const FormulaExplainerHook& hook) {
  api::Installer in(registry, store, app);
  const FormulaExplainerHook* h = &hook;
  const WorkbookStore* st = &store;
  // A `formula` that is not a text explains the active cell's formula.
  in.read("explain_formula", [h, st](const Json& p) {
    const FormulaExplainerModule& explainer = explainerOf(*h);
    const Json& formula = api::member(p, "formula");
    const std::string text = formula.is_string() ? formula.get<std::string>() : activeCellFormula(*st);
    return explanationJson(explainer.explainFormula(text));
  });
  registry.add("explainFormula", [h](const Json& p) {
    const FormulaExplainerModule& explainer = explainerOf(*h);
    const Json& formula = api::member(p, "formula");
    if (!formula.is_string()) throw std::invalid_argument("formula must be a text");
    return MethodResult::success(explanationJson(explainer.explainFormula(formula.get<std::string>())));
  });
}

}  // namespace vg
