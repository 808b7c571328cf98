// get_charts, add_chart and delete_chart through the dispatcher: what is stored and listed, the record
// check, replacement in place, and the modified flag.
#include <gtest/gtest.h>

#include "core/automation/api_test_world.h"

namespace vg::testing {
namespace {

// The id is a Json value and not a string so that a case can pass a wrong type, as chartRecord(5)
// does. The type is spliced into the JSON source, so it must be plain text that needs no escaping.
Json chartRecord(Json id, std::string type = "bar") {
  Json out = Json::parse(R"({"id": null, "type": ")" + type + R"(", "title": "Spend",
    "dataRanges": [{"start": {"row": 0, "col": 0}, "end": {"row": 1, "col": 0}}],
    "position": {"x": 100, "y": 50}, "size": {"width": 400, "height": 280}})");
  out["id"] = std::move(id);
  return out;
}

// The steps share one world and build on each other: g1 and c2 are added, g1 is replaced, k is put
// in by hand, then g1 is deleted. Moving a step changes the positions and counts expected later.
TEST(ChartMethods, AddListReplaceAndDelete) {
  World w;
  EXPECT_EQ(w.call("get_charts").value, Json::array());
  Json gauge = chartRecord("g1", "gauge");
  gauge["gaugeZones"] = Json::parse(R"([{"from": 0, "to": 50, "color": "#10b981"}])");
  gauge["someFutureMember"] = "kept";
  ASSERT_TRUE(w.call("add_chart", {{"chart", gauge}}).ok);
  EXPECT_TRUE(w.app.isDirty());
  ASSERT_TRUE(w.call("add_chart", {{"chart", chartRecord("c2")}}).ok);

  // The same id replaces the record where it stood.
  Json replaced = chartRecord("g1", "line");
  ASSERT_TRUE(w.call("add_chart", {{"chart", replaced}}).ok);
  Json listed = w.call("get_charts").value;
  ASSERT_EQ(listed.size(), 2u);
  // Comparing the whole record shows that a replacement is not a merge: the gaugeZones and
  // someFutureMember of the first g1 are gone. Finding g1 still ahead of c2 shows that the list
  // follows insertion and not the order of the ids.
  EXPECT_EQ(listed[0], replaced);
  EXPECT_EQ(listed[1]["id"], "c2");

  // Records listed carry every member they hold, and the map key as their id.
  w.sheet().charts["k"] = chartRecord("other");
  w.sheet().charts["k"]["gaugeZones"] = gauge["gaugeZones"];
  listed = w.call("get_charts").value;
  // The stored record says "other", but get_charts overwrites the id with the map key, so "k" is
  // listed.
  EXPECT_EQ(listed[2]["id"], "k");
  EXPECT_EQ(listed[2]["gaugeZones"], gauge["gaugeZones"]);

  // The earlier adds left the flag set, so without this reset the check after the delete would
  // prove nothing.
  w.app.setDirty(false);
  EXPECT_EQ(w.call("delete_chart", {{"chartId", "g1"}}).value, Json({{"ok", true}}));
  EXPECT_TRUE(w.app.isDirty());
  w.app.setDirty(false);
  // An unknown id removes nothing and still answers ok, marking the workbook.
  EXPECT_EQ(w.call("delete_chart", {{"chartId", "nope"}}).value, Json({{"ok", true}}));
  EXPECT_TRUE(w.app.isDirty());
  // Three charts less g1 leaves c2 and k; the unknown id took nothing.
  EXPECT_EQ(w.sheet().charts.size(), 2u);
  // Charts live on the active sheet only.
  w.store.setActiveSheet(w.id(1));
  EXPECT_EQ(w.call("get_charts").value, Json::array());
}

TEST(ChartMethods, BadRecordsStoreNothing) {
  struct Case {
    Json params;
    std::string error;
  };
  Json noSize = chartRecord("c");
  noSize.erase("size");
  Json badRange = chartRecord("c");
  // Only the end row is spoiled, so the fault must come from looking inside the range and not just
  // from its presence.
  badRange["dataRanges"][0]["end"]["row"] = -1;
  Json tooWide = chartRecord("c");
  // One more than the largest width allowed. A missing size and an excessive one give the same
  // message, which names size.width.
  tooWide["size"]["width"] = 10'001;
  // Starts the message for faults found by the record check. The first two cases fail earlier,
  // where the chart is not an object at all, and so end without a detail.
  const std::string with = "Error: add_chart requires a 'chart' object with valid members: ";
  const std::vector<Case> cases = {
      {Json::object(), "Error: add_chart requires a 'chart' object"},
      {{{"chart", "bar"}}, "Error: add_chart requires a 'chart' object"},
      {{{"chart", chartRecord(5)}}, with + "id must be a text"},
      {{{"chart", noSize}}, with + "size.width must be a finite number from 1 to 10000"},
      {{{"chart", tooWide}}, with + "size.width must be a finite number from 1 to 10000"},
      {{{"chart", badRange}},
       with + "dataRanges must hold ranges {start: {row, col}, end: {row, col}} of whole numbers from 0"},
  };
  for (const Case& c : cases) {
    World w;
    MethodResult r = w.call("add_chart", c.params);
    EXPECT_FALSE(r.ok) << c.params.dump();
    EXPECT_EQ(r.error, c.error);
    EXPECT_TRUE(w.sheet().charts.empty());
    EXPECT_FALSE(w.app.isDirty());
  }
  World w;
  EXPECT_EQ(w.call("delete_chart", {{"chartId", 3}}).error, "Error: chartId must be a text");
}

TEST(ChartMethods, TheSheetBoundRefusesOneMore) {
  World w;
  // Fills the map directly with c0 to c999, exactly the 1000 allowed. The next new id is then
  // refused, while c5 is already among them and adds no entry.
  for (int i = 0; i < 1'000; ++i) w.sheet().charts["c" + std::to_string(i)] = chartRecord("c" + std::to_string(i));
  EXPECT_EQ(w.call("add_chart", {{"chart", chartRecord("new")}}).error,
            "Error: add_chart: a sheet holds at most 1000 charts");
  EXPECT_TRUE(w.call("add_chart", {{"chart", chartRecord("c5", "line")}}).ok);  // a replacement fits
}

}  // namespace
}  // namespace vg::testing
