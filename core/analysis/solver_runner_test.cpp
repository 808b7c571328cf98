// The cooperative runner with a fake clock and the manual scheduler: where it pauses, the hook order
// around each pause, stops by token and by time, and errors from hooks and from the model.
#include "core/analysis/solver_runner.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "core/support/manual_scheduler.h"

namespace vg {
namespace {

SolverRequest quadratic(int64_t maxIterations = 500) {
  SolverRequest r;
  r.objective = {"Z1", "minimize", std::nullopt};
  r.variables = {{"A1", std::nullopt, std::nullopt, std::nullopt},
                 {"A2", std::nullopt, std::nullopt, std::nullopt}};
  r.maxIterations = maxIterations;
  return r;
}

struct Harness {
  FakeClock clock{1000};
  ManualScheduler scheduler{clock};
  double msPerEvaluation = 10;
  std::vector<std::string> log;
  std::optional<SolverResult> result;
  std::exception_ptr error;
  int64_t evaluations = 0;

  SolverEvaluate model() {
    return [this](std::span<const double> x) {
      ++evaluations;
      clock.advance(msPerEvaluation);
      return SolverEvaluation{(x[0] - 3) * (x[0] - 3) + (x[1] + 1) * (x[1] + 1), {}};
    };
  }
  SolverRuntime runtime() {
    SolverRuntime rt;
    rt.clock = &clock;
    rt.yieldControl = [this](std::function<void()> resume) {
      log.push_back("pause");
      scheduler.post(std::move(resume));
    };
    return rt;
  }
  void start(SolverRequest r, SolverRuntime rt) {
    runSolverCooperatively(std::move(r), model(), {0, 0}, std::move(rt),
                           [this](SolverResult res, std::exception_ptr e) {
                             if (e)
                               error = e;
                             else
                               result = std::move(res);
                           });
    scheduler.runReady();
  }
};

std::string what(std::exception_ptr e) {
  try {
    std::rethrow_exception(e);
  } catch (const std::exception& x) {
    return x.what();
  }
}

TEST(SolverRunner, PausesEverySliceWithHooksAroundEachPause) {
  Harness h;
  SolverRuntime rt = h.runtime();
  std::vector<double> pausedAt;
  std::vector<int64_t> before, after;
  rt.beforeYield = [&](const SolverProgress& p) {
    h.log.push_back("before");
    pausedAt.push_back(h.clock.monotonicMs());
    before.push_back(p.evaluations);
  };
  rt.onResume = [&](const SolverProgress& p) {
    h.log.push_back("resume");
    after.push_back(p.evaluations);
  };
  h.start(quadratic(), rt);
  ASSERT_TRUE(h.result);
  // Three 10 ms evaluations fill a 25 ms slice: a pause after every third evaluation, never later.
  ASSERT_FALSE(pausedAt.empty());
  double last = 1000;
  for (double at : pausedAt) {
    EXPECT_EQ(at - last, 30);
    last = at;
  }
  EXPECT_EQ(before, after);  // both hooks see the record of the step that ended the slice
  for (size_t i = 0; i + 2 < h.log.size(); i += 3) {
    EXPECT_EQ(h.log[i], "before");
    EXPECT_EQ(h.log[i + 1], "pause");
    EXPECT_EQ(h.log[i + 2], "resume");
  }
  const SolverCooperativeReport& c = *h.result->cooperative;
  EXPECT_EQ(c.yields, static_cast<int64_t>(pausedAt.size()));
  EXPECT_EQ(c.longestBlockMs, 30);
  EXPECT_EQ(c.elapsedMs, h.evaluations * 10.0);
  EXPECT_EQ(c.sliceMs, 25);
  EXPECT_EQ(c.timeBudgetMs, 10000);
  EXPECT_EQ(c.maxEvaluations, 2000);
  EXPECT_EQ(h.result->status, "converged");
  EXPECT_NEAR(h.result->variables[0].value, 3, 1e-4);
  const Json json = solverResultToJson(*h.result)["cooperative"];
  EXPECT_EQ(stringify(json["policy"]), R"({"sliceMs":25,"timeBudgetMs":10000,"maxEvaluations":2000})");
}

TEST(SolverRunner, ALongEvaluationIsReportedAsTheLongestBlock) {
  Harness h;
  h.msPerEvaluation = 70;
  h.start(quadratic(1), h.runtime());
  ASSERT_TRUE(h.result);
  EXPECT_EQ(h.result->cooperative->longestBlockMs, 70);
  EXPECT_EQ(h.result->cooperative->yields, h.evaluations);  // every evaluation ends a slice
}

TEST(SolverRunner, TimeBudgetStopsTheSearch) {
  Harness h;
  SolverRuntime rt = h.runtime();
  rt.policy = {25, 200};
  SolverRequest r = quadratic(5000);
  r.tolerance = 1e-15;
  h.start(r, rt);
  ASSERT_TRUE(h.result);
  EXPECT_EQ(h.result->status, "time-limit");
  EXPECT_TRUE(h.result->timeLimitReached);
  // 20 evaluations spend the 200 ms; the final read makes 21.
  EXPECT_EQ(h.result->evaluations, 21);
  EXPECT_EQ(h.result->message.rfind("Stopped at the 200 ms solve time limit after ", 0), 0u);
  EXPECT_EQ(h.result->cooperative->timeBudgetMs, 200);
}

TEST(SolverRunner, AbortBeforeTheStartStillReadsOnce) {
  Harness h;
  auto token = std::make_shared<SolverCancelToken>();
  token->aborted = true;
  SolverRuntime rt = h.runtime();
  rt.signal = token;
  h.start(quadratic(), rt);
  ASSERT_TRUE(h.result);
  EXPECT_EQ(h.result->status, "cancelled");
  EXPECT_EQ(h.result->iterations, 0);
  EXPECT_EQ(h.result->evaluations, 1);
  EXPECT_EQ(h.result->cooperative->yields, 1);  // the stop makes the final read's step end its slice
  EXPECT_EQ(h.result->message,
            "Cancelled after 0 iterations (1 evaluations), so the search did not finish. The result "
            "satisfies every "
            "constraint but may not be optimal.");
}

TEST(SolverRunner, CancelDuringAPause) {
  Harness h;
  auto token = std::make_shared<SolverCancelToken>();
  SolverRuntime rt = h.runtime();
  rt.signal = token;
  rt.beforeYield = [&](const SolverProgress&) { token->aborted = true; };
  h.start(quadratic(), rt);
  ASSERT_TRUE(h.result);
  EXPECT_EQ(h.result->status, "cancelled");
  EXPECT_EQ(h.result->evaluations, 4);  // one slice of three, then the final read
}

TEST(SolverRunner, ErrorsEndTheRun) {
  const struct {
    const char* what;
    bool inBefore, inResume, inModel;
  } rows[] = {{"beforeYield", true, false, false},
              {"onResume", false, true, false},
              {"evaluate", false, false, true}};
  for (const auto& row : rows) {
    Harness h;
    SolverRuntime rt = h.runtime();
    if (row.inBefore) rt.beforeYield = [](const SolverProgress&) { throw std::runtime_error("hook failed"); };
    if (row.inResume) rt.onResume = [](const SolverProgress&) { throw std::runtime_error("hook failed"); };
    SolverEvaluate model = h.model();
    if (row.inModel)
      model = [&h](std::span<const double>) -> SolverEvaluation {
        if (++h.evaluations == 5) throw std::runtime_error("hook failed");
        return {0, {}};
      };
    runSolverCooperatively(quadratic(), model, {0, 0}, rt, [&](SolverResult res, std::exception_ptr e) {
      if (e)
        h.error = e;
      else
        h.result = std::move(res);
    });
    h.scheduler.runReady();
    ASSERT_TRUE(h.error) << row.what;
    EXPECT_FALSE(h.result) << row.what;
    EXPECT_EQ(what(h.error), "hook failed") << row.what;
    EXPECT_LE(h.evaluations, 5) << row.what;
  }
}

TEST(SolverRunner, APauseThatResumesAtOnceRunsInALoop) {
  Harness h;
  SolverRuntime rt = h.runtime();
  h.msPerEvaluation = 30;  // every evaluation ends a slice
  rt.yieldControl = [](std::function<void()> resume) { resume(); };
  std::optional<SolverResult> result;
  runSolverCooperatively(quadratic(5000), h.model(), {0, 0}, rt,
                         [&](SolverResult res, std::exception_ptr) { result = std::move(res); });
  ASSERT_TRUE(result);  // answered before the call returned, with no recursion per pause
  EXPECT_EQ(result->cooperative->yields, result->evaluations);
}

}  // namespace
}  // namespace vg
