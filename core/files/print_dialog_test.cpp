/*
 * Tests the print dialog's functions directly, then the channel methods built on them. The direct
 * tests follow the dialog's life: a stored page setup becomes a dialog state, the state gives an
 * estimate, and "Print" turns it into a page setup and a print area. Most are tables of cases
 * whose functions change a known starting value, so a case names just its differences. The channel
 * tests share a fixture with a store, scripted dialogs and a fixed clock, and pass the state
 * through JSON as the page would.
 */
#include "core/files/print_dialog.h"

#include <gtest/gtest.h>

#include "core/app/app_state.h"
#include "core/app/file_test_fakes.h"
#include "core/app/memory_key_value_store.h"
#include "core/store/store_test_fixture.h"
#include "core/support/method_registry.h"
#include "core/support/zone_test_support.h"

namespace vg {
namespace {

using testing::at;

// One filled cell is enough to set the data range, which runs from A1 to it: "E20" gives A1:E20,
// 20 rows by 5 columns, though the other cells are empty.
Sheet sheetUpTo(std::string_view a1) {
  Sheet s = createSheet("s1", "Data");
  s.cells.set(at(a1), Cell(CellValue(1)));
  return s;
}

// The default selection has no ranges and its active cell is A1, so states opened here carry the
// custom range "A1:A1".
PrintDialogState openedOn(const Sheet& s) { return initialPrintDialogState(s, Selection{}); }

// Each case edits a default stored setup and, in parallel, the state expected from it. Starting
// both from defaults means that a stored value leaking into an unrelated member of the state also
// fails the comparison.
TEST(PrintDialogTest, OpensFromTheStoredSetup) {
  struct Case {
    const char* name;
    std::function<void(PageSetup&)> stored;
    std::function<void(PrintDialogState&)> expected;  // changes from the state of a sheet without setup
  };
  const std::vector<Case> cases = {
      {"narrow margins",
       [](PageSetup& p) { p.marginTop = p.marginBottom = 0.5, p.marginLeft = p.marginRight = 0.25; },
       [](PrintDialogState& s) {
         s.marginTop = s.marginBottom = 0.5, s.marginLeft = s.marginRight = 0.25;
         s.marginPreset = "narrow";
       }},
      {"wide margins", [](PageSetup& p) { p.marginTop = p.marginBottom = p.marginLeft = p.marginRight = 1; },
       [](PrintDialogState& s) {
         s.marginTop = s.marginBottom = s.marginLeft = s.marginRight = 1;
         s.marginPreset = "wide";
       }},
      {"margins of no preset",
       [](PageSetup& p) { p.marginTop = p.marginBottom = p.marginLeft = p.marginRight = 0.5; },
       [](PrintDialogState& s) {
         // 0.5 matches the narrow preset at top and bottom but not at the sides, where narrow has
         // 0.25. A preset is recognised by its four margins together.
         s.marginTop = s.marginBottom = s.marginLeft = s.marginRight = 0.5;
         s.marginPreset = "custom";
       }},
      {"numbered footer", [](PageSetup& p) { p.footerText = "Page {page} of {pages}"; },
       [](PrintDialogState& s) {
         // The page number text is recognised and selects its own kind, yet the text is also kept
         // as the custom text.
         s.footerOn = true;
         s.footerContent = "pageNumber";
         s.footerCustomText = "Page {page} of {pages}";
       }},
      {"footer and header texts",
       [](PageSetup& p) { p.footerText = "Confidential", p.headerText = "12/17/2026"; },
       [](PrintDialogState& s) {
         // A stored date is plain text by now, so it opens as "custom" and not as "date".
         s.footerOn = s.headerOn = true;
         s.footerContent = s.headerContent = "custom";
         s.footerCustomText = "Confidential";
         s.headerCustomText = "12/17/2026";
       }},
      {"fit to width, landscape legal, no grid lines",
       [](PageSetup& p) {
         p.fitToWidth = true, p.scaling = 70, p.paperSize = "legal", p.orientation = "landscape";
         p.printGridlines = p.printRowColHeaders = false;
       },
       [](PrintDialogState& s) {
         // The stored flag does not tell which fit mode set it, so it opens as "fitColumns". The
         // percent of 70 is still carried over.
         s.scaleMode = "fitColumns", s.scalePercent = 70, s.paper = "legal", s.orientation = "landscape";
         s.gridlines = s.rowColHeaders = false;
       }},
  };
  PrintDialogState plain;
  plain.customRange = "A1:A1";
  EXPECT_EQ(openedOn(sheetUpTo("A1")), plain);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Sheet s = sheetUpTo("A1");
    // The optional must hold a value before c.stored dereferences it. A default setup is also
    // expected to open just like no setup, since the expected state starts from plain.
    s.pageSetup = PageSetup{};
    c.stored(*s.pageSetup);
    PrintDialogState expected = plain;
    c.expected(expected);
    EXPECT_EQ(openedOn(s), expected);
  }
}

// With no ranges the text falls back to the active cell, row 2 and column 2 counted from zero,
// hence C3. With several, the first one counts, and its corners may come in either order: {8, 3}
// to {1, 1} gives B2:D9.
TEST(PrintDialogTest, SelectionText) {
  EXPECT_EQ(printSelectionText(Selection{{2, 2}, {}}), "C3:C3");
  EXPECT_EQ(printSelectionText(Selection{{0, 0}, {CellRange{{8, 3}, {1, 1}}, CellRange{{0, 0}, {0, 0}}}}),
            "B2:D9");
}

TEST(PrintDialogTest, Estimate) {
  struct Case {
    const char* name;
    std::string lastCell;
    std::function<void(Sheet&, PrintDialogState&)> change;
    std::array<std::string, 4> lines;
  };
  // Sizes convert at 96 px to the inch, with defaults of 80 px a column and 24 px a row. J100 is
  // 800 px or 8.33 in wide and 2400 px or 25 in tall; on 7.10 by 9.50 in that rounds up to 2 by 3
  // pages. At 50 percent on landscape A4, 4.17 by 12.5 in needs 1 by 2. For the far row, 1,000,000
  // x 24 / 96 = 250,000 in, and dividing by 9.5 gives 26,316 after rounding up.
  const std::vector<Case> cases = {
      {"E20 on Letter",
       "E20",
       [](Sheet&, PrintDialogState&) {},
       {"Page size: 8.50\" x 11.00\" (portrait)", "Printable area: 7.10\" x 9.50\"",
        "Data range: A1:E20 (20 rows, 5 cols)", "Estimated: 1 page (1 wide x 1 tall)"}},
      {"plural, from stored sizes and hidden rows",
       "J100",
       [](Sheet& s, PrintDialogState&) {
         s.columns[0].width = 240;                           // 9 x 80 + 240 = 960 px = 10 in: 2 wide
         s.columns[3].width = 0;                             // counts as 80
         s.rows[5].height = 264;                             // hidden, so it adds nothing
         // Row 500 lies below the last used row, so it must not be subtracted: 100 less the four
         // hidden rows inside the range leaves 96.
         s.hiddenRows = std::set<int32_t>{5, 6, 7, 8, 500};  // 96 rows shown: 2304 px = 24 in: 3 tall
       },
       {"Page size: 8.50\" x 11.00\" (portrait)", "Printable area: 7.10\" x 9.50\"",
        "Data range: A1:J100 (100 rows, 10 cols)", "Estimated: 6 pages (2 wide x 3 tall)"}},
      {"landscape A4 at 50 percent",
       "J100",
       [](Sheet&, PrintDialogState& d) { d.paper = "a4", d.orientation = "landscape", d.scalePercent = 50; },
       {"Page size: 11.69\" x 8.27\" (landscape)", "Printable area: 10.29\" x 6.77\"",
        "Data range: A1:J100 (100 rows, 10 cols)", "Estimated: 2 pages (1 wide x 2 tall)"}},
      {"fit modes ignore the percent",
       "J100",
       [](Sheet&, PrintDialogState& d) { d.scaleMode = "fitPage", d.scalePercent = 10; },
       {"Page size: 8.50\" x 11.00\" (portrait)", "Printable area: 7.10\" x 9.50\"",
        "Data range: A1:J100 (100 rows, 10 cols)", "Estimated: 6 pages (2 wide x 3 tall)"}},
      {"unknown paper estimates as Letter",
       "E20",
       [](Sheet&, PrintDialogState& d) { d.paper = "folio"; },
       {"Page size: 8.50\" x 11.00\" (portrait)", "Printable area: 7.10\" x 9.50\"",
        "Data range: A1:E20 (20 rows, 5 cols)", "Estimated: 1 page (1 wide x 1 tall)"}},
      {"margins past the paper give one page",
       "E20",
       [](Sheet&, PrintDialogState& d) { d.marginLeft = 5, d.marginRight = 4, d.marginTop = 11; },
       {"Page size: 8.50\" x 11.00\" (portrait)", "Printable area: -0.50\" x -0.75\"",
        "Data range: A1:E20 (20 rows, 5 cols)", "Estimated: 1 page (1 wide x 1 tall)"}},
      {"a far row",
       "B1000000",
       [](Sheet&, PrintDialogState&) {},
       {"Page size: 8.50\" x 11.00\" (portrait)", "Printable area: 7.10\" x 9.50\"",
        "Data range: A1:B1000000 (1000000 rows, 2 cols)", "Estimated: 26316 pages (1 wide x 26316 tall)"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Sheet s = sheetUpTo(c.lastCell);
    PrintDialogState d = openedOn(s);
    // The state is opened before the change, so edits to the sheet's sizes and hidden rows reach
    // the result through estimatePrint alone.
    c.change(s, d);
    EXPECT_EQ(estimatePrint(s, d).lines, c.lines);
  }
}

TEST(PrintDialogTest, CustomRangeParsing) {
  struct Case {
    std::string text;
    std::optional<PrintArea> area;
  };
  // Results are zero-based, as first row, first column, last row, last column. "zz" is 26 x 26 +
  // 26 = 702, so index 701, and row 1048576 becomes 1048575. The twenty-digit row must be
  // rejected, not wrapped round into a valid number.
  const std::vector<Case> cases = {
      {"b2:a1", PrintArea{0, 0, 1, 1}},
      {"  C3:zz1048576 ", PrintArea{2, 2, 1048575, 701}},
      {"A1", std::nullopt},
      {"$A$1:B2", std::nullopt},
      {"Sheet1!A1:B2", std::nullopt},
      {"AAAA1:B2", std::nullopt},
      {"A1:B1048577", std::nullopt},
      {"A0:B2", std::nullopt},
      {"A1:B99999999999999999999", std::nullopt},
      {"A1:B2:C3", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(parsePrintRange(c.text), c.area) << c.text;
}

// Fit modes drop the dialog's percent: the 50 in those cases does not reach the setup. "fitPage"
// and "fitColumns" store the same flag, and "fitRows" stores nothing of its own, so reopening the
// dialog cannot bring back the exact choice.
TEST(PrintDialogTest, PrintBuildsTheWholeSetup) {
  struct Case {
    const char* name;
    std::function<void(PrintDialogState&)> change;
    std::function<void(PageSetup&)> expected;  // changes from the setup of an untouched dialog
  };
  const std::vector<Case> cases = {
      {"fit to page", [](PrintDialogState& d) { d.scaleMode = "fitPage", d.scalePercent = 50; },
       [](PageSetup& p) { p.fitToWidth = true; }},
      {"fit all columns stores the same",
       [](PrintDialogState& d) { d.scaleMode = "fitColumns", d.scalePercent = 50; },
       [](PageSetup& p) { p.fitToWidth = true; }},
      {"fit all rows prints as 100 percent",
       [](PrintDialogState& d) { d.scaleMode = "fitRows", d.scalePercent = 50; }, [](PageSetup&) {}},
      {"custom percent, clamped", [](PrintDialogState& d) { d.scalePercent = 1000; },
       [](PageSetup& p) { p.scaling = 400; }},
      {"header and footer kinds",
       [](PrintDialogState& d) {
         // The date is written as the text passed in for today, while the page number stays a
         // template with placeholders.
         d.headerOn = d.footerOn = true;
         d.headerContent = "date", d.footerContent = "pageNumber";
       },
       [](PageSetup& p) { p.headerText = "12/17/2026", p.footerText = "Page {page} of {pages}"; }},
      {"sheet name and custom text",
       [](PrintDialogState& d) {
         d.headerOn = d.footerOn = true;
         d.headerContent = "sheetName", d.footerContent = "custom", d.footerCustomText = "Draft";
       },
       [](PageSetup& p) { p.headerText = "Data", p.footerText = "Draft"; }},
      {"texts switched off are empty",
       [](PrintDialogState& d) { d.headerContent = "custom", d.headerCustomText = "unused"; },
       [](PageSetup&) {}},
  };
  PageSetup base;
  // An untouched dialog yields a default setup except for this member, which comes out empty.
  base.footer = {};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PrintDialogState d;
    c.change(d);
    PageSetup expected = base;
    c.expected(expected);
    EXPECT_EQ(pageSetupFromDialog(d, "Data", "12/17/2026"), expected);
  }
}

// No area is the answer for "all", for "selection" with nothing selected, and for a custom range
// that does not parse. So the active cell is no fallback here, unlike in printSelectionText, and
// neither is the current selection when the custom text is junk.
TEST(PrintDialogTest, PrintArea) {
  const Selection none{{3, 3}, {}};
  const Selection some{{0, 0}, {CellRange{{5, 2}, {1, 0}}}};
  PrintDialogState d;
  EXPECT_EQ(printAreaFromDialog(d, some), std::nullopt);
  d.printWhat = "selection";
  EXPECT_EQ(printAreaFromDialog(d, some), (PrintArea{1, 0, 5, 2}));
  EXPECT_EQ(printAreaFromDialog(d, none), std::nullopt);
  d.printWhat = "custom";
  d.customRange = "junk";
  EXPECT_EQ(printAreaFromDialog(d, some), std::nullopt);
}

TEST(PrintDialogTest, LocaleShortDate) {
  for (const char* tz : {"UTC", "America/New_York"}) {
    // Noon UTC is 07:00 in New York, so both zones agree on the 17th. Before 05:00 UTC New York
    // would still be on the 16th.
    ZoneScope zone(tz);
    // 2026-12-17T12:00:00Z
    const double noon = 1'797'508'800'000;
    EXPECT_EQ(localeShortDate(noon, "en_US"), "12/17/2026") << tz;
    EXPECT_EQ(localeShortDate(noon, "de_DE"), "17.12.2026") << tz;
  }
}

TEST(PrintDialogTest, StateSurvivesTheChannelAndBadMembersFallBack) {
  PrintDialogState d;
  // These values all differ from the defaults, so a member lost on the way out or back would
  // return as its default and break the equality.
  d.paper = "a3", d.marginTop = 0.3, d.marginPreset = "custom", d.footerOn = true, d.scalePercent = 250;
  EXPECT_EQ(printDialogStateFromJson(printDialogStateToJson(d)), d);
  const PrintDialogState bad = printDialogStateFromJson(Json{{"paper", 5},
                                                             {"marginTop", "abc"},
                                                             {"scalePercent", "x"},
                                                             {"headerOn", "yes"},
                                                             {"marginLeft", nullptr}});
  EXPECT_EQ(bad.paper, "letter");
  // Margins that are not numbers, whether text or null, read as 0 and not as the default 0.75. The
  // percent instead falls back to 100.
  EXPECT_EQ(bad.marginTop, 0);
  EXPECT_EQ(bad.marginLeft, 0);
  EXPECT_EQ(bad.scalePercent, 100);
  EXPECT_FALSE(bad.headerOn);
  // A number below the range is raised to the lower limit of 10, not replaced by the default 100.
  EXPECT_EQ(printDialogStateFromJson(Json{{"scalePercent", 5}}).scalePercent, 10);
}

// Members are destroyed in reverse order of declaration, so the registry, whose methods refer to
// the app, the dialogs and the log, goes first, and the key-value store outlives the app attached
// to it.
class PrintMethodsTest : public testing::StoreFixture {
 protected:
  PrintMethodsTest() {
    app.attach(&kv, nullptr);
    installPrintMethods(
        registry, store, app, dialogs, [this](const std::string& line) { log.push_back(line); },
        [] { return 1'797'508'800'000.0; });
  }
  // Starts from a failure, so a method that does not reply before registry.call returns fails the
  // test instead of passing unnoticed. The callback writes to a local by reference, so a later
  // reply would be invalid. The checks are EXPECT because ASSERT cannot be used in a function that
  // returns a value.
  Json call(std::string_view name, const Json& params = Json::object()) {
    MethodResult out = MethodResult::failure("no reply");
    EXPECT_TRUE(registry.call(name, params, [&](MethodResult r) { out = std::move(r); })) << name;
    EXPECT_TRUE(out.ok) << out.error;
    return out.takeValue();
  }
  MemoryKeyValueStore kv;
  AppState app;
  testing::ScriptedDialogs dialogs;
  std::vector<std::string> log;
  MethodRegistry registry;
};

// Walks through one whole session. The selection has to be made before printDialogInit, which
// reports it, and the state it answers is edited and sent back whole, as text keys in JSON.
TEST_F(PrintMethodsTest, PrintStoresTheSetupClosesTheDialogAndAnswersTheDocument) {
  type("C5", "x");
  select("B2:C3");
  app.toggle("togglePageSetup");
  const Json opened = call("printDialogInit");
  EXPECT_EQ(opened["selectionText"], "B2:C3");
  EXPECT_EQ(opened["papers"].size(), paperSizes.size());
  EXPECT_EQ(opened["estimate"][2], "Data range: A1:C5 (5 rows, 3 cols)");
  Json state = opened["state"];
  state["marginPreset"] = "narrow";
  state["printWhat"] = "selection";
  state["headerOn"] = true;
  state["headerContent"] = "date";
  EXPECT_EQ(call("printDialogEstimate", {{"state", state}})["estimate"][3],
            "Estimated: 1 page (1 wide x 1 tall)");

  const Json printed = call("printDialogPrint", {{"state", state}});
  const std::string doc = printed["document"].get<std::string>();
  // The selection B2:C3 starts at column B, so a heading for B without one for A shows that the
  // document holds the chosen area and not the data range from A1.
  EXPECT_NE(doc.find(">B</th>"), std::string::npos);
  EXPECT_EQ(doc.find(">A</th>"), std::string::npos);
  EXPECT_FALSE(app.flag("showPageSetup"));
  // ASSERT stops the test here if no setup was stored, because the next line dereferences it.
  ASSERT_TRUE(sheet().pageSetup);
  EXPECT_FALSE(sheet().pageSetup->headerText.empty());
  // The date was stored as finished text, so the reopened dialog can show it only as custom text.
  EXPECT_EQ(call("printDialogInit")["state"]["headerContent"], "custom");
}

// An empty sheet answers null quietly: the final check covers these first two calls too, so no
// dialog may appear. With B2 filled, the printed block still begins at row 1, whose heading is
// looked for.
TEST_F(PrintMethodsTest, RibbonPrintAndPdf) {
  EXPECT_EQ(call("printSheet")["document"], nullptr);
  EXPECT_EQ(call("exportPDF")["document"], nullptr);
  type("B2", "7");
  const std::string printed =
      call("printSheet", {{"sheetId", sheet().id}, {"name", sheet().name}})["document"];
  EXPECT_NE(printed.find("<td class=\"rh\" style=\"height:24px;\">1</td>"), std::string::npos);
  const std::string pdf = call("exportPDF")["document"];
  EXPECT_NE(pdf.find("Vellumgrid PDF"), std::string::npos);
  EXPECT_NE(pdf.find("counter(pages)"), std::string::npos);
  EXPECT_TRUE(dialogs.asked.empty());
}

TEST_F(PrintMethodsTest, TooLargeABlockIsRefusedWithAWarning) {
  type("A1", "near");
  // Two cells suffice, since the limit applies to the block they span and not to filled cells:
  // about 2000 by 600, or 1.2 million.
  store.setCellValue(2000, 600, "far");
  EXPECT_EQ(call("printSheet")["document"], nullptr);
  EXPECT_EQ(call("exportPDF")["document"], nullptr);
  // Each refused call warns once. ASSERT guards the indexing below.
  ASSERT_EQ(dialogs.asked.size(), 2u);
  EXPECT_EQ(
      dialogs.asked[0].second,
      "warning Print cancelled: This sheet is too large to print (over 1,000,000 cells). Set a print area to "
      "print part of it.");
}

}  // namespace
}  // namespace vg
