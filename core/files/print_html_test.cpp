/*
 * Builds whole documents from small sheets and searches the resulting text, with no browser or
 * HTML parser involved. Because exact fragments are compared, a change in attribute order, spacing
 * or declaration order fails here even if the page would look the same. Helpers cut out the table
 * and pull headings, row numbers and cell texts from it by regular expression. Most tests run a
 * list of cases, each with texts that must or must not appear.
 */
#include "core/files/print_html.h"

#include <gtest/gtest.h>

#include <functional>
#include <regex>

#include "core/model/addressing.h"

namespace vg {
namespace {

// "C5" becomes row 4, column 2. The parse result is dereferenced unchecked, so pass only valid
// references.
PackedKey at(std::string_view a1) {
  const auto ref = parseA1Ref(a1);
  return packKey(static_cast<uint32_t>(ref->row), static_cast<uint32_t>(ref->col));
}

Sheet sheetWith(std::initializer_list<std::pair<std::string_view, CellValue>> cells) {
  Sheet s = createSheet("s1", "Data");
  for (const auto& [a1, value] : cells) s.cells.set(at(a1), Cell(value));
  return s;
}

std::string html(const PrintDocument& doc) {
  // EXPECT rather than ASSERT, which cannot be used in a function that returns a value. After a
  // wrong outcome the test goes on with whatever text the document holds.
  EXPECT_EQ(doc.outcome, PrintDocument::Outcome::kDocument);
  return doc.html;
}

// The table part of a document.
std::string table(const std::string& doc) {
  // Finds the first table only. When two documents are joined into one text, the helpers built on
  // this see just the first.
  const auto from = doc.find("<table>"), to = doc.find("</table>");
  EXPECT_NE(from, std::string::npos);
  // 8 is the length of "</table>", so the closing tag is included.
  return doc.substr(from, to + 8 - from);
}

// Collects the first capture group of each match; a pattern without a group would yield empty
// texts.
std::vector<std::string> all(const std::string& text, const std::string& pattern) {
  std::vector<std::string> out;
  // Needs a name of its own, because the iterators keep a pointer to the expression while they
  // run.
  const std::regex re(pattern);
  for (auto it = std::sregex_iterator(text.begin(), text.end(), re); it != std::sregex_iterator(); ++it)
    out.push_back((*it)[1].str());
  return out;
}

// Column letters of the heading row, row numbers of the body, in order.
std::vector<std::string> headings(const std::string& doc) {
  // The corner cell carries a class instead of a style attribute, so it does not match and the
  // list starts with the first column.
  return all(table(doc), R"(<th style="[^"]*">([A-Z]+)</th>)");
}
std::vector<std::string> rowNumbers(const std::string& doc) {
  return all(table(doc), R"(<td class="rh"[^>]*>(\d+)</td>)");
}
// Every data cell as its text, in order.
std::vector<std::string> cellTexts(const std::string& doc) {
  // The optional style part covers blank positions, written as a bare tag, as well as stored
  // cells. Row number cells begin with a class and fall out. Excluding "<" is enough to find the
  // end of a text, since cell texts are escaped.
  return all(table(doc), R"(<td(?: style="[^"]*")?>([^<]*)</td>)");
}

TEST(PrintHtmlTest, PrintedBlockAndSizes) {
  struct Case {
    const char* name;
    std::function<std::string()> build;
    std::vector<std::string> headings, rows;
    std::vector<std::string> contains, lacks;
  };
  const Sheet c5 = sheetWith({{"C5", CellValue("x")}});
  const std::vector<CellStyle> none;
  // Goes through pdfExportOptionsFor, so these cases cover the passage from sheet to options as
  // well as the document.
  auto pdfOf = [](const Sheet& s) {
    return html(exportSheetPdfDocument(s.cells, pdfExportOptionsFor(s, {})));
  };
  const std::vector<Case> cases = {
      {"print starts at A1",
       [&] { return html(printSheetDocument(c5, none, "Data")); },
       {"A", "B", "C"},
       {"1", "2", "3", "4", "5"},
       {"<th style=\"width:80px;min-width:80px;\">A</th>", "<td class=\"rh\" style=\"height:24px;\">5</td>"},
       {}},
      {"print area C5:C5",
       [&] {
         // Members run start row, start column, end row, end column, all 0-based, so this is the
         // single cell C5.
         return html(printSheetDocument(c5, none, "Data", nullptr, PrintArea{4, 2, 4, 2}));
       },
       {"C"},
       {"5"},
       {},
       {">A</th>"}},
      {"pdf starts at the first used cell, 96 px columns",
       [&] { return pdfOf(c5); },
       {"C"},
       {"5"},
       {"<th style=\"width:96px;min-width:96px;\">C</th>"},
       {}},
      {"stored width 0 takes the default in both",
       [&] {
         // Both variants are joined into one text. The expected headings and rows describe the
         // printed sheet, which comes first, while the wanted texts may come from either: column C
         // shows 80 px in one and 96 px in the other. Column A's 120 px can only come from the
         // printed sheet, as the export starts at C.
         Sheet s = c5;
         s.columns[2].width = 0;
         s.columns[0].width = 120;
         return html(printSheetDocument(s, none, "Data")) + pdfOf(s);
       },
       {"A", "B", "C"},
       {"1", "2", "3", "4", "5"},
       {"width:80px;min-width:80px;\">C<", "width:96px;min-width:96px;\">C<",
        "width:120px;min-width:120px;\">A<"},
       {"width:0px"}},
      {"headings off write no sizes",
       [&] {
         // Sizes are written on heading cells alone, so turning the headings off must remove all
         // of them from the table.
         PageSetup page;
         page.printRowColHeaders = false;
         return html(printSheetDocument(c5, none, "Data", &page));
       },
       {},
       {},
       {"<tr><td></td><td></td><td style=\"\">x</td></tr>"},
       {"width:", "height:", "class=\"rh\""}},
      {"hidden rows keep the numbers of the others",
       [&] {
         // Index 2 is the row numbered 3, which disappears. The height is set at index 3 and has
         // to show up on the row numbered 4.
         Sheet s = c5;
         s.hiddenRows = std::set<int32_t>{2};
         s.rows[3].height = 40;
         return html(printSheetDocument(s, none, "Data"));
       },
       {"A", "B", "C"},
       {"1", "2", "4", "5"},
       {"style=\"height:40px;\">4<"},
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string doc = c.build();
    EXPECT_EQ(headings(doc), c.headings);
    EXPECT_EQ(rowNumbers(doc), c.rows);
    for (const auto& text : c.contains) EXPECT_NE(doc.find(text), std::string::npos) << text;
    // Searches only the table, because the style sheet has texts such as "width:" of its own that
    // would always match.
    for (const auto& text : c.lacks) EXPECT_EQ(table(doc).find(text), std::string::npos) << text;
  }
}

TEST(PrintHtmlTest, CellsPrintTheirFormattedValuesWithTheirStyles) {
  Sheet s = createSheet("s1", "Data");
  std::vector<CellStyle> styles(3);
  styles[0].numberFormat = "0.00";
  styles[1].bold = true;
  styles[1].fontSize = 14;
  styles[1].textColor = "#ff0000";
  styles[1].wrap = true;
  // The members are given as width, color, style, but the CSS expected below reads width, style,
  // color.
  styles[1].borderBottom = BorderSpec{2, "#000", "dashed"};
  // Tries to leave the attribute, the declaration and the style element. The expected text below
  // keeps the letters and loses the quote, semicolon, parentheses and angle brackets.
  styles[2].fontFamily = "Arial\"; x:url(evil)</style><script>";
  // Must produce no font-size at all; the check for "Infinity" below would catch the number being
  // written out.
  styles[2].fontSize = std::numeric_limits<double>::infinity();
  // The stored result is printed, not the formula: 3.5 under the format "0.00" is expected as
  // "3.50".
  Cell formula;
  formula.setFormula("7/2");
  formula.setComputedValue(CellValue(3.5));
  formula.setStyleIndex(0);
  s.cells.set(at("A1"), formula);
  // Has a style and no value, so its cell is expected with the full style and no text.
  Cell styledNull;
  styledNull.setStyleIndex(1);
  s.cells.set(at("B1"), styledNull);
  Cell hostile(CellValue("a&b<i>c</i>"));
  hostile.setStyleIndex(2);
  s.cells.set(at("C1"), hostile);
  Cell pastTable(CellValue(true));
  // Only three styles exist, so index 9 points past the table and the cell must come out with an
  // empty style attribute.
  pastTable.setStyleIndex(9);
  s.cells.set(at("D1"), pastTable);

  const std::string doc = html(printSheetDocument(s, styles, "Data"));
  EXPECT_EQ(cellTexts(doc), (std::vector<std::string>{"3.50", "", "a&amp;b&lt;i&gt;c&lt;/i&gt;", "TRUE"}));
  EXPECT_NE(doc.find("<td style=\"font-weight:bold;font-size:14px;color:#ff0000;white-space:pre-wrap;"
                     "border-bottom:2px dashed #000;\"></td>"),
            std::string::npos);
  EXPECT_NE(doc.find("<td style=\"font-family:Arial x:urlevil/stylescript;\">"), std::string::npos);
  EXPECT_EQ(doc.find("Infinity"), std::string::npos);
  EXPECT_NE(doc.find("<td style=\"\">TRUE</td>"), std::string::npos);
}

TEST(PrintHtmlTest, PageRulesFollowTheSetup) {
  struct Case {
    const char* name;
    std::function<void(PageSetup&)> change;
    std::vector<std::string> contains, lacks;
  };
  const std::vector<Case> cases = {
      {"defaults",
       [](PageSetup&) {},
       {"@page { size: 8.5in 11in; margin: 0.75in 0.7in 0.75in 0.7in; }", "transform: scale(1);",
        "border: 1px solid #ccc;", "bottom: 0.75in; left: 0.7in; right: 0.7in;"},
       {"100% !important", "@bottom-center", "@top-center"}},
      {"scaling 5 prints at 10 percent", [](PageSetup& p) { p.scaling = 5; }, {"transform: scale(0.1);"}, {}},
      {"scaling 1000 prints at 400 percent",
       [](PageSetup& p) { p.scaling = 1000; },
       {"transform: scale(4);"},
       {}},
      {"fit to width keeps the scale and stretches the table",
       [](PageSetup& p) {
         // The printed sheet applies both settings at once; the PDF test below expects the scale
         // to go back to 1.
         p.fitToWidth = true;
         p.scaling = 50;
       },
       {"transform: scale(0.5);", "table { width: 100% !important; }"},
       {}},
      {"landscape A4 without grid lines",
       [](PageSetup& p) {
         // Landscape swaps the two sides, so the longer 11.69in comes first. The grid line rule is
         // the only user of #ccc, which makes its absence a check on the whole document.
         p.paperSize = "a4";
         p.orientation = "landscape";
         p.printGridlines = false;
       },
       {"size: 11.69in 8.27in;", "border: 1px solid transparent;"},
       {"#ccc"}},
      {"unknown paper prints on US Letter",
       [](PageSetup& p) { p.paperSize = "folio"; },
       {"size: 8.5in 11in;"},
       {}},
  };
  const Sheet s = sheetWith({{"A1", CellValue(1)}});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PageSetup page;
    c.change(page);
    const std::string doc = html(printSheetDocument(s, {}, "Data", &page));
    for (const auto& text : c.contains) EXPECT_NE(doc.find(text), std::string::npos) << text;
    // Unlike the block test above, this searches the whole document, since the rules under test
    // stand in the style element.
    for (const auto& text : c.lacks) EXPECT_EQ(doc.find(text), std::string::npos) << text;
  }
}

TEST(PrintHtmlTest, TextsAreEscapedAndPageNumbersGoToMarginBoxes) {
  Sheet s = sheetWith({{"A1", CellValue("<b>&</b>")}});
  s.name = "R&D <Q1>";
  PageSetup page;
  page.headerText = "Plain & <simple>";
  // Holds one of each character that needs care in a CSS string: a quote, angle brackets and a
  // backslash. Both placeholders are there too, so the text goes to the margin box and to the
  // hidden block.
  page.footerText = "Page {page} of {pages} \"</style>\\";
  const std::string doc = html(printSheetDocument(s, {}, s.name, &page));
  EXPECT_NE(doc.find("<title>R&amp;D &lt;Q1&gt; \u2014 Vellumgrid</title>"), std::string::npos);
  EXPECT_NE(doc.find("<h1>R&amp;D &lt;Q1&gt;</h1>"), std::string::npos);
  EXPECT_NE(doc.find(">&lt;b&gt;&amp;&lt;/b&gt;</td>"), std::string::npos);
  // Without placeholders the header is an ordinary block.
  EXPECT_NE(doc.find("<div class=\"page-header\">Plain &amp; &lt;simple&gt;</div>"), std::string::npos);
  EXPECT_EQ(doc.find("@top-center"), std::string::npos);
  // With them the footer is counted by the page's margin box and its block stays, hidden.
  EXPECT_NE(doc.find("@bottom-center { content: \"Page \" counter(page) \" of \" counter(pages) \" \\\"\\3c "
                     "/style\\3e \\\\\";"),
            std::string::npos);
  // The same footer escaped for the body: the angle brackets become entities, while the quote and
  // the backslash stay as typed.
  EXPECT_NE(doc.find("<div class=\"page-footer\" style=\"display:none\">Page {page} of {pages} "
                     "\"&lt;/style&gt;\\</div>"),
            std::string::npos);
  // The document's own closing tag is followed by a line break, so this sequence could only come
  // from the footer text passing through unescaped.
  EXPECT_EQ(doc.find("</style>\\"), std::string::npos);
  EXPECT_NE(doc.find("window.onafterprint"), std::string::npos);
}

TEST(PrintHtmlTest, PdfFooterNumbersPages) {
  struct Case {
    const char* name;
    std::optional<std::string> footer;
    std::string content;  // the margin box's content
    std::string block;    // the footer block's text
  };
  const std::vector<Case> cases = {
      {"no stored setup", std::nullopt, "\"Page \" counter(page) \" of \" counter(pages)",
       "Page {page} of {pages}"},
      {"a footer text", "Confidential", "\"Confidential  \u2014  Page \" counter(page)",
       "Confidential  \u2014  Page {page}"},
      {"a footer already numbered", "{page}/{pages}", "counter(page) \"/\" counter(pages)", "{page}/{pages}"},
      {"{pages} alone still gets a page number", "of {pages}",
       "\"of \" counter(pages) \"  \u2014  Page \" counter(page)", "of {pages}  \u2014  Page {page}"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Sheet s = sheetWith({{"B2", CellValue(1)}});
    // A case without a footer leaves the sheet with no page setup at all, which is how the default
    // "Page {page} of {pages}" is reached.
    if (c.footer) {
      s.pageSetup = PageSetup{};
      s.pageSetup->footerText = *c.footer;
    }
    const std::string doc = html(exportSheetPdfDocument(s.cells, pdfExportOptionsFor(s, {})));
    // The semicolon right after the content makes sure that nothing more was added, such as a
    // second page number on a footer that already has one.
    EXPECT_NE(doc.find("@bottom-center { content: " + c.content + ";"), std::string::npos);
    EXPECT_NE(doc.find("style=\"display:none\">" + c.block + "</div>"), std::string::npos);
  }
}

TEST(PrintHtmlTest, PdfDocumentDiffersWhereItShould) {
  Sheet s = sheetWith({{"A1", CellValue(1)}, {"A2", CellValue(2)}, {"A3", CellValue(3)}});
  s.name = "Q&A";
  // Hides the row numbered 2, so the rows left are expected to keep the numbers 1 and 3.
  s.hiddenRows = std::set<int32_t>{1};
  s.pageSetup = PageSetup{};
  s.pageSetup->fitToWidth = true;
  // Stored next to fit to width, so the expected scale(1) shows that the export ignores the 50
  // percent.
  s.pageSetup->scaling = 50;
  const std::string doc = html(exportSheetPdfDocument(s.cells, pdfExportOptionsFor(s, {})));
  for (const char* text : {"<meta charset=\"utf-8\">", "<title>Q&amp;A \u2014 Vellumgrid PDF</title>",
                           "* { box-sizing: border-box; }", "color: #222;", "page-break-inside: auto;",
                           "tr { page-break-inside: avoid; page-break-after: auto; }", "transform: scale(1);",
                           "table { width: 100% !important; }", "<table>\n<tr>", "</tr>\n</table>"})
    EXPECT_NE(doc.find(text), std::string::npos) << text;
  EXPECT_EQ(rowNumbers(doc), (std::vector<std::string>{"1", "3"}));
}

TEST(PrintHtmlTest, NothingToPrintAndTooMuchToPrint) {
  const Sheet empty = createSheet("s1", "Data");
  EXPECT_EQ(printSheetDocument(empty, {}, "Data").outcome, PrintDocument::Outcome::kEmpty);
  EXPECT_EQ(exportSheetPdfDocument(empty.cells, {}).outcome, PrintDocument::Outcome::kEmpty);

  // One far cell makes a block of 1,001 x 1,000 cells; hiding two rows brings it to the bound.
  Sheet far = sheetWith({});
  // Row index 1000 and column index 999. The printed block starts at A1, so one cell stands for
  // 1,001,000 positions, just over the 1,000,000 allowed.
  far.cells.set(packKey(1000, 999), Cell(CellValue(1)));
  EXPECT_EQ(printSheetDocument(far, {}, "Data").outcome, PrintDocument::Outcome::kTooLarge);
  PdfExportOptions wide;
  // The export would otherwise start at the far cell and hold only that one, so the area pins its
  // start to A1 and leaves the end to the used block.
  wide.printArea = PrintArea{0, 0, std::nullopt, std::nullopt};
  EXPECT_EQ(exportSheetPdfDocument(far.cells, wide).outcome, PrintDocument::Outcome::kTooLarge);
  // Leaves 999 rows by 1,000 columns, 999,000 cells, which is accepted.
  far.hiddenRows = std::set<int32_t>{0, 1};
  EXPECT_EQ(printSheetDocument(far, {}, "Data").outcome, PrintDocument::Outcome::kDocument);
  // The last possible row and column print without running past the end of the index range.
  Sheet corner = sheetWith({});
  // 2,147,483,647 is the largest 32-bit signed index. A loop counter of that type would overflow
  // on the step past it, so this fails or hangs if the 64-bit counters in the table code are
  // narrowed.
  corner.cells.set(packKey(2'147'483'647u, 2'147'483'647u), Cell(CellValue(1)));
  const auto doc = printSheetDocument(corner, {}, "Data", nullptr,
                                      PrintArea{2'147'483'647, 2'147'483'647, std::nullopt, std::nullopt});
  EXPECT_EQ(cellTexts(html(doc)), std::vector<std::string>{"1"});
}

TEST(PrintHtmlTest, UsedCellBounds) {
  EXPECT_EQ(usedCellBounds(OrderedCellMap<Cell>{}), std::nullopt);
  // The smallest row comes from D2 and the smallest column from B7, so the expected range B2:D7
  // cannot be had from either cell alone.
  const Sheet s = sheetWith({{"D2", CellValue(1)}, {"B7", CellValue(2)}});
  EXPECT_EQ(usedCellBounds(s.cells), (CellRange{{1, 1}, {6, 3}}));
}

}  // namespace
}  // namespace vg
