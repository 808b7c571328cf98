/*
 * Checks how a sheet is cut into printed pages and how those pages become HTML. The tests build
 * small sheets with `filled`, pass setup changes as JSON, and compare bands, scale or markup with
 * values worked out from the paper size, the margins and the default cell of 96 by 24 px. The
 * bands come first, since their row and column products are the pages that the HTML tests then
 * render. One test replaces fixed numbers with a plain row-by-row walk as its reference.
 */
#include "core/files/print_paginator.h"

#include <gtest/gtest.h>

#include <regex>

#include "core/files/print_dialog.h"
#include "core/model/addressing.h"
#include "core/model/layout_offsets.h"

namespace vg {
namespace {

// Rows and columns are zero-based and must not be negative, as the casts would turn -1 into a huge
// unsigned index.
PackedKey at(int32_t row, int32_t col) { return packKey(static_cast<uint32_t>(row), static_cast<uint32_t>(col)); }

// A sheet with a text in every cell of rows x cols.
Sheet filled(int32_t rows, int32_t cols, std::string name = "Data") {
  Sheet s = createSheet("s1", std::move(name));
  // Each text is the cell's own address, so row 0, column 7 holds "H1" and the HTML tests can tell
  // cells apart by their text.
  for (int32_t r = 0; r < rows; ++r)
    for (int32_t c = 0; c < cols; ++c) s.cells.set(at(r, c), Cell(CellValue(columnToLetters(c) + std::to_string(r + 1))));
  return s;
}

const std::vector<CellStyle> noStyles;

// Gives the nested braces of the case tables a definite type: each inner pair is one band, first
// and last index.
std::vector<PrintBand> bands(std::initializer_list<PrintBand> list) { return list; }

// Returns the first capture group of each match, in text order. The pattern needs a group; without
// one each entry would be an empty string.
std::vector<std::string> all(const std::string& text, const std::string& pattern) {
  std::vector<std::string> out;
  // The regex is a named local because the iterators keep a pointer to it while they walk the
  // text.
  const std::regex re(pattern);
  for (auto it = std::sregex_iterator(text.begin(), text.end(), re); it != std::sregex_iterator(); ++it)
    out.push_back((*it)[1].str());
  return out;
}

// Bands are inclusive pairs of zero-based indexes. Landscape Letter leaves 11 - 1.4 = 9.6 in, or
// 921.6 px, for nine columns, and 8.5 - 1.5 - 0.4 = 6.6 in, or 633.6 px, for 26 rows. At scaling
// 50 a page holds 873.6 / 12 = 72 rows and 681.6 / 48 = 14 columns.
TEST(PrintPaginatorTest, Pagination) {
  struct Case {
    const char* name;
    std::function<Sheet()> sheet;
    Json override;
    std::vector<PrintBand> rowBands, colBands;
  };
  // Letter portrait, default margins: 681.6 px wide (seven 96 px columns), 873.6 px tall with the
  // default footer (36 rows of 24 px).
  const std::vector<Case> cases = {
      {"empty sheet: one page holding A1", [] { return createSheet("s1", "Data"); }, Json(), bands({{0, 0}}),
       bands({{0, 0}})},
      {"default setup: 36 rows fit, the 37th starts page 2", [] { return filled(80, 1); }, Json(),
       bands({{0, 35}, {36, 71}, {72, 79}}), bands({{0, 0}})},
      {"no header or footer: 9.5 in hold 38 rows",
       [] {
         Sheet s = filled(40, 1);
         s.pageSetup = defaultPageSetup;
         // Without the footer its 0.4 in return to the rows: 9.5 x 96 = 912 px is exactly 38 x 24,
         // so a band may fill the page to the last pixel.
         s.pageSetup->footer = {};
         return s;
       },
       Json(), bands({{0, 37}, {38, 39}}), bands({{0, 0}})},
      {"seven columns per band", [] { return filled(1, 15); }, Json(), bands({{0, 0}}),
       bands({{0, 6}, {7, 13}, {14, 14}})},
      {"landscape: 9.6 in wide, 6.6 in tall", [] { return filled(40, 15); }, Json{{"orientation", "landscape"}},
       bands({{0, 25}, {26, 39}}), bands({{0, 8}, {9, 14}})},
      {"manual break at row 10 starts a page at row 11; one at the first row does nothing",
       [] {
         Sheet s = filled(20, 1);
         // A break is the index of the row that opens the new page, so 10 closes the first band at
         // 9. Index 0 has nothing before it to close.
         s.pageBreaks = PageBreaks{{0, 10}, {}};
         return s;
       },
       Json(), bands({{0, 9}, {10, 19}}), bands({{0, 0}})},
      {"break on a hidden row does nothing; hidden rows take no room",
       [] {
         Sheet s = filled(45, 1);
         // Six rows are hidden, so the 36 that fit reach index 41 instead of 35.
         s.hiddenRows = std::set<int32_t>{5, 6, 7, 8, 9, 10};
         s.pageBreaks = PageBreaks{{7}, {}};
         return s;
       },
       Json(), bands({{0, 41}, {42, 44}}), bands({{0, 0}})},
      {"a row taller than the page gets a page of its own",
       [] {
         Sheet s = filled(5, 1);
         // 48 + 2000 px do not fit, so row 2 opens a band, and row 3 cannot join it. An oversized
         // row still gets placed, not dropped.
         s.rows[2].height = 2000;
         return s;
       },
       Json(), bands({{0, 1}, {2, 2}, {3, 4}}), bands({{0, 0}})},
      {"a column wider than the page is a band of its own",
       [] {
         Sheet s = filled(1, 3);
         s.columns[1].width = 900;
         return s;
       },
       Json(), bands({{0, 0}}), bands({{0, 0}, {1, 1}, {2, 2}})},
      {"repeatRows [0, 0] of 30 px: later bands have 30 px less",
       [] {
         Sheet s = filled(100, 1);
         s.rows[0].height = 30;
         s.pageSetup = defaultPageSetup;
         s.pageSetup->repeatRows = IndexSpan{0, 0};
         return s;
       },
       // 873.6: 30 + 35 x 24 = 870 on page 1; then 843.6 holds 35 rows.
       Json(), bands({{0, 35}, {36, 70}, {71, 99}}), bands({{0, 0}})},
      {"margins past the paper: every row and column its own page", [] { return filled(3, 2); },
       Json{{"marginLeft", 5}, {"marginRight", 5}, {"marginTop", 6}, {"marginBottom", 6}},
       bands({{0, 0}, {1, 1}, {2, 2}}), bands({{0, 0}, {1, 1}})},
      {"scaling 50 halves the rows and columns", [] { return filled(80, 15); }, Json{{"scaling", 50}},
       bands({{0, 71}, {72, 79}}), bands({{0, 13}, {14, 14}})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Sheet sheet = c.sheet();
    const PrintPaginator p(sheet, noStyles, sheet.name, c.override);
    const PaginationResult r = p.paginate();
    EXPECT_EQ(r.rowBands, c.rowBands);
    EXPECT_EQ(r.colBands, c.colBands);
    // Every row band meets every column band: the landscape case has 2 x 2 = 4 pages.
    EXPECT_EQ(r.totalPages, static_cast<int64_t>(c.rowBands.size() * c.colBands.size()));
    // The breaks the bands imply are the starts of every band after the first.
    const auto breaks = p.computeAutoBreaks();
    // Bands opened by a manual break count too: in the case with breaks at 0 and 10 the expected
    // row breaks are just 10.
    std::vector<int32_t> rowStarts, colStarts;
    for (std::size_t i = 1; i < r.rowBands.size(); ++i) rowStarts.push_back(r.rowBands[i].first);
    for (std::size_t i = 1; i < r.colBands.size(); ++i) colStarts.push_back(r.colBands[i].first);
    EXPECT_EQ(breaks.rowBreaks, rowStarts);
    EXPECT_EQ(breaks.colBreaks, colStarts);
  }
}

// The loop below visits each row and serves as the reference for computeRowBands, whose result
// must match it band for band.
TEST(PrintPaginatorTest, RunsAgreeWithWalkingOneByOne) {
  // A mix of stored sizes, hidden rows and breaks inside long default runs.
  Sheet s = filled(1, 1);
  s.cells.set(at(4999, 0), Cell(CellValue(1.0)));
  for (int32_t r = 100; r < 5000; r += 97) s.rows[r].height = 10 + r % 50;
  s.hiddenRows = std::set<int32_t>{};
  for (int32_t r = 300; r < 5000; r += 211) s.hiddenRows->insert(r);
  // Kept in ascending order, as the binary search below needs. The neighbours 250 and 251 force a
  // band that holds row 250 alone.
  s.pageBreaks = PageBreaks{{250, 251, 1000, 4321}, {}};
  const PrintPaginator p(s, noStyles, "Data", Json{{"scaling", 73}});
  // Only the row heights are scaled, not the room on the page: at 73 percent a default row takes
  // 17.52 px of the 873.6.
  const double scale = p.computeScale(), avail = p.printablePx().height;
  std::vector<PrintBand> expected;
  int32_t start = 0;
  double running = 0;
  bool empty = true;
  for (int32_t r = 0; r <= 4999; ++r) {
    // Skipped before the break test, so a break on a hidden row has no effect. Hidden rows just
    // ahead of a new band fall to the band before it, which ends at r - 1.
    if (s.hiddenRows->contains(r)) continue;
    const double h = getRowHeight(s, r) * scale;
    const bool brk = std::binary_search(s.pageBreaks->rows.begin(), s.pageBreaks->rows.end(), r) && r > 0;
    // The first visible row is taken without a size test, so a row taller than the page cannot
    // produce an empty band.
    if (empty) {
      start = r;
      running = h;
      empty = false;
    } else if (running + h > avail || brk) {
      expected.emplace_back(start, r - 1);
      start = r;
      running = h;
    } else {
      running += h;
    }
  }
  // The loop closes a band only when the next one opens, so the last is still open here.
  expected.emplace_back(start, 4999);
  EXPECT_EQ(p.computeRowBands(0, 4999, scale), expected);
}

TEST(PrintPaginatorTest, PagesNumberAcrossThenDown) {
  const Sheet sheet = filled(40, 15);  // 3 column bands, 2 row bands
  const PaginationResult r = PrintPaginator(sheet, noStyles, "Data").paginate();
  ASSERT_EQ(r.pagesWide, 3);
  ASSERT_EQ(r.pagesTall, 2);
  std::vector<std::pair<int32_t, int32_t>> starts;
  for (const PrintPage& page : r.pages()) starts.emplace_back(page.startRow, page.startCol);
  // Page 2 lies to the right of page 1, and the second row band starts at page 4.
  EXPECT_EQ(starts, (std::vector<std::pair<int32_t, int32_t>>{{0, 0}, {0, 7}, {0, 14}, {36, 0}, {36, 7}, {36, 14}}));
  EXPECT_EQ(r.page(0).pageNumber, 1);
  // A number past the end yields the last page, here 3 x 2 = 6.
  EXPECT_EQ(r.page(99).pageNumber, 6);
}

TEST(PrintPaginatorTest, Scale) {
  struct Case {
    const char* name;
    int32_t rows, cols;
    Json override;
    std::function<bool(double)> holds;
  };
  // Twenty columns are 1920 px wide, so fitting them into 681.6 gives 0.355. Two columns and two
  // rows could grow by 681.6 / 192 = 3.55 across and 18.2 down; the smaller factor decides, hence
  // more than 3.
  const std::vector<Case> cases = {
      {"fit 1 x 1 enlarges a small sheet", 2, 2, Json{{"fitToPagesWide", 1}, {"fitToPagesTall", 1}},
       [](double s) { return s > 3; }},
      {"fit wide alone never enlarges", 2, 2, Json{{"fitToPagesWide", 1}}, [](double s) { return s == 1; }},
      {"fit wide alone shrinks a wide sheet", 1, 20, Json{{"fitToPagesWide", 1}},
       [](double s) { return std::abs(s - 681.6 / 1920) < 1e-9; }},
      {"fit to width at 50 keeps 50 on a narrow sheet", 2, 2, Json{{"fitToWidth", true}, {"scaling", 50}},
       [](double s) { return s == 0.5; }},
      {"fit to width shrinks a wide sheet", 1, 20, Json{{"fitToWidth", true}},
       [](double s) { return std::abs(s - 681.6 / 1920) < 1e-9; }},
      {"scaling is not clamped", 1, 1, Json{{"scaling", 1000}}, [](double s) { return s == 10; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Sheet sheet = filled(c.rows, c.cols);
    const double scale = PrintPaginator(sheet, noStyles, "Data", c.override).computeScale();
    EXPECT_TRUE(c.holds(scale)) << scale;
  }
}

TEST(PrintPaginatorTest, HeaderAndFooterTexts) {
  const Sheet sheet = filled(80, 1, "Budget");
  PrintPaginator p(sheet, noStyles, "Budget", Json{{"headerText", "{sheet} on {date}"}});
  // A fixed date, set before any page is rendered, keeps the expected text the same on every day
  // the test runs.
  p.today = [] { return std::string("12/17/2026"); };
  const PaginationResult r = p.paginate();
  ASSERT_EQ(r.totalPages, 3);
  // The header bar takes 0.4 in too: 873.6 - 38.4 = 835.2 px hold 34 rows.
  EXPECT_EQ(r.rowBands.front(), PrintBand(0, 33));
  const PaginationResult r2 = PrintPaginator(sheet, noStyles, "Budget").paginate();
  // The result comes from a different paginator: a page can be rendered by any paginator over the
  // same sheet and setup.
  const std::string page2 = PrintPaginator(sheet, noStyles, "Budget").generatePageHtml(r2, r2.page(2));
  EXPECT_NE(page2.find("<span class=\"hf-center\">Page 2 of 3</span>"), std::string::npos);
  for (int64_t n = 1; n <= r.totalPages; ++n)
    EXPECT_NE(p.generatePageHtml(r, r.page(n)).find("<span class=\"hf-center\">Budget on 12/17/2026</span>"),
              std::string::npos);
  // Both uses of {page} are replaced, not just the first.
  EXPECT_EQ(p.resolveHFText("{page}/{pages} {page}", 2, 9), "2/9 2");
}

TEST(PrintPaginatorTest, DateFromTheLocale) {
  setenv("TZ", "UTC", 1);
  // Makes the C library read the changed TZ. The timestamp below is midnight UTC exactly, so a
  // zone west of it would give the 16th.
  tzset();
  EXPECT_EQ(localeShortDate(1'797'465'600'000.0, "en_US"), "12/17/2026");
  const Sheet sheet = filled(1, 1, "Budget");
  const PrintPaginator p(sheet, noStyles, "Budget");
  EXPECT_EQ(p.resolveHFText("{date}", 1, 1), p.today());
  EXPECT_FALSE(p.today().empty());
}

TEST(PrintPaginatorTest, PageHtmlRepeatsTitlesAndEscapes) {
  Sheet sheet = filled(40, 15);
  // Row 36 and column 8 fall on page 5, so the markup in this text has to appear there in escaped
  // form.
  sheet.cells.set(at(36, 8), Cell(CellValue(std::string("<b>&"))));
  sheet.rows[0].height = 30;
  sheet.pageSetup = defaultPageSetup;
  sheet.pageSetup->repeatRows = IndexSpan{0, 0};
  sheet.pageSetup->repeatCols = IndexSpan{0, 0};
  const PrintPaginator p(sheet, noStyles, "Data");
  const PaginationResult r = p.paginate();
  ASSERT_EQ(r.pagesWide, 3);
  // Page 5: second row band, second column band (H..N).
  const std::string html = p.generatePageHtml(r, r.page(5));
  // The repeated column A comes first, followed by the band's own H to N.
  EXPECT_EQ(all(html, R"(<th style="[^"]*">([A-Z]+)</th>)"),
            (std::vector<std::string>{"A", "H", "I", "J", "K", "L", "M", "N"}));
  const auto rows = all(html, R"(<td class="rh"[^>]*>(\d+)</td>)");
  ASSERT_FALSE(rows.empty());
  EXPECT_EQ(rows.front(), "1");
  // The repeated row 1 is followed straight away by row 37, the first of the band.
  EXPECT_EQ(rows[1], std::to_string(r.page(5).startRow + 1));
  // Every row begins with column A's cell after its number.
  EXPECT_NE(html.find(">1</td><td style=\"width:96px;\">A1</td><td style=\"width:96px;\">H1</td>"),
            std::string::npos);
  EXPECT_NE(html.find("&lt;b&gt;&amp;"), std::string::npos);
  EXPECT_EQ(html.find("<b>&"), std::string::npos);
  // Pages of the first band repeat nothing.
  const std::string first = p.generatePageHtml(r, r.page(2));
  EXPECT_EQ(all(first, R"(<td class="rh"[^>]*>(\d+)</td>)").front(), "1");
  // If the first band repeated its titles, the second number would be 1 again.
  EXPECT_EQ(all(first, R"(<td class="rh"[^>]*>(\d+)</td>)")[1], "2");
  // Headings off: no heading row and no row numbers.
  const PrintPaginator bare(sheet, noStyles, "Data", Json{{"printRowColHeaders", false}});
  const std::string plain = bare.generatePageHtml(bare.paginate(), bare.paginate().page(1));
  EXPECT_EQ(plain.find("<th"), std::string::npos);
  EXPECT_EQ(plain.find("class=\"rh\""), std::string::npos);
}

TEST(PrintPaginatorTest, StyledCellsScaleTheirFontAndDropBorders) {
  Sheet sheet = filled(1, 1);
  std::vector<CellStyle> styles(1);
  styles[0].bold = true;
  styles[0].fontSize = 20;
  // Written out unchanged, this name would end the style text and open a tag; the check below
  // wants no "<" in the cell's CSS.
  styles[0].fontFamily = "x;}</style><script>";
  styles[0].borderTop = BorderSpec{1.0, std::string("#000"), std::string("solid")};
  sheet.cells.find(at(0, 0))->setStyleIndex(0);
  const PrintPaginator p(sheet, styles, "Data", Json{{"scaling", 50}});
  // The scale is passed in by the caller. At 0.5 the 20 px font becomes 10, the 96 px width 48 and
  // the 24 px height 12.
  const auto cells = p.pageCells(0, 0, 0, 0, 0.5);
  ASSERT_EQ(cells.size(), 1u);
  EXPECT_NE(cells[0].css.find("font-weight:bold;"), std::string::npos);
  EXPECT_NE(cells[0].css.find("font-size:10px;"), std::string::npos);
  EXPECT_EQ(cells[0].css.find("border"), std::string::npos);
  EXPECT_EQ(cells[0].css.find("<"), std::string::npos);
  EXPECT_EQ(cells[0].widthPx, 48);
  EXPECT_EQ(cells[0].heightPx, 12);
}

TEST(PrintPaginatorTest, WholeDocument) {
  const Sheet sheet = filled(80, 15, "Q<1>");
  const PrintDocument doc = PrintPaginator(sheet, noStyles, "Q<1>").generatePrintHtml();
  ASSERT_EQ(doc.outcome, PrintDocument::Outcome::kDocument);
  EXPECT_NE(doc.html.find("<title>Q&lt;1&gt; - Vellumgrid Print</title>"), std::string::npos);
  // Three row bands by three column bands make nine pages. The pattern contains `)"`, which would
  // end a plain raw string, hence the `re` delimiter.
  EXPECT_EQ(all(doc.html, R"re(<div class="(print-page)">)re").size(), 9u);
  EXPECT_NE(doc.html.find("@page { size: 8.5in 11in; margin: 0.75in 0.7in 0.75in 0.7in; }"), std::string::npos);
  EXPECT_NE(doc.html.find("Page 9 of 9"), std::string::npos);

  // Past the page bound: refused.
  Sheet tall = filled(1, 1);
  tall.cells.set(at(20'000, 0), Cell(CellValue(1.0)));
  // Margins of 12 in on 11 in paper give each row its own page, so indexes 0 to 20,000 would need
  // 20,001 pages, although only two cells are filled.
  EXPECT_EQ(PrintPaginator(tall, noStyles, "T", Json{{"marginTop", 6}, {"marginBottom", 6}}).generatePrintHtml().outcome,
            PrintDocument::Outcome::kTooLarge);
  // A long repeated span multiplies the printed cells past the bound.
  Sheet repeated = filled(1, 1);
  repeated.cells.set(at(200'000, 0), Cell(CellValue(1.0)));
  repeated.pageSetup = defaultPageSetup;
  // This asks for 30,001 rows to be repeated. The refusal comes back as an outcome, not as an
  // exception.
  repeated.pageSetup->repeatRows = IndexSpan{0, 30'000};
  repeated.pageSetup->printArea = CellRange{{0, 0}, {200'000, 0}};
  const PrintPaginator big(repeated, noStyles, "R");
  EXPECT_EQ(big.generatePrintHtml().outcome, PrintDocument::Outcome::kTooLarge);
}

}  // namespace
}  // namespace vg
