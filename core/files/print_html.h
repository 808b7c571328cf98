// Printable documents of one sheet: a self-contained HTML page holding the sheet's cells as one table,
// with the paper size, margins, scale, grid lines, headings and header and footer lines fixed by CSS. The
// page opens the document in a new window and prints it there; the browser's print layout flows the table
// over as many sheets of paper as it needs. Two variants: the printed sheet (`printSheetDocument`, block
// from A1, unsized columns 80 px) and the PDF export (`exportSheetPdfDocument`, block from the first used
// cell, unsized columns 96 px, page numbers in the footer).
//
// A header or footer that holds "{page}" or "{pages}" is drawn by the page's margin boxes, where the
// browser counts pages; the in-body block stays in the document, hidden.
//
// Pure functions over the records; no window code here.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "core/model/records.h"

namespace vg {

// 0-based and inclusive; a missing member falls back to the used block's edge.
struct PrintArea {
  std::optional<int32_t> startRow;
  std::optional<int32_t> startCol;
  std::optional<int32_t> endRow;
  std::optional<int32_t> endCol;
  friend bool operator==(const PrintArea&, const PrintArea&) = default;
};

inline constexpr double printDefaultColumnWidth = 80;
inline constexpr double printDefaultRowHeight = 24;
inline constexpr double kMinPrintScaling = 10;
inline constexpr double kMaxPrintScaling = 400;
// Printed blocks larger than this (rows shown x columns) are refused: the document would take the
// window down long before it reached the printer.
inline constexpr int64_t kMaxPrintCells = 1'000'000;
inline constexpr std::string_view kPrintCancelledTitle = "Print cancelled";
inline constexpr std::string_view kPrintTooLarge =
    "This sheet is too large to print (over 1,000,000 cells). Set a print area to print part of it.";

struct PrintMargins {
  double top = defaultPageSetup.marginTop;
  double bottom = defaultPageSetup.marginBottom;
  double left = defaultPageSetup.marginLeft;
  double right = defaultPageSetup.marginRight;
};

struct PdfExportOptions {
  std::optional<std::string> pageSize;     // key of paperSizes; "letter"
  std::optional<std::string> orientation;  // "portrait"
  std::optional<PrintMargins> margins;
  std::optional<std::string> headerText;
  std::optional<std::string> footerText;
  std::optional<bool> pageNumbers;         // false
  std::optional<double> scaling;           // 100, clamped to 10..400
  std::optional<bool> fitToPage;           // false
  std::optional<bool> gridlines;           // true
  std::optional<bool> rowColHeaders;       // true
  std::map<int32_t, double> columnWidths;  // unlisted columns: defaultColumnWidth
  std::map<int32_t, double> rowHeights;    // unlisted rows: printDefaultRowHeight
  std::set<int32_t> hiddenRows;
  std::vector<CellStyle> styles;
  std::optional<std::string> sheetName;  // "Sheet"
  std::optional<PrintArea> printArea;
};

// What building a document came to.
struct PrintDocument {
  enum class Outcome { kDocument, kEmpty, kTooLarge };
  Outcome outcome = Outcome::kEmpty;
  std::string html;  // only for kDocument
};

// A scaling percent clamped into 10..400; 100 for one that is not a finite number.
double clampPrintScaling(double percent);
// "&" -> "&amp;", "<" -> "&lt;", ">" -> "&gt;".
std::string escapePrintHtml(std::string_view text);
// The inline CSS of a cell's style, declarations in a fixed order; the empty text for none.
std::string printCellCss(const CellStyle* style);
// Smallest and largest row and column over the sheet's cell keys; none for no cells.
std::optional<CellRange> usedCellBounds(const OrderedCellMap<Cell>& cells);

// The printed sheet. Without `setup` the sheet's own page setup applies (the default one when it has none).
PrintDocument printSheetDocument(const Sheet& sheet, const std::vector<CellStyle>& styles,
                                 std::string_view title, const PageSetup* setup = nullptr,
                                 const std::optional<PrintArea>& area = {});

// The PDF export's document of a sheet's cells.
PrintDocument exportSheetPdfDocument(const OrderedCellMap<Cell>& cells, const PdfExportOptions& options);
// The export's options for a sheet: its sizes, hidden rows and stored page setup, page numbers on.
PdfExportOptions pdfExportOptionsFor(const Sheet& sheet, const std::vector<CellStyle>& styles);

}  // namespace vg
