// The context menu's actions on the active cell: each key's effect on the store and on the modified flag,
// the prompts and what their texts become, the unhide neighbours at the sheet's edges, and the delimiter
// rule of text to columns. The data tools are stood in for by methods of the same names.
#include "core/app/context_menu.h"

#include <gtest/gtest.h>

#include <functional>

#include "core/model/feature_records.h"
#include "core/store/store_test_fixture.h"

namespace vg::testing {
namespace {

// A store, the application state and the registry, with the data tools stood in for.
struct Menu {
  Menu() {
    installContextMenuMethods(registry, store, app);
    registry.add("sortColumn", [this](const Json& p) {
      dataToolCalls.emplace_back("sortColumn", p);
      return MethodResult::success();
    });
    registry.add("textToColumns", [this](const Json& p) {
      dataToolCalls.emplace_back("textToColumns", p);
      return MethodResult::success();
    });
  }
  // Takes the key as Json so that a test can also send one that is not a string. Leaving text out
  // asks for the prompt, while an empty string is sent as an answer.
  MethodResult run(const Json& action, std::optional<std::string> text = std::nullopt) {
    Json params{{"action", action}};
    if (text) params["text"] = *text;
    // Starts as a failure so that a reply that never comes shows up as one. The callback writes to
    // this local, so the reply has to arrive before run returns.
    MethodResult out = MethodResult::failure("no reply");
    EXPECT_TRUE(registry.call("contextMenuAction", params, [&](MethodResult r) { out = std::move(r); }));
    return out;
  }
  void type(std::string_view a1, std::string_view text) {
    const PackedKey k = at(a1);
    store.setCellValue(int32_t(keyRow(k)), int32_t(keyCol(k)), text);
  }
  // Null when the sheet stores no cell at that address.
  const Cell* cell(std::string_view a1) { return store.state().activeSheet()->cells.find(at(a1)); }
  // An absent cell reads as an empty value, so cases can compare without checking for null.
  CellValue shown(std::string_view a1) {
    const Cell* c = cell(a1);
    return c ? c->shownValue() : CellValue();
  }
  // The store hands out its state as const; the cast gives tests the sheet's own fields directly.
  Sheet& sheet() { return *const_cast<WorkbookState&>(store.state()).activeSheet(); }
  // Makes the range the only one selected and its first cell the active one.
  void select(std::string_view a1) {
    const CellRange r = range(a1);
    store.setSelection({r.start, {r}});
  }
  // The active cell moves without changing the selection's range, as a secondary click leaves it.
  void activate(std::string_view a1) {
    const PackedKey k = at(a1);
    // Written straight into the state, because setSelection would replace the ranges as well.
    const_cast<WorkbookState&>(store.state()).selection.active = {int32_t(keyRow(k)), int32_t(keyCol(k))};
  }

  // Declared before the store that is built from it, since members are built in declaration order.
  FakeClock clock{1'700'000'000'000};
  WorkbookStore store{clock};
  AppState app;
  MethodRegistry registry;
  std::vector<std::pair<std::string, Json>> dataToolCalls;
};

// Each case gets a fresh Menu with the same sheet: 1, 2 and 3 down column A, bold on A1:B1 and a
// comment on C1. One action runs and its effect is checked along with the modified mark.
TEST(ContextMenu, ActionsChangeTheStoreAndMarkTheWorkbook) {
  struct Case {
    std::string action;
    std::string cell;  // the active cell when chosen
    bool dirty;
    std::function<bool(Menu&)> check;
  };
  // The address is captured as a view, so it must come from something that outlives the case, such
  // as the literals used here.
  auto value = [](std::string_view a1, CellValue v) { return [=](Menu& t) { return t.shown(a1) == v; }; };
  // The expected values follow from the shifts: deleting row 2 brings the 3 up to A2, inserting at
  // row 2 pushes the 2 down to A3, and deleting column A moves the empty B1 into A1. Freezing at
  // C4 leaves three rows above and two columns to the left.
  const std::vector<Case> cases = {
      {"delete-row", "B2", true, value("A2", CellValue(3.0))},
      {"insert-row", "A2", true, value("A3", CellValue(2.0))},
      {"delete-col", "A1", true, value("A1", CellValue())},
      {"insert-col", "A1", true, value("B1", CellValue(1.0))},
      {"copy", "A1", false, [](Menu& t) { return t.store.state().internalClipboard != nullptr; }},
      {"cut", "A1", true, [](Menu& t) { return t.store.state().internalClipboard != nullptr; }},
      {"clear-format", "A1", true, [](Menu& t) { return !t.cell("A1")->styleIndex(); }},
      {"merge-cells", "A1", true, [](Menu& t) { return t.store.getMergeAt(0, 0).has_value(); }},
      {"delete-comment", "C1", true, [](Menu& t) { return t.cell("C1") && !t.cell("C1")->comment(); }},
      {"insert-chart", "A1", false, [](Menu& t) { return t.app.flag("showChartEditor"); }},
      {"hide-row", "A2", false, [](Menu& t) { return t.sheet().hiddenRows && t.sheet().hiddenRows->contains(1); }},
      {"hide-col", "B1", false, [](Menu& t) { return t.store.state().hiddenCols.contains(1); }},
      {"freeze-here", "C4", true, [](Menu& t) { return t.sheet().frozenRows == 3 && t.sheet().frozenCols == 2; }},
      {"freeze-here", "A1", true, [](Menu& t) { return t.sheet().frozenRows == 0 && t.sheet().frozenCols == 0; }},
      {"unfreeze", "C4", true, [](Menu& t) { return t.sheet().frozenRows == 0 && t.sheet().frozenCols == 0; }},
  };
  for (const auto& c : cases) {
    Menu t;
    t.type("A1", "1");
    t.type("A2", "2");
    t.type("A3", "3");
    // Must precede applyStyle, which works on the selection. The range also stays selected for the
    // actions that use it, such as merge-cells.
    t.select("A1:B1");
    t.store.applyStyle(Json{{"bold", true}});
    t.store.setCellComment(0, 2, "note");
    // Comes after select so that only the active cell moves.
    t.activate(c.cell);
    // Cleared last, so the mark checked below comes from the action alone.
    t.app.setDirty(false);
    MethodResult r = t.run(c.action);
    ASSERT_TRUE(r.ok) << c.action << ": " << r.error;
    EXPECT_EQ(r.value, (Json{{"done", true}})) << c.action;
    EXPECT_EQ(t.app.isDirty(), c.dirty) << c.action;
    EXPECT_TRUE(c.check(t)) << c.action << " on " << c.cell;
  }
}

TEST(ContextMenu, ActsOnTheActiveCellNotTheSelectionStart) {
  Menu t;
  t.type("A5", "five");
  t.select("A1:B2");
  t.activate("A5");  // the selection's range stays A1:B2
  ASSERT_TRUE(t.run("delete-row").ok);
  EXPECT_EQ(t.cell("A5"), nullptr);
}

TEST(ContextMenu, UnhideReachesTheNeighboursInsideTheSheet) {
  struct Case {
    int32_t row, col;
    std::set<int32_t> rows, cols;
  };
  const std::vector<Case> cases = {
      {0, 0, {2}, {2}},                          // row 1 and column A: no neighbour before them
      {5, 5, {}, {}},                            // both neighbours and the cell itself
      {999'999, 701, {999'997}, {699}},          // the last row and column the menu reaches
  };
  for (const auto& c : cases) {
    Menu t;
    std::vector<int32_t> rows, cols;
    // Hides the active row and column and up to two on either side, leaving out negative indexes:
    // 5 hides 3 to 7, and 0 hides 0 to 2.
    for (int32_t d = -2; d <= 2; ++d) {
      if (c.row + d >= 0) rows.push_back(c.row + d);
      if (c.col + d >= 0) cols.push_back(c.col + d);
    }
    if (c.row == 999'999) rows.push_back(1'000'000);
    if (c.col == 701) cols.push_back(702);
    t.store.hideRows(rows);
    t.store.hideCols(cols);
    // The active cell itself is hidden here, so the unhide has to cover it as well as its
    // neighbours.
    t.store.setActive(c.row, c.col);
    ASSERT_TRUE(t.run("unhide-row").ok);
    ASSERT_TRUE(t.run("unhide-col").ok);
    // Hidden rows are an optional set on the sheet, hidden columns a plain set on the workbook
    // state, so an absent row set is read as empty.
    std::set<int32_t> hiddenRows = t.sheet().hiddenRows.value_or(std::set<int32_t>{});
    std::set<int32_t> hiddenCols = t.store.state().hiddenCols;
    // What stays hidden: two steps away, and past the reach at the far edge.
    std::set<int32_t> wantRows, wantCols;
    // Around row 5 this leaves 3 and 7. At row 999,999 it leaves 999,997 and the rows from
    // 1,000,000 on, although 1,000,000 is only one step away.
    for (int32_t r : rows)
      if (std::abs(r - c.row) > 1 || r > 999'999) wantRows.insert(r);
    for (int32_t k : cols)
      if (std::abs(k - c.col) > 1 || k > 701) wantCols.insert(k);
    EXPECT_EQ(hiddenRows, wantRows) << c.row;
    EXPECT_EQ(hiddenCols, wantCols) << c.col;
    EXPECT_FALSE(t.app.isDirty());
  }
}

TEST(ContextMenu, PromptsAndTheirTexts) {
  Menu t;
  t.store.setActive(4, 27);  // AB5
  // Run without a text, so the action answers its prompt and does nothing else.
  auto prompt = [&](const std::string& action) { return t.run(action).value["prompt"]; };
  EXPECT_EQ(prompt("define-name"), (Json{{"title", "Define Name"}, {"label", "Enter a name for this range:"}, {"defaultValue", "Range_AB5"}}));
  EXPECT_EQ(prompt("text-to-columns")["defaultValue"], ",");
  EXPECT_EQ(prompt("text-to-columns")["label"], "Delimiter (comma, semicolon, tab, space, or custom):");
  EXPECT_EQ(prompt("add-hyperlink")["defaultValue"], "");
  // Goes straight to the store, which leaves the application's modified mark alone; the check
  // after the prompts depends on that.
  t.store.setCellHyperlink(4, 27, "https://example.com");
  EXPECT_EQ(prompt("add-hyperlink"), (Json{{"title", "Hyperlink"}, {"label", "Enter URL:"}, {"defaultValue", "https://example.com"}}));
  EXPECT_EQ(prompt("insert-image")["label"], "Enter image URL (or data:URI):");
  EXPECT_TRUE(t.app.isDirty() == false) << "asking changes nothing";

  // The prompts' texts.
  ASSERT_TRUE(t.run("add-hyperlink", "").ok);
  EXPECT_FALSE(t.cell("AB5")->hyperlink()) << "an empty link removes it";
  EXPECT_TRUE(t.app.isDirty());
  ASSERT_TRUE(t.run("insert-image", "data:image/png;base64,AA").ok);
  EXPECT_EQ(t.cell("AB5")->imageUrl(), "data:image/png;base64,AA");
  // The store refuses this address by setting protectionMessage and does not throw, so the action
  // still answers done and the earlier image stays.
  ASSERT_TRUE(t.run("insert-image", "javascript:alert(1)").ok);
  EXPECT_EQ(t.store.state().protectionMessage, kImageAddressRefusal);
  EXPECT_EQ(t.cell("AB5")->imageUrl(), "data:image/png;base64,AA");
  // A link this long fails checkLinkText; runWithText throws the complaint and the handler answers
  // it as a failure.
  EXPECT_FALSE(t.run("add-hyperlink", std::string(8'193, 'h')).ok);

  // The earlier actions marked the workbook, so the mark is cleared to show that a blank name does
  // not set it.
  t.app.setDirty(false);
  ASSERT_TRUE(t.run("define-name", "   ").ok);
  EXPECT_FALSE(t.sheet().namedRanges) << "a blank name does nothing";
  EXPECT_FALSE(t.app.isDirty());
  t.select("B2:C3");
  ASSERT_TRUE(t.run("define-name", "  Totals ").ok);
  ASSERT_TRUE(t.sheet().namedRanges);
  // runWithText only trims the blanks; the capitals come from the store's defineNamedRange.
  EXPECT_EQ(t.sheet().namedRanges->front().first, "TOTALS");
  EXPECT_EQ(t.sheet().namedRanges->front().second.range, range("B2:C3"));
  EXPECT_TRUE(t.app.isDirty());

  // Selecting B2:C3 made B2 active, hence row 1 and column 1, and it has no comment.
  auto comment = t.run("add-comment").value["comment"];
  EXPECT_EQ(comment, (Json{{"row", 1}, {"col", 1}, {"comment", nullptr}}));
}

TEST(ContextMenu, DataToolsAreCalledByName) {
  Menu t;
  t.store.setActive(0, 3);
  ASSERT_TRUE(t.run("sort-desc").ok);
  // Only the words tab and space are recognised. The word comma is used as its five letters, and
  // two blanks stay as typed because they trim to nothing, which matches neither word.
  for (const auto& [typed, delimiter] : std::vector<std::pair<std::string, std::string>>{
           {"TAB", "\t"}, {" tab ", "\t"}, {"space", " "}, {"", ","}, {";", ";"}, {"comma", "comma"}, {"  ", "  "}}) {
    EXPECT_EQ(textToColumnsDelimiter(typed), delimiter) << "[" << typed << "]";
  }
  ASSERT_TRUE(t.run("text-to-columns", " Tab").ok);
  // The direct delimiter checks above never touch the registry, so only the two menu actions are
  // counted.
  ASSERT_EQ(t.dataToolCalls.size(), 2u);
  EXPECT_EQ(t.dataToolCalls[0], (std::pair<std::string, Json>{"sortColumn", Json{{"col", 3}, {"ascending", false}}}));
  EXPECT_EQ(t.dataToolCalls[1], (std::pair<std::string, Json>{"textToColumns", Json{{"delimiter", "\t"}}}));
  EXPECT_TRUE(t.app.isDirty());

  // Without the data tools the choice fails plainly.
  MethodRegistry bare;
  installContextMenuMethods(bare, t.store, t.app);
  MethodResult out;
  bare.call("contextMenuAction", Json{{"action", "sort-asc"}}, [&](MethodResult r) { out = std::move(r); });
  EXPECT_EQ(out.error, "Unknown method: sortColumn");
}

TEST(ContextMenu, UnknownKeysFail) {
  Menu t;
  // An unlisted word, an empty key and a number. The number is read as an empty key, so its
  // message ends after the colon.
  for (const Json& key : {Json("rename-sheet"), Json(""), Json(3)}) {
    MethodResult r = t.run(key);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.error, "Unknown menu action: " + (key.is_string() ? key.get<std::string>() : std::string()));
  }
}

}  // namespace
}  // namespace vg::testing
