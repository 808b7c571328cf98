/*
 * Exercises slicers from a click to the rows it hides: how a selection changes, what a record must
 * hold to be accepted, which rows a set of slicers hides, how a column's values are listed and how
 * an id is built. The selection, record and hidden-row tests start from one valid record and
 * change only the members they are about, so a different result can be traced to that change. One
 * convention runs through them: an empty selection list means that everything is selected, so
 * selecting nothing needs a marker entry of its own.
 */
#include "core/analysis/slicer.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "core/model/records.h"
#include "core/support/collation.h"

namespace vg {
namespace {

const std::string kNone(kSlicerNoneMarker);

// Leaves out sortOrder and accentColor, which the check accepts as absent. The three default
// values matter to the click tests, because a selection collapses to the empty list once East,
// North and West are all in it.
Json record(Json selected, bool multi = true, Json all = Json::array({"East", "North", "West"})) {
  return Json{{"id", "s1"},        {"sourceSheetId", "sh"}, {"sourceColumn", 0},     {"label", "Region"},
              {"selectedValues", std::move(selected)},     {"allValues", std::move(all)}, {"x", 40},
              {"y", 40},           {"width", 220},         {"height", 300},        {"multiSelect", multi}};
}

// One click goes through both functions from the same starting selection. The two expectations
// differ in a single row, where the last value leaves.
struct ClickCase {
  const char* name;
  Json before;
  const char* clicked;
  Json store;  // nextSlicerSelection
  Json panel;  // panelSelection, several at once
};

TEST(SlicerSelection, ClicksOfTheStoreAndOfThePanel) {
  // In the last row, West joins the marker, East and North. The three real values are then all
  // present, so the result is the empty list and the marker goes with them.
  const ClickCase cases[] = {
      {"from all, one click leaves the others", Json::array(), "East", Json::array({"North", "West"}),
       Json::array({"North", "West"})},
      {"a selected value leaves", Json::array({"North", "West"}), "North", Json::array({"West"}),
       Json::array({"West"})},
      {"the last value leaving: all for the store, nothing for the panel", Json::array({"West"}), "West",
       Json::array(), Json::array({kNone})},
      {"another value joins", Json::array({"West"}), "East", Json::array({"West", "East"}),
       Json::array({"West", "East"})},
      {"every value joined collapses to all", Json::array({"West", "East"}), "North", Json::array(),
       Json::array()},
      {"after clear a value joins beside the marker", Json::array({kNone}), "East", Json::array({kNone, "East"}),
       Json::array({kNone, "East"})},
      {"the marker never counts toward all", Json::array({kNone, "East", "North"}), "West", Json::array(),
       Json::array()},
  };
  for (const ClickCase& c : cases) {
    const Json r = record(c.before);
    EXPECT_EQ(nextSlicerSelection(Slicer(r), c.clicked), c.store) << c.name;
    EXPECT_EQ(panelSelection(Slicer(r), c.clicked), c.panel) << c.name;
  }
}

// With multiSelect false a click replaces the selection, marker included, instead of adding to it.
// Clicking the only selected value returns to the empty list, but clicking West while East and
// West are both selected narrows to West.
TEST(SlicerSelection, SingleSelectPanelClicks) {
  struct Case {
    Json before;
    const char* clicked;
    Json after;
  } cases[] = {
      {Json::array(), "East", Json::array({"East"})},
      {Json::array({"East"}), "East", Json::array()},
      {Json::array({"East"}), "West", Json::array({"West"})},
      {Json::array({"East", "West"}), "West", Json::array({"West"})},
      {Json::array({kNone}), "North", Json::array({"North"})},
  };
  for (const Case& c : cases) {
    const Json r = record(c.before, false);
    EXPECT_EQ(panelSelection(Slicer(r), c.clicked), c.after) << c.before.dump() << " " << c.clicked;
  }
}

// Order does not matter, but the entries themselves do: the marker with West and North has three
// entries, as many as allValues, and still must not pass for all selected.
TEST(SlicerSelection, SelectedAndAllSelected) {
  struct Case {
    Json selection;
    bool eastSelected;
    bool all;
  } cases[] = {
      {Json::array(), true, true},
      {Json::array({kNone}), false, false},
      {Json::array({"East"}), true, false},
      {Json::array({"North", "West"}), false, false},
      {Json::array({"West", "North", "East"}), true, true},
      {Json::array({kNone, "West", "North"}), false, false},
  };
  for (const Case& c : cases) {
    const Json r = record(c.selection);
    EXPECT_EQ(isSlicerValueSelected(Slicer(r), "East"), c.eastSelected) << c.selection.dump();
    EXPECT_EQ(isSlicerAllSelected(Slicer(r)), c.all) << c.selection.dump();
  }
}

// Numeric cases sit just outside their range, such as 159 for a minimum width of 160, so a shifted
// limit shows up here. The fault texts are compared whole, so rewording one in the checker means
// changing it here too.
TEST(SlicerRecord, EachMemberIsChecked) {
  struct Case {
    const char* member;
    Json value;  // null: the member removed
    const char* fault;
  } cases[] = {
      {"id", 7, "slicer.id must be a text"},
      {"sourceSheetId", nullptr, "slicer.sourceSheetId must be a text"},
      {"sourceColumn", -1, "slicer.sourceColumn must be an integer from 0 to 2147483647"},
      {"sourceColumn", 2147483648.0, "slicer.sourceColumn must be an integer from 0 to 2147483647"},
      {"sourceColumn", 1.5, "slicer.sourceColumn must be an integer from 0 to 2147483647"},
      {"label", Json::array(), "slicer.label must be a text"},
      {"selectedValues", Json::array({"a", 1}), "slicer.selectedValues must be a list of at most 1000000 texts"},
      {"allValues", "East", "slicer.allValues must be a list of at most 1000000 texts"},
      {"x", -1, "slicer.x must be a number from 0 to 100000"},
      {"y", 100001, "slicer.y must be a number from 0 to 100000"},
      {"width", 159, "slicer.width must be a number from 160 to 100000"},
      {"height", 139, "slicer.height must be a number from 140 to 100000"},
      {"multiSelect", "yes", "slicer.multiSelect must be a boolean"},
      {"sortOrder", 1, "slicer.sortOrder must be a text"},
      {"accentColor", "red;background:url(x)",
       "slicer.accentColor must be a colour: \"#\" and hex digits, rgb(), hsl() or a colour name"},
  };
  EXPECT_EQ(checkSlicerRecord(record(Json::array())), std::nullopt);
  Json coloured = record(Json::array());
  for (const char* colour : {"#16a06d", "rgb(1, 2, 3)", "hsl(120deg 50% 40%)", "teal"}) {
    coloured["accentColor"] = colour;
    EXPECT_EQ(checkSlicerRecord(coloured), std::nullopt) << colour;
  }
  EXPECT_EQ(checkSlicerRecord(Json::array()), "slicer must be a record");
  for (const Case& c : cases) {
    // A fresh record for each case keeps an earlier fault from being the one reported.
    Json r = record(Json::array());
    if (c.value.is_null())
      r.erase(c.member);
    else
      r[c.member] = c.value;
    EXPECT_EQ(checkSlicerRecord(r), std::string(c.fault)) << c.member;
  }
}

// Region in A, Product in B, Amount in C; row 4 has no region, row 5 a formula region.
Sheet salesSheet() {
  Sheet sheet = createSheet("sh", "Sales");
  auto put = [&](uint32_t r, uint32_t c, CellValue v) { sheet.cells.set(packKey(r, c), Cell(std::move(v))); };
  put(0, 0, "Region");
  put(0, 1, "Product");
  put(0, 2, "Amount");
  const char* regions[] = {"East", "West", "East", nullptr};
  const char* products[] = {"Pen", "Pen", "Ink", "Ink"};
  for (uint32_t r = 1; r <= 4; ++r) {
    // A null region writes no cell at all, which is how row 4 comes to have no record in column 0.
    if (regions[r - 1]) put(r, 0, regions[r - 1]);
    put(r, 1, products[r - 1]);
    put(r, 2, double(r * 10));
  }
  // The formula text and its result differ, so a slicer selecting "West" can match row 5 only
  // through the computed value.
  Cell formula;
  formula.setFormula("\"We\"&\"st\"");
  formula.setComputedValue(CellValue("West"));
  sheet.cells.set(packKey(5, 0), formula);
  put(5, 1, "Ink");
  return sheet;
}

// The default sheet id is the one salesSheet uses; any other id makes the slicer belong elsewhere.
Json slicerOn(int col, Json selected, std::string sheetId = "sh") {
  Json r = record(std::move(selected));
  r["sourceColumn"] = col;
  r["sourceSheetId"] = std::move(sheetId);
  return r;
}

// Expected rows are zero-based and ascending. With East, Amos rows 1 and 3 match, so 2, 4 and 5
// hide. With two slicers, the regions rule out row 4 and Ink rules out rows 1 and 2, which leaves
// 3 and 5 showing.
TEST(SlicerHiddenRows, ActiveSlicersOfTheSheetHideRowsTheyDoNotSelect) {
  const Sheet sheet = salesSheet();
  struct Case {
    const char* name;
    std::vector<Json> slicers;
    std::vector<int32_t> hidden;
  } cases[] = {
      {"no selection hides nothing", {slicerOn(0, Json::array())}, {}},
      {"one value; the empty region and the others hide", {slicerOn(0, Json::array({"East"}))}, {2, 4, 5}},
      {"a formula cell reads its result", {slicerOn(0, Json::array({"West"}))}, {1, 3, 4}},
      {"two slicers: a row shows when both select it",
       {slicerOn(0, Json::array({"East", "West"})), slicerOn(1, Json::array({"Ink"}))},
       {1, 2, 4}},
      {"the marker hides every data row, never row 0", {slicerOn(0, Json::array({kNone}))}, {1, 2, 3, 4, 5}},
      {"a selected empty text shows the row without a record", {slicerOn(0, Json::array({"", "West"}))}, {1, 3}},
      {"a slicer of another sheet does nothing", {slicerOn(0, Json::array({"East"}), "other")}, {}},
      {"a record that fails its check does nothing",
       {[] {
         Json r = slicerOn(0, Json::array({"East"}));
         // Below the minimum of 160. Without this line the same slicer would hide rows 2, 4 and 5.
         r["width"] = 10;
         return r;
       }()},
       {}},
  };
  for (const Case& c : cases) EXPECT_EQ(slicerHiddenRows(c.slicers, sheet, "sh"), c.hidden) << c.name;
}

// A cell is compared through its text form, exactly and with case. The number 10 does not match
// "10.0" and true does not match "TRUE", so the second call hides all four data rows.
TEST(SlicerHiddenRows, NumbersAndBooleansMatchTheirTexts) {
  Sheet sheet = createSheet("sh", "S");
  const CellValue values[] = {CellValue("n"), CellValue(1.5), CellValue(10.0), CellValue(true), CellValue(1e21)};
  for (uint32_t r = 0; r < 5; ++r) sheet.cells.set(packKey(r, 0), Cell(values[r]));
  EXPECT_EQ(slicerHiddenRows({slicerOn(0, Json::array({"1.5", "true", "1e+21"}))}, sheet, "sh"),
            std::vector<int32_t>{2});
  EXPECT_EQ(slicerHiddenRows({slicerOn(0, Json::array({"10.0", "TRUE"}))}, sheet, "sh"),
            (std::vector<int32_t>{1, 2, 3, 4}));
}

TEST(SlicerValues, DistinctTextsSortedNumericallyWithoutCaseOrAccents) {
  // The expected order depends on the locale, so it is fixed, and the collation cache reset,
  // before anything is sorted.
  setenv("VG_LOCALE", "en-US", 1);
  resetCollationCache();
  Sheet sheet = createSheet("sh", "S");
  // Ten cells give seven values: the header row, the repeated "item 10" and the empty text drop
  // out. The three spellings of eclair sort as equal but are different texts, so all of them stay.
  const CellValue column[] = {CellValue("Header"), CellValue("item 10"), CellValue("Item 9"), CellValue("éclair"),
                              CellValue("item 10"), CellValue("Eclair"), CellValue(""), CellValue(2.0),
                              CellValue(true), CellValue("eclair")};
  for (uint32_t r = 0; r < 10; ++r) sheet.cells.set(packKey(r, 3), Cell(column[r]));
  // A cell in another column and further down must not leak into the values of column 3.
  sheet.cells.set(packKey(12, 0), Cell(CellValue("elsewhere")));
  // Equal-sorting texts keep the order of their rows.
  EXPECT_EQ(collectSlicerValues(sheet, 3),
            (std::vector<std::string>{"2", "éclair", "Eclair", "eclair", "Item 9", "item 10", "true"}));
  EXPECT_TRUE(collectSlicerValues(sheet, 40).empty());
}

TEST(SlicerId, TimeAndFourBase36Characters) {
  // Each draw picks a base-36 digit by its whole part after multiplying by 36: 0 gives 0, 18 gives
  // i, 35.964 gives z and 3.6 gives 3. The time loses its fraction instead of rounding up to 124.
  // The array holds four draws, so the function must not ask for more.
  double draws[] = {0, 0.5, 0.999, 0.1};
  int i = 0;
  EXPECT_EQ(makeSlicerId(1700000000123.7, [&] { return draws[i++]; }), "slicer-1700000000123-0iz3");
}

}  // namespace
}  // namespace vg
