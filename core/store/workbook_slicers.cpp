// Slicers of the workbook store: the list of slicer records, their selections and positions, and how a
// selection hides rows of its sheet and filters the pivots built on that sheet.
#include <algorithm>
#include <unordered_set>

#include "core/analysis/slicer.h"
#include "core/formula/values.h"
#include "core/model/addressing.h"
#include "core/model/sheet_columns.h"
#include "core/store/workbook_store.h"
#include "core/support/clock.h"

namespace vg {
namespace {

// A new id is drawn again when it is taken; past this many draws a number is added to it.
constexpr int kIdAttempts = 16;

// The pointer aims into the record itself, so it holds only while that record is neither changed
// nor moved. A non-object, a missing member and a member of another type all give null, which lets
// callers pass unchecked records.
const std::string* textMember(const Json& record, const char* name) {
  if (!record.is_object()) return nullptr;
  auto it = record.find(name);
  return it != record.end() && it->is_string() ? &it->get_ref<const std::string&>() : nullptr;
}

// The first match wins, so with duplicate ids the later records cannot be reached by id. Records
// without a text id are passed over.
std::ptrdiff_t slicerIndex(const std::vector<Json>& list, std::string_view id) {
  for (std::size_t i = 0; i < list.size(); ++i) {
    const std::string* sid = textMember(list[i], "id");
    if (sid && *sid == id) return static_cast<std::ptrdiff_t>(i);
  }
  return -1;
}

// The label of a new slicer: the header cell's own value as text (a formula stores none), else
// "Column " and the column's letters.
std::string headerLabel(const Sheet& sheet, int32_t col) {
  const Cell* cell = sheet.cells.find(packKey(0, uint32_t(col)));
  if (cell && !cell->hasFormula()) {
    std::string text = toText(cell->value);
    if (!text.empty()) return text;
  }
  // Column index 26 without a header cell gives "Column AA".
  return "Column " + columnToLetters(col);
}

}  // namespace

// The record is stored unchecked. One that fails checkSlicerRecord stays in the list, but
// applySlicerFilters passes over it.
bool WorkbookStore::addSlicer(Json slicer) {
  std::vector<Json> list = state_.slicers;
  list.push_back(std::move(slicer));
  state_.slicers = std::move(list);
  publish(kFieldWorkbookLists);
  applySlicerFilters();
  return true;
}

bool WorkbookStore::removeSlicer(std::string_view id) {
  const std::ptrdiff_t at = slicerIndex(state_.slicers, id);
  if (at < 0) return false;
  std::vector<Json> list = state_.slicers;
  list.erase(list.begin() + at);
  state_.slicers = std::move(list);
  publish(kFieldWorkbookLists);
  applySlicerFilters();
  return true;
}

// Toggling, selecting all and clearing all end here, so a changed selection is always stored
// before the filters are worked out from it.
bool WorkbookStore::updateSlicerSelection(std::string_view id, Json selectedValues) {
  const std::ptrdiff_t at = slicerIndex(state_.slicers, id);
  if (at < 0) return false;
  state_.slicers[std::size_t(at)]["selectedValues"] = std::move(selectedValues);
  publish(kFieldWorkbookLists);
  applySlicerFilters();
  return true;
}

bool WorkbookStore::toggleSlicerValue(std::string_view id, std::string_view value) {
  const std::ptrdiff_t at = slicerIndex(state_.slicers, id);
  if (at < 0 || checkSlicerRecord(state_.slicers[std::size_t(at)])) return false;
  // An empty selection stands for all values. With East, North and West on offer, toggling East
  // from there gives North and West; toggling those two off as well leads back to the empty list.
  Json next = nextSlicerSelection(Slicer(state_.slicers[std::size_t(at)]), value);
  return updateSlicerSelection(id, std::move(next));
}

bool WorkbookStore::selectAllSlicerValues(std::string_view id) {
  return updateSlicerSelection(id, Json::array());
}

bool WorkbookStore::clearAllSlicerValues(std::string_view id) {
  // The marker keeps "nothing selected" apart from the empty list, which would mean all. It makes
  // the selection non-empty, so every data row is hidden.
  return updateSlicerSelection(id, Json::array({std::string(kSlicerNoneMarker)}));
}

// Only the list of offered values is collected again. The selection stays as it is and no filter
// is applied, so hidden rows do not move.
bool WorkbookStore::refreshSlicerValues(std::string_view id) {
  const std::ptrdiff_t at = slicerIndex(state_.slicers, id);
  if (at < 0) return false;
  Json& record = state_.slicers[std::size_t(at)];
  if (checkSlicerRecord(record)) return false;
  const Slicer slicer(record);
  const Sheet* sheet = state_.sheetById(slicer.sourceSheetId());
  if (!sheet) return false;
  record["allValues"] = collectSlicerValues(*sheet, slicer.sourceColumn(), columnsOf(*sheet));
  publish(kFieldWorkbookLists);
  return true;
}

bool WorkbookStore::updateSlicerPosition(std::string_view id, const Json& changes) {
  const std::ptrdiff_t at = slicerIndex(state_.slicers, id);
  if (at < 0 || !changes.is_object()) return false;
  Json& record = state_.slicers[std::size_t(at)];
  bool changed = false;
  // Only these four members are taken over; a "label" in the changes is ignored. A value equal to
  // the stored one is no change, so sending x = 100 twice returns false the second time and
  // publishes nothing.
  for (const char* name : {"x", "y", "width", "height"}) {
    auto it = changes.find(name);
    if (it == changes.end() || (record.contains(name) && record[name] == *it)) continue;
    record[name] = *it;
    changed = true;
  }
  if (changed) publish(kFieldWorkbookLists);
  return changed;
}

// Works from the stored selections alone, so it can be repeated at will. For each sheet with valid
// slicers it sets the hidden rows first, then rewrites the filters of that sheet's pivots in a
// copy of the list, which is stored once all sheets are done.
void WorkbookStore::applySlicerFilters() {
  std::vector<Json> pivots = state_.pivotConfigs;
  std::vector<std::string> touched;
  for (Sheet& sheet : state_.sheets) {
    std::vector<const Json*> own;
    for (const Json& record : state_.slicers)
      if (!checkSlicerRecord(record) && Slicer(record).sourceSheetId() == sheet.id) own.push_back(&record);
    if (own.empty()) continue;

    const bool anySelection = std::any_of(own.begin(), own.end(),
                                          [](const Json* r) { return !Slicer(*r).selectedValues().empty(); });
    if (!anySelection) {
      // With nothing selected anywhere the auto-filter's rows stay hidden.
      if (!sheet.filterColumn) {
        // Without a filter column this also shows rows that were hidden by hand.
        sheet.hiddenRows.reset();
        layout_.bumpLayoutVersion(sheet.id, LayoutKind::Rows);
        touched.push_back(sheet.id);
      }
    } else {
      // The result replaces the hidden rows instead of adding to them. If the auto-filter hid rows
      // 2 and 3 and a slicer now hides 1, 3 and 5, row 2 shows again.
      const std::vector<int32_t> rows = slicerHiddenRows(state_.slicers, sheet, sheet.id, columnsOf(sheet));
      if (rows.empty())
        sheet.hiddenRows.reset();
      else
        sheet.hiddenRows = std::set<int32_t>(rows.begin(), rows.end());
      layout_.bumpLayoutVersion(sheet.id, LayoutKind::Rows);
      touched.push_back(sheet.id);
    }

    // Each slicer filters the pivots of this sheet on the field its column heads.
    std::vector<std::pair<std::string, const Json*>> headed;  // header, selection
    // Slicers with an empty selection are entered here too, so a pivot's older filter on their
    // field is dropped even though no new one takes its place.
    std::unordered_set<std::string> headers;
    for (const Json* record : own) {
      const Slicer slicer(*record);
      std::string header = slicerCellText(sheet, 0, slicer.sourceColumn());
      if (header.empty()) continue;
      headers.insert(header);
      // The pointer is used after this local Slicer is gone, so selectedValues() must refer into
      // the stored record.
      headed.emplace_back(std::move(header), &slicer.selectedValues());
    }
    if (headed.empty()) continue;
    for (Json& pivot : pivots) {
      if (!pivot.is_object()) continue;
      auto range = pivot.find("sourceRange");
      if (range == pivot.end() || !range->is_object()) continue;
      const std::string* source = textMember(*range, "sheet");
      // Pivots name their source by sheet name, while slicers hold the sheet's id.
      if (!source || *source != sheet.name) continue;
      Json filters = Json::array();
      auto old = pivot.find("filters");
      if (old != pivot.end() && old->is_array())
        for (const Json& f : *old) {
          const std::string* field = textMember(f, "field");
          // Filters on fields without a slicer survive in their old order, ahead of the slicers'
          // own.
          if (!field || !headers.contains(*field)) filters.push_back(f);
        }
      // A selection of nothing keeps its marker, so the pivot lets no row through, as the sheet shows.
      for (const auto& [header, selection] : headed)
        if (!selection->empty()) filters.push_back(Json{{"field", header}, {"values", *selection}});
      pivot["filters"] = std::move(filters);
    }
  }
  state_.pivotConfigs = std::move(pivots);
  publish(kFieldSheets | kFieldWorkbookLists, std::move(touched));
  // The ids are copied so that the loop does not depend on the pivot list staying unchanged during
  // a refresh.
  std::vector<std::string> ids;
  for (const Json& pivot : state_.pivotConfigs)
    if (const std::string* id = textMember(pivot, "id")) ids.push_back(*id);
  for (const std::string& id : ids) refreshPivotTable(id, true);
}

std::string WorkbookStore::createSlicerForActiveColumn(Random& random) {
  const Sheet& sheet = *state_.activeSheet();
  const int32_t col = state_.selection.active.col;
  // Counts the slicers already on this sheet to stagger the new one: the first lands at 40, the
  // second at 70, the third at 100.
  const auto n = std::count_if(state_.slicers.begin(), state_.slicers.end(), [&](const Json& s) {
    const std::string* sheetId = textMember(s, "sourceSheetId");
    return sheetId && *sheetId == sheet.id;
  });
  std::string id = makeSlicerId(clock_.nowMs(), [&] { return random.next(); });
  // Starts at 1 because the first draw is already made.
  for (int i = 1; i < kIdAttempts && slicerIndex(state_.slicers, id) >= 0; ++i)
    id = makeSlicerId(clock_.nowMs(), [&] { return random.next(); });
  const std::string drawn = id;
  // This n is the suffix, starting at "-2", and hides the slicer count only within the loop.
  for (int n = 2; slicerIndex(state_.slicers, id) >= 0; ++n) id = drawn + "-" + std::to_string(n);
  const double offset = 40 + 30 * static_cast<double>(n);
  Json record = Json::object();
  record["id"] = id;
  record["sourceColumn"] = col;
  record["sourceSheetId"] = sheet.id;
  record["label"] = headerLabel(sheet, col);
  record["selectedValues"] = Json::array();
  record["allValues"] = Json::array();
  record["x"] = offset;
  record["y"] = offset;
  record["width"] = 220;
  record["height"] = 300;
  record["multiSelect"] = true;
  record["sortOrder"] = "asc";
  record["accentColor"] = std::string(kDefaultSlicerAccent);
  addSlicer(std::move(record));
  // Needs the record in the list already, since it looks it up by id to fill the empty allValues.
  refreshSlicerValues(id);
  return id;
}

}  // namespace vg
