// The feature records of the workbook store: charts, conditional formats, validation rules, names,
// protection, lock flags, and each cell's comment, link and image. The store only keeps these records;
// what they mean belongs to their owners. None of the actions is undoable.
#include <algorithm>
#include <functional>
#include <memory>

#include "core/model/addressing.h"
#include "core/model/feature_records.h"
#include "core/model/sheet_protection.h"
#include "core/store/workbook_store.h"
#include "core/support/utf.h"

namespace vg {
namespace {

// The result points into the record and lives only as long as that member does. A record that is
// no object, lacks the member or holds something other than text there gives null, so callers
// treat all three alike.
const std::string* textMember(const Json& record, const char* name) {
  if (!record.is_object()) return nullptr;
  auto it = record.find(name);
  return it != record.end() && it->is_string() ? &it->get_ref<const std::string&>() : nullptr;
}

// A rule without a readable range gives nothing, and the callers then leave that rule in place
// instead of matching it to a cell.
std::optional<CellRange> ruleRange(const Json& rule) {
  if (!rule.is_object()) return std::nullopt;
  auto it = rule.find("range");
  return it == rule.end() ? std::nullopt : cellRangeFromJson(*it);
}

// Compares with the stored keys exactly, so the caller must pass the name already in upper case.
NamedRangeMap::iterator findName(NamedRangeMap& names, std::string_view upper) {
  return std::find_if(names.begin(), names.end(), [&](const auto& e) { return e.first == upper; });
}

bool holdsName(const Sheet& sheet, std::string_view upper) {
  if (!sheet.namedRanges) return false;
  return std::any_of(sheet.namedRanges->begin(), sheet.namedRanges->end(),
                     [&](const auto& e) { return e.first == upper; });
}

// Parameters for the macro recorder. Optional parts that are unset are left out rather than
// written as null.
Json namedRangeParams(const NamedRange& n) {
  Json out = Json{{"name", n.name}, {"range", cellRangeToJson(n.range)}};
  if (n.sheetId) out["sheetId"] = *n.sheetId;
  if (n.comment) out["comment"] = *n.comment;
  if (n.formula) out["formula"] = *n.formula;
  return out;
}

// A hash that protection counts as set: present, and neither null nor the empty text.
const Json* passwordHashOf(const Json& protection) {
  if (!protection.is_object()) return nullptr;
  auto it = protection.find("passwordHash");
  if (it == protection.end() || it->is_null()) return nullptr;
  if (it->is_string() && it->get_ref<const std::string&>().empty()) return nullptr;
  // Points into the given record, so a caller that waits for an answer has to copy the hash first.
  // A value that is not text, such as a number, also counts as a hash.
  return &*it;
}

// Lower-case ASCII letters lie 32 above their capitals: 'a' is 97 and becomes 65. Other bytes,
// including those of multi-byte UTF-8 characters, pass unchanged.
char foldAscii(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; }

// Whether `text` holds `upper` ignoring ASCII letter case. A prefilter: a formula that only mentions the
// name inside a text literal is recalculated too, which costs nothing but time.
bool mentions(std::string_view text, std::string_view upper) {
  // Also keeps front() below from being called on an empty text.
  if (upper.empty() || text.size() < upper.size()) return false;
  const char first = upper.front();
  // With "=sales*2" and "SALES", position 0 fails on '=', then position 1 folds to 'S' and the
  // inner loop reaches 5, a match. Word borders are not looked at, so "PRESALES" matches as well.
  for (std::size_t i = 0; i + upper.size() <= text.size(); ++i) {
    if (foldAscii(text[i]) != first) continue;
    std::size_t j = 1;
    while (j < upper.size() && foldAscii(text[i + j]) == upper[j]) ++j;
    if (j == upper.size()) return true;
  }
  return false;
}

bool isAscii(std::string_view s) {
  // Plain char may be signed; without the cast, bytes from 0x80 up would be negative and pass as
  // ASCII.
  return std::all_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

}  // namespace

// ---- charts and conditional formats (active sheet) ----

void WorkbookStore::addChart(Json chart) {
  Sheet& sheet = activeSheetRef();
  const std::string* id = textMember(chart, "id");
  // A chart without a text id has no key to be stored under, so it is dropped and nothing is
  // published.
  if (!id) return;
  if (!sheet.charts.is_object()) sheet.charts = Json::object();
  // An id that is already taken replaces the earlier chart.
  sheet.charts[*id] = std::move(chart);
  publish(kFieldSheets, {sheet.id});
}

// Publishes even when no chart had the id, unlike updateChart, which returns silently.
void WorkbookStore::deleteChart(std::string_view id) {
  Sheet& sheet = activeSheetRef();
  if (sheet.charts.is_object()) sheet.charts.erase(std::string(id));
  publish(kFieldSheets, {sheet.id});
}

void WorkbookStore::updateChart(std::string_view id, const Json& changes) {
  Sheet& sheet = activeSheetRef();
  if (!sheet.charts.is_object()) return;
  // The chart stays under the key it was found by, whatever the changes contain.
  auto it = sheet.charts.find(id);
  if (it == sheet.charts.end()) return;
  *it = layOver(*it, changes);
  publish(kFieldSheets, {sheet.id});
}

// Rules are appended as they come: neither the presence nor the uniqueness of an id is checked
// here.
void WorkbookStore::addConditionalFormat(Json rule) {
  Sheet& sheet = activeSheetRef();
  if (!sheet.conditionalFormats) sheet.conditionalFormats.emplace();
  sheet.conditionalFormats->push_back(std::move(rule));
  publish(kFieldSheets, {sheet.id});
}

void WorkbookStore::deleteConditionalFormat(std::string_view id) {
  Sheet& sheet = activeSheetRef();
  if (!sheet.conditionalFormats) return;
  // Removes each rule that carries the id, duplicates included. Rules without a text id never
  // match, and the list stays present even if it ends up empty.
  std::erase_if(*sheet.conditionalFormats, [&](const Json& rule) {
    const std::string* rid = textMember(rule, "id");
    return rid && *rid == id;
  });
  publish(kFieldSheets, {sheet.id});
}

void WorkbookStore::updateConditionalFormat(std::string_view id, const Json& changes) {
  Sheet& sheet = activeSheetRef();
  if (!sheet.conditionalFormats) return;
  // Only the first rule with the id is changed, and nothing is published when none has it.
  for (Json& rule : *sheet.conditionalFormats) {
    const std::string* rid = textMember(rule, "id");
    if (!rid || *rid != id) continue;
    rule = layOver(rule, changes);
    publish(kFieldSheets, {sheet.id});
    return;
  }
}

// ---- validation rules ----

void WorkbookStore::addValidationRule(Json rule) {
  Sheet& sheet = activeSheetRef();
  if (!sheet.validationRules) sheet.validationRules.emplace();
  // The position in this list is the rule's only handle for deleteValidationRule and
  // updateValidationRule.
  sheet.validationRules->push_back(std::move(rule));
  publish(kFieldSheets, {sheet.id});
}

void WorkbookStore::deleteValidationRule(int64_t index) {
  Sheet& sheet = activeSheetRef();
  if (!sheet.validationRules) return;
  auto& rules = *sheet.validationRules;
  // Erasing moves the later rules down by one, so indexes a caller kept from before are stale:
  // after deleting 1, the former 2 is 1. An index out of range removes nothing but still
  // publishes.
  if (index >= 0 && static_cast<uint64_t>(index) < rules.size()) rules.erase(rules.begin() + index);
  publish(kFieldSheets, {sheet.id});
}

void WorkbookStore::updateValidationRule(int64_t index, const Json& changes) {
  Sheet& sheet = activeSheetRef();
  if (!sheet.validationRules || index < 0 || static_cast<uint64_t>(index) >= sheet.validationRules->size())
    return;
  Json& rule = (*sheet.validationRules)[static_cast<std::size_t>(index)];
  rule = layOver(rule, changes);
  publish(kFieldSheets, {sheet.id});
}

// Gives one cell its own rule. A rule for exactly this cell is replaced, while wider rules that
// also cover it stay in the list.
void WorkbookStore::setValidation(const std::string& sheetId, int32_t row, int32_t col, Json rule) {
  Sheet* sheet = state_.sheetById(sheetId);
  if (!sheet) return;
  const CellRange cell{{row, col}, {row, col}};
  // A value that is no object becomes an empty one so that the range can be written; any range the
  // caller supplied is overwritten.
  if (!rule.is_object()) rule = Json::object();
  rule["range"] = cellRangeToJson(cell);
  if (!sheet->validationRules) sheet->validationRules.emplace();
  // This must run before the new rule is appended, or it would remove that one too. For row 2,
  // column 3 it drops a rule on (2,3)-(2,3) but keeps one on (0,3)-(9,3). Normalizing lets ranges
  // with swapped corners compare equal.
  std::erase_if(*sheet->validationRules, [&](const Json& r) {
    auto range = ruleRange(r);
    return range && normalizeRange(*range) == cell;
  });
  sheet->validationRules->push_back(std::move(rule));
  publish(kFieldSheets, {sheet->id});
}

void WorkbookStore::clearValidation(const std::string& sheetId, int32_t row, int32_t col) {
  Sheet* sheet = state_.sheetById(sheetId);
  if (!sheet || !sheet->validationRules) return;
  // A rule is removed whole, not cut around the cell: clearing row 4, column 3 also ends a rule on
  // (0,3)-(9,3) for the other nine rows.
  std::erase_if(*sheet->validationRules, [&](const Json& r) {
    auto range = ruleRange(r);
    return range && rangeContains({row, col}, normalizeRange(*range));
  });
  publish(kFieldSheets, {sheet->id});
}

ValidationResult WorkbookStore::validateCellValue(const std::string& sheetId, int32_t row, int32_t col,
                                                  const CellValue& value) const {
  const Sheet* sheet = state_.sheetById(sheetId);
  if (!sheet) return {};
  // A missing sheet and a check that yields nothing both give the default result.
  return validation_->checkCellValue(*sheet, row, col, value).value_or(ValidationResult{});
}

// ---- named ranges ----

void WorkbookStore::recalcNameReaders(std::string_view upperName) {
  // Formulas are found by their text: the graph resolved the name when it was built, so a formula that
  // named it while it was unknown has no edge to follow.
  const bool ascii = isAscii(upperName);
  std::vector<std::string> changed;
  for (Sheet& sheet : state_.sheets) {
    std::vector<PackedKey> keys;
    for (const auto& e : sheet.cells) {
      const auto& formula = e.value.formula();
      // Folding covers ASCII only, so a name with other letters could be missed in another case;
      // for such a name every formula is taken instead.
      if (formula && !formula->empty() && (!ascii || mentions(*formula, upperName))) keys.push_back(e.key);
    }
    // Sheets without a matching formula are neither recalculated nor listed as changed. The keys
    // are collected first, so the walk over the cells has ended before recalculation starts.
    if (keys.empty()) continue;
    recalc_->recalculateCells(sheet, keys, sheetSpan(), RecalcEngine::OnCycle::kMarkChanged, true);
    changed.push_back(sheet.id);
  }
  if (!changed.empty()) publish(kFieldSheets, std::move(changed));
}

// The name is stored on the active sheet, even if sheetId gives another one; sheetId is only kept
// in the entry.
void WorkbookStore::defineNamedRange(std::string name, CellRange range, std::optional<std::string> sheetId,
                                     std::optional<std::string> comment, std::optional<std::string> formula) {
  Sheet& sheet = activeSheetRef();
  // Taken before the name is moved into the entry; likewise the recorder's parameters are built
  // before the entry is moved into the list.
  const std::string upper = utf::toUpper(name);
  NamedRange entry{std::move(name), range, std::move(sheetId), std::move(comment), std::move(formula)};
  const Json params = namedRangeParams(entry);
  NamedRangeMap names = sheet.namedRanges.value_or(NamedRangeMap{});
  // Defining a known name again, in whatever letter case, replaces its entry at the same place in
  // the list.
  if (auto it = findName(names, upper); it != names.end()) {
    it->second = std::move(entry);
  } else {
    names.emplace_back(upper, std::move(entry));
  }
  sheet.namedRanges = std::move(names);
  markSheetReplaced(sheet.id);
  publish(kFieldSheets);
  // Must follow the assignment above, so that the formulas are calculated against the new
  // definition.
  recalcNameReaders(upper);
  notifyMacroRecorder("defineNamedRange", params);
}

// sheetId comes last here but directly after the range in defineNamedRange. All three optionals
// have the same type, so swapped arguments compile.
void WorkbookStore::updateNamedRange(std::string_view name, CellRange range, std::optional<std::string> comment,
                                     std::optional<std::string> formula, std::optional<std::string> sheetId) {
  const std::string upper = utf::toUpper(name);
  Sheet* holder = nullptr;
  for (Sheet& sheet : state_.sheets) {
    // Without a sheetId the first sheet in workbook order that holds the name wins; with one, only
    // that sheet is considered.
    if ((!sheetId || sheet.id == *sheetId) && holdsName(sheet, upper)) {
      holder = &sheet;
      break;
    }
  }
  if (!holder) return;
  NamedRangeMap names = *holder->namedRanges;
  // The search cannot fail, because holder was chosen by holdsName with the same key.
  NamedRange& entry = findName(names, upper)->second;
  entry.range = range;
  // Comment and formula are overwritten even when not given, so leaving one out clears it. The
  // stored spelling of the name and the entry's sheetId stay.
  entry.comment = std::move(comment);
  entry.formula = std::move(formula);
  Json params = namedRangeParams(entry);
  // The recorder gets the spelling the caller used, not the stored one.
  params["name"] = std::string(name);
  holder->namedRanges = std::move(names);
  markSheetReplaced(holder->id);
  publish(kFieldSheets);
  recalcNameReaders(upper);
  notifyMacroRecorder("updateNamedRange", params);
}

// Finds the holding sheet as updateNamedRange does; an unknown name changes, publishes and records
// nothing.
void WorkbookStore::removeNamedRange(std::string_view name, std::optional<std::string> sheetId) {
  const std::string upper = utf::toUpper(name);
  Sheet* holder = nullptr;
  for (Sheet& sheet : state_.sheets) {
    if ((!sheetId || sheet.id == *sheetId) && holdsName(sheet, upper)) {
      holder = &sheet;
      break;
    }
  }
  if (!holder) return;
  NamedRangeMap names = *holder->namedRanges;
  names.erase(findName(names, upper));
  // Removing the last name returns the sheet to having no list at all, rather than an empty one.
  if (names.empty()) {
    holder->namedRanges.reset();
  } else {
    holder->namedRanges = std::move(names);
  }
  markSheetReplaced(holder->id);
  publish(kFieldSheets);
  // Readers are found by their text, so formulas that still mention the removed name are
  // recalculated too.
  recalcNameReaders(upper);
  notifyMacroRecorder("removeNamedRange", Json{{"name", std::string(name)}});
}

NamedRangeMap WorkbookStore::getNamedRanges() const {
  const Sheet* sheet = state_.activeSheet();
  return sheet && sheet->namedRanges ? *sheet->namedRanges : NamedRangeMap{};
}

std::vector<WorkbookStore::SheetNamedRange> WorkbookStore::getAllNamedRanges() const {
  std::vector<SheetNamedRange> out;
  for (const Sheet& sheet : state_.sheets) {
    if (!sheet.namedRanges) continue;
    // The same name may appear several times, once for each sheet that holds it; the sheet's name
    // tells them apart.
    for (const auto& [key, entry] : *sheet.namedRanges) out.push_back({entry, sheet.name});
  }
  return out;
}

// ---- protection and locks ----

void WorkbookStore::setSheetProtection(const std::string& sheetId, Json protection) {
  Sheet* sheet = state_.sheetById(sheetId);
  if (!sheet) return;
  // Replaces the whole record; nothing of the earlier one is merged in.
  sheet->protection = std::move(protection);
  markSheetReplaced(sheetId);
  publish(kFieldSheets);
}

// done is called at once for a missing sheet (false), an unprotected one (true) or one without a
// hash; otherwise it is handed to the password check and called with its answer.
void WorkbookStore::unprotectSheet(const std::string& sheetId, std::string password,
                                   std::function<void(bool)> done) {
  const Sheet* sheet = state_.sheetById(sheetId);
  if (!sheet) return done(false);
  if (!isSheetProtected(*sheet)) return done(true);
  // Applied to the state as it is when the answer comes, and only while the hash is still the one checked:
  // a sheet protected again with another password meanwhile stays protected.
  auto apply = [this, sheetId](const std::optional<Json>& checkedHash) {
    // Looked up again by id, since the sheet may have been removed or moved in memory while the
    // answer was pending.
    Sheet* now = state_.sheetById(sheetId);
    if (!now || !now->protection) return false;
    const Json* hash = passwordHashOf(*now->protection);
    // With a checked hash, the current one must exist and be equal. Without one, any hash found
    // now blocks the change, because no password was checked against it.
    if (checkedHash ? !(hash && *hash == *checkedHash) : hash != nullptr) return false;
    Json protection = *now->protection;
    // Only the enabled flag changes; the hash and the other settings stay in the record.
    protection["enabled"] = false;
    now->protection = std::move(protection);
    markSheetReplaced(sheetId);
    publish(kFieldSheets);
    return true;
  };
  const Json* hash = passwordHashOf(*sheet->protection);
  if (!hash) return done(apply(std::nullopt));
  // Copied because the pointer looks into the sheet's state, which may change before the answer
  // arrives.
  Json checked = *hash;
  protection_->verifyProtectionPassword(
      std::move(password), checked, [apply, checked, done = std::move(done)](bool matches) {
        // The order matters: apply changes the state, so it may run only after a match.
        done(matches && apply(checked));
      });
}

// Answers whether the password fits and changes nothing. With no hash in force, any password is
// accepted.
void WorkbookStore::checkProtectionPassword(const std::string& sheetId, std::string password,
                                            std::function<void(bool)> done) {
  const Sheet* sheet = state_.sheetById(sheetId);
  if (!sheet) return done(false);
  const Json* hash = isSheetProtected(*sheet) ? passwordHashOf(*sheet->protection) : nullptr;
  if (!hash) return done(true);
  Json checked = *hash;
  protection_->verifyProtectionPassword(
      std::move(password), checked, [this, sheetId, checked, done = std::move(done)](bool matches) {
        const Sheet* now = state_.sheetById(sheetId);
        const Json* current = now && isSheetProtected(*now) ? passwordHashOf(*now->protection) : nullptr;
        // A sheet that was removed, unprotected or given another hash during the wait answers
        // false, although a sheet unprotected from the start answers true.
        done(matches && current && *current == checked);
      });
}

void WorkbookStore::addProtectedRange(const std::string& sheetId, ProtectedRange range) {
  Sheet* sheet = state_.sheetById(sheetId);
  if (!sheet) return;
  std::vector<ProtectedRange> list = sheet->protectedRanges.value_or(std::vector<ProtectedRange>{});
  list.push_back(std::move(range));
  sheet->protectedRanges = std::move(list);
  markSheetReplaced(sheetId);
  publish(kFieldSheets);
}

void WorkbookStore::removeProtectedRange(const std::string& sheetId, std::string_view rangeId) {
  Sheet* sheet = state_.sheetById(sheetId);
  if (!sheet) return;
  std::vector<ProtectedRange> list = sheet->protectedRanges.value_or(std::vector<ProtectedRange>{});
  // Removes each range with this id, as addProtectedRange does not check for duplicates. The sheet
  // has a list afterwards even if it had none before.
  std::erase_if(list, [&](const ProtectedRange& r) { return r.id == rangeId; });
  sheet->protectedRanges = std::move(list);
  markSheetReplaced(sheetId);
  publish(kFieldSheets);
}

void WorkbookStore::toggleCellLock(int32_t row, int32_t col) {
  if (row < 0 || col < 0) return;
  Sheet& sheet = activeSheetRef();
  const PackedKey key = packKey(row, col);
  if (Cell* cell = sheet.cells.find(key)) {
    // Locked unless the record says otherwise.
    cell->setLocked(cell->locked() == std::optional<bool>(false) ? std::nullopt : std::optional<bool>(false));
  } else {
    // A position without a record counts as locked, so its first toggle creates a record holding
    // only the unlocked flag.
    Cell fresh;
    fresh.setLocked(false);
    sheet.cells.set(key, std::move(fresh));
  }
  publish(kFieldSheets, {sheet.id});
}

// Works in passes: measure the ranges, mark which positions have records and count the unlocked
// ones, decide one direction for the whole selection, then write it.
void WorkbookStore::toggleSelectionLock() {
  Sheet& sheet = activeSheetRef();
  // Positions are counted from the areas and the unlocked ones from the records, so a huge selection is
  // refused before anything is walked. Overlapping ranges count their shared positions twice.
  int64_t positions = 0;
  std::vector<CellRange> ranges;
  for (const CellRange& r : state_.selection.ranges) {
    const CellRange n = normalizeRange(r);
    if (n.start.row < 0 || n.start.col < 0) continue;
    // Counted in 64 bits, as the product of two 32-bit spans would overflow: rows 0-1 and columns
    // 0-2 give 2 * 3 = 6. The limit is tested after each range, before memory is set aside for its
    // positions.
    positions += (int64_t(n.end.row) - n.start.row + 1) * (int64_t(n.end.col) - n.start.col + 1);
    if (positions > kMaxLockTogglePositions) return refuseForProtection(kTooManyLockPositions);
    ranges.push_back(n);
  }
  // Which positions of each range hold a record. A selection that covers a good part of the sheet walks
  // the records in their order (cheap) instead of looking every position up.
  std::vector<std::vector<bool>> held(ranges.size());
  int64_t unlocked = 0;
  // Row-by-row index within a range. For rows 2-3 and columns 1-4 the width is 4, so (3,2) gives 1
  // * 4 + 1 = 5, and the last cell (3,4) gives 7, hence the size of 8 below.
  auto offset = [](const CellRange& r, int64_t row, int64_t col) {
    return (row - r.start.row) * (int64_t(r.end.col) - r.start.col + 1) + (col - r.start.col);
  };
  for (std::size_t i = 0; i < ranges.size(); ++i) {
    const CellRange& r = ranges[i];
    held[i].assign(static_cast<std::size_t>(offset(r, r.end.row, r.end.col) + 1), false);
  }
  // With 1000 records, 251 positions give 1004 and walk the records, while 250 give 1000 and look
  // up by range.
  const bool walk = positions * 4 > static_cast<int64_t>(sheet.cells.size());
  // Calls f once for each pairing of a record with a range that covers it, so overlaps are visited
  // twice, just as positions counts them. f must not add or remove records, because the cells are
  // being iterated.
  auto visit = [&](const std::function<void(Cell&, std::size_t, int64_t)>& f) {
    if (walk) {
      for (auto& e : sheet.cells) {
        const int64_t row = keyRow(e.key), col = keyCol(e.key);
        for (std::size_t i = 0; i < ranges.size(); ++i) {
          const CellRange& r = ranges[i];
          if (row >= r.start.row && row <= r.end.row && col >= r.start.col && col <= r.end.col)
            f(e.value, i, offset(r, row, col));
        }
      }
      return;
    }
    for (std::size_t i = 0; i < ranges.size(); ++i) {
      for (PackedKey key : recordKeysInRange(sheet.cells, ranges[i]))
        f(*sheet.cells.find(key), i, offset(ranges[i], keyRow(key), keyCol(key)));
    }
  };
  visit([&](Cell& cell, std::size_t i, int64_t at) {
    held[i][static_cast<std::size_t>(at)] = true;
    if (cell.locked() == std::optional<bool>(false)) ++unlocked;
  });
  // Unlocks when more than half the positions are locked. Of 6 positions with 2 unlocked, 4 * 2 =
  // 8 exceeds 6 and all are unlocked; with 3 unlocked, 6 does not, and all are locked. An empty
  // selection takes the locking branch and touches nothing.
  const bool unlockAll = (positions - unlocked) * 2 > positions;
  if (!unlockAll) {
    // Locking clears the flag instead of storing true. Positions without a record are locked
    // already, so none is created.
    visit([](Cell& cell, std::size_t, int64_t) { cell.setLocked(std::nullopt); });
  } else {
    visit([](Cell& cell, std::size_t, int64_t) { cell.setLocked(false); });
    // Positions without a record get one that holds only the flag (once, where ranges overlap).
    for (std::size_t i = 0; i < ranges.size(); ++i) {
      const CellRange& r = ranges[i];
      std::size_t at = 0;
      for (int32_t row = r.start.row; row <= r.end.row; ++row) {
        // The index at advances with every column, also past skipped positions, and so stays in
        // step with the order offset uses.
        for (int32_t col = r.start.col; col <= r.end.col; ++col, ++at) {
          if (held[i][at]) continue;
          const PackedKey key = packKey(row, col);
          // held was filled before this loop, so it does not know the records an earlier
          // overlapping range has just created. A single range has no such case and saves the
          // lookup.
          if (ranges.size() > 1 && sheet.cells.contains(key)) continue;
          Cell fresh;
          fresh.setLocked(false);
          sheet.cells.set(key, std::move(fresh));
        }
      }
    }
  }
  publish(kFieldSheets, {sheet.id});
}

// Reports whether canEditCell refuses the edit, not the bare lock flag that toggleCellLock
// changes. Without an active sheet the answer is false.
bool WorkbookStore::isCellLocked(int32_t row, int32_t col) const {
  const Sheet* sheet = state_.activeSheet();
  return sheet && !canEditCell(*sheet, row, col);
}

// ---- comments, links and images ----

void WorkbookStore::setCellText(int32_t row, int32_t col, CellText which, std::optional<std::string> text) {
  if (row < 0 || col < 0) return;
  Sheet& sheet = activeSheetRef();
  // Checked before anything is looked up, so even removing something that is not there is refused
  // on a protected cell.
  if (!canEditCell(sheet, row, col)) return refuseForProtection(kProtectedCellMessage);
  const PackedKey key = packKey(row, col);
  Cell* cell = sheet.cells.find(key);
  if (!text) {
    // Removing publishes only when there was something to remove; the record stays.
    if (!cell) return;
    const auto& current = which == CellText::kComment     ? cell->comment()
                          : which == CellText::kHyperlink ? cell->hyperlink()
                                                          : cell->imageUrl();
    if (!current) return;
  } else if (!cell) {
    sheet.cells.set(key, Cell());
    // Fetched again because the first lookup gave null; from here on cell points to a record in
    // both cases.
    cell = sheet.cells.find(key);
  }
  switch (which) {
    case CellText::kComment:
      cell->setComment(std::move(text));
      break;
    case CellText::kHyperlink:
      cell->setHyperlink(std::move(text));
      break;
    case CellText::kImage:
      cell->setImageUrl(std::move(text));
      break;
  }
  publish(kFieldSheets, {sheet.id});
}

void WorkbookStore::setCellComment(int32_t row, int32_t col, std::string text) {
  setCellText(row, col, CellText::kComment, std::move(text));
}
void WorkbookStore::removeCellComment(int32_t row, int32_t col) {
  setCellText(row, col, CellText::kComment, std::nullopt);
}
void WorkbookStore::setCellHyperlink(int32_t row, int32_t col, std::string url) {
  setCellText(row, col, CellText::kHyperlink, std::move(url));
}
void WorkbookStore::removeCellHyperlink(int32_t row, int32_t col) {
  setCellText(row, col, CellText::kHyperlink, std::nullopt);
}
void WorkbookStore::setCellImage(int32_t row, int32_t col, std::string imageUrl) {
  // Pictures are fetched by the page, so only addresses it may show are taken; files keep what they hold.
  if (!isAllowedImageAddress(imageUrl)) return refuseForProtection(kImageAddressRefusal);
  setCellText(row, col, CellText::kImage, std::move(imageUrl));
}
void WorkbookStore::removeCellImage(int32_t row, int32_t col) {
  setCellText(row, col, CellText::kImage, std::nullopt);
}

}  // namespace vg
