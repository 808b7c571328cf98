// goal_seek, solver_run and the scenario methods through the method registry: the searches answer their
// records, leave trial values nowhere and mark the workbook only when they wrote; bad parameters answer an
// error before anything runs.
#include <gtest/gtest.h>

#include "core/analysis/pivot_engine.h"
#include "core/automation/api_test_world.h"
#include "core/support/manual_scheduler.h"

namespace vg::testing {
namespace {

// Rows and columns count from 0, so the target (0, 2) is C1 and the input (0, 0) is A1. With C1 =
// A1*2 and a target of 10 the answer is 5.
TEST(AnalysisMethods, GoalSeekAnswersAndLeavesTheWorkbookAlone) {
  World w;
  w.type("C1", "=A1*2");  // A1 holds 1
  MethodResult r =
      w.call("goal_seek",
             {{"targetRow", 0}, {"targetCol", 2}, {"inputRow", 0}, {"inputCol", 0}, {"targetValue", 10}});
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(r.value["success"], true);
  EXPECT_NEAR(r.value["inputValue"].get<double>(), 5, 1e-6);
  EXPECT_EQ(r.value["method"], "newton-raphson");
  // The search tries values in A1, yet afterwards A1 is 1 and C1 is 2 again; the found 5 comes
  // back in the result and is not written.
  EXPECT_EQ(w.shown("A1"), CellValue(1.0));
  EXPECT_EQ(w.shown("C1"), CellValue(2.0));
  EXPECT_FALSE(w.app.isDirty());
  // A null tolerance counts as absent, so it passes where 0 would be refused. The bounds 0 and 100
  // enclose the answer 5, and the wider margin of 1e-4 allows for a coarser stop than in the first
  // search.
  r = w.call("goal_seek", {{"targetRow", 0},
                           {"targetCol", 2},
                           {"inputRow", 0},
                           {"inputCol", 0},
                           {"targetValue", 10},
                           {"method", "bisection"},
                           {"lowerBound", 0},
                           {"upperBound", 100},
                           {"tolerance", nullptr},
                           {"maxIterations", 500}});
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(r.value["method"], "bisection");
  EXPECT_NEAR(r.value["inputValue"].get<double>(), 5, 1e-4);
}

// Each row spoils one member of a good request. The inputCol row uses 2147483648, one more than an
// int32_t can hold.
TEST(AnalysisMethods, GoalSeekRefusesBadParameters) {
  const Json base = {
      {"targetRow", 0}, {"targetCol", 2}, {"inputRow", 0}, {"inputCol", 0}, {"targetValue", 10}};
  const struct {
    const char* member;
    Json value;
    const char* error;
  } cases[] = {
      {"targetRow", -1, "targetRow must be"},
      {"inputCol", 2147483648.0, "inputCol must be"},
      {"targetValue", "10", "targetValue must be"},
      {"targetValue", nullptr, "targetValue must be"},
      {"method", 3, "method must be"},
      {"tolerance", 0, "tolerance must be a number above 0"},
      {"maxIterations", 10001, "maxIterations must be an integer from 1 to 10000"},
      {"maxIterations", 0.5, "maxIterations must be"},
      {"lowerBound", 5, "lowerBound must be at most upperBound"},
      {"initialGuess", "x", "initialGuess must be"},
  };
  for (const auto& c : cases) {
    // A new world for each row keeps one case from hiding the effect of another.
    World w;
    Json params = base;
    params[c.member] = c.value;
    // A lower bound of 5 is fine on its own, because a missing upper bound is compared as 1e12.
    // Setting upperBound to 1 makes the pair contradict itself: 5 > 1.
    if (std::string(c.member) == "lowerBound") params["upperBound"] = 1;
    MethodResult r = w.call("goal_seek", params);
    EXPECT_FALSE(r.ok) << c.member;
    // Searching for a part of the text leaves room for the prefix in front of the message and for
    // the detail some rows leave out.
    EXPECT_NE(r.error.find(c.error), std::string::npos) << r.error;
    EXPECT_EQ(w.shown("A1"), CellValue(1.0));
  }
}

// Follows one scenario through its whole life. Cell keys are "row,column" from 0, so "0,0" is A1
// and "0,1" is B1; applying 21 to A1 makes B1 = 21*2 = 42.
TEST(AnalysisMethods, ScenariosAreListedAddedAppliedAndDeleted) {
  World w;
  w.type("B1", "=A1*2");
  const Json record = {{"id", "s1"}, {"name", "High"}, {"changingCells", {{"0,0", 21}}},
                       {"resultCells", {"0,1"}}, {"extra", {1, 2}}};
  MethodResult r = w.call("add_scenario", {{"scenario", record}});
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_TRUE(w.app.isDirty());
  r = w.call("get_scenarios", Json::object());
  ASSERT_TRUE(r.ok) << r.error;
  // The record must come back equal to what was sent, with the member "extra" that the checks do
  // not ask for, since the whole record is stored.
  EXPECT_EQ(r.value, Json::array({record}));
  r = w.call("apply_scenario", {{"id", "s1"}});
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(w.shown("B1"), CellValue(42.0));
  r = w.call("delete_scenario", {{"id", "s1"}});
  ASSERT_TRUE(r.ok) << r.error;
  // Applying or deleting an id that is no longer in the list answers ok, so a repeated delete is
  // no error for the client.
  EXPECT_TRUE(w.call("apply_scenario", {{"id", "s1"}}).ok);
  EXPECT_TRUE(w.call("delete_scenario", {{"id", "s1"}}).ok);
  EXPECT_EQ(w.call("get_scenarios", Json::object()).value, Json::array());
}

TEST(AnalysisMethods, MalformedScenarioRecordsStoreNothing) {
  const Json good = {{"id", "s"}, {"name", "n"}, {"changingCells", {{"0,0", 1}}}, {"resultCells", Json::array()}};
  const struct {
    const char* member;
    Json value;
    const char* error;
  } cases[] = {
      {"id", "", "scenario.id must be"},
      {"id", "taken", "scenario.id must be an id not already used"},
      {"name", 3, "scenario.name must be"},
      {"description", Json::array(), "scenario.description must be"},
      {"sheetId", "no-such-sheet", "scenario.sheetId must be"},
      {"changingCells", Json::array(), "scenario.changingCells must be"},
      {"changingCells", {{"0;0", 1}}, "scenario.changingCells must be"},
      {"changingCells", {{"0,0", true}}, "scenario.changingCells must be"},
      {"changingCells", {{"0,0", {{"x", 1}}}}, "scenario.changingCells must be"},
      {"resultCells", nullptr, "scenario.resultCells must be"},
      {"resultCells", {"1,-1"}, "scenario.resultCells must be"},
      {"createdAt", "now", "scenario.createdAt must be"},
  };
  for (const auto& c : cases) {
    World w;
    // This first scenario takes the id that the duplicate case collides with. It also fixes the
    // list size at 1, so a size of 1 after the refused call shows that nothing was added. An empty
    // name and an empty object of changing cells are accepted here, while an empty array of them
    // is refused below.
    ASSERT_TRUE(w.call("add_scenario", {{"scenario", Json{{"id", "taken"}, {"name", ""},
                                                          {"changingCells", Json::object()},
                                                          {"resultCells", Json::array()}}}}).ok);
    Json record = good;
    // Replaces the member when the good record has it and adds it otherwise, as with description,
    // sheetId and createdAt.
    record[c.member] = c.value;
    MethodResult r = w.call("add_scenario", {{"scenario", record}});
    EXPECT_FALSE(r.ok) << c.member;
    EXPECT_NE(r.error.find(c.error), std::string::npos) << r.error;
    EXPECT_EQ(w.call("get_scenarios", Json::object()).value.size(), 1u) << c.member;
  }
  World w;
  Json big = good;
  // Counting from 0 through 10000 gives 10001 cells; "0,0" is already in the good record and is
  // overwritten, not added.
  for (int i = 0; i <= 10000; ++i) big["changingCells"][std::to_string(i) + ",0"] = i;
  EXPECT_FALSE(w.call("add_scenario", {{"scenario", big}}).ok);
}

// The scenario changes F1, which may be written, and A1, which may not. If cells were written as
// they were checked, F1 could already hold 1 when A1 refuses; both must keep their old values.
TEST(AnalysisMethods, ApplyScenarioRefusesALockedCellBeforeWritingAny) {
  World w;
  w.call("add_scenario", {{"scenario", {{"id", "s"}, {"name", "n"}, {"changingCells", {{"0,5", 1}, {"0,0", 2}}},
                                        {"resultCells", Json::array()}}}});
  Sheet& sheet = const_cast<WorkbookState&>(w.store.state()).sheets.at(0);
  // Protection locks a cell unless it is explicitly unlocked, so F1 needs a cell record with the
  // lock taken off. A1 is left as it is and therefore counts as locked.
  sheet.cells.set(packKey(0, 5), Cell{}).setLocked(false);
  sheet.protection = Json{{"enabled", true}};
  MethodResult r = w.call("apply_scenario", {{"id", "s"}});
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(w.shown("F1"), CellValue());
  EXPECT_EQ(w.shown("A1"), CellValue(1.0));
}

// D1 is smallest at A1 = 4, where (4-4)^2+2 = 2. B1 is then 4 + 2 = 6, far below its limit of 100,
// so the constraint does not move the answer.
TEST(AnalysisMethods, SolverRunWritesAFeasibleAnswerAndMarksTheWorkbook) {
  World w;
  w.type("D1", "=(A1-4)^2+2");  // A1 holds 1, so B1 = A1 + A2 follows it
  // The objective cell is given in lower case and the request has an extra member; both must be
  // accepted.
  MethodResult r = w.call("solver_run", Json{{"objective", {{"cell", "d1"}, {"goal", "minimize"}}},
                                             {"variables", {{{"cell", "A1"}, {"min", 0}, {"max", 10}}}},
                                             {"constraints", {{{"cell", "B1"}, {"operator", "<=", }, {"value", 100}}}},
                                             {"ignored", true}});
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(r.value["status"], "converged");
  EXPECT_EQ(r.value["feasible"], true);
  EXPECT_EQ(r.value["cooperative"]["policy"]["timeBudgetMs"], 8000);  // answered well within the bridge's wait
  EXPECT_NEAR(w.shown("A1").number(), 4, 1e-4);
  EXPECT_NEAR(w.shown("B1").number(), 6, 1e-4);
  EXPECT_TRUE(w.app.isDirty());

  // Infeasible: answered, nothing written, not marked.
  w.app.setDirty(false);
  r = w.call("solver_run", Json{{"objective", {{"cell", "D1"}, {"goal", "minimize"}}},
                                {"variables", {{{"cell", "A1"}}}},
                                {"constraints", {{{"cell", "B1"}, {"operator", "="}, {"value", 1e9}}, {{"cell", "C3"}, {"operator", "<="}, {"value", 0}}}}});
  // An infeasible outcome is a result and not an error: the call succeeds and the client has to
  // read "feasible".
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(r.value["feasible"], false);
  // A1 keeps the 4 from the first solve. The dirty flag stays down because it is raised for a
  // result that is feasible and not cancelled.
  EXPECT_NEAR(w.shown("A1").number(), 4, 1e-4);
  EXPECT_FALSE(w.app.isDirty());
}

TEST(AnalysisMethods, SolverRunRequestFaultsCarryTheirPrefix) {
  World w;
  const struct {
    Json params;
    const char* error;
  } rows[] = {
      {Json::array(), "Error: invalid solver request: request body must be a JSON object"},
      {Json{{"objective", {{"cell", "D1"}, {"goal", "minimize"}}}}, "Error: invalid solver request: at least one variable cell is required"},
  };
  for (const auto& row : rows) {
    MethodResult r = w.call("solver_run", row.params);
    EXPECT_FALSE(r.ok);
    // Compared whole, not in part, because the route recognises a request fault by this prefix.
    // The method adds "invalid solver request: " and the leading "Error: " is put on outside it.
    EXPECT_EQ(r.error, row.error);
  }
  // Refused by the store before the search: a locked variable cell on a protected sheet.
  w.sheet().protection = Json{{"enabled", true}};
  MethodResult r = w.call("solver_run", Json{{"objective", {{"cell", "B1"}, {"goal", "maximize"}}},
                                             {"variables", {{{"cell", "A1"}}}}});
  EXPECT_EQ(r.error, "Error: invalid solver request: variables[0] cell A1 cannot be changed: it is locked by sheet protection");
  EXPECT_FALSE(w.app.isDirty());
}

// A clock that moves on 10 ms at every reading, so a solve spends its slices and pauses.
class SteppingClock final : public Clock {
 public:
  // Both readings advance the same counter, so time moves on whichever of the two the solver asks
  // for.
  double nowMs() const override { return now_ += 10; }
  double monotonicMs() const override { return now_ += 10; }

 private:
  // Mutable because the overrides are const and still have to move the time on.
  mutable double now_ = 1'700'000'000'000;
};

TEST(AnalysisMethods, TwoOverlappingSolverCallsRefuseTheSecond) {
  SteppingClock clock;
  FakeClock timers;
  // The scheduler has a clock of its own, so its timers do not move when the solver reads the
  // stepping one.
  ManualScheduler scheduler(timers);
  WorkbookStore store(clock);
  // The scheduler must be set before the first call, since it holds the rest of a paused solve
  // until the test runs it.
  store.setScheduler(&scheduler);
  AppState app;
  MethodRegistry registry;
  // The installed methods keep references to the store and the app, so both are declared before
  // the registry and outlive it.
  installWorkbookApiMethods(registry, store, app);
  store.setCellValue(0, 1, "=(A1-3)^2");
  const Json request = {{"objective", {{"cell", "B1"}, {"goal", "minimize"}}}, {"variables", {{{"cell", "A1"}}}}};
  std::vector<MethodResult> answers;
  auto call = [&] { dispatchApiMethod(registry, "solver_run", request, [&](MethodResult r) { answers.push_back(std::move(r)); }); };
  call();
  EXPECT_TRUE(answers.empty());  // paused after its first slice
  call();
  // The refusal arrives during the second call while the first solve is still paused, so
  // answers[0] belongs to the second call and answers[1] to the first.
  ASSERT_EQ(answers.size(), 1u);
  EXPECT_EQ(answers[0].error,
            "Error: invalid solver request: a solve is already running on this workbook; wait for it to finish or "
            "cancel it");
  scheduler.runReady();
  ASSERT_EQ(answers.size(), 2u);
  EXPECT_TRUE(answers[1].ok) << answers[1].error;
  // At least one yield proves that the solve really was interrupted and that the two calls
  // overlapped.
  EXPECT_GT(answers[1].value["cooperative"]["yields"].get<int64_t>(), 0);
}

TEST(AnalysisMethods, PivotsListRefreshAndDelete) {
  World w;
  EXPECT_EQ(w.call("get_pivot_configs").value, Json::array());
  // An unknown id, a missing one and one that is a number all answer ok, and the workbook stays
  // unmarked.
  for (const Json& params : {Json{{"id", "pivot_0"}}, Json::object(), Json{{"id", 3}}}) {
    MethodResult r = w.call("refresh_pivot", params);
    EXPECT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.value, Json::parse(R"({"ok":true})"));
    EXPECT_TRUE(w.call("delete_pivot", params).ok);
  }
  EXPECT_FALSE(w.app.isDirty());

  // A1:A2 hold 1 and 2 under no header; count them by the value of column A.
  w.type("A1", "N");
  // Typing the header replaced the 1 in A1, which leaves A2 with 2 as the one data row, so the
  // first count is 1.
  ASSERT_FALSE(w.store.createPivotTable(Json::parse(R"({"rows":[{"field":"N"}],
      "values":[{"field":"N","aggregation":"count"}],"layoutMode":"tabular"})")).error);
  w.app.setDirty(false);
  const Json configs = w.call("get_pivot_configs").value;
  ASSERT_EQ(configs.size(), 1u);
  const std::string id = configs[0]["id"];
  const std::string pivotSheet = configs[0]["targetSheetId"];

  // Goes back to the source sheet so that the next value lands below the data and not on the pivot
  // sheet.
  w.store.setActiveSheet(w.id(0));
  w.type("A3", "2");
  MethodResult r = w.call("refresh_pivot", {{"id", id}});
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_TRUE(w.app.isDirty());
  // The new 2 in A3 raises the count for the value 2 from 1 to 2. Key (2, 1) is B3 of the pivot
  // sheet.
  EXPECT_EQ(w.store.state().sheetById(pivotSheet)->cells.find(packKey(2, 1))->value, CellValue(2.0));

  // A protected pivot sheet refuses with the protection message and keeps its cells.
  const_cast<WorkbookState&>(w.store.state()).sheetById(pivotSheet)->protection = Json{{"enabled", true}};
  // A third 2 in the source would turn the count into 3, so a cell that still shows 2 proves the
  // refused refresh wrote nothing there.
  w.type("A4", "2");
  r = w.call("refresh_pivot", {{"id", id}});
  EXPECT_EQ(r.error, "Error: " + std::string(kProtectedCellMessage));
  EXPECT_EQ(w.store.state().sheetById(pivotSheet)->cells.find(packKey(2, 1))->value, CellValue(2.0));

  w.app.setDirty(false);
  // With deleteSheet true the target sheet goes along with the pivot, even though it is still
  // protected here.
  r = w.call("delete_pivot", {{"id", id}, {"deleteSheet", true}});
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_TRUE(w.app.isDirty());
  EXPECT_EQ(w.call("get_pivot_configs").value, Json::array());
  EXPECT_EQ(w.store.state().sheetById(pivotSheet), nullptr);
}

TEST(AnalysisMethods, RefreshPivotAnswersTheLimit) {
  World w;
  w.type("A1", "R");
  w.type("B1", "C");
  ASSERT_FALSE(w.store.createPivotTable(Json::parse(R"({"rows":[{"field":"R"}],"layoutMode":"tabular"})")).error);
  const std::string id = w.call("get_pivot_configs").value[0]["id"];
  w.store.setActiveSheet(w.id(0));
  // Column A gets 3000 different values and column B 2000, because i % 2000 starts again at 0.
  // Crossing them asks for 3000 * 2000 = 6,000,000 positions, which is what makes the pivot too
  // large.
  for (int i = 0; i < 3000; ++i) {
    w.sheet().cells.set(packKey(uint32_t(i + 1), 0), Cell(CellValue(double(i))));
    w.sheet().cells.set(packKey(uint32_t(i + 1), 1), Cell(CellValue(double(i % 2000))));
  }
  // The pivot was created small, with rows alone; the column field and the longer source range
  // come in here, so the limit is met by the refresh. endRow 3000 is the last row filled above,
  // counted from 0 with the header in row 0.
  w.store.updatePivotTable(id, Json::parse(R"({"columns":[{"field":"C"}],"calculatedValues":[{"name":"x","formula":"1"}],
      "sourceRange":{"sheet":"Sheet 1","startRow":0,"startCol":0,"endRow":3000,"endCol":1}})"));
  w.app.setDirty(false);
  const MethodResult r = w.call("refresh_pivot", {{"id", id}});
  EXPECT_FALSE(r.ok);
  EXPECT_NE(r.error.find(kPivotTooLargeMessage), std::string::npos) << r.error;
  // The method throws on the error before it reaches the line that marks the workbook.
  EXPECT_FALSE(w.app.isDirty());
}

}  // namespace
}  // namespace vg::testing
