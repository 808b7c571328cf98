// Automation methods of the data tools: sorting, the filter, duplicates, subtotals, text to columns and
// find and replace. Parameters are checked and bounded before anything runs; a refusal (protection, a split
// past the last column, an unknown subtotal function) answers its text. The methods that change cells mark
// the workbook modified; the filter and find methods change nothing a saved file keeps, and replace_all
// marks it only when it wrote a cell.
#include "core/automation/api_method_frame.h"
#include "core/store/data_tool_methods.h"
#include "core/store/data_tools.h"

namespace vg::api {
namespace {

// Compared with the string's size, so it counts bytes: a letter that takes two bytes in UTF-8
// counts twice.
constexpr std::size_t kMaxToolText = 1'000'000;
constexpr std::size_t kMaxFilterValues = 1'000'000;

// A missing or null member means ascending. Other types are refused and not converted, so the text
// "yes" is an error.
bool ascending(const Json& p) {
  const Json& v = member(p, "ascending");
  if (v.is_null()) return true;
  if (!v.is_boolean()) bad("ascending", "a boolean");
  return v.get<bool>();
}

std::string boundedText(const Json& p, const char* name) {
  std::string t = text(p, name);
  if (t.size() > kMaxToolText) bad(name, "a text of at most 1000000 bytes");
  return t;
}

// A list of at most 702 column indexes, each at most `top`.
std::vector<int32_t> columnList(const Json& p, const char* name, int64_t top) {
  const Json& v = member(p, name);
  // The length is tested before the loop, so an oversized list is refused without being walked.
  if (!v.is_array() || v.size() > kMaxSortLevels) bad(name, "a list of at most 702 column indexes");
  std::vector<int32_t> out;
  for (const Json& c : v) {
    auto n = integerOf(c);
    // The range is tested on the wide integer before it is narrowed to 32 bits, so 2147483648 is
    // refused instead of wrapping to a negative column. The message knows just two values of
    // `top`; a caller with a third would need its own text.
    if (!n || *n < 0 || *n > top)
      bad(name, top == kMaxIndex ? "a list of integers from 0 to 2147483647" : "a list of integers from 0 to 701");
    out.push_back(static_cast<int32_t>(*n));
  }
  return out;
}

// Repeats collapse in the set, but the bound counts the list as sent. An empty list gives an empty
// set, which apply_filter treats differently from a missing one.
std::set<std::string> textSet(const Json& p, const char* name) {
  const Json& v = member(p, name);
  if (!v.is_array() || v.size() > kMaxFilterValues) bad(name, "a list of at most 1000000 texts");
  std::set<std::string> out;
  for (const Json& t : v) {
    if (!t.is_string()) bad(name, "a list of texts");
    out.insert(t.get<std::string>());
  }
  return out;
}

std::vector<WorkbookStore::SortLevel> levels(const Json& p) {
  return sortLevelsFrom(member(p, "levels"));
}

}  // namespace

void installDataToolApiMethods(Installer& in) {
  // The handlers keep references to the store and the app, so both must outlive the registered
  // methods.
  WorkbookStore& store = in.store();
  AppState& app = in.app();
  in.add("sort_column", Dirty::kAlways, [&store](const Json& p) {
    const int32_t col = index(p, "col");
    // The comma runs the store action first and then yields ok() as the answer; an exception from
    // the store skips the answer.
    return store.sortColumn(col, ascending(p)), ok();
  });
  for (const char* name : {"multi_sort", "multi_sort_advanced"})
    in.add(name, Dirty::kAlways, [&store](const Json& p) { return store.multiSort(levels(p)), ok(); });

  in.add("toggle_filter", Dirty::kNever, [&store](const Json& p) { return store.toggleFilter(index(p, "col")), ok(); });
  in.add("apply_filter", Dirty::kNever, [&store](const Json& p) {
    // Without a column the call answers ok and leaves the filter as it is, and "values" is not
    // even looked at.
    if (member(p, "col").is_null()) return ok();
    const int32_t col = index(p, "col");
    std::optional<std::set<std::string>> values;
    // Read before the filter is touched, so a bad list leaves the current filter alone.
    if (!member(p, "values").is_null()) values = textSet(p, "values");
    // setFilterValues takes no column of its own, so the column has to be handed over by
    // toggleFilter first.
    store.toggleFilter(col);
    if (values) store.setFilterValues(std::move(*values));
    return ok();
  });
  in.add("clear_filter", Dirty::kNever, [&store](const Json&) { return store.clearFilter(), ok(); });

  in.add("remove_duplicates", Dirty::kAlways, [&store](const Json& p) {
    // Stays empty when no columns are named, which the store can tell apart from an empty list.
    std::optional<std::vector<int32_t>> cols;
    if (!member(p, "columns").is_null()) cols = columnList(p, "columns", kMaxIndex);
    const WorkbookStore::DuplicateCount n = store.removeDuplicates(std::move(cols));
    return Json{{"removedCount", n.removedCount}, {"keptCount", n.keptCount}};
  });
  in.add("insert_subtotals", Dirty::kAlways, [&store](const Json& p) {
    const int32_t groupBy = index(p, "groupByCol");
    // Bounded by the last data tool column, 701, so 702 is refused here, while remove_duplicates
    // accepts column numbers up to the largest index.
    const std::vector<int32_t> cols = columnList(p, "subtotalCols", kLastDataToolColumn);
    const std::string fn = boundedText(p, "fn");
    // The store returns this refusal as text instead of throwing. It has to be thrown here, since
    // a normal return would answer ok.
    if (auto failure = store.insertSubtotals(groupBy, cols, fn)) throw std::invalid_argument(*failure);
    return ok();
  });
  in.add("remove_subtotals", Dirty::kAlways, [&store](const Json&) { return store.removeSubtotals(), ok(); });
  in.add("text_to_columns", Dirty::kAlways,
         [&store](const Json& p) { return store.textToColumns(boundedText(p, "delimiter")), ok(); });

  in.add("find", Dirty::kNever, [&store](const Json& p) {
    store.setFindText(boundedText(p, "text"));
    return Json{{"count", store.state().findResults.size()}};
  });
  in.add("find_next", Dirty::kNever, [&store](const Json&) { return store.findNext(), ok(); });
  in.add("replace_all", Dirty::kNever, [&store, &app](const Json& p) {
    // Both texts are read before either is stored, so a missing "replace" leaves the store's find
    // text unchanged.
    std::string find = boundedText(p, "find");
    std::string replace = boundedText(p, "replace");
    // Registered as never marking the workbook, the method decides for itself: a generation that
    // differs after the replacement means that cells were written. With no match the number stays
    // the same and so does the flag.
    const uint64_t before = store.state().sheetsGeneration;
    store.setFindText(std::move(find));
    store.setReplaceText(std::move(replace));
    store.replaceAll();
    if (store.state().sheetsGeneration != before) app.setDirty(true);
    return ok();
  });
}

}  // namespace vg::api
