// Slicers on the store: creating them from the active column, how their selections hide rows next to the
// auto-filter, and how they rewrite and refresh the pivots built on their sheet.
#include <gtest/gtest.h>

#include <functional>

#include "core/analysis/slicer.h"
#include "core/store/store_test_fixture.h"

namespace vg::testing {
namespace {

// 0.5, 0.6, 0.7, ... round to 0.
class StepRandom final : public Random {
 public:
  double next() override {
    const double r = next_;
    next_ = next_ >= 0.95 ? 0 : next_ + 0.1;
    return r;
  }

 private:
  double next_ = 0.5;
};

class Slicers : public StoreFixture {
 protected:
  void SetUp() override {
    const char* table[][3] = {{"Region", "Product", "Sales"}, {"East", "Apples", "10"},
                              {"West", "Pears", "5"},         {"North", "Pears", "7"},
                              {"West", "Apples", "2"},        {"East", "Apples", "1"}};
    const char* cols[] = {"A", "B", "C"};
    for (int r = 0; r < 6; ++r)
      for (int c = 0; c < 3; ++c) type(std::string(cols[c]) + std::to_string(r + 1), table[r][c]);
  }
  std::string slicerFor(std::string_view a1) {
    select(a1);
    return store.createSlicerForActiveColumn(random);
  }
  const Json& slicer(std::size_t i) const { return store.state().slicers.at(i); }
  std::vector<int32_t> hidden(std::size_t sheetIndex = 0) {
    const auto& rows = sheetAt(sheetIndex).hiddenRows;
    return rows ? std::vector<int32_t>(rows->begin(), rows->end()) : std::vector<int32_t>{};
  }
  // A pivot of the data sheet: Region down, sum of Sales, with the given filters.
  std::string pivot(const char* filters) {
    const std::string data = store.state().activeSheetId;
    store.createPivotTable(Json::parse(std::string(R"({"rows":[{"field":"Region"}],
        "values":[{"field":"Sales","aggregation":"sum"}],"layoutMode":"tabular","filters":)") +
                                       filters + "}"));
    store.setActiveSheet(data);
    return store.state().pivotConfigs.back().at("id");
  }
  // Column A and B of a sheet as "A|B" lines down to its last record.
  std::vector<std::string> output(std::size_t sheetIndex) {
    std::vector<std::string> out;
    const Sheet& s = sheetAt(sheetIndex);
    for (uint32_t r = 0; r <= uint32_t(maxUsedRow(s)); ++r) {
      std::string line;
      for (uint32_t c = 0; c < 2; ++c) {
        const Cell* x = s.cells.find(packKey(r, c));
        line += (c ? "|" : "") + (x ? plain(x->value) : std::string("~"));
      }
      out.push_back(line);
    }
    return out;
  }
  static std::string plain(const CellValue& v) {
    if (v.isNumber()) return js::numberToString(v.number());
    return v.isText() ? v.text() : "";
  }
  const Json& filters(std::size_t i = 0) const { return store.state().pivotConfigs.at(i).at("filters"); }
  StepRandom random;
  using Lines = std::vector<std::string>;
};

TEST_F(Slicers, CreatedFromTheActiveColumnWithItsValues) {
  const std::string id = slicerFor("A4");
  EXPECT_EQ(id, "slicer-1700000000000-ilps");
  EXPECT_EQ(slicer(0), Json::parse(R"({"id":"slicer-1700000000000-ilps","sourceColumn":0,
      "sourceSheetId":")" + sheet().id +
                                   R"(","label":"Region","selectedValues":[],
      "allValues":["East","North","West"],"x":40,"y":40,"width":220,"height":300,"multiSelect":true,
      "sortOrder":"asc","accentColor":"#16a06d"})"));
  EXPECT_TRUE(hidden().empty());

  // The next slicer of the sheet lands 30 px lower and further right; a column without a header cell is
  // named by its letters, and a formula header stores no value.
  slicerFor("AA1");
  EXPECT_EQ(slicer(1)["label"], "Column AA");
  EXPECT_EQ(slicer(1)["x"], 70);
  EXPECT_EQ(slicer(1)["y"], 70);
  type("C1", "=\"Amount\"");
  slicerFor("C1");
  EXPECT_EQ(slicer(2)["label"], "Column C");
  EXPECT_EQ(slicer(2)["allValues"], Json::array({"1", "2", "5", "7", "10"}));
  EXPECT_EQ(store.getUndoHistory().size(), 19u) << "slicers are not undoable";
}

TEST_F(Slicers, SelectionsHideRowsAndToggleCollapsesToAll) {
  const std::string id = slicerFor("A1");
  store.toggleSlicerValue(id, "East");  // from all: the other two
  EXPECT_EQ(slicer(0)["selectedValues"], Json::array({"North", "West"}));
  EXPECT_EQ(hidden(), (std::vector<int32_t>{1, 5}));
  store.toggleSlicerValue(id, "North");
  store.toggleSlicerValue(id, "West");  // the last one leaving gives all
  EXPECT_EQ(slicer(0)["selectedValues"], Json::array());
  EXPECT_TRUE(hidden().empty());
  store.clearAllSlicerValues(id);
  EXPECT_EQ(hidden(), (std::vector<int32_t>{1, 2, 3, 4, 5}));
  EXPECT_FALSE(store.toggleSlicerValue("slicer-unknown", "East"));

  // A second slicer on the same sheet narrows further; removing it gives its rows back.
  store.selectAllSlicerValues(id);
  const std::string product = slicerFor("B1");
  store.updateSlicerSelection(product, Json::array({"Apples"}));
  store.updateSlicerSelection(id, Json::array({"East", "West"}));
  EXPECT_EQ(hidden(), (std::vector<int32_t>{2, 3}));
  store.removeSlicer(product);
  EXPECT_EQ(hidden(), (std::vector<int32_t>{3}));
}

TEST_F(Slicers, AutoFilterRowsStayOnlyWhileNoSlicerSelects) {
  const std::string id = slicerFor("A1");
  select("B1");
  store.toggleFilter(1);
  store.setFilterValues({"Product", "Apples"});
  EXPECT_EQ(hidden(), (std::vector<int32_t>{2, 3}));
  store.selectAllSlicerValues(id);
  EXPECT_EQ(hidden(), (std::vector<int32_t>{2, 3})) << "all selected keeps the filter's rows";
  store.updateSlicerSelection(id, Json::array({"West"}));
  EXPECT_EQ(hidden(), (std::vector<int32_t>{1, 3, 5})) << "a selection replaces them";
  store.clearFilter();
  store.hideRows({2});
  store.selectAllSlicerValues(id);
  EXPECT_TRUE(hidden().empty()) << "without a filter column, all clears rows hidden by hand";
}

TEST_F(Slicers, PivotsOfTheSheetTakeTheSelectionsAsFilters) {
  pivot(R"([{"field":"Region","values":["North"]},{"field":"Sales","values":["10","5"]}])");
  const std::string region = slicerFor("A1");
  // A slicer selecting all removes the dialog's filter on its field and adds none.
  EXPECT_EQ(filters(), Json::parse(R"([{"field":"Sales","values":["10","5"]}])"));
  EXPECT_EQ(output(1), (Lines{"Region|SUM(Sales)", "East|10", "West|5", "Grand Total|15"}));

  const std::string product = slicerFor("B1");
  store.updateSlicerSelection(product, Json::array({"Apples"}));
  store.updateSlicerSelection(region, Json::array({"East", "West"}));
  EXPECT_EQ(filters(), Json::parse(R"([{"field":"Sales","values":["10","5"]},
      {"field":"Region","values":["East","West"]},{"field":"Product","values":["Apples"]}])"));
  EXPECT_EQ(output(1), (Lines{"Region|SUM(Sales)", "East|10", "Grand Total|10"}));

  // Nothing selected: the marker stays in the filter and no source row passes.
  store.clearAllSlicerValues(region);
  EXPECT_EQ(filters()[1], Json::parse(R"({"field":"Region","values":["__vg_none__"]})"));
  EXPECT_EQ(output(1), (Lines{"Region|SUM(Sales)", "Grand Total|0"}));
}

TEST_F(Slicers, RefreshAndPositionChangeOnlyTheRecord) {
  const std::string id = slicerFor("A1");
  store.updateSlicerSelection(id, Json::array({"East"}));
  type("A2", "South");
  EXPECT_EQ(hidden(), (std::vector<int32_t>{2, 3, 4}));
  EXPECT_TRUE(store.refreshSlicerValues(id));
  EXPECT_EQ(slicer(0)["allValues"], Json::array({"East", "North", "South", "West"}));
  EXPECT_EQ(slicer(0)["selectedValues"], Json::array({"East"}));
  EXPECT_EQ(hidden(), (std::vector<int32_t>{2, 3, 4})) << "refreshing values applies nothing";

  EXPECT_TRUE(store.updateSlicerPosition(id, Json{{"x", 100}, {"height", 200}, {"label", "ignored"}}));
  EXPECT_EQ(slicer(0)["x"], 100);
  EXPECT_EQ(slicer(0)["height"], 200);
  EXPECT_EQ(slicer(0)["label"], "Region");
  EXPECT_FALSE(store.updateSlicerPosition(id, Json{{"x", 100}}));

  // A slicer whose sheet is gone stays in the list and filters nothing.
  store.addSheet();
  store.deleteSheet(sheetAt(0).id);
  EXPECT_EQ(store.state().slicers.size(), 1u);
  EXPECT_FALSE(store.refreshSlicerValues(id));
  store.applySlicerFilters();
  EXPECT_TRUE(store.removeSlicer(id));
  EXPECT_TRUE(store.state().slicers.empty());
}

TEST_F(Slicers, HiddenRowsAndPivotsFollowTheSheetAfterEveryKindOfChange) {
  // Clicks after the first read the sheet's kept columns; each change below must still show in the rows
  // hidden and in the pivot on the sheet.
  const std::string id = slicerFor("A1");
  pivot("[]");
  store.updateSlicerSelection(id, Json::array({"East", "North"}));
  const std::string data = sheetAt(0).id;
  store.addSheet();  // "Sheet 2", read by a formula of the data sheet below
  type("A1", "North");
  store.setActiveSheet(data);
  struct Step {
    const char* what;
    std::function<void()> change;
    std::vector<int32_t> hidden;
    Lines pivot;
  };
  const std::vector<Step> steps = {
      {"nothing changed", [] {}, {2, 4}, {"Region|SUM(Sales)", "East|11", "North|7", "Grand Total|18"}},
      {"a value typed", [&] { type("A3", "East"); }, {4}, {"Region|SUM(Sales)", "East|16", "North|7", "Grand Total|23"}},
      {"the typing undone", [&] { store.undo(); }, {2, 4}, {"Region|SUM(Sales)", "East|11", "North|7", "Grand Total|18"}},
      {"the typing redone", [&] { store.redo(); }, {4}, {"Region|SUM(Sales)", "East|16", "North|7", "Grand Total|23"}},
      {"undone again", [&] { store.undo(); }, {2, 4}, {"Region|SUM(Sales)", "East|11", "North|7", "Grand Total|18"}},
      // The pivot's block keeps its rows: the inserted row is blank and the last row falls out of it.
      {"a row inserted", [&] { store.insertRows(2, 1); }, {2, 3, 5},
       {"Region|SUM(Sales)", "East|10", "North|7", "Grand Total|17"}},
      {"rows deleted", [&] { store.deleteRows(1, 2); }, {1, 3}, {"Region|SUM(Sales)", "East|1", "North|7", "Grand Total|8"}},
      {"a formula reading another sheet", [&] { type("A2", "='Sheet 2'!A1"); }, {3},
       {"Region|SUM(Sales)", "East|1", "North|12", "Grand Total|13"}},
      // Only the other sheet is edited; the formula's result on the data sheet changes with it.
      {"the other sheet edited",
       [&] {
         store.setActiveSheet(sheetAt(2).id);
         type("A1", "South");
         store.setActiveSheet(data);
       },
       {1, 3}, {"Region|SUM(Sales)", "East|1", "North|7", "Grand Total|8"}},
      {"a row pasted over the one below",
       [&] {
         select("A4:C4");
         store.copy();
         select("A5");
         store.paste();
       },
       {1, 3, 4}, {"Region|SUM(Sales)", "North|7", "Grand Total|7"}},
      {"two labels cleared",
       [&] {
         select("A3:A4");
         store.deleteCells();
       },
       {1, 2, 3, 4}, {"Region|SUM(Sales)", "Grand Total|0"}},
      {"the clearing undone", [&] { store.undo(); }, {1, 3, 4}, {"Region|SUM(Sales)", "North|7", "Grand Total|7"}},
      {"the sheet renamed", [&] { store.renameSheet(data, "Renamed"); }, {1, 3, 4},
       {"Region|SUM(Sales)", "North|7", "Grand Total|7"}},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    step.change();
    // A click that ends where it started applies the selection again.
    store.toggleSlicerValue(id, "West");
    store.toggleSlicerValue(id, "West");
    EXPECT_EQ(hidden(), step.hidden);
    EXPECT_EQ(output(1), step.pivot);
  }
}

TEST_F(Slicers, RecordsThatFailTheirCheckAreKeptButIgnored) {
  Json broken = Json::parse(R"({"id":"bad","sourceSheetId":"","sourceColumn":0,"label":"Region",
      "selectedValues":["East"],"allValues":["East"],"x":0,"y":0,"width":50,"height":300})");
  broken["sourceSheetId"] = sheet().id;
  store.addSlicer(broken);
  EXPECT_EQ(store.state().slicers.size(), 1u);
  EXPECT_TRUE(hidden().empty());
  EXPECT_FALSE(store.toggleSlicerValue("bad", "East"));
}

}  // namespace
}  // namespace vg::testing
