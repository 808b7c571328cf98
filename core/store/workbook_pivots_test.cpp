// Pivots on the store: creating a pivot sheet from the dialog's choices, refreshing it after edits,
// deleting it, the limits and protection of its sheet, and keeping pivots through the native file.
#include <gtest/gtest.h>

#include <functional>

#include "core/analysis/pivot_engine.h"
#include "core/store/store_test_fixture.h"

namespace vg::testing {
namespace {

// Every test starts from the same five sales on the first sheet and reads pivots back as lines of
// text. By region and product the sums are East 10 + 1 = 11 apples and 7 pears, West 2 apples and
// 5 pears; most expected grids follow from these.
class Pivots : public StoreFixture {
 protected:
  void SetUp() override {
    const char* table[][3] = {{"Region", "Product", "Sales"}, {"East", "Apples", "10"}, {"West", "Pears", "5"},
                              {"East", "Pears", "7"},         {"West", "Apples", "2"}, {"East", "Apples", "1"}};
    const char* cols[] = {"A", "B", "C"};
    // Each cell is typed as its own edit, which gives the 18 undo entries the creation test
    // counts.
    for (int r = 0; r < 6; ++r)
      for (int c = 0; c < 3; ++c) type(std::string(cols[c]) + std::to_string(r + 1), table[r][c]);
  }
  // Region down, Product across, sum of Sales.
  static Json choice() {
    return Json::parse(R"({"rows":[{"field":"Region","sortOrder":"asc"}],"columns":[{"field":"Product"}],
        "values":[{"field":"Sales","aggregation":"sum"}],"filters":[],"layoutMode":"tabular",
        "showGrandTotal":true,"showSubtotals":true})");
  }
  std::string pivotId(std::size_t i = 0) const { return store.state().pivotConfigs.at(i).at("id"); }
  // The active sheet's cells as lines of texts, "~" for no cell.
  std::vector<std::string> grid(int rows, int cols) {
    std::vector<std::string> out;
    for (int r = 0; r < rows; ++r) {
      std::string line;
      for (int c = 0; c < cols; ++c) {
        const Cell* x = sheet().cells.find(packKey(uint32_t(r), uint32_t(c)));
        std::string text = "~";
        // The number is cut to an int, so a fraction in a result would not show; the sample data
        // keeps to whole numbers. A cell with neither a number nor a text reads "~" like a missing
        // one.
        if (x && x->value.isNumber()) text = std::to_string(int(x->value.number()));
        if (x && x->value.isText()) text = x->value.text();
        line += (c ? "|" : "") + text;
      }
      out.push_back(line);
    }
    return out;
  }
  using Lines = std::vector<std::string>;
};

TEST_F(Pivots, CatalogueOfTheActiveSheet) {
  // Leaves column B with "Apples", "apples", "10 kg", "9 kg" and "Apples" again. The repeat is
  // dropped, the lower-case form counts as its own value, and 9 sorts before 10 by number, not by
  // character.
  type("B3", "apples");
  type("B4", "10 kg");
  type("B5", "9 kg");
  EXPECT_EQ(store.pivotFieldCatalog(), Json::parse(R"({"fields":["Region","Product","Sales"],"values":{
      "Region":["East","West"],"Product":["9 kg","10 kg","Apples","apples"],"Sales":["1","2","5","7","10"]}})"));
  type("B1", "=1");  // a formula header stores no value: the list ends before it
  EXPECT_EQ(store.pivotFieldCatalog()["fields"], Json::array({"Region"}));
  // A zero in the very first header leaves no field at all, so the placeholder names appear.
  type("A1", "0");
  EXPECT_EQ(store.pivotFieldCatalog(), Json::parse(R"({"fields":["Column A","Column B","Column C"],"values":{}})"));
}

TEST_F(Pivots, CreateAddsTheFilledSheetActiveAtA1) {
  // Moves the selection off A1, so the check below can tell that creation resets it.
  select("C3");
  const auto outcome = store.createPivotTable(choice());
  ASSERT_FALSE(outcome.error);
  EXPECT_EQ(names(), (std::vector<std::string>{"Sheet 1", "Pivot_Sheet 1"}));
  EXPECT_EQ(store.state().activeSheetId, "sheet_1700000000000");
  EXPECT_EQ(store.state().selection, (Selection{{0, 0}, {CellRange{{0, 0}, {0, 0}}}}));
  // East 10 + 1 = 11 and 7, West 2 and 5, which makes totals of 13 and 12. The fourth column
  // proves nothing is written beyond the result.
  EXPECT_EQ(grid(4, 4), (Lines{"Region|Apples - Sales (sum)|Pears - Sales (sum)|~", "East|11|7|~", "West|2|5|~",
                               "Grand Total|13|12|~"}));
  const Json& config = store.state().pivotConfigs.at(0);
  EXPECT_EQ(config["id"], "pivot_1700000000000");
  EXPECT_EQ(config["targetSheetId"], "sheet_1700000000000");
  EXPECT_EQ(config["sourceRange"], Json::parse(R"({"sheet":"Sheet 1","startRow":0,"startCol":0,"endRow":5,"endCol":2})"));
  EXPECT_FALSE(config.contains("calculatedValues"));
  EXPECT_FALSE(config.contains("calculatedItems"));
  EXPECT_EQ(store.getUndoHistory().size(), 6u * 3u) << "creating a pivot is not undoable";

  // A second pivot of the same sheet, made in the same millisecond, gets its own name and ids.
  store.setActiveSheet(sheetAt(0).id);
  ASSERT_FALSE(store.createPivotTable(choice()).error);
  EXPECT_EQ(names().back(), "Pivot_Sheet 1 (2)");
  EXPECT_NE(store.state().activeSheetId, "sheet_1700000000000");
  EXPECT_NE(pivotId(1), pivotId(0));
}

TEST_F(Pivots, RefreshFollowsEditsOfTheSourceBlockOnly) {
  // The choice leaves out showGrandTotal, and the total row below appears because creation fills
  // the member in as true.
  store.createPivotTable(Json::parse(R"({"rows":[{"field":"Region"}],"columns":[{"field":"Product"}],
      "values":[{"field":"Sales","aggregation":"sum"}],"filters":[{"field":"Product","values":["Apples"]}],
      "layoutMode":"tabular"})"));
  const std::string pivotSheet = store.state().activeSheetId;
  EXPECT_EQ(grid(4, 2), (Lines{"Region|Apples - Sales (sum)", "East|11", "West|2", "Grand Total|13"}));
  store.setActiveSheet(sheetAt(0).id);
  type("C5", "0");   // West's only apples now sell nothing: a zero, written like creation writes it
  type("A7", "North");  // below the block: not read
  type("B7", "Apples");
  type("C7", "100");
  // Put straight into the cells, outside the first output, to show that a refresh clears the sheet
  // and does not just write over the old block.
  sheetAt(1).cells.set(packKey(9, 9), Cell(CellValue("scribble")));
  EXPECT_TRUE(store.refreshPivotTable(pivotId()).changed);
  store.setActiveSheet(pivotSheet);
  // West falls from 2 to 0 and the total from 13 to 11. The 100 typed in row 7 is missing because
  // the stored block ends at row 6.
  EXPECT_EQ(grid(4, 2), (Lines{"Region|Apples - Sales (sum)", "East|11", "West|0", "Grand Total|11"}));
  EXPECT_EQ(sheet().cells.find(packKey(9, 9)), nullptr) << "a refresh replaces every cell";

  // Renaming the source sheet leaves the pivot without a source.
  store.renameSheet(sheetAt(0).id, "Data");
  store.setActiveSheet(sheetAt(0).id);
  type("C2", "50");
  EXPECT_FALSE(store.refreshPivotTable(pivotId()).changed);
  // C2 now holds 50, yet East keeps the 11 of the last successful refresh.
  EXPECT_EQ(sheetAt(1).cells.find(at("B2"))->value, CellValue(11.0));
  EXPECT_FALSE(store.refreshPivotTable("pivot_unknown").changed);
}

// Runs one pivot through a chain of edits, each building on the state the one before left, and
// compares the output after every refresh.
TEST_F(Pivots, RefreshReadsTheSourceAsItIsNowAfterEveryKindOfChange) {
  // Each refresh after the first reads the source's kept columns; every change below must still show.
  Json byRegion = choice();
  byRegion["columns"] = Json::array();
  store.createPivotTable(byRegion);
  // The sheets are now the source, the pivot and "Sheet 2", in that order, which is why the other
  // sheet is number 2 below.
  store.addSheet();  // "Sheet 2", read by a formula of the source below
  type("A1", "100");
  const std::string source = sheetAt(0).id, other = sheetAt(2).id;
  // The grid helper reads the active sheet, so this switches to the pivot and then back, leaving
  // the source active for the next step's typing.
  auto refreshed = [&] {
    store.refreshPivotTable(pivotId());
    store.setActiveSheet(sheetAt(1).id);
    // Always five lines: a pivot of two regions ends in an empty "~|~" line, while with four
    // region rows the total falls on a sixth line that is not compared.
    Lines out = grid(5, 2);
    store.setActiveSheet(source);
    return out;
  };
  struct Step {
    const char* what;
    std::function<void()> change;
    Lines pivot;
  };
  // The steps start from East 10 + 7 + 1 = 18 and West 5 + 2 = 7. Since each one relies on the
  // cells left by those before it, moving or removing a step changes the numbers expected after
  // it.
  const std::vector<Step> steps = {
      {"nothing changed", [] {}, {"Region|SUM(Sales)", "East|18", "West|7", "Grand Total|25", "~|~"}},
      {"a value typed", [&] { type("C2", "20"); }, {"Region|SUM(Sales)", "East|28", "West|7", "Grand Total|35", "~|~"}},
      {"the typing undone", [&] { store.undo(); }, {"Region|SUM(Sales)", "East|18", "West|7", "Grand Total|25", "~|~"}},
      {"a label changed", [&] { type("A3", "North"); },
       {"Region|SUM(Sales)", "East|18", "North|5", "West|2", "Grand Total|25"}},
      // The block keeps its rows: the inserted row reads blank (a zero sum, written like any other) and
      // the last row falls out of it.
      {"a row inserted", [&] { store.insertRows(2, 1); },
       {"Region|SUM(Sales)", "(blank)|0", "East|17", "North|5", "West|2"}},
      {"the row deleted again", [&] { store.deleteRows(2, 1); },
       {"Region|SUM(Sales)", "East|18", "North|5", "West|2", "Grand Total|25"}},
      {"a formula reading another sheet", [&] { type("C3", "='Sheet 2'!A1"); },
       {"Region|SUM(Sales)", "East|18", "North|100", "West|2", "Grand Total|120"}},
      // Only the other sheet is edited; the formula's result on the source changes with it.
      {"the other sheet edited",
       [&] {
         // The edit needs the other sheet active, and the source must be active again before the
         // next step.
         store.setActiveSheet(other);
         type("A1", "40");
         store.setActiveSheet(source);
       },
       {"Region|SUM(Sales)", "East|18", "North|40", "West|2", "Grand Total|60"}},
      {"the source renamed", [&] { store.renameSheet(source, "Data"); },
       {"Region|SUM(Sales)", "East|18", "North|40", "West|2", "Grand Total|60"}},
      {"renamed back and edited",
       [&] {
         // With its old name back the source is found again, and East becomes 1 + 7 + 1 = 9.
         store.renameSheet(source, "Sheet 1");
         type("C2", "1");
       },
       {"Region|SUM(Sales)", "East|9", "North|40", "West|2", "Grand Total|51"}},
      // A formula of the source whose result changes when the cell it reads is typed over.
      {"a formula reading the source", [&] { type("C4", "=C6*10"); },
       {"Region|SUM(Sales)", "East|12", "North|40", "West|2", "Grand Total|54"}},
      {"the cell it reads typed over", [&] { type("C6", "2"); },
       {"Region|SUM(Sales)", "East|23", "North|40", "West|2", "Grand Total|65"}},
      {"that typing undone", [&] { store.undo(); },
       {"Region|SUM(Sales)", "East|12", "North|40", "West|2", "Grand Total|54"}},
      {"and redone", [&] { store.redo(); },
       {"Region|SUM(Sales)", "East|23", "North|40", "West|2", "Grand Total|65"}},
      {"a row pasted over the last",
       [&] {
         // Copies West's 2 apples over the last row, so West has 2 + 2 = 4. East loses that row's
         // 2 and keeps 1 + 20 = 21, as C4 still computes 2 * 10.
         select("A5:C5");
         store.copy();
         select("A6");
         store.paste();
       },
       {"Region|SUM(Sales)", "East|21", "North|40", "West|4", "Grand Total|65"}},
      {"the last two rows cleared",
       [&] {
         // Clearing C6 also brings the formula in C4 down to 0, which leaves East with the 1 in
         // C2. The two emptied rows gather under "(blank)".
         select("A5:C6");
         store.deleteCells();
       },
       {"Region|SUM(Sales)", "(blank)|0", "East|1", "North|40", "Grand Total|41"}},
      {"the clearing undone", [&] { store.undo(); },
       {"Region|SUM(Sales)", "East|21", "North|40", "West|4", "Grand Total|65"}},
  };
  // Sheet 2 was the last one added and typed into, while the steps expect to begin on the source.
  store.setActiveSheet(source);
  for (const Step& step : steps) {
    // Names the step in a failure message, since all of them share the one comparison below.
    SCOPED_TRACE(step.what);
    step.change();
    EXPECT_EQ(refreshed(), step.pivot);
  }
}

TEST_F(Pivots, UpdateMergesMembersAndRefreshes) {
  store.createPivotTable(choice());
  const auto outcome = store.updatePivotTable(
      pivotId(), Json::parse(R"({"columns":[],"values":[{"field":"Sales","aggregation":"max"}],"extra":1})"));
  EXPECT_TRUE(outcome.changed);
  // The largest single sale replaces the sum: East max(10, 7, 1) = 10, West max(5, 2) = 5, and 10
  // overall. The third column, filled before the update, is now empty.
  EXPECT_EQ(grid(4, 3), (Lines{"Region|MAX(Sales)|~", "East|10|~", "West|5|~", "Grand Total|10|~"}));
  // Members the pivot code does not know are stored as given, and those absent from the changes
  // keep their value.
  EXPECT_EQ(store.state().pivotConfigs[0]["extra"], 1);
  EXPECT_EQ(store.state().pivotConfigs[0]["layoutMode"], "tabular");

  // A definition aimed at its own source does nothing.
  store.updatePivotTable(pivotId(), Json{{"targetSheetId", sheetAt(0).id}});
  EXPECT_EQ(sheetAt(0).cells.find(at("A1"))->value, CellValue("Region"));
}

TEST_F(Pivots, SparseBlocksCostTheirRecordsNotTheirArea) {
  store.createPivotTable(Json::parse(R"({"rows":[{"field":"Region"}],"values":[
      {"field":"Sales","aggregation":"count"},{"field":"Sales","aggregation":"sum"}],"layoutMode":"tabular"})"));
  // Two billion rows below the header, five of them stored: every other row counts as one blank row.
  store.updatePivotTable(pivotId(), Json::parse(
      R"({"sourceRange":{"sheet":"Sheet 1","startRow":0,"startCol":0,"endRow":2000000000,"endCol":2000000}})"));
  // Of the 2,000,000,000 rows below the header 5 hold records, so 1,999,999,995 count as blank.
  // These counts still fit the int the grid helper casts to.
  EXPECT_EQ(grid(5, 3), (Lines{"Region|COUNT(Sales)|SUM(Sales)", "(blank)|1999999995|0", "East|3|18", "West|2|7",
                               "Grand Total|2000000000|25"}));
}

TEST_F(Pivots, LimitsAndProtectionKeepTheOldOutput) {
  // 3,000 distinct regions by 2,000 distinct products would pass 5,000,000 cells.
  for (int i = 0; i < 3000; ++i) {
    // Written directly into the cells rather than typed, so these 6,000 records do not pass
    // through the store's editing.
    sheet().cells.set(packKey(uint32_t(10 + i), 0), Cell(CellValue("r" + std::to_string(i))));
    sheet().cells.set(packKey(uint32_t(10 + i), 1), Cell(CellValue("p" + std::to_string(i % 2000))));
  }
  const auto refused = store.createPivotTable(choice());
  EXPECT_EQ(refused.error, std::string(kPivotTooLargeMessage));
  EXPECT_EQ(store.state().sheets.size(), 1u);
  EXPECT_TRUE(store.state().pivotConfigs.empty());

  // An unknown id is ignored and must not add a definition.
  store.updatePivotTable("none", Json::object());
  Json small = choice();
  small["columns"] = Json::array();
  // Without products across and with only apples kept, the result is small enough to be created.
  small["filters"] = Json::parse(R"([{"field":"Product","values":["Apples"]}])");
  ASSERT_FALSE(store.createPivotTable(small).error);
  const Lines before = grid(4, 2);
  // Restoring the products and dropping the filter brings back the size refused above. The output
  // stays, but the definition keeps both changes.
  EXPECT_EQ(store.updatePivotTable(pivotId(), Json{{"columns", choice()["columns"]}, {"filters", Json::array()}}).error,
            std::string(kPivotTooLargeMessage));
  EXPECT_EQ(grid(4, 2), before);

  // Taking the columns out again makes the stored definition small enough to refresh; its filter
  // list stays empty from the refused update.
  store.updatePivotTable(pivotId(), Json{{"columns", Json::array()}});
  const Lines all = grid(4, 2);
  // The pivot's sheet is still active here, so it is the one that gets protected.
  protect();
  store.setActiveSheet(sheetAt(0).id);
  type("C2", "1000");
  // With skipProtected the refresh passes over the sheet silently: no change, no error and no
  // message in the state.
  EXPECT_FALSE(store.refreshPivotTable(pivotId(), true).changed);
  EXPECT_FALSE(store.state().protectionMessage);
  // Without the flag the same refresh reports the refusal both in its outcome and in the store's
  // state.
  EXPECT_EQ(store.refreshPivotTable(pivotId()).error, std::string(kProtectedCellMessage));
  EXPECT_EQ(store.state().protectionMessage, std::string(kProtectedCellMessage));
  store.setActiveSheet(sheetAt(1).id);
  EXPECT_EQ(grid(4, 2), all);
}

TEST_F(Pivots, DeleteRemovesTheDefinitionAndOnRequestItsSheet) {
  store.createPivotTable(choice());
  store.setActiveSheet(sheetAt(0).id);
  store.createPivotTable(choice());
  const std::string second = pivotId(1);
  EXPECT_TRUE(store.deletePivotTable(second, true));
  EXPECT_EQ(names(), (std::vector<std::string>{"Sheet 1", "Pivot_Sheet 1"}));
  EXPECT_EQ(store.state().activeSheetId, sheetAt(1).id) << "the sheet now last becomes active";
  // The definition is already gone, so asking again to delete its sheet removes nothing more.
  EXPECT_FALSE(store.deletePivotTable(second, true));
  // Without the request only the definition goes, and the output stays behind as an ordinary
  // sheet.
  EXPECT_TRUE(store.deletePivotTable(pivotId(), false));
  EXPECT_EQ(store.state().sheets.size(), 2u);
  EXPECT_TRUE(store.state().pivotConfigs.empty());

  // The only sheet is never removed.
  store.deleteSheet(sheetAt(1).id);
  // Creates a pivot and then deletes its source, so that the pivot's own sheet is the only one
  // left.
  store.createPivotTable(choice());
  store.deleteSheet(sheetAt(0).id);
  ASSERT_EQ(store.state().sheets.size(), 1u);
  store.pivotFieldCatalog();
  EXPECT_FALSE(store.refreshPivotTable(pivotId()).changed) << "its source is gone";
  // Deleting still succeeds for the definition, although the sheet it asks to remove has to stay.
  EXPECT_TRUE(store.deletePivotTable(pivotId(), true));
  EXPECT_EQ(store.state().sheets.size(), 1u);
}

TEST_F(Pivots, KeptThroughTheNativeFile) {
  Json c = choice();
  c["calculatedValues"] = Json::parse(R"([{"name":"Twice","formula":"Sales * 2"}])");
  store.createPivotTable(c);
  std::vector<Json> configs = store.state().pivotConfigs;
  // Added to a copy of the definitions because creation never writes this member; it shows that
  // the file carries it through unchanged.
  configs[0]["calculatedItems"] = Json::parse(R"({"kept":[1,2]})");
  WorkbookData data{store.state().sheets, store.state().styles, 1, configs};
  WorkbookParseResult read = parseWorkbook(serializeWorkbook(data));
  ASSERT_TRUE(read.contents) << read.error;
  store.loadSheets(std::move(*read.contents));
  ASSERT_EQ(store.state().pivotConfigs.size(), 1u);
  EXPECT_EQ(store.state().pivotConfigs[0]["calculatedItems"], Json::parse(R"({"kept":[1,2]})"));
  // The grid is read from the active sheet, so this also needs the pivot's sheet to be active
  // after loading.
  EXPECT_EQ(grid(3, 4), (Lines{"Region|Apples - Sales (sum)|Apples - Twice|Pears - Sales (sum)", "East|11|~|7",
                               "West|2|~|5"}));
  store.setActiveSheet(sheetAt(0).id);
  type("C2", "20");
  EXPECT_TRUE(store.refreshPivotTable(pivotId()).changed);
  store.setActiveSheet(sheetAt(1).id);
  // The reloaded pivot still finds its source and its calculated value: apples are 20 + 1 = 21 and
  // 2, total 23, and Twice gives 23 * 2 = 46 in the total row.
  EXPECT_EQ(grid(4, 3), (Lines{"Region|Apples - Sales (sum)|Apples - Twice", "East|21|~", "West|2|~",
                               "Grand Total|23|46"}));
}

}  // namespace
}  // namespace vg::testing
