// Pivots of the workbook store: creating a pivot sheet from the dialog's choices, refreshing, changing and
// deleting pivots, and the field catalogue the dialog offers. The engine reads the source sheet's used
// columns through the store's column cache, which keeps them while the sheet's cells do not change.
#include <algorithm>
#include <cmath>

#include "core/analysis/pivot_engine.h"
#include "core/model/sheet_columns.h"
#include "core/model/sheet_protection.h"
#include "core/store/workbook_store.h"
#include "core/support/clock.h"
#include "core/support/collation.h"
#include "core/support/js_number.h"

namespace vg {
namespace {

// The dialog reads field names from columns A to Z and values from rows 1 to 500.
constexpr int32_t kCatalogColumns = 26;
constexpr int32_t kCatalogRows = 500;

// Null stands for a record that is not an object, a missing member and a member that is not text
// alike. The pointer looks into the record, so it must not outlive it.
const std::string* textMember(const Json& record, const char* name) {
  auto it = record.is_object() ? record.find(name) : record.end();
  return record.is_object() && it != record.end() && it->is_string() ? &it->get_ref<const std::string&>() : nullptr;
}

// Gives end() when no entry carries this text as its "id". Entries that are not objects or have no
// text id are passed over, so a match is known to be an object.
std::vector<Json>::iterator findPivot(std::vector<Json>& list, std::string_view id) {
  return std::find_if(list.begin(), list.end(), [&](const Json& p) {
    const std::string* pid = textMember(p, "id");
    return pid && *pid == id;
  });
}

// Names are compared exactly, case included, and the first match wins. The pointer holds only
// until the sheet list is changed.
Sheet* sheetNamed(std::vector<Sheet>& sheets, const std::string& name) {
  for (Sheet& s : sheets)
    if (s.name == name) return &s;
  return nullptr;
}

bool nameTaken(const std::vector<Sheet>& sheets, std::string_view name) {
  return std::any_of(sheets.begin(), sheets.end(), [&](const Sheet& s) { return s.name == name; });
}

// A cell's text as the pivot engine reads it (a boolean as 1 or 0).
std::string engineText(const CellValue& v) {
  // Numbers take JavaScript's form, so 10 reads "10" with no trailing decimals.
  if (const double* n = v.ifNumber()) return js::numberToString(*n);
  if (const bool* b = v.ifBool()) return *b ? "1" : "0";
  if (const std::string* t = v.ifText()) return *t;
  return "";
}

// Writes a result into an empty sheet: headers in row 0, data rows below, then the totals row. Empty values
// and empty texts leave their cell out; zeros are written.
void writeResult(Sheet& sheet, const PivotResult& result) {
  // An upper bound: the empty values that put leaves out are counted too, so the reservation
  // covers every cell written below.
  std::size_t count = result.headers.size() + result.totals.size();
  for (const auto& row : result.rows) count += row.size();
  sheet.cells.reserve(count);
  auto put = [&](uint32_t row, uint32_t col, const CellValue& v) {
    if (v.isEmpty() || (v.isText() && v.text().empty())) return;
    sheet.cells.set(packKey(row, col), Cell(v));
  };
  for (std::size_t c = 0; c < result.headers.size(); ++c) put(0, uint32_t(c), CellValue(result.headers[c]));
  for (std::size_t r = 0; r < result.rows.size(); ++r)
    for (std::size_t c = 0; c < result.rows[r].size(); ++c) put(uint32_t(r + 1), uint32_t(c), result.rows[r][c]);
  // With two data rows the totals land in row 3, straight under rows 1 and 2. Empty totals write
  // nothing.
  const auto totalsRow = static_cast<uint32_t>(result.rows.size() + 1);
  for (std::size_t c = 0; c < result.totals.size(); ++c) put(totalsRow, uint32_t(c), result.totals[c]);
}

// A member of the dialog's choice when it has the expected kind, else the fallback.
Json choiceMember(const Json& choice, const char* name, Json fallback) {
  // The fallback also sets the expected kind: with a fallback of true, the text "yes" gives true
  // while a stored false is kept.
  if (!choice.is_object()) return fallback;
  auto it = choice.find(name);
  if (it == choice.end() || it->type() != fallback.type()) return fallback;
  return *it;
}

}  // namespace

SheetColumns& WorkbookStore::columnsOf(const Sheet& sheet) {
  // The caches are made on the first pivot that reads a sheet; creation and refresh share them.
  if (!columnCaches_) columnCaches_ = std::make_unique<SheetColumnCaches>();
  return columnCaches_->of(sheet, state_.sheets);
}

void WorkbookStore::addPivotSheet(Sheet sheet, Json config) {
  // Copied first, because the sheet is moved away on the next line and its id is still needed for
  // the active sheet and the notification.
  const std::string id = sheet.id;
  // Growing the list can move every sheet in memory, so references taken before, such as the
  // source in createPivotTable, must not be used after this call.
  state_.sheets.push_back(std::move(sheet));
  state_.pivotConfigs.push_back(std::move(config));
  state_.activeSheetId = id;
  state_.selection = Selection{{0, 0}, {CellRange{{0, 0}, {0, 0}}}};
  copyActiveSpillRanges();
  publish(kFieldSheets | kFieldActiveSheet | kFieldSelection | kFieldWorkbookLists | kFieldSpillRanges, {id});
}

// An outcome without change or error means there was nothing to do: an unknown id, no source
// range, a missing sheet, no headers, or a protected sheet the caller asked to skip. Every such
// exit, and both refusals, come before the target is cleared, so the old output stays.
WorkbookStore::PivotOutcome WorkbookStore::refreshPivotTable(std::string_view id, bool skipProtected) {
  auto it = findPivot(state_.pivotConfigs, id);
  if (it == state_.pivotConfigs.end()) return {};
  const PivotTableConfig config = pivotConfigFromJson(*it);
  if (!config.sourceRange) return {};
  // The source is found by name and the target by id. Renaming the source therefore cuts the pivot
  // off until the name is back, while renaming the target does no harm.
  Sheet* source = sheetNamed(state_.sheets, config.sourceRange->sheet);
  Sheet* target = state_.sheetById(config.targetSheetId);
  // A pivot that would overwrite its own source is left alone.
  if (!source || !target || source == target) return {};
  if (isSheetProtected(*target)) {
    if (skipProtected) return {};
    refuseForProtection(kProtectedCellMessage);
    return {false, std::string(kProtectedCellMessage)};
  }
  SheetPivotSource block(*source, columnsOf(*source), *config.sourceRange);
  const PivotResult result = computePivot(block, config);
  if (result.tooLarge) return {false, std::string(kPivotTooLargeMessage)};
  if (result.headers.empty()) return {};
  // The whole sheet is emptied, cells typed beside the output included, so a smaller result leaves
  // no remains of a larger one.
  target->cells.clear();
  writeResult(*target, result);
  const std::string targetId = target->id;
  // The dependency graph and spills of this sheet describe the cells just replaced, so both are
  // dropped before the active spill ranges are copied and published.
  recalc_->invalidateDependencyGraph(targetId);
  spills_.dropSheet(targetId);
  copyActiveSpillRanges();
  publish(kFieldSheets | kFieldSpillRanges, {targetId});
  return {true, std::nullopt};
}

// Lays the given members over the stored definition, one level deep: a given "values" array
// replaces the old one whole, and members not named stay as they were.
WorkbookStore::PivotOutcome WorkbookStore::updatePivotTable(std::string_view id, const Json& changes) {
  auto it = findPivot(state_.pivotConfigs, id);
  if (it == state_.pivotConfigs.end() || !changes.is_object()) return {};
  std::vector<Json> list = state_.pivotConfigs;
  Json& config = list[std::size_t(it - state_.pivotConfigs.begin())];
  for (auto member = changes.begin(); member != changes.end(); ++member) config[member.key()] = member.value();
  state_.pivotConfigs = std::move(list);
  publish(kFieldWorkbookLists);
  // The refresh looks the definition up again by id, so the new list has to be in place first.
  PivotOutcome outcome = refreshPivotTable(id);
  // The definition has changed even when the refresh did nothing or was refused, so an outcome can
  // carry both a change and an error.
  outcome.changed = true;
  return outcome;
}

bool WorkbookStore::deletePivotTable(std::string_view id, bool deleteSheet) {
  auto it = findPivot(state_.pivotConfigs, id);
  if (it == state_.pivotConfigs.end()) return false;
  const std::string* target = textMember(*it, "targetSheetId");
  // A copy, because the text it comes from goes away when the list is replaced below.
  const std::string targetId = target ? *target : std::string();
  std::vector<Json> list = state_.pivotConfigs;
  list.erase(list.begin() + (it - state_.pivotConfigs.begin()));
  state_.pivotConfigs = std::move(list);
  publish(kFieldWorkbookLists);
  // The last remaining sheet is kept even on request; the definition is gone either way.
  if (deleteSheet && !targetId.empty() && state_.sheets.size() > 1) this->deleteSheet(targetId);
  return true;
}

Json WorkbookStore::pivotFieldCatalog() const {
  const Sheet& sheet = *state_.activeSheet();
  std::vector<std::string> fields;
  for (int32_t c = 0; c < kCatalogColumns; ++c) {
    const Cell* cell = sheet.cells.find(packKey(0, uint32_t(c)));
    // A missing, empty, zero or false header ends the list (a formula cell stores no value).
    if (!cell) break;
    const CellValue& v = cell->value;
    if (v.isEmpty() || (v.isText() && v.text().empty()) || (v.isNumber() && (v.number() == 0 || std::isnan(v.number()))) ||
        (v.isBool() && !v.boolean()))
      break;
    fields.push_back(engineText(v));
  }
  Json values = Json::object();
  if (fields.empty()) {
    // Placeholder names for a sheet without a usable first header, with no values to offer.
    return Json{{"fields", Json::array({"Column A", "Column B", "Column C"})}, {"values", values}};
  }
  const CollatorOptions collation{true, true, true};
  for (std::size_t c = 0; c < fields.size(); ++c) {
    std::vector<std::string> texts;
    for (int32_t r = 1; r <= kCatalogRows; ++r) {
      const Cell* cell = sheet.cells.find(packKey(uint32_t(r), uint32_t(c)));
      if (!cell) continue;
      // Values use what the cell shows, so formula results are listed, whereas the headers above
      // use only stored values.
      std::string text = engineText(cell->shownValue());
      if (!text.empty() && std::find(texts.begin(), texts.end(), text) == texts.end()) texts.push_back(std::move(text));
    }
    // The stable sort leaves texts that collate as equal in the order their rows gave them.
    std::stable_sort(texts.begin(), texts.end(),
                     [&](const std::string& a, const std::string& b) { return collate(a, b, collation) < 0; });
    // Keyed by header text: if two columns share a header, the later column's list replaces the
    // earlier one.
    values[fields[c]] = std::move(texts);
  }
  return Json{{"fields", fields}, {"values", std::move(values)}};
}

WorkbookStore::PivotOutcome WorkbookStore::createPivotTable(const Json& choice) {
  const Sheet& source = *state_.activeSheet();
  // The used block: up to the largest row and column holding any record, a style-only one included.
  uint32_t endRow = 0, endCol = 0;
  // An empty sheet leaves both at 0, which makes the block the single cell A1.
  for (const auto& entry : source.cells) {
    endRow = std::max(endRow, keyRow(entry.key));
    endCol = std::max(endCol, keyCol(entry.key));
  }
  const auto now = static_cast<long long>(std::floor(clock_.nowMs()));
  std::string pivotId = "pivot_" + std::to_string(now);
  // Pivots made in the same millisecond get a suffix, as in pivot_1700000000000 and then
  // pivot_1700000000000_2.
  for (int n = 2; findPivot(state_.pivotConfigs, pivotId) != state_.pivotConfigs.end(); ++n)
    pivotId = "pivot_" + std::to_string(now) + "_" + std::to_string(n);
  std::string sheetId = "sheet_" + std::to_string(now);
  if (state_.sheetById(sheetId)) sheetId = sheetIds_.newSheetId();

  Json config = Json::object();
  config["id"] = pivotId;
  config["sourceRange"] = Json{{"sheet", source.name}, {"startRow", 0}, {"startCol", 0}, {"endRow", endRow},
                               {"endCol", endCol}};
  config["rows"] = choiceMember(choice, "rows", Json::array());
  config["columns"] = choiceMember(choice, "columns", Json::array());
  config["values"] = choiceMember(choice, "values", Json::array());
  config["filters"] = choiceMember(choice, "filters", Json::array());
  config["targetSheetId"] = sheetId;
  config["layoutMode"] = choiceMember(choice, "layoutMode", "compact");
  // Written only when there is something to calculate, so a plain pivot's definition has no such
  // member.
  if (Json calculated = choiceMember(choice, "calculatedValues", Json::array()); !calculated.empty())
    config["calculatedValues"] = std::move(calculated);
  config["showGrandTotal"] = choiceMember(choice, "showGrandTotal", true);
  config["showSubtotals"] = choiceMember(choice, "showSubtotals", true);

  const PivotTableConfig typed = pivotConfigFromJson(config);
  SheetPivotSource block(source, columnsOf(source), *typed.sourceRange);
  const PivotResult result = computePivot(block, typed);
  // Leaves before any state is touched: a refused pivot adds neither a sheet nor a definition.
  if (result.tooLarge) return {false, std::string(kPivotTooLargeMessage)};

  std::string name = "Pivot_" + source.name;
  if (nameTaken(state_.sheets, name)) {
    // Counts from the plain name, so a second pivot of "Sheet 1" becomes "Pivot_Sheet 1 (2)" and a
    // third ends in "(3)", not "(2) (3)".
    const std::string base = name;
    for (int64_t n = 2; nameTaken(state_.sheets, name); ++n) name = base + " (" + std::to_string(n) + ")";
  }
  Sheet sheet = createSheet(sheetId, std::move(name));
  writeResult(sheet, result);
  addPivotSheet(std::move(sheet), std::move(config));
  return {true, std::nullopt};
}

}  // namespace vg
