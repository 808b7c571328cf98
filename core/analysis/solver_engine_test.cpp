// The solver's search on plain functions: bounds, the iteration and evaluation limits, the whole-number
// corner search, stops, the constraint report, and every branch of the result message.
#include "core/analysis/solver_engine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <regex>

namespace vg {
namespace {

using Model = std::function<SolverEvaluation(std::span<const double>)>;

// Builds a request directly, without going through parseSolverRequest, so nothing here is checked
// or normalised. The objective is Z1 with no target value; a test using the "target" goal has to
// set one afterwards. Tolerance stays at its default unless the test overwrites it.
SolverRequest request(const char* goal, std::vector<SolverVariable> variables,
                      std::vector<SolverConstraint> constraints = {}, int64_t maxIterations = 500) {
  SolverRequest r;
  r.objective = {"Z1", goal, std::nullopt};
  r.variables = std::move(variables);
  r.constraints = std::move(constraints);
  r.maxIterations = maxIterations;
  return r;
}

// Leaves the whole-number mark unset rather than false when it is not asked for, the same state a
// parsed request has when the member is absent.
SolverVariable var(const char* cell, std::optional<double> min = std::nullopt,
                   std::optional<double> max = std::nullopt, bool integer = false) {
  return {cell, min, max, integer ? std::optional<bool>(true) : std::nullopt};
}

// Pairs the engine's answer with one progress record per step that returned a value, so a test can
// compare the engine's own counts with what the caller saw.
struct Solved {
  SolverResult result;
  std::vector<SolverProgress> progress;
};

// Steps the machine to its end, counting what it yields.
Solved solve(SolverRequest r, Model model, std::vector<double> start, SolverStop stop = SolverStop::kNone,
             double budgetMs = 10000) {
  // Declared before the steps object, which needs the control record to outlive it. Nothing writes
  // to it after this line, so a stop passed in is already set when the first budgeted evaluation
  // looks for it.
  SolverControl control{stop, budgetMs};
  SolverSteps steps(std::move(r), std::move(model), std::move(start), control);
  Solved run;
  while (auto p = steps.step()) run.progress.push_back(*p);
  // The loop ends on the first empty answer, and from then on result() may be read. The result is
  // copied out because the steps object ends with this function.
  EXPECT_TRUE(steps.finished());
  run.result = steps.result();
  return run;
}

// Makes a model whose constraint numbers are the same at every point, so a test dictates what the
// constraint cells achieve wherever the search goes. Both arguments are captured by value, since
// the returned model is used after they are gone.
Model objectiveOnly(std::function<double(std::span<const double>)> f, std::vector<double> constraints = {}) {
  return [f, constraints](std::span<const double> x) { return SolverEvaluation{f(x), constraints}; };
}

// Has its minimum of 0 where x[i] = i + offset. For example, with offset 0.5 the point (0, 0)
// gives 0.25 + 2.25 = 2.5.
double sumOfSquaresFrom(std::span<const double> x, double offset) {
  double s = 0;
  for (size_t i = 0; i < x.size(); ++i)
    s += (x[i] - (static_cast<double>(i) + offset)) * (x[i] - (static_cast<double>(i) + offset));
  return s;
}

TEST(SolverEngine, BoundAtTheMinimumIsReachedByTheFinalClamp) {
  const Solved run =
      solve(request("minimize", {var("A1", 1, 5)}), objectiveOnly([](auto x) { return x[0] * x[0]; }), {3});
  EXPECT_EQ(run.result.variables[0].value, 1);  // the penalty leaves it just below 1; the clamp puts it on 1
  EXPECT_TRUE(run.result.feasible);
  EXPECT_EQ(run.result.status, "converged");
  EXPECT_EQ(run.result.objectiveValue, 1);  // the final read is at the answer
  // Each step yields once per evaluation, the final read included, so the two counts must agree.
  EXPECT_EQ(run.result.evaluations, static_cast<int64_t>(run.progress.size()));
  EXPECT_STREQ(run.progress.back().phase, "final-read");
  // These figures belong to the cooperative runner; stepping the machine directly leaves them
  // empty.
  EXPECT_FALSE(run.result.cooperative);
}

TEST(SolverEngine, MaximizeAndTargetGoals) {
  SolverRequest target = request("target", {var("A1")});
  // The model is 2x, so the target of 10 is met at x = 5.
  target.objective.targetValue = 10;
  const Solved hit = solve(target, objectiveOnly([](auto x) { return 2 * x[0]; }), {0});
  EXPECT_NEAR(hit.result.variables[0].value, 5, 1e-6);
  // The peak at 3 lies well inside the bounds of -10 and 10, so the result shows the direction of
  // the goal and not the effect of a bound.
  const Solved top = solve(request("maximize", {var("A1", -10, 10)}),
                           objectiveOnly([](auto x) { return -(x[0] - 3) * (x[0] - 3); }), {0});
  EXPECT_NEAR(top.result.variables[0].value, 3, 1e-4);
  EXPECT_EQ(top.result.status, "converged");
}

TEST(SolverEngine, OneIterationLeavesNothingForTheLaterStages) {
  // The minimum at 40 is far from the start at 0, so a single iteration can improve the point but
  // cannot settle on it.
  const Solved run = solve(request("minimize", {var("A1")}, {}, 1),
                           objectiveOnly([](auto x) { return (x[0] - 40) * (x[0] - 40); }), {0});
  EXPECT_EQ(run.result.iterations, 1);
  // Two seeds, a reflection that improves and its expansion, then the final read: one stage only.
  EXPECT_EQ(run.result.evaluations, 5);
  EXPECT_EQ(run.result.status, "max-iterations");
  EXPECT_EQ(
      run.result.message,
      "Stopped at the 1-iteration limit. The result satisfies every constraint but may not be optimal.");
}

TEST(SolverEngine, EvaluationCapKeepsOneForTheFinalRead) {
  std::vector<SolverVariable> vars;
  // The temporary string lives until the end of this statement, and var copies the text into the
  // variable's cell before then.
  for (int i = 0; i < 20; ++i) vars.push_back(var(("A" + std::to_string(i + 1)).c_str()));
  SolverRequest r = request("minimize", vars, {}, 5000);
  // The smallest tolerance a request may have, with 20 variables and 5,000 iterations allowed,
  // makes the evaluation cap the limit that ends the run.
  r.tolerance = 1e-15;
  int64_t calls = 0;
  const Solved run = solve(
      r,
      [&](std::span<const double> x) {
        // Counted inside the model, independently of the engine's own figure: 1,999 budgeted
        // evaluations and the final read make 2,000.
        ++calls;
        return SolverEvaluation{sumOfSquaresFrom(x, 0.5), {}};
      },
      std::vector<double>(20, 0));
  EXPECT_EQ(calls, 2000);
  EXPECT_EQ(run.result.evaluations, 2000);
  EXPECT_TRUE(run.result.evaluationLimitReached);
  EXPECT_EQ(run.result.status, "max-iterations");
  // The iteration count is taken from the result because the test fixes only the evaluation count.
  // With no constraints and a finite objective, the point counts as feasible although the search
  // was cut short.
  EXPECT_EQ(run.result.message,
            "Stopped at the 2000-evaluation work limit (" + std::to_string(run.result.iterations) +
                " iterations). The result satisfies every constraint but may not be optimal.");
}

TEST(SolverEngine, IntegerCornersAreSearchedUpToSixtyFour) {
  // The search ends near (2.5, 3.5): four corners, all as far from it; the first one found wins the tie.
  SolverRequest two = request(
      "minimize", {var("A1", std::nullopt, std::nullopt, true), var("A2", std::nullopt, std::nullopt, true)});
  const Solved small = solve(
      two, objectiveOnly([](auto x) { return (x[0] - 2.5) * (x[0] - 2.5) + (x[1] - 3.5) * (x[1] - 3.5); }),
      {0, 0});
  // Two variables with two neighbours each give 2 x 2 = 4 corners, one evaluation each. The phase
  // is a C string, so it is turned into std::string to compare the text and not the pointers.
  EXPECT_EQ(
      std::count_if(small.progress.begin(), small.progress.end(),
                    [](const SolverProgress& p) { return std::string(p.phase) == "integer-refinement"; }),
      4);
  EXPECT_FALSE(small.result.integerSearchTruncated);
  // The corners (2, 3), (2, 4), (3, 3) and (3, 4) each score 0.25 + 0.25 = 0.5, so this pins the
  // order in which they are tried: the lower neighbours come first.
  EXPECT_EQ(small.result.variables[0].value, 2);
  EXPECT_EQ(small.result.variables[1].value, 3);
  EXPECT_EQ(small.result.message,
            "Solution found after " + std::to_string(small.result.iterations) + " iterations.");

  // Eight whole-number variables: 256 corners, so each is rounded on its own.
  std::vector<SolverVariable> vars;
  // Six such variables would still fit, as 2 to the power 6 is exactly 64; eight go past the limit
  // and set the truncated flag.
  for (int i = 0; i < 8; ++i)
    vars.push_back(var(("B" + std::to_string(i + 1)).c_str(), std::nullopt, std::nullopt, true));
  const Solved many =
      solve(request("minimize", vars), objectiveOnly([](auto x) { return sumOfSquaresFrom(x, 0.3); }),
            std::vector<double>(8, 0));
  EXPECT_TRUE(many.result.integerSearchTruncated);
  // The minimum is at i + 0.3, so rounding each variable alone gives i: 0.3 becomes 0 and 7.3
  // becomes 7.
  for (int i = 0; i < 8; ++i) EXPECT_EQ(many.result.variables[i].value, i) << i;
  // Searched for as a part of the message, since this sentence is appended to another one; that is
  // why it starts with a space.
  EXPECT_NE(
      many.result.message.find(" The integer search did not cover every adjacent corner (over 64 candidates, "
                               "or stopped at a work or time limit), so integer variables were rounded "
                               "independently and a better \u2014 or the only \u2014 feasible integer point "
                               "may have been missed."),
      std::string::npos);
}

TEST(SolverEngine, CornerSearchKeepsOnlyFeasibleCorners) {
  // Maximise x + y under x + y <= 6.2 with whole numbers: the best corner that fits is x + y = 6.
  SolverRequest r =
      request("maximize", {var("A1", 0, 10, true), var("A2", 0, 10, true)}, {{"C1", "<=", 6.2}});
  const Solved run = solve(r,
                           [](std::span<const double> x) {
                             // The objective and the constraint are the same sum, so the goal
                             // pulls straight against the limit. Near (3.1, 3.1), corner (3, 3)
                             // gives 6 and fits, while (3, 4) gives 7 and (4, 4) gives 8: better
                             // objectives, but over 6.2.
                             return SolverEvaluation{x[0] + x[1], {x[0] + x[1]}};
                           },
                           {1, 1});
  EXPECT_TRUE(run.result.feasible);
  // Only the sum is fixed, because several whole pairs reach 6, such as 3 + 3 and 2 + 4. Once the
  // first value is shown to be whole, the second must be whole too.
  EXPECT_EQ(run.result.variables[0].value + run.result.variables[1].value, 6);
  EXPECT_EQ(run.result.variables[0].value, std::floor(run.result.variables[0].value));
}

TEST(SolverEngine, StopBeforeTheStartStillMakesTheFinalRead) {
  for (auto [stop, text] : {std::pair{SolverStop::kCancelled,
                                      "Cancelled after 0 iterations (1 evaluations), so the "
                                      "search did not finish."},
                            std::pair{SolverStop::kTimeLimit,
                                      "Stopped at the 8000 ms solve time limit after 0 "
                                      "iterations (1 evaluations), so the search did not "
                                      "finish."}}) {
    // The budget of 8,000 differs from the default of 10,000, which shows that the message takes
    // its figure from the control record.
    const Solved run =
        solve(request("minimize", {var("A1")}), objectiveOnly([](auto x) { return x[0]; }), {7}, stop, 8000);
    EXPECT_EQ(run.result.iterations, 0);
    // A refused evaluation is not counted, so the one evaluation is the final read, made at the
    // untouched start of 7.
    EXPECT_EQ(run.result.evaluations, 1);
    EXPECT_EQ(run.result.variables[0].value, 7);
    EXPECT_EQ(run.result.status, stop == SolverStop::kCancelled ? "cancelled" : "time-limit");
    EXPECT_EQ(run.result.cancelled, stop == SolverStop::kCancelled);
    EXPECT_EQ(run.result.timeLimitReached, stop == SolverStop::kTimeLimit);
    EXPECT_EQ(run.result.message,
              std::string(text) + " The result satisfies every constraint but may not be optimal.");
  }
}

// The rows bracket the tolerance from both sides: at 1e9 a gap of 1 passes and 1.5 fails, while at
// 0 a gap of 1e-6 passes and 2e-6 fails. The achieved number does not depend on the point, so each
// verdict rests on its row alone.
TEST(SolverEngine, EqualityToleranceScalesWithTheValue) {
  const struct {
    double value, achieved;
    bool satisfied;
  } rows[] = {
      {1e9, 1e9 + 1, true}, {1e9, 1e9 - 1.5, false}, {0, 1e-6, true}, {0, -2e-6, false}, {-5, -5, true},
  };
  for (const auto& row : rows) {
    const Solved run = solve(request("minimize", {var("A1")}, {{"C1", "=", row.value}}, 1),
                             objectiveOnly([](auto x) { return x[0] * x[0]; }, {row.achieved}), {0});
    const SolverConstraintReport& c = run.result.constraints[0];
    EXPECT_EQ(c.satisfied, row.satisfied) << row.value << " " << row.achieved;
    // The residual is the plain distance even when the constraint passes: the first row is
    // satisfied and still reports 1.
    EXPECT_EQ(c.residualViolation, std::fabs(row.achieved - row.value));
    EXPECT_EQ(run.result.feasible, row.satisfied);
  }
}

TEST(SolverEngine, InfeasibleMessagesAndReport) {
  const double nan = std::nan("");
  // In the second row 5 misses ">= 9" and a cell without a number counts as violated, while 7
  // meets "<= 100", which makes two. The third row has no constraint to count, so a NaN objective
  // alone makes the run infeasible and the message leaves the count out.
  const struct {
    const char* what;
    std::vector<SolverConstraint> constraints;
    std::vector<double> achieved;
    double objective;
    SolverStop stop;
    const char* pattern;
  } rows[] = {
      {"one violated",
       {{"C1", "<=", 0}},
       {5},
       1,
       SolverStop::kNone,
       "No feasible solution found: 1 constraint still violated after 1 iterations\\."},
      {"two violated",
       {{"C1", ">=", 9}, {"C2", "=", 0}, {"C3", "<=", 100}},
       {5, nan, 7},
       1,
       SolverStop::kNone,
       "No feasible solution found: 2 constraints still violated after 1 iterations\\."},
      {"objective not a number",
       {},
       {},
       nan,
       SolverStop::kNone,
       "No feasible solution found after 1 iterations\\."},
      {"cancelled",
       {{"C1", "<=", 0}},
       {5},
       1,
       SolverStop::kCancelled,
       "No feasible solution found: 1 constraint still violated after 0 iterations\\. Cancelled after 0 "
       "iterations "
       "\\(1 evaluations\\), so the search did not finish\\."},
  };
  for (const auto& row : rows) {
    // One iteration at most keeps the counts written in the patterns fixed.
    const Solved run = solve(request("minimize", {var("A1")}, row.constraints, 1),
                             objectiveOnly([&](auto) { return row.objective; }, row.achieved), {0}, row.stop);
    EXPECT_FALSE(run.result.feasible) << row.what;
    // regex_match must cover the whole message, so an extra or missing sentence fails the row.
    EXPECT_TRUE(std::regex_match(run.result.message, std::regex(row.pattern)))
        << row.what << ": " << run.result.message;
  }
  // A constraint cell without a number reports null figures.
  const Solved run = solve(request("minimize", {var("A1")}, {{"C1", "=", 0}}, 1),
                           objectiveOnly([](auto) { return 1.0; }, {nan}), {0});
  const Json report = solverResultToJson(run.result)["constraints"][0];
  // Achieved is NaN and the residual is infinite, and both are written as null. The op field
  // appears under the key "operator".
  EXPECT_EQ(
      stringify(report),
      R"({"cell":"C1","operator":"=","value":0,"achieved":null,"satisfied":false,"residualViolation":null})");
}

TEST(SolverEngine, EvaluationLimitOnAnInfeasibleRun) {
  std::vector<SolverVariable> vars;
  for (int i = 0; i < 20; ++i) vars.push_back(var(("A" + std::to_string(i + 1)).c_str()));
  // The model below always reports 5 for C1, so "<= 0" fails at every point and the run reaches
  // the work limit while infeasible.
  SolverRequest r = request("minimize", vars, {{"C1", "<=", 0}}, 5000);
  r.tolerance = 1e-15;
  const Solved run = solve(r, objectiveOnly([](auto x) { return sumOfSquaresFrom(x, 0.5); }, {5}),
                           std::vector<double>(20, 0));
  EXPECT_EQ(run.result.message,
            "No feasible solution found: 1 constraint still violated after " +
                std::to_string(run.result.iterations) +
                " iterations. Stopped at the 2000-evaluation work limit before the search "
                "finished, so the model space was not fully explored.");
}

TEST(SolverEngine, ResultMembersInOrderAndStartLengthChecked) {
  const Solved run =
      solve(request("minimize", {var("A1", 1, 5)}), objectiveOnly([](auto x) { return x[0] * x[0]; }), {3});
  // Keys are gathered in the order the record holds them, so moving a member fails the test as
  // surely as dropping one. "cooperative" is expected even though this run has no such figures.
  std::vector<std::string> keys;
  const Json json = solverResultToJson(run.result);
  for (const auto& item : json.items()) keys.push_back(item.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"status", "objectiveValue", "iterations", "evaluations",
                                            "evaluationLimitReached", "timeLimitReached", "cancelled",
                                            "integerSearchTruncated", "variables", "constraints", "feasible",
                                            "message", "cooperative"}));
  SolverControl control;
  // Caught by hand so that the text can be compared. The length check is in the constructor, so no
  // step is needed; FAIL() is reached only if nothing was thrown.
  try {
    SolverSteps steps(request("minimize", {var("A1"), var("A2")}), objectiveOnly([](auto) { return 0.0; }),
                      {1}, control);
    FAIL();
  } catch (const SolverRequestError& e) {
    EXPECT_STREQ(e.what(), "starting point has 1 values for 2 variables");
  }
}

}  // namespace
}  // namespace vg
