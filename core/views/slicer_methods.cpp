/*
 * Answers named calls about slicers: each handler checks its JSON parameters, reads the store's
 * state or runs one of its slicer actions, and replies with JSON. The helpers at the top throw
 * std::invalid_argument on a bad parameter before the store is asked to change anything. Reads go
 * through the records in the state, and a Slicer is built only from a record that passed
 * checkSlicerRecord. Most actions report whether they changed something, which a shared closure
 * turns into the modified flag and the reply. Separately, a store subscription sends the panel
 * list out again when the lists or the active sheet change.
 */
#include "core/views/slicer_methods.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <stdexcept>
#include <string>

#include "core/analysis/slicer.h"
#include "core/model/addressing.h"
#include "core/support/clock.h"
#include "core/support/utf.h"

namespace vg {
namespace {

// A missing name, a null and params that are no object all read as null, so callers need one test.
// The reference points into params or at the static null, so it must not outlive params.
const Json& member(const Json& params, const char* name) {
  static const Json kNull;
  if (!params.is_object()) return kNull;
  auto it = params.find(name);
  return it == params.end() ? kNull : *it;
}

// Being noreturn lets callers go on as if the check had passed. bad("id", "a text") throws "id
// must be a text".
[[noreturn]] void bad(const std::string& name, const char* what) {
  throw std::invalid_argument(name + " must be " + what);
}

// Required: a missing member reads as null and throws. The empty text is accepted.
std::string text(const Json& params, const char* name) {
  const Json& v = member(params, name);
  if (!v.is_string()) bad(name, "a text");
  return v.get<std::string>();
}

// The size is tested before the elements, so an oversized list is refused without being walked. An
// empty list passes, a missing one throws.
Json textList(const Json& params, const char* name) {
  const Json& v = member(params, name);
  if (!v.is_array() || v.size() > kMaxSlicerValues ||
      !std::all_of(v.begin(), v.end(), [](const Json& e) { return e.is_string(); }))
    bad(name, "a list of texts");
  return v;
}

// The fallback is returned as given, without a test against hi, which is itself an accepted value.
// The range test has to come before the cast, because converting a double that int64_t cannot hold
// is undefined.
int64_t count(const Json& params, const char* name, int64_t fallback, int64_t hi) {
  const Json& v = member(params, name);
  if (v.is_null()) return fallback;
  if (!v.is_number() || !std::isfinite(v.get<double>()) || v.get<double>() < 0 ||
      v.get<double>() > double(hi))
    bad(name, "a whole number in range");
  return static_cast<int64_t>(v.get<double>());
}

// The place and size members of updateSlicerPosition, each within what a record may hold.
Json positionChanges(const Json& params) {
  // Only the lower bound differs by member; the upper one, kMaxSlicerGeometry, is the same for all
  // four.
  struct Bound {
    const char* name;
    double lo;
  };
  Json changes = Json::object();
  for (const Bound& b :
       {Bound{"x", 0}, Bound{"y", 0}, Bound{"width", kMinSlicerWidth}, Bound{"height", kMinSlicerHeight}}) {
    const Json& v = member(params, b.name);
    // An absent member stays out of the result instead of getting a default: {x: 10} yields just
    // {x: 10}.
    if (v.is_null()) continue;
    if (!v.is_number() || !std::isfinite(v.get<double>()) || v.get<double>() < b.lo ||
        v.get<double>() > kMaxSlicerGeometry)
      bad(b.name, "a number in range");
    changes[b.name] = v.get<double>();
  }
  return changes;
}

// The record with this id when it passes the record check.
const Json* usableSlicer(const WorkbookState& state, std::string_view id) {
  for (const Json& record : state.slicers) {
    // The check must precede the construction of a Slicer from the record.
    if (checkSlicerRecord(record)) continue;
    // The first match wins. The pointer refers to an element of state.slicers, so use it before
    // anything changes that list.
    if (Slicer(record).id() == id) return &record;
  }
  return nullptr;
}

// With everything selected the count is the total, without counting the selection. Of five values,
// two selected give the footer "2 of 5", and all selected give "All 5".
Json panelOf(const Slicer& slicer) {
  const std::size_t total = slicer.allValues().size();
  const bool all = isSlicerAllSelected(slicer);
  const std::size_t selected = all ? total : countSelectedValues(slicer.selectedValues());
  const std::string letters = columnToLetters(slicer.sourceColumn());
  return Json{{"id", slicer.id()},
              {"label", slicer.label()},
              {"x", slicer.x()},
              {"y", slicer.y()},
              {"width", slicer.width()},
              {"height", slicer.height()},
              {"accentColor", slicer.accentColor()},
              {"multiSelect", slicer.multiSelect()},
              {"valueCount", total},
              {"selectedCount", selected},
              {"allSelected", all},
              {"footer", all ? "All " + std::to_string(total)
                             : std::to_string(selected) + " of " + std::to_string(total)},
              {"column", "Col " + letters}};
}

// Needs an active sheet, as the pointer is used untested. Slicers whose source is another sheet
// are left out.
Json slicerView(const WorkbookState& state) {
  const std::string& sheetId = state.activeSheet()->id;
  Json panels = Json::array();
  for (const Json& record : state.slicers) {
    if (checkSlicerRecord(record)) continue;
    const Slicer slicer(record);
    if (slicer.sourceSheetId() == sheetId) panels.push_back(panelOf(slicer));
  }
  return Json{{"sheetId", sheetId}, {"panels", std::move(panels)}};
}

// The values of the last search, so scrolling a long filtered list does not search again per window.
struct SearchCache {
  // The largest value stands for "nothing searched yet", so a fresh cache does not match an early
  // generation.
  uint64_t generation = ~uint64_t(0);
  std::string id;
  std::string search;
  // Positions in the slicer's allValues in ascending order, not texts; they mean nothing for
  // another id or generation.
  std::vector<uint32_t> matches;
};

// Every parameter is checked before the slicer is looked up, so a bad one throws even for an
// unknown id. An unknown id itself is no error and gives an empty window.
Json valuesWindow(const WorkbookState& state, SearchCache& cache, const Json& params) {
  const std::string id = text(params, "id");
  const Json& searchParam = member(params, "search");
  if (!searchParam.is_null() && !searchParam.is_string()) bad("search", "a text");
  const std::string search = searchParam.is_string() ? searchParam.get<std::string>() : std::string();
  const int64_t offset = count(params, "offset", 0, int64_t(kMaxSlicerValues));
  const int64_t limit = count(params, "limit", 100, kMaxSlicerWindow);
  const Json* record = usableSlicer(state, id);
  if (!record) return Json{{"total", 0}, {"values", Json::array()}};
  const Slicer slicer(*record);
  const Json& all = slicer.allValues();
  const bool filtered = !search.empty();
  // All three parts must match for the positions to be reused. An empty search bypasses the cache
  // and leaves it as it was.
  if (filtered && (cache.generation != state.generation || cache.id != id || cache.search != search)) {
    const std::string needle = utf::toLower(search);
    cache.matches.clear();
    for (std::size_t i = 0; i < all.size(); ++i)
      if (utf::toLower(all[i].get_ref<const std::string&>()).find(needle) != std::string::npos)
        cache.matches.push_back(static_cast<uint32_t>(i));
    cache.generation = state.generation;
    cache.id = id;
    cache.search = search;
  }
  const std::size_t total = filtered ? cache.matches.size() : all.size();
  Json values = Json::array();
  // With offset 100, limit 100 and 130 matches this yields positions 100 to 129; an offset at or
  // past the total yields an empty list, still with the right total.
  for (int64_t i = offset; i < offset + limit && std::size_t(i) < total; ++i) {
    const std::string& value =
        all[filtered ? cache.matches[std::size_t(i)] : std::size_t(i)].get_ref<const std::string&>();
    values.push_back(Json{{"text", value}, {"selected", isSlicerValueSelected(slicer, value)}});
  }
  return Json{{"total", total}, {"values", std::move(values)}};
}

}  // namespace

void installSlicerMethods(MethodRegistry& registry, WorkbookStore& store, AppState& app,
                          EventPublisher& events) {
  WorkbookStore* s = &store;
  AppState* a = &app;
  // Store changes that touch neither field send no event.
  store.subscribe([&events](const WorkbookState& state, const StoreChange& change) {
    if (change.has(kFieldWorkbookLists) || change.has(kFieldActiveSheet))
      events.publish(kSlicersEvent, slicerView(state));
  });
  registry.add("getSlicerView", [s](const Json&) { return MethodResult::success(slicerView(s->state())); });
  // Shared ownership keeps the cache alive between calls. It remembers one search, so two panels
  // filtered in turn search again each time.
  auto cache = std::make_shared<SearchCache>();
  registry.add("slicerValues", [s, cache](const Json& p) {
    return MethodResult::success(valuesWindow(s->state(), *cache, p));
  });

  // The actions answer {changed}; a change marks the workbook modified (slicers are saved with it).
  auto changed = [a](bool did) {
    // A call that changed nothing leaves the flag as it stands; it does not clear it.
    if (did) a->setDirty(true);
    return MethodResult::success(Json{{"changed", did}});
  };
  std::shared_ptr<Random> random = makeSystemRandom();
  registry.add("createSlicerForActiveColumn", [s, a, random](const Json&) {
    const std::string id = s->createSlicerForActiveColumn(*random);
    // There is no changed flag to consult here, so each call that returns normally marks the
    // workbook.
    a->setDirty(true);
    return MethodResult::success(Json{{"id", id}});
  });
  registry.add("addSlicer", [s, changed](const Json& p) {
    const Json& record = member(p, "slicer");
    if (auto fault = checkSlicerRecord(record)) throw std::invalid_argument(*fault);
    // A duplicate id throws rather than answering {changed: false}, since later calls find a
    // slicer by its id alone.
    if (usableSlicer(s->state(), Slicer(record).id())) bad("slicer.id", "an id not already used");
    return changed(s->addSlicer(record));
  });
  registry.add("removeSlicer",
               [s, changed](const Json& p) { return changed(s->removeSlicer(text(p, "id"))); });
  registry.add("updateSlicerSelection", [s, changed](const Json& p) {
    return changed(s->updateSlicerSelection(text(p, "id"), textList(p, "selectedValues")));
  });
  registry.add("toggleSlicerValue", [s, changed](const Json& p) {
    return changed(s->toggleSlicerValue(text(p, "id"), text(p, "value")));
  });
  registry.add("clickSlicerValue", [s, changed](const Json& p) {
    const std::string id = text(p, "id");
    const Json* record = usableSlicer(s->state(), id);
    // An unknown id answers before "value" is read, so a missing value goes unreported in that
    // case.
    if (!record) return changed(false);
    // panelSelection works out the complete new selection from the current record and the clicked
    // value, and the store then replaces the old one with it.
    return changed(s->updateSlicerSelection(id, panelSelection(Slicer(*record), text(p, "value"))));
  });
  registry.add("selectAllSlicerValues",
               [s, changed](const Json& p) { return changed(s->selectAllSlicerValues(text(p, "id"))); });
  registry.add("clearAllSlicerValues",
               [s, changed](const Json& p) { return changed(s->clearAllSlicerValues(text(p, "id"))); });
  registry.add("refreshSlicerValues",
               [s, changed](const Json& p) { return changed(s->refreshSlicerValues(text(p, "id"))); });
  registry.add("updateSlicerPosition", [s, changed](const Json& p) {
    // All four members are checked before the store is called, so a bad height also keeps a good x
    // from being applied.
    const Json changes = positionChanges(p);
    return changed(s->updateSlicerPosition(text(p, "id"), changes));
  });
  registry.add("applySlicerFilters", [s](const Json&) {
    s->applySlicerFilters();
    return MethodResult::success(Json{{"changed", true}});
  });
}

}  // namespace vg
