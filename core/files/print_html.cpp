/*
 * Turns a sheet's cells into one HTML string. The two entry points resolve their different sources
 * into a DocumentInput, and buildDocument checks the block's size before it writes the text front
 * to back: style rules, header block, title, table, footer block, print script. Sheet text takes
 * one of three routes into the output: entity escaping in the body, sanitizeCssValue in inline
 * styles, CSS string escaping in margin boxes. DocumentInput borrows its texts and maps, so
 * whatever it points to must outlive the buildDocument call.
 */
#include "core/files/print_html.h"

#include <algorithm>
#include <cmath>

#include "core/model/addressing.h"
#include "core/model/number_format.h"
#include "core/store/clipboard_forms.h"
#include "core/support/huge_pages.h"
#include "core/support/js_number.h"

namespace vg {

namespace {

// A size is written only when it is a finite number.
void appendPx(std::string& out, std::string_view property, double value) {
  // NaN and infinity have no CSS length, so the whole declaration is left out and the browser's
  // own sizing applies.
  if (!std::isfinite(value)) return;
  out += property;
  out += ':';
  js::appendNumber(out, value);
  out += "px;";
}

void appendInches(std::string& out, double value) {
  js::appendNumber(out, value);
  out += "in";
}

// Stored sizes count only when they are a number other than 0; anything else takes the default.
double sizeOr(double stored, double fallback) {
  // NaN needs its own test because it compares unequal to 0. Infinity passes through here and is
  // dropped later by appendPx.
  return std::isnan(stored) || stored == 0 ? fallback : stored;
}

// An empty text counts as absent, so printCellCss writes no declaration without a value.
bool present(const std::optional<std::string>& text) { return text && !text->empty(); }

void appendBorder(std::string& out, std::string_view property, const std::optional<BorderSpec>& border) {
  if (!border) return;
  out += property;
  out += ':';
  bool first = true;
  // Joins the parts that exist with single spaces: width 2, style "dashed" and color "#000" give
  // "2px dashed #000".
  auto part = [&](std::string_view text) {
    if (!first) out += ' ';
    out += text;
    first = false;
  };
  if (border->width && std::isfinite(*border->width)) part(js::numberToString(*border->width) + "px");
  if (border->style) part(sanitizeCssValue(*border->style));
  if (border->color) part(sanitizeCssValue(*border->color));
  out += ';';
}

// Decides both whether a margin box is written and whether the body block is hidden. The two must
// agree, or the text would print twice or not at all.
bool holdsPageNumbers(std::string_view text) {
  return text.find("{page}") != std::string_view::npos || text.find("{pages}") != std::string_view::npos;
}

// A CSS string literal that cannot end the string, the rule or the style element early.
void appendCssString(std::string& out, std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  out += '"';
  for (unsigned char c : text) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20 || c == 0x7f || c == '<' || c == '>') {
      // A hex escape ends with a space that the CSS parser swallows: "<" becomes "\3c " and a line
      // feed "\a ". Without the space, a following character such as "b" would be read as one more
      // digit of the code.
      out += '\\';
      if (c >= 0x10) out += kHex[c >> 4];
      out += kHex[c & 0xf];
      out += ' ';
    } else {
      // Bytes from 0x80 up land here unchanged, which keeps multi-byte UTF-8 characters whole.
      out += static_cast<char>(c);
    }
  }
  out += '"';
}

// `content` of a margin box: the literal parts as strings, the placeholders as the page counters.
std::string marginBoxContent(std::string_view text) {
  std::string out;
  // Start of the text not written yet. For "Page {page} of {pages}", flush(5) writes "Page ", the
  // counter follows and this moves to 11; flush(15) writes " of ", and after the second counter it
  // is 22, the text's length, so the last flush adds nothing.
  std::size_t literal = 0;
  auto flush = [&](std::size_t end) {
    if (end > literal) {
      if (!out.empty()) out += ' ';
      appendCssString(out, text.substr(literal, end - literal));
    }
  };
  for (std::size_t i = 0; i < text.size();) {
    std::string_view counter;
    std::size_t length = 0;
    // substr shortens its result near the end of the text, so a cut-off placeholder fails both
    // comparisons and stays literal text.
    if (text.substr(i, 7) == "{pages}") {
      counter = "counter(pages)";
      length = 7;
    } else if (text.substr(i, 6) == "{page}") {
      counter = "counter(page)";
      length = 6;
    }
    if (length == 0) {
      ++i;
      continue;
    }
    flush(i);
    if (!out.empty()) out += ' ';
    out += counter;
    i += length;
    literal = i;
  }
  flush(text.size());
  return out.empty() ? "\"\"" : out;
}

// Quotes stay as they are, because the results are placed between tags. Text meant for an
// attribute value would need them escaped too.
void appendEscaped(std::string& out, std::string_view text) {
  for (char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      default:
        out += c;
    }
  }
}

int64_t hiddenWithin(const std::set<int32_t>* hidden, int32_t first, int32_t last) {
  // The range check must come first: with last below first, the two iterators could be in the
  // wrong order and std::distance would run past the end of the set.
  if (!hidden || last < first) return 0;
  return std::distance(hidden->lower_bound(first), hidden->upper_bound(last));
}

// Everything the two variants of the document differ in or take from their callers.
struct DocumentInput {
  const OrderedCellMap<Cell>* cells = nullptr;
  const std::vector<CellStyle>* styles = nullptr;
  std::string_view title;
  // The defaults describe an empty block, last before first, which buildDocument counts as 0 rows
  // and 0 columns.
  int32_t firstRow = 0, firstCol = 0, lastRow = -1, lastCol = -1;
  const std::set<int32_t>* hidden = nullptr;
  // Stored sizes by index; a size of 0 or none takes the default.
  const std::map<int32_t, ColumnInfo>* columnInfo = nullptr;
  const std::map<int32_t, RowInfo>* rowInfo = nullptr;
  // Used only when columnInfo is null, as rowHeights is when rowInfo is null. One of each pair
  // must be set, since widthOf and heightOf dereference the second without a check.
  const std::map<int32_t, double>* columnWidths = nullptr;
  const std::map<int32_t, double>* rowHeights = nullptr;
  double defaultWidth = printDefaultColumnWidth;
  // Must be set before buildDocument runs, as must cells and styles; all three are dereferenced
  // unchecked.
  const PaperSize* paper = nullptr;
  bool landscape = false;
  PrintMargins margins;
  std::string_view headerText, footerText;
  bool gridlines = true, headings = true, fitToWidth = false;
  double scale = 1;
  bool pdf = false;

  double widthOf(int32_t col) const {
    if (columnInfo) {
      auto it = columnInfo->find(col);
      return it == columnInfo->end() ? defaultWidth : sizeOr(it->second.width, defaultWidth);
    }
    auto it = columnWidths->find(col);
    return it == columnWidths->end() ? defaultWidth : sizeOr(it->second, defaultWidth);
  }
  double heightOf(int32_t row) const {
    if (rowInfo) {
      auto it = rowInfo->find(row);
      return it == rowInfo->end() ? printDefaultRowHeight : sizeOr(it->second.height, printDefaultRowHeight);
    }
    auto it = rowHeights->find(row);
    return it == rowHeights->end() ? printDefaultRowHeight : sizeOr(it->second, printDefaultRowHeight);
  }
};

void appendStyleRules(std::string& out, const DocumentInput& in) {
  double width = in.paper->width, height = in.paper->height;
  // Paper sizes are stored upright, so landscape A4 comes out as 11.69in by 8.27in.
  if (in.landscape) std::swap(width, height);
  const bool headerBox = holdsPageNumbers(in.headerText), footerBox = holdsPageNumbers(in.footerText);
  out += "@page { size: ";
  appendInches(out, width);
  out += ' ';
  appendInches(out, height);
  // CSS reads the four values as top, right, bottom, left, while PrintMargins declares its members
  // as top, bottom, left, right.
  out += "; margin: ";
  appendInches(out, in.margins.top);
  out += ' ';
  appendInches(out, in.margins.right);
  out += ' ';
  appendInches(out, in.margins.bottom);
  out += ' ';
  appendInches(out, in.margins.left);
  out += ';';
  if (headerBox)
    out += " @top-center { content: " + marginBoxContent(in.headerText) + "; font-size: 9px; color: #666; }";
  if (footerBox)
    out +=
        " @bottom-center { content: " + marginBoxContent(in.footerText) + "; font-size: 9px; color: #666; }";
  out += " }\n";
  if (in.pdf) out += "* { box-sizing: border-box; }\n";
  out += "body { font-family: -apple-system, 'Segoe UI', Roboto, sans-serif; font-size: 11px; margin: 0; ";
  out += "padding: 16px; ";
  if (in.pdf) out += "color: #222; ";
  // With the origin at the top left, scaling leaves the table's first corner in place instead of
  // shrinking towards the middle of the page.
  out += "transform-origin: top left; transform: scale(";
  js::appendNumber(out, in.scale);
  out += "); }\n";
  out += "h1 { font-size: 14px; margin: 0 0 8px; color: #333; }\n";
  out += in.pdf ? "table { border-collapse: collapse; width: auto; page-break-inside: auto; }\n"
                : "table { border-collapse: collapse; width: auto; }\n";
  if (in.pdf) out += "tr { page-break-inside: avoid; page-break-after: auto; }\n";
  if (in.fitToWidth) out += "table { width: 100% !important; }\n";
  out += "th, td { border: ";
  // Without grid lines the border turns transparent but keeps its 1px, so cells take the same room
  // either way. A cell's own borders are inline and still win over this rule.
  out += in.gridlines ? "1px solid #ccc" : "1px solid transparent";
  out += "; padding: 2px 4px; white-space: nowrap; overflow: hidden; text-overflow: ellipsis; }\n";
  out += "th { background: #f0f0f0; font-weight: 600; text-align: center; font-size: 10px; color: #666; }\n";
  out +=
      ".rh { background: #f0f0f0; font-weight: 600; text-align: center; font-size: 10px; color: #666; "
      "width: 40px; min-width: 40px; }\n";
  out += ".page-header { font-size: 9px; color: #666; text-align: center; margin-bottom: 8px; }\n";
  out +=
      ".page-footer { font-size: 9px; color: #666; text-align: center; margin-top: 8px; position: fixed; "
      "bottom: ";
  appendInches(out, in.margins.bottom);
  out += "; left: ";
  appendInches(out, in.margins.left);
  out += "; right: ";
  appendInches(out, in.margins.right);
  out += "; }\n";
  out += "@media print { body { padding: 0; } h1 { font-size: 12pt; } table { font-size: 9pt; } }\n";
}

void appendTextBlock(std::string& out, std::string_view cssClass, std::string_view text) {
  // No text, no block: an empty div would still add its margin above the table.
  if (text.empty()) return;
  out += "<div class=\"";
  out += cssClass;
  // Its text is drawn by the page's margin box, where the page counters exist.
  out += holdsPageNumbers(text) ? "\" style=\"display:none\">" : "\">";
  out += escapePrintHtml(text);
  out += "</div>\n";
}

// Walks every position of the block in reading order beside the sorted list of existing records,
// advancing through that list as positions match. This works only while both follow the same
// order.
void appendTable(std::string& out, const DocumentInput& in) {
  out += in.pdf ? "<table>\n" : "<table>";
  bool firstRow = true;
  // Puts the line break between rows rather than after each one, so the caller decides what stands
  // before the closing tag.
  auto newRow = [&] {
    if (!firstRow) out += '\n';
    firstRow = false;
  };
  if (in.headings) {
    newRow();
    out += "<tr><th class=\"rh\"></th>";
    // A 64-bit counter, because lastCol may be 2147483647 and a 32-bit one would overflow on the
    // step past it. The row loop below does the same.
    for (int64_t c = in.firstCol; c <= in.lastCol; ++c) {
      const double w = in.widthOf(static_cast<int32_t>(c));
      out += "<th style=\"";
      appendPx(out, "width", w);
      appendPx(out, "min-width", w);
      out += "\">";
      out += columnToLetters(c);
      out += "</th>";
    }
    out += "</tr>";
  }
  // A style's CSS is built once, the first time a cell uses it.
  std::vector<std::optional<std::string>> css(in.styles->size());
  // The index must lie inside the style table; the cell loop checks that first. The returned
  // reference stays valid because the vector is not resized after this point.
  auto styleCss = [&](int32_t index) -> const std::string& {
    auto& slot = css[static_cast<std::size_t>(index)];
    if (!slot) slot = printCellCss(&(*in.styles)[static_cast<std::size_t>(index)]);
    return *slot;
  };
  // The block's records in reading order, gathered in one pass over the map: looking every position up
  // would jump around memory once per cell.
  std::vector<std::pair<PackedKey, const Cell*>> found;
  for (const auto& e : *in.cells) {
    const int64_t r = keyRow(e.key), c = keyCol(e.key);
    if (r >= in.firstRow && r <= in.lastRow && c >= in.firstCol && c <= in.lastCol)
      found.emplace_back(e.key, &e.value);
  }
  auto byKey = [](const auto& a, const auto& b) { return a.first < b.first; };
  // Sorting is skipped when the map already yields its keys in order. The row sits above the
  // column in a key, so ascending keys are reading order.
  if (!std::is_sorted(found.begin(), found.end(), byKey)) std::sort(found.begin(), found.end(), byKey);
  auto next = found.begin();
  for (int64_t r = in.firstRow; r <= in.lastRow; ++r) {
    const PackedKey rowStart = packKey(static_cast<uint32_t>(r), 0);
    // A hidden row's records have to be passed over too. If `next` stayed on one of them, no later
    // position would match it and the rest of the table would come out blank. With A1:A3 filled
    // and row index 1 hidden, `next` skips A2 and then matches A3.
    if (in.hidden && in.hidden->contains(static_cast<int32_t>(r))) {
      while (next != found.end() && keyRow(next->first) == static_cast<uint32_t>(r)) ++next;
      continue;
    }
    newRow();
    out += "<tr>";
    if (in.headings) {
      out += "<td class=\"rh\" style=\"";
      appendPx(out, "height", in.heightOf(static_cast<int32_t>(r)));
      out += "\">";
      js::appendNumber(out, static_cast<double>(r) + 1);
      out += "</td>";
    }
    for (int64_t c = in.firstCol; c <= in.lastCol; ++c) {
      // The row start joined with the column is the full key of this position. Any other key at
      // `next` means that the position has no record, and it gets a bare cell without a style
      // attribute.
      if (next == found.end() || next->first != (rowStart | static_cast<uint32_t>(c))) {
        out += "<td></td>";
        continue;
      }
      const Cell* cell = (next++)->second;
      const auto index = cell->styleIndex();
      // An index beyond the style table, such as 9 with three styles, prints the cell unstyled
      // instead of reading past the vector.
      const bool styled = index && static_cast<std::size_t>(*index) < in.styles->size();
      const CellStyle* style = styled ? &(*in.styles)[static_cast<std::size_t>(*index)] : nullptr;
      out += "<td style=\"";
      if (styled) out += styleCss(*index);
      out += "\">";
      // A cell with a style but no value still got its style above, so fills and borders of blank
      // cells are printed.
      const CellValue& value = cell->shownValue();
      if (!value.isEmpty()) {
        const std::string_view code =
            style && style->numberFormat ? std::string_view(*style->numberFormat) : std::string_view();
        appendEscaped(out, formatValue(value, code));
      }
      out += "</td>";
    }
    out += "</tr>";
  }
  out += in.pdf ? "\n</table>\n" : "</table>\n";
}

// Counts the cells before anything is allocated, so a block that is too large costs no memory.
// Hidden rows do not count: 1,001 rows by 1,000 columns is refused, but with two of the rows
// hidden it is 999,000 cells and passes.
PrintDocument buildDocument(const DocumentInput& in) {
  // Widened before subtracting: with 0-based indexes each side reaches at most 2^31, so the
  // product compared below still fits in 64 bits.
  const int64_t rows = in.lastRow < in.firstRow ? 0
                                                : int64_t{in.lastRow} - in.firstRow + 1 -
                                                      hiddenWithin(in.hidden, in.firstRow, in.lastRow);
  const int64_t cols = in.lastCol < in.firstCol ? 0 : int64_t{in.lastCol} - in.firstCol + 1;
  if (rows * cols > kMaxPrintCells) return {PrintDocument::Outcome::kTooLarge, {}};

  PrintDocument doc{PrintDocument::Outcome::kDocument, {}};
  std::string& out = doc.html;
  // Room for the usual cell and its style at once: growing a text of tens of megabytes copies it, while
  // reserved pages that are never written cost nothing.
  out.reserve(static_cast<std::size_t>(rows * cols) * 128 + static_cast<std::size_t>(rows + cols) * 64 +
              4096);
  // Has to follow reserve, which fixes the buffer the advice is about; a later growth would move
  // the text to another one.
  adviseHugePages(out.data(), out.capacity());
  // Escaped once and used twice, in the title element and in the heading.
  const std::string title = escapePrintHtml(in.title);
  out += "<!DOCTYPE html>\n<html>\n<head>\n";
  if (in.pdf) out += "<meta charset=\"utf-8\">\n";
  out += "<title>";
  out += title;
  out += in.pdf ? " \u2014 Vellumgrid PDF" : " \u2014 Vellumgrid";
  out += "</title>\n<style>\n";
  appendStyleRules(out, in);
  out += "</style>\n</head>\n<body>\n";
  appendTextBlock(out, "page-header", in.headerText);
  out += "<h1>";
  out += title;
  out += "</h1>\n";
  appendTable(out, in);
  appendTextBlock(out, "page-footer", in.footerText);
  // The handler is set before print() is called, because the event can fire before that call
  // returns.
  out += "<script>window.onafterprint = function () { window.close(); };\nwindow.print();</script>\n";
  out += "</body>\n</html>\n";
  return doc;
}

}  // namespace

double clampPrintScaling(double percent) {
  // Infinity also gives 100, not the upper limit. Finite values are clamped: 5 becomes 10 and 1000
  // becomes 400.
  if (!std::isfinite(percent)) return 100;
  return std::clamp(percent, kMinPrintScaling, kMaxPrintScaling);
}

std::string escapePrintHtml(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  appendEscaped(out, text);
  return out;
}

// Free-text values all pass through sanitizeCssValue, since a quote or semicolon in a font name
// could otherwise end the attribute or start another declaration. Numbers go through appendPx,
// which drops those that are not finite.
std::string printCellCss(const CellStyle* style) {
  std::string out;
  if (!style) return out;
  if (style->bold.value_or(false)) out += "font-weight:bold;";
  if (style->italic.value_or(false)) out += "font-style:italic;";
  if (style->underline.value_or(false)) out += "text-decoration:underline;";
  if (present(style->fontFamily)) out += "font-family:" + sanitizeCssValue(*style->fontFamily) + ";";
  if (style->fontSize && *style->fontSize != 0) appendPx(out, "font-size", *style->fontSize);
  if (present(style->textColor)) out += "color:" + sanitizeCssValue(*style->textColor) + ";";
  if (present(style->bgColor)) out += "background:" + sanitizeCssValue(*style->bgColor) + ";";
  if (present(style->align)) out += "text-align:" + sanitizeCssValue(*style->align) + ";";
  if (present(style->valign)) out += "vertical-align:" + sanitizeCssValue(*style->valign) + ";";
  // Inline, so it overrides the nowrap that the style sheet sets for all cells.
  if (style->wrap.value_or(false)) out += "white-space:pre-wrap;";
  appendBorder(out, "border-top", style->borderTop);
  appendBorder(out, "border-right", style->borderRight);
  appendBorder(out, "border-bottom", style->borderBottom);
  appendBorder(out, "border-left", style->borderLeft);
  return out;
}

std::optional<CellRange> usedCellBounds(const OrderedCellMap<Cell>& cells) {
  // Returning early keeps the starting values of the search, UINT32_MAX and 0, from being taken
  // for real bounds.
  if (cells.empty()) return std::nullopt;
  uint32_t minRow = UINT32_MAX, minCol = UINT32_MAX, maxRow = 0, maxCol = 0;
  for (const auto& e : cells) {
    // Every stored key counts, including cells that carry a style and no value. Cells at D2 and B7
    // give rows 1 to 6 and columns 1 to 3, a corner that neither cell occupies.
    const uint32_t r = keyRow(e.key), c = keyCol(e.key);
    minRow = std::min(minRow, r);
    minCol = std::min(minCol, c);
    maxRow = std::max(maxRow, r);
    maxCol = std::max(maxCol, c);
  }
  return CellRange{{static_cast<int32_t>(minRow), static_cast<int32_t>(minCol)},
                   {static_cast<int32_t>(maxRow), static_cast<int32_t>(maxCol)}};
}

PrintDocument printSheetDocument(const Sheet& sheet, const std::vector<CellStyle>& styles,
                                 std::string_view title, const PageSetup* setup,
                                 const std::optional<PrintArea>& area) {
  // A sheet without cells gives kEmpty, the default outcome, even when a print area is passed.
  if (sheet.cells.empty()) return {};
  const PageSetup& page = setup ? *setup : sheet.pageSetup ? *sheet.pageSetup : defaultPageSetup;
  DocumentInput in;
  in.cells = &sheet.cells;
  in.styles = &styles;
  in.title = title;
  const PrintArea a = area.value_or(PrintArea{});
  // A missing start means index 0, not the first used cell, so blank rows and columns before the
  // data are printed.
  in.firstRow = a.startRow.value_or(0);
  in.firstCol = a.startCol.value_or(0);
  // Written as a conditional rather than value_or, which would work out the used edge even when
  // the area gives one.
  in.lastRow = a.endRow ? *a.endRow : maxUsedRow(sheet);
  in.lastCol = a.endCol ? *a.endCol : maxUsedColumn(sheet);
  in.hidden = sheet.hiddenRows ? &*sheet.hiddenRows : nullptr;
  in.columnInfo = &sheet.columns;
  in.rowInfo = &sheet.rows;
  in.defaultWidth = printDefaultColumnWidth;
  in.paper = &paperSizeFor(page.paperSize);
  in.landscape = page.orientation == "landscape";
  // Filled by position as top, bottom, left, right. All four are doubles, so a swapped pair would
  // compile without notice.
  in.margins = {page.marginTop, page.marginBottom, page.marginLeft, page.marginRight};
  in.headerText = page.headerText;
  in.footerText = page.footerText;
  in.gridlines = page.printGridlines;
  in.headings = page.printRowColHeaders;
  in.fitToWidth = page.fitToWidth;
  // Percent becomes a CSS factor: 50 gives 0.5. Fit to width does not reset it here, unlike in the
  // PDF variant.
  in.scale = clampPrintScaling(page.scaling) / 100;
  return buildDocument(in);
}

PrintDocument exportSheetPdfDocument(const OrderedCellMap<Cell>& cells, const PdfExportOptions& options) {
  const auto used = usedCellBounds(cells);
  if (!used) return {};
  const PrintArea a = options.printArea.value_or(PrintArea{});
  DocumentInput in;
  in.cells = &cells;
  in.styles = &options.styles;
  // Kept in a local because DocumentInput only holds a view; a view of value_or's temporary would
  // dangle before the document is built. The header and footer below are locals for the same
  // reason.
  const std::string sheetName = options.sheetName.value_or("Sheet");
  in.title = sheetName;
  // Missing edges come from the used block on all four sides, so a sheet whose only cell is C5
  // exports that one cell.
  in.firstRow = a.startRow.value_or(used->start.row);
  in.firstCol = a.startCol.value_or(used->start.col);
  in.lastRow = a.endRow.value_or(used->end.row);
  in.lastCol = a.endCol.value_or(used->end.col);
  in.hidden = &options.hiddenRows;
  // columnInfo and rowInfo stay null in this variant, which makes widthOf and heightOf read these
  // plain maps.
  in.columnWidths = &options.columnWidths;
  in.rowHeights = &options.rowHeights;
  in.defaultWidth = defaultColumnWidth;
  in.paper = &paperSizeFor(options.pageSize.value_or("letter"));
  in.landscape = options.orientation.value_or("portrait") == "landscape";
  in.margins = options.margins.value_or(PrintMargins{});
  const std::string header = options.headerText.value_or("");
  std::string footer = options.footerText.value_or("");
  // Only "{page}" counts as already numbered. "{pages}" does not contain it, so the footer "of
  // {pages}" still gets a page number added.
  if (options.pageNumbers.value_or(false) && footer.find("{page}") == std::string::npos)
    footer = footer.empty() ? "Page {page} of {pages}" : footer + "  \u2014  Page {page}";
  in.headerText = header;
  // Taken after the footer has its final text; a view made earlier could point at a buffer that
  // the assignment above replaced.
  in.footerText = footer;
  in.gridlines = options.gridlines.value_or(true);
  in.headings = options.rowColHeaders.value_or(true);
  in.fitToWidth = options.fitToPage.value_or(false);
  // Fit to page replaces the scaling: a stored 50 percent is ignored and the factor is 1.
  in.scale = in.fitToWidth ? 1 : clampPrintScaling(options.scaling.value_or(100)) / 100;
  in.pdf = true;
  return buildDocument(in);
}

PdfExportOptions pdfExportOptionsFor(const Sheet& sheet, const std::vector<CellStyle>& styles) {
  PdfExportOptions o;
  // Sizes of 0 and those that are not finite are left out, so the export's own defaults apply: 96
  // px for a column, not the 80 px of the printed sheet.
  for (const auto& [col, info] : sheet.columns)
    if (std::isfinite(info.width) && info.width != 0) o.columnWidths.emplace(col, info.width);
  for (const auto& [row, info] : sheet.rows)
    if (std::isfinite(info.height) && info.height != 0) o.rowHeights.emplace(row, info.height);
  if (sheet.hiddenRows) o.hiddenRows = *sheet.hiddenRows;
  // Without a stored setup these options stay unset, and exportSheetPdfDocument fills in its
  // defaults.
  if (const auto& page = sheet.pageSetup) {
    o.pageSize = page->paperSize;
    o.orientation = page->orientation;
    o.margins = PrintMargins{page->marginTop, page->marginBottom, page->marginLeft, page->marginRight};
    o.headerText = page->headerText;
    o.footerText = page->footerText;
    o.scaling = page->scaling;
    o.fitToPage = page->fitToWidth;
    o.gridlines = page->printGridlines;
    o.rowColHeaders = page->printRowColHeaders;
  }
  o.pageNumbers = true;
  // A full copy, like the hidden rows and sizes, so the options stay valid after the sheet changes
  // or goes away.
  o.styles = styles;
  o.sheetName = sheet.name;
  return o;
}

}  // namespace vg
