/*
 * Runs the registered view methods against a real store with a fake clock and a publisher that
 * records events. Tests change the store directly and look at the last event, or call a method by
 * name and check its reply. The fixture installs the methods before a test body starts, so the
 * changes made there are recorded. The last two tests also plug in their own web import resolvers
 * and count how often conditional formats reach them.
 */
#include "core/views/view_methods.h"

#include <gtest/gtest.h>

#include <vector>

#include "core/external/external_resolvers.h"
#include "core/model/addressing.h"
#include "core/support/clock.h"
#include "core/support/manual_scheduler.h"

namespace vg {
namespace {

struct RecordingPublisher : EventPublisher {
  // Oldest first, each with its own copy of the data, so later store changes do not alter a
  // recorded view.
  std::vector<std::pair<std::string, Json>> events;
  void publish(std::string_view event, const Json& data) override { events.emplace_back(event, data); }
};

class ViewMethodsTest : public ::testing::Test {
 protected:
  // The members declared below are already built when this body runs, so the handlers may keep
  // pointers to them.
  ViewMethodsTest() { installViewMethods(registry, store, app, publisher); }

  MethodResult call(std::string_view name, const Json& params = Json::object()) {
    // Stays in place if the callback is never run, so a missing reply shows up as a failure. The
    // callback writes to this local, so the reply has to arrive before registry.call returns.
    MethodResult out = MethodResult::failure("no reply");
    EXPECT_TRUE(registry.call(name, params, [&](MethodResult r) { out = std::move(r); })) << name;
    return out;
  }
  // Needs at least one recorded event. The reference dies when the list grows, so copy what must
  // survive the next store change.
  const Json& lastView() { return publisher.events.back().second; }

  // Must precede the store, which is constructed from it.
  FakeClock clock{1'700'000'000'000};
  WorkbookStore store{clock};
  AppState app;
  RecordingPublisher publisher;
  MethodRegistry registry;
};

TEST_F(ViewMethodsTest, EveryPublishSendsTheWorkbookView) {
  store.setCellValue(0, 0, "=1/0");
  ASSERT_FALSE(publisher.events.empty());
  EXPECT_EQ(publisher.events.back().first, "workbook");
  // A copy, because the comparisons below come after further events.
  const std::string key = lastView()["paintKey"];
  EXPECT_EQ(lastView()["activeCellDisplay"], "=1/0");
  EXPECT_EQ(lastView()["sheets"][0]["name"], "Sheet 1");

  store.startEditing("abc");
  EXPECT_EQ(lastView()["isEditing"], true);
  EXPECT_EQ(lastView()["editValue"], "abc");
  // Nothing the cells show changed.
  EXPECT_EQ(lastView()["paintKey"], key);
  store.commitEdit();
  // Committing writes the cell, which raises the generation inside the key.
  EXPECT_NE(lastView()["paintKey"], key);
  EXPECT_EQ(lastView()["activeCellValue"], "abc");
  EXPECT_EQ(call("getWorkbookView").value, lastView());
  // A viewport reply names the state it shows.
  EXPECT_EQ(call("viewport").value["paintKey"], lastView()["paintKey"]);
}

// Texts and booleans raise count but not numCount, so "2", "x", "TRUE" give 3 and 1. Without any
// number the average is 0, not a division by zero.
TEST_F(ViewMethodsTest, SelectionStatistics) {
  // The average is the sum over the numbers counted (7 / 3 here).
  struct Case {
    const char* name;
    std::vector<const char*> values;  // typed into A1, A2, ...
    Json summary;
  } cases[] = {
      {"numbers",
       {"1", "2", "4"},
       {{"sum", 7.0}, {"avg", 7.0 / 3}, {"min", 1.0}, {"max", 4.0}, {"count", 3}, {"numCount", 3}}},
      {"text only",
       {"a", "b"},
       {{"sum", 0.0}, {"avg", 0.0}, {"min", 0.0}, {"max", 0.0}, {"count", 2}, {"numCount", 0}}},
      {"mixed",
       {"2", "x", "TRUE"},
       {{"sum", 2.0}, {"avg", 2.0}, {"min", 2.0}, {"max", 2.0}, {"count", 3}, {"numCount", 1}}},
      {"empty", {}, {{"sum", 0.0}, {"avg", 0.0}, {"min", 0.0}, {"max", 0.0}, {"count", 0}, {"numCount", 0}}},
  };
  for (const Case& c : cases) {
    // Clears D1 and then A1:A6, so no case sees values left by the one before.
    store.setActive(0, 3);
    store.deleteCells();
    store.setSelection({{0, 0}, {{{0, 0}, {5, 0}}}});
    store.deleteCells();
    for (std::size_t i = 0; i < c.values.size(); ++i)
      store.setCellValue(static_cast<int32_t>(i), 0, c.values[i]);
    // Selects the range again once the values are in, so the last event carries the summary of all
    // six cells.
    store.setSelection({{0, 0}, {{{0, 0}, {5, 0}}}});
    Json got = lastView()["summary"];
    // Counts are integers and sums are floating point, so both sides are turned into doubles
    // before the comparison.
    for (auto& [k, v] : got.items()) {
      if (v.is_number()) v = v.get<double>();
    }
    Json want = c.summary;
    for (auto& [k, v] : want.items()) v = v.get<double>();
    EXPECT_EQ(got, want) << c.name;
  }
}

// A null style stands for no style: first for the unstyled A1, later for F6, which holds nothing.
TEST_F(ViewMethodsTest, TheViewCarriesTheActiveStyleAndTheHistory) {
  store.setCellValue(0, 0, "1");
  EXPECT_EQ(lastView()["activeStyle"], Json());
  EXPECT_EQ(lastView()["canUndo"], true);
  EXPECT_EQ(lastView()["canRedo"], false);
  store.applyStyle({{"bold", true}, {"fontSize", 16}});
  EXPECT_EQ(lastView()["activeStyle"], (Json{{"bold", true}, {"fontSize", 16}}));
  store.setActive(5, 5);
  EXPECT_EQ(lastView()["activeStyle"], Json());
  store.undo();
  EXPECT_EQ(lastView()["canRedo"], true);
}

// 0.55 up and 1.25 down both land on a half, 6.5 and 11.5 tenths, and round up to 0.7 and 1.2. At
// 0.5 and 2 a further step outward changes nothing.
TEST_F(ViewMethodsTest, ZoomSteps) {
  struct Case {
    double from;
    int direction;
    double to;
  } cases[] = {{1, -1, 0.9},   {1, 1, 1.1},     {0.5, -1, 0.5}, {2, 1, 2},
               {0.55, 1, 0.7}, {1.25, -1, 1.2}, {0.6, -1, 0.5}};
  for (const Case& c : cases)
    EXPECT_DOUBLE_EQ(steppedZoom(c.from, c.direction), c.to) << c.from << " " << c.direction;

  // The settings start without a step taken, so the first one down from 1 gives 0.9.
  EXPECT_EQ(call("stepZoom", {{"direction", -1}}).value, 0.9);
  EXPECT_EQ(app.settings()["zoom"], 0.9);
  // Steps add up without drift: from 1, three steps in give 1.3.
  app.updateSettings({{"zoom", 1}});
  for (int i = 0; i < 3; ++i) call("stepZoom", {{"direction", 1}});
  EXPECT_EQ(app.settings()["zoom"], 1.3);
  EXPECT_FALSE(call("stepZoom", {{"direction", 0}}).ok);
}

TEST_F(ViewMethodsTest, NavigationFormulaCheckAndMessages) {
  store.setCellValue(0, 0, "1");
  store.setCellValue(1, 0, "2");
  store.setActive(0, 0);
  // From A1 the block ends at A2, since A3 is empty.
  EXPECT_EQ(call("navigationTarget", {{"direction", "down"}}).value, (Json{{"row", 1}, {"col", 0}}));
  store.setActive(5, 0);
  // Bounds are the grid's extents: 100 rows on a small sheet.
  EXPECT_EQ(call("navigationTarget", {{"direction", "down"}}).value, (Json{{"row", 99}, {"col", 0}}));
  EXPECT_FALSE(call("navigationTarget", {{"direction", "north"}}).ok);

  EXPECT_EQ(call("parseFormulaForBar", {{"text", "SUM(A1:A3)"}}).value, true);
  // The range breaks off after the colon, so the parser throws and the reply is a successful
  // false.
  EXPECT_EQ(call("parseFormulaForBar", {{"text", "SUM(A1:"}}).value, false);
  EXPECT_EQ(call("functionCatalog").value[0],
            (Json{{"name", "SUM"}, {"args", "range"}, {"desc", "Sum of values"}}));

  // Written straight into the state, so nothing is published yet; the startEditing below causes
  // the event that shows both the refusal and the protection.
  const_cast<WorkbookState&>(store.state()).activeSheet()->protection = Json{{"enabled", true}};
  store.startEditing();
  EXPECT_EQ(lastView()["protectionMessage"],
            "This cell is on a protected sheet. To make changes, unprotect the sheet.");
  EXPECT_EQ(lastView()["sheet"]["protected"], true);
  EXPECT_TRUE(call("clearProtectionMessage").ok);
  EXPECT_TRUE(lastView()["protectionMessage"].is_null());
}

TEST_F(ViewMethodsTest, CommitMovesOnlyWhenTheEditCloses) {
  store.setActive(2, 2);
  // No edit is open, so there is nothing to close and the active cell stays at C3.
  EXPECT_EQ(call("commitEditAndMove", {{"dRow", 1}}).value, (Json{{"closed", false}}));
  EXPECT_EQ(store.state().selection.active, (CellAddress{2, 2}));

  store.startEditing("5");
  EXPECT_EQ(call("commitEditAndMove", {{"dRow", 1}}).value, (Json{{"closed", true}}));
  EXPECT_EQ(store.state().selection.active, (CellAddress{3, 2}));
  // The value lands in C3, where the edit began, not in C4, where the move ended.
  EXPECT_EQ(store.state().activeSheet()->cells.find(packKey(2, 2))->value, CellValue(5.0));

  // Without a step the selection stays as it was (a range stays selected).
  store.setSelection({{0, 0}, {{{0, 0}, {3, 3}}}});
  store.startEditing("x");
  EXPECT_TRUE(call("commitEditAndMove").value["closed"]);
  EXPECT_EQ(store.state().selection.ranges.front(), (CellRange{{0, 0}, {3, 3}}));
  // The handler throws on a text step, and the caller sees this as a failed result.
  EXPECT_FALSE(call("commitEditAndMove", {{"dRow", "down"}}).ok);
}

// A wrong type fails the call instead of falling back to the default. An empty sheet still reports
// 100 rows.
TEST_F(ViewMethodsTest, ViewportRejectsNonNumbers) {
  EXPECT_FALSE(call("viewport", {{"top", "x"}}).ok);
  const MethodResult ok = call("viewport", {{"top", 0}, {"left", 0}, {"width", 500}, {"height", 300}});
  ASSERT_TRUE(ok.ok);
  EXPECT_EQ(ok.value["rowExtent"], 100);
  EXPECT_EQ(ok.value["sheetId"], store.state().activeSheetId);
}


TEST_F(ViewMethodsTest, CustomRulesEvaluateOncePerStateOfTheWorkbook) {
  int calls = 0;
  // Counts evaluations: the rule's formula asks this resolver each time it is really computed.
  store.engineHooks().setWebImportResolver([&](std::string_view, std::string_view, std::optional<double>) {
    ++calls;
    return std::optional<CellValue>(CellValue("yes"));
  });
  store.setCellValue(0, 0, "1");
  store.addConditionalFormat(Json{{"id", "c"}, {"type", "custom"}, {"value1", "=WEBSERVICE(\"https://example.com\")"},
                                  {"range", cellRangeToJson({{0, 0}, {9, 3}})}, {"enabled", true},
                                  {"style", {{"bgColor", "#fee2e2"}}}});
  const Json first = call("viewport").value;
  EXPECT_EQ(first["paints"], (Json::array({{{"bgColor", "#fee2e2"}}})));
  call("viewport");
  call("viewport", Json{{"top", 40}});
  // One evaluation serves the 40 cells of the range, the repeated call and the window scrolled to
  // 40 pixels.
  EXPECT_EQ(calls, 1);
  // F6 lies outside the rule's range, yet any edit makes a new state, so the formula is evaluated
  // once more.
  store.setCellValue(5, 5, "2");
  call("viewport");
  EXPECT_EQ(calls, 2);
}

TEST_F(ViewMethodsTest, AnUntrustedCustomRuleStartsNoRequest) {
  ManualScheduler scheduler(clock);
  ExternalTrustGate gate;
  ExternalResolvers resolvers(gate, scheduler);
  int requests = 0;
  ExternalResolverSet bodies;
  // Would answer at once with a value, so a request that got through would both count and paint.
  bodies.importResolver = [&](const std::string&, const std::string&, std::optional<double>, ResolverDone done) {
    ++requests;
    done(CellValue("fetched"));
  };
  resolvers.configure(std::move(bodies));
  resolvers.installInto(store.engineHooks());
  // The store and the resolvers share one gate, so marking the workbook below affects both.
  store.setTrustGate(&gate);
  gate.markWorkbookUntrusted();
  store.setCellValue(0, 0, "1");
  store.addConditionalFormat(Json{{"id", "c"}, {"type", "custom"}, {"value1", "WEBSERVICE(\"https://example.com\")"},
                                  {"range", cellRangeToJson({{0, 0}, {0, 0}})}, {"enabled", true},
                                  {"style", {{"bgColor", "#fee2e2"}}}});
  const Json reply = call("viewport").value;
  EXPECT_EQ(requests, 0);
  EXPECT_EQ(reply["paints"], Json::array());  // "#BLOCKED!": the rule fails
  // The gate is local to this test while the store belongs to the fixture and outlives it, so the
  // store must let go of the pointer first.
  store.setTrustGate(nullptr);
}

}  // namespace
}  // namespace vg
