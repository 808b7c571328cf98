#include "core/model/workbook_file.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "core/model/addressing.h"
#include "core/model/sheet_protection.h"
#include "core/model/workbook_stream_reader.h"
#include "core/support/test_data.h"

namespace vg {
namespace {

std::string readFixture(const std::string& name) {
  return testing::readTestData("core/model/testdata/" + name);
}

Cell valueCell(CellValue v, std::optional<int32_t> style = std::nullopt) {
  Cell c(std::move(v));
  c.setStyleIndex(style);
  return c;
}

// The workbook that the hand-written golden file describes, with in-memory members the file drops.
WorkbookData smallWorkbook() {
  WorkbookData wb;
  Sheet s = createSheet("sheet_1700000000000_1", "Budget");
  s.cells.set(packKey(0, 0), valueCell(CellValue("Item"), 1));
  s.cells.set(packKey(0, 1), valueCell(CellValue(12.5)));
  Cell formula;
  formula.setFormula("SUM(B1:B3)");
  formula.setComputedValue(CellValue(12.5));  // never written
  s.cells.set(packKey(1, 0), formula);
  Cell spilled;
  spilled.setSpilledFrom(packKey(1, 0));  // spill marks and computed values are never written
  spilled.setComputedValue(CellValue(3.0));
  s.cells.set(packKey(2, 2), spilled);
  Cell rich(CellValue(true));
  rich.setComment("check");
  rich.setHyperlink("https://example.com/a?b=1");
  rich.setImageUrl("data:image/png;base64,AAAA");
  rich.setLocked(false);
  s.cells.set(packKey(1, 1), rich);
  s.cells.set(packKey(3, 0), valueCell(CellValue("")));
  s.cells.set(packKey(4, 0), valueCell(CellValue(0.0), 0));
  s.cells.set(packKey(5, 0), valueCell(CellValue("say \"hi\"\nthere \u2013 ok")));
  s.cells.set(packKey(6, 3), valueCell(CellValue(-0.000001)));
  s.cells.set(packKey(7, 3), valueCell(CellValue(1e21)));
  // Widths set in the order 12, 3, 7 come out as 3, 7, 12.
  s.columns[12] = {200};
  s.columns[3] = {60};
  s.columns[7] = {120.5};
  s.rows[5] = {40};
  s.frozenRows = 1;
  s.charts["chart_1"] = Json::parse(R"({"id":"chart_1","type":"bar","title":"Spend",
      "dataRanges":[{"start":{"row":0,"col":1},"end":{"row":3,"col":1}}],
      "labelRange":{"start":{"row":0,"col":0},"end":{"row":3,"col":0}},
      "seriesNames":["Amount"],"position":{"x":100,"y":50},"size":{"width":400,"height":300},
      "showLegend":true,"showGridLines":false,"colors":["#ff0000"],"legendPosition":"bottom"})");
  s.conditionalFormats = std::vector<Json>{Json::parse(R"({"id":"cf_1","type":"greaterThan",
      "range":{"start":{"row":3,"col":1},"end":{"row":0,"col":1}},"value1":"10",
      "style":{"bgColor":"#C6EFCE"},"priority":1,"enabled":true,"scratch":1})")};
  s.validationRules = std::vector<Json>{Json::parse(R"({"id":"val_1",
      "range":{"start":{"row":0,"col":1},"end":{"row":9,"col":1}},"type":"number","operator":"between",
      "value1":"0","value2":"100","allowBlank":true})")};
  s.namedRanges = NamedRangeMap{
      {"TOTALS", NamedRange{"Totals", {{0, 1}, {3, 1}}, "sheet_1700000000000_1", "sum area", std::nullopt}},
      {"DOUBLE", NamedRange{"Double", {{0, 0}, {0, 0}}, std::nullopt, std::nullopt, "=LAMBDA(x, x*2)"}}};
  s.mergedCells = std::vector<MergedRange>{{8, 0, 9, 2}};
  s.protection = Json::parse(R"({"enabled":true,"passwordHash":"abc","allowSort":true})");
  s.lockedCells = CellKeySet();
  s.lockedCells->insert(packKey(0, 0));
  s.lockedCells->insert(packKey(1, 0));
  // Not kept in the file.
  s.hiddenRows = std::set<int32_t>{2};
  s.filterColumn = 0;
  s.filterValues = std::set<std::string>{"Item"};
  s.tabColor = "#ff0000";
  s.pageSetup = PageSetup{};
  s.pageSetup->orientation = "landscape";
  s.pageBreaks = PageBreaks{{4}, {}};
  s.rowGroups = std::vector<OutlineGroup>{{1, 3, true}};
  s.protectedRanges = std::vector<ProtectedRange>{{"p1", {{0, 0}, {1, 1}}}};
  wb.sheets.push_back(std::move(s));
  wb.sheets.push_back(createSheet("sheet_1700000000000_2", "Empty"));

  CellStyle bold;
  bold.bold = true;
  CellStyle second;
  second.italic = true;
  second.fontSize = 14;
  second.bgColor = "#ffffff";
  second.borderTop = BorderSpec{2, "#000000", "dashed"};
  wb.styles = {bold, second};
  wb.activeSheetIndex = 1;
  wb.pivotConfigs.push_back(Json::parse(R"({"showSubtotals":false,"id":"pivot_1","cache":{"rows":5},
      "sourceRange":{"sheet":"Budget","startRow":0,"startCol":0,"endRow":4,"endCol":1},
      "rows":["Item"],"columns":[],"values":[{"field":"Amount","aggregation":"sum"}],"filters":[],
      "targetSheetId":"sheet_1700000000000_2","layoutMode":"compact","showGrandTotal":true})"));
  wb.slicers.push_back(Json::parse(R"({"id":"slicer_1","sourceSheetId":"sheet_1700000000000_1",
      "sourceColumn":0,"selectedValues":[],"allValues":["Item"],"position":{"x":10,"y":20}})"));
  wb.scenarios.push_back(
      Json::parse(R"({"id":"scn_1","name":"Best","changingCells":{"0,1":20},"resultCells":["1,0"]})"));
  wb.importQueries.push_back(Json::parse(
      R"({"id":"q1","updatedAt":"2026-01-01T00:00:00.000Z","steps":[{"kind":"filter","column":"A"}]})"));
  wb.hiddenColumns = {4};
  return wb;
}

TEST(WorkbookFile, WritesTheGoldenFileByteForByte) {
  WorkbookData wb = smallWorkbook();
  std::string text = serializeWorkbook(wb);
  EXPECT_EQ(text, readFixture("small_workbook.vgw"));
  // The streamed text is exactly what the JSON writer makes of the whole file object.
  EXPECT_EQ(text, stringify(buildWorkbookFile(wb), 2));
}

TEST(WorkbookFile, RoundTripKeepsEveryKeptRecord) {
  WorkbookData wb = smallWorkbook();
  std::string text = serializeWorkbook(wb);
  WorkbookParseResult read = parseWorkbook(text);
  ASSERT_TRUE(read.contents) << read.error;
  const WorkbookData& back = *read.contents;
  ASSERT_EQ(back.sheets.size(), 2u);
  const Sheet& s = back.sheets[0];
  const Sheet& orig = wb.sheets[0];
  EXPECT_EQ(s.id, orig.id);
  EXPECT_EQ(s.name, orig.name);
  // Equal cell records in the same order, apart from computed values and spill marks.
  ASSERT_EQ(s.cells.size(), orig.cells.size());
  auto it = s.cells.begin();
  for (const auto& e : orig.cells) {
    Cell expected = e.value;
    expected.setComputedValue(std::nullopt);
    expected.setSpilledFrom(std::nullopt);
    EXPECT_EQ(it->key, e.key);
    EXPECT_EQ(it->value, expected) << cellKey(e.key);
    ++it;
  }
  EXPECT_EQ(s.columns, orig.columns);
  EXPECT_EQ(s.rows, orig.rows);
  EXPECT_EQ(s.frozenRows, 1);
  EXPECT_EQ(s.frozenCols, 0);
  EXPECT_EQ(s.charts["chart_1"]["position"], Json::parse(R"({"x":100,"y":50})"));
  EXPECT_EQ(s.charts["chart_1"]["size"], Json::parse(R"({"width":400,"height":300})"));
  EXPECT_EQ(s.charts["chart_1"]["legendPosition"], "bottom");
  EXPECT_EQ(s.conditionalFormats->at(0)["range"], orig.conditionalFormats->at(0)["range"]);
  EXPECT_FALSE(s.conditionalFormats->at(0).contains("scratch"));
  EXPECT_EQ(s.validationRules, orig.validationRules);
  EXPECT_EQ(s.namedRanges, orig.namedRanges);
  EXPECT_EQ(s.mergedCells, orig.mergedCells);
  EXPECT_EQ(s.protection, orig.protection);
  EXPECT_EQ(s.lockedCells, orig.lockedCells);
  // What the file does not keep comes back at its default.
  EXPECT_FALSE(s.hiddenRows || s.filterColumn || s.filterValues || s.tabColor || s.pageSetup ||
               s.pageBreaks || s.rowGroups || s.colGroups || s.protectedRanges);
  EXPECT_TRUE(back.hiddenColumns.empty());
  EXPECT_EQ(back.styles, wb.styles);
  EXPECT_EQ(back.activeSheetIndex, 1);
  EXPECT_EQ(back.slicers, wb.slicers);
  EXPECT_EQ(back.scenarios, wb.scenarios);
  EXPECT_EQ(back.importQueries, wb.importQueries);
  ASSERT_EQ(back.pivotConfigs.size(), 1u);
  EXPECT_FALSE(back.pivotConfigs[0].contains("cache"));
  EXPECT_EQ(back.pivotConfigs[0].begin().key(), "id");
  // A second save writes the same text.
  EXPECT_EQ(serializeWorkbook(back), text);
}

// Charts keep their view options through a save, written after `colors`; one of the wrong type is left
// out on reading rather than handed to the drawing.
TEST(WorkbookFile, ChartViewOptionsSurviveSaving) {
  WorkbookData wb;
  Sheet s = createSheet("s1", "Sheet 1");
  const Json chart = Json::parse(R"({"id": "c", "type": "gauge", "title": "",
      "dataRanges": [{"start": {"row": 0, "col": 0}, "end": {"row": 0, "col": 0}}],
      "position": {"x": 1, "y": 2}, "size": {"width": 300, "height": 200}, "showLegend": true,
      "showGridLines": true, "colors": ["#123456"], "legendPosition": "left", "showDataLabels": true,
      "gridLineStyle": "dashed", "xAxisTitle": "Month", "yAxisTitle": "Spend", "axisLabelFontSize": 12,
      "axisLabelColor": "#aabbcc", "xAxisLabelRotation": -45, "yAxisLabelRotation": 30, "colorTheme": "warm",
      "gaugeMin": -10, "gaugeMax": 250, "gaugeZones": [{"from": -10, "to": 100, "color": "#10b981"}],
      "mapColorScheme": "red"})");
  s.charts["c"] = chart;
  wb.sheets.push_back(std::move(s));
  Json file = buildWorkbookFile(wb);
  std::vector<std::string> keys;
  for (auto it = file["sheets"][0]["charts"]["c"].begin(); it != file["sheets"][0]["charts"]["c"].end(); ++it)
    keys.push_back(it.key());
  EXPECT_EQ(keys, (std::vector<std::string>{
                      "id", "type", "title", "dataRanges", "x", "y", "w", "h", "showLegend", "showGridLines",
                      "colors", "legendPosition", "showDataLabels", "gridLineStyle", "xAxisTitle", "yAxisTitle",
                      "axisLabelFontSize", "axisLabelColor", "xAxisLabelRotation", "yAxisLabelRotation",
                      "colorTheme", "gaugeMin", "gaugeMax", "gaugeZones", "mapColorScheme"}));
  WorkbookParseResult read = parseWorkbook(serializeWorkbook(wb));
  ASSERT_TRUE(read.contents) << read.error;
  EXPECT_EQ(read.contents->sheets[0].charts["c"], chart);

  // Ill-typed options from a file are dropped one by one; the chart itself still reads.
  Json& entry = file["sheets"][0]["charts"]["c"];
  entry["showDataLabels"] = "yes";
  entry["axisLabelFontSize"] = "12";
  entry["xAxisTitle"] = 5;
  entry["gaugeZones"] = Json::parse(R"([{"from": 0, "to": "1", "color": "red"}])");
  entry["gaugeMax"] = nullptr;
  read = parseWorkbook(stringify(file));
  ASSERT_TRUE(read.contents) << read.error;
  const Json& back = read.contents->sheets[0].charts["c"];
  for (const char* dropped : {"showDataLabels", "axisLabelFontSize", "xAxisTitle", "gaugeZones", "gaugeMax"})
    EXPECT_FALSE(back.contains(dropped)) << dropped;
  EXPECT_EQ(back["legendPosition"], "left");
  EXPECT_EQ(back["gaugeMin"], -10);
}

TEST(WorkbookFile, MinimalWorkbookHasExactlyFourMembers) {
  WorkbookData wb;
  wb.sheets.push_back(createSheet("s1", "Sheet 1"));
  Json file = buildWorkbookFile(wb);
  std::vector<std::string> keys;
  for (auto it = file.begin(); it != file.end(); ++it) keys.push_back(it.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"version", "sheets", "styles", "activeSheetIndex"}));
  EXPECT_EQ(
      serializeWorkbook(wb),
      "{\n  \"version\": 1,\n  \"sheets\": [\n    {\n      \"id\": \"s1\",\n      \"name\": \"Sheet 1\",\n"
      "      \"cells\": {},\n      \"columns\": {},\n      \"rows\": {},\n      \"frozenRows\": 0,\n"
      "      \"frozenCols\": 0\n    }\n  ],\n  \"styles\": [],\n  \"activeSheetIndex\": 0\n}");
}

TEST(WorkbookFile, DisabledProtectionAndEmptyOptionalListsAreLeftOut) {
  WorkbookData wb;
  Sheet s = createSheet("s1", "A");
  s.protection = Json::parse(R"({"enabled":false,"passwordHash":"x"})");
  s.conditionalFormats = std::vector<Json>{};
  s.validationRules = std::vector<Json>{};
  s.namedRanges = NamedRangeMap{};
  s.mergedCells = std::vector<MergedRange>{};
  wb.sheets.push_back(std::move(s));
  Json entry = buildWorkbookFile(wb)["sheets"][0];
  EXPECT_EQ(entry.size(), 7u) << stringify(entry);
  auto back = parseWorkbook(serializeWorkbook(wb));
  ASSERT_TRUE(back.contents);
  EXPECT_FALSE(back.contents->sheets[0].protection);
}

TEST(WorkbookFile, AnEmptyLockedCellSetSurvivesTheRoundTrip) {
  // An empty set leaves every cell of a protected sheet editable; dropped, every cell would come back locked.
  WorkbookData wb;
  Sheet s = createSheet("s1", "A");
  s.protection = Json::parse(R"({"enabled":true})");
  s.lockedCells = CellKeySet{};
  wb.sheets.push_back(std::move(s));
  EXPECT_EQ(buildWorkbookFile(wb)["sheets"][0]["lockedCells"], Json::array());
  auto back = parseWorkbook(serializeWorkbook(wb));
  ASSERT_TRUE(back.contents);
  const Sheet& read = back.contents->sheets[0];
  ASSERT_TRUE(read.lockedCells);
  EXPECT_EQ(read.lockedCells->size(), 0u);
  EXPECT_TRUE(canEditCell(read, 3, 3));
}

TEST(WorkbookFile, VersionRules) {
  struct Case {
    std::string versionMember;
    std::string error;
  };
  const Case cases[] = {
      {"", ""},
      {R"("version": 1,)", ""},
      {R"("version": 0,)", ""},
      {R"("version": -3,)", ""},
      {R"("version": "2",)", ""},
      {R"("version": null,)", ""},
      {R"("version": 2,)",
       "Unsupported .vgw version: 2 (this build supports up to v1). Please update Vellumgrid."},
      {R"("version": 1.5,)",
       "Unsupported .vgw version: 1.5 (this build supports up to v1). Please update Vellumgrid."},
      {R"("version": 1e21,)",
       "Unsupported .vgw version: 1e+21 (this build supports up to v1). Please update Vellumgrid."},
  };
  for (const auto& c : cases) {
    std::string text = "{" + c.versionMember + R"("sheets": [{"id": "a", "name": "A"}]})";
    auto r = parseWorkbook(text);
    EXPECT_EQ(r.error, c.error) << text;
    EXPECT_EQ(r.contents.has_value(), c.error.empty()) << text;
  }
}

TEST(WorkbookFile, ReaderFillsDefaultsAndRepairsIndexes) {
  auto r = parseWorkbook(R"({"sheets": [
      {"id": "a", "name": "A", "cells": {"0,0": {"v": 1, "s": 1000000000}, "0,1": {"v": 2, "s": -1},
        "0,2": {"v": 3, "s": 1.5}, "0,3": {"v": 4, "s": "1"}, "0,4": {"v": 5, "s": 1},
        "1,0": {"v": null, "f": "", "l": true, "c": 5, "x": 1}, "1,1": 7,
        "01,0": {"v": "stray"}, "x": {"v": "odd"}},
        "columns": {"2": {"width": 50}, "-1": {"width": 10}, "01": {"width": 10}, "a": {"width": 1},
                    "3": {"width": -5}, "4": {"width": "9"}, "99999999999": {"width": 5}},
        "frozenRows": -4, "frozenCols": 2.7},
      {"id": 7}],
    "styles": [{"bold": true}, {"italic": true}, 5],
    "activeSheetIndex": 9,
    "slicers": [{"id": "s"}], "scenarios": [{"id": "c"}], "importQueries": [{"id": "q"}]})");
  ASSERT_TRUE(r.contents) << r.error;
  const WorkbookData& wb = *r.contents;
  EXPECT_EQ(wb.activeSheetIndex, 0);  // names no sheet
  ASSERT_EQ(wb.styles.size(), 3u);
  EXPECT_EQ(wb.styles[2], CellStyle{});
  const Sheet& a = wb.sheets[0];
  auto style = [&](int col) { return a.cells.find(packKey(0, col))->styleIndex(); };
  EXPECT_EQ(style(0), 0);
  EXPECT_EQ(style(1), 0);
  EXPECT_EQ(style(2), 0);
  EXPECT_EQ(style(3), 0);
  EXPECT_EQ(style(4), 1);
  const Cell* odd = a.cells.find(packKey(1, 0));
  ASSERT_TRUE(odd);
  EXPECT_TRUE(odd->isBlank());
  EXPECT_TRUE(a.cells.find(packKey(1, 1))->isBlank());
  ASSERT_EQ(a.strayCells.size(), 2u);
  EXPECT_EQ(a.strayCells[0].first, "01,0");
  EXPECT_EQ(a.columns, (std::map<int32_t, ColumnInfo>{{2, {50}}}));
  EXPECT_EQ(a.frozenRows, 0);
  EXPECT_EQ(a.frozenCols, 2);
  EXPECT_EQ(wb.sheets[1].id, "7");
  EXPECT_TRUE(wb.sheets[1].cells.empty());
  EXPECT_EQ(wb.slicers[0], Json::parse(R"({"id":"s","selectedValues":[],"allValues":[]})"));
  EXPECT_EQ(wb.scenarios[0], Json::parse(R"({"id":"c","changingCells":{},"resultCells":[]})"));
  EXPECT_EQ(wb.importQueries[0], Json::parse(R"({"id":"q","steps":[]})"));

  // Stray keys survive a save, after the reachable cells.
  std::string again = serializeWorkbook(wb);
  EXPECT_NE(again.find("\"01,0\": {\n          \"v\": \"stray\""), std::string::npos) << again;
  EXPECT_EQ(again, stringify(buildWorkbookFile(wb), 2));
}

TEST(WorkbookFile, StyleIndexWithoutAnyStyleIsDropped) {
  auto r = parseWorkbook(R"({"sheets": [{"id": "a", "name": "A", "cells": {"0,0": {"v": 1, "s": 0}}}]})");
  ASSERT_TRUE(r.contents) << r.error;
  EXPECT_EQ(r.contents->sheets[0].cells.find(packKey(0, 0))->styleIndex(), std::nullopt);
  EXPECT_TRUE(r.contents->styles.empty());
}

TEST(WorkbookFile, EmptySheetListReadsAsEmpty) {
  auto r = parseWorkbook(R"({"version": 1, "sheets": []})");
  ASSERT_TRUE(r.contents) << r.error;
  EXPECT_TRUE(r.contents->sheets.empty());
  EXPECT_EQ(r.contents->activeSheetIndex, 0);
}

TEST(WorkbookFile, StructuralFaultsFailWithTheirTexts) {
  struct Case {
    std::string text;
    std::string error;
  };
  const Case cases[] = {
      {"null", "Cannot read properties of null (reading 'version')"},
      {"{}", "Cannot read properties of undefined (reading 'map')"},
      {"[]", "Cannot read properties of undefined (reading 'map')"},
      {R"({"sheets": null})", "Cannot read properties of null (reading 'map')"},
      {R"({"sheets": {"0": {}}})", "file.sheets.map is not a function"},
      {R"({"sheets": "abc"})", "file.sheets.map is not a function"},
      {R"({"sheets": [null]})", "Cannot read properties of null (reading 'id')"},
      {R"({"sheets": [{"id": "a", "charts": {"c": {"id": "c"}}}]})",
       "Cannot read properties of undefined (reading 'map')"},
      {R"({"sheets": [{"id": "a", "charts": {"c": {"id": "c", "dataRanges": [null]}}}]})",
       "Cannot read properties of null (reading 'sr')"},
      {R"({"sheets": [{"id": "a", "conditionalFormats": [{"id": "r"}]}]})",
       "Cannot read properties of undefined (reading 'sr')"},
      {R"({"sheets": [{"id": "a", "namedRanges": {"X": {"name": "x"}}}]})",
       "Cannot read properties of undefined (reading 'sr')"},
  };
  for (const auto& c : cases) {
    auto r = parseWorkbook(c.text);
    EXPECT_FALSE(r.contents) << c.text;
    EXPECT_EQ(r.error, c.error) << c.text;
  }
}

TEST(WorkbookFile, CraftedFilesFailCleanly) {
  // Not JSON at all: the JSON reader's message.
  auto bad = parseWorkbook("{\"sheets\": [");
  EXPECT_FALSE(bad.contents);
  EXPECT_FALSE(bad.error.empty());

  // Deep nesting inside a pass-through record.
  std::string deep = R"({"sheets": [{"id": "a", "validationRules": [)";
  for (int i = 0; i < 100'000; ++i) deep += '[';
  for (int i = 0; i < 100'000; ++i) deep += ']';
  deep += "]}]}";
  auto nested = parseWorkbook(deep);
  EXPECT_FALSE(nested.contents);
  EXPECT_FALSE(nested.error.empty());

  // A file that claims ten million sheets is refused before they are built.
  std::string many = R"({"sheets": [)";
  many.reserve(30'000'100);
  for (std::size_t i = 0; i < 10'000'000; ++i) many += i ? ",{}" : "{}";
  many += "]}";
  auto tooMany = parseWorkbook(many);
  EXPECT_FALSE(tooMany.contents);
  EXPECT_EQ(tooMany.error, "Workbook file has too many sheets (limit 10000)");
}

TEST(WorkbookFile, FeatureRecordsOfASheetAreBounded) {
  auto sheetWith = [](const char* member, std::size_t n, const std::string& entry, bool keyed) {
    std::string text = std::string(R"({"sheets": [{"id": "a", ")") + member + "\": " + (keyed ? "{" : "[");
    for (std::size_t i = 0; i < n; ++i) {
      if (i) text += ',';
      if (keyed) text += "\"c" + std::to_string(i) + "\": ";
      text += entry;
    }
    return text + (keyed ? "}" : "]") + "}]}";
  };
  const std::string chart = R"({"id": "c", "type": "bar", "dataRanges": []})";
  const std::string rule = R"({"id": "r", "type": "t", "range": {"sr": 0, "sc": 0, "er": 0, "ec": 0}})";
  struct Case {
    std::string text;
    std::string error;  // empty: it opens
  };
  const std::vector<Case> cases = {
      {sheetWith("charts", 1'000, chart, true), ""},
      {sheetWith("charts", 1'001, chart, true), "Workbook file has a sheet with too many charts (limit 1000)"},
      {sheetWith("conditionalFormats", 10'001, rule, false),
       "Workbook file has a sheet with too many conditional formats (limit 10000)"},
      {sheetWith("validationRules", 10'000, "{}", false), ""},
      {sheetWith("validationRules", 10'001, "{}", false),
       "Workbook file has a sheet with too many validation rules (limit 10000)"},
      {sheetWith("charts", 1, R"({"id": "c", "dataRanges": [)" + std::string("{}") +
                                  [] { std::string s; for (int i = 0; i < 1'000; ++i) s += ",{}"; return s; }() + "]}",
                 true),
       "Workbook file has a chart with too many data ranges (limit 1000)"},
  };
  for (const auto& c : cases) {
    auto read = parseWorkbook(c.text);
    EXPECT_EQ(read.error, c.error) << c.text.substr(0, 60);
    EXPECT_EQ(read.contents.has_value(), c.error.empty());
  }
}

TEST(WorkbookFile, StreamingReadAgreesWithTheTreeReader) {
  // Repeated member names keep JSON.parse's rule: the last value wins, in the first one's place.
  std::string wide = R"({"sheets": [{"id": "w", "name": "W", "validationRules": [{)";
  for (int i = 0; i < 40; ++i) wide += "\"k" + std::to_string(i % 20) + "\": " + std::to_string(i) + ",";
  wide += R"("z": 1}]}]})";
  const std::string texts[] = {
      R"({"sheets": [{"id": "a", "name": "A", "cells": {"0,0": {"v": 1}, "0,1": {"v": 2}, "0,0": {"v": 3}}}]})",
      R"({"sheets": [{"id": "a", "cells": {"0,0": {"v": 1, "v": {"x": [1]}, "s": [0], "f": "A1", "f": 5}}}],
          "styles": [{}, {}]})",
      R"({"sheets": [{"id": "a", "cells": {"0,0": {"f": "A1", "f": 5, "v": "x", "v": 2},
          "0,1": {"v": 1, "v": "t\u00e9", "f": null, "f": "B1"}, "0,2": {"f": "", "v": "y", "c": "n"}}}]})",
      R"({"sheets": [{"id": "a", "cells": {"0,0": {"v": 1}}, "name": "A", "cells": {"1,1": {"v": 2}}}]})",
      R"({"sheets": [{"id": "a", "cells": {"0,0": {"v": 1}}, "cells": 5}]})",
      R"({"sheets": [{"id": "a", "cells": [1, 2]}]})",
      R"({"sheets": [{"id": "a", "cells": {"x": {"v": 1}, "0,0": [], "x": {"v": 2}, "y": 3}}]})",
      R"({"sheets": [{"id": "a"}], "sheets": [{"id": "b", "cells": {"2,2": {"c": "n", "l": false}}}]})",
      R"({"version": 1, "version": 3, "version": 1, "sheets": [{"id": "a", "cells": {}}]})",
      R"({"sheets": [{"id": "a", "cells": {"0,0": {"s": 0}}, "charts": {"c": {"id": "c", "dataRanges": []}}}],
          "styles": [{"bold": true, "bold": false}], "activeSheetIndex": 0.5})",
      wide,
  };
  for (const auto& text : texts) {
    auto streamed = parseWorkbook(text);
    auto tree = readWorkbookFile(Json::parse(text));
    ASSERT_TRUE(streamed.contents) << text << streamed.error;
    ASSERT_TRUE(tree.contents) << text << tree.error;
    EXPECT_EQ(serializeWorkbook(*streamed.contents), serializeWorkbook(*tree.contents)) << text;
    ASSERT_EQ(streamed.contents->sheets.size(), tree.contents->sheets.size());
    for (std::size_t i = 0; i < tree.contents->sheets.size(); ++i) {
      EXPECT_EQ(streamed.contents->sheets[i].strayCells.size(), tree.contents->sheets[i].strayCells.size());
    }
  }
  auto dup = parseWorkbook(texts[0]);
  const auto& cells = dup.contents->sheets[0].cells;
  EXPECT_EQ(cells.begin()->key, packKey(0, 0));
  EXPECT_EQ(cells.begin()->value.value, CellValue(3.0));
}

TEST(WorkbookFile, TextsThatAreNotPlainJsonFailAsTheJsonReaderFailsThem) {
  const std::string book = R"({"sheets": [{"id": "a", "name": "A", "cells": {"0,0": {"v": 1}}}]})";
  const std::string nul(1, '\0');
  const std::string texts[] = {
      "\xEF\xBB\xBF" + book,                       // a byte order mark
      book + nul + "garbage",                      // anything after a NUL byte
      book + nul,                                  // a NUL byte at the very end
      nul + book,                                  // ... and at the start
      book.substr(0, 40) + nul + book.substr(40),  // inside a string
      book + " x",                                 // trailing text
      book + "}",                                  //
      " " + book + "\n\t\r ",                      // white space around is fine
  };
  for (const auto& text : texts) {
    SCOPED_TRACE(::testing::PrintToString(text));
    auto read = parseWorkbook(text);
    auto json = parseJson(text);
    EXPECT_EQ(read.contents.has_value(), json.value.has_value());
    if (!json.value) {
      EXPECT_EQ(read.error, json.error);
    }
  }
}

TEST(WorkbookFile, TextsOnlyTheScriptReaderAcceptsStillOpen) {
  // A number too large for a double reads as Infinity, as JSON.parse reads it, and saves as null.
  auto r = parseWorkbook(R"({"sheets": [{"id": "a", "name": "A", "cells": {"0,0": {"v": 1e400}}}]})");
  ASSERT_TRUE(r.contents) << r.error;
  const Cell* cell = r.contents->sheets[0].cells.find(packKey(0, 0));
  ASSERT_TRUE(cell && cell->value.isNumber());
  EXPECT_TRUE(std::isinf(cell->value.number()));
  EXPECT_NE(serializeWorkbook(*r.contents).find("\"v\": null"), std::string::npos);
}

TEST(WorkbookFile, LimitsStillReportAVersionErrorFirst) {
  std::string many = R"({"sheets": [)";
  for (std::size_t i = 0; i <= kMaxWorkbookSheets; ++i) many += i ? ",1" : "1";
  many += R"(], "version": 4})";
  EXPECT_EQ(parseWorkbook(many).error,
            "Unsupported .vgw version: 4 (this build supports up to v1). Please update Vellumgrid.");
}

TEST(WorkbookFile, CellLimitCountsEveryEntryRead) {
  std::string text =
      R"({"sheets": [{"id": "a", "cells": {"0,0": {}, "x": 1}}, {"id": "b", "cells": {"1,1": {"v": 1}}}]})";
  EXPECT_EQ(detail::streamWorkbookText(text, 64, 10, 3).status, detail::StreamedWorkbook::Status::Ok);
  auto over = detail::streamWorkbookText(text, 64, 10, 2);
  EXPECT_EQ(over.status, detail::StreamedWorkbook::Status::LimitExceeded);
  EXPECT_EQ(over.limitError, "Workbook file has too many cells (limit 2)");
}

TEST(WorkbookFile, ActiveSheetIndexNotFoundIsWrittenAsGivenAndReadAsTheFirstSheet) {
  WorkbookData wb;
  wb.sheets.push_back(createSheet("a", "A"));
  wb.sheets.push_back(createSheet("b", "B"));
  wb.activeSheetIndex = -1;
  std::string text = serializeWorkbook(wb);
  EXPECT_NE(text.find("\"activeSheetIndex\": -1"), std::string::npos);
  auto back = parseWorkbook(text);
  ASSERT_TRUE(back.contents);
  EXPECT_EQ(back.contents->activeSheetIndex, 0);
}

TEST(WorkbookFile, KeyedObjectsKeepCanonicalIndexes) {
  std::map<int32_t, RowInfo> rows{{10, {30}}, {2, {18}}};
  Json obj = mapToKeyedObject(rows);
  EXPECT_EQ(stringify(obj), R"({"2":{"height":18},"10":{"height":30}})");
  auto back = keyedObjectToMap(Json::parse(R"({"10": 1, "2": 2, "02": 3, "-1": 4, "2.0": 5, "x": 6})"));
  ASSERT_EQ(back.size(), 2u);
  EXPECT_EQ(back.at(2), Json(2));
  EXPECT_EQ(back.at(10), Json(1));
}

}  // namespace
}  // namespace vg
