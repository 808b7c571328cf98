// The solver's search, independent of any workbook: a penalty method built from up to three Nelder-Mead
// stages with growing weights, then a whole-number refinement over the corners next to the point found,
// then one final read at the answer. The model is seen only through an evaluate callback (a point in, the
// objective's and the constraints' numbers out).
//
// SolverSteps is the search as an explicit state object: every step() ends right after one evaluation, so
// a caller can pause between any two evaluations (the cooperative runner, solver_runner.h) and resume
// exactly there. A stop asked for through the control record never splits an evaluation: the next
// budgeted evaluation sees it, refuses, and the search winds down to its final read.
//
// Evaluations are capped at 2,000 per run (1,999 budgeted and the final read). The arithmetic runs in a
// fixed order and is built without floating-point contraction, so counts and points are reproducible.
//
// Not thread-safe; one object per run.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/analysis/solver_request.h"
#include "core/support/json.h"

namespace vg {

// What one evaluation gives: the objective's number and each constraint's, in request order (NaN for a
// cell without a number).
struct SolverEvaluation {
  double objective = 0;
  std::vector<double> constraints;
};
using SolverEvaluate = std::function<SolverEvaluation(std::span<const double> point)>;

enum class SolverStop { kNone, kCancelled, kTimeLimit };

// Written by whoever drives the steps; read at every budgeted evaluation.
struct SolverControl {
  SolverStop stop = SolverStop::kNone;
  double timeBudgetMs = 10000;
};

struct SolverProgress {
  const char* phase = "seed";  // "seed", "search", "integer-refinement" or "final-read"
  int64_t evaluations = 0;
  int64_t iterations = 0;
};

struct SolverConstraintReport {
  std::string cell;
  std::string op;
  double value = 0;
  double achieved = 0;  // NaN when the cell gave no number
  bool satisfied = false;
  double residualViolation = 0;  // infinite when achieved is not finite
};

// The runner's figures of a cooperative run.
struct SolverCooperativeReport {
  double sliceMs = 25;
  double timeBudgetMs = 10000;
  int64_t maxEvaluations = SolverLimits::maxEvaluations;
  int64_t yields = 0;
  double longestBlockMs = 0;
  double elapsedMs = 0;
};

struct SolverVariableValue {
  std::string cell;
  double value = 0;
};

struct SolverResult {
  std::string status;  // "cancelled", "time-limit", "converged" or "max-iterations"
  double objectiveValue = 0;
  int64_t iterations = 0;
  int64_t evaluations = 0;
  bool evaluationLimitReached = false;
  bool timeLimitReached = false;
  bool cancelled = false;
  bool integerSearchTruncated = false;
  std::vector<SolverVariableValue> variables;
  std::vector<SolverConstraintReport> constraints;
  bool feasible = false;
  std::string message;
  std::optional<SolverCooperativeReport> cooperative;
};

// The result record in its fixed member order; numbers that are not finite become null.
Json solverResultToJson(const SolverResult& result);

class SolverSteps {
 public:
  // `start` holds one number per variable; another length throws SolverRequestError. `control` must
  // outlive the object.
  SolverSteps(SolverRequest request, SolverEvaluate evaluate, std::vector<double> start,
              SolverControl& control);
  ~SolverSteps();
  SolverSteps(const SolverSteps&) = delete;
  SolverSteps& operator=(const SolverSteps&) = delete;

  // Runs to the end of the next evaluation and answers its progress, or none once the run has finished
  // (then result() holds the answer). An error thrown by evaluate leaves this call unchanged.
  std::optional<SolverProgress> step();
  bool finished() const;
  // The answer (cooperative figures empty); only once finished.
  const SolverResult& result() const;

 private:
  struct State;
  std::unique_ptr<State> s_;
};

}  // namespace vg
