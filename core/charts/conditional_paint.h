// The painting path of conditional formats: what each drawn cell shows, answered from the sheet's rules
// read once per change of the sheet rather than once per cell. For each enabled rule with a usable range
// the sheet's stored cells inside that range are read once (empty positions counted by the area they
// cover, so a rule over A1:ZZ1000000 costs the stored cells, not the area) for what the rule needs: the
// smallest and largest number, the mean, the N-th largest or smallest, how often each text reading occurs,
// and the result of a custom formula (evaluated once per rule). Condition rules are sorted by priority once;
// a cell's answer then costs the rules that cover it.
//
// The answers equal those of the plain path (conditional_format.h) cell by cell.
//
// ConditionalPaintCache keeps one prepared sheet per sheet id and rebuilds it when the sheet's content or
// identity generation moved, or, for sheets with a custom rule, when any sheet was published anew (a custom
// formula may read other sheets, and volatile functions change with each recalculation). Core thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/charts/conditional_format.h"
#include "core/store/workbook_state.h"
#include "core/support/cell_column_index.h"

namespace vg {

// What one cell shows of the conditional formats.
struct ConditionalCellPaint {
  std::optional<ConditionalStyle> style;  // the deciding condition rule's patch (empty when it has none)
  std::optional<std::string> scaleColor;
  std::optional<DataBarPaint> bar;
  std::optional<std::string> icon;
  bool any() const { return (style && !style->empty()) || scaleColor || bar || icon; }
};

class ConditionalPaint {
 public:
  struct Rule;
  struct RangeReading;

  // Reads the sheet's rules and their ranges. `index` is the sheet's column index (caught up here).
  ConditionalPaint(const Sheet& sheet, CellColumnIndex& index, const CustomFormulaEvaluator& evaluate);
  ~ConditionalPaint();
  ConditionalPaint(ConditionalPaint&&) noexcept;
  ConditionalPaint& operator=(ConditionalPaint&&) noexcept;

  bool empty() const { return conditions_.empty() && decorations_.empty(); }
  bool hasCustomRule() const { return hasCustom_; }

  // The answer for a cell holding `value` (its shown value; none for an empty position).
  ConditionalCellPaint at(int32_t row, int32_t col, const CellValue& value) const;

  // The rules that meet the rectangle rows row0..row1, columns col0..col1, for answering many cells of it.
  class Window {
   public:
    bool empty() const { return conditions_.empty() && decorations_.empty(); }
    bool covers(int32_t row, int32_t col) const;
    ConditionalCellPaint at(int32_t row, int32_t col, const CellValue& value) const;

   private:
    friend class ConditionalPaint;
    std::vector<const Rule*> conditions_;   // by priority
    std::vector<const Rule*> decorations_;  // list order
  };
  Window window(int32_t row0, int32_t col0, int32_t row1, int32_t col1) const;

 private:
  static ConditionalCellPaint answer(std::span<const Rule* const> conditions,
                                     std::span<const Rule* const> decorations, int32_t row, int32_t col,
                                     const CellValue& value);
  std::vector<std::unique_ptr<RangeReading>> readings_;
  std::vector<std::unique_ptr<Rule>> rules_;
  std::vector<const Rule*> conditions_;
  std::vector<const Rule*> decorations_;
  bool hasCustom_ = false;
};

class ConditionalPaintCache {
 public:
  // The sheet's prepared rules as of the given generations; `evaluate` runs the custom formulas of a
  // rebuild. The answer stays valid until the next call.
  const ConditionalPaint& prepare(const Sheet& sheet, SheetGeneration generation, uint64_t sheetsGeneration,
                                  const CustomFormulaEvaluator& evaluate);

 private:
  struct Entry {
    SheetGeneration generation;
    uint64_t sheetsGeneration = 0;
    CellColumnIndex index;
    std::optional<ConditionalPaint> paint;
  };
  std::unordered_map<std::string, Entry> sheets_;
};

}  // namespace vg
