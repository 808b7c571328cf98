#include "core/analysis/solver_runner.h"

#include <algorithm>

#include "core/support/clock.h"
#include "core/support/scheduler.h"

namespace vg {
namespace {

class CooperativeRun : public std::enable_shared_from_this<CooperativeRun> {
 public:
  CooperativeRun(SolverRequest request, SolverEvaluate evaluate, std::vector<double> start,
                 SolverRuntime runtime, SolverDone done)
      : control_{SolverStop::kNone, runtime.policy.timeBudgetMs},
        steps_(std::move(request), std::move(evaluate), std::move(start), control_),
        runtime_(std::move(runtime)),
        done_(std::move(done)) {
    start_ = sliceStart_ = now();
  }

  // Steps until the run pauses for real (the continuation comes back later) or ends. A pause whose
  // continuation runs before yieldControl returns is taken up here, in the loop, not by recursion.
  void run() {
    try {
      for (;;) {
        if (control_.stop == SolverStop::kNone) {
          if (runtime_.signal && runtime_.signal->aborted) {
            control_.stop = SolverStop::kCancelled;
          } else if (now() - start_ >= runtime_.policy.timeBudgetMs) {
            control_.stop = SolverStop::kTimeLimit;
          }
        }
        std::optional<SolverProgress> progress = steps_.step();
        if (!progress) {
          longest_ = std::max(longest_, now() - sliceStart_);
          SolverResult result = steps_.result();
          result.cooperative = SolverCooperativeReport{runtime_.policy.sliceMs,
                                                       runtime_.policy.timeBudgetMs,
                                                       SolverLimits::maxEvaluations,
                                                       yields_,
                                                       longest_,
                                                       now() - start_};
          finish(std::move(result), nullptr);
          return;
        }
        if (control_.stop == SolverStop::kNone && now() - sliceStart_ < runtime_.policy.sliceMs) continue;
        paused_ = *progress;
        if (runtime_.beforeYield) runtime_.beforeYield(paused_);
        longest_ = std::max(longest_, now() - sliceStart_);
        ++yields_;
        inPause_ = true;
        resumedEarly_ = false;
        runtime_.yieldControl([self = shared_from_this()] { self->resume(); });
        inPause_ = false;
        if (!resumedEarly_) return;
        afterPause();
      }
    } catch (...) {
      finish({}, std::current_exception());
    }
  }

 private:
  void resume() {
    if (finished_) return;
    if (inPause_) {
      resumedEarly_ = true;
      return;
    }
    try {
      afterPause();
    } catch (...) {
      finish({}, std::current_exception());
      return;
    }
    run();
  }

  void afterPause() {
    if (runtime_.onResume) runtime_.onResume(paused_);
    sliceStart_ = now();
  }

  void finish(SolverResult result, std::exception_ptr error) {
    if (finished_) return;
    finished_ = true;
    done_(std::move(result), error);
  }

  double now() const { return runtime_.clock->monotonicMs(); }

  SolverControl control_;
  SolverSteps steps_;
  SolverRuntime runtime_;
  SolverDone done_;
  double start_ = 0, sliceStart_ = 0, longest_ = 0;
  int64_t yields_ = 0;
  SolverProgress paused_;
  bool inPause_ = false, resumedEarly_ = false, finished_ = false;
};

}  // namespace

std::function<void(std::function<void()>)> pauseThrough(Scheduler& scheduler) {
  return [&scheduler](std::function<void()> resume) { scheduler.post(std::move(resume)); };
}

void runSolverCooperatively(SolverRequest request, SolverEvaluate evaluate, std::vector<double> start,
                            SolverRuntime runtime, SolverDone done) {
  auto run = std::make_shared<CooperativeRun>(std::move(request), std::move(evaluate), std::move(start),
                                              std::move(runtime), std::move(done));
  run->run();
}

}  // namespace vg
