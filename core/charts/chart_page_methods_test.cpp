// The chart dialogs and the chart layer through the registry: the insert dialog's start values and
// insertion, the options panel's write rules, the drawings the page gets and what an edit draws anew.
#include "core/charts/chart_page_methods.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/model/addressing.h"
#include "core/support/clock.h"

namespace vg {
namespace {

// Keeps a copy of the data of each charts event in the order published and ignores other events,
// so tests can count events and look at the latest.
struct Events : EventPublisher {
  std::vector<Json> charts;
  void publish(std::string_view event, const Json& data) override {
    if (event == kChartsEvent) charts.push_back(data);
  }
};

// A store with the chart methods installed on it, driven by a clock that tests move by hand. The
// clock is declared before the store because the store is built on it.
struct Page {
  FakeClock clock{1'700'000'000'000};
  WorkbookStore store{clock};
  MethodRegistry registry;
  Events events;
  int modified = 0;
  Page() {
    // The callback holds this, so a Page has to stay where it was constructed.
    installChartPageMethods(registry, store, clock, events, [this] { ++modified; });
  }
  // The reply is expected before registry.call returns, since the callback writes to a local. If
  // none comes, the result stays the failure "no reply", which the checks then report.
  MethodResult call(const char* name, const Json& params = Json::object()) {
    MethodResult out = MethodResult::failure("no reply");
    registry.call(name, params, [&](MethodResult r) { out = std::move(r); });
    return out;
  }
  // A failed call is recorded but does not stop the test; the value of the failed result is still
  // returned.
  Json ok(const char* name, const Json& params = Json::object()) {
    MethodResult r = call(name, params);
    EXPECT_TRUE(r.ok) << name << ": " << r.error;
    return r.value;
  }
  // The text must parse, as the result is dereferenced unchecked. The active cell becomes the
  // start of the range as written, so D6:B2 makes D6 active.
  void select(const char* a1) {
    const CellRange r = *parseA1Range(a1);
    store.setSelection({r.start, {r}});
  }
  // The start values with `changes` laid over them, inserted.
  Json insert(const Json& changes) {
    Json fields = ok("chartEditorStart");
    for (auto it = changes.begin(); it != changes.end(); ++it) fields[it.key()] = it.value();
    return ok("chartEditorInsert", {{"fields", fields}});
  }
  // Throws for an unknown id. The reference points into the store's state, so fetch it again after
  // a write.
  const Json& chart(const std::string& id) { return store.state().activeSheet()->charts.at(id); }
  // Writes 1, 2, 3 and so on, row by row, as texts. From B2 with 5 rows and 3 columns, B2 to D2
  // get 1 to 3, B3 gets 4 and D6 gets 4 * 3 + 2 + 1 = 15.
  void fill(const char* from, int rows, int cols) {
    const CellAddress at = parseA1Range(std::string(from) + ":" + from)->start;
    for (int r = 0; r < rows; ++r)
      for (int c = 0; c < cols; ++c) store.setCellValue(at.row + r, at.col + c, std::to_string(r * cols + c + 1));
  }
};

TEST(ChartEditor, StartValuesFollowTheSelection) {
  Page page;
  struct Case {
    const char* selected;  // null: only the active cell C3
    const char* proposed;
  };
  // A selection dragged backwards is proposed as it stands, not put in order. With no selected
  // range, the active cell alone is proposed as a range of one cell.
  for (const Case& c : std::vector<Case>{{"B2:D6", "B2:D6"}, {"D6:B2", "D6:B2"}, {nullptr, "C3:C3"}}) {
    if (c.selected) {
      page.select(c.selected);
    } else {
      // Rows and columns count from 0, so {2, 2} is C3.
      page.store.setSelection({{2, 2}, {}});
    }
    const Json start = page.ok("chartEditorStart");
    EXPECT_EQ(start["dataRange"], c.proposed);
    EXPECT_EQ(start["type"], "bar");
    EXPECT_EQ(start["title"], "Chart");
    EXPECT_EQ(start["legendPosition"], "bottom");
    EXPECT_EQ(start["showLegend"], true);
    EXPECT_EQ(start["showGridLines"], true);
    EXPECT_EQ(start["showDataLabels"], false);
  }
}

TEST(ChartEditor, WhichDataRangesCanBeInserted) {
  Page page;
  struct Case {
    const char* text;
    bool ok;
  };
  // Blanks around the text, lower case and reversed corners are accepted. A single cell, dollar
  // signs and a sheet name are refused.
  for (const Case& c : std::vector<Case>{{"B2:D6", true},
                                         {" b2:d6 ", true},
                                         {"D6:B2", true},
                                         {"A1", false},
                                         {"$A$1:B2", false},
                                         {"Sheet1!A1:B2", false},
                                         {"", false}}) {
    EXPECT_EQ(page.ok("chartEditorCanInsert", {{"dataRange", c.text}})["ok"], c.ok) << c.text;
  }
}

TEST(ChartEditor, InsertingMakesTheChartTheDialogDescribes) {
  Page page;
  page.fill("B2", 5, 3);
  page.select("B2:D6");
  // A1:A is not a complete range. It is optional, so the insertion goes on without it, unlike a
  // bad data range.
  const std::string id = page.insert({{"labelRange", "A1:A"}, {"xAxisTitle", "Month"}})["id"];
  // The id is made from the clock's milliseconds, which the fake clock holds still until a test
  // advances it.
  EXPECT_EQ(id, "chart_1700000000000");
  const Json& chart = page.chart(id);
  EXPECT_EQ(chart["type"], "bar");
  EXPECT_EQ(chart["title"], "Chart");
  EXPECT_FALSE(chart.contains("labelRange"));  // did not parse: dropped
  EXPECT_EQ(chart["dataRanges"], Json::array({cellRangeToJson(*parseA1Range("B2:D6"))}));
  EXPECT_EQ(chart["position"], Json({{"x", 100}, {"y", 50}}));
  EXPECT_EQ(chart["size"], Json({{"width", 400}, {"height", 280}}));
  EXPECT_EQ(chart["xAxisTitle"], "Month");
  EXPECT_FALSE(chart.contains("yAxisTitle"));
  // One insertion marks the workbook modified once; reading the start values does not count.
  EXPECT_EQ(page.modified, 1);

  // One series of 15 values read row by row, labelled by the legend as one series.
  const Json drawings = page.ok("chartDrawings")["charts"];
  ASSERT_EQ(drawings.size(), 1u);
  EXPECT_EQ(drawings[0]["legend"], Json::array({{{"name", "Series 1"}, {"color", "#16a06d"}}}));

  // The same millisecond again: a suffix rather than a replacement.
  EXPECT_EQ(page.insert({})["id"], "chart_1700000000000_2");
  // The clock has not moved, so the suffix counts on past the ids already taken.
  EXPECT_EQ(page.insert({})["id"], "chart_1700000000000_3");
  EXPECT_EQ(page.store.state().activeSheet()->charts.size(), 3u);

  // A label range that parses is kept; a data range that does not inserts nothing.
  const std::string labelled = page.insert({{"labelRange", "a2:a6"}, {"type", "line"}})["id"];
  // Lower case a2:a6 is stored as the same range as A2:A6.
  EXPECT_EQ(page.chart(labelled)["labelRange"], cellRangeToJson(*parseA1Range("A2:A6")));
  EXPECT_EQ(page.insert({{"dataRange", "A1"}})["id"], nullptr);
  // The four are the first chart, its two namesakes with suffixes and the labelled one; the
  // refused insertion added nothing.
  EXPECT_EQ(page.store.state().activeSheet()->charts.size(), 4u);
}

TEST(ChartEditor, ReversedSelectionGivesAChartWithoutValues) {
  Page page;
  page.fill("B2", 5, 3);
  page.select("D6:B2");
  page.insert({});
  // The check below compares the first and last place of a rect: if they are equal, the svg holds
  // at most one, so no bars were drawn beside it.
  const Json drawing = page.ok("chartDrawings")["charts"][0];
  // The series is empty: no bars, but the legend still names it.
  EXPECT_EQ(drawing["svg"].get<std::string>().find("<rect"), drawing["svg"].get<std::string>().rfind("<rect"));
  // The legend goes by the number of series, not of values, so an empty series keeps its entry.
  EXPECT_EQ(drawing["legend"].size(), 1u);
}

TEST(ChartEditor, RefusesWhatTheDialogCannotSend) {
  Page page;
  Json fields = page.ok("chartEditorStart");
  struct Case {
    const char* field;
    Json value;
    const char* error;
  };
  for (const Case& c : std::vector<Case>{
           {"type", "pyramid", "type is not a chart type"},
           {"title", std::string(1001, 'x'), "title must be at most 1000 characters"},
           {"legendPosition", "middle", "legendPosition is not one of its choices"},
           {"showLegend", "yes", "showLegend must be true or false"},
           {"dataRange", 5, "dataRange must be a text"},
       }) {
    // Each case starts from a fresh copy of valid fields, so exactly one member is wrong and the
    // error must be about that one.
    Json bad = fields;
    bad[c.field] = c.value;
    EXPECT_EQ(page.call("chartEditorInsert", {{"fields", bad}}).error, c.error) << c.field;
  }
  // A sheet that never had a chart may hold either a null or an empty map; both mean that nothing
  // was inserted.
  EXPECT_TRUE(page.store.state().activeSheet()->charts.empty() || page.store.state().activeSheet()->charts.is_null());
  // The editor reports these errors by throwing, which leaves the method before it reaches the
  // modified callback.
  EXPECT_EQ(page.modified, 0);
}

TEST(ChartOptions, WriteRules) {
  Page page;
  page.select("A1:A3");
  const std::string id = page.insert({{"xAxisTitle", "X"}})["id"];
  struct Case {
    const char* field;
    Json value;
    Json changes;  // members expected afterwards (null: absent)
  };
  // The cases run in order on one chart, so changes pile up, and each case checks only the members
  // it lists. Number fields take the whole number at the start of the text: 12.7 gives 12 and
  // -45deg gives -45. A font size of 0 falls back to 9, while a rotation that is no number becomes
  // 0. One grid line choice writes both gridLineStyle and showGridLines.
  for (const Case& c : std::vector<Case>{
           {"axisLabelFontSize", "12.7", {{"axisLabelFontSize", 12}}},
           {"axisLabelFontSize", "", {{"axisLabelFontSize", 9}}},
           {"axisLabelFontSize", "0", {{"axisLabelFontSize", 9}}},
           {"axisLabelFontSize", "40", {{"axisLabelFontSize", 40}}},  // bounds are hints only
           {"xAxisLabelRotation", "-45deg", {{"xAxisLabelRotation", -45}}},
           {"yAxisLabelRotation", "abc", {{"yAxisLabelRotation", 0}}},
           {"gridLineStyle", "none", {{"gridLineStyle", "none"}, {"showGridLines", false}}},
           {"gridLineStyle", "dashed", {{"gridLineStyle", "dashed"}, {"showGridLines", true}}},
           {"xAxisTitle", "", {{"xAxisTitle", nullptr}}},
           {"yAxisTitle", "Amount", {{"yAxisTitle", "Amount"}}},
           {"title", "", {{"title", ""}}},
           {"legendPosition", "left", {{"legendPosition", "left"}}},
           {"colorTheme", "warm", {{"colorTheme", "warm"}}},
           {"showDataLabels", true, {{"showDataLabels", true}}},
           {"axisLabelColor", "#ff0000", {{"axisLabelColor", "#ff0000"}}},
       }) {
    const Json answer = page.ok("chartOptionChange", {{"id", id}, {"field", c.field}, {"value", c.value}});
    EXPECT_EQ(answer["ok"], true);
    // Fetched again for each case, because the call above has just changed the record.
    const Json& chart = page.chart(id);
    for (auto it = c.changes.begin(); it != c.changes.end(); ++it) {
      if (it.value().is_null()) {
        EXPECT_FALSE(chart.contains(it.key())) << c.field << " " << c.value;
      } else {
        // A missing member reads as null here, so it fails the comparison instead of throwing.
        EXPECT_EQ(chart.value(it.key(), Json()), it.value()) << c.field << " " << c.value;
      }
    }
  }
  // The record keeps its place and id.
  EXPECT_EQ(page.store.state().activeSheet()->charts.begin().key(), id);

  // An unknown chart is an ordinary answer of false, whereas a field or value outside the rules is
  // an error with its own text.
  EXPECT_EQ(page.ok("chartOptionChange", {{"id", "none"}, {"field", "title"}, {"value", "x"}})["ok"], false);
  EXPECT_EQ(page.call("chartOptionChange", {{"id", id}, {"field", "position"}, {"value", "x"}}).error,
            "field is not a chart option");
  EXPECT_EQ(page.call("chartOptionChange", {{"id", id}, {"field", "colorTheme"}, {"value", "neon"}}).error,
            "colorTheme is not one of its choices");
  // The text "true" is not converted to a boolean.
  EXPECT_EQ(page.call("chartOptionChange", {{"id", id}, {"field", "showDataLabels"}, {"value", "true"}}).error,
            "showDataLabels must be true or false");
}

TEST(ChartLayer, DrawingsSizesAndLegends) {
  Page page;
  page.fill("A1", 3, 1);
  page.select("A1:A3");
  const std::string id = page.insert({{"title", ""}})["id"];
  struct Case {
    const char* legend;
    bool showLegend;
    double drawWidth;
    std::size_t entries;
  };
  // Only a legend that is shown at the left or right narrows the drawing: 400 - 120 = 280. In the
  // last case the position is right but showLegend is false, so the full 400 stays and the legend
  // is empty.
  for (const Case& c : std::vector<Case>{{"bottom", true, 400, 1},
                                         {"top", true, 400, 1},
                                         {"left", true, 280, 1},
                                         {"right", true, 280, 1},
                                         {"none", true, 400, 0},
                                         {"right", false, 400, 0}}) {
    // Written straight to the store, so the panel's rules do not apply and showLegend can be set
    // too.
    page.store.updateChart(id, {{"legendPosition", c.legend}, {"showLegend", c.showLegend}});
    const Json d = page.ok("chartDrawings")["charts"][0];
    EXPECT_EQ(d["title"], "Chart");
    EXPECT_EQ(d["x"], 100);
    EXPECT_EQ(d["y"], 50);
    EXPECT_EQ(d["width"], 400);
    EXPECT_EQ(d["drawWidth"], c.drawWidth) << c.legend;
    EXPECT_EQ(d["drawHeight"], 280);
    EXPECT_EQ(d["legend"].size(), c.entries) << c.legend;
    // The cast to int makes the text 280; to_string of a double would give 280.000000 and find
    // nothing.
    EXPECT_NE(d["svg"].get<std::string>().find("width=\"" + std::to_string(int(c.drawWidth)) + "\""),
              std::string::npos);
  }
  // The editor refuses this type, but a stored record may still hold it. It must then draw a
  // message instead of failing.
  page.store.updateChart(id, {{"type", "pyramid"}});
  EXPECT_NE(page.ok("chartDrawings")["charts"][0]["svg"].get<std::string>().find(">Unsupported chart type<"),
            std::string::npos);
}

TEST(ChartLayer, AnEditRedrawsOnlyTheChartsThatReadIt) {
  Page page;
  // Column A gets the odd numbers 1 to 19 and column B the even numbers 2 to 20, so each chart
  // reads a column of its own.
  page.fill("A1", 10, 2);
  page.select("A1:A5");
  const std::string first = page.insert({})["id"];
  // One millisecond later the second id is chart_1700000000001, with no suffix.
  page.clock.advance(1);
  page.select("B1:B5");
  const std::string second = page.insert({})["id"];
  const Json before = page.ok("chartDrawings")["charts"];
  // Asks for the full list, which draws only what changed and also sets the versions that the next
  // event compares with.
  auto versions = [&] {
    const Json now = page.ok("chartDrawings")["charts"];
    return std::vector<Json>{now[0]["version"], now[1]["version"]};
  };
  const std::vector<Json> start = {before[0]["version"], before[1]["version"]};

  // Drops the events of the two insertions, so the count below covers the next edit alone.
  page.events.charts.clear();
  page.store.setCellValue(20, 5, "7");  // F21: outside both
  EXPECT_EQ(versions(), start);
  // The event goes out for any change of the sheets, even when no drawing moved; its entries then
  // just lack the svg.
  ASSERT_EQ(page.events.charts.size(), 1u);
  for (const Json& d : page.events.charts[0]["charts"]) EXPECT_FALSE(d.contains("svg"));

  page.store.setCellValue(2, 1, "70");  // B3: inside the second only
  const std::vector<Json> after = versions();
  EXPECT_EQ(after[0], start[0]);
  EXPECT_NE(after[1], start[1]);
  // Refers into the recorded events, so it is used only before the next publish adds another.
  const Json& event = page.events.charts.back()["charts"];
  EXPECT_FALSE(event[0].contains("svg"));
  EXPECT_TRUE(event[1].contains("svg"));

  // The same value again changes no drawing; a change of the record does.
  page.store.setCellValue(2, 1, "70");
  EXPECT_EQ(versions(), after);
  // The title is not part of the data hash; the drawing is made again because the kept record
  // differs.
  page.ok("chartOptionChange", {{"id", first}, {"field", "title"}, {"value", "Sales"}});
  EXPECT_NE(versions()[0], after[0]);
  EXPECT_EQ(page.ok("chartDrawings")["charts"][0]["title"], "Sales");

  // Deleting the last chart publishes an empty list once; later edits publish nothing.
  page.store.deleteChart(first);
  page.store.deleteChart(second);
  // The deletion of the second chart finds the sheet without charts but the flag still set, hence
  // this one empty list.
  EXPECT_TRUE(page.events.charts.back()["charts"].empty());
  const std::size_t published = page.events.charts.size();
  page.store.setCellValue(0, 0, "1");
  EXPECT_EQ(page.events.charts.size(), published);
}

}  // namespace
}  // namespace vg
