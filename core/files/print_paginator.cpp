/*
 * Turns a sheet into printed pages, as HTML for one preview page or for the whole document. A
 * paginator first settles the effective setup, breaks and printed block; paginate then derives the
 * scale, cuts columns and rows into bands at that scale, and numbers the pages as column bands
 * times row bands. Rendering takes that result back, so a page has to be drawn with the same
 * PaginationResult it came from. The printed size is counted before any HTML is built, so an
 * oversized job is refused early. The registered methods at the end run this path for the preview,
 * which lays unsaved settings over the sheet's own, and for printing, which stores them first.
 */
#include "core/files/print_paginator.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>

#include "core/app/dialog_service.h"
#include "core/files/print_dialog.h"
#include "core/model/addressing.h"
#include "core/model/layout_offsets.h"
#include "core/model/number_format.h"
#include "core/model/page_setup_json.h"
#include "core/store/clipboard_forms.h"
#include "core/store/workbook_store.h"
#include "core/support/js_number.h"
#include "core/support/method_registry.h"

namespace vg {

namespace {

// The printed block never reaches past the sheet's grid.
constexpr int32_t kLastPrintRow = 1'048'575;
constexpr int32_t kLastPrintCol = 16'383;

// The ten settings the preview edits.
constexpr std::string_view kPreviewSettings[] = {
    "paperSize",  "orientation", "marginTop", "marginRight",    "marginBottom",
    "marginLeft", "scaling",     "fitToWidth", "printGridlines", "printRowColHeaders"};

double epochMsNow() {
  return static_cast<double>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                 std::chrono::system_clock::now().time_since_epoch())
                                 .count());
}

// The search resumes after the inserted text, so a replacement that itself contains `from` is not
// expanded again. `from` must not be empty, as an empty pattern matches at every position.
void replaceAll(std::string& text, std::string_view from, std::string_view to) {
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
}

// An infinite or NaN value drops the whole declaration, because CSS has no such number to write
// before the unit.
void appendPx(std::string& out, std::string_view property, double value) {
  if (!std::isfinite(value)) return;
  out += property;
  out += ':';
  js::appendNumber(out, value);
  out += "px;";
}

// Takes 64 bits and clamps before narrowing, so a large input lands on `last` instead of wrapping.
int32_t clampIndex(int64_t i, int32_t last) { return static_cast<int32_t>(std::clamp<int64_t>(i, 0, last)); }

// Band walking: one item at a time, or a run of equal items at once.
struct BandWalk {
  // Room in the first band and in each later one. They differ for rows, where later pages give up
  // space to the repeated rows.
  double availFirst, availRest;
  std::vector<PrintBand> bands;
  int32_t bandStart;
  // Size used in the open band. `bands` holds closed bands only; the open one lives in bandStart
  // and running until startAt or finish stores it.
  double running = 0;
  // Stays true until an item is placed, so hidden rows skipped at the start do not open a band.
  bool bandEmpty = true;

  double avail() const { return bands.empty() ? availFirst : availRest; }
  // Closes the open band just before `i` and opens the next at `i`. Hidden rows skipped since the
  // last placed item therefore fall into the closing band, which leaves no gap between bands.
  void startAt(int64_t i, double w) {
    bands.emplace_back(bandStart, static_cast<int32_t>(i - 1));
    bandStart = static_cast<int32_t>(i);
    running = w;
  }
  // The item that opens the first band is not measured, and one that overflows opens a new band
  // whatever its size. With 100 of room, an item of 150 gets a band to itself instead of looping
  // or being dropped. A break on the very first item changes nothing.
  void one(int64_t i, double w, bool isBreak) {
    if (bandEmpty) {
      bandStart = static_cast<int32_t>(i);
      running = w;
      bandEmpty = false;
    } else if (running + w > avail() || isBreak) {
      startAt(i, w);
    } else {
      running += w;
    }
  }
  // `n` items of width `w` from `i`, none a break or hidden.
  void run(int64_t i, int64_t n, double w) {
    while (n > 0) {
      // The first item has to go through one() to set bandStart. Zero, negative and NaN sizes go
      // there too, since the division below needs a positive width.
      if (bandEmpty || !(w > 0)) {
        one(i, w, false);
        ++i;
        --n;
        continue;
      }
      const double room = avail() - running;
      // Estimates how many items still fit, then corrects the estimate both ways with the
      // comparison itself, as the division can round across the edge. The 9e15 cap keeps the
      // conversion within int64_t. With 100 of room, 10 used and ten items of 20, 90 / 20 gives 4;
      // the fifth would reach 110, so the band closes after four. The next band takes five and the
      // last item opens a third.
      int64_t m = room >= w ? static_cast<int64_t>(std::min(room / w, 9e15)) : 0;
      while (m > 0 && running + static_cast<double>(m) * w > avail()) --m;
      while (m < n && running + static_cast<double>(m + 1) * w <= avail()) ++m;
      // The rest of the run fits, so the band stays open for whatever the caller places next.
      if (m >= n) {
        running += static_cast<double>(n) * w;
        return;
      }
      running += static_cast<double>(m) * w;
      i += m;
      n -= m;
      // The item that did not fit opens the next band even if it is larger than the page, so `n`
      // shrinks on every pass and the loop ends.
      startAt(i, w);
      ++i;
      --n;
    }
  }
  // Closes the last band at `last`, which takes in any trailing hidden rows. If nothing was
  // placed, the whole range becomes one band, so there is at least one page. The bands are moved
  // out, so a walk can be finished only once.
  std::vector<PrintBand> finish(int32_t first, int32_t last) {
    if (bandEmpty) bandStart = first;
    bands.emplace_back(bandStart, last);
    return std::move(bands);
  }
};

template <class Info>
void addKeys(std::vector<int32_t>& out, const std::map<int32_t, Info>& sizes, int32_t first, int32_t last) {
  for (auto it = sizes.lower_bound(first); it != sizes.end() && it->first <= last; ++it) out.push_back(it->first);
}

// The manual breaks that count (after the first index, up to the last), sorted; they join `special`,
// which comes back sorted without repeats.
std::vector<int32_t> countedBreaks(const std::vector<int32_t>& all, int32_t first, int32_t last,
                                   std::vector<int32_t>& special) {
  std::vector<int32_t> breaks;
  // A break at `b` makes `b` the start of a new band. One at `first` is dropped, since a band
  // opens there anyway.
  for (int32_t b : all)
    if (b > first && b <= last) breaks.push_back(b);
  std::sort(breaks.begin(), breaks.end());
  special.insert(special.end(), breaks.begin(), breaks.end());
  std::sort(special.begin(), special.end());
  special.erase(std::unique(special.begin(), special.end()), special.end());
  // Sorted because the callers look breaks up with binary_search; repeated entries do no harm to
  // that.
  return breaks;
}

}  // namespace

// With 3 pages across, page 5 has index 4: row band 4 / 3 = 1 and column band 4 % 3 = 1, the
// middle page of the second row of pages. The inner max keeps the clamp's bounds in order. The
// bands must have been filled by paginate, since a default-built result counts one page but holds
// no bands.
PrintPage PaginationResult::page(int64_t n) const {
  n = std::clamp<int64_t>(n, 1, std::max<int64_t>(totalPages, 1));
  const PrintBand& rows = rowBands[static_cast<std::size_t>((n - 1) / pagesWide)];
  const PrintBand& cols = colBands[static_cast<std::size_t>((n - 1) % pagesWide)];
  return {n, rows.first, rows.second, cols.first, cols.second};
}

std::vector<PrintPage> PaginationResult::pages() const {
  std::vector<PrintPage> out;
  out.reserve(static_cast<std::size_t>(totalPages));
  for (int64_t n = 1; n <= totalPages; ++n) out.push_back(page(n));
  return out;
}

// The sheet and styles are kept by reference and must outlive the paginator. Breaks passed in
// replace the sheet's own entirely; the two are not merged.
PrintPaginator::PrintPaginator(const Sheet& sheet, const std::vector<CellStyle>& styles, std::string sheetName,
                               const Json& override, const PageBreaks* breaks)
    : sheet_(sheet), styles_(styles), sheetName_(std::move(sheetName)) {
  setup_ = sheet.pageSetup.value_or(defaultPageSetup);
  // Laid over the setup before the print area is read below, so the printed block follows the
  // effective setup. The default argument is a null Json, which leaves the sheet's setup as it is.
  if (override.is_object()) layPageSetup(override, setup_);
  breaks_ = breaks ? *breaks : sheet.pageBreaks.value_or(emptyPageBreaks);
  if (setup_.printArea) {
    const CellRange r = normalizeRange(*setup_.printArea);
    bounds_ = {{clampIndex(r.start.row, kLastPrintRow), clampIndex(r.start.col, kLastPrintCol)},
               {clampIndex(r.end.row, kLastPrintRow), clampIndex(r.end.col, kLastPrintCol)}};
  } else {
    bounds_ = {{0, 0}, {std::min(maxUsedRow(sheet), kLastPrintRow), std::min(maxUsedColumn(sheet), kLastPrintCol)}};
  }
  // The clock is read once, so every page of a document carries the same date and time, even if
  // rendering runs past a minute or midnight.
  const double ms = epochMsNow();
  today = [ms] { return localeShortDate(ms); };
  now = [ms] { return localeFormatted(ms, "jms"); };
}

// Swaps the sides for exactly "landscape"; every other orientation value is treated as portrait.
PaperInches PrintPaginator::paperDims() const {
  const PaperSize& paper = paperSizeFor(setup_.paperSize);
  if (setup_.orientation == "landscape") return {paper.height, paper.width};
  return {paper.width, paper.height};
}

// This test has to match the one bar() makes before it emits a header, or the bands would reserve
// height for a bar that is not drawn, or miss one that is. The same holds for hasFooter.
bool PrintPaginator::hasHeader() const {
  const HeaderFooterText& h = setup_.header;
  return !h.left.empty() || !h.center.empty() || !h.right.empty() || !setup_.headerText.empty();
}

bool PrintPaginator::hasFooter() const {
  const HeaderFooterText& f = setup_.footer;
  return !f.left.empty() || !f.center.empty() || !f.right.empty() || !setup_.footerText.empty();
}

// Height loses a fixed strip for each bar present. A page 11 in tall with margins of 0.75 in and a
// header but no footer leaves 11 - 1.5 - 0.4 = 9.1 in.
PaperInches PrintPaginator::printableArea() const {
  const PaperInches paper = paperDims();
  double height = paper.height - setup_.marginTop - setup_.marginBottom;
  if (hasHeader()) height -= kPrintBarInches;
  if (hasFooter()) height -= kPrintBarInches;
  return {paper.width - setup_.marginLeft - setup_.marginRight, height};
}

PaperInches PrintPaginator::printablePx() const {
  const PaperInches area = printableArea();
  return {area.width * kPrintPxPerInch, area.height * kPrintPxPerInch};
}

double PrintPaginator::colWidth(int64_t col) const { return getColumnWidth(sheet_, col); }
double PrintPaginator::rowHeight(int64_t row) const { return getRowHeight(sheet_, row); }
// hiddenRows is optional, and an absent set means every row is shown.
bool PrintPaginator::hidden(int64_t row) const {
  return sheet_.hiddenRows && sheet_.hiddenRows->contains(static_cast<int32_t>(row));
}

// Accepts the ends in either order and cuts them to 0..limit, so callers can loop from first to
// last without further checks.
std::optional<IndexSpan> PrintPaginator::repeatSpan(const std::optional<IndexSpan>& span, int32_t limit) const {
  if (!span) return std::nullopt;
  const int32_t first = clampIndex(std::min(span->first, span->last), limit);
  const int32_t last = clampIndex(std::max(span->first, span->last), limit);
  // Tested on the raw ends, because clamping has already turned a span such as -5..-2 into 0..0,
  // which would wrongly repeat the first row or column.
  if (std::max(span->first, span->last) < 0) return std::nullopt;
  return IndexSpan{first, last};
}

namespace {

// Sum of sizes over first..last: default runs counted at once, stored sizes one by one.
template <class Info, class Size>
double sumSizes(const std::map<int32_t, Info>& stored, const std::set<int32_t>* hiddenRows, int32_t first,
                int32_t last, double fallback, Size sizeOf) {
  if (last < first) return 0;
  // Starts as if every index had the default size; each stored or hidden one is then taken off.
  // For rows 0..9 with sizes stored for 2 and 5, and 5 and 7 hidden, 10 drops to 8 and then to 7,
  // giving the size of row 2 plus seven defaults.
  int64_t defaults = int64_t{last} - first + 1;
  double sum = 0;
  for (auto it = stored.lower_bound(first); it != stored.end() && it->first <= last; ++it) {
    // Taken off before the hidden test, so a hidden row with a stored size counts neither as
    // stored nor as default.
    --defaults;
    if (hiddenRows && hiddenRows->contains(it->first)) continue;
    sum += sizeOf(it->second);
  }
  if (hiddenRows) {
    // Only hidden rows without a stored size are taken off here; the loop above has already
    // removed the others.
    for (auto it = hiddenRows->lower_bound(first); it != hiddenRows->end() && *it <= last; ++it)
      if (!stored.contains(*it)) --defaults;
  }
  return sum + static_cast<double>(defaults) * fallback;
}

}  // namespace

// Picks the scale from the setup, as a fraction: a scaling of 80 gives 0.8. Page counts for width
// or height come into play when either is above zero; fitToWidth works alone only when both are
// zero.
double PrintPaginator::computeScale() const {
  const double t = setup_.scaling / 100;
  const PaperInches px = printablePx();
  // Kept as lambdas so that plain scaling, which needs neither sum, walks no sizes.
  auto width = [&] {
    return sumSizes(sheet_.columns, nullptr, bounds_.start.col, bounds_.end.col, defaultColumnWidth,
                    [](const ColumnInfo& c) { return c.width; });
  };
  auto height = [&] {
    return sumSizes(sheet_.rows, sheet_.hiddenRows ? &*sheet_.hiddenRows : nullptr, bounds_.start.row,
                    bounds_.end.row, defaultRowHeight, [](const RowInfo& r) { return r.height; });
  };
  const int32_t wide = setup_.fitToPagesWide, tall = setup_.fitToPagesTall;
  // Shrinks the columns to one page across but does not enlarge past the set scaling. For 672 px
  // of paper and 960 px of columns the ratio is 0.7; a scaling of 100 gives 0.7, while 50 stays at
  // 0.5. A total width of zero keeps the set scaling and avoids the division.
  if (setup_.fitToWidth && wide == 0 && tall == 0) {
    const double w = width();
    return w == 0 ? t : std::min(t, px.width / w);
  }
  if (wide > 0 || tall > 0) {
    const double w = width(), h = height();
    // Room over all the allowed pages divided by the block's size: two pages of 672 px for 1920 px
    // of columns give 1344 / 1920 = 0.7. An axis with no count or no size falls back to the set
    // scaling.
    const double o = wide > 0 && w > 0 ? px.width * wide / w : t;
    const double e = tall > 0 && h > 0 ? px.height * tall / h : t;
    // With both counts set, the tighter axis decides and the scaling is no upper limit, so a small
    // block can be enlarged. With a single count the scaling still caps the result.
    if (wide > 0 && tall > 0) return std::min(o, e);
    return wide > 0 ? std::min(t, o) : std::min(t, e);
  }
  return t;
}

// Visits only columns with a stored width or a break, and hands the stretches of default columns
// between them to run(). For columns 0..25 with a width stored for 3 and a break at 10, it runs
// 0..2, places 3, runs 4..9, places 10 as a break and runs 11..25.
std::vector<PrintBand> PrintPaginator::computeColBands(int32_t first, int32_t last, double scale) const {
  const double avail = printablePx().width;
  BandWalk walk{avail, avail, {}, first};
  std::vector<int32_t> special;
  addKeys(special, sheet_.columns, first, last);
  const std::vector<int32_t> breaks = countedBreaks(breaks_.cols, first, last, special);
  int64_t i = first;
  for (int32_t s : special) {
    if (s > i) walk.run(i, s - i, defaultColumnWidth * scale);
    walk.one(s, colWidth(s) * scale, std::binary_search(breaks.begin(), breaks.end(), s));
    i = int64_t{s} + 1;
  }
  if (i <= last) walk.run(i, last - i + 1, defaultColumnWidth * scale);
  return walk.finish(first, last);
}

// Works like computeColBands, but also leaves out hidden rows and gives later bands less room than
// the first, because the repeated rows are drawn above them.
std::vector<PrintBand> PrintPaginator::computeRowBands(int32_t first, int32_t last, double scale) const {
  const double avail = printablePx().height;
  double rest = avail;
  if (auto span = repeatSpan(setup_.repeatRows, kLastPrintRow)) {
    // Uses the visible height only, at the same scale as the rows themselves. If the repeated rows
    // fill the page, `rest` drops to zero or below and each later row with a height opens its own
    // band.
    rest -= sumSizes(sheet_.rows, sheet_.hiddenRows ? &*sheet_.hiddenRows : nullptr, span->first, span->last,
                     defaultRowHeight, [](const RowInfo& r) { return r.height; }) *
            scale;
  }
  BandWalk walk{avail, rest, {}, first};
  std::vector<int32_t> special;
  addKeys(special, sheet_.rows, first, last);
  // Hidden rows must be among the special ones, since run() gives every row it is handed a default
  // height.
  if (sheet_.hiddenRows)
    for (auto it = sheet_.hiddenRows->lower_bound(first); it != sheet_.hiddenRows->end() && *it <= last; ++it)
      special.push_back(*it);
  // This call also sorts `special` and removes repeats; the loop below relies on that, as sizes
  // and hidden rows were appended one after the other.
  const std::vector<int32_t> breaks = countedBreaks(breaks_.rows, first, last, special);
  int64_t i = first;
  for (int32_t s : special) {
    if (s > i) walk.run(i, s - i, defaultRowHeight * scale);
    // A hidden row takes no room, and a break set on it is passed over along with it.
    if (!hidden(s)) walk.one(s, rowHeight(s) * scale, std::binary_search(breaks.begin(), breaks.end(), s));
    i = int64_t{s} + 1;
  }
  if (i <= last) walk.run(i, last - i + 1, defaultRowHeight * scale);
  return walk.finish(first, last);
}

// The scale comes first because both band walks depend on it. Each walk returns at least one band,
// so pagesWide is never zero when page() divides by it. Nothing is cached, so every call repeats
// the work.
PaginationResult PrintPaginator::paginate() const {
  PaginationResult r;
  r.effectiveScale = computeScale();
  r.colBands = computeColBands(bounds_.start.col, bounds_.end.col, r.effectiveScale);
  r.rowBands = computeRowBands(bounds_.start.row, bounds_.end.row, r.effectiveScale);
  r.pagesWide = static_cast<int64_t>(r.colBands.size());
  r.pagesTall = static_cast<int64_t>(r.rowBands.size());
  r.totalPages = r.pagesWide * r.pagesTall;
  const PaperInches area = printableArea();
  r.printableWidthIn = area.width;
  r.printableHeightIn = area.height;
  return r;
}

// Lists the first index of every band after the first. Bands opened by manual breaks are included
// and not told apart from those opened by overflow.
PrintPaginator::AutoBreaks PrintPaginator::computeAutoBreaks() const {
  const PaginationResult r = paginate();
  AutoBreaks out;
  for (std::size_t i = 1; i < r.rowBands.size(); ++i) out.rowBreaks.push_back(r.rowBands[i].first);
  for (std::size_t i = 1; i < r.colBands.size(); ++i) out.colBreaks.push_back(r.colBands[i].first);
  return out;
}

std::string PrintPaginator::resolveHFText(std::string_view text, int64_t page, int64_t total) const {
  std::string out(text);
  replaceAll(out, "{page}", std::to_string(page));
  replaceAll(out, "{pages}", std::to_string(total));
  // The date and time functions are called only when their placeholder is present.
  if (out.find("{date}") != std::string::npos) replaceAll(out, "{date}", today());
  if (out.find("{time}") != std::string::npos) replaceAll(out, "{time}", now());
  // Filled last, so a sheet whose name contains "{page}" or "{date}" prints that name literally.
  replaceAll(out, "{sheet}", sheetName_);
  return out;
}

// Every visible position yields a cell, with or without a record, so that each table row has the
// same number of columns.
std::vector<PrintCell> PrintPaginator::pageCells(int32_t firstRow, int32_t lastRow, int32_t firstCol,
                                                 int32_t lastCol, double scale) const {
  std::vector<PrintCell> out;
  for (int64_t r = firstRow; r <= lastRow; ++r) {
    if (hidden(r)) continue;
    for (int64_t c = firstCol; c <= lastCol; ++c) {
      PrintCell cell{static_cast<int32_t>(r), static_cast<int32_t>(c), {}, {}, colWidth(c) * scale,
                     rowHeight(r) * scale};
      if (const Cell* record = sheet_.cells.find(packKey(static_cast<uint32_t>(r), static_cast<uint32_t>(c)))) {
        // An index beyond the style table is treated as no style.
        const auto index = record->styleIndex();
        const CellStyle* style = index && static_cast<std::size_t>(*index) < styles_.size()
                                     ? &styles_[static_cast<std::size_t>(*index)]
                                     : nullptr;
        if (style) {
          // Works on a copy with the borders cleared, so they are not passed to printCellCss; in
          // the print document the td border comes from the stylesheet's gridline rule. The font
          // size is scaled to match the column widths and row heights.
          CellStyle drawn = *style;
          drawn.borderTop = drawn.borderRight = drawn.borderBottom = drawn.borderLeft = std::nullopt;
          if (drawn.fontSize) drawn.fontSize = *drawn.fontSize * scale;
          cell.css = printCellCss(&drawn);
        }
        const CellValue& value = record->shownValue();
        if (!value.isEmpty())
          cell.value = formatValue(value, style && style->numberFormat ? std::string_view(*style->numberFormat)
                                                                        : std::string_view());
      }
      out.push_back(std::move(cell));
    }
  }
  return out;
}

// The three-part text wins over the single one, which is used only when all three parts are empty
// and is then centred. With neither, the result is empty.
std::string PrintPaginator::bar(const HeaderFooterText& parts, std::string_view single, int64_t page,
                                int64_t total) const {
  std::string out;
  if (!parts.left.empty() || !parts.center.empty() || !parts.right.empty()) {
    // Placeholders are filled before escaping, so a sheet name containing markup characters is
    // escaped too. Empty parts still get their span, which keeps the others in their left, centre
    // or right place.
    out += "<div class=\"hf-bar\"><span class=\"hf-left\">" + escapePrintHtml(resolveHFText(parts.left, page, total));
    out += "</span><span class=\"hf-center\">" + escapePrintHtml(resolveHFText(parts.center, page, total));
    out += "</span><span class=\"hf-right\">" + escapePrintHtml(resolveHFText(parts.right, page, total));
    out += "</span></div>";
  } else if (!single.empty()) {
    out += "<div class=\"hf-bar\"><span class=\"hf-center\">" + escapePrintHtml(resolveHFText(single, page, total));
    out += "</span></div>";
  }
  return out;
}

std::string PrintPaginator::generatePageHtml(const PaginationResult& result, const PrintPage& page) const {
  const double scale = result.effectiveScale;
  const bool headings = setup_.printRowColHeaders;
  // Repeated columns already inside the page's band are left out so that they do not print twice.
  // With columns 0..1 repeated, a page of columns 0..4 adds none and a page of 5..9 shows 0, 1,
  // 5..9.
  std::vector<int32_t> repeatCols;
  if (auto span = repeatSpan(setup_.repeatCols, kLastPrintCol))
    for (int32_t c = span->first; c <= span->last; ++c)
      if (c < page.startCol || c > page.endCol) repeatCols.push_back(c);
  // Pages of the first row band get no repeated rows, the same condition under which
  // computeRowBands gives that band the full height.
  std::optional<IndexSpan> repeatRows;
  if (page.startRow != result.rowBands.front().first) repeatRows = repeatSpan(setup_.repeatRows, kLastPrintRow);

  std::string out = bar(setup_.header, setup_.headerText, page.pageNumber, result.totalPages);
  out += "<table style=\"border-collapse:collapse\">";
  if (headings) {
    out += "<tr><th class=\"rh\" style=\"width:40px;min-width:40px\"></th>";
    auto heading = [&](int32_t c) {
      const double w = colWidth(c) * scale;
      out += "<th style=\"";
      appendPx(out, "width", w);
      appendPx(out, "min-width", w);
      out += "\">" + columnToLetters(c) + "</th>";
    };
    // Same order as in appendRow, repeated columns first and then the band, or the letters would
    // stand over the wrong columns.
    for (int32_t c : repeatCols) heading(c);
    for (int32_t c = page.startCol; c <= page.endCol; ++c) heading(c);
    out += "</tr>";
  }
  auto appendCell = [&](const PrintCell& cell, bool withHeight) {
    out += "<td style=\"" + cell.css;
    appendPx(out, "width", cell.widthPx);
    if (withHeight) appendPx(out, "height", cell.heightPx);
    out += "\">" + escapePrintHtml(cell.value) + "</td>";
  };
  // One row: its number, the repeated columns outside the band, then the band's cells.
  auto appendRow = [&](int32_t r, bool withHeight) {
    if (hidden(r)) return;
    out += "<tr>";
    if (headings) {
      out += "<td class=\"rh\" style=\"";
      if (withHeight) appendPx(out, "height", rowHeight(r) * scale);
      out += "\">" + std::to_string(int64_t{r} + 1) + "</td>";
    }
    for (int32_t c : repeatCols)
      for (const PrintCell& cell : pageCells(r, r, c, c, scale)) appendCell(cell, withHeight);
    for (const PrintCell& cell : pageCells(r, r, page.startCol, page.endCol, scale)) appendCell(cell, withHeight);
    out += "</tr>";
  };
  // Repeated rows are written without an explicit height, unlike the page's own rows.
  if (repeatRows)
    for (int32_t r = repeatRows->first; r <= repeatRows->last; ++r) appendRow(r, false);
  for (int32_t r = page.startRow; r <= page.endRow; ++r) appendRow(r, true);
  out += "</table>";
  out += bar(setup_.footer, setup_.footerText, page.pageNumber, result.totalPages);
  return out;
}

// Counts what generatePageHtml would draw without building it, so the rules for repeated rows and
// columns must stay the same in both. Row and column headings are not counted.
int64_t PrintPaginator::pageCellCount(const PaginationResult& result, const PrintPage& page) const {
  auto visible = [&](int32_t first, int32_t last) {
    int64_t n = int64_t{last} - first + 1;
    if (sheet_.hiddenRows)
      n -= std::distance(sheet_.hiddenRows->lower_bound(first), sheet_.hiddenRows->upper_bound(last));
    return n;
  };
  int64_t cols = int64_t{page.endCol} - page.startCol + 1;
  if (auto span = repeatSpan(setup_.repeatCols, kLastPrintCol)) {
    // Overlap of the repeated columns with the band, so shared ones count once. For columns 0..2
    // repeated and a band of 2..6, the overlap is 2 - 2 + 1 = 1 and the total 5 + 3 - 1 = 7. Spans
    // that do not meet give a negative number, which the max turns into 0.
    const int64_t inside = std::max<int64_t>(
        0, int64_t{std::min(span->last, page.endCol)} - std::max(span->first, page.startCol) + 1);
    cols += int64_t{span->last} - span->first + 1 - inside;
  }
  int64_t rows = visible(page.startRow, page.endRow);
  if (page.startRow != result.rowBands.front().first)
    if (auto span = repeatSpan(setup_.repeatRows, kLastPrintRow)) rows += visible(span->first, span->last);
  return rows * cols;
}

PrintDocument PrintPaginator::generatePrintHtml() const {
  const PaginationResult result = paginate();
  // The page limit is checked first, which also bounds the counting loop below.
  if (result.totalPages > kMaxPrintPages) return {PrintDocument::Outcome::kTooLarge, {}};
  int64_t cells = 0;
  for (int64_t n = 1; n <= result.totalPages; ++n) {
    cells += pageCellCount(result, result.page(n));
    // Checked after each page, so a huge sheet stops the count early and no HTML is built for it.
    if (cells > kMaxPrintCells) return {PrintDocument::Outcome::kTooLarge, {}};
  }
  PrintDocument doc{PrintDocument::Outcome::kDocument, {}};
  std::string& out = doc.html;
  // A rough size guess per cell, per page and for the head, to limit reallocation; a wrong guess
  // affects only speed.
  out.reserve(static_cast<std::size_t>(cells) * 64 + static_cast<std::size_t>(result.totalPages) * 512 + 4096);
  const PaperInches paper = paperDims();
  auto inches = [&](double v) {
    js::appendNumber(out, v);
    out += "in";
  };
  out += "<!DOCTYPE html>\n<html>\n<head>\n<meta charset=\"utf-8\">\n<title>";
  out += escapePrintHtml(sheetName_);
  out += " - Vellumgrid Print</title>\n<style>\n@page { size: ";
  inches(paper.width);
  out += ' ';
  inches(paper.height);
  out += "; margin: ";
  // CSS reads four margin values as top, right, bottom, left, so this order matters.
  inches(setup_.marginTop);
  out += ' ';
  inches(setup_.marginRight);
  out += ' ';
  inches(setup_.marginBottom);
  out += ' ';
  inches(setup_.marginLeft);
  out += "; }\n";
  out += "* { box-sizing: border-box; margin: 0; padding: 0; }\n";
  out += "body { font-family: -apple-system, 'Segoe UI', Roboto, sans-serif; font-size: 11px; color: #333; }\n";
  out += ".print-page { page-break-after: always; padding: 0; overflow: hidden;";
  if (setup_.centerHorizontally) out += " display: flex; flex-direction: column; align-items: center;";
  out += " }\n.print-page:last-child { page-break-after: auto; }\n";
  out += "table { border-collapse: collapse; }\n";
  out += "th, td { border: ";
  // Without gridlines the border turns transparent instead of going away, so cells keep the same
  // layout either way.
  out += setup_.printGridlines ? "1px solid #ccc" : "1px solid transparent";
  out += "; padding: 2px 4px; white-space: nowrap; overflow: hidden; text-overflow: ellipsis; font-size: 11px; }\n";
  out += "th, .rh { background: #f0f0f0; font-weight: 600; text-align: center; font-size: 10px; color: #666; }\n";
  out += ".rh { width: 40px; min-width: 40px; }\n";
  // The hf- classes here and the rh class above are the ones bar() and generatePageHtml write, so
  // a rename has to cover both sides.
  out += ".hf-bar { display: flex; justify-content: space-between; align-items: center; font-size: 9px; "
         "color: #666; padding: 4px 0; min-height: 20px; }\n";
  out += ".hf-left { text-align: left; flex: 1; }\n.hf-center { text-align: center; flex: 1; }\n"
         ".hf-right { text-align: right; flex: 1; }\n";
  out += "@media print { .print-page { padding: 0; } }\n";
  out += "</style>\n</head>\n<body>\n";
  for (int64_t n = 1; n <= result.totalPages; ++n) {
    out += "<div class=\"print-page\">";
    out += generatePageHtml(result, result.page(n));
    out += "</div>\n";
  }
  // The handler is set before print() is called, so it is already in place when printing ends and
  // the window can close itself.
  out += "<script>window.onafterprint = function () { window.close(); };\nwindow.print();</script>\n";
  out += "</body>\n</html>\n";
  return doc;
}

// The keys match kPreviewSettings, so what is sent out here can come back unchanged through
// previewOverride.
Json printPreviewSettings(const Sheet& sheet) {
  const PageSetup s = sheet.pageSetup.value_or(defaultPageSetup);
  return Json{{"paperSize", s.paperSize},       {"orientation", s.orientation},
              {"marginTop", s.marginTop},       {"marginRight", s.marginRight},
              {"marginBottom", s.marginBottom}, {"marginLeft", s.marginLeft},
              {"scaling", s.scaling},           {"fitToWidth", s.fitToWidth},
              {"printGridlines", s.printGridlines}, {"printRowColHeaders", s.printRowColHeaders}};
}

namespace {

// Only the ten preview settings of what the page sent.
Json previewOverride(const Json& params) {
  // Missing or malformed settings give an empty object, which overrides nothing. Only the keys are
  // filtered; the values are copied as they come.
  Json out = Json::object();
  if (!params.is_object() || !params.contains("settings") || !params["settings"].is_object()) return out;
  const Json& settings = params["settings"];
  for (std::string_view key : kPreviewSettings)
    if (settings.contains(std::string(key))) out[std::string(key)] = settings[std::string(key)];
  return out;
}

}  // namespace

// The handlers hold the store and the dialogs by reference, so both must outlive the registry's
// use of them.
void installPrintPreviewMethods(MethodRegistry& registry, WorkbookStore& store, DialogService& dialogs) {
  registry.add("printPreviewOpen", [&store](const Json&) {
    const Sheet* sheet = store.state().activeSheet();
    if (!sheet) return MethodResult::failure("no sheet is open");
    Json papers = Json::array();
    for (const PaperSize& p : paperSizes) papers.push_back({{"key", p.key}, {"label", p.label}});
    return MethodResult::success(
        Json{{"settings", printPreviewSettings(*sheet)}, {"page", 1}, {"zoom", 0.75}, {"papers", std::move(papers)}});
  });

  registry.add("printPreviewPage", [&store](const Json& params) {
    const WorkbookState& state = store.state();
    const Sheet* sheet = state.activeSheet();
    if (!sheet) return MethodResult::failure("no sheet is open");
    // The override reaches this paginator only; the stored sheet stays unchanged while settings
    // are being tried out.
    const PrintPaginator paginator(*sheet, state.styles, sheet->name, previewOverride(params));
    const PaginationResult result = paginator.paginate();
    double asked = 1;
    if (params.is_object() && params.contains("page") && params["page"].is_number())
      asked = params["page"].get<double>();
    // Clamped as a double before the cast, since converting an out-of-range double to an integer
    // is undefined. Of 5 pages, a request for 99 gives 5, 0 gives 1 and 2.7 gives 2. The page used
    // is sent back, as it may differ from the one asked for.
    const int64_t page =
        std::isfinite(asked) ? static_cast<int64_t>(std::clamp<double>(asked, 1, static_cast<double>(result.totalPages)))
                             : 1;
    const PaperInches paper = paginator.paperDims();
    const PageSetup& setup = paginator.setup();
    return MethodResult::success(Json{{"html", paginator.generatePageHtml(result, result.page(page))},
                                      {"page", page},
                                      {"totalPages", result.totalPages},
                                      {"pagesWide", result.pagesWide},
                                      {"pagesTall", result.pagesTall},
                                      {"effectiveScale", result.effectiveScale},
                                      {"paperWidth", paper.width},
                                      {"paperHeight", paper.height},
                                      {"margins",
                                       {{"top", setup.marginTop},
                                        {"right", setup.marginRight},
                                        {"bottom", setup.marginBottom},
                                        {"left", setup.marginLeft}}}});
  });

  registry.add("printPreviewPrint", [&store, &dialogs](const Json& params) {
    if (!store.state().activeSheet()) return MethodResult::failure("no sheet is open");
    // Stored before printing because the paginator below gets no override and reads the setup from
    // the sheet. The check above comes first, so nothing is stored when no sheet is open.
    store.setPrintSettings(previewOverride(params));
    // State and sheet are fetched after the settings are stored, so no pointer taken before the
    // change is used.
    const WorkbookState& state = store.state();
    const Sheet* sheet = state.activeSheet();
    const PrintDocument doc = PrintPaginator(*sheet, state.styles, sheet->name).generatePrintHtml();
    if (doc.outcome == PrintDocument::Outcome::kTooLarge)
      dialogs.showMessage(std::string(kPrintCancelledTitle), std::string(kPrintTooLarge), "warning", [] {});
    // A refused print still counts as a success for the caller, with a null document in place of
    // the HTML.
    if (doc.outcome != PrintDocument::Outcome::kDocument) return MethodResult::success(Json{{"document", nullptr}});
    return MethodResult::success(Json{{"document", doc.html}});
  });
}

}  // namespace vg
