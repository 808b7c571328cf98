// What every reader of a foreign workbook format (XLSX and XLSM, XLS, ODS, SpreadsheetML) reports, and
// what every writer is given: sheets in workbook order, each with its used range, its cells (a type
// code, the raw value, the formula, a style), column widths, row heights, merges and the frozen split;
// the workbook's date system, its cell styles as raw style records, and a VBA project's bytes.
//
// A reader pushes into a ForeignWorkbookSink as it parses, so a workbook never exists twice in memory:
// the sink that imports builds the program's sheets directly. Plain data and interfaces.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vg {

// Colours are hexadecimal texts of six (RRGGBB) or eight (AARRGGBB) digits.
struct RawFont {
  bool bold = false, italic = false, underline = false, strike = false;
  std::optional<double> sz;
  std::optional<std::string> name;
  std::optional<std::string> color;
  bool any() const { return bold || italic || underline || strike || sz || name || color; }
};
struct RawFill {
  std::optional<std::string> patternType;
  std::optional<std::string> fgColor;
};
struct RawBorderSide {
  std::string style;
  std::optional<std::string> color;
};
struct RawBorder {
  std::optional<RawBorderSide> top, right, bottom, left;
  bool any() const { return top || right || bottom || left; }
};
struct RawAlignment {
  std::optional<std::string> horizontal, vertical;
  bool wrapText = false;
};
// One cell's style as a format describes it; every part optional.
struct RawStyle {
  std::optional<RawFont> font;
  std::optional<RawFill> fill;
  std::optional<RawBorder> border;
  std::optional<std::string> numFmt;  // format code
  std::optional<int> numFmtId;        // when no code is known
  std::optional<RawAlignment> alignment;
  bool any() const { return font || fill || border || numFmt || numFmtId || alignment; }
};

// A style as a reader reports it: the raw record, whether the format's own style part gave it exactly
// (or a reader could only approximate it), and the cell's number-format text when it is not General.
struct ForeignStyle {
  RawStyle raw;
  bool exact = true;
  std::string numberFormat;
};

enum class ForeignCellType : uint8_t {
  kNumber,
  kBoolean,
  kText,
  kFormulaString,  // a formula's text result
  kDate,           // a date the format holds as text; `text` is it
  kError,          // `text` is the error, e.g. "#DIV/0!"
  kStub,           // no value, only a style
};

struct ForeignCell {
  int32_t row = 0;  // 0-based
  int32_t col = 0;
  ForeignCellType type = ForeignCellType::kStub;
  double number = 0;         // kNumber (a date is a serial number with a date format)
  bool boolean = false;      // kBoolean
  std::string_view text;     // kText, kFormulaString, kDate, kError
  std::string_view formula;  // without "="; empty: none
  int32_t style = -1;        // index into the reported styles; -1: none
};

struct ForeignRange {
  int32_t firstRow = 0, firstCol = 0, lastRow = 0, lastCol = 0;  // 0-based, inclusive
};

// Most a foreign workbook may hold beyond the cell budget.
inline constexpr std::size_t kMaxForeignSheets = 10'000;
inline constexpr std::size_t kMaxForeignStyles = 1'000'000;
inline constexpr std::size_t kMaxForeignMerges = 1'000'000;
// Sheets have at most this many rows and columns.
inline constexpr int32_t kMaxForeignRows = 1'048'576;
inline constexpr int32_t kMaxForeignColumns = 16'384;

class ForeignWorkbookSink {
 public:
  virtual ~ForeignWorkbookSink() = default;
  // Before any sheet.
  virtual void dateSystem(bool date1904) {}
  virtual void styles(std::vector<ForeignStyle> styles) {}
  virtual void beginSheet(std::string name) = 0;
  // The range the sheet declares, before its cells (a reader may not know it).
  virtual void declaredRange(const ForeignRange& range) {}
  // About how many more cells the sheet will report, as far as the reader can tell from the bytes it
  // holds: room to make ahead, never a limit. A reader bounds the figure by its input's size.
  virtual void expectCells(double count) {}
  virtual void cell(const ForeignCell& cell) = 0;
  // Widths of columns first..last in characters, or in pixels.
  virtual void columnWidth(int32_t first, int32_t last, double width, bool pixels) {}
  // A row's height in points, or in pixels.
  virtual void rowHeight(int32_t row, double height, bool pixels) {}
  virtual void merge(const ForeignRange& range) {}
  virtual void frozen(int32_t rows, int32_t cols) {}
  virtual void endSheet() = 0;
  // A macro-enabled workbook's VBA project, as bytes; never run.
  virtual void vbaProject(std::string bytes) {}
  // Something of the file the program could not take over as it is (a formula it cannot read), for the
  // diagnostic log.
  virtual void note(std::string line) {}
};

}  // namespace vg
