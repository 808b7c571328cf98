// Rewrites the references of a formula text when rows or columns are inserted or deleted, so that they
// keep pointing at the cells they pointed at before the move. Works on the text: string literals, names,
// function names and spacing are copied unchanged; only cell references are rewritten.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace vg {

// Which sheet-qualified references move with the rows and columns. By default only unqualified
// references move (the formula lives on the sheet whose cells move and qualified references are left as
// they are). With `movedSheet` set, references qualified with that sheet name (compared regardless of
// letter case) move too; `onMovedSheet` false is for formulas on other sheets, whose unqualified
// references stay.
struct ShiftScope {
  std::string_view movedSheet;
  bool onMovedSheet = true;
  // References qualified with any sheet name move too (a formula copied to another position).
  bool everySheet = false;
  // With a negative delta, the rows (columns) first .. first - delta - 1 are deleted: a reference into
  // them becomes "#REF!" instead of sliding onto a neighbour, and a range end inside them is pulled to the
  // edge of the band that survives (a range wholly inside becomes "#REF!").
  bool deletedBandIsRef = false;
};

// Adds `rowDelta` to the row of every reference part not fixed with "$" whose row is at or after
// `firstRow`, and `colDelta` likewise to columns at or after `firstCol`. A reference (for a range, that
// end) that would land before row 1 or column A becomes "#REF!". References come back upper-cased.
std::string shiftFormulaReferences(std::string_view formula, int rowDelta, int colDelta, int firstRow,
                                   int firstCol, const ShiftScope& scope = {});

// Rows moved by several bands at once: rows inserted at many places, or scattered rows deleted. `rowAt`
// answers where a row goes, or none when it was deleted; a range end on a deleted row is pulled inward to
// the nearest surviving row of the range (`firstAfter` for the low end, `lastBefore` for the high end,
// both answering new indexes), and a range left with no row becomes "#REF!". Parts fixed with "$" keep
// their row unless it was deleted, the rule shiftFormulaReferences follows.
struct RowRemap {
  std::function<std::optional<int64_t>(int64_t)> rowAt;
  std::function<int64_t(int64_t)> firstAfter;
  std::function<int64_t(int64_t)> lastBefore;
};

std::string remapFormulaRows(std::string_view formula, const RowRemap& remap, const ShiftScope& scope = {});

// Formula texts copied `rowDelta` rows down and `colDelta` columns right, as shiftFormulaReferences moves
// them from row and column 0 with every sheet's references in scope: parts not fixed with "$" move, those
// that fall off the grid become "#REF!". Made for moving many texts at once: texts that differ only in
// their digits tokenize alike (a digit never decides where a token ends or what it is), so each such
// layout is tokenized once and later texts of it only have their references rewritten.
class FormulaMover {
 public:
  // Layouts remembered at most; past it they are forgotten and learned again.
  static constexpr std::size_t kMaxLayouts = 100'000;

  // The moved text. With `reversible`, also whether moving the result back by the opposite distance
  // gives `formula` again (false when a part fell off the grid or is written differently once moved,
  // as "a1" or "A01" come back as "A1").
  std::string move(std::string_view formula, int rowDelta, int colDelta, bool* reversible = nullptr);
  // The same, written into a buffer of the mover's: valid until its next call.
  std::string_view moveInPlace(std::string_view formula, int rowDelta, int colDelta, bool* reversible = nullptr);

 private:
  // Where references stand in a layout (in positions of the layout key): [begin, end) each.
  using Layout = std::vector<std::pair<uint32_t, uint32_t>>;
  std::unordered_map<std::string, Layout> layouts_;
  std::string key_;           // the text with each run of digits written as one "0"
  std::vector<uint32_t> at_;  // per key position: the text position it stands for, and the text's end
  std::string out_;           // the moved text
};

}  // namespace vg
