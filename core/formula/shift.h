// Rewrites the references of a formula text when rows or columns are inserted or deleted, so that they
// keep pointing at the cells they pointed at before the move. Works on the text: string literals, names,
// function names and spacing are copied unchanged; only cell references are rewritten.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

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

}  // namespace vg
