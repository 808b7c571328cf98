// The records a workbook is made of in memory (sheet, addresses and ranges, sizes, names, merges, outline
// groups, page setup and breaks), the shared constants of the model, and the helpers that make new sheets
// and sheet ids. Records are plain data with no behaviour. Records owned by other subsystems (charts,
// conditional formats, validation rules, sheet protection) are kept as ordered JSON so that every member
// survives until their owners give them types. Rows and columns are 0-based; sizes are CSS pixels.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/model/cell.h"
#include "core/model/cell_style.h"
#include "core/support/json.h"
#include "core/support/ordered_cell_map.h"

namespace vg {

class Clock;

// ---- Shared constants ----

inline constexpr double defaultColumnWidth = 96;
inline constexpr double defaultRowHeight = 24;
inline constexpr double rowHeaderWidth = 50;
inline constexpr double columnHeaderHeight = 24;
inline constexpr double minColumnWidth = 30;
inline constexpr double minRowHeight = 18;
// Largest row count a solver reference may span.
inline constexpr int32_t maxRows = 1'000'000;
// Columns A to ZZ can be named in an A1 reference.
inline constexpr int32_t maxColumns = 702;
// Rows and columns are held in 32-bit signed integers; anything larger is refused at the edges.
inline constexpr int64_t kMaxRowIndex = 2'147'483'647;
inline constexpr int64_t kMaxColumnIndex = 2'147'483'647;

// ---- Addresses and ranges ----

struct CellAddress {
  int32_t row = 0;
  int32_t col = 0;
  friend bool operator==(const CellAddress&, const CellAddress&) = default;
};

// Kept as the user made it: `start` may lie below or right of `end` (see normalizeRange).
struct CellRange {
  CellAddress start;
  CellAddress end;
  friend bool operator==(const CellRange&, const CellRange&) = default;
};

// ---- Sizes, names, merges, groups, protection ----

struct ColumnInfo {
  double width = defaultColumnWidth;
  friend bool operator==(const ColumnInfo&, const ColumnInfo&) = default;
};

struct RowInfo {
  double height = defaultRowHeight;
  friend bool operator==(const RowInfo&, const RowInfo&) = default;
};

struct NamedRange {
  std::string name;  // as the user typed it
  CellRange range;
  std::optional<std::string> sheetId;  // without it the range is read on the evaluating sheet
  std::optional<std::string> comment;
  std::optional<std::string> formula;  // a LAMBDA definition for a named function
  friend bool operator==(const NamedRange&, const NamedRange&) = default;
};

// Names of one sheet keyed by the upper-cased name, in the order they were defined.
using NamedRangeMap = std::vector<std::pair<std::string, NamedRange>>;

// Inclusive and normalised: start is never after end.
struct MergedRange {
  int32_t startRow = 0;
  int32_t startCol = 0;
  int32_t endRow = 0;
  int32_t endCol = 0;
  friend bool operator==(const MergedRange&, const MergedRange&) = default;
};

struct ProtectedRange {
  std::string id;
  CellRange range;
  friend bool operator==(const ProtectedRange&, const ProtectedRange&) = default;
};

struct OutlineGroup {
  int32_t start = 0;  // inclusive
  int32_t end = 0;    // inclusive
  bool collapsed = false;
  friend bool operator==(const OutlineGroup&, const OutlineGroup&) = default;
};

// Each list sorted ascending without repeats; a break at i starts a new page before row or column i.
struct PageBreaks {
  std::vector<int32_t> rows;
  std::vector<int32_t> cols;
  friend bool operator==(const PageBreaks&, const PageBreaks&) = default;
};

inline const PageBreaks emptyPageBreaks{};

// An insertion-ordered set of cell keys (a sheet's locked cells).
class CellKeySet {
 public:
  bool insert(PackedKey key) {
    if (map_.contains(key)) return false;
    map_.set(key, 1);
    return true;
  }
  bool erase(PackedKey key) { return map_.erase(key); }
  bool contains(PackedKey key) const { return map_.contains(key); }
  std::size_t size() const { return map_.size(); }
  bool empty() const { return map_.empty(); }
  std::vector<PackedKey> keys() const {
    std::vector<PackedKey> out;
    out.reserve(map_.size());
    for (const auto& e : map_) out.push_back(e.key);
    return out;
  }
  friend bool operator==(const CellKeySet& a, const CellKeySet& b) { return a.keys() == b.keys(); }

 private:
  OrderedCellMap<char> map_;
};

// ---- Page setup ----

struct HeaderFooterText {
  std::string left;
  std::string center;
  std::string right;
  friend bool operator==(const HeaderFooterText&, const HeaderFooterText&) = default;
};

struct IndexSpan {
  int32_t first = 0;
  int32_t last = 0;
  friend bool operator==(const IndexSpan&, const IndexSpan&) = default;
};

struct PageSetup {
  std::string paperSize = "letter";  // key of paperSizes
  std::string orientation = "portrait";
  double marginTop = 0.75;  // inches
  double marginBottom = 0.75;
  double marginLeft = 0.7;
  double marginRight = 0.7;
  std::string headerText;
  std::string footerText;
  HeaderFooterText header;
  HeaderFooterText footer{"", "Page {page} of {pages}", ""};
  bool printGridlines = true;
  bool printRowColHeaders = true;
  double scaling = 100;  // percent
  bool fitToWidth = false;
  int32_t fitToPagesWide = 0;  // 0: no limit
  int32_t fitToPagesTall = 0;
  std::optional<IndexSpan> repeatRows;
  std::optional<IndexSpan> repeatCols;
  std::optional<CellRange> printArea;  // none: the used area
  bool centerHorizontally = false;
  bool centerVertically = false;
  friend bool operator==(const PageSetup&, const PageSetup&) = default;
};

inline const PageSetup defaultPageSetup{};

struct PaperSize {
  std::string_view key;
  double width;  // inches
  double height;
  std::string_view label;
};

inline constexpr std::array<PaperSize, 7> paperSizes{{
    {"letter", 8.5, 11, "US Letter (8.5 x 11\")"},
    {"a4", 8.27, 11.69, "A4 (8.27 x 11.69\")"},
    {"legal", 8.5, 14, "US Legal (8.5 x 14\")"},
    {"a3", 11.69, 16.54, "A3 (11.69 x 16.54\")"},
    {"a5", 5.83, 8.27, "A5 (5.83 x 8.27\")"},
    {"b5", 6.93, 9.84, "B5 (6.93 x 9.84\")"},
    {"tabloid", 11, 17, "Tabloid (11 x 17\")"},
}};

// The paper of `key`; an unknown key means US Letter.
const PaperSize& paperSizeFor(std::string_view key);

// ---- Theme and settings constants ----

struct AccentColors {
  std::string_view accent;
  std::string_view main;
  std::string_view hover;
  std::string_view glow;
  std::string_view foreground;
};

// "green" has no entry: its colours are the stylesheet's defaults.
inline constexpr std::array<AccentColors, 4> accentPalette{{
    {"violet", "#8b5cf6", "#a78bfa", "#c4b5fd", "#000000"},
    {"blue", "#3b82f6", "#60a5fa", "#93bbfd", "#000000"},
    {"emerald", "#10b981", "#34d399", "#6ee7b7", "#000000"},
    {"rose", "#f43f5e", "#fb7185", "#fda4af", "#000000"},
}};

// The accent's colours, or nullptr for "green" and unknown accents.
const AccentColors* accentColorsFor(std::string_view accent);

struct FeatureSurfaces {
  bool realtimeCollab = false;
  bool cloudSync = false;
  bool aiAssistant = false;
  bool plugins = false;
  bool publishing = false;
  bool webConnectors = false;
  friend bool operator==(const FeatureSurfaces&, const FeatureSurfaces&) = default;
};

inline constexpr FeatureSurfaces defaultSurfaces{};

// ---- Sheet ----

struct Sheet {
  std::string id;  // never changed
  std::string name;
  OrderedCellMap<Cell> cells;
  std::map<int32_t, ColumnInfo> columns;  // only columns with a non-default width
  std::map<int32_t, RowInfo> rows;        // only rows with a non-default height
  int32_t frozenRows = 0;
  int32_t frozenCols = 0;
  Json charts = Json::object();  // chart id -> Chart record
  std::optional<std::vector<Json>> conditionalFormats;
  std::optional<std::vector<Json>> validationRules;
  std::optional<NamedRangeMap> namedRanges;
  std::optional<std::vector<MergedRange>> mergedCells;
  std::optional<Json> protection;  // protected only while its `enabled` is true
  std::optional<CellKeySet> lockedCells;
  std::optional<std::vector<ProtectedRange>> protectedRanges;
  std::optional<std::set<int32_t>> hiddenRows;
  std::optional<int32_t> filterColumn;
  std::optional<std::set<std::string>> filterValues;
  std::optional<std::string> tabColor;
  std::optional<PageSetup> pageSetup;  // absent: defaultPageSetup
  std::optional<PageBreaks> pageBreaks;
  std::optional<std::vector<OutlineGroup>> rowGroups;  // sorted by start
  std::optional<std::vector<OutlineGroup>> colGroups;

  // Cell entries read from a file under keys that are not "row,col". No view or formula reaches them;
  // they are kept only so that saving writes them back.
  std::vector<std::pair<std::string, Cell>> strayCells;
};

// A sheet with the given id and name and every other member at its default.
Sheet createSheet(std::string id, std::string name);

// The first "Sheet N" (N = 1, 2, ...) that no existing name equals exactly.
std::string nextSheetName(const std::vector<std::string>& existingNames);

// Sheet ids are "sheet_" + the current time in ms + "_" + a per-run counter, so ids made within the same
// millisecond still differ. The core owns one generator for the whole run.
class SheetIdGenerator {
 public:
  explicit SheetIdGenerator(const Clock& clock) : clock_(clock) {}
  std::string newSheetId();
  // A sheet with a new id, the given cells and defaults for everything else.
  Sheet createSheetFromCells(OrderedCellMap<Cell> cells, std::string name);

 private:
  const Clock& clock_;
  uint64_t counter_ = 0;
};

// Whether a text is a LAMBDA definition with at least one parameter: "=LAMBDA(x, x*2)" is, "=LAMBDA(x)"
// is not. An absent text is not.
bool isLambdaDefinition(std::optional<std::string_view> text);

}  // namespace vg
