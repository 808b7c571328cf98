#include "core/store/data_tool_methods.h"

#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>

#include "core/model/addressing.h"
#include "core/store/data_tools.h"

namespace vg {
namespace {

// Texts typed into the find and replace boxes, delimiters and filter values are bounded like any entry.
constexpr std::size_t kMaxToolText = 1'000'000;
constexpr std::size_t kMaxFilterValues = 1'000'000;

const Json& member(const Json& params, const char* name) {
  static const Json kNull;
  if (!params.is_object()) return kNull;
  auto it = params.find(name);
  return it == params.end() ? kNull : *it;
}

[[noreturn]] void bad(const std::string& name, const char* what) {
  throw std::invalid_argument(name + " must be " + what);
}

int32_t column(const Json& v, const std::string& name, int64_t top = std::numeric_limits<int32_t>::max()) {
  if (v.is_number()) {
    const double d = v.get<double>();
    if (std::isfinite(d) && d == std::floor(d) && d >= 0 && d <= static_cast<double>(top))
      return static_cast<int32_t>(d);
  }
  if (top == std::numeric_limits<int32_t>::max()) bad(name, "an integer from 0 to 2147483647");
  bad(name, "an integer from 0 to 701");
}

bool flag(const Json& params, const char* name, bool fallback) {
  const Json& v = member(params, name);
  if (v.is_null()) return fallback;
  if (!v.is_boolean()) bad(name, "a boolean");
  return v.get<bool>();
}

std::string text(const Json& params, const char* name) {
  const Json& v = member(params, name);
  if (!v.is_string() || v.get_ref<const std::string&>().size() > kMaxToolText) bad(name, "a text");
  return v.get<std::string>();
}

std::vector<int32_t> columns(const Json& v, const std::string& name, int64_t top) {
  if (!v.is_array() || v.size() > kMaxSortLevels) bad(name, "a list of at most 702 columns");
  std::vector<int32_t> out;
  for (const Json& c : v) out.push_back(column(c, name, top));
  return out;
}

template <class F>
SyncMethod action(F f) {
  return [f](const Json& params) {
    f(params);
    return MethodResult::success();
  };
}

}  // namespace

Json findStateJson(const WorkbookState& s) {
  Json current = nullptr;
  if (s.findIndex >= 0 && s.findIndex < static_cast<int64_t>(s.findResults.size())) {
    const FindResult& r = s.findResults[static_cast<std::size_t>(s.findIndex)];
    current = Json{{"row", r.row}, {"col", r.col}, {"sheetId", r.sheetId}};
  }
  Json out = Json::object();
  out["findText"] = s.findText;
  out["replaceText"] = s.replaceText;
  out["count"] = s.findResults.size();
  out["findIndex"] = s.findIndex;
  out["current"] = std::move(current);
  out["findCaseSensitive"] = s.findCaseSensitive;
  out["findUseRegex"] = s.findUseRegex;
  out["findInFormulas"] = s.findInFormulas;
  out["findAcrossSheets"] = s.findAcrossSheets;
  return out;
}

Json sortDialogColumns(const Sheet& sheet) {
  const int32_t last = sheet.cells.empty() ? 0 : maxUsedColumn(sheet);
  Json out = Json::array();
  for (int32_t c = 0; c <= last; ++c) {
    const std::string letters = columnToLetters(c);
    const Cell* head = sheet.cells.find(packKey(0, static_cast<uint32_t>(c)));
    const std::string header = head ? plainText(head->value) : std::string();
    out.push_back(Json{{"col", c},
                       {"label", header.empty() ? "Column " + letters : letters + ": " + header},
                       {"fromHeader", !header.empty()}});
  }
  return out;
}

std::vector<WorkbookStore::SortLevel> sortLevelsFrom(const Json& v) {
  if (!v.is_array() || v.size() > kMaxSortLevels) bad("levels", "a list of at most 702 levels");
  std::vector<WorkbookStore::SortLevel> levels;
  for (const Json& l : v) {
    if (!l.is_object()) bad("levels", "a list of {col, ascending} records");
    levels.push_back({column(member(l, "col"), "col"), flag(l, "ascending", true)});
  }
  return levels;
}

void installDataToolMethods(MethodRegistry& registry, WorkbookStore& store, EventPublisher& events) {
  WorkbookStore* s = &store;
  store.subscribe([&events](const WorkbookState& state, const StoreChange& change) {
    if (change.has(kFieldFind)) events.publish(kFindEvent, findStateJson(state));
  });
  registry.add("getFindState", [s](const Json&) { return MethodResult::success(findStateJson(s->state())); });
  registry.add("sortDialogColumns",
               [s](const Json&) { return MethodResult::success(sortDialogColumns(*s->state().activeSheet())); });

  registry.add("sortColumn", action([s](const Json& p) {
                 s->sortColumn(column(member(p, "col"), "col"), flag(p, "ascending", true));
               }));
  registry.add("multiSort", action([s](const Json& p) {
                 s->multiSort(sortLevelsFrom(member(p, "levels")), flag(p, "header", false));
               }));
  registry.add("toggleFilter", action([s](const Json& p) { s->toggleFilter(column(member(p, "col"), "col")); }));
  registry.add("setFilterValues", action([s](const Json& p) {
                 const Json& v = member(p, "values");
                 if (!v.is_array() || v.size() > kMaxFilterValues) bad("values", "a list of texts");
                 std::set<std::string> values;
                 for (const Json& t : v) {
                   if (!t.is_string()) bad("values", "a list of texts");
                   values.insert(t.get<std::string>());
                 }
                 s->setFilterValues(std::move(values));
               }));
  registry.add("clearFilter", action([s](const Json&) { s->clearFilter(); }));

  registry.add("setFindText", action([s](const Json& p) { s->setFindText(text(p, "text")); }));
  registry.add("setReplaceText", action([s](const Json& p) { s->setReplaceText(text(p, "text")); }));
  registry.add("setFindCaseSensitive", action([s](const Json& p) { s->setFindCaseSensitive(flag(p, "value", false)); }));
  registry.add("setFindUseRegex", action([s](const Json& p) { s->setFindUseRegex(flag(p, "value", false)); }));
  registry.add("setFindInFormulas", action([s](const Json& p) { s->setFindInFormulas(flag(p, "value", false)); }));
  registry.add("setFindAcrossSheets", action([s](const Json& p) { s->setFindAcrossSheets(flag(p, "value", false)); }));
  registry.add("findNext", action([s](const Json&) { s->findNext(); }));
  registry.add("findPrev", action([s](const Json&) { s->findPrev(); }));
  registry.add("replaceCurrent", action([s](const Json&) { s->replaceCurrent(); }));
  registry.add("replaceAll", action([s](const Json&) { s->replaceAll(); }));

  registry.add("insertSubtotals", [s](const Json& p) {
    const int32_t groupBy = column(member(p, "groupByCol"), "groupByCol");
    const std::vector<int32_t> cols = columns(member(p, "subtotalCols"), "subtotalCols", kLastDataToolColumn);
    if (auto failure = s->insertSubtotals(groupBy, cols, text(p, "fn"))) return MethodResult::failure(*failure);
    return MethodResult::success();
  });
  registry.add("removeSubtotals", action([s](const Json&) { s->removeSubtotals(); }));
  registry.add("textToColumns", action([s](const Json& p) { s->textToColumns(text(p, "delimiter")); }));
  registry.add("removeDuplicates", [s](const Json& p) {
    const Json& given = member(p, "columns");
    std::optional<std::vector<int32_t>> cols;
    if (!given.is_null()) cols = columns(given, "columns", std::numeric_limits<int32_t>::max());
    const WorkbookStore::DuplicateCount n = s->removeDuplicates(std::move(cols));
    return MethodResult::success(Json{{"removedCount", n.removedCount}, {"keptCount", n.keptCount}});
  });
}

}  // namespace vg
