// The formula explainer: a short plain-language account of a formula (a one-line summary, steps, the
// sheets and functions it names, warnings). It reads the text with a few patterns instead of parsing it,
// so it also explains text that does not parse. The application publishes it at start as the module
// object `formulaExplainerModule`, which the explainer dialog and the explain_formula automation method
// reach through the hook the application keeps it in. Pure; callable from any thread.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace vg {

struct FormulaExplanation {
  std::string summary;                        // one sentence
  std::vector<std::string> steps;             // sentences, in a fixed order
  std::vector<std::string> referencedSheets;  // each once, in order of first appearance
  std::vector<std::string> functions;         // upper-cased, in order of appearance, repeats kept
  std::vector<std::string> warnings;          // zero to two sentences
};

// Explains a formula given with or without its leading "=".
FormulaExplanation explainFormula(std::string_view formula);

// The explainer as the application publishes it: a fixed object with the one member explainFormula.
struct FormulaExplainerModule {
  FormulaExplanation (*explainFormula)(std::string_view formula);
};

inline constexpr FormulaExplainerModule formulaExplainerModule{&explainFormula};

// Where the application keeps the published explainer (the global hook "__vx_formula_explainer__"):
// empty until start-up publishes it. Core thread only.
class FormulaExplainerHook {
 public:
  void publish(const FormulaExplainerModule* module) { module_ = module; }
  // The explainer, or null while none is published.
  const FormulaExplainerModule* get() const { return module_; }

 private:
  const FormulaExplainerModule* module_ = nullptr;
};

}  // namespace vg
