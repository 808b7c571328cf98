// Store construction, publishing, selection, editing and the actions that write cell contents.
#include "core/store/workbook_store.h"

#include <algorithm>
#include <charconv>
#include <limits>

#include "core/formula/evaluator.h"
#include "core/formula/parser.h"
#include "core/model/addressing.h"
#include "core/model/number_format.h"
#include "core/model/sheet_columns.h"
#include "core/model/sheet_protection.h"
#include "core/store/cell_edit.h"
#include "core/store/workbook_cell_reader.h"

namespace vg {
namespace {

int32_t clampIndex(int64_t v) {
  return static_cast<int32_t>(std::clamp<int64_t>(v, 0, std::numeric_limits<int32_t>::max()));
}

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

std::string_view trimmed(std::string_view s) {
  while (!s.empty() && isSpace(s.front())) s.remove_prefix(1);
  while (!s.empty() && isSpace(s.back())) s.remove_suffix(1);
  return s;
}

// An optional sign, digits with an optional fraction, an optional exponent: the entries a validation
// rule sees as numbers rather than as text.
std::optional<double> numericLiteral(std::string_view text) {
  std::string_view s = trimmed(text);
  std::size_t i = 0;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
  const std::size_t digitsStart = i;
  while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i;
  std::size_t mantissaDigits = i - digitsStart;
  if (i < s.size() && s[i] == '.') {
    ++i;
    const std::size_t fracStart = i;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i;
    mantissaDigits += i - fracStart;
  }
  if (mantissaDigits == 0) return std::nullopt;
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    const std::size_t expStart = i;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i;
    if (i == expStart) return std::nullopt;
  }
  if (i != s.size()) return std::nullopt;
  std::string_view number = s;
  if (number.front() == '+') number.remove_prefix(1);
  double value = 0;
  auto [end, ec] = std::from_chars(number.data(), number.data() + number.size(), value);
  if (ec == std::errc::result_out_of_range) {
    // from_chars refuses overflow; a typed 1e999 is Infinity the way the page's Number() reads it.
    const bool negative = number.front() == '-';
    const bool tiny =
        number.find_first_of("eE") != std::string_view::npos && number[number.find_first_of("eE") + 1] == '-';
    value = tiny ? (negative ? -0.0 : 0.0)
                 : (negative ? -std::numeric_limits<double>::infinity()
                             : std::numeric_limits<double>::infinity());
  } else if (ec != std::errc()) {
    return std::nullopt;
  }
  return value;
}

}  // namespace

CellValue validationCandidate(std::string_view text) {
  if (trimmed(text).empty()) return CellValue();
  if (text.starts_with('=')) return CellValue(text);
  if (auto number = numericLiteral(text)) return CellValue(*number);
  return CellValue(text);
}

// What a new record keeps of the one it replaces.
void keepCellExtras(Cell& record, const Cell& old) {
  record.setStyleIndex(old.styleIndex());
  record.setComment(old.comment());
  record.setHyperlink(old.hyperlink());
  record.setImageUrl(old.imageUrl());
  record.setLocked(old.locked());
}

LoadTrust loadTrustFromText(std::string_view text) {
  if (text == "trusted") return LoadTrust::kTrusted;
  if (text == "inherit") return LoadTrust::kInherit;
  return LoadTrust::kExternal;
}

WorkbookStore::WorkbookStore(const Clock& clock)
    : clock_(clock), sheetIds_(clock), recalc_(std::make_unique<RecalcEngine>(hooks_)) {
  Sheet first = createSheet(sheetIds_.newSheetId(), "Sheet 1");
  state_.activeSheetId = first.id;
  state_.sheets.push_back(std::move(first));
  state_.selection = {{0, 0}, {CellRange{{0, 0}, {0, 0}}}};
  resetGenerations(0);
  installEngineBindings();
}

WorkbookStore::~WorkbookStore() = default;

// ---- subscribers and services ----

uint64_t WorkbookStore::subscribe(Listener listener) {
  const uint64_t id = nextListenerId_++;
  listeners_.emplace_back(id, std::move(listener));
  return id;
}

void WorkbookStore::unsubscribe(uint64_t id) {
  std::erase_if(listeners_, [id](const auto& entry) { return entry.first == id; });
}

void WorkbookStore::setMacroRecorder(MacroListener listener, std::function<bool()> recording) {
  macroListener_ = std::move(listener);
  macroRecording_ = std::move(recording);
}

void WorkbookStore::notifyMacroRecorder(std::string_view action, const Json& params) {
  if (macroListener_) macroListener_(action, params);
}

void WorkbookStore::setValidationService(const ValidationService* service) {
  validation_ = service ? service : &defaultValidation_;
}

void WorkbookStore::setTrustGate(TrustGate* gate) { trust_ = gate ? gate : &defaultTrust_; }

void WorkbookStore::setProtectionService(const ProtectionService* service) {
  protection_ = service ? service : &defaultProtection_;
}

void WorkbookStore::resetGenerations(uint64_t value) {
  state_.sheetGenerations.clear();
  for (const Sheet& sheet : state_.sheets) state_.sheetGenerations[sheet.id] = {value, value};
}

void WorkbookStore::publish(uint32_t fields, std::vector<std::string> changedSheetIds) {
  ++state_.generation;
  if (fields & kFieldSheets) state_.sheetsGeneration = state_.generation;
  if (fields & kFieldStyles) state_.stylesGeneration = state_.generation;
  for (const std::string& id : changedSheetIds) state_.sheetGenerations[id].content = state_.generation;
  StoreChange change{fields, std::move(changedSheetIds)};
  // A listener may subscribe or unsubscribe while being told; tell the ones present now.
  const auto listeners = listeners_;
  for (const auto& [id, listener] : listeners) listener(state_, change);
}

void WorkbookStore::markSheetReplaced(const std::string& sheetId) {
  state_.sheetGenerations[sheetId].identity = state_.generation + 1;
}

void WorkbookStore::recordUndo(UndoEntry entry) {
  if (undo_.push(std::move(entry))) {
    state_.undoMessage.reset();
  } else {
    state_.undoMessage = std::string(kUndoUnavailableText);
  }
}

void WorkbookStore::refuseForProtection(std::string_view message) {
  state_.protectionMessage = std::string(message);
  publish(kFieldMessages);
}

void WorkbookStore::clearProtectionMessage() {
  if (!state_.protectionMessage) return;
  state_.protectionMessage.reset();
  publish(kFieldMessages);
}

Sheet& WorkbookStore::activeSheetRef() { return *state_.activeSheet(); }

// ---- selection ----

void WorkbookStore::setActive(int32_t row, int32_t col) {
  state_.selection.active = {row, col};
  state_.selection.ranges = {CellRange{{row, col}, {row, col}}};
  state_.isEditing = false;
  publish(kFieldSelection | kFieldEditing);
}

void WorkbookStore::setSelection(Selection selection) {
  state_.selection = std::move(selection);
  publish(kFieldSelection);
}

void WorkbookStore::extendSelection(int32_t row, int32_t col) {
  if (state_.selection.ranges.empty()) return;
  state_.selection.ranges.back() = CellRange{state_.selection.active, {row, col}};
  publish(kFieldSelection);
}

void WorkbookStore::selectAll() {
  const Sheet& sheet = activeSheetRef();
  state_.selection.active = {0, 0};
  state_.selection.ranges = {
      CellRange{{0, 0}, {std::max(maxUsedRow(sheet), 50), std::max(maxUsedColumn(sheet), 25)}}};
  publish(kFieldSelection);
}

void WorkbookStore::moveActive(int32_t dRow, int32_t dCol, bool extend) {
  const CellAddress& a = state_.selection.active;
  const int32_t row = clampIndex(int64_t(a.row) + dRow);
  const int32_t col = clampIndex(int64_t(a.col) + dCol);
  if (extend) {
    extendSelection(row, col);
  } else {
    setActive(row, col);
  }
}

// ---- editing ----

void WorkbookStore::startEditing(std::optional<std::string> initialText) {
  const Sheet& sheet = activeSheetRef();
  const CellAddress at = state_.selection.active;
  if (!canEditCell(sheet, at.row, at.col)) {
    refuseForProtection(kProtectedCellMessage);
    return;
  }
  std::string text;
  if (initialText) {
    text = std::move(*initialText);
  } else if (const Cell* cell = state_.activeCell()) {
    text = cell->hasFormula() ? "=" + *cell->formula() : formatValue(cell->value);
  }
  state_.isEditing = true;
  state_.editValue = std::move(text);
  state_.protectionMessage.reset();
  publish(kFieldEditing | kFieldMessages);
}

void WorkbookStore::setEditValue(std::string text) {
  state_.editValue = std::move(text);
  publish(kFieldEditing);
}

void WorkbookStore::commitEdit() {
  if (!state_.isEditing) return;
  const CellAddress at = state_.selection.active;
  const std::string entry = state_.editValue;
  if (at.row >= 0 && at.col >= 0) {
    const Sheet& sheet = activeSheetRef();
    if (validation_->coversCell(sheet, at.row, at.col)) {
      // A formula is checked by the value it would compute, nothing written; an error or a result still on
      // its way passes here and is marked by the check after the write.
      const bool formula = entry.starts_with('=');
      const CellValue candidate =
          formula ? evaluateTyped(std::string_view(entry).substr(1), sheet) : validationCandidate(entry);
      const std::optional<ValidationResult> result =
          formula && candidate.isError() ? std::nullopt
                                         : validation_->checkCellValue(sheet, at.row, at.col, candidate);
      if (!result || result->valid) {
        state_.lastValidationWarning.reset();
      } else if (result->errorStyle.value_or("stop") == "stop") {
        state_.lastValidationWarning = result->messageOr("Invalid value");
        publish(kFieldMessages);
        return;
      } else {
        state_.lastValidationWarning = result->messageOr("Warning: value may be invalid");
      }
    }
    setCellValue(at.row, at.col, entry);
  }
  state_.isEditing = false;
  state_.editValue.clear();
  publish(kFieldEditing | kFieldMessages);
}

void WorkbookStore::cancelEdit() {
  state_.isEditing = false;
  state_.editValue.clear();
  publish(kFieldEditing);
}

// ---- cell contents ----

std::optional<PackedKey> WorkbookStore::writeTyped(int32_t row, int32_t col, std::string_view text,
                                                   bool evaluateNow, UndoEntry* gather, bool literal) {
  literal = literal && !text.empty();
  if (!literal && recordsMacros())
    notifyMacroRecorder("setCellValue", Json{{"row", row}, {"col", col}, {"value", std::string(text)}});
  if (row < 0 || col < 0) return std::nullopt;
  Sheet& sheet = activeSheetRef();
  if (!canEditCell(sheet, row, col)) return std::nullopt;

  const PackedKey key = packKey(static_cast<uint32_t>(row), static_cast<uint32_t>(col));
  const Cell* old = sheet.cells.find(key);
  std::optional<Cell> before = old ? std::optional<Cell>(*old) : std::nullopt;

  std::optional<Cell> after;
  if (literal) {
    after.emplace(CellValue(text));
  } else if (text.starts_with('=')) {
    const std::string_view formula = text.substr(1);
    after.emplace();
    after->setFormula(std::string(formula));
    // A formula that parses gets its value from the recalculation that follows, before anything reads
    // it: evaluating it here as well would compute it twice (a large array result twice over). Others
    // get what evaluating them at once gives; formulas that read them see it before the recalculation
    // marks them.
    if (evaluateNow && (formula.empty() || !parses(formula, row, col))) {
      after->setComputedValue(evaluateTyped(formula, sheet));
    } else if (!evaluateNow && !parses(formula, row, col)) {
      after->setComputedValue(CellValue(err::kError));
    }
  } else {
    CellValue parsed = parseInputValue(text);
    if (!parsed.isEmpty()) {
      after.emplace(std::move(parsed));
    } else if (!before) {
      return std::nullopt;  // nothing typed into nothing
    }
  }
  if (after && before) keepCellExtras(*after, *before);

  if (gather) {
    gather->changes.push_back({key, std::move(before), after});
  } else {
    UndoEntry entry{"edit", sheet.id, {}, std::nullopt};
    entry.changes.push_back({key, std::move(before), after});
    recordUndo(std::move(entry));
  }

  writeCellRecord(sheet, key, std::move(after));
  return key;
}

void WorkbookStore::checkTypedValidation(int32_t row, int32_t col) {
  const Sheet& sheet = activeSheetRef();
  state_.lastValidationWarning.reset();
  const Cell* stored = sheet.cells.find(packKey(static_cast<uint32_t>(row), static_cast<uint32_t>(col)));
  const CellValue value =
      stored ? (stored->hasFormula() ? stored->computedValue().value_or(CellValue()) : stored->value) : CellValue();
  if (auto result = validation_->checkCellValue(sheet, row, col, value); result && !result->valid)
    state_.lastValidationWarning = result->messageOr("Validation failed");
}

void WorkbookStore::setCellValue(int32_t row, int32_t col, std::string_view text) {
  typeCell(row, col, text, false);
}

void WorkbookStore::setCellLiteral(int32_t row, int32_t col, std::string_view text) {
  typeCell(row, col, text, true);
}

void WorkbookStore::typeCell(int32_t row, int32_t col, std::string_view text, bool literal) {
  const std::optional<PackedKey> key = writeTyped(row, col, text, true, nullptr, literal);
  if (!key) return;
  Sheet& sheet = activeSheetRef();
  const PackedKey changed[] = {*key};
  recalc_->recalculateCells(sheet, changed, sheetSpan());
  checkTypedValidation(row, col);
  publish(kFieldSheets | kFieldMessages, {sheet.id});
}

void WorkbookStore::setCellValues(std::span<const TypedCell> cells) { writeTypedCells(cells, false); }

void WorkbookStore::writeTypedCells(std::span<const TypedCell> cells, bool oneUndoEntry) {
  // Each entry is written as setCellValue writes it (macro recorder, undo entry, kept extras); the
  // recalculation runs once for them all. Without a cycle among what they reach that gives what one
  // recalculation per entry gives; with one, the written cells are recalculated one by one in list order.
  std::vector<PackedKey> keys;
  std::optional<CellAddress> last;
  Sheet& sheet = activeSheetRef();
  UndoEntry gathered{"multi-edit", sheet.id, {}, std::nullopt};
  for (const TypedCell& cell : cells) {
    if (auto key = writeTyped(cell.row, cell.col, cell.text, false, oneUndoEntry ? &gathered : nullptr)) {
      keys.push_back(*key);
      last = CellAddress{cell.row, cell.col};
    }
  }
  if (keys.empty()) return;
  if (oneUndoEntry) recordUndo(std::move(gathered));
  if (!recalc_->recalculateCells(sheet, keys, sheetSpan(), RecalcEngine::OnCycle::kLeave)) {
    for (PackedKey key : keys) {
      const PackedKey one[] = {key};
      recalc_->recalculateCells(sheet, one, sheetSpan());
    }
  }
  checkTypedValidation(last->row, last->col);
  publish(kFieldSheets | kFieldMessages, {sheet.id});
}

bool WorkbookStore::parses(std::string_view formula, int32_t row, int32_t col) {
  return recalc_->parses(formula, row, col);
}

EvalResult WorkbookStore::evaluateInSheet(std::string_view formula, const std::string& sheetId) {
  Sheet* sheet = state_.sheetById(sheetId);
  if (!sheet) sheet = state_.activeSheet();
  return recalc_->evaluateAsIn(formula, *sheet, sheetSpan());
}

CellValue WorkbookStore::evaluateTyped(std::string_view formula, const Sheet& sheet) {
  // Parsed through the engine's cache and evaluated without listing references: the recalculation that
  // follows keeps the graph, so a typed whole-column formula costs no million-key list here.
  FormulaTreePtr tree;
  try {
    tree = parseFormula(formula);
  } catch (const FormulaParseError&) {
    return CellValue(err::kError);
  }
  WorkbookCellReader reader(sheetSpan(), sheet);
  return evaluateParsed(tree->root(), reader, hooks_).value;
}

void WorkbookStore::setCellFormula(int32_t row, int32_t col, std::string_view formula) {
  std::string text = "=";
  text += formula;
  setCellValue(row, col, text);
}

void WorkbookStore::writeCellRecord(Sheet& sheet, PackedKey key, std::optional<Cell> record) {
  if (record) {
    sheet.cells.set(key, std::move(*record));
  } else {
    sheet.cells.erase(key);
  }
}

void WorkbookStore::setMultipleCells(std::vector<std::pair<PackedKey, Cell>> entries) {
  if (entries.empty()) return;
  Sheet& sheet = activeSheetRef();
  for (const auto& [key, cell] : entries) {
    if (!canEditCell(sheet, static_cast<int32_t>(keyRow(key)), static_cast<int32_t>(keyCol(key)))) {
      refuseForProtection(kProtectedCellMessage);
      return;
    }
  }
  UndoEntry entry{"multi-edit", sheet.id, {}, std::nullopt};
  entry.changes.reserve(entries.size());
  std::vector<PackedKey> keys;
  keys.reserve(entries.size());
  // A key written twice keeps its first "before" and its last "after".
  std::unordered_map<PackedKey, std::size_t> seen;
  for (auto& [key, cell] : entries) {
    auto [it, fresh] = seen.try_emplace(key, entry.changes.size());
    if (fresh) {
      const Cell* old = sheet.cells.find(key);
      entry.changes.push_back({key, old ? std::optional<Cell>(*old) : std::nullopt, cell});
      keys.push_back(key);
    } else {
      entry.changes[it->second].after = cell;
    }
    sheet.cells.set(key, std::move(cell));
  }
  recordUndo(std::move(entry));
  recalc_->recalculateCells(sheet, keys, sheetSpan());
  publish(kFieldSheets, {sheet.id});
}

void WorkbookStore::deleteCells() {
  Sheet& sheet = activeSheetRef();
  UndoEntry entry{"delete", sheet.id, {}, std::nullopt};
  std::vector<PackedKey> keys;
  for (const CellRange& range : state_.selection.ranges) {
    for (PackedKey key : recordKeysInRange(sheet.cells, range)) {
      if (!canEditCell(sheet, static_cast<int32_t>(keyRow(key)), static_cast<int32_t>(keyCol(key)))) continue;
      Cell* record = sheet.cells.find(key);
      if (!record) continue;  // deleted already through an overlapping range
      record->leaveBlock();  // the undo record must not keep a whole spill's values
      entry.changes.push_back({key, std::move(*record), std::nullopt});
      sheet.cells.erase(key);
      keys.push_back(key);
    }
  }
  if (keys.empty()) return;
  recordUndo(std::move(entry));
  recalc_->recalculateCells(sheet, keys, sheetSpan());
  publish(kFieldSheets, {sheet.id});
}

}  // namespace vg
