// The automation methods over workbook names. They apply no name rules (a local program may store a name
// the dialog would refuse), only the bounds a stored name needs: a name of 1 to 255 characters and a range
// of two cells. A method that changed a name marks the workbook modified.
#include <utility>
#include <vector>

#include "core/automation/api_method_frame.h"
#include "core/model/addressing.h"
#include "core/rules/named_ranges.h"
#include "core/support/utf.h"

namespace vg::api {
namespace {

constexpr std::size_t kMaxTextBytes = 1 << 20;

std::string nameOf(const Json& params) {
  const Json& v = member(params, "name");
  if (!v.is_string()) bad("name", "a text of 1 to 255 characters");
  std::string name = v.get<std::string>();
  if (name.empty() || name.size() > 4 * kMaxRangeNameLength || utf::length16(name) > kMaxRangeNameLength)
    bad("name", "a text of 1 to 255 characters");
  return name;
}

CellRange rangeOf(const Json& params) {
  const Json& v = member(params, "range");
  if (!v.is_object() || !member(v, "start").is_object() || !member(v, "end").is_object())
    bad("range", "a range with start and end cells");
  return {addressOf(member(v, "start"), "range.start"), addressOf(member(v, "end"), "range.end")};
}

std::optional<std::string> optionalText(const Json& params, const char* name) {
  const Json& v = member(params, name);
  if (v.is_null()) return std::nullopt;
  if (!v.is_string() || v.get_ref<const std::string&>().size() > kMaxTextBytes)
    bad(name, "a text of at most 1 MiB");
  return v.get<std::string>();
}

// Every sheet's names, to tell whether a method changed any.
std::vector<std::pair<std::string, NamedRangeMap>> allNames(const WorkbookState& s) {
  std::vector<std::pair<std::string, NamedRangeMap>> out;
  for (const Sheet& sheet : s.sheets)
    if (sheet.namedRanges) out.emplace_back(sheet.id, *sheet.namedRanges);
  return out;
}

}  // namespace

void installNamedRangeApiMethods(Installer& in) {
  WorkbookStore* store = &in.store();
  AppState* app = &in.app();
  // Runs a change and marks the workbook modified when a name changed.
  auto changing = [store, app](auto&& change) {
    const auto before = allNames(store->state());
    change();
    if (allNames(store->state()) != before) app->setDirty(true);
    return ok();
  };
  in.read("get_named_ranges", [store](const Json&) {
    Json out = Json::array();
    for (const WorkbookStore::SheetNamedRange& e : store->getAllNamedRanges()) {
      const NamedRange& n = e.range;
      Json entry{{"name", n.name}, {"range", cellRangeToJson(n.range)}};
      if (n.sheetId) entry["sheetId"] = *n.sheetId;
      if (n.comment) entry["comment"] = *n.comment;
      if (n.formula) entry["formula"] = *n.formula;
      entry["sheetName"] = e.sheetName;
      out.push_back(std::move(entry));
    }
    return out;
  });
  in.add("define_named_range", Dirty::kNever, [store, changing](const Json& p) {
    std::string name = nameOf(p);
    const CellRange range = rangeOf(p);
    auto sheetId = optionalText(p, "sheetId");
    auto comment = optionalText(p, "comment");
    auto formula = optionalText(p, "formula");
    return changing([&] {
      store->defineNamedRange(std::move(name), range, std::move(sheetId), std::move(comment),
                              std::move(formula));
    });
  });
  in.add("update_named_range", Dirty::kNever, [store, changing](const Json& p) {
    const std::string name = nameOf(p);
    const CellRange range = rangeOf(p);
    auto comment = optionalText(p, "comment");
    auto formula = optionalText(p, "formula");
    return changing([&] { store->updateNamedRange(name, range, std::move(comment), std::move(formula)); });
  });
  in.add("remove_named_range", Dirty::kNever, [store, changing](const Json& p) {
    const Json& v = member(p, "name");
    if (!v.is_string() || v.get_ref<const std::string&>().size() > kMaxTextBytes) bad("name", "a text");
    const std::string name = v.get<std::string>();
    return changing([&] { store->removeNamedRange(name); });
  });
}

}  // namespace vg::api
