/*
 * Turns a finished solver result into the JSON box the panel draws, keeping no state between
 * calls. Feasibility and status together choose the tone and heading, while the limit and cancel
 * flags each add a note of their own. Lines are appended in display order: figures, notes,
 * variables, violated constraints, the engine's message, and last whether the sheet was left
 * alone.
 */
#include "core/analysis/solver_panel.h"

#include <cmath>

#include "core/support/js_number.h"

namespace vg {
namespace {

std::string sixDecimals(double v) { return std::isfinite(v) ? js::toFixed(v, 6) : "\u2014"; }

}  // namespace

Json solverResultBox(const SolverResult& r, double timeBudgetMs) {
  // Both are needed: a search can converge on a point that breaks a constraint, and that must show
  // red.
  const bool converged = r.feasible && r.status == "converged";
  Json lines = Json::array();
  // Appends to lines by reference, so it must not be called once lines has been moved into the
  // returned box.
  auto line = [&lines](std::string text, const char* kind) {
    lines.push_back(Json{{"text", std::move(text)}, {"kind", kind}});
  };
  line("Objective value: " + sixDecimals(r.objectiveValue), "plain");
  line("Iterations: " + std::to_string(r.iterations), "plain");
  if (r.integerSearchTruncated)
    line(
        "Too many integer variables to check every nearby whole-number combination \u2014 they were rounded "
        "independently, so a better whole-number answer may exist.",
        "note");
  if (r.evaluationLimitReached)
    line(
        "Stopped at the 2000-recalculation work limit. The search was cut short, so this is not necessarily "
        "the "
        "best point.",
        "note");
  // Shows the budget and not the time actually taken: 10000 ms reads as 10 seconds.
  if (r.timeLimitReached)
    line("Stopped after " + js::numberToString(js::mathRound(timeBudgetMs / 1000)) +
             " seconds \u2014 this workbook recalculates too slowly to finish the search in that time. The "
             "search "
             "was cut short, so this is not necessarily the best point.",
         "note");
  if (r.cancelled) line("You cancelled this solve, so the search did not finish.", "note");
  for (const SolverVariableValue& v : r.variables) line(v.cell + " = " + js::toFixed(v.value, 6), "variable");
  for (const SolverConstraintReport& c : r.constraints) {
    if (c.satisfied) continue;
    line(c.cell + " " + c.op + " " + js::numberToString(c.value) + " \u2014 reached " +
             sixDecimals(c.achieved),
         "violated");
  }
  line(r.message, "message");
  // A cancelled run gets this line even when its point is feasible; a feasible run stopped by a
  // limit does not.
  if (!r.feasible || r.cancelled) line("Your sheet was left unchanged.", "unchanged");
  return Json{{"tone", converged    ? "green"
                       : r.feasible ? "yellow"
                                    : "red"},
              {"heading", converged    ? "Solution Found"
                          : r.feasible ? "Approximate Solution"
                                       : "No Feasible Solution"},
              {"lines", std::move(lines)}};
}

}  // namespace vg
