#include "core/automation/workbook_methods.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "core/automation/api_test_world.h"

namespace vg {
namespace {

using testing::at;
using testing::World;

TEST(WorkbookMethods, RouteOperationsAnswerAndMarkTheWorkbookModifiedWhenTheyChangeIt) {
  const Json okJson{{"ok", true}};
  auto P = testing::params;
  const std::vector<testing::MethodCase> cases = {
      {"list_sheets", P(Json::object()), nullptr, false,
       [](World& w) { return w.call("list_sheets").value.size() == 2; }},
      {"get_active_sheet", P(Json::object()), nullptr, false,
       [](World& w) { return w.call("get_active_sheet").value["name"] == "Sheet 1"; }},
      {"get_cells", P({{"range", "A1:B2"}}),
       Json::array({{{"ref", "A1"}, {"value", 1}, {"computedValue", 1}},
                    {{"ref", "A2"}, {"value", 2}, {"computedValue", 2}},
                    {{"ref", "B1"}, {"value", nullptr}, {"formula", "A1+A2"}, {"computedValue", 3}}}),
       false},
      {"get_cells", P({{"range", ""}}), Json::array(), false},
      {"get_cells", P({{"range", "C3"}}),
       Json::array({{{"ref", "C3"}, {"value", "x"}, {"computedValue", "x"}}}), false},
      {"get_selection", P(Json::object()),
       Json{{"active", "A1"}, {"ranges", {{{"start", "A1"}, {"end", "A1"}}}}}, false},
      {"get_stats", P(Json::object()),
       Json{{"maxRow", 2}, {"maxCol", 2}, {"cellCount", 4}, {"sheetCount", 2}}, false},
      {"get_selection_summary", P(Json::object()),
       Json{{"sum", 1.0}, {"avg", 1.0}, {"min", 1.0}, {"max", 1.0}, {"count", 1}, {"numCount", 1}}, false},
      {"set_cells", P({{"cells", {{{"row", 0}, {"col", 0}, {"value", "42"}}}}}), okJson, true,
       [](World& w) { return w.shown("A1") == CellValue(42.0) && w.shown("B1") == CellValue(44.0); }},
      {"set_cells", P({{"cells", "not a list"}}), okJson, false},
      {"undo", P(Json::object()), okJson, true, [](World& w) { return w.shown("C3").isEmpty(); }},
      {"redo", P(Json::object()), okJson, true},
      {"copy", P(Json::object()), okJson, false},
      {"paste", P(Json::object()), okJson, true},
      {"copy_format_painter", P(Json::object()), okJson, false},
      {"apply_format_painter", P(Json::object()), okJson, true},
      {"add_sheet", P(Json::object()), okJson, true, [](World& w) { return w.names().size() == 3; }},
      {"rename_sheet",
       [](World& w) {
         return Json{{"id", w.id(1)}, {"name", "Renamed"}};
       },
       okJson, true, [](World& w) { return w.names()[1] == "Renamed"; }},
      {"rename_sheet", P({{"id", "no such id"}, {"name", "X"}}), okJson, false},
      {"duplicate_sheet",
       [](World& w) {
         return Json{{"id", w.id(0)}};
       },
       okJson, true, [](World& w) { return w.names()[1] == "Sheet 1 (Copy)"; }},
      {"delete_sheet",
       [](World& w) {
         return Json{{"id", w.id(1)}};
       },
       okJson, true, [](World& w) { return w.names().size() == 1; }},
      {"set_tab_color",
       [](World& w) {
         return Json{{"id", w.id(0)}, {"color", "#ff0000"}};
       },
       okJson, true},
      {"reorder_sheet", P({{"from", 0}, {"to", 1}}), okJson, true,
       [](World& w) { return w.names()[0] == "Data"; }},
      {"insert_rows", P({{"at", 0}}), okJson, true, [](World& w) { return w.shown("A2") == CellValue(1.0); }},
      {"delete_rows", P({{"from", 0}, {"count", 2}}), okJson, true,
       [](World& w) { return w.shown("C1") == CellValue("x"); }},
      {"insert_cols", P({{"at", 0}, {"count", 2}}), okJson, true,
       [](World& w) { return w.shown("C1") == CellValue(1.0); }},
      {"delete_cols", P({{"from", 0}}), okJson, true,
       [](World& w) { return w.shown("B3") == CellValue("x"); }},
      {"hide_rows", P({{"rows", {1, 2}}}), okJson, true},
      {"unhide_rows", P({{"rows", {5}}}), okJson, false},
      {"hide_cols", P({{"cols", {1}}}), okJson, true},
      {"auto_fit_col", P({{"col", 2}}), okJson, true},
      {"set_frozen_rows", P({{"count", 2}}), okJson, true,
       [](World& w) { return w.sheet().frozenRows == 2; }},
      {"set_frozen_cols", P({{"count", 0}}), okJson, false},
      {"add_page_break", P({{"type", "row"}, {"index", 10}}), okJson, true},
      {"remove_page_break", P({{"type", "col"}, {"index", 3}}), okJson, false},
      {"auto_fill",
       P({{"targetRange", {{"start", {{"row", 0}, {"col", 0}}}, {"end", {{"row", 3}, {"col", 0}}}}}}), okJson,
       true, [](World& w) { return !w.shown("A4").isEmpty(); }},
      {"recalc_all", P(Json::object()), okJson, false},
      {"trace_precedents", P({{"row", 0}, {"col", 1}}), Json::array({"0,0", "1,0"}), false},
      {"trace_precedents", P({{"row", "0"}, {"col", 1}}), Json::array(), false},
      {"trace_precedents", P(Json::array()), Json::array(), false},
      {"trace_dependents", P({{"row", 0}, {"col", 0}}), Json::array({"0,1"}), false},
      {"evaluate_formula", P({{"formula", "=SUM(A1:A2)*2"}, {"context", nullptr}}), 6.0, false,
       [](World& w) { return w.store.state().activeSheet()->cells.size() == 4 && !w.store.canRedo(); }},
      {"evaluate_formula", P({{"formula", "A1&\"!\""}, {"context", {{"sheet", "Data"}}}}), "!", false},
      {"get_settings", P(Json::object()), defaultSettings(), false},
      {"get_state", P(Json::object()), nullptr, false,
       [](World& w) {
         Json s = w.call("get_state").value;
         return s["sheetCount"] == 2 && s["cellCount"] == 4 && s["selectedCell"] == "A1" &&
                s["activeSheetId"] == w.id(0) && s["sheets"].size() == 2;
       }},
  };
  testing::runMethodCases(cases);
}

TEST(WorkbookMethods, BadParametersAnswerAnErrorAndChangeNothing) {
  struct Case {
    std::string method;
    Json params;
    std::string error;  // a prefix of the error text
  };
  const std::vector<Case> cases = {
      {"set_cells",
       {{"cells", {{{"row", 5}, {"col", 0}, {"value", "ok"}}, {{"row", 0}, {"col", 0}, {"value", 7}}}}},
       "TypeError: "},
      {"set_cells", {{"cells", {{{"row", -1}, {"col", 0}, {"value", "x"}}}}}, "Error: row must be"},
      {"set_cells", {{"cells", {{{"row", 4294967296.0}, {"col", 0}, {"value", "x"}}}}}, "Error: row must be"},
      {"set_cells", {{"cells", {1}}}, "TypeError: "},
      {"set_cell", {{"row", 0}, {"col", 0}, {"value", 1}}, "TypeError: "},
      {"insert_rows", {{"at", 0}, {"count", 1e12}}, "Error: count must be"},
      {"insert_rows", {{"at", 2147483647}, {"count", 2}}, "Error: count must be"},
      {"delete_cols", {{"from", 1.5}}, "Error: from must be"},
      {"hide_rows", Json::object(), "TypeError: rows is not iterable"},
      {"hide_cols", {{"cols", "1"}}, "TypeError: cols is not iterable"},
      {"unhide_rows", {{"rows", {-3}}}, "Error: rows must be"},
      {"auto_fit_row", {{"row", "1"}}, "Error: row must be"},
      {"set_frozen_rows", {{"count", -1}}, "Error: count must be"},
      {"add_page_break", {{"type", "row"}}, "Error: index must be"},
      {"rename_sheet", {{"id", 1}, {"name", "x"}}, "Error: id must be"},
      {"auto_fill", {{"targetRange", {{"start", {{"row", 0}}}}}}, "Error: "},
      {"evaluate_formula", {{"formula", "A1"}, {"context", {{"sheet", "Nope"}}}}, "Error: no sheet"},
      {"Set_Cells", Json::object(), "Error: Unknown method: Set_Cells"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.method + " " + c.params.dump());
    World w;
    MethodResult r = w.call(c.method, c.params);
    ASSERT_FALSE(r.ok);
    EXPECT_TRUE(r.error.starts_with(c.error)) << r.error;
    EXPECT_FALSE(w.app.isDirty());
    EXPECT_EQ(w.store.state().activeSheet()->cells.size(), 4u);
    EXPECT_EQ(w.shown("A1"), CellValue(1.0));
    EXPECT_TRUE(w.shown("A6").isEmpty());
  }
}

TEST(WorkbookMethods, ProtectionRefusalIsAnErrorAndMarksNothing) {
  World w;
  w.sheet().protection = Json{{"enabled", true}};
  for (const auto& [method, params] : std::vector<std::pair<std::string, Json>>{
           {"set_cells", {{"cells", {{{"row", 0}, {"col", 0}, {"value", "9"}}}}}},
           {"set_cell", {{"row", 0}, {"col", 0}, {"value", "9"}}},
           {"hide_rows", {{"rows", {1}}}},
           {"auto_fit_col", {{"col", 0}}},
       }) {
    SCOPED_TRACE(method);
    MethodResult r = w.call(method, params);
    ASSERT_FALSE(r.ok);
    EXPECT_TRUE(r.error.starts_with("Error: ")) << r.error;
    EXPECT_NE(r.error.find("protected sheet"), std::string::npos) << r.error;
    EXPECT_FALSE(w.app.isDirty());
  }
  EXPECT_EQ(w.shown("A1"), CellValue(1.0));
}

TEST(WorkbookMethods, InsertingThatWouldPushCellsPastTheEdgeIsAnErrorAndMarksNothing) {
  constexpr uint32_t kLast = 2147483647;
  struct Case {
    std::string method;
    PackedKey edgeCell;
    Json params;
    bool refused;
  };
  const std::vector<Case> cases = {
      {"insert_rows", packKey(kLast - 1, 0), {{"at", 5}, {"count", 2}}, true},
      {"insert_rows", packKey(kLast, 0), {{"at", 0}, {"count", 1}}, true},
      {"insert_cols", packKey(0, kLast - 2), {{"at", 3}, {"count", 3}}, true},
      // Room enough, or the insertion lies after every cell: allowed.
      {"insert_rows", packKey(kLast - 2, 0), {{"at", 5}, {"count", 2}}, false},
      {"insert_cols", packKey(0, kLast - 2), {{"at", kLast - 1}, {"count", 1}}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.method + " " + c.params.dump());
    World w;
    w.sheet().cells.set(c.edgeCell, Cell(CellValue(7.0)));
    const std::size_t undoBefore = w.store.undoManager().undoCount();
    MethodResult r = w.call(c.method, c.params);
    if (c.refused) {
      ASSERT_FALSE(r.ok);
      EXPECT_EQ(r.error, "Error: " + std::string(c.method == "insert_rows" ? kRowsPastTheEdgeMessage
                                                                           : kColsPastTheEdgeMessage));
      EXPECT_FALSE(w.app.isDirty());
      EXPECT_TRUE(w.sheet().cells.contains(c.edgeCell));
      EXPECT_EQ(w.shown("B1"), CellValue(3.0));  // nothing moved
      EXPECT_EQ(w.store.undoManager().undoCount(), undoBefore);
    } else {
      EXPECT_TRUE(r.ok) << r.error;
      EXPECT_TRUE(w.app.isDirty());
    }
  }
}

TEST(WorkbookMethods, EvaluatingAFormulaReadsTheWorkbookAsCellsHoldingItDo) {
  World w;
  w.type("E1", "=SEQUENCE(2,2)");  // spills into E1:F2
  const std::vector<std::string> formulas = {"F2", "SUM(E1:F2)", "SUM(E1#)", "COUNT(E1:F2)", "E2+F1"};
  for (size_t i = 0; i < formulas.size(); ++i) {
    SCOPED_TRACE(formulas[i]);
    const std::string cellRef = "K" + std::to_string(i + 1);
    w.type(cellRef, "=" + formulas[i]);
    MethodResult r = w.call("evaluate_formula", {{"formula", "=" + formulas[i]}, {"context", nullptr}});
    ASSERT_TRUE(r.ok) << r.error;
    const CellValue shown = w.shown(cellRef);
    ASSERT_TRUE(shown.isNumber()) << r.value.dump();
    EXPECT_EQ(r.value, shown.number());
  }
  EXPECT_EQ(w.shown("K1"), CellValue(4.0));
  EXPECT_EQ(w.shown("K2"), CellValue(10.0));
}

TEST(WorkbookMethods, SetCellsWhoseFormulasWouldReadTooMuchIsRefusedBeforeAnythingChanges) {
  World w;
  for (uint32_t r = 0; r < 20'000; ++r) w.sheet().cells.set(packKey(r, 5), Cell(CellValue(1.0)));
  auto requestOf = [](int count, const std::function<std::string(int row)>& formula) {
    Json cells = Json::array();
    for (int i = 0; i < count; ++i) cells.push_back({{"row", i}, {"col", 7}, {"value", formula(i)}});
    return Json{{"cells", std::move(cells)}};
  };
  auto request = [&](int count, const std::string& formula) {
    return requestOf(count, [&](int) { return formula; });
  };
  // Far too much for one request, however the formulas are written: one text in every cell, one shape
  // down the column (each reads a 20,000-cell window), and one shape whose range grows row by row
  // (running totals read 1, 2, ... cells: the shape alone does not tell its cost).
  const struct {
    const char* name;
    int count;
    std::function<std::string(int)> formula;
  } heavyCases[] = {
      {"one text", 30'000, [](int) { return std::string("=SUM(F1:F1000000)"); }},
      {"one shape", 30'000,
       [](int r) { return "=SUM(F" + std::to_string(r + 1) + ":F" + std::to_string(r + 20'000) + ")"; }},
      {"running totals", 60'000, [](int r) { return "=SUM($F$1:F" + std::to_string(r + 1) + ")"; }},
  };
  for (const auto& c : heavyCases) {
    SCOPED_TRACE(c.name);
    MethodResult heavy = w.call("set_cells", requestOf(c.count, c.formula));
    ASSERT_FALSE(heavy.ok);
    EXPECT_NE(heavy.error.find("too many to calculate"), std::string::npos) << heavy.error;
    EXPECT_FALSE(w.sheet().cells.contains(at("H1")));
    EXPECT_FALSE(w.app.isDirty());
  }
  // The same formulas few at a time, or many small ones, go through.
  MethodResult few = w.call("set_cells", request(10, "=SUM(F1:F1000000)"));
  ASSERT_TRUE(few.ok) << few.error;
  EXPECT_EQ(w.shown("H10"), CellValue(20'000.0));
  EXPECT_TRUE(w.call("set_cells", request(3'000, "=F1+1")).ok);
}

TEST(WorkbookMethods, SettingsChangeThroughTheGenericMethods) {
  World w;
  EXPECT_FALSE(w.call("get_settings").value.contains("zoom"));
  ASSERT_TRUE(w.call("set_theme", {{"theme", "light"}}).ok);
  ASSERT_TRUE(w.call("update_settings", {{"settings", {{"zoom", 1.5}}}}).ok);
  Json s = w.call("get_settings").value;
  EXPECT_EQ(s["theme"], "light");
  EXPECT_EQ(s["zoom"], 1.5);
  EXPECT_FALSE(w.app.isDirty());
  // A value of the wrong type or out of range is refused and changes nothing.
  MethodResult theme = w.call("set_theme", {{"theme", "blue"}});
  EXPECT_FALSE(theme.ok);
  EXPECT_EQ(theme.error, "Error: theme must be \"dark\" or \"light\"");
  EXPECT_FALSE(w.call("update_settings", {{"settings", {{"theme", "dark"}, {"zoom", 4}}}}).ok);
  EXPECT_EQ(w.call("get_settings").value, s);
}

}  // namespace
}  // namespace vg
