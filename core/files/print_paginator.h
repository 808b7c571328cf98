// The sheet cut into printed pages: the scale, the column and row bands that fit the paper (manual breaks,
// repeated title rows and columns, hidden rows skipped), page numbering across then down, the header and
// footer bars with their placeholders filled, one page's HTML for the preview and the whole paginated
// print document. Bands are walked over runs of equal size, so a long sheet of default rows costs one
// step per stored size, hidden row or break, not one per row.
//
// Pure functions over the records; the paginator is immutable once built.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/files/print_html.h"
#include "core/support/json.h"

namespace vg {

class DialogService;
class MethodRegistry;
class WorkbookStore;

inline constexpr double kPrintPxPerInch = 96;
inline constexpr double kPrintBarInches = 0.4;
inline constexpr double kPrintRowHeaderPx = 40;
// A whole print document larger than this is refused like a too-large printed block.
inline constexpr int64_t kMaxPrintPages = 10'000;

struct PrintCell {
  int32_t row = 0, col = 0;
  std::string value;
  std::string css;
  double widthPx = 0, heightPx = 0;
};

struct PrintPage {
  int64_t pageNumber = 1;
  int32_t startRow = 0, endRow = 0, startCol = 0, endCol = 0;
};

using PrintBand = std::pair<int32_t, int32_t>;  // inclusive

struct PaginationResult {
  std::vector<PrintBand> colBands, rowBands;
  int64_t totalPages = 1, pagesWide = 1, pagesTall = 1;
  double effectiveScale = 1;
  double printableWidthIn = 0, printableHeightIn = 0;
  // Page n (1-based, clamped into 1..totalPages): row band (n-1) / wide, column band (n-1) % wide.
  PrintPage page(int64_t n) const;
  std::vector<PrintPage> pages() const;
};

struct PaperInches {
  double width = 0, height = 0;
};

class PrintPaginator {
 public:
  PrintPaginator(const Sheet& sheet, const std::vector<CellStyle>& styles, std::string sheetName,
                 const Json& override = Json(), const PageBreaks* breaks = nullptr);

  const PageSetup& setup() const { return setup_; }
  PaperInches paperDims() const;
  PaperInches printableArea() const;
  PaperInches printablePx() const;
  bool hasHeader() const;
  bool hasFooter() const;
  // The printed block: rows and columns, inclusive.
  CellRange bounds() const { return bounds_; }

  double computeScale() const;
  std::vector<PrintBand> computeColBands(int32_t first, int32_t last, double scale) const;
  std::vector<PrintBand> computeRowBands(int32_t first, int32_t last, double scale) const;
  PaginationResult paginate() const;
  int64_t getPageCount() const { return paginate().totalPages; }
  struct AutoBreaks {
    std::vector<int32_t> rowBreaks, colBreaks;
  };
  AutoBreaks computeAutoBreaks() const;

  // "{page}", "{pages}", "{date}", "{time}" and "{sheet}" filled, in that order.
  std::string resolveHFText(std::string_view text, int64_t page, int64_t total) const;
  // The cells of rows x columns, visible rows only, row by row.
  std::vector<PrintCell> pageCells(int32_t firstRow, int32_t lastRow, int32_t firstCol, int32_t lastCol,
                                   double scale) const;
  std::string generatePageHtml(const PaginationResult& result, const PrintPage& page) const;
  // The whole document; kTooLarge past the page or printed-cell bound.
  PrintDocument generatePrintHtml() const;

  // The texts "{date}" and "{time}" take (the locale's short forms); tests fix them.
  std::function<std::string()> today, now;

 private:
  double colWidth(int64_t col) const;
  double rowHeight(int64_t row) const;
  bool hidden(int64_t row) const;
  std::optional<IndexSpan> repeatSpan(const std::optional<IndexSpan>& span, int32_t limit) const;
  // Printed cells of one page: its own plus the repeated ones.
  int64_t pageCellCount(const PaginationResult& result, const PrintPage& page) const;
  std::string bar(const HeaderFooterText& parts, std::string_view single, int64_t page, int64_t total) const;

  const Sheet& sheet_;
  const std::vector<CellStyle>& styles_;
  std::string sheetName_;
  PageSetup setup_;
  PageBreaks breaks_;
  CellRange bounds_;
};

// The ten settings the preview edits, from the sheet's effective setup.
Json printPreviewSettings(const Sheet& sheet);

// printPreviewOpen, printPreviewPage, printPreviewPrint.
void installPrintPreviewMethods(MethodRegistry& registry, WorkbookStore& store, DialogService& dialogs);

}  // namespace vg
