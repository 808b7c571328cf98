/*
 * Drives the cell, range, sheet, format and clipboard methods by name through World::call and
 * compares the answers, the modified flag and the resulting store state. The table tests build a
 * World per case where cases edit the workbook, while the range and stats tests keep one World so
 * that later steps read after earlier edits. Expected values rest on the small workbook World
 * starts with: A1 is 1, A2 is 2, B1 is the formula A1+A2, C3 is "x", and a second sheet is empty.
 * The last test installs two asynchronous methods of its own and plays the core loop by running
 * their queued tasks by hand.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>

#include "core/automation/api_method_frame.h"
#include "core/automation/api_test_world.h"
#include "core/model/style_table.h"

namespace vg {
namespace {

using testing::at;
using testing::World;

// The whole answer of a method that acts and has nothing to report; compared with ==, so an extra
// member would fail.
const Json kOk{{"ok", true}};

// Compares whole answers, so the set of members matters too: a position without a record answers
// value, formula and display, while a record also brings computedValue and ref, even when it is
// empty.
TEST(CellFormatMethods, GetCellAnswersTheStoredMembersAndTheFormattedDisplay) {
  struct Case {
    std::string a1;
    std::function<void(World&)> setup;
    Json result;
  };
  // applyStyle formats the selection, so D1 is selected after typing. The stored value stays 0.256
  // and the format changes the display alone, to 25.6%.
  auto percent = [](World& w) {
    w.type("D1", "0.256");
    w.select("D1");
    w.store.applyStyle({{"numberFormat", "0.0%"}});
  };
  // H2 is the last element of the block that SEQUENCE(2,2) fills from G1 (1, 2 over 3, 4), so it
  // shows 4 while its own value and formula stay null. Z9 and A100 are both blank to the eye, but
  // Z9 has a record.
  const std::vector<Case> cases = {
      {"D1", percent,
       {{"value", 0.256}, {"formula", nullptr}, {"computedValue", nullptr}, {"display", "25.6%"}, {"ref", "D1"}}},
      // A formula's display is its computed value, through the cell's format.
      {"B1",
       [](World& w) {
         w.select("B1");
         w.store.applyStyle({{"numberFormat", "0.00"}});
       },
       {{"value", nullptr}, {"formula", "A1+A2"}, {"computedValue", 3}, {"display", "3.00"}, {"ref", "B1"}}},
      {"E1",
       [](World& w) {
         // The cell is put straight into the sheet rather than typed, so the formula has no
         // computed value yet; computedValue is then null and the display is empty.
         Cell c;
         c.setFormula("A1*2");
         w.sheet().cells.set(at("E1"), std::move(c));
       },
       {{"value", nullptr}, {"formula", "A1*2"}, {"computedValue", nullptr}, {"display", ""}, {"ref", "E1"}}},
      {"C3", nullptr,
       {{"value", "x"}, {"formula", nullptr}, {"computedValue", nullptr}, {"display", "x"}, {"ref", "C3"}}},
      {"F2", [](World& w) { w.type("F2", "TRUE"); },
       {{"value", true}, {"formula", nullptr}, {"computedValue", nullptr}, {"display", "TRUE"}, {"ref", "F2"}}},
      {"F3", [](World& w) { w.type("F3", "=1/0"); },
       {{"value", nullptr},
        {"formula", "1/0"},
        {"computedValue", "#DIV/0!"},
        {"display", "#DIV/0!"},
        {"ref", "F3"}}},
      // A cell filled by another cell's array shows its element.
      {"H2", [](World& w) { w.type("G1", "=SEQUENCE(2,2)"); },
       {{"value", nullptr}, {"formula", nullptr}, {"computedValue", 4}, {"display", "4"}, {"ref", "H2"}}},
      {"Z9",
       [](World& w) {
         // Styling a blank cell creates a record for it, which is why this answer carries
         // computedValue and ref.
         w.select("Z9");
         w.store.applyStyle({{"bold", true}});
       },
       {{"value", nullptr}, {"formula", nullptr}, {"computedValue", nullptr}, {"display", ""}, {"ref", "Z9"}}},
      {"A100", nullptr, {{"value", nullptr}, {"formula", nullptr}, {"display", ""}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.a1);
    // A new workbook for each case, so one setup's typing or formatting cannot reach the next
    // case.
    World w;
    if (c.setup) c.setup(w);
    // The method takes zero-based indexes, so D1 becomes row 0 and col 3.
    const PackedKey k = at(c.a1);
    MethodResult r = w.call("get_cell", {{"row", keyRow(k)}, {"col", keyCol(k)}});
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.value, c.result);
  }
}

// The table runs against one workbook, since reads change nothing; the edits that follow then test
// that the column index built by those reads catches up.
TEST(CellFormatMethods, GetRangeAnswersRowsOfValues) {
  struct Case {
    std::string name;
    Json params;
    // A null here is no answer but a mark for the million-cell case, which is checked at a few
    // positions instead of being written out.
    Json result;  // an error text when a string
  };
  // Bounds are inclusive. Rows 5 to 4 give 4 - 5 + 1 = 0 rows, so an empty list, while columns 3
  // to 2 over rows 0 to 1 still give two empty rows. 1000 by 1000 is exactly the limit and passes;
  // 1001 by 1000 does not. The whole column has 2147483648 rows, one more than an int32_t holds,
  // so the count has to be made in 64 bits.
  const std::vector<Case> cases = {
      {"values, a formula, a spilled block and an empty row",
       {{"startRow", 0}, {"startCol", 0}, {"endRow", 3}, {"endCol", 4}},
       {{1, 3, nullptr, 1, 2},
        {2, nullptr, nullptr, 3, 4},
        {nullptr, nullptr, "x", nullptr, nullptr},
        {nullptr, nullptr, nullptr, nullptr, nullptr}}},
      {"inside the spill", {{"startRow", 1}, {"startCol", 4}, {"endRow", 1}, {"endCol", 4}}, {{4}}},
      {"a formula without a computed value", {{"startRow", 0}, {"startCol", 5}, {"endRow", 0}, {"endCol", 5}},
       {{nullptr}}},
      {"far from any record", {{"startRow", 2000000}, {"startCol", 2000000}, {"endRow", 2000001}, {"endCol", 2000000}},
       {{nullptr}, {nullptr}}},
      {"end before start", {{"startRow", 5}, {"startCol", 0}, {"endRow", 4}, {"endCol", 3}}, Json::array()},
      {"columns end before start", {{"startRow", 0}, {"startCol", 3}, {"endRow", 1}, {"endCol", 2}},
       {Json::array(), Json::array()}},
      {"a million cells", {{"startRow", 0}, {"startCol", 0}, {"endRow", 999}, {"endCol", 999}}, nullptr},
      {"past the bound", {{"startRow", 0}, {"startCol", 0}, {"endRow", 1000}, {"endCol", 999}},
       "Error: range must cover at most 1000000 cells"},
      {"a whole column", {{"startRow", 0}, {"startCol", 0}, {"endRow", 2147483647}, {"endCol", 0}},
       "Error: range must cover at most 1000000 cells"},
      {"a bad index", {{"startRow", -1}, {"startCol", 0}, {"endRow", 1}, {"endCol", 0}},
       "Error: startRow must be an integer from 0 to 2147483647"},
  };
  World w;
  // Fills D1:E2 with 1, 2, 3, 4; the first case reads the whole block and the second one element
  // inside it.
  w.type("D1", "=SEQUENCE(2,2)");
  // Placed without a recalculation, F1 is a formula with no computed value, and get_range must
  // answer null for it.
  Cell pending;
  pending.setFormula("A1");
  w.sheet().cells.set(at("F1"), std::move(pending));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    MethodResult r = w.call("get_range", c.params);
    if (c.result.is_string()) {
      ASSERT_FALSE(r.ok);
      EXPECT_EQ(r.error, c.result.get<std::string>());
      continue;
    }
    ASSERT_TRUE(r.ok) << r.error;
    // With 1000 columns a band holds 65536 / 1000 = 65 rows, so this answer is put together from
    // 16 bands. The last row and column are checked to show that the final, shorter band is
    // written in full.
    if (c.result.is_null()) {
      ASSERT_EQ(r.value.size(), 1000u);
      EXPECT_EQ(r.value[999].size(), 1000u);
      EXPECT_EQ(r.value[0][0], 1);
      EXPECT_EQ(r.value[2][2], "x");
      EXPECT_TRUE(r.value[999][999].is_null());
    } else {
      EXPECT_EQ(r.value, c.result);
    }
  }
  // The reader's index follows edits made between reads.
  w.type("B2", "7");
  // Typing an empty text removes A1's record, and B1 recalculates to 0 + 2 = 2, hence the null and
  // the 2 in the first row below.
  w.type("A1", "");
  const Json small{{"startRow", 0}, {"startCol", 0}, {"endRow", 1}, {"endCol", 1}};
  EXPECT_EQ(w.call("get_range", small).value, Json({{nullptr, 2}, {2, 7}}));
  // get_cells reads through the same index and keeps the sheet's order: A1 typed again comes last.
  w.type("A1", "5");
  // Records come sorted by slot, not by position, and a record that was removed and added again
  // takes a later slot. A1 therefore follows A2, B1 and B2.
  const Json listed = w.call("get_cells", {{"range", "A1:B2"}}).value;
  ASSERT_EQ(listed.size(), 4u);
  EXPECT_EQ(listed[0]["ref"], "A2");
  EXPECT_EQ(listed[1]["ref"], "B1");
  EXPECT_EQ(listed[2]["ref"], "B2");
  // A plain number is listed with a computedValue equal to its value and without a formula member,
  // unlike in get_cell, where computedValue is null for it.
  EXPECT_EQ(listed[3], Json({{"ref", "A1"}, {"value", 5}, {"computedValue", 5}}));
  // The reads left the workbook unmarked, and so did the typing above, which goes through the test
  // world and not through an automation method.
  EXPECT_FALSE(w.app.isDirty());
}

// get_range and get_cells write their answers as text themselves; each value must come out as the JSON
// writer writes it (World::call checks the text) and read back as the stored value.
TEST(CellFormatMethods, RangeReadsWriteEveryValueAsTheJsonWriterDoes) {
  const double inf = std::numeric_limits<double>::infinity();
  // Texts that need escaping or care in JSON: a quote, a backslash, a newline, a control
  // character, multi-byte characters, bytes that are not valid UTF-8, and an empty text, which
  // must stay a text and not turn into null.
  std::vector<CellValue> values = {true,
                                   false,
                                   CellValue("a\"b\\c\nd\x01"),
                                   CellValue("\xF0\x9F\x98\x80 \xE2\x80\xA8"),
                                   CellValue("\xED\xA0\x80"),
                                   CellValue(""),
                                   CellValue("#N/A")};
  // Numbers where a hand-written formatter tends to slip: both sides of 1e-6, 1e21 and above,
  // halves near 1e15, negative zero, the smallest and largest doubles, and the three kinds that
  // JSON cannot express.
  for (double n : {0.25,
                   -1.5,
                   0.1,
                   0.1 + 0.2,
                   1e-6,
                   1.23e-6,
                   9.99e-7,
                   1e-7,
                   -0.000001,
                   123456.78901234,
                   12345678.12345678,
                   0x1p50 / 10 + 0.5,
                   1e15 - 0.5,
                   1e15 + 0.5,
                   1e21,
                   1.5e21,
                   1.0 / 3,
                   -0.0,
                   5e-324,
                   1.7976931348623157e308,
                   0.123456789,
                   99999999.99999999,
                   4503599627370495.5,
                   std::nan(""),
                   inf,
                   -inf})
    values.emplace_back(n);
  // The fixed seed gives the same values on every run, so an index in a failure message can be
  // looked up again.
  std::mt19937_64 random(7);
  for (int i = 0; values.size() < 60'000; ++i) {
    const uint64_t bits = random();
    switch (i % 4) {
      // The dividend stays below 2^50, so it converts to double exactly before it is divided by a
      // power of ten from 10 to 10^9.
      case 0:  // decimals of up to nine places
        values.emplace_back(double(bits % (uint64_t{1} << 50)) / std::pow(10.0, double(bits % 9 + 1)));
        break;
      // Multiples of a quarter, exact in binary: at most 249.75 from the first term plus at most
      // 1023 from the top ten bits.
      case 1:
        values.emplace_back(double(bits % 1000) * 0.25 + double(bits >> 54));
        break;
      // The random bits are taken as a double through memcpy, which is the well-defined way to do
      // it. Patterns that are NaN or infinite become 0.5, since those kinds are in the list above.
      case 2: {  // any finite double
        double d;
        std::memcpy(&d, &bits, sizeof d);
        values.emplace_back(std::isfinite(d) ? d : 0.5);
        break;
      }
      // The largest product is 99999 * 1e-11 = 9.9999e-7, so these values stay just under 1e-6.
      default:  // near the small end of plain notation
        values.emplace_back(double(bits % 100'000) * 1e-11);
    }
  }
  World w;
  w.store.setActiveSheet(w.id(1));  // an empty sheet, so get_cells lists the records in the order set
  // 60000 values at 600 a row fill exactly 100 rows. The total must stay a multiple of kCols: the
  // row count below is a whole division and would leave a partial last row out of both reads.
  constexpr uint32_t kCols = 600;
  // Value i goes to row i / 600 and column i % 600, so value 1234 is at row 2, column 34. Setting
  // cells directly keeps the texts from being parsed as typed input, and setting them in this
  // order makes record i of get_cells value i.
  for (size_t i = 0; i < values.size(); ++i)
    w.sheet().cells.set(packKey(static_cast<uint32_t>(i / kCols), static_cast<uint32_t>(i % kCols)),
                        Cell(values[i]));
  const uint32_t rows = static_cast<uint32_t>(values.size() / kCols);
  // JSON has no NaN or infinity, so those are expected as null; ifNumber gives a null pointer for
  // texts and booleans, which go to valueJson with the finite numbers.
  auto expected = [](const CellValue& v) {
    const double* n = v.ifNumber();
    return n && !std::isfinite(*n) ? Json() : api::valueJson(v);
  };

  const MethodResult grid =
      w.call("get_range", {{"startRow", 0}, {"startCol", 0}, {"endRow", rows - 1}, {"endCol", kCols - 1}});
  ASSERT_TRUE(grid.ok) << grid.error;
  // The end of the range text is the cell at row 99, column 599, so the text is A1:WB100.
  const MethodResult records = w.call("get_cells", {{"range", "A1:" + toA1Ref(rows - 1, kCols - 1)}});
  ASSERT_TRUE(records.ok) << records.error;
  // Must hold before the loop indexes the list; it also shows that the cell with an empty text
  // still counts as a record.
  ASSERT_EQ(records.value.size(), values.size());
  // Mismatches are all counted but only the first five are printed, so a formatting mistake that
  // hits thousands of values stays readable.
  size_t wrong = 0;
  for (size_t i = 0; i < values.size(); ++i) {
    const Json want = expected(values[i]);
    const Json& inGrid = grid.value[i / kCols][i % kCols];
    const Json& inRecord = records.value[i]["value"];
    if (inGrid != want || inRecord != want) {
      if (++wrong <= 5)
        ADD_FAILURE() << "value " << i << ": " << stringify(want) << " came back as " << inGrid << " / "
                      << inRecord;
    }
  }
  EXPECT_EQ(wrong, 0u);
}

// The steps build on one another in one workbook, because the point is that the extent shrinks
// again when the outermost record goes, not just that it grows.
TEST(CellFormatMethods, StatsFollowTheUsedExtentAsCellsComeAndGo) {
  struct Step {
    std::string a1, text;
    Json stats;
  };
  // ZZ is the 702nd column (26 * 26 + 26), so 701 from zero. Removing C3 moves both limits in to
  // 1, held by A2 and B1. An empty sheet and a sheet holding A1 alone both report 0 and 0;
  // cellCount tells them apart.
  const std::vector<Step> steps = {
      {"", "", {{"maxRow", 2}, {"maxCol", 2}, {"cellCount", 4}, {"sheetCount", 2}}},
      {"C3", "", {{"maxRow", 1}, {"maxCol", 1}, {"cellCount", 3}, {"sheetCount", 2}}},
      {"ZZ5000", "far", {{"maxRow", 4999}, {"maxCol", 701}, {"cellCount", 4}, {"sheetCount", 2}}},
      {"ZZ5000", "", {{"maxRow", 1}, {"maxCol", 1}, {"cellCount", 3}, {"sheetCount", 2}}},
      {"B1", "", {{"maxRow", 1}, {"maxCol", 0}, {"cellCount", 2}, {"sheetCount", 2}}},
      {"A1", "", {{"maxRow", 1}, {"maxCol", 0}, {"cellCount", 1}, {"sheetCount", 2}}},
      {"A2", "", {{"maxRow", 0}, {"maxCol", 0}, {"cellCount", 0}, {"sheetCount", 2}}},
  };
  World w;
  for (const auto& step : steps) {
    SCOPED_TRACE(step.a1 + " " + step.text);
    // The first step has no cell and edits nothing, so it reads the starting workbook.
    if (!step.a1.empty()) w.type(step.a1, step.text);
    EXPECT_EQ(w.call("get_stats").value, step.stats);
  }
}

// Each method once on the small workbook: its answer, whether it marked the workbook modified, and what it
// did to the store.
TEST(CellFormatMethods, MethodsAnswerActAndMarkTheWorkbook) {
  auto P = testing::params;
  // Null stands for both a missing record and a record without a style, so the clear_format check
  // accepts either outcome.
  auto styleOf = [](World& w, std::string_view a1) -> Json {
    const Cell* c = w.sheet().cells.find(at(a1));
    auto style = c ? styleAt(w.store.state().styles, c->styleIndex()) : std::nullopt;
    return style ? styleToJson(*style) : Json();
  };
  // A column without an entry gives -1, which no case expects, so a resize that stored nothing
  // fails its check.
  auto columnWidth = [](World& w, int32_t col) {
    auto it = w.sheet().columns.find(col);
    return it == w.sheet().columns.end() ? -1.0 : it->second.width;
  };
  // The members are method, parameters, expected answer, whether the workbook ends up marked, a
  // check of the store, and a setup. Parameters that need a sheet id are built from the World,
  // since ids are not known beforehand. A width of 5 is stored as 30 and a height of 1 as 18. The
  // second can_undo case undoes one step and still has another to undo.
  const std::vector<testing::MethodCase> cases = {
      {"get_cell", P({{"row", 0}, {"col", 1}}), nullptr, false,
       [](World& w) { return w.call("get_cell", {{"row", 0}, {"col", 1}}).value["computedValue"] == 3; }},
      {"get_range", P({{"startRow", 0}, {"startCol", 0}, {"endRow", 1}, {"endCol", 1}}), {{1, 3}, {2, nullptr}},
       false},
      {"set_selection", P({{"row", 4}, {"col", 2}}), kOk, false,
       [](World& w) {
         // The selection must shrink to one range ending at the new active cell, not just move its
         // active cell.
         const Selection& s = w.store.state().selection;
         return s.active == CellAddress{4, 2} && s.ranges.size() == 1 && s.ranges[0].end == CellAddress{4, 2};
       }},
      {"get_spill_range", P({{"key", "0,3"}}),
       {{"source", "0,3"}, {"cells", {"0,4", "1,3", "1,4"}}, {"rows", 2}, {"cols", 2}}, false, nullptr,
       [](World& w) {
         // D1 is the source and has its own member, so cells lists the other three positions of
         // the 2 by 2 block.
         w.type("D1", "=SEQUENCE(2,2)");
         w.store.recalcAll();  // the spill tracker follows full recalculations
       }},
      {"get_spill_range", P({{"key", "0,1"}}), nullptr, false,
       [](World& w) { return w.call("get_spill_range", {{"key", "0,1"}}).value.is_null(); }},
      {"set_active_sheet", [](World& w) { return Json{{"id", w.id(1)}}; }, kOk, false,
       [](World& w) { return w.store.state().activeSheet()->name == "Data"; }},
      {"set_active_sheet", P({{"id", "no such sheet"}}), kOk, false,
       [](World& w) { return w.store.state().activeSheetId == w.id(0); }},
      {"hide_sheet", [](World& w) { return Json{{"id", w.id(0)}}; }, kOk, false,
       [](World& w) {
         // Hiding the active sheet also has to activate a visible one, here the second sheet.
         return w.store.state().hiddenSheetIds.contains(w.id(0)) && w.store.state().activeSheetId == w.id(1);
       }},
      {"hide_sheet", P({{"id", "no such sheet"}}), kOk, false,
       [](World& w) { return w.store.state().hiddenSheetIds.empty(); }},
      // The last visible sheet stays.
      {"hide_sheet", [](World& w) { return Json{{"id", w.id(1)}}; }, kOk, false,
       [](World& w) { return w.store.state().hiddenSheetIds == std::set<std::string>{w.id(0)}; },
       [](World& w) { w.store.hideSheet(w.id(0)); }},
      {"unhide_sheet", [](World& w) { return Json{{"id", w.id(1)}}; }, kOk, false,
       [](World& w) { return w.store.state().hiddenSheetIds.empty(); },
       [](World& w) { w.store.hideSheet(w.id(1)); }},
      {"set_style", P({{"style", {{"bold", true}, {"numberFormat", "0.0"}}}}), kOk, true,
       [=](World& w) { return styleOf(w, "A1") == Json{{"bold", true}, {"numberFormat", "0.0"}}; }},
      {"clear_format", P(Json::object()), kOk, true, [=](World& w) { return styleOf(w, "A1").is_null(); },
       [](World& w) { w.store.applyStyle({{"italic", true}}); }},
      // Nothing to clear: marked all the same.
      {"clear_format", P(Json::object()), kOk, true},
      {"merge_cells", P(Json::object()), kOk, true,
       [](World& w) {
         // A merge keeps the top-left value and empties the rest: A1 still shows 1 and A2 shows
         // nothing.
         return w.sheet().mergedCells && w.sheet().mergedCells->size() == 1 && w.shown("A2").isEmpty() &&
                w.shown("A1") == CellValue(1.0);
       },
       [](World& w) { w.select("A1:A2"); }},
      {"unmerge_cells", P(Json::object()), kOk, true,
       [](World& w) { return w.sheet().mergedCells && w.sheet().mergedCells->empty(); },
       [](World& w) {
         // One cell of the merged block is selected again before the call, so the check shows that
         // this is enough to dissolve the whole merge.
         w.select("C5:D6");
         w.store.mergeCells();
         w.select("C5");
       }},
      {"resize_col", P({{"col", 2}, {"width", 140.5}}), kOk, true,
       [=](World& w) { return columnWidth(w, 2) == 140.5; }},
      {"resize_col", P({{"col", 2}, {"width", 5}}), kOk, true, [=](World& w) { return columnWidth(w, 2) == 30; }},
      // The same size again changes nothing a file keeps.
      {"resize_col", P({{"col", 2}, {"width", 80}}), kOk, false, nullptr,
       [](World& w) { w.store.resizeCol(2, 80); }},
      {"resize_row", P({{"row", 3}, {"height", 1}}), kOk, true,
       [](World& w) { return w.sheet().rows.at(3).height == 18; }},
      {"set_print_settings",
       P({{"settings", {{"orientation", "landscape"}, {"footer", {{"left", "f"}}}, {"unknown", 1}}}}), kOk, true,
       [](World& w) {
         // Giving just the left footer text leaves the default center text in place, and the
         // unknown member is dropped without an error.
         const PageSetup& p = *w.sheet().pageSetup;
         return p.orientation == "landscape" && p.footer.left == "f" && p.footer.center == "Page {page} of {pages}";
       }},
      {"set_print_settings", P({{"settings", Json::object()}}), kOk, false, nullptr,
       [](World& w) { w.store.setPrintSettings(Json::object()); }},
      {"cut", P(Json::object()), kOk, true,
       [](World& w) { return w.store.state().internalClipboard && w.shown("A1") == CellValue(1.0); }},
      {"paste_values", P(Json::object()), kOk, true,
       [](World& w) {
         // D1 receives the 3 that B1 shows, as a plain value without the formula.
         const Cell* c = w.sheet().cells.find(at("D1"));
         return c && !c->hasFormula() && c->value == CellValue(3.0);
       },
       [](World& w) {
         // Copy takes the selection and paste goes to the selection, so the target is selected
         // after the copy.
         w.select("B1");
         w.store.copy();
         w.select("D1");
       }},
      {"paste_format", P(Json::object()), kOk, true,
       [=](World& w) { return styleOf(w, "C3") == Json{{"bold", true}} && w.shown("C3") == CellValue("x"); },
       [](World& w) {
         w.store.applyStyle({{"bold", true}});
         w.store.copy();
         w.select("C3");
       }},
      {"paste_transposed", P(Json::object()), kOk, true,
       [](World& w) { return w.shown("E5") == CellValue(1.0) && w.shown("F5") == CellValue(2.0); },
       [](World& w) {
         // A column of two cells becomes a row of two: A1 lands in E5 and A2 in F5.
         w.select("A1:A2");
         w.store.copy();
         w.select("E5");
       }},
      // Nothing on the clipboard: nothing pasted, marked all the same.
      {"paste_values", P(Json::object()), kOk, true,
       [](World& w) { return w.sheet().cells.size() == 4; }},
      {"can_undo", P(Json::object()), {{"canUndo", true}, {"canRedo", false}}, false},
      {"can_undo", P(Json::object()), {{"canUndo", true}, {"canRedo", true}}, false, nullptr,
       [](World& w) { w.store.undo(); }},
  };
  testing::runMethodCases(cases);
}

// A refusal must have no partial effect, so each case also checks the modified flag, the cell
// count, merges, sizes, page setup and selection.
TEST(CellFormatMethods, RefusalsAndBadParametersAnswerAnErrorAndChangeNothing) {
  struct Case {
    std::string method;
    Json params;
    std::string error;  // a prefix of the error text
    bool protect = false;
  };
  // The page setup case with a valid orientation and a text for scaling must store neither,
  // because the settings are checked in full before the store is called. 2147483648.0 is a whole
  // number but one past the largest index.
  const std::vector<Case> cases = {
      {"set_style", {{"style", {{"bold", true}}}}, "Error: Cannot format cells on a protected sheet", true},
      {"clear_format", Json::object(), "Error: Cannot format cells on a protected sheet", true},
      {"merge_cells", Json::object(), "Error: Cannot format cells on a protected sheet", true},
      {"resize_col", {{"col", 0}, {"width", 99}}, "Error: Cannot resize columns on a protected sheet", true},
      {"resize_row", {{"row", 0}, {"height", 99}}, "Error: Cannot resize rows on a protected sheet", true},
      {"paste_values", Json::object(), "Error: This cell is on a protected sheet", true},
      {"paste_transposed", Json::object(), "Error: This cell is on a protected sheet", true},
      {"paste_format", Json::object(), "Error: Cannot format cells on a protected sheet", true},
      {"get_cell", {{"row", 0}}, "Error: col must be an integer from 0 to 2147483647"},
      {"get_cell", {{"row", 2147483648.0}, {"col", 0}}, "Error: row must be"},
      {"set_selection", {{"row", "1"}, {"col", 0}}, "Error: row must be"},
      {"set_active_sheet", {{"id", 3}}, "Error: id must be a text"},
      {"hide_sheet", Json::object(), "Error: id must be a text"},
      {"set_style", {{"style", "bold"}}, "Error: style must be a style record"},
      {"set_style", Json::object(), "Error: style must be a style record"},
      {"resize_col", {{"col", 0}, {"width", "wide"}}, "Error: width must be a finite number"},
      {"resize_col", {{"col", 0}}, "Error: width must be a finite number"},
      {"resize_row", {{"row", 0}, {"height", std::numeric_limits<double>::infinity()}}, "Error: height must be a finite number"},
      {"set_print_settings", {{"settings", "landscape"}}, "Error: settings must be a page setup record"},
      {"set_print_settings", {{"settings", {{"orientation", "landscape"}, {"scaling", "80"}}}},
       "Error: settings.scaling must be a finite number"},
      {"set_print_settings", {{"settings", {{"footer", {{"left", 3}}}}}}, "Error: settings.footer.left must be"},
      {"set_print_settings", {{"settings", {{"repeatRows", {0}}}}}, "Error: settings.repeatRows must be"},
      {"set_print_settings", {{"settings", {{"printArea", {{"start", {{"row", 0}, {"col", 0}}}}}}}},
       "Error: settings.printArea.end must be"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.method + " " + c.params.dump());
    World w;
    // Something has to be on the clipboard, because a paste with nothing to paste succeeds and the
    // protected paste cases would not be refused.
    w.select("A1:A2");
    w.store.copy();
    w.select("D1:D2");
    // Set last, after the copy and the selections, so that it bears on the tested call alone.
    if (c.protect) w.sheet().protection = Json{{"enabled", true}};
    // Taken just before the call, so the setup's own changes do not count against the limit
    // checked below.
    const uint64_t generation = w.store.state().generation;
    MethodResult r = w.call(c.method, c.params);
    ASSERT_FALSE(r.ok);
    EXPECT_TRUE(r.error.starts_with(c.error)) << r.error;
    EXPECT_FALSE(w.app.isDirty());
    // At most the refusal message was published.
    EXPECT_LE(w.store.state().generation, generation + 1);
    EXPECT_EQ(w.sheet().cells.size(), 4u);
    EXPECT_FALSE(w.sheet().mergedCells);
    EXPECT_TRUE(w.sheet().columns.empty());
    EXPECT_TRUE(w.sheet().rows.empty());
    EXPECT_FALSE(w.sheet().pageSetup);
    EXPECT_EQ(w.store.state().selection.active, (CellAddress{0, 3}));
  }
}

TEST(CellFormatMethods, CutThenPasteTransposedThenUndoRestoresTheSheet) {
  World w;
  w.select("A1:B2");
  // Six rows by six columns take in both the source A1:B2 and the target D4:E5, so one comparison
  // after the undo covers both.
  const Json before = w.call("get_range", {{"startRow", 0}, {"startCol", 0}, {"endRow", 5}, {"endCol", 5}}).value;
  ASSERT_TRUE(w.call("cut").ok);
  ASSERT_TRUE(w.call("set_selection", {{"row", 3}, {"col", 3}}).ok);
  ASSERT_TRUE(w.call("paste_transposed").ok);
  // A cut pastes transposed as a copy: the source stays.
  EXPECT_EQ(w.call("get_range", {{"startRow", 3}, {"startCol", 3}, {"endRow", 4}, {"endCol", 4}}).value,
            Json({{1, 2}, {3, nullptr}}));
  EXPECT_EQ(w.shown("A1"), CellValue(1.0));
  // A single undo has to take back the whole transposed paste.
  ASSERT_TRUE(w.call("undo").ok);
  EXPECT_EQ(w.call("get_range", {{"startRow", 0}, {"startCol", 0}, {"endRow", 5}, {"endCol", 5}}).value, before);
  // The grid shows null for an empty record as well as for none, so the count is what proves that
  // the paste left no records behind.
  EXPECT_EQ(w.sheet().cells.size(), 4u);
  EXPECT_EQ(w.call("can_undo").value, Json({{"canUndo", true}, {"canRedo", true}}));
}

// The asynchronous frame: the answer comes from a later task; a fault in the start answers at once.
TEST(CellFormatMethods, AsynchronousMethodsAnswerLaterThroughTheFrame) {
  // The methods are added to this World's own registry, next to the built-in ones, and use its
  // store and modified flag.
  World w;
  api::Installer in(w.registry, w.store, w.app);
  std::vector<std::function<void()>> later;  // the core loop's queue
  in.addAsync("test_later", api::Dirty::kAlways, [&](const Json& p, api::ApiDone done) {
    // The parameter is read in the start, so a bad one fails at once; the task then carries its
    // own copies of n and done and does not refer to p, which belongs to the call.
    const int32_t n = api::index(p, "n");
    later.push_back([done, n] {
      done(n > 0 ? MethodResult::success(n) : MethodResult::failure("nothing to do"));
    });
  });
  // Queues a success even though the store refuses the change in the start, to show that the
  // refusal is the one reply the caller gets.
  in.addAsync("test_refused", api::Dirty::kAlways, [&](const Json&, api::ApiDone done) {
    w.store.applyStyle({{"bold", true}});
    later.push_back([done] { done(MethodResult::success(1)); });
  });

  std::vector<MethodResult> replies;
  // Goes to the dispatcher directly and collects replies in order of arrival, because a reply may
  // come long after the call has returned.
  auto call = [&](const std::string& method, Json params) {
    dispatchApiMethod(w.registry, method, params, [&](MethodResult r) { replies.push_back(std::move(r)); });
  };
  call("test_later", {{"n", 2}});
  // The start alone neither answers nor marks the workbook; both wait for the queued task.
  EXPECT_TRUE(replies.empty());
  EXPECT_FALSE(w.app.isDirty());
  call("test_later", {{"n", "x"}});  // fails in the start
  ASSERT_EQ(replies.size(), 1u);
  EXPECT_EQ(replies[0].error, "Error: n must be an integer from 0 to 2147483647");
  // Two tasks are queued by now, for 2 and for 0; the call with "x" failed before it queued
  // anything, so its reply came first.
  call("test_later", {{"n", 0}});
  for (auto& task : later) task();
  // Without this the two finished tasks would run again in the last loop and call done a second
  // time.
  later.clear();
  ASSERT_EQ(replies.size(), 3u);
  EXPECT_EQ(replies[1].value, 2);
  EXPECT_EQ(replies[2].error, "Error: nothing to do");
  EXPECT_TRUE(w.app.isDirty());

  // Clears the mark left by the successful call, so the final check speaks for the refused one
  // alone.
  w.app.setDirty(false);
  w.sheet().protection = Json{{"enabled", true}};
  call("test_refused", Json::object());
  ASSERT_EQ(replies.size(), 4u);
  EXPECT_EQ(replies[3].error, "Error: Cannot format cells on a protected sheet");
  for (auto& task : later) task();  // the late answer is dropped
  EXPECT_EQ(replies.size(), 4u);
  EXPECT_FALSE(w.app.isDirty());
}

}  // namespace
}  // namespace vg
