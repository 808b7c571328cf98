// Workbook names: the name rule, the dialog's range text, the lookup formulas use (over a three-sheet
// workbook, whichever sheet is active, also while a load recalculates), the dialog's checks, and the
// automation methods.
#include "core/rules/named_ranges.h"

#include <gtest/gtest.h>

#include "core/automation/api_method_frame.h"
#include "core/store/store_test_fixture.h"
#include "core/support/method_registry.h"

namespace vg::testing {
namespace {

TEST(NamedRangeRules, NameRule) {
  const struct {
    std::string name;
    bool valid;
  } cases[] = {
      {"Sales", true},
      {"_x", true},
      {"Sales.2024", true},
      {"A1B", true},
      {"R1C1X", true},
      {"ERRORS", true},
      {"A1", false},
      {"XFD100", false},
      {"$B$2", false},
      {"TRUE", false},
      {"true", false},
      {"Div", false},
      {"1abc", false},
      {"my name", false},
      {"", false},
      {".x", false},
      {"Sales-1", false},
      {"Ünits", false},
      {std::string(255, 'a'), true},
      {std::string(256, 'a'), false},
  };
  for (const auto& c : cases) EXPECT_EQ(isValidRangeName(c.name), c.valid) << c.name;
}

TEST(NamedRangeRules, RangeTextReadsAsTypedAndShowsNormalised) {
  const struct {
    const char* text;
    std::optional<std::string> read;  // start-end as row,col pairs
  } cases[] = {
      {"B2", "1,1-1,1"},
      {"b2:c13", "1,1-12,2"},
      {"C3:A1", "2,2-0,0"},  // kept as typed
      {"AAA1", "0,702-0,702"},
      {"A2147483648", "2147483647,0-2147483647,0"},
      {"A2147483649", std::nullopt},
      {"A0", std::nullopt},
      {"AAAA1", std::nullopt},
      {"$B$2", std::nullopt},
      {"Sheet1!A1", std::nullopt},
      {"A1:", std::nullopt},
      {"A1 :B2", std::nullopt},
      {"A1:B2:C3", std::nullopt},
      {"", std::nullopt},
      {"A99999999999", std::nullopt},
  };
  for (const auto& c : cases) {
    const std::optional<CellRange> r = readRangeText(c.text);
    std::optional<std::string> got;
    if (r)
      got = std::to_string(r->start.row) + "," + std::to_string(r->start.col) + "-" +
            std::to_string(r->end.row) + "," + std::to_string(r->end.col);
    EXPECT_EQ(got, c.read) << c.text;
  }
  EXPECT_EQ(rangeText(*readRangeText("C3:A1")), "A1:C3");
  EXPECT_EQ(rangeText(*readRangeText("b2:B2")), "B2");
}

// Three sheets: S1 holds Local (no sheet id) and Pinned (pinned to S2's cells); S2 holds Shared and its own
// LOCAL (no sheet ids); S3 holds nothing. Each sheet has 1, 2 or 3 in A1 and 10, 20 or 30 in B1.
class NamedRangeLookupTest : public StoreFixture {
 protected:
  void SetUp() override {
    lookup.installInto(store);
    store.addSheet();
    store.addSheet();
    for (std::size_t i = 0; i < 3; ++i) {
      store.setActiveSheet(sheetAt(i).id);
      type("A1", std::to_string(i + 1));
      type("B1", std::to_string((i + 1) * 10));
    }
    store.setActiveSheet(sheetAt(0).id);
    store.defineNamedRange("Local", range("A1"), std::nullopt, std::nullopt, std::nullopt);
    store.defineNamedRange("Pinned", range("B1"), sheetAt(1).id, std::nullopt, std::nullopt);
    store.setActiveSheet(sheetAt(1).id);
    store.defineNamedRange("Shared", range("A1:B1"), std::nullopt, std::nullopt, std::nullopt);
    store.defineNamedRange("LOCAL", range("A1"), std::nullopt, std::nullopt, std::nullopt);
  }
  std::string shownOn(std::size_t sheetIndex, std::string_view a1) {
    const Cell* c = sheetAt(sheetIndex).cells.find(at(a1));
    if (!c) return "";
    const CellValue& v = c->shownValue();
    return v.isNumber() ? std::to_string(static_cast<int>(v.number())) : v.isText() ? v.text() : "?";
  }
  NamedRangeLookup lookup{store};
};

TEST_F(NamedRangeLookupTest, FindsNamesFromTheEvaluatingSheetWhicheverSheetIsActive) {
  // C1 on every sheet names each name.
  for (std::size_t i = 0; i < 3; ++i) {
    store.setActiveSheet(sheetAt(i).id);
    type("C1", "=Local");
    type("D1", "=Pinned");
    type("E1", "=SUM(Shared)");
  }
  const struct {
    std::size_t sheet;
    const char* local;   // S1 and S2 read their own A1 (step 1); S3 the first holder's, S1 (step 2)
    const char* pinned;  // S1's own map, reading S2
    const char* shared;  // step 2 from S2: S2's cells
  } want[] = {{0, "1", "20", "22"}, {1, "2", "#NAME?", "22"}, {2, "1", "#NAME?", "22"}};
  for (std::size_t active = 0; active < 3; ++active) {
    store.setActiveSheet(sheetAt(active).id);
    store.recalcAll();
    for (const auto& w : want) {
      SCOPED_TRACE("active " + std::to_string(active) + ", sheet " + std::to_string(w.sheet));
      EXPECT_EQ(shownOn(w.sheet, "C1"), w.local);
      EXPECT_EQ(shownOn(w.sheet, "D1"), w.pinned);
      EXPECT_EQ(shownOn(w.sheet, "E1"), w.shared);
    }
  }
  // Edits reach the formulas that read them through a name, on whichever sheet the name leads to.
  store.setActiveSheet(sheetAt(2).id);
  store.recalcAll();  // the graph built while S3 is active
  store.setActiveSheet(sheetAt(0).id);
  type("A1", "100");
  EXPECT_EQ(shownOn(0, "C1"), "100");
  EXPECT_EQ(shownOn(1, "C1"), "2");
  EXPECT_EQ(shownOn(2, "C1"), "100");
  store.setActiveSheet(sheetAt(1).id);
  type("A1", "50");
  EXPECT_EQ(shownOn(1, "C1"), "50");
  for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(shownOn(i, "E1"), "70") << i;
}

TEST_F(NamedRangeLookupTest, DefineUpdateAndRemoveReachFormulasOnEverySheet) {
  store.setActiveSheet(sheetAt(2).id);
  type("A2", "=SUM(Sales)");
  EXPECT_EQ(shownOn(2, "A2"), "#NAME?");
  store.setActiveSheet(sheetAt(1).id);
  type("A2", "=SUM(Sales)");
  // Defined on S1 without a sheet id: S1 reads its own cells, S3 reads S1's (step 2).
  store.setActiveSheet(sheetAt(0).id);
  store.defineNamedRange("Sales", range("A1:B1"), std::nullopt, std::nullopt, std::nullopt);
  EXPECT_EQ(shownOn(1, "A2"), "11");
  EXPECT_EQ(shownOn(2, "A2"), "11");
  store.updateNamedRange("SALES", range("B1"));
  EXPECT_EQ(shownOn(2, "A2"), "10");
  EXPECT_EQ(sheetAt(0).namedRanges->back().second.name, "Sales");  // the spelling stays
  store.removeNamedRange("sales");
  EXPECT_EQ(shownOn(1, "A2"), "#NAME?");
  EXPECT_EQ(shownOn(2, "A2"), "#NAME?");
}

TEST_F(NamedRangeLookupTest, ALoadedWorkbookComputesItsNamesOnItsFirstCalculation) {
  // The names of a workbook being loaded are read by the load's own recalculation, before it publishes.
  std::vector<Sheet> sheets;
  for (int i = 0; i < 2; ++i) {
    Sheet s = createSheet("load_" + std::to_string(i), "L" + std::to_string(i));
    s.cells.set(at("A1"), Cell(CellValue(double(100 * (i + 1)))));
    sheets.push_back(std::move(s));
  }
  sheets[1].namedRanges =
      NamedRangeMap{{"HUNDREDS", {"Hundreds", range("A1"), std::string("load_1"), {}, {}}}};
  Cell f;
  f.setFormula("Hundreds+1");
  sheets[1].cells.set(at("B1"), std::move(f));
  Cell g;
  g.setFormula("Twice(21)");
  sheets[1].cells.set(at("C1"), std::move(g));
  sheets[1].namedRanges->push_back({"TWICE", {"Twice", range("A1"), {}, {}, std::string("=LAMBDA(x, x*2)")}});
  store.loadSheets(std::move(sheets), {}, 0);  // the first sheet active; the names sit on the second
  EXPECT_EQ(shownOn(1, "B1"), "201");
  EXPECT_EQ(shownOn(1, "C1"), "42");
}

TEST_F(NamedRangeLookupTest, DialogChecksInOrder) {
  store.setActiveSheet(sheetAt(2).id);
  const struct {
    NamedRangeForm form;
    const char* error;  // null: added
  } cases[] = {
      {{"  ", "A1", false, "", ""}, "Name is required"},
      {{"A1", "", false, "", ""},
       "Invalid name (letters, digits, underscore; cannot be a cell reference or reserved word)"},
      {{"Sales", "A1:", false, "", ""}, "Invalid range (e.g. A1:B10)"},
      {{"Double", "", true, "=SUM(1,2)", ""}, "Function formula must be a top-level LAMBDA(...)."},
      {{"Sales", " ", false, "", ""}, "Range is required"},
      {{"shared", "A1", false, "", ""}, "Name \"shared\" already exists"},
      {{" Sales ", "b2:b13", false, "", "  Q1  "}, nullptr},
      {{"Double", "", true, " =LAMBDA(x, x*2) ", ""}, nullptr},
  };
  for (const auto& c : cases) {
    const std::optional<std::string> error = addNamedRangeFromForm(store, c.form);
    EXPECT_EQ(error.value_or(""), c.error ? c.error : "") << c.form.name;
  }
  const NamedRangeMap& made = *sheetAt(2).namedRanges;
  ASSERT_EQ(made.size(), 2u);
  EXPECT_EQ(made[0].second, (NamedRange{"Sales", range("B2:B13"), {}, std::string("Q1"), {}}));
  EXPECT_EQ(made[1].second, (NamedRange{"Double", range("A1"), {}, {}, std::string("=LAMBDA(x, x*2)")}));
  type("C5", "=Double(4)");
  EXPECT_EQ(shownOn(2, "C5"), "8");

  // Saving as a range name drops the formula; the row's own sheet is the one changed.
  EXPECT_EQ(saveNamedRangeFromForm(store, {"Double", "", false, "", ""}, sheetAt(2).id).value_or(""),
            "Range is required");
  EXPECT_FALSE(saveNamedRangeFromForm(store, {"Double", "C1", false, "", ""}, sheetAt(2).id));
  EXPECT_EQ(sheetAt(2).namedRanges->at(1).second, (NamedRange{"Double", range("C1"), {}, {}, {}}));
  EXPECT_EQ(shownOn(2, "C5"), "#NAME?");  // a range name called like a function

  // The search looks through names, ranges, sheets, formulas and comments.
  const struct {
    const char* search;
    std::vector<std::string> names;
  } searches[] = {{"", {"Local", "Pinned", "Shared", "LOCAL", "Sales", "Double"}},
                  {"q1", {"Sales"}},
                  {"b2:b13", {"Sales"}},
                  {"sheet 2", {"Shared", "LOCAL"}},
                  {"zzz", {}}};
  for (const auto& s : searches) {
    std::vector<std::string> got;
    for (const NamedRangeRow& row : namedRangeRows(store, s.search)) got.push_back(row.record.name);
    EXPECT_EQ(got, s.names) << s.search;
  }
}

TEST_F(NamedRangeLookupTest, AutomationMethods) {
  MethodRegistry registry;
  AppState app;
  api::Installer in(registry, store, app);
  api::installNamedRangeApiMethods(in);
  auto call = [&](const char* method, const Json& params) {
    MethodResult out;
    EXPECT_TRUE(
        registry.call(std::string("api:") + method, params, [&](MethodResult r) { out = std::move(r); }));
    return out;
  };
  const Json goodRange = {{"start", {{"row", 0}, {"col", 0}}}, {"end", {{"row", 2}, {"col", 0}}}};
  const std::string range = R"("range": {"start": {"row": 0, "col": 0}, "end": {"row": 2, "col": 0}})";
  const struct {
    const char* method;
    std::string params;
    const char* error;
  } refusals[] = {
      {"define_named_range", "{" + range + "}", "name must be a text of 1 to 255 characters"},
      {"define_named_range", R"({"name": "", )" + range + "}", "name must be a text of 1 to 255 characters"},
      {"define_named_range", R"({"name": ")" + std::string(256, 'n') + "\", " + range + "}",
       "name must be a text of 1 to 255 characters"},
      {"define_named_range", R"({"name": "N"})", "range must be a range with start and end cells"},
      {"define_named_range",
       R"({"name": "N", "range": {"start": {"row": -1, "col": 0}, "end": {"row": 0, "col": 0}}})",
       "row must be an integer from 0 to 2147483647"},
      {"update_named_range", R"({"name": 5, )" + range + "}", "name must be a text of 1 to 255 characters"},
      {"remove_named_range", "{}", "name must be a text"},
  };
  const auto before = store.getAllNamedRanges().size();
  for (const auto& r : refusals) {
    const MethodResult out = call(r.method, Json::parse(r.params));
    EXPECT_FALSE(out.ok) << r.method;
    EXPECT_EQ(out.error, r.error) << r.method;
  }
  EXPECT_EQ(store.getAllNamedRanges().size(), before);
  EXPECT_FALSE(app.isDirty());

  // An update of a name nobody holds changes nothing and leaves the workbook unmodified.
  EXPECT_TRUE(call("update_named_range", {{"name", "Nobody"}, {"range", goodRange}}).ok);
  EXPECT_FALSE(app.isDirty());
  // No name rules through automation; one key for Sales and SALES.
  EXPECT_TRUE(call("define_named_range", {{"name", "A1"}, {"range", goodRange}}).ok);
  EXPECT_TRUE(app.isDirty());
  EXPECT_TRUE(call("define_named_range", {{"name", "sales"}, {"range", goodRange}, {"comment", "c"}}).ok);
  EXPECT_TRUE(call("define_named_range", {{"name", "SALES"}, {"range", goodRange}}).ok);
  const MethodResult list = call("get_named_ranges", Json::object());
  ASSERT_TRUE(list.ok);
  int sales = 0;
  for (const Json& n : list.value)
    if (n["name"] == "SALES") {
      ++sales;
      EXPECT_EQ(n["range"], goodRange);
      EXPECT_EQ(n["sheetName"], sheetAt(1).name);
      EXPECT_FALSE(n.contains("comment"));
    }
  EXPECT_EQ(sales, 1);
  app.setDirty(false);
  EXPECT_TRUE(call("remove_named_range", {{"name", "Sales"}}).ok);
  EXPECT_TRUE(app.isDirty());
}

}  // namespace
}  // namespace vg::testing
