/*
 * Turns a WorkbookData into the file's JSON by two routes that have to agree. buildWorkbookFile
 * and serializeSheet build the whole tree, with cellEntry making each cell; serializeWorkbook
 * builds the tree with empty cell objects, makes it text, and splices in cell text from
 * appendCells. A change to a cell's members, their order or the conditions for writing them
 * therefore has to be made in both cellEntry and appendCellEntry. The remaining functions shape
 * single records, and the order in which they add members is the order in the file.
 */
#include "core/model/workbook_file.h"

#include <cmath>
#include <string>
#include <utility>

#include "core/model/addressing.h"
#include "core/model/workbook_file_internal.h"
#include "core/support/js_number.h"

namespace vg {
namespace detail {

// Gives null both for a missing member and for a record that is no object, so callers need no type
// check of their own. A member holding JSON null still gives a pointer. The pointer leads into
// `object` and must not outlive it.
const Json* member(const Json& object, const char* name) {
  if (!object.is_object()) return nullptr;
  auto it = object.find(name);
  return it == object.end() ? nullptr : &*it;
}

// A missing member leaves `out` as it was, while one holding null is copied as null. With `as` the
// copy is renamed: "row" goes out as "sr" in rangeEntry.
void copyMember(Json& out, const Json& in, const char* name, const char* as) {
  if (const Json* v = member(in, name)) out[as ? as : name] = *v;
}

Json pivotEntry(const Json& pivot) {
  Json out = Json::object();
  for (const char* name : kPivotMembers) copyMember(out, pivot, name);
  return out;
}

}  // namespace detail

namespace {

using detail::copyMember;
using detail::kChartViewOptions;
using detail::kConditionalFormatMembers;
using detail::member;
using detail::pivotEntry;

// ---- writing ----

Json cellValueJson(const CellValue& v) {
  if (const double* n = v.ifNumber()) return Json(*n);
  if (const bool* b = v.ifBool()) return Json(*b);
  if (const std::string* s = v.ifText()) return Json(*s);
  return Json();
}

// Empty texts are left out just as absent ones are. Only an explicit locked false is written; a
// cell with locked true and one with no flag give the same entry.
Json cellEntry(const Cell& cell) {
  Json e = Json::object();
  if (!cell.value.isEmpty()) e["v"] = cellValueJson(cell.value);
  if (cell.formula() && !cell.formula()->empty()) e["f"] = *cell.formula();
  if (auto s = cell.styleIndex()) e["s"] = *s;
  if (cell.comment() && !cell.comment()->empty()) e["c"] = *cell.comment();
  if (cell.hyperlink() && !cell.hyperlink()->empty()) e["h"] = *cell.hyperlink();
  if (cell.imageUrl() && !cell.imageUrl()->empty()) e["img"] = *cell.imageUrl();
  if (cell.locked() == false) e["l"] = false;
  return e;
}

// Corners go out as they are held, without sorting: a range from C3 to B2 is written as sr 2, sc
// 2, er 1, ec 1.
Json rangeEntry(const CellRange& r) {
  Json out = Json::object();
  out["sr"] = r.start.row;
  out["sc"] = r.start.col;
  out["er"] = r.end.row;
  out["ec"] = r.end.col;
  return out;
}

// A CellRange held inside a JSON record ({start: {row, col}, end: {row, col}}) as a RangeFileEntry.
Json rangeEntry(const Json& range) {
  Json out = Json::object();
  if (const Json* start = member(range, "start")) {
    copyMember(out, *start, "row", "sr");
    copyMember(out, *start, "col", "sc");
  }
  if (const Json* end = member(range, "end")) {
    copyMember(out, *end, "row", "er");
    copyMember(out, *end, "col", "ec");
  }
  return out;
}

// Flattens the nested position and size, so that a size of width 400 and height 300 becomes w 400
// and h 300 beside x and y. Missing members are skipped. A labelRange of null and a dataRanges
// that is no array are dropped, while the members copied by name pass through whatever their type.
Json chartEntry(const Json& chart) {
  Json out = Json::object();
  copyMember(out, chart, "id");
  copyMember(out, chart, "type");
  copyMember(out, chart, "title");
  if (const Json* label = member(chart, "labelRange"); label && !label->is_null())
    out["labelRange"] = rangeEntry(*label);
  if (const Json* data = member(chart, "dataRanges"); data && data->is_array()) {
    Json list = Json::array();
    for (const Json& r : *data) list.push_back(rangeEntry(r));
    out["dataRanges"] = std::move(list);
  }
  copyMember(out, chart, "seriesNames");
  if (const Json* pos = member(chart, "position")) {
    copyMember(out, *pos, "x");
    copyMember(out, *pos, "y");
  }
  if (const Json* size = member(chart, "size")) {
    copyMember(out, *size, "width", "w");
    copyMember(out, *size, "height", "h");
  }
  copyMember(out, chart, "showLegend");
  copyMember(out, chart, "showGridLines");
  copyMember(out, chart, "colors");
  for (const char* name : kChartViewOptions) copyMember(out, chart, name);
  return out;
}

Json conditionalFormatEntry(const Json& rule) {
  Json out = Json::object();
  for (const char* name : kConditionalFormatMembers) {
    const Json* v = member(rule, name);
    if (!v) continue;
    // The string_view makes this a comparison of texts; `==` on two plain char pointers would
    // compare addresses. The range alone changes form, the other members are copied unchanged.
    out[name] = std::string_view(name) == "range" ? rangeEntry(*v) : *v;
  }
  return out;
}

Json namedRangeEntry(const NamedRange& n) {
  Json out = Json::object();
  out["name"] = n.name;
  out["range"] = rangeEntry(n.range);
  if (n.sheetId) out["sheetId"] = *n.sheetId;
  if (n.comment) out["comment"] = *n.comment;
  if (n.formula) out["formula"] = *n.formula;
  return out;
}

bool protectionEnabled(const std::optional<Json>& protection) {
  if (!protection) return false;
  const Json* enabled = member(*protection, "enabled");
  return enabled && enabled->is_boolean() && enabled->get<bool>();
}

// The sheet entry; with `withCells` false its cell object is left empty for the streaming writer.
Json sheetEntry(const Sheet& s, bool withCells) {
  Json out = Json::object();
  out["id"] = s.id;
  out["name"] = s.name;
  Json cells = Json::object();
  if (withCells) {
    // One buffer serves all keys, which is why it is cleared before each append.
    std::string key;
    for (const auto& e : s.cells) {
      key.clear();
      appendCellKey(key, e.key);
      cells[key] = cellEntry(e.value);
    }
    for (const auto& [key, cell] : s.strayCells) cells[key] = cellEntry(cell);
  }
  // Written even when empty, because serializeWorkbook looks for this empty object in the text to
  // find where the sheet's cells belong.
  out["cells"] = std::move(cells);
  out["columns"] = mapToKeyedObject(s.columns);
  out["rows"] = mapToKeyedObject(s.rows);
  out["frozenRows"] = s.frozenRows;
  out["frozenCols"] = s.frozenCols;
  // From here to mergedCells an empty collection is left out like an absent one, so the file does
  // not tell the two apart.
  if (s.charts.is_object() && !s.charts.empty()) {
    Json charts = Json::object();
    for (auto it = s.charts.begin(); it != s.charts.end(); ++it) charts[it.key()] = chartEntry(it.value());
    out["charts"] = std::move(charts);
  }
  if (s.conditionalFormats && !s.conditionalFormats->empty()) {
    Json list = Json::array();
    for (const Json& rule : *s.conditionalFormats) list.push_back(conditionalFormatEntry(rule));
    out["conditionalFormats"] = std::move(list);
  }
  if (s.validationRules && !s.validationRules->empty()) {
    out["validationRules"] = Json(*s.validationRules);
  }
  if (s.namedRanges && !s.namedRanges->empty()) {
    Json names = Json::object();
    for (const auto& [key, named] : *s.namedRanges) names[key] = namedRangeEntry(named);
    out["namedRanges"] = std::move(names);
  }
  if (s.mergedCells && !s.mergedCells->empty()) {
    Json list = Json::array();
    for (const MergedRange& m : *s.mergedCells) {
      list.push_back(Json{
          {"startRow", m.startRow}, {"startCol", m.startCol}, {"endRow", m.endRow}, {"endCol", m.endCol}});
    }
    out["mergedCells"] = std::move(list);
  }
  // A record that is not enabled is left out whole, along with the permission flags it may hold.
  if (protectionEnabled(s.protection)) out["protection"] = *s.protection;
  // Written also when empty: an empty set leaves every cell editable, and without it every cell is locked.
  if (s.lockedCells) {
    Json list = Json::array();
    for (PackedKey k : s.lockedCells->keys()) list.push_back(cellKey(k));
    out["lockedCells"] = std::move(list);
  }
  return out;
}

Json workbookFile(const WorkbookData& wb, bool withCells) {
  Json file = Json::object();
  file["version"] = workbookFileVersion;
  Json sheets = Json::array();
  for (const Sheet& s : wb.sheets) sheets.push_back(sheetEntry(s, withCells));
  file["sheets"] = std::move(sheets);
  Json styles = Json::array();
  // Table order has to be kept, since the "s" of a cell entry is a position in this list.
  for (const CellStyle& style : wb.styles) styles.push_back(styleToJson(style));
  file["styles"] = std::move(styles);
  file["activeSheetIndex"] = wb.activeSheetIndex;
  if (!wb.pivotConfigs.empty()) {
    Json list = Json::array();
    for (const Json& p : wb.pivotConfigs) list.push_back(pivotEntry(p));
    file["pivotTables"] = std::move(list);
  }
  if (!wb.slicers.empty()) file["slicers"] = Json(wb.slicers);
  if (!wb.scenarios.empty()) file["scenarios"] = Json(wb.scenarios);
  if (!wb.importQueries.empty()) file["importQueries"] = Json(wb.importQueries);
  return file;
}

// ---- streaming the cell objects ----

void newline(std::string& out, int depth) {
  // Cell objects sit at a fixed, shallow depth: one copy from a prepared line start is enough.
  static constexpr std::string_view kLineStart = "\n                    ";
  // Depth 5 copies the line break and ten spaces. The copy has no bounds check, so the literal
  // must be at least as long as the deepest indentation asked for; the calls here use depths 3 to
  // 5.
  out.append(kLineStart.data(), 1 + static_cast<std::size_t>(depth) * 2);
}

void appendString(std::string& out, std::string_view text) {
  // Plain printable ASCII needs no escaping; anything else goes through the JSON writer.
  bool plain = true;
  for (char c : text) {
    unsigned char u = static_cast<unsigned char>(c);
    if (u < 0x20 || u >= 0x7f || c == '"' || c == '\\') {
      plain = false;
      break;
    }
  }
  if (plain) {
    out += '"';
    out += text;
    out += '"';
  } else {
    stringifyTo(out, Json(std::string(text)));
  }
}

void appendNumberJson(std::string& out, double v) {
  // JSON has no form for NaN and the infinities, so they are written as null.
  if (std::isfinite(v)) {
    js::appendNumber(out, v);
  } else {
    out += "null";
  }
}

// One cell entry as the two-space writer lays it out, its members at `depth`.
void appendCellEntry(std::string& out, const Cell& cell, int depth) {
  // While `first` holds, no member has been written: the next one opens the brace instead of
  // adding a comma, and if none comes the entry is a bare {} on the same line. A cell with value
  // 1.5 and style 3 gives "{", then "v" and "s" on lines of their own at `depth`, then "}" one
  // level further out.
  bool first = true;
  auto open = [&](const char* name) {
    out += first ? "{" : ",";
    first = false;
    newline(out, depth);
    out += name;
  };
  const CellValue& v = cell.value;
  if (!v.isEmpty()) {
    open("\"v\": ");
    if (const double* n = v.ifNumber()) {
      appendNumberJson(out, *n);
    } else if (const bool* b = v.ifBool()) {
      out += *b ? "true" : "false";
    } else {
      appendString(out, v.text());
    }
  }
  if (cell.formula() && !cell.formula()->empty()) {
    open("\"f\": ");
    appendString(out, *cell.formula());
  }
  if (auto s = cell.styleIndex()) {
    open("\"s\": ");
    out += std::to_string(*s);
  }
  if (cell.comment() && !cell.comment()->empty()) {
    open("\"c\": ");
    appendString(out, *cell.comment());
  }
  if (cell.hyperlink() && !cell.hyperlink()->empty()) {
    open("\"h\": ");
    appendString(out, *cell.hyperlink());
  }
  if (cell.imageUrl() && !cell.imageUrl()->empty()) {
    open("\"img\": ");
    appendString(out, *cell.imageUrl());
  }
  if (cell.locked() == false) {
    open("\"l\": ");
    out += "false";
  }
  if (first) {
    out += "{}";
  } else {
    newline(out, depth - 1);
    out += '}';
  }
}

// Accepts the decimal form of a JavaScript array index, 0 to 2^32 - 2: "0" and "12" pass, "012"
// and "4294967295" do not.
bool isIndexLike(std::string_view key) {
  // The length limit also keeps std::stoull below from overflowing and throwing, as ten digits fit
  // easily in 64 bits.
  if (key.empty() || key.size() > 10 || (key.size() > 1 && key[0] == '0')) return false;
  for (char c : key)
    if (c < '0' || c > '9') return false;
  return std::stoull(std::string(key)) <= 4294967294ull;
}

// The cell object of a sheet whose members sit at `depth`, or false when a stray key would be reordered
// by the JSON writer's integer-first rule (then the caller lets the writer do it).
bool appendCells(std::string& out, const Sheet& s, int depth) {
  // This check has to come before anything is appended: on false the caller writes the whole
  // object itself, and half an object in `out` would spoil the file. Ordinary cell keys need no
  // check, as their comma keeps them from being index-like.
  for (const auto& stray : s.strayCells)
    if (isIndexLike(stray.first)) return false;
  if (s.cells.empty() && s.strayCells.empty()) {
    out += "{}";
    return true;
  }
  bool first = true;
  // The key comes as a callable so that a packed key can be written straight into `out` without a
  // temporary string.
  auto item = [&](auto&& writeKey, const Cell& cell) {
    out += first ? "{" : ",";
    first = false;
    newline(out, depth);
    writeKey();
    out += ": ";
    appendCellEntry(out, cell, depth + 1);
  };
  for (const auto& e : s.cells) {
    item(
        [&] {
          // A packed key gives only digits and a comma, so it can be quoted without escaping;
          // stray keys are free text and go through appendString.
          out += '"';
          appendCellKey(out, e.key);
          out += '"';
        },
        e.value);
  }
  for (const auto& [key, cell] : s.strayCells) item([&] { appendString(out, key); }, cell);
  newline(out, depth - 1);
  out += '}';
  return true;
}

}  // namespace

Json mapToKeyedObject(const std::map<int32_t, ColumnInfo>& columns) {
  Json out = Json::object();
  for (const auto& [index, info] : columns) out[std::to_string(index)] = Json{{"width", info.width}};
  return out;
}

Json mapToKeyedObject(const std::map<int32_t, RowInfo>& rows) {
  Json out = Json::object();
  for (const auto& [index, info] : rows) out[std::to_string(index)] = Json{{"height", info.height}};
  return out;
}

// Anything but an object gives an empty map. The key "7" is tried as the cell key "7,0" and its
// row part, 7, becomes the map key; names that do not parse are dropped silently.
std::map<int32_t, Json> keyedObjectToMap(const Json& object) {
  std::map<int32_t, Json> out;
  if (!object.is_object()) return out;
  for (auto it = object.begin(); it != object.end(); ++it) {
    // The same canonical decimal form as the row and column parts of a cell key.
    if (auto a = parseCellKey(it.key() + ",0")) out[a->row] = it.value();
  }
  return out;
}

Json serializeSheet(const Sheet& sheet) { return sheetEntry(sheet, true); }

Json buildWorkbookFile(const WorkbookData& workbook) { return workbookFile(workbook, true); }

std::string serializeWorkbook(const WorkbookData& workbook) {
  // Everything but the cells goes through the JSON writer; each sheet's cell object (the bulk of a file)
  // is written straight into the text where the writer left it empty. A sheet's own members are the only
  // ones at six spaces of indentation, and each sheet has one "cells", so the k-th match is sheet k's.
  std::string skeleton = stringify(workbookFile(workbook, false), 2);
  static constexpr std::string_view kEmptyCells = "\n      \"cells\": {}";
  std::size_t total = 0;
  for (const Sheet& s : workbook.sheets) total += s.cells.size();
  std::string out;
  // About 40 to 60 bytes per cell entry; growing a string of tens of megabytes twice costs more than
  // the spare room.
  out.reserve(skeleton.size() + total * 64);
  std::size_t from = 0;
  for (const Sheet& s : workbook.sheets) {
    // The search goes on from behind the previous gap, and the skeleton lists the sheets in this
    // same order, so each sheet meets its own gap. Text inside a name or comment cannot match,
    // because JSON escapes line breaks within strings.
    std::size_t at = skeleton.find(kEmptyCells, from);
    if (at == std::string::npos) break;
    // The pattern ends in "{}", so stepping back two characters lands on the opening brace; the
    // text before it is copied, and `from` later skips both braces.
    std::size_t valueAt = at + kEmptyCells.size() - 2;
    out.append(skeleton, from, valueAt - from);
    // The "cells" member sits at depth 3, six spaces in, so its keys belong at depth 4.
    if (!appendCells(out, s, 4)) {
      std::string cellsText = stringify(sheetEntry(s, true)["cells"], 2);
      for (char c : cellsText) {
        out += c;
        // This text was laid out as if it stood alone, so every line after the first is moved in
        // by the six spaces of the "cells" member: a key at two spaces ends up at eight, where
        // appendCells would put it.
        if (c == '\n') out.append(6, ' ');
      }
    }
    from = valueAt + 2;
  }
  // Copies what follows the last gap, which is the rest of the last sheet and the workbook-level
  // members, or the whole skeleton when there are no sheets.
  out.append(skeleton, from, std::string::npos);
  return out;
}

}  // namespace vg
