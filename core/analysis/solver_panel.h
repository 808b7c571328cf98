// What the Solver panel shows of a result: the box's tone and heading and its lines in order, with the
// numbers written as the panel writes them (six decimals, "—" for no number).
#pragma once

#include "core/analysis/solver_engine.h"
#include "core/support/json.h"

namespace vg {

// {"tone": "green" | "yellow" | "red", "heading", "lines": [{"text", "kind"}]} where kind is "plain",
// "note", "variable", "violated", "message" or "unchanged". `timeBudgetMs` is the budget the run had.
Json solverResultBox(const SolverResult& result, double timeBudgetMs);

}  // namespace vg
