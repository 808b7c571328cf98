// The "Print / Page Layout" dialog's logic: its state when it opens (from the active sheet's page setup
// and the selection), the rough page estimate shown while the user edits, and what "Print" makes of the
// state: the sheet's new page setup, the print area, and the printed document. Also the page's entry
// points for printing: the File tab's "Print", the Data tab's "PDF" and the dialog, as channel methods
// that answer the document the page prints in a window of its own.
//
// Threads: the core thread only.
#pragma once

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "core/files/print_html.h"
#include "core/support/json.h"

namespace vg {

class AppState;
class DialogService;
class MethodRegistry;
class WorkbookStore;
struct Selection;

struct MarginPreset {
  std::string_view key;
  std::string_view label;
  double top, right, bottom, left;
};

inline constexpr std::array<MarginPreset, 3> marginPresets{{
    {"normal", "Normal", 0.75, 0.7, 0.75, 0.7},
    {"wide", "Wide", 1, 1, 1, 1},
    {"narrow", "Narrow", 0.5, 0.25, 0.5, 0.25},
}};

// The dialog's own state. Keys of the choices: marginPreset "normal", "wide", "narrow", "custom";
// printWhat "all", "selection", "custom"; header and footer content "pageNumber", "date", "sheetName",
// "custom"; scaleMode "custom", "fitPage", "fitColumns", "fitRows".
struct PrintDialogState {
  std::string paper = "letter";
  std::string orientation = "portrait";
  double marginTop = 0.75, marginRight = 0.7, marginBottom = 0.75, marginLeft = 0.7;
  std::string marginPreset = "normal";
  std::string printWhat = "all";
  std::string customRange;
  bool headerOn = false;
  std::string headerContent = "sheetName";
  std::string headerCustomText;
  bool footerOn = false;
  std::string footerContent = "sheetName";
  std::string footerCustomText;
  bool gridlines = true;
  bool rowColHeaders = true;
  std::string scaleMode = "custom";
  double scalePercent = 100;
  friend bool operator==(const PrintDialogState&, const PrintDialogState&) = default;
};

// The first selected range, normalised, as "B2:D9"; the active cell as "C3:C3" when nothing is selected.
std::string printSelectionText(const Selection& selection);
// The state the dialog opens with for a sheet.
PrintDialogState initialPrintDialogState(const Sheet& sheet, const Selection& selection);

struct PrintEstimate {
  double pagesWide = 1, pagesTall = 1;
  std::array<std::string, 4> lines;  // page size, printable area, data range, estimate
};
// The page estimate from the stored sizes; it never visits the rows or columns one by one.
PrintEstimate estimatePrint(const Sheet& sheet, const PrintDialogState& state);

// "A1:Z50" (trimmed, either letter case, no "$" or sheet name; at most three letters and rows up to
// 1,048,576 at each end), normalised; none for anything else.
std::optional<PrintArea> parsePrintRange(std::string_view text);

// Today's date in the user's locale's short numeric form (as "12/17/2026" in the United States).
std::string localeShortDate(double epochMs, const char* locale = nullptr);
// A time or date in the locale's best pattern for an ICU skeleton ("yMd", "jms").
std::string localeFormatted(double epochMs, const char* skeleton, const char* locale = nullptr);

// What "Print" stores and prints. `today` is the text a Date header or footer takes.
PageSetup pageSetupFromDialog(const PrintDialogState& state, std::string_view sheetName,
                              std::string_view today);
std::optional<PrintArea> printAreaFromDialog(const PrintDialogState& state, const Selection& selection);

// State records on the channel. Members of the wrong type keep their defaults.
Json printDialogStateToJson(const PrintDialogState& state);
PrintDialogState printDialogStateFromJson(const Json& json);

using PrintLog = std::function<void(const std::string& line)>;
using PrintClock = std::function<double()>;  // ms since 1970

// printSheet, exportPDF, printDialogInit, printDialogEstimate, printDialogPrint. Each printing method
// answers {document}: the text to print, or null when nothing prints.
void installPrintMethods(MethodRegistry& registry, WorkbookStore& store, AppState& app,
                         DialogService& dialogs, PrintLog log, PrintClock now);

}  // namespace vg
