// Which validation rule governs each position of a grid window: the sheet's rules are tested against the
// window once, and the positions each one covers are filled in list order (the earlier rule keeps a
// position). A window is the list of rows and the list of columns the grid draws, each ascending.
// Core thread only (the cache is shared).
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "core/rules/validation_service.h"

namespace vg {

class ValidationMarks {
 public:
  ValidationMarks(ValidationRuleCache& cache, const Sheet& sheet, SheetGeneration generation,
                  std::span<const int32_t> rows, std::span<const int32_t> cols);

  // The rule at the position rows[rowIndex], cols[colIndex], or null.
  const CompiledValidationRule* ruleAt(std::size_t rowIndex, std::size_t colIndex) const {
    if (entries_.empty()) return nullptr;
    const int32_t at = governing_[rowIndex * colCount_ + colIndex];
    return at < 0 ? nullptr : &entries_[static_cast<std::size_t>(at)]->rule();
  }

 private:
  std::size_t colCount_ = 0;
  std::vector<const ValidationRuleCache::Entry*> entries_;  // the rules that meet the window
  std::vector<int32_t> governing_;                          // per position: index into entries_, or -1
};

}  // namespace vg
