/*
 * Turns a sheet's page setup into print dialog state and back, estimates page counts from that
 * state, and registers the methods that serve the dialog, plain printing and PDF export. The state
 * travels as JSON: the init method sends it out, and the estimate and print methods parse what
 * comes back on each call, so no open dialog is remembered here. Printing derives a page setup and
 * an optional area from the state, stores the setup on the sheet and then builds the document. The
 * registered lambdas hold references to the store, app state and dialog service, which must
 * outlive the registry's use of them.
 */
#include "core/files/print_dialog.h"

#include <unicode/dtptngen.h>
#include <unicode/locid.h>
#include <unicode/smpdtfmt.h>

#include <cmath>
#include <exception>
#include <memory>

#include "core/app/app_state.h"
#include "core/app/dialog_service.h"
#include "core/model/addressing.h"
#include "core/store/workbook_store.h"
#include "core/support/js_number.h"
#include "core/support/method_registry.h"

namespace vg {

namespace {

// The largest row a printed range may name.
constexpr int32_t kMaxPrintRangeRow = 1'048'576;
// Three letters reach at most ZZZ, the 18,278th column, so the column number stays small.
constexpr std::size_t kMaxPrintRangeLetters = 3;

std::string inches(double value) { return js::toFixed(value, 2) + "\""; }

// Pages needed for `extent` inches on `printable` inches; a page that holds nothing counts as one page.
double pagesFor(double extent, double printable) {
  // Margins that use up the paper leave zero or less to print on; written as a negation, the test
  // catches NaN too.
  if (!(printable > 0)) return 1;
  const double pages = std::ceil(extent / printable);
  // 20 inches on 7.5 give 2.67, so 3 pages; an extent of 0, an infinite or a NaN quotient all end
  // as 1.
  return std::isfinite(pages) && pages > 1 ? pages : 1;
}

// NaN and 0 both mean that the row or column has no size of its own.
double stored(double size, double fallback) { return std::isnan(size) || size == 0 ? fallback : size; }

// The date and the sheet name go in as fixed text, while {page} and {pages} stay as placeholders.
// A content key other than the three tested here yields the custom text.
std::string headerFooterText(bool on, const std::string& content, const std::string& custom,
                             std::string_view sheetName, std::string_view today) {
  if (!on) return {};
  if (content == "pageNumber") return "Page {page} of {pages}";
  if (content == "date") return std::string(today);
  if (content == "sheetName") return std::string(sheetName);
  return custom;
}

// Column letters then a row number from 1 to kMaxPrintRangeRow; the 0-based cell.
std::optional<CellAddress> parseRangeEnd(std::string_view text) {
  // Only capitals count as letters, so the caller must upper-case the text first.
  std::size_t letters = 0;
  while (letters < text.size() && text[letters] >= 'A' && text[letters] <= 'Z') ++letters;
  const std::string_view digits = text.substr(letters);
  // Seven digits are enough for 1048576 and keep the sum below ten million, so the loop cannot
  // overflow int32_t.
  if (letters == 0 || letters > kMaxPrintRangeLetters || digits.empty() || digits.size() > 7)
    return std::nullopt;
  int32_t row = 0;
  for (char d : digits) {
    if (d < '0' || d > '9') return std::nullopt;
    row = row * 10 + (d - '0');
  }
  // Row 0 is refused here, which keeps the 0-based row from going negative.
  if (row < 1 || row > kMaxPrintRangeRow) return std::nullopt;
  // One to three capitals are certain by now, hence the dereference without a test. "C12" becomes
  // row 11, column 2.
  return CellAddress{row - 1, *lettersToColumn(text.substr(0, letters))};
}

// A field that is missing or not a string gives the fallback, without an error.
std::string text(const Json& json, const char* name, std::string fallback) {
  auto it = json.find(name);
  return it != json.end() && it->is_string() ? it->get<std::string>() : std::move(fallback);
}
// Only a JSON boolean counts: 1 or "true" gives the fallback.
bool flag(const Json& json, const char* name, bool fallback) {
  auto it = json.find(name);
  return it != json.end() && it->is_boolean() ? it->get<bool>() : fallback;
}
// A number field the user could not make a number of counts as `unreadable`.
double number(const Json& json, const char* name, double fallback, double unreadable) {
  auto it = json.find(name);
  if (it == json.end()) return fallback;
  // The field is there but holds something else, such as null, which is how JavaScript serializes
  // NaN.
  if (!it->is_number()) return unreadable;
  const double value = it->get<double>();
  return std::isfinite(value) ? value : unreadable;
}

// An absent, non-string or unknown sheetId falls through to the active sheet, which may be null.
// The pointer leads into the state, so it must not be kept across a change to the store.
const Sheet* sheetById(const WorkbookState& state, const Json& params) {
  if (params.is_object()) {
    auto it = params.find("sheetId");
    if (it != params.end() && it->is_string())
      for (const Sheet& sheet : state.sheets)
        if (sheet.id == it->get_ref<const std::string&>()) return &sheet;
  }
  return state.activeSheet();
}

}  // namespace

// Only the first selected range is named. With no ranges the active cell stands at both ends, as
// in "B2:B2".
std::string printSelectionText(const Selection& selection) {
  const CellRange range = selection.ranges.empty() ? CellRange{selection.active, selection.active}
                                                   : normalizeRange(selection.ranges.front());
  return toA1Ref(range.start.row, range.start.col) + ":" + toA1Ref(range.end.row, range.end.col);
}

PrintDialogState initialPrintDialogState(const Sheet& sheet, const Selection& selection) {
  const PageSetup& setup = sheet.pageSetup ? *sheet.pageSetup : defaultPageSetup;
  PrintDialogState s;
  s.paper = setup.paperSize;
  s.orientation = setup.orientation;
  s.marginTop = setup.marginTop;
  s.marginRight = setup.marginRight;
  s.marginBottom = setup.marginBottom;
  s.marginLeft = setup.marginLeft;
  s.marginPreset = "custom";
  // Exact comparison of doubles is enough because a chosen preset's margins are stored unrounded.
  // All four must match, and the first match wins; otherwise "custom" stays.
  for (const MarginPreset& p : marginPresets) {
    if (p.top == s.marginTop && p.right == s.marginRight && p.bottom == s.marginBottom &&
        p.left == s.marginLeft) {
      s.marginPreset = std::string(p.key);
      break;
    }
  }
  s.printWhat = "all";
  // Filled in although "all" is chosen, so that switching to a custom range starts from the
  // selection.
  s.customRange = printSelectionText(selection);
  s.headerOn = !setup.headerText.empty();
  // An empty header is off, but "sheetName" is preselected for when it is switched on.
  s.headerContent = setup.headerText.empty() ? "sheetName" : "custom";
  s.headerCustomText = setup.headerText;
  s.footerOn = !setup.footerText.empty();
  // The placeholder is looked for first, so a footer containing "{page}" counts as a page number
  // whatever else it says.
  s.footerContent = setup.footerText.find("{page}") != std::string::npos ? "pageNumber"
                    : setup.footerText.empty()                           ? "sheetName"
                                                                         : "custom";
  s.footerCustomText = setup.footerText;
  s.gridlines = setup.printGridlines;
  s.rowColHeaders = setup.printRowColHeaders;
  // Without fit to width the mode is "custom" even at 100 percent, since the percentage is what
  // the setup stores.
  s.scaleMode = setup.fitToWidth ? "fitColumns" : "custom";
  s.scalePercent = setup.scaling;
  return s;
}

// Measures the whole block from A1 to the last used cell; printWhat and customRange play no part.
// Sizes are summed in pixels and turned into inches at the end.
PrintEstimate estimatePrint(const Sheet& sheet, const PrintDialogState& state) {
  const PaperSize& paper = paperSizeFor(state.paper);
  const bool landscape = state.orientation == "landscape";
  const double paperWidth = landscape ? paper.height : paper.width;
  const double paperHeight = landscape ? paper.width : paper.height;
  // Landscape swaps the paper's sides but not the margins: the left and right ones always reduce
  // the width.
  const double printableWidth = paperWidth - state.marginLeft - state.marginRight;
  const double printableHeight = paperHeight - state.marginTop - state.marginBottom;

  // Both are 0-based. They are widened to double or int64_t before 1 is added, so the sum cannot
  // overflow int32_t.
  const int32_t lastRow = maxUsedRow(sheet), lastCol = maxUsedColumn(sheet);
  // Default sizes for the whole run, then the stored sizes in it corrected one by one.
  double dataWidth = (double{1} + lastCol) * printDefaultColumnWidth;
  // Stopping at the first key past lastCol relies on the columns being in key order. An entry adds
  // only its difference from the default, which the total above already includes.
  for (auto it = sheet.columns.begin(); it != sheet.columns.end() && it->first <= lastCol; ++it)
    if (it->first >= 0)
      dataWidth += stored(it->second.width, printDefaultColumnWidth) - printDefaultColumnWidth;
  const std::set<int32_t>* hidden = sheet.hiddenRows ? &*sheet.hiddenRows : nullptr;
  // Counts the hidden rows up to and including lastRow: with rows 2, 5 and 40 hidden and lastRow
  // 10, that is 2.
  const double hiddenCount =
      hidden ? static_cast<double>(std::distance(hidden->begin(), hidden->upper_bound(lastRow))) : 0;
  // Hidden rows leave the total here at the default height, so the loop below must skip them or it
  // would correct a height that was never counted.
  double dataHeight = (double{1} + lastRow - hiddenCount) * printDefaultRowHeight;
  for (auto it = sheet.rows.begin(); it != sheet.rows.end() && it->first <= lastRow; ++it)
    if (it->first >= 0 && !(hidden && hidden->contains(it->first)))
      dataHeight += stored(it->second.height, printDefaultRowHeight) - printDefaultRowHeight;

  // Only the custom mode scales the estimate; the fit modes are estimated at full size.
  const double factor = state.scaleMode == "custom" ? state.scalePercent / 100 : 1;
  PrintEstimate e;
  // 96 pixels make an inch. 1,440 pixels at 50 percent are 7.5 inches, one page on a printable
  // width of 7.5; at 100 percent they take two.
  e.pagesWide = pagesFor(dataWidth / 96 * factor, printableWidth);
  e.pagesTall = pagesFor(dataHeight / 96 * factor, printableHeight);
  const double total = e.pagesWide * e.pagesTall;
  e.lines[0] =
      "Page size: " + inches(paperWidth) + " x " + inches(paperHeight) + " (" + state.orientation + ")";
  e.lines[1] = "Printable area: " + inches(printableWidth) + " x " + inches(printableHeight);
  e.lines[2] = "Data range: A1:" + toA1Ref(lastRow, lastCol) + " (" + std::to_string(int64_t{lastRow} + 1) +
               " rows, " + std::to_string(int64_t{lastCol} + 1) + " cols)";
  e.lines[3] = "Estimated: " + js::numberToString(total) + (total == 1 ? " page" : " pages") + " (" +
               js::numberToString(e.pagesWide) + " wide x " + js::numberToString(e.pagesTall) + " tall)";
  return e;
}

// Accepts two cells joined by a colon, in either case, with blanks only around the whole: " b3:a1
// " covers rows 0 to 2 and columns 0 to 1. A single cell, a "$" or a second colon gives none.
std::optional<PrintArea> parsePrintRange(std::string_view raw) {
  std::string upper;
  const auto first = raw.find_first_not_of(" \t\r\n\f\v");
  if (first == std::string_view::npos) return std::nullopt;
  raw = raw.substr(first, raw.find_last_not_of(" \t\r\n\f\v") - first + 1);
  upper.reserve(raw.size());
  // Only ASCII letters are raised, independent of the locale; other bytes pass through and are
  // refused by parseRangeEnd.
  for (char c : raw) upper += (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
  const auto colon = upper.find(':');
  if (colon == std::string::npos) return std::nullopt;
  const auto start = parseRangeEnd(std::string_view(upper).substr(0, colon));
  const auto end = parseRangeEnd(std::string_view(upper).substr(colon + 1));
  if (!start || !end) return std::nullopt;
  const CellRange n = normalizeRange({*start, *end});
  return PrintArea{n.start.row, n.start.col, n.end.row, n.end.col};
}

std::string localeShortDate(double epochMs, const char* locale) { return localeFormatted(epochMs, "yMd", locale); }

// Formats in ICU's default time zone and returns UTF-8. A null locale means the default one, and a
// failure in ICU gives an empty string.
std::string localeFormatted(double epochMs, const char* skeleton, const char* locale) {
  UErrorCode status = U_ZERO_ERROR;
  const icu::Locale where = locale ? icu::Locale(locale) : icu::Locale::getDefault();
  std::unique_ptr<icu::DateTimePatternGenerator> generator(
      icu::DateTimePatternGenerator::createInstance(where, status));
  if (U_FAILURE(status)) return {};
  // The skeleton only names the wanted fields; the locale decides their order and separators, so
  // "yMd" puts the month first for en_US and the day first for de.
  const icu::UnicodeString pattern = generator->getBestPattern(icu::UnicodeString(skeleton), status);
  if (U_FAILURE(status)) return {};
  icu::SimpleDateFormat format(pattern, where, status);
  if (U_FAILURE(status)) return {};
  icu::UnicodeString shown;
  format.format(static_cast<UDate>(epochMs), shown);
  std::string out;
  shown.toUTF8String(out);
  return out;
}

// Builds a complete setup that replaces the sheet's old one: what the dialog has no control for is
// reset, not carried over.
PageSetup pageSetupFromDialog(const PrintDialogState& state, std::string_view sheetName,
                              std::string_view today) {
  PageSetup p;
  p.paperSize = state.paper;
  p.orientation = state.orientation;
  p.marginTop = state.marginTop;
  p.marginRight = state.marginRight;
  p.marginBottom = state.marginBottom;
  p.marginLeft = state.marginLeft;
  p.headerText =
      headerFooterText(state.headerOn, state.headerContent, state.headerCustomText, sheetName, today);
  p.footerText =
      headerFooterText(state.footerOn, state.footerContent, state.footerCustomText, sheetName, today);
  p.header = {};
  p.footer = {};
  p.printGridlines = state.gridlines;
  p.printRowColHeaders = state.rowColHeaders;
  // The percentage counts only in custom mode; any other mode stores 100.
  p.scaling = state.scaleMode == "custom" ? clampPrintScaling(state.scalePercent) : 100;
  p.fitToWidth = state.scaleMode == "fitPage" || state.scaleMode == "fitColumns";
  p.fitToPagesWide = 0;
  p.fitToPagesTall = 0;
  p.repeatRows.reset();
  p.repeatCols.reset();
  // The area is passed separately to the print call, so a range chosen in the dialog is not saved
  // with the sheet.
  p.printArea.reset();
  p.centerHorizontally = false;
  p.centerVertically = false;
  return p;
}

// No area results from "all", from a selection without ranges and from a custom range that cannot
// be parsed. Of several selected ranges only the first is used.
std::optional<PrintArea> printAreaFromDialog(const PrintDialogState& state, const Selection& selection) {
  if (state.printWhat == "selection") {
    if (selection.ranges.empty()) return std::nullopt;
    const CellRange n = normalizeRange(selection.ranges.front());
    return PrintArea{n.start.row, n.start.col, n.end.row, n.end.col};
  }
  if (state.printWhat == "custom") return parsePrintRange(state.customRange);
  return std::nullopt;
}

// The keys must match those in printDialogStateFromJson; one renamed on a single side would
// silently read back as its default.
Json printDialogStateToJson(const PrintDialogState& s) {
  return Json{{"paper", s.paper},
              {"orientation", s.orientation},
              {"marginTop", s.marginTop},
              {"marginRight", s.marginRight},
              {"marginBottom", s.marginBottom},
              {"marginLeft", s.marginLeft},
              {"marginPreset", s.marginPreset},
              {"printWhat", s.printWhat},
              {"customRange", s.customRange},
              {"headerOn", s.headerOn},
              {"headerContent", s.headerContent},
              {"headerCustomText", s.headerCustomText},
              {"footerOn", s.footerOn},
              {"footerContent", s.footerContent},
              {"footerCustomText", s.footerCustomText},
              {"gridlines", s.gridlines},
              {"rowColHeaders", s.rowColHeaders},
              {"scaleMode", s.scaleMode},
              {"scalePercent", s.scalePercent}};
}

// Starts from the struct's defaults and overwrites what is readable, so partial or null JSON still
// gives a usable state. Texts are not checked against the known keys.
PrintDialogState printDialogStateFromJson(const Json& json) {
  PrintDialogState s;
  if (!json.is_object()) return s;
  s.paper = text(json, "paper", s.paper);
  s.orientation = text(json, "orientation", s.orientation);
  // A missing margin keeps its default, while an unreadable one becomes 0.
  s.marginTop = number(json, "marginTop", s.marginTop, 0);
  s.marginRight = number(json, "marginRight", s.marginRight, 0);
  s.marginBottom = number(json, "marginBottom", s.marginBottom, 0);
  s.marginLeft = number(json, "marginLeft", s.marginLeft, 0);
  s.marginPreset = text(json, "marginPreset", s.marginPreset);
  s.printWhat = text(json, "printWhat", s.printWhat);
  s.customRange = text(json, "customRange", s.customRange);
  s.headerOn = flag(json, "headerOn", s.headerOn);
  s.headerContent = text(json, "headerContent", s.headerContent);
  s.headerCustomText = text(json, "headerCustomText", s.headerCustomText);
  s.footerOn = flag(json, "footerOn", s.footerOn);
  s.footerContent = text(json, "footerContent", s.footerContent);
  s.footerCustomText = text(json, "footerCustomText", s.footerCustomText);
  s.gridlines = flag(json, "gridlines", s.gridlines);
  s.rowColHeaders = flag(json, "rowColHeaders", s.rowColHeaders);
  s.scaleMode = text(json, "scaleMode", s.scaleMode);
  // Clamped here so that the estimate and the print work with the same percentage.
  s.scalePercent = clampPrintScaling(number(json, "scalePercent", s.scalePercent, 100));
  return s;
}

// Without a sheet, printSheet and exportPDF succeed with a null document, while the dialog's
// methods fail with a message.
void installPrintMethods(MethodRegistry& registry, WorkbookStore& store, AppState& app,
                         DialogService& dialogs, PrintLog log, PrintClock now) {
  // The document to print, or null; a block too large to print is refused with a warning.
  auto answer = [&dialogs](PrintDocument doc) {
    if (doc.outcome == PrintDocument::Outcome::kTooLarge)
      dialogs.showMessage(std::string(kPrintCancelledTitle), std::string(kPrintTooLarge), "warning", [] {});
    // A block that is too large also ends here, after its warning, so the caller gets null and not
    // an error.
    if (doc.outcome != PrintDocument::Outcome::kDocument)
      return MethodResult::success(Json{{"document", nullptr}});
    return MethodResult::success(Json{{"document", std::move(doc.html)}});
  };

  registry.add("printSheet", [&store, answer](const Json& params) {
    const WorkbookState& state = store.state();
    const Sheet* sheet = sheetById(state, params);
    if (!sheet) return MethodResult::success(Json{{"document", nullptr}});
    std::string title = sheet->name;
    if (params.is_object()) title = text(params, "name", std::move(title));
    return answer(printSheetDocument(*sheet, state.styles, title));
  });

  registry.add("exportPDF", [&store, answer, log](const Json&) {
    try {
      const WorkbookState& state = store.state();
      const Sheet* sheet = state.activeSheet();
      if (!sheet) return MethodResult::success(Json{{"document", nullptr}});
      return answer(exportSheetPdfDocument(sheet->cells, pdfExportOptionsFor(*sheet, state.styles)));
    } catch (const std::exception& e) {
      // The exception goes to the log only; the caller receives the same null document as when no
      // sheet is open.
      log(std::string("Export PDF error: ") + e.what());
      return MethodResult::success(Json{{"document", nullptr}});
    }
  });

  registry.add("printDialogInit", [&store](const Json&) {
    const WorkbookState& state = store.state();
    const Sheet* sheet = state.activeSheet();
    if (!sheet) return MethodResult::failure("no sheet is open");
    const PrintDialogState dialog = initialPrintDialogState(*sheet, state.selection);
    Json papers = Json::array();
    for (const PaperSize& p : paperSizes) papers.push_back({{"key", p.key}, {"label", p.label}});
    Json presets = Json::array();
    for (const MarginPreset& p : marginPresets)
      presets.push_back({{"key", p.key},
                         {"label", p.label},
                         {"top", p.top},
                         {"right", p.right},
                         {"bottom", p.bottom},
                         {"left", p.left}});
    // The first estimate comes along, so the dialog can open without a second call.
    return MethodResult::success(Json{{"state", printDialogStateToJson(dialog)},
                                      {"papers", std::move(papers)},
                                      {"presets", std::move(presets)},
                                      {"selectionText", printSelectionText(state.selection)},
                                      {"estimate", estimatePrint(*sheet, dialog).lines}});
  });

  registry.add("printDialogEstimate", [&store](const Json& params) {
    const Sheet* sheet = store.state().activeSheet();
    if (!sheet) return MethodResult::failure("no sheet is open");
    // A named object, because the reference below may bind to it and must stay valid; being null,
    // it yields the default state.
    const Json none;
    const Json& state = params.is_object() && params.contains("state") ? params["state"] : none;
    return MethodResult::success(
        Json{{"estimate", estimatePrint(*sheet, printDialogStateFromJson(state)).lines}});
  });

  registry.add("printDialogPrint", [&store, &app, answer, now](const Json& params) {
    const WorkbookState& state = store.state();
    const Sheet* sheet = state.activeSheet();
    if (!sheet) return MethodResult::failure("no sheet is open");
    const Json none;
    const PrintDialogState dialog =
        printDialogStateFromJson(params.is_object() && params.contains("state") ? params["state"] : none);
    // Copied before the store is written, since the sheet pointer may not survive that change.
    const std::string sheetId = sheet->id, name = sheet->name;
    PageSetup setup = pageSetupFromDialog(dialog, name, localeShortDate(now()));
    const std::optional<PrintArea> area = printAreaFromDialog(dialog, state.selection);
    // The setup is saved before the document is built, so it stays on the sheet even if the print
    // is refused as too large.
    store.setSheetPageSetup(sheetId, setup);
    // Fetched again, so that the document is built from the state after the write.
    const Sheet* printed = store.state().activeSheet();
    MethodResult result = answer(printSheetDocument(*printed, store.state().styles, name, &setup, area));
    // Toggling a closed dialog would open it, hence the test. It closes whether or not a document
    // came out.
    if (app.flag("showPageSetup")) app.toggle("togglePageSetup");
    return result;
  });
}

}  // namespace vg
