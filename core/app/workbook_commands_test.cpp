#include "core/app/workbook_commands.h"

#include <gtest/gtest.h>

#include "core/app/custom_cell_styles.h"
#include "core/app/memory_key_value_store.h"
#include "core/store/store_test_fixture.h"
#include "core/support/js_number.h"

namespace vg {
namespace {

using testing::at;

class WorkbookCommandsTest : public testing::StoreFixture {
 protected:
  WorkbookCommandsTest() { installWorkbookCommands(registry, store, app, &storage); }

  MethodResult call(std::string_view name, const Json& params = Json::object()) {
    MethodResult out = MethodResult::failure("no reply");
    EXPECT_TRUE(registry.call(name, params, [&](MethodResult r) { out = std::move(r); })) << name;
    return out;
  }
  // What a cell holds: "=formula", a text in quotes, a number or boolean as written, or "none".
  std::string content(std::string_view a1) {
    const Cell* c = cell(a1);
    if (!c) return "none";
    if (c->hasFormula()) return "=" + *c->formula();
    if (const std::string* t = c->value.ifText()) return "\"" + *t + "\"";
    if (const double* n = c->value.ifNumber()) return js::numberToString(*n);
    if (const bool* b = c->value.ifBool()) return *b ? "true" : "false";
    return "empty";
  }
  // Enters `text` as typed; a text in double quotes is stored as that text as it is.
  void enter(std::string_view a1, std::string_view text) {
    if (text.size() >= 2 && text.front() == '"') {
      sheet().cells.set(at(a1), Cell(CellValue(std::string(text.substr(1, text.size() - 2)))));
    } else {
      type(a1, text);
    }
  }

  AppState app;
  MemoryKeyValueStore storage;
  MethodRegistry registry;
};

TEST_F(WorkbookCommandsTest, FillDownAndRightCopyTheFirstLine) {
  struct Case {
    const char* name;
    std::vector<std::pair<const char*, const char*>> typed;
    const char* selection;
    const char* command;
    std::vector<std::pair<const char*, const char*>> want;
  } cases[] = {
      {"relative references move, $ parts stay", {{"A1", "=B1*2"}, {"C1", "=$B$1+B$1+$B1"}}, "A1:C3", "fillDown",
       {{"A2", "=B2*2"}, {"A3", "=B3*2"}, {"C3", "=$B$1+B$1+$B3"}, {"B3", "none"}}},
      {"a reference off the sheet's top edge", {{"A2", "=A1"}}, "A2:C2", "fillRight", {{"B2", "=B1"}, {"C2", "=C1"}}},
      {"text keeps its type", {{"A1", "\"001\""}}, "A1:A2", "fillDown", {{"A2", "\"001\""}}},
      {"numbers and booleans", {{"A1", "7"}, {"A2", "TRUE"}}, "A1:C2", "fillRight",
       {{"C1", "7"}, {"C2", "true"}}},
      {"an empty source clears", {{"B1", "x"}, {"B2", "y"}}, "A1:B2", "fillRight", {{"B1", "none"}, {"B2", "none"}}},
  };
  for (const Case& c : cases) {
    for (const auto& [a1, text] : c.typed) enter(a1, text);
    select(c.selection);
    const std::size_t undoBefore = store.getUndoHistory().size();
    app.setDirty(false);
    ASSERT_TRUE(call(c.command).ok) << c.name;
    for (const auto& [a1, want] : c.want) EXPECT_EQ(content(a1), want) << c.name << " " << a1;
    EXPECT_EQ(store.getUndoHistory().size(), undoBefore + 1) << c.name;
    EXPECT_TRUE(store.getUndoHistory().front().description.starts_with("Edit range")) << c.name;
    EXPECT_TRUE(app.isDirty()) << c.name;
    store.undo();
    for (const auto& [a1, want] : c.want) {
      if (std::find_if(c.typed.begin(), c.typed.end(), [&](auto& t) { return std::string_view(t.first) == a1; }) ==
          c.typed.end())
        EXPECT_EQ(content(a1), "none") << c.name << " undo " << a1;
    }
    sheet().cells = {};
  }
}

TEST_F(WorkbookCommandsTest, FillComputesSkipsLockedAndRefusesHugeRanges) {
  type("B1", "1");
  type("B2", "2");
  type("B3", "3");
  type("A1", "=B1*10");
  select("A1:A3");
  ASSERT_TRUE(call("fillDown").ok);
  EXPECT_EQ(shown("A3"), CellValue(30.0));

  // A locked target of a protected sheet is left as it was; the others are written.
  type("C1", "=B1");
  type("C2", "kept");
  unlock("C3");
  protect();
  select("C1:C3");
  ASSERT_TRUE(call("fillDown").ok);
  EXPECT_EQ(content("C2"), "\"kept\"");
  EXPECT_EQ(content("C3"), "=B3");
  sheet().protection = Json();

  // One row: nothing is tried and the unsaved flag is left alone.
  app.setDirty(false);
  const std::size_t undoBefore = store.getUndoHistory().size();
  select("A1:D1");
  ASSERT_TRUE(call("fillDown").ok);
  EXPECT_FALSE(app.isDirty());
  EXPECT_EQ(store.getUndoHistory().size(), undoBefore);

  // 5,000,001 targets: refused whole.
  store.setSelection({{0, 0}, {{{0, 0}, {5'000'001, 0}}}});
  const MethodResult big = call("fillDown");
  EXPECT_FALSE(big.ok);
  EXPECT_EQ(big.error, "Fill would write too many cells (at most 5,000,000).");
  EXPECT_EQ(content("A4"), "none");
  EXPECT_FALSE(app.isDirty());
}

TEST_F(WorkbookCommandsTest, AutoSumOverTheNumbersAbove) {
  struct Case {
    const char* name;
    std::vector<std::pair<const char*, const char*>> typed;
    const char* active;
    const char* want;  // the active cell's content afterwards
  } cases[] = {
      {"a column of numbers", {{"A1", "1"}, {"A2", "2"}, {"A3", "3"}, {"A4", "4"}}, "A5", "=SUM(A1:A4)"},
      {"two-letter column", {{"AB1", "1"}, {"AB2", "2"}, {"AB3", "3"}, {"AB4", "4"}}, "AB5", "=SUM(AB1:AB4)"},
      {"the walk stops at text", {{"A1", "1"}, {"A2", "x"}, {"A3", "3"}}, "A4", "=SUM(A3:A3)"},
      {"row 1", {}, "A1", "none"},
      {"under an empty cell", {{"A1", "1"}}, "A3", "none"},
      {"under text", {{"A1", "abc"}}, "A2", "none"},
      {"under a formula", {{"A1", "1"}, {"A2", "=A1"}}, "A3", "none"},
  };
  for (const Case& c : cases) {
    for (const auto& [a1, text] : c.typed) type(a1, text);
    select(c.active);
    app.setDirty(false);
    const MethodResult r = call("autoSum");
    ASSERT_TRUE(r.ok) << c.name;
    EXPECT_EQ(content(c.active), c.want) << c.name;
    EXPECT_EQ(app.isDirty(), std::string_view(c.want) != "none") << c.name;
    sheet().cells = {};
  }
  // A numeric text counts in the walk.
  sheet().cells.set(at("A1"), Cell(CellValue(std::string("12"))));
  select("A2");
  call("autoSum");
  EXPECT_EQ(content("A2"), "=SUM(A1:A1)");

  // Runs longer than a short walk: the stop is found past it (a text, a gap, a formula) or at row 1.
  const struct {
    int stopRow;  // 1-based row that breaks the run, 0 for none
    const char* stop;
    const char* want;
  } longRuns[] = {{3, "x", "=SUM(A4:A10000)"}, {5, "", "=SUM(A6:A10000)"}, {7, "=1", "=SUM(A8:A10000)"},
                  {0, "", "=SUM(A1:A10000)"}};
  for (const bool bottomUp : {true, false}) {  // bottom-up, the records' order is not the rows'
    for (const auto& run : longRuns) {
      sheet().cells = {};
      for (int i = 1; i <= 10'000; ++i) {
        const int r = bottomUp ? 10'001 - i : i;
        if (r != run.stopRow) sheet().cells.set(packKey(r - 1, 0), Cell(CellValue(double(r))));
      }
      if (run.stopRow && *run.stop) type("A" + std::to_string(run.stopRow), run.stop);
      sheet().cells.set(packKey(20, 1), Cell(CellValue(1.0)));  // another column's record
      select("A10001");
      call("autoSum");
      EXPECT_EQ(content("A10001"), run.want) << run.stopRow << (bottomUp ? " bottom-up" : " top-down");
    }
  }
}

TEST_F(WorkbookCommandsTest, EscapeClosesOneDialogAtATimeInItsOrder) {
  struct Case {
    std::vector<const char*> opened;  // toggle actions, in this order
    std::vector<Json> closed;         // each press's answer
  } cases[] = {
      // Closing Settings by Escape leaves Find & Replace open, unlike Settings' own toggle.
      {{"toggleSettings", "toggleFindReplace"}, {"showSettings", "showFindReplace", nullptr}},
      {{"toggleFormulaExplainer", "toggleHelp", "toggleGoTo"}, {"showHelp", "showGoTo", "showFormulaExplainer", nullptr}},
      // Panels and screens outside the list stay open.
      {{"toggleCommentPanel", "toggleUndoHistory", "toggleAIFormula"}, {nullptr}},
  };
  for (const Case& c : cases) {
    AppState fresh;
    MethodRegistry local;
    installWorkbookCommands(local, store, fresh, nullptr);
    for (const char* action : c.opened) fresh.toggle(action);
    for (const Json& want : c.closed) {
      MethodResult out = MethodResult::failure("no reply");
      local.call("closeFirstOpenDialog", Json::object(), [&](MethodResult r) { out = std::move(r); });
      EXPECT_EQ(out.value, want) << c.opened.front();
    }
  }
  AppState fresh;
  fresh.toggle("toggleCommentPanel");
  fresh.closeFirstOpenDialog();
  EXPECT_TRUE(fresh.flag("showCommentPanel"));
}

TEST_F(WorkbookCommandsTest, FreezePanesTogglesAtTheActiveCell) {
  select("C5");
  call("toggleFreezePanes");
  EXPECT_EQ(sheet().frozenRows, 4);
  EXPECT_EQ(sheet().frozenCols, 2);
  EXPECT_TRUE(app.isDirty());
  call("toggleFreezePanes");
  EXPECT_EQ(sheet().frozenRows, 0);
  EXPECT_EQ(sheet().frozenCols, 0);

  // On A1 nothing is frozen and nothing changes.
  app.setDirty(false);
  select("A1");
  call("toggleFreezePanes");
  EXPECT_EQ(sheet().frozenRows, 0);
  EXPECT_FALSE(app.isDirty());
}

TEST_F(WorkbookCommandsTest, CustomStylesAreStoredApartFromTheWorkbook) {
  EXPECT_EQ(call("getCustomCellStyles").value, Json::array());

  store.applyStyle(Json{{"bold", true}, {"textColor", "#ff0000"}});
  call("addCustomCellStyle", {{"name", "  Mine "}});
  select("B2");  // no style: an empty one is saved
  call("addCustomCellStyle", {{"name", "Mine"}});
  call("addCustomCellStyle", {{"name", "Other"}});
  const Json list = call("getCustomCellStyles").value;
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[0], (Json{{"name", "Mine"}, {"style", {{"bold", true}, {"textColor", "#ff0000"}}}, {"builtIn", false}}));
  EXPECT_EQ(list[1]["style"], Json::object());
  // Stored as the text local storage keeps.
  ASSERT_TRUE(storage.values.at(std::string(kCustomCellStylesKey)).is_string());

  // Both of that name go together; the others stay.
  const Json after = call("deleteCustomCellStyle", {{"name", "Mine"}}).value;
  ASSERT_EQ(after.size(), 1u);
  EXPECT_EQ(after[0]["name"], "Other");

  // Bad names.
  EXPECT_EQ(call("addCustomCellStyle", {{"name", "   "}}).value["error"], kCustomStyleNameMessage);
  EXPECT_EQ(call("addCustomCellStyle", {{"name", std::string(101, 'x')}}).value["error"], kCustomStyleNameMessage);
  EXPECT_FALSE(call("addCustomCellStyle", {{"name", 3}}).ok);
}

TEST_F(WorkbookCommandsTest, AStoredListThatCannotBeReadIsKept) {
  struct Case {
    const char* name;
    Json stored;
    Json unreadableCopy;  // null: none made
    std::size_t entriesAfterAdd;
  } cases[] = {
      {"not JSON", "not [json", "not [json", 1},
      {"not a list", R"({"name":"x"})", R"({"name":"x"})", 1},
      // Entries that are not style records are written back unchanged (and not shown).
      {"foreign entries", R"([1,{"name":"A","style":{"bold":"yes"}},{"name":"B","style":{"bold":true}}])", nullptr, 4},
  };
  for (const Case& c : cases) {
    MemoryKeyValueStore kv;
    kv.values[std::string(kCustomCellStylesKey)] = c.stored;
    const std::size_t shownBefore = getCustomCellStyles(&kv).size();
    ASSERT_FALSE(addCustomCellStyle(&kv, "New", CellStyle{})) << c.name;
    const auto copy = kv.values.find(std::string(kUnreadableCustomCellStylesKey));
    if (c.unreadableCopy.is_null()) EXPECT_EQ(copy, kv.values.end()) << c.name;
    else EXPECT_EQ(copy->second, c.unreadableCopy) << c.name;
    const Json written = *parseJson(kv.values[std::string(kCustomCellStylesKey)].get<std::string>()).value;
    EXPECT_EQ(written.size(), c.entriesAfterAdd) << c.name;
    EXPECT_EQ(getCustomCellStyles(&kv).size(), shownBefore + 1) << c.name;
  }

  // The list is bounded.
  MemoryKeyValueStore full;
  Json many = Json::array();
  for (std::size_t i = 0; i < kMaxCustomCellStyles; ++i)
    many.push_back(Json{{"name", "s"}, {"style", Json::object()}, {"builtIn", false}});
  full.values[std::string(kCustomCellStylesKey)] = many.dump();
  EXPECT_EQ(addCustomCellStyle(&full, "one more", CellStyle{}), std::string(kTooManyCustomStylesMessage));
}

TEST_F(WorkbookCommandsTest, BuiltInStylesInTheirFourGroups) {
  const Json groups = call("builtInCellStyleGroups").value;
  std::vector<std::pair<std::string, std::size_t>> got;
  for (const Json& g : groups) got.emplace_back(g["caption"], g["styles"].size());
  EXPECT_EQ(got, (std::vector<std::pair<std::string, std::size_t>>{
                     {"Number Formats", 4}, {"Titles & Headings", 6}, {"Data & Cell Types", 7}, {"Accent Colors", 12}}));
  EXPECT_EQ(groups[0]["styles"][1]["name"], "Comma");
  EXPECT_EQ(groups[3]["styles"][6]["name"], "20% - Accent 1");
}

}  // namespace
}  // namespace vg
