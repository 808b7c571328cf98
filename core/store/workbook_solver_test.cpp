// The solver on the store: trial values hidden at every pause, abandonment when something changed the
// workbook during a pause, what is written (one undo step, the cell's extras kept) and what is not.
#include <gtest/gtest.h>

#include <deque>

#include "core/store/store_test_fixture.h"
#include "core/support/manual_scheduler.h"

namespace vg::testing {
namespace {

SolverRequest minimise(const char* objective, std::vector<SolverVariable> variables,
                       std::vector<SolverConstraint> constraints = {}) {
  SolverRequest r;
  r.objective = {objective, "minimize", std::nullopt};
  r.variables = std::move(variables);
  r.constraints = std::move(constraints);
  return r;
}

SolverVariable var(const char* cell, std::optional<double> min = std::nullopt,
                   std::optional<double> max = std::nullopt) {
  return {cell, min, max, std::nullopt};
}

class Solver : public StoreFixture {
 protected:
  Solver() { store.setScheduler(&scheduler); }

  // Pauses after every evaluation; each pause waits in `held` until the test resumes it.
  WorkbookStore::SolverRunOptions heldEveryStep() {
    WorkbookStore::SolverRunOptions o;
    o.runtime.policy.sliceMs = 0;
    o.runtime.yieldControl = [this](std::function<void()> resume) { held.push_back(std::move(resume)); };
    return o;
  }
  void run(SolverRequest r, WorkbookStore::SolverRunOptions o = {}) {
    store.solverRun(std::move(r), std::move(o), [this](SolverResult res, std::exception_ptr e) {
      if (e)
        error = e;
      else
        result = std::move(res);
    });
    scheduler.runReady();
  }
  void resumeOne() {
    auto next = std::move(held.front());
    held.pop_front();
    next();
  }
  void resumeAll() {
    while (!held.empty()) {
      auto next = std::move(held.front());
      held.pop_front();
      next();
    }
  }
  std::string errorText() {
    try {
      std::rethrow_exception(error);
    } catch (const std::exception& e) {
      return e.what();
    }
  }
  std::string refusal(SolverRequest r) {
    try {
      run(std::move(r));
    } catch (const SolverRequestError& e) {
      return e.what();
    }
    return "(ran)";
  }

  ManualScheduler scheduler{clock};
  std::deque<std::function<void()>> held;
  std::optional<SolverResult> result;
  std::exception_ptr error;
};

TEST_F(Solver, MinimisesAndWritesOneUndoStepWhileEveryPauseShowsTheWorkbooksOwnValues) {
  type("A1", "7");
  type("B1", "=(A1-3)^2+1");
  const size_t depth = store.getUndoHistory().size();
  int64_t publishes = 0;
  store.subscribe([&](const WorkbookState&, const StoreChange& c) { publishes += c.has(kFieldSheets); });
  WorkbookStore::SolverRunOptions o;
  o.runtime.policy.sliceMs = 0;  // a pause after every evaluation, through the store's scheduler
  std::vector<double> seenAtPauses;
  o.runtime.beforeYield = [&](const SolverProgress&) { seenAtPauses.push_back(shown("B1").number()); };
  run(minimise("B1", {var("A1")}), std::move(o));
  ASSERT_TRUE(result) << errorText();
  EXPECT_FALSE(store.solveInProgress());
  EXPECT_EQ(result->status, "converged");
  EXPECT_GT(seenAtPauses.size(), 10u);
  for (double v : seenAtPauses) EXPECT_EQ(v, 17);  // never a trial point
  EXPECT_NEAR(cell("A1")->value.number(), 3, 1e-4);
  EXPECT_NEAR(shown("B1").number(), 1, 1e-8);
  EXPECT_EQ(publishes, 1);
  ASSERT_EQ(store.getUndoHistory().size(), depth + 1);
  store.undo();
  EXPECT_EQ(cell("A1")->value, CellValue(7.0));
  EXPECT_EQ(shown("B1"), CellValue(17.0));
}

TEST_F(Solver, RequestProblemsFailBeforeAnythingRuns) {
  type("A1", "5");
  protect();
  unlock("A2");
  EXPECT_EQ(refusal(minimise("B1", {var("A2"), var("A1")})),
            "variables[1] cell A1 cannot be changed: it is locked by sheet protection");
  EXPECT_EQ(refusal(minimise("B1", {var("A2")}, {{"bad", "<=", 1}})),
            "constraints[0].cell is not a valid cell reference: bad");
  EXPECT_EQ(refusal(minimise("B1", {var("A0")})), "variables[0].cell is not a valid cell reference: A0");
  EXPECT_FALSE(store.solveInProgress());  // a refused request never blocks the next run
  EXPECT_EQ(cell("A1")->value, CellValue(5.0));
  EXPECT_EQ(refusal(minimise("B1", {var("A2")})), "(ran)");
}

TEST_F(Solver, ASecondSolveWhileOneRunsIsRefused) {
  type("B1", "=(A1-3)^2");
  run(minimise("B1", {var("A1")}), heldEveryStep());
  ASSERT_EQ(held.size(), 1u);
  EXPECT_TRUE(store.solveInProgress());
  EXPECT_EQ(refusal(minimise("B1", {var("A1")})),
            "a solve is already running on this workbook; wait for it to finish or cancel it");
  resumeAll();
  ASSERT_TRUE(result);
  EXPECT_FALSE(store.solveInProgress());
}

TEST_F(Solver, AChangeDuringAPauseAbandonsTheRunAndKeepsTheChange) {
  const struct {
    const char* what;
    std::function<void()> change;
    const char* reason;
  } rows[] = {
      {"typing", [this] { type("C5", "typed"); },
       "the workbook changed while the solve was paused; the newer change was preserved"},
      {"another sheet made active", [this] { store.setActiveSheet(store.state().sheets[1].id); },
       "the active sheet was replaced while the solve was paused; nothing was written"},
      {"a variable record changed in place", [this] { sheet().cells.set(at("A2"), Cell(CellValue(99.0))); },
       "A2 was changed by something else while the solve was paused; the workbook was left as that change "
       "made it"},
  };
  store.addSheet();
  for (const auto& row : rows) {
    store.setActiveSheet(store.state().sheets[0].id);
    type("A1", "4");
    type("A2", "");
    type("B1", "=(A1-3)^2+(A2-1)^2");
    held.clear();
    error = nullptr;
    run(minimise("B1", {var("A1"), var("A2")}), heldEveryStep());
    ASSERT_EQ(held.size(), 1u) << row.what;
    row.change();
    resumeAll();
    ASSERT_TRUE(error) << row.what;
    EXPECT_EQ(errorText(), std::string("solverRun: abandoned \u2014 ") + row.reason) << row.what;
    EXPECT_FALSE(store.solveInProgress());
    store.setActiveSheet(store.state().sheets[0].id);
    EXPECT_EQ(cell("A1")->value, CellValue(4.0)) << row.what;  // the starting value, nothing written
  }
}

TEST_F(Solver, TypingDuringAPauseStaysAndTheVariablesShowTheirStartingValues) {
  type("A1", "4");
  type("B1", "=(A1-3)^2");
  run(minimise("B1", {var("A1")}), heldEveryStep());
  resumeOne();  // the run pauses again after its next evaluation
  ASSERT_EQ(held.size(), 1u);
  type("D4", "12");
  resumeAll();
  EXPECT_TRUE(error);
  EXPECT_EQ(shown("D4"), CellValue(12.0));
  EXPECT_EQ(cell("A1")->value, CellValue(4.0));
  EXPECT_EQ(shown("B1"), CellValue(1.0));
}

TEST_F(Solver, ATimeLimitedAnswerIsWrittenOverAFormulaKeepingStyleAndCommentAndUndoesInOneStep) {
  type("C1", "9");
  type("A1", "=C1+1");
  select("A1");
  store.applyStyle(Json{{"bold", true}});
  sheet().cells.find(at("A1"))->setComment("rate");
  type("B1", "=(A1-3)^2");
  const Cell before = *cell("A1");
  WorkbookStore::SolverRunOptions o;
  o.runtime.policy = {0, 100};
  o.runtime.beforeYield = [this](const SolverProgress&) { clock.advance(30); };
  run(minimise("B1", {var("A1")}), std::move(o));
  ASSERT_TRUE(result) << errorText();
  EXPECT_EQ(result->status, "time-limit");
  EXPECT_TRUE(result->feasible);
  const Cell& written = *cell("A1");
  EXPECT_FALSE(written.hasFormula());
  EXPECT_EQ(written.value, CellValue(result->variables[0].value));
  EXPECT_EQ(written.styleIndex(), before.styleIndex());
  EXPECT_EQ(written.comment(), std::optional<std::string>("rate"));
  store.undo();
  EXPECT_EQ(*cell("A1"), before);
  EXPECT_EQ(formula("A1"), "C1+1");
  EXPECT_EQ(shown("B1"), CellValue(49.0));
}

TEST_F(Solver, CancelledAndInfeasibleResultsWriteNothing) {
  type("A1", "4");
  type("B1", "=(A1-3)^2");
  type("B2", "=A1");
  const size_t depth = store.getUndoHistory().size();
  // Cancelled through the store (the panel's Cancel and close) with a feasible point: not written.
  WorkbookStore::SolverRunOptions o = heldEveryStep();
  o.signal = std::make_shared<SolverCancelToken>();
  run(minimise("B1", {var("A1")}), std::move(o));
  store.solverCancel();
  resumeAll();
  ASSERT_TRUE(result);
  EXPECT_TRUE(result->cancelled);
  EXPECT_TRUE(result->feasible);
  EXPECT_EQ(cell("A1")->value, CellValue(4.0));
  // No number can satisfy A1 >= 10 and A1 <= 5 at once.
  result.reset();
  run(minimise("B1", {var("A1")}, {{"B2", ">=", 10}, {"B2", "<=", 5}}));
  ASSERT_TRUE(result);
  EXPECT_FALSE(result->feasible);
  EXPECT_EQ(cell("A1")->value, CellValue(4.0));
  EXPECT_EQ(store.getUndoHistory().size(), depth);
}

TEST_F(Solver, CellsWithoutNumbers) {
  // An objective that is always a text can never be judged; a text variable starts at 0; "12abc" reads 12.
  type("A1", "abc");
  type("B1", "=\"x\"&A1");
  run(minimise("B1", {var("A1")}));
  ASSERT_TRUE(result);
  EXPECT_FALSE(result->feasible);
  EXPECT_EQ(result->message.rfind("No feasible solution found after", 0), 0u);
  EXPECT_EQ(cell("A1")->value, CellValue(std::string("abc")));
  result.reset();
  type("C1", "=A2&\"abc\"");
  type("D1", "=(C1-5)^2");
  run(minimise("D1", {var("A2", 0, 100)}));
  ASSERT_TRUE(result);
  EXPECT_NEAR(cell("A2")->value.number(), 5, 1e-3);
}

}  // namespace
}  // namespace vg::testing
