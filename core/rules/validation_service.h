// The validation rules as the store and the grid use them: each sheet's rules read once per state of the
// sheet (ranges at once, items and expressions the first time a rule is checked), so a commit check or a
// grid window does not read the rule records again. A rule whose record did not change keeps what was
// read of it when other parts of the sheet change.
//
// RulesValidationService is the store's ValidationService over this cache. Core thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/rules/validation.h"
#include "core/store/store_services.h"
#include "core/store/workbook_state.h"

namespace vg {

class ValidationRuleCache {
 public:
  struct Entry {
    std::optional<CellRange> range;  // normalised; none: the rule governs no cell
    Json source;
    const CompiledValidationRule& rule() const;

   private:
    mutable std::unique_ptr<CompiledValidationRule> compiled_;
  };

  // The sheet's rules in list order, as of `generation` (the store's generation of that sheet).
  const std::vector<Entry>& rulesOf(const Sheet& sheet, SheetGeneration generation);
  // The first rule whose range holds the cell, or null.
  const Entry* find(const Sheet& sheet, SheetGeneration generation, int32_t row, int32_t col);

 private:
  struct SheetRules {
    SheetGeneration generation;
    bool valid = false;
    std::vector<Entry> entries;
  };
  std::unordered_map<std::string, SheetRules> sheets_;
};

class RulesValidationService : public ValidationService {
 public:
  // `state` is the store's state, read for the sheets' generations; it must outlive the service.
  explicit RulesValidationService(const WorkbookState& state) : state_(state) {}

  std::optional<Json> findValidationRule(const Sheet& sheet, int32_t row, int32_t col) const override;
  ValidationResult checkValidationRule(const CellValue& value, const Json& rule) const override;
  std::optional<ValidationResult> checkCellValue(const Sheet& sheet, int32_t row, int32_t col,
                                                 const CellValue& value) const override;

 private:
  const WorkbookState& state_;
  mutable ValidationRuleCache cache_;
};

}  // namespace vg
