#include "core/rules/validation_service.h"

namespace vg {
namespace {

// Sheets whose rules are kept; past it the cache starts afresh (deleted sheets leave entries behind).
constexpr std::size_t kMaxCachedSheets = 256;

}  // namespace

const CompiledValidationRule& ValidationRuleCache::Entry::rule() const {
  if (!compiled_) compiled_ = std::make_unique<CompiledValidationRule>(source);
  return *compiled_;
}

const std::vector<ValidationRuleCache::Entry>& ValidationRuleCache::rulesOf(const Sheet& sheet,
                                                                            SheetGeneration generation) {
  if (sheets_.size() > kMaxCachedSheets && !sheets_.contains(sheet.id)) sheets_.clear();
  SheetRules& cached = sheets_[sheet.id];
  if (cached.valid && cached.generation.identity == generation.identity &&
      cached.generation.content == generation.content)
    return cached.entries;

  static const std::vector<Json> kNoRules;
  const std::vector<Json>& rules = sheet.validationRules ? *sheet.validationRules : kNoRules;
  std::vector<Entry> entries(rules.size());
  for (std::size_t i = 0; i < rules.size(); ++i) {
    // Unchanged records keep what was read of them.
    if (i < cached.entries.size() && cached.entries[i].source == rules[i]) {
      entries[i] = std::move(cached.entries[i]);
      continue;
    }
    entries[i].source = rules[i];
    entries[i].range = validationRuleRange(rules[i]);
  }
  cached.entries = std::move(entries);
  cached.generation = generation;
  cached.valid = true;
  return cached.entries;
}

const ValidationRuleCache::Entry* ValidationRuleCache::find(const Sheet& sheet, SheetGeneration generation,
                                                            int32_t row, int32_t col) {
  for (const Entry& e : rulesOf(sheet, generation)) {
    if (e.range && row >= e.range->start.row && row <= e.range->end.row && col >= e.range->start.col &&
        col <= e.range->end.col)
      return &e;
  }
  return nullptr;
}

std::optional<Json> RulesValidationService::findValidationRule(const Sheet& sheet, int32_t row,
                                                               int32_t col) const {
  const auto* e = cache_.find(sheet, state_.sheetGeneration(sheet.id), row, col);
  if (!e) return std::nullopt;
  return e->source;
}

ValidationResult RulesValidationService::checkValidationRule(const CellValue& value, const Json& rule) const {
  return vg::checkValidationRule(value, rule);
}

std::optional<ValidationResult> RulesValidationService::checkCellValue(const Sheet& sheet, int32_t row,
                                                                       int32_t col,
                                                                       const CellValue& value) const {
  const auto* e = cache_.find(sheet, state_.sheetGeneration(sheet.id), row, col);
  if (!e) return std::nullopt;
  return e->rule().check(value);
}

}  // namespace vg
