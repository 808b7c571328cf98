// Macro recording and replay through automation, and the track-changes answers.
#include <gtest/gtest.h>

#include "core/automation/api_method_frame.h"
#include "core/automation/api_test_world.h"
#include "core/collab/macro_methods.h"
#include "core/support/request_stop.h"

namespace vg::testing {
namespace {

class FixedRandom final : public Random {
 public:
  double next() override { return 0.1; }
};

struct MacroWorld : World {
  FixedRandom random;
  MacroIds ids{clock, random};
  MacroWorld() { installMacroRecorder(store, app, ids); }
};

Json j(std::string_view text) { return *parseJson(text).value; }

TEST(MacroApiMethods, TrackChangesAnswersSayItIsMissing) {
  MacroWorld w;
  const Json missing = j(R"({"ok":false,"error":"Track changes not yet implemented"})");
  for (const char* method : {"track_changes:toggle", "track_changes:accept", "track_changes:reject"})
    EXPECT_EQ(w.call(method).value, missing) << method;
  EXPECT_EQ(w.call("track_changes:list").value, Json::array());
}

TEST(MacroApiMethods, StartEditStopAnswersTheRecordedSteps) {
  MacroWorld w;
  EXPECT_EQ(w.call("start_macro_recording").value, api::ok());
  w.call("set_cell", {{"row", 3}, {"col", 1}, {"value", "42"}});
  MethodResult stopped = w.call("stop_macro_recording");
  ASSERT_TRUE(stopped.ok);
  const Json& steps = stopped.value["steps"];
  ASSERT_EQ(steps.size(), 1u);
  EXPECT_EQ(steps[0]["action"], "setCellValue");
  EXPECT_EQ(steps[0]["params"], j(R"({"row":3,"col":1,"value":"42"})"));
  // Stopping again answers the last recording; neither call marks the workbook.
  EXPECT_EQ(w.call("stop_macro_recording").value["steps"].size(), 1u);
  w.app.setDirty(false);
  w.call("start_macro_recording");
  w.call("stop_macro_recording");
  EXPECT_FALSE(w.app.isDirty());
}

TEST(MacroApiMethods, RunPlaysEachStepAndReportsTheFirstFailure) {
  struct Case {
    std::string name;
    Json params;
    Json answer;
    std::function<bool(World&)> check;
  };
  const std::vector<Case> cases = {
      {"nothing", Json::object(), api::ok(), [](World& w) { return !w.app.isDirty(); }},
      {"a value", j(R"({"steps":[{"action":"setCellValue","params":{"row":4,"col":0,"value":"hi"}}]})"),
       api::ok(), [](World& w) { return w.shown("A5") == CellValue("hi") && w.app.isDirty(); }},
      {"rows inserted", j(R"({"steps":[{"action":"insertRows","params":{"at":0,"count":2}}]})"), api::ok(),
       [](World& w) { return w.shown("A3") == CellValue(1.0); }},
      {"a method by its automation name",
       j(R"({"steps":[{"action":"set_cell","params":{"row":0,"col":3,"value":"m"}}]})"), api::ok(),
       [](World& w) { return w.shown("D1") == CellValue("m"); }},
      {"a failed step does not stop the later ones",
       j(R"({"steps":[{"action":"setCellValue","params":{"row":0,"col":0,"value":5}},
                      {"action":"nonsense"},
                      {"action":"setCellValue","params":{"row":6,"col":0,"value":"later"}}]})"),
       j(R"({"ok":false,"error":"Error in step 1: value must be a text"})"),
       [](World& w) { return w.shown("A7") == CellValue("later") && w.shown("A1") == CellValue(1.0); }},
      {"unknown names fail as unknown methods", j(R"({"steps":[{"action":"nonsense"}]})"),
       j(R"({"ok":false,"error":"Error in step 1: Unknown method: nonsense"})"), nullptr},
      {"no nesting", j(R"({"steps":[{"action":"run_macro","params":{"steps":[]}}]})"),
       j(R"({"ok":false,"error":"Error in step 1: run_macro cannot be called from a macro"})"), nullptr},
      {"params that are not a record", j(R"({"steps":[{"action":"copy","params":[1]}]})"),
       j(R"({"ok":false,"error":"Error in step 1: params must be a record"})"), nullptr},
  };
  for (const Case& c : cases) {
    MacroWorld w;
    MethodResult r = w.call("run_macro", c.params);
    ASSERT_TRUE(r.ok) << c.name << ": " << r.error;
    EXPECT_EQ(r.value, c.answer) << c.name;
    if (c.check) EXPECT_TRUE(c.check(w)) << c.name;
  }
}

TEST(MacroApiMethods, ProtectionRefusalsCountAsFailures) {
  MacroWorld w;
  w.sheet().protection = Json{{"enabled", true}};
  MethodResult r =
      w.call("run_macro", j(R"({"steps":[{"action":"setCellValue","params":{"row":0,"col":0,"value":"x"}},
                                                        {"action":"insertRows","params":{"at":0,"count":1}}]})"));
  EXPECT_EQ(r.value["ok"], false);
  EXPECT_TRUE(r.value["error"].get<std::string>().starts_with("Error in step 1: ")) << r.value;
  EXPECT_EQ(w.shown("A1"), CellValue(1.0));
}

TEST(MacroApiMethods, BadStepListsAreRefusedBeforeAnyStepRuns) {
  for (const char* params :
       {R"({"steps":{}})",
        R"({"steps":[{"action":"setCellValue","params":{"row":0,"col":0,"value":"x"}}, 5]})",
        R"({"steps":[{"params":{}}]})", R"({"steps":[{"action":7}]})"}) {
    MacroWorld w;
    MethodResult r = w.call("run_macro", j(params));
    EXPECT_FALSE(r.ok) << params;
    EXPECT_EQ(r.error, "Error: steps must be a list of step records with a text action") << params;
    EXPECT_EQ(w.shown("A1"), CellValue(1.0)) << params;
  }
}

TEST(MacroApiMethods, ReplayWhileRecordingRecordsAgain) {
  MacroWorld w;
  w.call("start_macro_recording");
  w.call(
      "run_macro",
      j(R"({"steps":[{"action":"setCellValue","params":{"row":0,"col":0,"value":"x"}},{"action":"copy"}]})"));
  const Json steps = w.call("stop_macro_recording").value["steps"];
  ASSERT_EQ(steps.size(), 1u);
  EXPECT_EQ(steps[0]["action"], "setCellValue");
}

TEST(MacroApiMethods, ALongListOfImmediateMethodsDoesNotDeepenTheStack) {
  MacroWorld w;
  Json steps = Json::array();
  for (int i = 0; i < 50'000; ++i) steps.push_back(Json{{"action", "get_state"}});
  EXPECT_EQ(w.call("run_macro", Json{{"steps", steps}}).value, api::ok());
}

// A run_macro request asked to give way (something waits behind it) still plays each step to its end: a
// step that left would be put back while the macro went on without it.
TEST(MacroApiMethods, StepsRunToTheirEndWhileTheRequestIsAskedToGiveWay) {
  MacroWorld w;
  std::vector<WorkbookStore::TypedCell> readers;
  for (int32_t r = 0; r < 200; ++r) readers.push_back({r, 4, "=$A$1*2"});
  w.store.setCellValues(readers);
  const std::atomic<uint32_t> waiting{1};
  RequestStop stop;
  stop.giveWayTo(&waiting, RequestStop::Clock::time_point{});
  RequestStopScope scope(&stop);
  ASSERT_TRUE(stop.due());
  const Json steps = j(R"({"steps":[{"action":"set_cell","params":{"row":0,"col":0,"value":"21"}},
                                    {"action":"setCellValue","params":{"row":1,"col":0,"value":"3"}}]})");
  EXPECT_EQ(w.call("run_macro", steps).value, api::ok());
  EXPECT_FALSE(stop.left());
  EXPECT_EQ(w.shown("A1"), CellValue(21.0));
  EXPECT_EQ(w.shown("E200"), CellValue(42.0));
  EXPECT_EQ(w.shown("A2"), CellValue(3.0));
}

}  // namespace
}  // namespace vg::testing
