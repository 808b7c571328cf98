// The automation routes end to end: HTTP request, bridge, the core thread's dispatcher and the real
// workbook store, on a free loopback port.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>

#include "core/app/app_state.h"
#include "core/automation/api_dispatcher.h"
#include "core/automation/api_method_frame.h"
#include "core/automation/explain_methods.h"
#include "core/automation/workbook_methods.h"
#include "core/store/store_test_fixture.h"
#include "core/store/workbook_store.h"
#include "core/support/clock.h"
#include "host/api_server.h"
#include "host/api_test_client.h"
#include "host/api_token.h"
#include "host/bridge_state.h"
#include "host/core_loop.h"

namespace vg {
namespace {

// Gives each test a fresh workbook, core thread and server. send reaches the server, whose emitter
// queues the request on the core; the answer returns through the bridge. Once the server runs,
// tests touch the registry, store and app through onCore.
class ApiWorkbookTest : public ::testing::Test {
 protected:
  // Long enough for any answer the core gives at once.
  static constexpr std::chrono::milliseconds kWait{2000};

  // Order matters: the methods are installed on the test's thread before the server exists, so no
  // request can meet a half-filled registry. A derived fixture may pass another wait.
  explicit ApiWorkbookTest(std::chrono::milliseconds wait = kWait) {
    installWorkbookApiMethods(registry, store, app);
    explainerHook.publish(&formulaExplainerModule);
    installFormulaExplainerMethods(registry, store, app, explainerHook);
    ApiState state;
    state.bridge = bridge;
    // Queues the request and returns at once with no value; the reply comes later through the
    // bridge. The payload is captured by value because the task may outlive this call.
    state.emitter = [this](const std::string& payload) -> std::optional<std::string> {
      core.post([this, payload] { answerBridgeRequest(registry, payload, bridge, &core); });
      return std::nullopt;
    };
    ApiServerOptions options;
    // Port 0 asks the system for a free port; send reads the real one from server->port().
    options.port = 0;
    options.threads = 2;
    options.replyWait = wait;
    server = std::make_unique<ApiServer>(std::move(state), std::move(options));
  }
  // Stopped here, while the registry, store, app and core are still alive, since members are
  // destroyed only after this body.
  ~ApiWorkbookTest() override { server->stop(); }

  testing::HttpReply send(const std::string& method, const std::string& target,
                          const std::string& body = {}) {
    return testing::apiCall(server->port(), method, target, body);
  }
  // Reads the store on its own thread.
  template <class F>
  auto onCore(F f) {
    // Blocks until the core thread has run f, so f may capture the test's locals by reference. f
    // must return a value, as its result is passed to a promise; lambdas with nothing to report
    // return true.
    return testing::onLoop(core, std::move(f));
  }

  FakeClock clock{1'700'000'000'000};
  WorkbookStore store{clock};
  AppState app;
  FormulaExplainerHook explainerHook;
  MethodRegistry registry;
  std::shared_ptr<BridgeState> bridge = std::make_shared<BridgeState>();
  // Declared after the members its queued tasks use, so it is destroyed before them.
  CoreLoop core;
  std::unique_ptr<ApiServer> server;
};

TEST_F(ApiWorkbookTest, CellsFreezeAndStateThroughTheRoutes) {
  // Rows and columns count from 0, so this writes A1 = 42 and C3 = A1*2 = 84. The values are sent
  // as text, and "42" is stored as a number.
  auto set = send("POST", "/api/cells",
                  R"({"cells":[{"row":0,"col":0,"value":"42"},{"row":2,"col":2,"value":"=A1*2"}]})");
  EXPECT_EQ(set.status, 200);
  EXPECT_EQ(set.body, R"({"result":{"ok":true}})");
  EXPECT_TRUE(onCore([&] { return app.isDirty(); }));

  // %3A is an encoded colon. C3 lies outside A1:B2 and empty cells are left out, so one entry
  // remains.
  auto cells = send("GET", "/api/cells?range=A1%3AB2");
  EXPECT_EQ(cells.body, R"({"result":[{"ref":"A1","value":42,"computedValue":42}]})");
  auto empty = send("GET", "/api/cells?range=");
  EXPECT_EQ(empty.body, R"({"result":[]})");

  // A count that is not whole does not fail the call: rows becomes 2, while 2.5 columns leaves
  // frozenCols at 0.
  auto freeze = send("POST", "/api/freeze", R"({"rows":2,"cols":2.5})");
  EXPECT_EQ(freeze.body, R"({"result":{"ok":true}})");
  EXPECT_EQ(onCore([&] { return store.state().activeSheet()->frozenRows; }), 2);
  EXPECT_EQ(onCore([&] { return store.state().activeSheet()->frozenCols; }), 0);

  auto evaluated = send("POST", "/api/formula/evaluate", R"({"formula":"=C3+1"})");
  EXPECT_EQ(evaluated.body, R"({"result":85})");
  // Precedents come back as "row,col" keys counted from 0: C3 reads A1, hence "0,0".
  auto precedents = send("POST", "/api/formula/precedents", R"({"row":2,"col":2})");
  EXPECT_EQ(precedents.body, R"({"result":["0,0"]})");
  auto settings = send("GET", "/api/settings");
  EXPECT_EQ(settings.status, 200);
  EXPECT_NE(settings.body.find(R"("theme":"dark")"), std::string::npos);

  // The first edit is valid, but the second value is a number where text is needed. The request
  // fails as a whole: A2 is not written and the sheet keeps its two cells, A1 and C3.
  auto bad =
      send("POST", "/api/cells", R"({"cells":[{"row":1,"col":0,"value":"7"},{"row":0,"col":0,"value":5}]})");
  EXPECT_EQ(bad.status, 500);
  EXPECT_TRUE(bad.body.starts_with(R"({"error":"TypeError: )")) << bad.body;
  EXPECT_EQ(onCore([&] { return store.state().activeSheet()->cells.size(); }), 2u);
  EXPECT_EQ(bridge->pendingCount(), 0u);
}

TEST_F(ApiWorkbookTest, ChartsThroughTheirRouteAndTheGenericOne) {
  EXPECT_EQ(send("GET", "/api/charts").body, R"({"result":[]})");
  // The text doubles as the expected reply below, so its key order and spacing must match what the
  // server writes.
  const std::string chart =
      R"({"id":"c1","type":"gauge","dataRanges":[{"start":{"row":0,"col":0},"end":{"row":0,"col":0}}],)"
      R"("position":{"x":1,"y":2},"size":{"width":300,"height":200},"gaugeZones":[{"from":0,"to":5,"color":"red"}]})";
  // The generic route wraps its answer in id, result and error, with a null id when the request
  // has none; the dedicated routes send just result or error.
  auto added = send("POST", "/api", R"({"method":"add_chart","params":{"chart":)" + chart + "}}");
  EXPECT_EQ(added.body, R"({"id":null,"result":{"ok":true},"error":null})");
  EXPECT_TRUE(onCore([&] { return app.isDirty(); }));
  EXPECT_EQ(send("GET", "/api/charts").body, R"({"result":[)" + chart + "]}");
  auto refused = send("POST", "/api", R"({"method":"add_chart","params":{}})");
  EXPECT_EQ(refused.status, 500);
  EXPECT_EQ(refused.body, R"({"id":null,"result":null,"error":"Error: add_chart requires a 'chart' object"})");
  auto deleted = send("POST", "/api", R"({"method":"delete_chart","params":{"chartId":"c1"}})");
  EXPECT_EQ(deleted.body, R"({"id":null,"result":{"ok":true},"error":null})");
  EXPECT_EQ(send("GET", "/api/charts").body, R"({"result":[]})");
}

TEST_F(ApiWorkbookTest, CellReadsAndTheUndoStateThroughTheGenericRoute) {
  send("POST", "/api/cells",
       R"({"cells":[{"row":0,"col":0,"value":"0.5"},{"row":0,"col":1,"value":"=A1*2"}]})");
  // B1 computes 0.5*2 = 1. A formula cell reports a null value and its formula without the leading
  // equals sign.
  auto cell = send("POST", "/api", R"({"method":"get_cell","params":{"row":0,"col":1}})");
  EXPECT_EQ(cell.status, 200);
  EXPECT_EQ(
      cell.body,
      R"({"id":null,"result":{"value":null,"formula":"A1*2","computedValue":1,"display":"1","ref":"B1"},"error":null})");
  // Reading a cell that was never written is no error: value and formula are null, display is
  // empty, and ref and computedValue are absent.
  auto empty = send("POST", "/api", R"({"id":"e","method":"get_cell","params":{"row":9,"col":9}})");
  EXPECT_EQ(empty.body, R"({"id":"e","result":{"value":null,"formula":null,"display":""},"error":null})");
  auto bad = send("POST", "/api", R"({"method":"get_cell","params":{"row":-1,"col":0}})");
  EXPECT_EQ(bad.status, 500);
  EXPECT_EQ(bad.body,
            R"({"id":null,"result":null,"error":"Error: row must be an integer from 0 to 2147483647"})");
  // Range reads come from the core already written; the envelope goes round them.
  auto range =
      send("POST", "/api",
           R"({"id":[7],"method":"get_range","params":{"startRow":0,"startCol":0,"endRow":1,"endCol":2}})");
  EXPECT_EQ(range.status, 200);
  // Both ends are inclusive, so rows 0 to 1 and columns 0 to 2 give two rows of three, with null
  // for empty cells. The id may be an array.
  EXPECT_EQ(range.body, R"({"id":[7],"result":[[0.5,1,null],[null,null,null]],"error":null})");
  // Inclusive ends make this 1001 rows by 1000 columns, 1,001,000 cells, just over the limit of
  // 1,000,000.
  auto tooLarge =
      send("POST", "/api",
           R"({"method":"get_range","params":{"startRow":0,"startCol":0,"endRow":1000,"endCol":999}})");
  EXPECT_EQ(tooLarge.body,
            R"({"id":null,"result":null,"error":"Error: range must cover at most 1000000 cells"})");
  auto listed = send("GET", "/api/cells?range=A1:B1");
  EXPECT_EQ(
      listed.body,
      R"({"result":[{"ref":"A1","value":0.5,"computedValue":0.5},{"ref":"B1","value":null,"formula":"A1*2","computedValue":1}]})");
  // HEAD announces the length of the GET body but sends none; the client reads until the
  // connection closes, so stray bytes would show.
  auto head = send("HEAD", "/api/cells?range=A1:B1");
  EXPECT_EQ(head.status, 200);
  EXPECT_EQ(head.header("content-length"), std::to_string(listed.body.size()));
  EXPECT_EQ(head.body, "");

  auto undo = send("POST", "/api", R"({"method":"can_undo"})");
  EXPECT_EQ(undo.body, R"({"id":null,"result":{"canUndo":true,"canRedo":false},"error":null})");
  send("POST", "/api/undo");
  // One undo still leaves canUndo true, because the single edit request above wrote two cells and
  // left more than one step. Null params are accepted like absent ones.
  undo = send("POST", "/api", R"({"id":2,"method":"can_undo","params":null})");
  EXPECT_EQ(undo.body, R"({"id":2,"result":{"canUndo":true,"canRedo":true},"error":null})");
}

TEST_F(ApiWorkbookTest, ExplainFormulaThroughTheGenericRoute) {
  // The raw string uses the delimiter j because the formula text contains a closing parenthesis
  // followed by a quote, which would end a plain one.
  auto given =
      send("POST", "/api", R"j({"id":7,"method":"explain_formula","params":{"formula":"SUM(Data!A1:A3)"}})j");
  EXPECT_EQ(given.status, 200);
  EXPECT_EQ(
      given.body,
      R"({"id":7,"result":{"summary":"Uses SUM to compute the final value.","steps":["Pulls data from Data.",)"
      R"("Aggregates or compares one or more ranges.","SUM adds values together."],"referencedSheets":["Data"],)"
      R"("functions":["SUM"],"warnings":[]},"error":null})");
  // Without a formula text: the active cell's formula (A1 is active).
  send("POST", "/api/cells", R"({"cells":[{"row":0,"col":0,"value":"=B1*10%"}]})");
  auto active = send("POST", "/api", R"({"method":"explain_formula","params":{"formula":5}})");
  EXPECT_EQ(active.status, 200);
  EXPECT_EQ(active.body,
            R"({"id":null,"result":{"summary":"Calculates a value from cell references and operators.",)"
            R"("steps":["Evaluates the expression from left to right using normal spreadsheet precedence."],)"
            R"("referencedSheets":[],"functions":[],)"
            "\"warnings\":[\"Uses percent arithmetic \u2014 verify expected percentage "
            "precedence.\"]},\"error\":null}");
}

TEST_F(ApiWorkbookTest, AsynchronousMethodsAnswerFromALaterTaskOrTimeOut) {
  onCore([&] {  // the registry belongs to the core thread
    api::Installer in(registry, store, app);
    // n is read before the second task is queued, so a bad value fails the request at once. The
    // task captures n and done by value because p may be gone by then; 21 gives 42.
    in.addAsync("test_later", api::Dirty::kAlways, [this](const Json& p, api::ApiDone done) {
      const int32_t n = api::index(p, "n");
      core.post([done, n] { done(MethodResult::success(n * 2)); });
    });
    in.addAsync("test_never", api::Dirty::kAlways, [](const Json&, api::ApiDone) {});
    return true;
  });

  auto later = send("POST", "/api", R"({"method":"test_later","params":{"n":21}})");
  EXPECT_EQ(later.status, 200);
  EXPECT_EQ(later.body, R"({"id":null,"result":42,"error":null})");
  EXPECT_TRUE(onCore([&] { return app.isDirty(); }));

  auto bad = send("POST", "/api", R"({"method":"test_later","params":{"n":"x"}})");
  EXPECT_EQ(bad.status, 500);
  EXPECT_EQ(bad.body,
            R"({"id":null,"result":null,"error":"Error: n must be an integer from 0 to 2147483647"})");

  // Timed from the client's side, so the span includes the server's whole wait of 2 seconds. The
  // 10s in the reply is message text, not a measure of this wait.
  const auto start = std::chrono::steady_clock::now();
  auto never = send("POST", "/api", R"({"method":"test_never"})");
  EXPECT_EQ(never.status, 500);
  EXPECT_EQ(never.body, R"({"id":null,"result":null,"error":"frontend did not respond within 10s"})");
  EXPECT_GE(std::chrono::steady_clock::now() - start, kWait);
  EXPECT_EQ(bridge->pendingCount(), 0u);
}

TEST_F(ApiWorkbookTest, ScenariosThroughTheirRouteAndTheGenericOne) {
  send("POST", "/api/cells", R"({"cells":[{"row":0,"col":0,"value":"1"},{"row":0,"col":1,"value":"=A1*2"}]})");
  // The route forwards the body as it is: the record itself.
  auto added = send("POST", "/api/scenarios",
                    R"({"id":"hi","name":"High","changingCells":{"0,0":21},"resultCells":["0,1"]})");
  EXPECT_EQ(added.body, R"({"result":{"ok":true}})");
  // Changing cells are keyed by "row,col"; the key "A1" is refused, and the list below still holds
  // just the first scenario.
  auto bad = send("POST", "/api/scenarios", R"({"id":"x","name":"Bad","changingCells":{"A1":1}})");
  EXPECT_EQ(bad.status, 500) << bad.body;
  auto listed = send("GET", "/api/scenarios");
  EXPECT_EQ(listed.body,
            R"({"result":[{"id":"hi","name":"High","changingCells":{"0,0":21},"resultCells":["0,1"]}]})");

  // Applying writes 21 into A1, so B1 = A1*2 recalculates from 2 to 42.
  auto applied = send("POST", "/api", R"({"method":"apply_scenario","params":{"id":"hi"}})");
  EXPECT_EQ(applied.body, R"({"id":null,"result":{"ok":true},"error":null})");
  auto result = send("POST", "/api", R"({"method":"get_cell","params":{"row":0,"col":1}})");
  EXPECT_NE(result.body.find(R"("computedValue":42)"), std::string::npos) << result.body;

  send("POST", "/api", R"({"method":"delete_scenario","params":{"id":"hi"}})");
  EXPECT_EQ(send("GET", "/api/scenarios").body, R"({"result":[]})");
}

TEST_F(ApiWorkbookTest, PivotRoutesOnAWorkbookWithoutPivots) {
  EXPECT_EQ(send("GET", "/api/pivots").body, R"({"result":[]})");
  // Refreshing or deleting a pivot id that does not exist succeeds rather than failing.
  auto refreshed = send("POST", "/api/pivots/refresh", R"({"id":"pivot_1"})");
  EXPECT_EQ(refreshed.status, 200);
  EXPECT_EQ(refreshed.body, R"({"result":{"ok":true}})");
  EXPECT_EQ(send("POST", "/api/pivots/delete", R"({"id":"pivot_1","deleteSheet":true})").body, R"({"result":{"ok":true}})");
}

TEST_F(ApiWorkbookTest, SlicerRoutesCheckRecordsAndSelectingAllRefreshesPivots) {
  // East sells 10 and West 5, so pivot totals of 10 and 15 below tell whether the West row is
  // filtered out.
  send("POST", "/api/cells", R"({"cells":[{"row":0,"col":0,"value":"Region"},{"row":0,"col":1,"value":"Sales"},
      {"row":1,"col":0,"value":"East"},{"row":1,"col":1,"value":"10"},
      {"row":2,"col":0,"value":"West"},{"row":2,"col":1,"value":"5"}]})");
  // The pivot is built directly on the store, then the data sheet is made active again and the
  // dirty flag cleared, so that a later dirty flag comes from the slicer calls.
  const std::string sheetId = onCore([&] {
    store.createPivotTable(Json::parse(R"({"rows":[{"field":"Region"}],
        "values":[{"field":"Sales","aggregation":"sum"}],"layoutMode":"tabular"})"));
    store.setActiveSheet(store.state().sheets[0].id);
    app.setDirty(false);
    return store.state().sheets[0].id;
  });
  // The pivot sheet's grand total, and the rows the slicer hides on the data sheet.
  auto total = [&] {
    // The total's row moves with the number of regions shown, so rows 1 to 3 are searched for its
    // label; with no such row the result is -1, which matches no expected total.
    return onCore([&] {
      const Sheet& pivot = store.state().sheets[1];
      for (uint32_t r = 1; r < 4; ++r) {
        const Cell* label = pivot.cells.find(packKey(r, 0));
        if (label && label->value == CellValue("Grand Total")) return pivot.cells.find(packKey(r, 1))->value.number();
      }
      return -1.0;
    });
  };
  auto hiddenCount = [&] {
    return onCore([&] {
      const auto& rows = store.state().sheets[0].hiddenRows;
      return rows ? rows->size() : std::size_t(0);
    });
  };
  Json record = Json::parse(R"({"id":"s1","sourceColumn":0,"label":"Region","selectedValues":["East"],
      "allValues":["East","West"],"x":40,"y":40,"width":220,"height":300})");
  record["sourceSheetId"] = sheetId;
  // A width of 100 is under the minimum of 160; the refusal must store nothing and leave the
  // workbook unmarked.
  Json narrow = record;
  narrow["width"] = 100;
  auto refused = send("POST", "/api/slicers", Json{{"slicer", narrow}}.dump());
  EXPECT_EQ(refused.status, 500);
  EXPECT_NE(refused.body.find("slicer.width must be a number from 160 to 100000"), std::string::npos) << refused.body;
  EXPECT_EQ(send("GET", "/api/slicers").body, R"({"result":[]})");
  EXPECT_FALSE(onCore([&] { return app.isDirty(); }));

  EXPECT_EQ(send("POST", "/api/slicers", Json{{"slicer", record}}.dump()).body, R"({"result":{"ok":true}})");
  EXPECT_TRUE(onCore([&] { return app.isDirty(); }));
  // Adding the slicer applies its selection at once: West's row is hidden and the pivot total
  // drops to East's 10.
  EXPECT_EQ(hiddenCount(), 1u);
  EXPECT_EQ(total(), 10.0);
  EXPECT_EQ(send("POST", "/api/slicers", Json{{"slicer", record}}.dump()).status, 500) << "ids are unique";

  auto badList = send("POST", "/api/slicers/select", R"({"id":"s1","selectedValues":[1]})");
  EXPECT_NE(badList.body.find("selectedValues must be a list of texts"), std::string::npos) << badList.body;
  // An empty selection means no filter: the hidden row returns and the total goes back to 10 + 5 =
  // 15. The list is stored empty, not expanded to both regions.
  auto all = send("POST", "/api/slicers/select", R"({"id":"s1","selectedValues":[]})");
  EXPECT_EQ(all.status, 200);
  EXPECT_EQ(all.body, R"({"result":{"ok":true}})");
  EXPECT_EQ(hiddenCount(), 0u);
  EXPECT_EQ(total(), 15.0);
  EXPECT_NE(send("GET", "/api/slicers").body.find(R"("selectedValues":[])"), std::string::npos);

  EXPECT_EQ(send("POST", "/api/slicers/select", R"({"id":"nope","selectedValues":["x"]})").body, R"({"result":{"ok":true}})");
  EXPECT_EQ(send("POST", "/api/slicers/delete", R"({"id":"s1"})").body, R"({"result":{"ok":true}})");
  EXPECT_EQ(send("GET", "/api/slicers").body, R"({"result":[]})");
}

TEST_F(ApiWorkbookTest, SolverRouteAnswers400ForARequestFaultAnd200WithTheResult) {
  // A malformed solver request answers 400, where the refusals in the other tests here answer 500;
  // it must not mark the workbook changed.
  auto bad = send("POST", "/api/solver", R"({"objective":{"cell":"B1","goal":"best"},"variables":[{"cell":"A1"}]})");
  EXPECT_EQ(bad.status, 400);
  EXPECT_EQ(bad.body,
            R"({"error":"Error: invalid solver request: objective.goal must be \"maximize\", \"minimize\" or \"target\""})");
  EXPECT_FALSE(onCore([&] { return app.isDirty(); }));

  // B1 = (A1-2)^2 is smallest at A1 = 2, where it is 0. A1 starts empty, and the solver must write
  // the 2 back into it as well as report it.
  onCore([&] {
    store.setCellValue(0, 1, "=(A1-2)^2");
    return true;
  });
  auto good = send("POST", "/api/solver",
                   R"({"objective":{"cell":"B1","goal":"minimize"},"variables":[{"cell":"A1","integer":true}]})");
  EXPECT_EQ(good.status, 200);
  const Json reply = *parseJson(good.body).value;
  EXPECT_EQ(reply["result"]["status"], "converged");
  EXPECT_EQ(reply["result"]["variables"][0]["value"], 2);
  EXPECT_EQ(onCore([&] { return store.state().activeSheet()->cells.find(packKey(0, 0))->value; }), CellValue(2.0));
  EXPECT_TRUE(onCore([&] { return app.isDirty(); }));
}

TEST_F(ApiWorkbookTest, CommentRouteCreatesTheCellAndRefusesLockedOnes) {
  auto set = send("POST", "/api/comments", R"({"row":0,"col":0,"comment":"check"})");
  EXPECT_EQ(set.status, 200);
  EXPECT_EQ(set.body, R"({"result":{"ok":true}})");
  EXPECT_TRUE(onCore([&] { return app.isDirty(); }));
  EXPECT_TRUE(onCore([&] {
    const Cell* a1 = store.state().activeSheet()->cells.find(packKey(0, 0));
    return a1 && a1->value.isEmpty() && a1->comment() == "check";
  }));

  auto bad = send("POST", "/api/comments", R"({"row":-1,"col":0,"comment":"x"})");
  EXPECT_EQ(bad.status, 500);
  EXPECT_EQ(bad.body, R"({"error":"Error: row must be an integer from 0 to 2147483647"})");

  // Protection is written straight into the records, past the const view that state() gives.
  // Clearing the flag lets the check below show whether the refused call set it.
  onCore([&] {
    const_cast<WorkbookState&>(store.state()).activeSheet()->protection = Json{{"enabled", true}};
    app.setDirty(false);
    return true;
  });
  auto locked = send("POST", "/api/comments", R"({"row":0,"col":0,"comment":"changed"})");
  EXPECT_EQ(locked.status, 500);
  EXPECT_EQ(locked.body,
            R"({"error":"Error: This cell is on a protected sheet. To make changes, unprotect the sheet."})");
  EXPECT_FALSE(onCore([&] { return app.isDirty(); }));
  EXPECT_TRUE(onCore([&] { return store.state().activeSheet()->cells.find(packKey(0, 0))->comment() == "check"; }));
}

// A request that passes every check up front but would hold the core far longer than its caller waits.
class ApiHeavyRequestTest : public ApiWorkbookTest {
 protected:
  // Long enough that the health check, sent 100 ms after the edit starts, falls inside the wait,
  // yet far shorter than the edit's full work.
  static constexpr std::chrono::milliseconds kShortWait{1500};
  ApiHeavyRequestTest() : ApiWorkbookTest(kShortWait) {}
};

TEST_F(ApiHeavyRequestTest, PastItsWaitItStopsLeavesTheWorkbookAsBeforeAndOthersAreServed) {
  // 300,000 numbers in column A and 20,000 formulas that each read all of them, written straight into
  // the records: one edit of A1 makes 6,000,000,000 cell reads.
  onCore([&] {
    // Writing records directly skips the store's edit methods, so canUndo and the dirty flag are
    // still false when the request arrives; the checks after it rely on that.
    Sheet& sheet = *const_cast<WorkbookState&>(store.state()).activeSheet();
    for (uint32_t r = 0; r < 300'000; ++r) sheet.cells.set(packKey(r, 0), Cell(CellValue(double(r))));
    for (uint32_t r = 0; r < 20'000; ++r) {
      Cell formula;
      formula.setFormula("SUM($A$1:$A$300000)+ROW()");
      sheet.cells.set(packKey(r, 1), std::move(formula));
    }
    return true;
  });
  const std::string before = onCore([&] { return testing::describeRecords(*store.state().activeSheet()); });

  // send blocks until the reply, so the edit needs a thread of its own while this one talks to the
  // server.
  auto heavy = std::async(std::launch::async, [&] {
    return send("POST", "/api/cells", R"({"cells":[{"row":0,"col":0,"value":"5"}]})");
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  // The health check does not wait for the core.
  auto health = send("GET", "/api/health");
  EXPECT_EQ(health.status, 200);
  EXPECT_NE(heavy.wait_for(std::chrono::seconds(0)), std::future_status::ready);

  auto reply = heavy.get();
  EXPECT_NE(reply.status, 200);
  EXPECT_NE(reply.body.find("did not respond"), std::string::npos) << reply.body;
  // A page call (a task on the core thread) is answered once the request has stopped, not after the
  // work it would have done; the bound is loose on purpose (the work left takes minutes).
  const auto asked = std::chrono::steady_clock::now();
  const std::string after = onCore([&] { return testing::describeRecords(*store.state().activeSheet()); });
  EXPECT_LT(std::chrono::steady_clock::now() - asked, std::chrono::seconds(20));
  // Compared as a bool because EXPECT_EQ would print both texts on failure, each describing
  // hundreds of thousands of cells.
  EXPECT_TRUE(after == before) << "the stopped edit left changes";
  EXPECT_FALSE(onCore([&] { return store.canUndo() || app.isDirty(); }));

  // The workbook works on: an edit nothing reads is answered at once.
  auto small = send("POST", "/api/cells", R"({"cells":[{"row":0,"col":5,"value":"=1+1"}]})");
  EXPECT_EQ(small.body, R"({"result":{"ok":true}})");
  EXPECT_EQ(onCore([&] { return store.state().activeSheet()->cells.find(packKey(0, 5))->shownValue().number(); }),
            2);
  EXPECT_EQ(bridge->pendingCount(), 0u);
}

TEST_F(ApiWorkbookTest, ARequestWhoseCallEndedBeforeItRanIsNotRun) {
  // Registers and removes the id by hand to recreate a request whose caller is gone;
  // registerPending gives a false result when it succeeds.
  const uint64_t id = bridge->takeId();
  ASSERT_FALSE(bridge->registerPending(id, [](BridgeState::Reply) {}));
  bridge->removePending(id);  // its caller left, or its wait passed, while it queued
  // Hands the dispatcher the payload directly, as the emitter's task would. If it ignored the
  // missing entry, set_cells would write A1 and the count below would be 1.
  onCore([&] {
    answerBridgeRequest(registry,
                        "{\"id\":" + std::to_string(id) +
                            R"(,"method":"set_cells","params":{"cells":[{"row":0,"col":0,"value":"1"}]}})",
                        bridge);
    return true;
  });
  EXPECT_EQ(onCore([&] { return store.state().activeSheet()->cells.size(); }), 0u);
}

}  // namespace
}  // namespace vg
