// Drives the solver's steps in short time slices so the core thread stays free for the window and the
// automation API: after each evaluation it checks the slice clock, and when the slice is spent (or a stop
// was set) it calls `beforeYield`, pauses through `yieldControl`, calls `onResume` and starts the next
// slice. A cancelled token stops the search as "cancelled", the spent time budget as "time-limit"; either
// way the search winds down to its final read and answers. An error thrown by evaluate or a hook ends the
// run with that error.
//
// Core thread only (the pause resumes on the core thread).
#pragma once

#include <exception>
#include <functional>
#include <memory>
#include <vector>

#include "core/analysis/solver_engine.h"

namespace vg {

class Clock;
class Scheduler;

// Stands for an abort signal: whoever holds it may cancel the run it was given to.
struct SolverCancelToken {
  bool aborted = false;
};

struct SolverPolicy {
  double sliceMs = 25;
  double timeBudgetMs = 10000;
};

struct SolverRuntime {
  SolverPolicy policy;
  // Durations come from its monotonic reading. Required.
  const Clock* clock = nullptr;
  // Pauses, then calls the continuation (on the core thread). Required; see pauseThrough.
  std::function<void(std::function<void()> resume)> yieldControl;
  std::shared_ptr<SolverCancelToken> signal;
  // Each is called with the progress of the step that ends the slice.
  std::function<void(const SolverProgress&)> beforeYield;
  std::function<void(const SolverProgress&)> onResume;
};

// A pause that lets everything already waiting on the core thread run first.
std::function<void(std::function<void()>)> pauseThrough(Scheduler& scheduler);

// Called once: with the result (error null), or with the error that ended the run.
using SolverDone = std::function<void(SolverResult result, std::exception_ptr error)>;

// Starts the run; `done` may be called before this returns (a pause that resumes at once, or an error).
// The request's start-length fault (SolverRequestError) is thrown here, before anything runs.
void runSolverCooperatively(SolverRequest request, SolverEvaluate evaluate, std::vector<double> start,
                            SolverRuntime runtime, SolverDone done);

}  // namespace vg
