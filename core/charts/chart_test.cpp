/*
 * Checks how a stored chart record becomes a Chart, how its ranges become labels and series, and
 * which palette results from its theme and colours. The data tests take the path the chart layer
 * takes, chartFromJson and then buildChartData, on a bare sheet without a store or a formula
 * engine. Cells are put in place before the first read.
 */
#include "core/charts/chart.h"

#include <gtest/gtest.h>

#include "core/model/addressing.h"
#include "core/support/cell_column_index.h"

namespace vg {
namespace {

// The text must parse, because the result is dereferenced unchecked.
Json rangeJson(std::string_view a1) { return cellRangeToJson(*parseA1Range(a1)); }

// A sheet with the column index that buildChartData reads it through. put does not tell the index
// about the new cell, so fill the sheet first and read afterwards.
struct SheetWith {
  Sheet sheet = createSheet("s1", "Sheet 1");
  CellColumnIndex index;
  void put(std::string_view a1, CellValue v) {
    const CellRange r = *parseA1Range(std::string(a1) + ":" + std::string(a1));
    sheet.cells.set(packKey(r.start.row, r.start.col), Cell(std::move(v)));
  }
  // No value means that the ranges were refused as too large, not that they are empty.
  std::optional<ChartData> read(const Json& record) { return buildChartData(chartFromJson(record), sheet, index); }
};

// Each ill-typed member falls back by itself and the rest of the record is still read. In the
// position, the text "10" gives x = 0 while y keeps its 20; in the size, the absent height becomes
// 280 beside the given 300.
TEST(ChartFromJson, AbsentAndIllTypedMembersTakeTheirDefaults) {
  const Chart c = chartFromJson(Json::parse(R"({
    "id": 7, "type": "line", "title": null, "labelRange": "A1:A3",
    "dataRanges": [{"start": {"row": 0, "col": 1}, "end": {"row": 2, "col": 1}}, "B1:B3", {"start": {"row": -1}}],
    "seriesNames": ["Sales", 4], "position": {"x": "10", "y": 20}, "size": {"width": 300},
    "showLegend": "yes", "showGridLines": true, "colors": ["#fff", 3], "legendPosition": 1,
    "xAxisTitle": "", "yAxisTitle": "Units", "axisLabelFontSize": "12", "gaugeZones": [{"from": 1, "color": "red"}]
  })"));
  EXPECT_EQ(c.id, "");
  EXPECT_EQ(c.type, "line");
  EXPECT_FALSE(c.labelRange);
  // Bad members keep their places in the list, so later ranges still line up with their series
  // names and colours. Rows 0 to 2 of column 1 are B1:B3.
  ASSERT_EQ(c.dataRanges.size(), 3u);
  EXPECT_EQ(c.dataRanges[0], parseA1Range("B1:B3"));
  EXPECT_FALSE(c.dataRanges[1]);  // a member that is no range: an empty series
  EXPECT_FALSE(c.dataRanges[2]);
  // A name that is not a text becomes an empty one instead of being dropped, which would shift the
  // names after it.
  EXPECT_EQ(c.seriesNames, (std::vector<std::string>{"Sales", ""}));
  EXPECT_EQ(c.x, 0);
  EXPECT_EQ(c.y, 20);
  EXPECT_EQ(c.width, 300);
  EXPECT_EQ(c.height, 280);
  // The text "yes" is not taken as true.
  EXPECT_FALSE(c.showLegend);
  EXPECT_TRUE(c.showGridLines);
  EXPECT_EQ(c.colors, (std::vector<std::string>{"#fff", ""}));
  EXPECT_EQ(c.legendPosition, "bottom");
  EXPECT_EQ(c.colorTheme, "default");
  EXPECT_FALSE(c.xAxisTitle);  // an empty title is no title
  EXPECT_EQ(c.yAxisTitle, "Units");
  EXPECT_FALSE(c.axisLabelFontSize);
  EXPECT_EQ(c.gaugeMin, 0);
  EXPECT_EQ(c.gaugeMax, 100);
  ASSERT_TRUE(c.gaugeZones);
  ASSERT_EQ(c.gaugeZones->size(), 1u);
  EXPECT_EQ((*c.gaugeZones)[0].color, "red");
}

TEST(BuildChartData, ReadsLabelsAndValuesAsTheChartShowsThem) {
  SheetWith w;
  w.put("A1", "North");
  w.put("A2", "");  // the empty text is a label of its own
  w.put("A4", 2024.0);
  w.put("A5", true);
  w.put("B1", 10.0);
  w.put("B2", "1,234");
  w.put("B3", "abc");
  w.put("B4", "12abc");
  w.put("B5", "#DIV/0!");
  w.put("C1", "1e999");
  w.put("C2", true);
  w.put("C3", " 7.5 ");
  // No engine calculates here, so the result that the label shows is set by hand beside the
  // formula.
  Cell formula;
  formula.setFormula("B1*2");
  formula.setComputedValue(CellValue(20.0));
  w.sheet.cells.set(packKey(6, 0), std::move(formula));  // A7, shown as its result
  w.put("A8", Empty{});                                    // a record without a value

  Json chart = {{"id", "c"},
                {"type", "bar"},
                {"labelRange", rangeJson("A1:A8")},
                {"dataRanges", Json::array({rangeJson("B1:B5"), rangeJson("C1:C3")})},
                {"seriesNames", Json::array({"", "Named"})}};
  auto data = w.read(chart);
  ASSERT_TRUE(data);
  // A cell without a value is labelled with its sheet row: A3, A6 and A8 give 3, 6 and 8. A8 has a
  // record but no value and counts the same as the missing A3.
  EXPECT_EQ(data->labels, (std::vector<std::string>{"North", "", "3", "2024", "true", "6", "20", "8"}));
  ASSERT_EQ(data->series.size(), 2u);
  EXPECT_EQ(data->series[0].name, "Series 1");
  // The number at the start of a text counts: "1,234" stops at the comma and gives 1, "12abc"
  // gives 12. A text without one, such as abc or an error, gives 0.
  EXPECT_EQ(data->series[0].values, (std::vector<double>{10, 1, 0, 12, 0}));
  EXPECT_EQ(data->series[1].name, "Named");
  // A number too large for a double and a boolean both give 0, and blanks around 7.5 are ignored.
  EXPECT_EQ(data->series[1].values, (std::vector<double>{0, 0, 7.5}));
}

TEST(BuildChartData, RangesAsStored) {
  struct Case {
    const char* what;
    Json labelRange;  // null: none
    std::vector<Json> dataRanges;
    std::vector<std::string> labels;
    std::vector<std::size_t> seriesLengths;
  };
  // The sheet stays empty in these cases, and blank cells still count as values: B2:D3 has 2 rows
  // of 3, so 6. Labels A10:A13 come out as 10 to 13, which shows that blanks take the row number
  // and not the place within the range.
  const std::vector<Case> cases = {
      {"no label range: numbers up to the longest series", nullptr, {rangeJson("B1:B3"), rangeJson("C1:C5")},
       {"1", "2", "3", "4", "5"}, {3, 5}},
      {"rows read left to right, then down", nullptr, {rangeJson("B2:D3")}, {"1", "2", "3", "4", "5", "6"}, {6}},
      {"a reversed data range covers nothing", nullptr, {rangeJson("B5:B1")}, {}, {0}},
      {"a reversed label range falls back to numbers", rangeJson("A3:A1"), {rangeJson("B1:B2")}, {"1", "2"}, {2}},
      {"labels are not cut to the series", rangeJson("A10:A13"), {rangeJson("B1:B2")}, {"10", "11", "12", "13"}, {2}},
      {"a member that is no range is an empty series", nullptr, {Json("B1:B3"), rangeJson("B1:B2")}, {"1", "2"},
       {0, 2}},
      {"no series, no labels", nullptr, {}, {}, {}},
  };
  for (const Case& c : cases) {
    SheetWith w;
    Json chart = {{"id", "c"}, {"type", "bar"}, {"dataRanges", c.dataRanges}};
    // The member is left out entirely when the case has no label range, rather than stored as
    // null.
    if (!c.labelRange.is_null()) chart["labelRange"] = c.labelRange;
    auto data = w.read(chart);
    // ASSERT rather than EXPECT, since the lines below dereference data; a failure also ends the
    // remaining cases.
    ASSERT_TRUE(data) << c.what;
    EXPECT_EQ(data->labels, c.labels) << c.what;
    std::vector<std::size_t> lengths;
    for (const ChartSeries& s : data->series) lengths.push_back(s.values.size());
    EXPECT_EQ(lengths, c.seriesLengths) << c.what;
  }
}

TEST(BuildChartData, RefusesRangesOverTheCellBound) {
  SheetWith w;
  // 250,000 cells together are read; one more is not.
  Json fits = {{"dataRanges", Json::array({rangeJson("A1:A200000"), rangeJson("B1:B50000")})}};
  // Label cells count towards the bound too: 200,000 + 50,000 is exactly 250,000, and the single
  // label cell C1 makes it one too many.
  Json over = {{"labelRange", rangeJson("C1:C1")}, {"dataRanges", fits["dataRanges"]}};
  EXPECT_TRUE(w.read(fits));
  EXPECT_FALSE(w.read(over));
  // The whole sheet as one range is refused before anything is allocated.
  Json sheetWide = {{"dataRanges", Json::array({rangeJson("A1:XFD1048576")})}};
  // The range has 1,048,576 rows of 16,384 columns, about 17 billion cells, a count that does not
  // fit in 32 bits.
  EXPECT_FALSE(w.read(sheetWide));
}

TEST(ChartThemeColors, PalettesAndExplicitColours) {
  struct Case {
    const char* theme;
    std::vector<std::string> colors;
    std::vector<std::string> expected;
  };
  const std::vector<std::string> defaults = defaultChartPalette();
  // Theme names match in any case, and an unknown one gives the default palette. An explicit list
  // keeps its own length and is not filled up from the theme: one colour gives a palette of one.
  const std::vector<Case> cases = {
      {"default", {}, defaults},
      {"WARM", {}, {"#ff6b6b", "#f59e0b", "#fb923c", "#f97316", "#ef4444", "#b45309"}},
      {"cool", {}, {"#3b82f6", "#06b6d4", "#10b981", "#14b8a6", "#22c55e", "#0ea5e9"}},
      {"monochrome", {}, {"#111827", "#374151", "#4b5563", "#6b7280", "#9ca3af", "#d1d5db"}},
      {"corporate", {}, {"#1e3a5f", "#3d5a80", "#5390d9", "#7ec8e3", "#48bfe3", "#64dfdf"}},
      {"neon", {}, defaults},
      // Explicit colours win over the theme; one that cannot be drawn takes the default colour at its place.
      {"warm", {"#ef4444"}, {"#ef4444"}},
      {"cool", {"red", "url(#x)", "rgb(1,2,3)", ""}, {"red", defaults[1], "rgb(1,2,3)", defaults[3]}},
  };
  for (const Case& c : cases) EXPECT_EQ(chartThemeColors(c.theme, c.colors), c.expected) << c.theme;
}

}  // namespace
}  // namespace vg
