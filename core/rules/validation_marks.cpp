#include "core/rules/validation_marks.h"

#include <algorithm>

namespace vg {

ValidationMarks::ValidationMarks(ValidationRuleCache& cache, const Sheet& sheet, SheetGeneration generation,
                                 std::span<const int32_t> rows, std::span<const int32_t> cols)
    : colCount_(cols.size()) {
  if (rows.empty() || cols.empty() || !sheet.validationRules || sheet.validationRules->empty()) return;
  const std::size_t positions = rows.size() * cols.size();
  std::size_t unfilled = positions;
  for (const ValidationRuleCache::Entry& e : cache.rulesOf(sheet, generation)) {
    if (!e.range) continue;
    // The listed rows and columns inside the rule's range.
    const auto r0 = std::lower_bound(rows.begin(), rows.end(), e.range->start.row) - rows.begin();
    const auto r1 = std::upper_bound(rows.begin(), rows.end(), e.range->end.row) - rows.begin();
    const auto c0 = std::lower_bound(cols.begin(), cols.end(), e.range->start.col) - cols.begin();
    const auto c1 = std::upper_bound(cols.begin(), cols.end(), e.range->end.col) - cols.begin();
    if (r0 >= r1 || c0 >= c1) continue;
    if (governing_.empty()) governing_.assign(positions, -1);
    const auto index = static_cast<int32_t>(entries_.size());
    bool used = false;
    for (auto r = r0; r < r1; ++r) {
      int32_t* line = governing_.data() + static_cast<std::size_t>(r) * colCount_;
      for (auto c = c0; c < c1; ++c) {
        if (line[c] >= 0) continue;
        line[c] = index;
        used = true;
        --unfilled;
      }
    }
    if (used) entries_.push_back(&e);
    if (unfilled == 0) break;
  }
}

}  // namespace vg
