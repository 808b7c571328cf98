/*
 * Keeps the user's named styles as one JSON list in a key-value store and checks records before
 * they are shown or added. Adding and deleting read the whole list with readList, edit it and hand
 * it to writeList; nothing is held in memory between calls. A value that could not be read travels
 * along in StoredList, so writeList can set it aside before replacing it. The built-in groups are
 * computed separately and do not touch the store.
 */
#include "core/app/custom_cell_styles.h"

#include "core/app/key_value_store.h"
#include "core/support/js_number.h"
#include "core/support/utf.h"

namespace vg {
namespace {

// What the store holds under the key: the list, or the raw value when it does not read as one.
struct StoredList {
  Json list = Json::array();
  // Set only when list is left empty.
  std::optional<Json> unreadable;
};

// A null store, a missing key and a stored null all give an empty list with nothing unreadable, so
// no copy is made for them.
StoredList readList(const KeyValueStore* store) {
  StoredList out;
  if (!store) return out;
  std::optional<Json> value = store->get(kCustomCellStylesKey);
  if (!value || value->is_null()) return out;
  // Local storage keeps JSON text; a list stored as a value is read too.
  if (value->is_string()) {
    JsonParseResult parsed = parseJson(value->get_ref<const std::string&>());
    if (parsed.value && parsed.value->is_array()) {
      out.list = std::move(*parsed.value);
      return out;
    }
  } else if (value->is_array()) {
    out.list = std::move(*value);
    return out;
  }
  // Reached by text that does not parse, by text that parses to something other than an array, and
  // by values such as a number or an object.
  out.unreadable = std::move(*value);
  return out;
}

void writeList(KeyValueStore* store, const StoredList& stored) {
  if (!store) return;
  try {
    // The copy is made first, so if it throws, the original value is not replaced. An earlier copy
    // is kept and not overwritten.
    if (stored.unreadable && !store->get(kUnreadableCustomCellStylesKey)) {
      store->set(kUnreadableCustomCellStylesKey, *stored.unreadable);
    }
    store->set(kCustomCellStylesKey, Json(stored.list.dump()));
    store->save();
  } catch (const std::exception&) {
    // A failed write leaves the list as it was; the dialog reads it afresh when it opens again.
  }
}

// Other members are allowed, so builtIn may be missing or hold anything.
bool isNamedStyleRecord(const Json& entry) {
  if (!entry.is_object()) return false;
  auto name = entry.find("name");
  auto style = entry.find("style");
  return name != entry.end() && name->is_string() && style != entry.end() && isCellStyleRecord(*style);
}

// Each member is optional and an empty object passes, but an unknown member fails the whole
// record.
bool isBorderRecord(const Json& json) {
  if (!json.is_object()) return false;
  for (auto it = json.begin(); it != json.end(); ++it) {
    const Json& v = it.value();
    if (it.key() == "width") {
      if (!v.is_number()) return false;
    } else if (it.key() == "color" || it.key() == "style") {
      if (!v.is_string()) return false;
    } else {
      return false;
    }
  }
  return true;
}

// Counts as JavaScript does: a character outside the basic plane takes two units, so 50 emoji of
// that kind fill the limit of 100.
std::size_t utf16Length(std::string_view text) { return utf::toUtf16(text).size(); }

}  // namespace

bool isCellStyleRecord(const Json& json) {
  if (!json.is_object()) return false;
  for (auto it = json.begin(); it != json.end(); ++it) {
    const std::optional<StyleMember> member = styleMemberNamed(it.key());
    if (!member) return false;
    const Json& v = it.value();
    switch (*member) {
      case StyleMember::bold:
      case StyleMember::italic:
      case StyleMember::underline:
      case StyleMember::strikethrough:
      case StyleMember::wrap:
      case StyleMember::shrinkToFit:
        if (!v.is_boolean()) return false;
        break;
      case StyleMember::fontSize:
      case StyleMember::indent:
      case StyleMember::textRotation:
        if (!v.is_number()) return false;
        break;
      case StyleMember::borderTop:
      case StyleMember::borderRight:
      case StyleMember::borderBottom:
      case StyleMember::borderLeft:
        if (!isBorderRecord(v)) return false;
        break;
      // The remaining members are taken to be strings. A new StyleMember of another type needs its
      // own case, or records holding it will be rejected.
      default:
        if (!v.is_string()) return false;
    }
  }
  return true;
}

Json getCustomCellStyles(const KeyValueStore* store) {
  Json out = Json::array();
  for (const Json& entry : readList(store).list) {
    if (!isNamedStyleRecord(entry)) continue;
    // builtIn is written as false whatever the stored record says.
    out.push_back(Json{{"name", entry["name"]}, {"style", entry["style"]}, {"builtIn", false}});
  }
  return out;
}

std::optional<std::string> addCustomCellStyle(KeyValueStore* store, std::string_view name, const CellStyle& style) {
  const std::string_view trimmed = js::trimJs(name);
  const std::size_t length = utf16Length(trimmed);
  if (length == 0 || length > kMaxCustomStyleNameChars) return std::string(kCustomStyleNameMessage);
  StoredList stored = readList(store);
  // Counts the stored entries that getCustomCellStyles leaves out too, so the list can be full
  // with fewer styles on show.
  if (stored.list.size() >= kMaxCustomCellStyles) return std::string(kTooManyCustomStylesMessage);
  Json record = styleToJson(style);
  // The style table only holds styles read through the checked reader; a record that fails here would
  // be dropped on the next read, so it is not stored at all.
  if (!isCellStyleRecord(record)) return std::string("The active cell's style cannot be stored.");
  // The name is not compared with those already stored, so it may occur twice; deleting it removes
  // both.
  stored.list.push_back(Json{{"name", std::string(trimmed)}, {"style", std::move(record)}, {"builtIn", false}});
  writeList(store, stored);
  return std::nullopt;
}

void deleteCustomCellStyle(KeyValueStore* store, std::string_view name) {
  StoredList stored = readList(store);
  Json kept = Json::array();
  bool removed = false;
  for (Json& entry : stored.list) {
    // The name must match exactly, without trimming or folding case. Entries that are not named
    // styles are kept.
    if (isNamedStyleRecord(entry) && entry["name"].get_ref<const std::string&>() == name) {
      removed = true;
      continue;
    }
    kept.push_back(std::move(entry));
  }
  // Without a match nothing is written, which also leaves an unreadable stored value in place.
  if (!removed) return;
  stored.list = std::move(kept);
  writeList(store, stored);
}

Json builtInCellStyleGroups() {
  struct Group {
    const char* caption;
    // A plain function pointer is enough because the lambdas below capture nothing, and it lets
    // the table be constexpr.
    bool (*holds)(std::string_view name);
  };
  static constexpr Group kGroups[] = {
      {"Number Formats",
       [](std::string_view n) { return n == "Normal" || n == "Comma" || n == "Currency" || n == "Percent"; }},
      {"Titles & Headings",
       [](std::string_view n) { return n.starts_with("Heading") || n == "Title" || n == "Total"; }},
      {"Data & Cell Types",
       [](std::string_view n) {
         return n == "Good" || n == "Bad" || n == "Neutral" || n == "Input" || n == "Output" ||
                n == "Calculation" || n == "Note";
       }},
      {"Accent Colors",
       [](std::string_view n) { return n.starts_with("Accent") || n.starts_with("20%") || n.starts_with("40%"); }},
  };
  Json out = Json::array();
  for (const Group& group : kGroups) {
    Json styles = Json::array();
    // The built-in styles are scanned once per group and keep their own order within it. A style
    // that no group holds does not appear, so a new built-in name has to match one of the tests
    // above.
    for (const NamedCellStyle& named : builtInCellStyles()) {
      if (group.holds(named.name)) styles.push_back(Json{{"name", named.name}, {"style", styleToJson(named.style)}});
    }
    out.push_back(Json{{"caption", group.caption}, {"styles", std::move(styles)}});
  }
  return out;
}

}  // namespace vg
