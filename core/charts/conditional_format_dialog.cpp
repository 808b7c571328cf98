/*
 * Holds what the dialog shows and what it stores. An opening request turns the workbook's
 * selection into start fields and sends them with the option tables; an add request reads the
 * fields back, checks range and type, builds one rule record and hands it to the store. The
 * store's active sheet is the only shared state, looked up anew on each call, so every answer
 * lists the rules as they stand after the change. The two constant tables feed both the lists
 * shown and the rules made.
 */
#include "core/charts/conditional_format_dialog.h"

#include <array>
#include <cmath>
#include <string_view>

#include "core/charts/conditional_format.h"
#include "core/model/addressing.h"
#include "core/model/feature_records.h"
#include "core/support/js_number.h"

namespace vg {
namespace {

// Only the type goes into a stored rule; group and text are for display.
struct OfferedType {
  std::string_view group;
  std::string_view type;
  std::string_view text;
};
// Entries of one group must stay next to each other, because cfRuleGroups compares a row's group
// only with the last one it opened. The table is also the list of types that cfDialogRule accepts.
constexpr std::array<OfferedType, 11> kOfferedTypes{{
    {"Value Rules", "greaterThan", "Greater than"},
    {"Value Rules", "lessThan", "Less than"},
    {"Value Rules", "equalTo", "Equal to"},
    {"Value Rules", "between", "Between"},
    {"Value Rules", "notBetween", "Not between"},
    {"Text Rules", "textContains", "Text contains"},
    {"Text Rules", "textNotContains", "Text doesn't contain"},
    {"Text Rules", "textStartsWith", "Text starts with"},
    {"Text Rules", "textEndsWith", "Text ends with"},
    {"Color Scales & Bars", "colorScale", "Color Scale"},
    {"Color Scales & Bars", "dataBar", "Data Bar"},
}};

struct Preset {
  std::string_view text;
  std::string_view bgColor;  // empty: none
  std::string_view textColor;
  bool bold;
};
// The position is the preset's identity: the fields carry an index into this array, and index 0 is
// the start value. Rules store a copy of the style, so a reordering changes what the page's index
// means but not rules already made.
constexpr std::array<Preset, 6> kPresets{{
    {"Red Fill", "#fee2e2", "#dc2626", false},
    {"Yellow Fill", "#fef9c3", "#ca8a04", false},
    {"Green Fill", "#dcfce7", "#16a34a", false},
    {"Blue Fill", "#dbeafe", "#2563eb", false},
    {"Red Text", "", "#ef4444", true},
    {"Green Text", "", "#22c55e", true},
}};

// Members that don't apply are left out instead of being stored empty or false: "Red Text" gives
// just textColor "#ef4444" and bold true.
Json presetStyle(const Preset& p) {
  Json style = Json::object();
  if (!p.bgColor.empty()) style["bgColor"] = p.bgColor;
  style["textColor"] = p.textColor;
  if (p.bold) style["bold"] = true;
  return style;
}

bool isOffered(std::string_view type) {
  for (const OfferedType& t : kOfferedTypes) {
    if (t.type == type) return true;
  }
  return false;
}

bool takesTwoValues(std::string_view type) { return type == "between" || type == "notBetween"; }

// Leaves the target untouched when the member is missing or not a text, which is how the start
// values survive.
void readText(const Json& record, const char* name, std::string& into) {
  auto it = record.find(name);
  if (it != record.end() && it->is_string()) into = it->get<std::string>();
}

// Gives a reference, so the null answer must be a static that outlives the call. Callers then need
// only one kind check, since null is neither a text nor an object.
const Json& member(const Json& params, const char* name) {
  static const Json kNull;
  if (!params.is_object()) return kNull;
  auto it = params.find(name);
  return it == params.end() ? kNull : *it;
}

}  // namespace

CfDialogFields cfDialogStart(const Selection& selection) {
  CfDialogFields f;
  // The active cell is used as both corners because the dialog accepts only joined references: C3
  // becomes "C3:C3", while "C3" alone would not parse when the rule is added.
  const CellRange range =
      selection.ranges.empty() ? CellRange{selection.active, selection.active} : selection.ranges.front();
  f.range = rangeToA1(range);
  return f;
}

// The keys must match those in cfDialogFieldsFromJson, where an unknown key is skipped silently
// and the start value stays. The scale colours travel as min, mid and max.
Json cfDialogFieldsToJson(const CfDialogFields& f) {
  return Json{{"type", f.type},        {"range", f.range},   {"value1", f.value1},
              {"value2", f.value2},    {"preset", f.preset}, {"min", f.scaleMin},
              {"mid", f.scaleMid},     {"max", f.scaleMax},  {"threeColors", f.threeColors},
              {"barColor", f.barColor}};
}

CfDialogFields cfDialogFieldsFromJson(const Json& fields) {
  CfDialogFields f;
  if (!fields.is_object()) return f;
  readText(fields, "type", f.type);
  readText(fields, "range", f.range);
  readText(fields, "value1", f.value1);
  readText(fields, "value2", f.value2);
  readText(fields, "min", f.scaleMin);
  readText(fields, "mid", f.scaleMid);
  readText(fields, "max", f.scaleMax);
  readText(fields, "barColor", f.barColor);
  if (auto it = fields.find("preset"); it != fields.end() && it->is_number_integer()) {
    const int64_t i = it->get<int64_t>();
    // This check is what allows cfDialogRule to index kPresets directly. With six presets, 5 is
    // taken, while -1 or 6 leaves the start value 0.
    if (i >= 0 && i < static_cast<int64_t>(kPresets.size())) f.preset = static_cast<int>(i);
  }
  if (auto it = fields.find("threeColors"); it != fields.end() && it->is_boolean())
    f.threeColors = it->get<bool>();
  return f;
}

Json cfRuleGroups() {
  Json groups = Json::array();
  for (const OfferedType& t : kOfferedTypes) {
    // The empty test must come first, as an empty array has no last element to read. The eleven
    // rows come out as three groups of five, four and two types.
    if (groups.empty() || groups.back()["label"] != t.group)
      groups.push_back(Json{{"label", t.group}, {"types", Json::array()}});
    groups.back()["types"].push_back(Json{{"type", t.type}, {"text", t.text}});
  }
  return groups;
}

Json cfPresetStyles() {
  Json presets = Json::array();
  for (const Preset& p : kPresets) presets.push_back(Json{{"text", p.text}, {"style", presetStyle(p)}});
  return presets;
}

std::optional<Json> cfDialogRule(const CfDialogFields& f, std::string id, double priority) {
  const auto range = parseA1Range(f.range);
  // Nothing is built before both checks pass; the empty result becomes ok false in the answer of
  // cfDialogAddRule.
  if (!range || !isOffered(f.type)) return std::nullopt;
  Json rule = Json::object();
  rule["id"] = std::move(id);
  rule["type"] = f.type;
  rule["range"] = cellRangeToJson(*range);
  if (f.type == "colorScale") {
    // A two-colour scale has no mid member at all, even though the fields still hold a mid colour.
    rule["colorScale"] = f.threeColors ? Json{{"min", f.scaleMin}, {"mid", f.scaleMid}, {"max", f.scaleMax}}
                                       : Json{{"min", f.scaleMin}, {"max", f.scaleMax}};
  } else if (f.type == "dataBar") {
    rule["dataBar"] = Json{{"color", f.barColor}};
  } else {
    // Values are kept as the typed text, empty or not, and the two bounds are not sorted: 10 and 5
    // stay in that order, and such a "between" holds for no number.
    rule["value1"] = f.value1;
    if (takesTwoValues(f.type)) rule["value2"] = f.value2;
    // Needs a preset index from 0 to 5; a caller that fills the fields without
    // cfDialogFieldsFromJson has to keep to that itself.
    rule["style"] = presetStyle(kPresets[static_cast<std::size_t>(f.preset)]);
  }
  rule["priority"] = priority;
  rule["enabled"] = true;
  return rule;
}

std::string cfDialogRuleId(const Sheet& sheet, int64_t millis) {
  const std::string base = "cf_" + std::to_string(millis);
  const auto taken = [&](const std::string& id) {
    if (!sheet.conditionalFormats) return false;
    for (const Json& rule : *sheet.conditionalFormats) {
      const Json* rid = ruleMember(rule, "id");
      if (rid && rid->is_string() && rid->get_ref<const std::string&>() == id) return true;
    }
    return false;
  };
  std::string id = base;
  // Counts up from 2 until an id is free. With "cf_17" and "cf_17_2" present the result is
  // "cf_17_3"; it ends because the sheet has finitely many rules.
  for (int n = 2; taken(id); ++n) id = base + "_" + std::to_string(n);
  return id;
}

Json cfDialogRuleLines(const Sheet& sheet) {
  Json lines = Json::array();
  if (!sheet.conditionalFormats) return lines;
  for (const Json& rule : *sheet.conditionalFormats) {
    const Json* id = ruleMember(rule, "id");
    std::string text = operandText(ruleMember(rule, "type")) + " on ";
    // A rule whose range can't be read is still listed, with nothing after "on", so it can be seen
    // and deleted.
    if (auto range = storedRuleRange(rule)) text += rangeToA1(*range);
    if (const Json* v1 = ruleMember(rule, "value1")) text += " = " + operandText(v1);
    lines.push_back(Json{{"id", id && id->is_string() ? *id : Json()}, {"text", std::move(text)}});
  }
  return lines;
}

void installConditionalFormatDialogMethods(MethodRegistry& registry, WorkbookStore& store, const Clock& clock,
                                           std::function<void()> markModified) {
  WorkbookStore* s = &store;
  const Clock* c = &clock;
  const auto view = [s](const std::string& rangeText) {
    return Json{{"rules", cfDialogRuleLines(*s->state().activeSheet())},
                {"canAdd", parseA1Range(rangeText).has_value()}};
  };
  registry.add("cfDialogStart", [s, view](const Json&) {
    const CfDialogFields f = cfDialogStart(s->state().selection);
    Json out = view(f.range);
    out["fields"] = cfDialogFieldsToJson(f);
    out["groups"] = cfRuleGroups();
    out["presets"] = cfPresetStyles();
    return MethodResult::success(std::move(out));
  });
  registry.add("cfDialogView", [view](const Json& p) {
    const Json& range = member(p, "range");
    return MethodResult::success(view(range.is_string() ? range.get<std::string>() : std::string()));
  });
  registry.add("cfDialogAddRule", [s, c, view, markModified](const Json& p) {
    const CfDialogFields f = cfDialogFieldsFromJson(member(p, "fields"));
    const Sheet& sheet = *s->state().activeSheet();
    // A full sheet is a failed call with a message, unlike a bad range, which is a successful call
    // with ok false. It is tested first, so it wins when both apply.
    if (auto full = checkConditionalFormatRoom(sheet)) return MethodResult::failure(*full);
    // The count before adding serves as the priority: the first rule gets 0, the second 1.
    const double count = sheet.conditionalFormats ? static_cast<double>(sheet.conditionalFormats->size()) : 0;
    auto rule = cfDialogRule(f, cfDialogRuleId(sheet, static_cast<int64_t>(std::floor(c->nowMs()))), count);
    if (rule) {
      // Moving the record out leaves the optional engaged, so has_value() below still reports that
      // a rule was made.
      s->addConditionalFormat(std::move(*rule));
      // The callback may be empty, and calling an empty std::function throws.
      if (markModified) markModified();
    }
    // Has to follow the add, since the lines are read from the sheet at this moment.
    Json out = view(f.range);
    out["ok"] = rule.has_value();
    return MethodResult::success(std::move(out));
  });
  registry.add("cfDialogDeleteRule", [s, markModified](const Json& p) {
    const Json& id = member(p, "id");
    if (!id.is_string()) return MethodResult::failure("id must be a text");
    s->deleteConditionalFormat(id.get<std::string>());
    if (markModified) markModified();
    return MethodResult::success(Json{{"rules", cfDialogRuleLines(*s->state().activeSheet())}});
  });
}

}  // namespace vg
