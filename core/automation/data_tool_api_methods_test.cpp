// The data-tool automation methods through the registry: each answers, changes the workbook through its
// store action and marks it modified when a saved part changed; bad parameters change nothing.
#include <gtest/gtest.h>

#include "core/automation/api_test_world.h"
#include "core/store/data_tools.h"

namespace vg::testing {
namespace {

// Turns the shown value into text, so numbers and texts compare alike: a cell showing the number 2
// gives "2".
std::string text(World& w, std::string_view a1) { return plainText(w.shown(a1)); }

void column(World& w, std::initializer_list<std::pair<const char*, const char*>> cells) {
  for (auto [a1, t] : cells) w.type(a1, t);
}

// Each case names the method, its parameters, the expected answer and modified flag, then a check
// on the world and a setup. Tools that work on the selection select their cells in the setup.
TEST(DataToolMethods, EachRouteRunsItsAction) {
  // World: A1 1, A2 2, B1 =A1+A2, C3 x.
  auto table = [](World& w) {
    // Types over A1 to A3 and B3 only, so the formula in B1 and the x in C3 remain. The two-level
    // sort relies on that x.
    column(w, {{"A1", "b"}, {"A2", "a"}, {"A3", "b"}, {"B3", "1,2"}});
  };
  // With b, a, b in column A, filtering for "a" hides rows 0 and 2, and removing duplicates drops
  // one cell and keeps two. The two-level sort brings the row with x to the top, as blanks go
  // last, and then orders the others downwards, which puts b in A2. The first subtotal group is
  // row 1 alone, so its count lands in row 2 over B1:B1. Finding "B" counts both lower-case cells,
  // so case is ignored, and find_next moves on from row 0 to row 2.
  runMethodCases({
      {"sort_column", params({{"col", 0}}), Json{{"ok", true}}, true,
       [](World& w) { return text(w, "A1") == "a" && text(w, "A3") == "b"; }, table},
      {"sort_column", params({{"col", 0}, {"ascending", false}}), Json{{"ok", true}}, true,
       [](World& w) { return text(w, "A3") == "a"; }, table},
      {"multi_sort", params({{"levels", {{{"col", 0}, {"ascending", true}}}}}), Json{{"ok", true}}, true,
       [](World& w) { return text(w, "A1") == "a"; }, table},
      {"multi_sort_advanced", params({{"levels", {{{"col", 2}}, {{"col", 0}, {"ascending", false}}}}}),
       Json{{"ok", true}}, true, [](World& w) { return text(w, "C1") == "x" && text(w, "A2") == "b"; }, table},
      {"toggle_filter", params({{"col", 0}}), Json{{"ok", true}}, false,
       [](World& w) { return w.sheet().filterColumn == 0; }, table},
      {"apply_filter", params({{"col", 0}, {"values", {"a"}}}), Json{{"ok", true}}, false,
       [](World& w) { return *w.sheet().hiddenRows == std::set<int32_t>{0, 2}; }, table},
      {"clear_filter", params(Json::object()), Json{{"ok", true}}, false,
       [](World& w) { return !w.sheet().filterColumn && !w.sheet().hiddenRows; },
       [](World& w) { w.store.toggleFilter(0); w.store.setFilterValues({"x"}); }},
      {"remove_duplicates", params({{"columns", {0}}}), Json{{"removedCount", 1}, {"keptCount", 2}}, true,
       [](World& w) { return text(w, "A3").empty() && text(w, "A2") == "a"; },
       [table](World& w) { table(w); w.select("A1:A3"); }},
      {"insert_subtotals", params({{"groupByCol", 0}, {"subtotalCols", {1}}, {"fn", "count"}}), Json{{"ok", true}},
       true, [](World& w) { return text(w, "A2") == "b count" && w.sheet().cells.find(at("B2"))->formula() == "SUBTOTAL(2,B1:B1)"; },
       [table](World& w) { table(w); w.select("A1:B3"); }},
      {"remove_subtotals", params(Json::object()), Json{{"ok", true}}, true,
       [](World& w) { return text(w, "A2") == "2"; }, [](World& w) { w.type("A1", "=SUBTOTAL(9,B2)"); }},
      {"text_to_columns", params({{"delimiter", ","}}), Json{{"ok", true}}, true,
       [](World& w) { return w.shown("B3") == CellValue(1.0) && w.shown("C3") == CellValue(2.0); },
       [table](World& w) { table(w); w.select("B3"); }},
      {"find", params({{"text", "B"}}), Json{{"count", 2}}, false,
       [](World& w) { return w.store.state().selection.active.row == 0; }, table},
      {"find_next", params(Json::object()), Json{{"ok", true}}, false,
       [](World& w) { return w.store.state().selection.active.row == 2; },
       [table](World& w) { table(w); w.store.setFindText("b"); }},
      {"replace_all", params({{"find", "b"}, {"replace", "c"}}), Json{{"ok", true}}, true,
       [](World& w) { return text(w, "A1") == "c" && text(w, "A3") == "c"; }, table},
      {"replace_all", params({{"find", "nothing"}, {"replace", "c"}}), Json{{"ok", true}}, false, nullptr, table},
  });
}

// Covers three ways to fail: a parameter refused by its check, a refusal the store returns as
// text, as for MEDIAN, and refusals that need a prepared sheet, which follow the table.
TEST(DataToolMethods, BadParametersAndRefusalsAnswerErrors) {
  const struct {
    const char* method;
    Json params;
    // Only a part of the expected message. It is searched for within the answer, so the "Error: "
    // in front and the longer endings can be left out.
    const char* error;
  } cases[] = {
      {"sort_column", {{"col", -1}}, "col must be an integer from 0 to 2147483647"},
      {"sort_column", {{"col", 0}, {"ascending", "yes"}}, "ascending must be a boolean"},
      {"multi_sort", {{"levels", 3}}, "levels must be"},
      {"multi_sort", {{"levels", {{{"col", "A"}}}}}, "col must be"},
      {"toggle_filter", Json::object(), "col must be"},
      {"apply_filter", {{"col", 0}, {"values", {1}}}, "values must be a list of texts"},
      {"remove_duplicates", {{"columns", "A"}}, "columns must be"},
      {"insert_subtotals", {{"groupByCol", 0}, {"subtotalCols", {702}}, {"fn", "SUM"}}, "subtotalCols must be"},
      {"insert_subtotals", {{"groupByCol", 0}, {"subtotalCols", {1}}, {"fn", "MEDIAN"}},
       "Unknown subtotal function: MEDIAN"},
      {"text_to_columns", {{"delimiter", 1}}, "delimiter must be a text"},
      {"find", Json::object(), "text must be a text"},
      {"replace_all", {{"find", "a"}}, "replace must be a text"},
  };
  for (const auto& c : cases) {
    // A new world for each case keeps one failure from affecting the next.
    World w;
    // Gives the tools that work on a selection real cells to act on, so that a call wrongly let
    // through could show up as a changed A1.
    w.select("A1:B2");
    MethodResult r = w.call(c.method, c.params);
    EXPECT_FALSE(r.ok) << c.method;
    EXPECT_NE(r.error.find(c.error), std::string::npos) << c.method << ": " << r.error;
    // The world starts with 1 in A1, so this value shows that the cell was neither sorted,
    // replaced nor cleared.
    EXPECT_EQ(w.shown("A1"), CellValue(1.0));
    EXPECT_FALSE(w.app.isDirty()) << c.method;
  }
  World w;
  // ZZ is column 701 counted from 0, the last one. Splitting "a,b" needs two columns, and the
  // second would be 702.
  w.type("ZZ1", "a,b");
  w.select("ZZ1");
  MethodResult r = w.call("text_to_columns", {{"delimiter", ","}});
  EXPECT_EQ(r.error, "Error: Text to columns would pass the last column (ZZ).");
  // Set only after the split case, because protection could otherwise be what refuses the split.
  // The sort's parameters are valid, so its error comes from the store.
  w.sheet().protection = Json{{"enabled", true}};
  r = w.call("sort_column", {{"col", 0}});
  EXPECT_EQ(r.error, "Error: Cannot sort on a protected sheet");
}

}  // namespace
}  // namespace vg::testing
