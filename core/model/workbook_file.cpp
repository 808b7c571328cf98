#include "core/model/workbook_file.h"

#include <cmath>
#include <string>
#include <utility>

#include "core/model/addressing.h"
#include "core/model/workbook_stream_reader.h"
#include "core/support/js_number.h"

namespace vg {
namespace {

constexpr const char* kPivotMembers[] = {"id",
                                         "sourceRange",
                                         "rows",
                                         "columns",
                                         "values",
                                         "filters",
                                         "targetSheetId",
                                         "layoutMode",
                                         "calculatedValues",
                                         "calculatedItems",
                                         "showGrandTotal",
                                         "showSubtotals"};
constexpr const char* kConditionalFormatMembers[] = {"id",      "type",     "range",      "value1",
                                                     "value2",  "style",    "colorScale", "dataBar",
                                                     "iconSet", "priority", "enabled"};

// A failure of the reader; carries the text parseWorkbook answers.
struct ReadError {
  std::string message;
};

const Json* member(const Json& object, const char* name) {
  if (!object.is_object()) return nullptr;
  auto it = object.find(name);
  return it == object.end() ? nullptr : &*it;
}

void copyMember(Json& out, const Json& in, const char* name, const char* as = nullptr) {
  if (const Json* v = member(in, name)) out[as ? as : name] = *v;
}

// ---- writing ----

Json cellValueJson(const CellValue& v) {
  if (const double* n = v.ifNumber()) return Json(*n);
  if (const bool* b = v.ifBool()) return Json(*b);
  if (const std::string* s = v.ifText()) return Json(*s);
  return Json();
}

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
  return out;
}

Json conditionalFormatEntry(const Json& rule) {
  Json out = Json::object();
  for (const char* name : kConditionalFormatMembers) {
    const Json* v = member(rule, name);
    if (!v) continue;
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

Json pivotEntry(const Json& pivot) {
  Json out = Json::object();
  for (const char* name : kPivotMembers) copyMember(out, pivot, name);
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
    std::string key;
    for (const auto& e : s.cells) {
      key.clear();
      appendCellKey(key, e.key);
      cells[key] = cellEntry(e.value);
    }
    for (const auto& [key, cell] : s.strayCells) cells[key] = cellEntry(cell);
  }
  out["cells"] = std::move(cells);
  out["columns"] = mapToKeyedObject(s.columns);
  out["rows"] = mapToKeyedObject(s.rows);
  out["frozenRows"] = s.frozenRows;
  out["frozenCols"] = s.frozenCols;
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
  if (protectionEnabled(s.protection)) out["protection"] = *s.protection;
  if (s.lockedCells && !s.lockedCells->empty()) {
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
  out += '\n';
  out.append(static_cast<std::size_t>(depth) * 2, ' ');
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
  if (std::isfinite(v)) {
    js::appendNumber(out, v);
  } else {
    out += "null";
  }
}

// One cell entry as the two-space writer lays it out, its members at `depth`.
void appendCellEntry(std::string& out, const Cell& cell, int depth) {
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

bool isIndexLike(std::string_view key) {
  if (key.empty() || key.size() > 10 || (key.size() > 1 && key[0] == '0')) return false;
  for (char c : key)
    if (c < '0' || c > '9') return false;
  return std::stoull(std::string(key)) <= 4294967294ull;
}

// The cell object of a sheet whose members sit at `depth`, or false when a stray key would be reordered
// by the JSON writer's integer-first rule (then the caller lets the writer do it).
bool appendCells(std::string& out, const Sheet& s, int depth) {
  for (const auto& stray : s.strayCells)
    if (isIndexLike(stray.first)) return false;
  if (s.cells.empty() && s.strayCells.empty()) {
    out += "{}";
    return true;
  }
  bool first = true;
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

// ---- reading ----

[[noreturn]] void fail(std::string message) { throw ReadError{std::move(message)}; }

std::string typeWord(const Json* v) { return v && v->is_null() ? "null" : "undefined"; }

// JavaScript's Number -> integer conversions for indexes and counts read from a file: whole numbers
// within the 32-bit range pass, anything else gives the fallback.
std::optional<int32_t> wholeInt32(const Json* v) {
  if (!v || !v->is_number()) return std::nullopt;
  double d = v->get<double>();
  if (!std::isfinite(d) || std::trunc(d) != d || d < -2147483648.0 || d > 2147483647.0) return std::nullopt;
  return static_cast<int32_t>(d);
}

int32_t intOr(const Json* v, int32_t fallback) {
  if (!v || !v->is_number()) return fallback;
  double d = v->get<double>();
  if (std::isnan(d)) return fallback;
  d = std::trunc(d);
  if (d < -2147483648.0) return INT32_MIN;
  if (d > 2147483647.0) return INT32_MAX;
  return static_cast<int32_t>(d);
}

std::optional<std::string> textOf(const Json* v) {
  if (v && v->is_string()) return v->get<std::string>();
  return std::nullopt;
}

// A RangeFileEntry as the in-memory CellRange record; fails like the original when the entry is missing.
Json rangeRecord(const Json* entry) {
  if (!entry || entry->is_null()) fail("Cannot read properties of " + typeWord(entry) + " (reading 'sr')");
  Json start = Json::object();
  Json end = Json::object();
  copyMember(start, *entry, "sr", "row");
  copyMember(start, *entry, "sc", "col");
  copyMember(end, *entry, "er", "row");
  copyMember(end, *entry, "ec", "col");
  Json out = Json::object();
  out["start"] = std::move(start);
  out["end"] = std::move(end);
  return out;
}

CellRange cellRangeOf(const Json* entry) {
  if (!entry || entry->is_null()) fail("Cannot read properties of " + typeWord(entry) + " (reading 'sr')");
  return {{intOr(member(*entry, "sr"), 0), intOr(member(*entry, "sc"), 0)},
          {intOr(member(*entry, "er"), 0), intOr(member(*entry, "ec"), 0)}};
}

Json chartRecord(const Json& e) {
  Json out = Json::object();
  copyMember(out, e, "id");
  copyMember(out, e, "type");
  copyMember(out, e, "title");
  if (const Json* label = member(e, "labelRange"); label && !label->is_null())
    out["labelRange"] = rangeRecord(label);
  const Json* data = member(e, "dataRanges");
  if (!data || data->is_null()) fail("Cannot read properties of " + typeWord(data) + " (reading 'map')");
  if (!data->is_array()) fail("entry.dataRanges.map is not a function");
  Json ranges = Json::array();
  for (const Json& r : *data) ranges.push_back(rangeRecord(&r));
  out["dataRanges"] = std::move(ranges);
  copyMember(out, e, "seriesNames");
  Json position = Json::object();
  copyMember(position, e, "x");
  copyMember(position, e, "y");
  out["position"] = std::move(position);
  Json size = Json::object();
  copyMember(size, e, "w", "width");
  copyMember(size, e, "h", "height");
  out["size"] = std::move(size);
  copyMember(out, e, "showLegend");
  copyMember(out, e, "showGridLines");
  copyMember(out, e, "colors");
  return out;
}

Json conditionalFormatRecord(const Json& e) {
  if (e.is_null()) fail("Cannot read properties of null (reading 'range')");
  Json out = Json::object();
  for (const char* name : kConditionalFormatMembers) {
    if (std::string_view(name) == "range") {
      out["range"] = rangeRecord(member(e, "range"));
    } else {
      copyMember(out, e, name);
    }
  }
  return out;
}

NamedRange namedRangeRecord(const std::string& key, const Json& e) {
  if (e.is_null()) fail("Cannot read properties of null (reading 'range')");
  NamedRange n;
  n.name = textOf(member(e, "name")).value_or(key);
  n.range = cellRangeOf(member(e, "range"));
  n.sheetId = textOf(member(e, "sheetId"));
  n.comment = textOf(member(e, "comment"));
  n.formula = textOf(member(e, "formula"));
  return n;
}

// Sizes must be finite and not negative; anything else leaves the default size.
std::optional<double> sizeOf(const Json& info, const char* name) {
  const Json* v = member(info, name);
  if (!v || !v->is_number()) return std::nullopt;
  double d = v->get<double>();
  if (!std::isfinite(d) || d < 0) return std::nullopt;
  return d;
}

std::string nameText(const Json* v) {
  if (!v) return {};
  if (v->is_string()) return v->get<std::string>();
  if (v->is_number()) return js::numberToString(v->get<double>());
  if (v->is_boolean()) return v->get<bool>() ? "true" : "false";
  return {};
}

struct ReadBudget {
  std::size_t cells = 0;
};

Cell readCell(const Json& e, std::size_t styleCount) {
  Cell cell;
  if (!e.is_object()) return cell;
  if (const Json* v = member(e, "v")) {
    if (v->is_number()) {
      cell.value = CellValue(v->get<double>());
    } else if (v->is_string()) {
      cell.value = CellValue(v->get<std::string>());
    } else if (v->is_boolean()) {
      cell.value = CellValue(v->get<bool>());
    }
  }
  if (auto f = textOf(member(e, "f")); f && !f->empty()) cell.setFormula(std::move(f));
  if (const Json* s = member(e, "s")) {
    // An index that names no style reads as the first style.
    auto index = wholeInt32(s);
    if (index && *index >= 0 && static_cast<std::size_t>(*index) < styleCount) {
      cell.setStyleIndex(*index);
    } else if (styleCount > 0) {
      cell.setStyleIndex(0);
    }
  }
  if (auto c = textOf(member(e, "c"))) cell.setComment(std::move(c));
  if (auto h = textOf(member(e, "h"))) cell.setHyperlink(std::move(h));
  if (auto img = textOf(member(e, "img"))) cell.setImageUrl(std::move(img));
  if (const Json* l = member(e, "l"); l && l->is_boolean() && !l->get<bool>()) cell.setLocked(false);
  return cell;
}

template <class Info>
std::map<int32_t, Info> readSizes(const Json* object, const char* sizeName) {
  std::map<int32_t, Info> out;
  if (!object) return out;
  for (auto& [index, info] : keyedObjectToMap(*object)) {
    if (auto size = sizeOf(info, sizeName)) out.emplace(index, Info{*size});
  }
  return out;
}

// Style indexes that name no style read as the first style (or as none when there is no style at all).
void repairStyleIndex(Cell& cell, std::size_t styleCount) {
  auto index = cell.styleIndex();
  if (!index || static_cast<std::size_t>(*index) < styleCount) return;
  cell.setStyleIndex(styleCount > 0 ? std::optional<int32_t>(0) : std::nullopt);
}

Sheet readSheet(const Json& e, std::size_t styleCount, ReadBudget& budget, detail::StreamedCells* streamed) {
  if (e.is_null()) fail("Cannot read properties of null (reading 'id')");
  if (!e.is_object()) fail("Invalid sheet entry in workbook file");
  Sheet s;
  s.id = nameText(member(e, "id"));
  s.name = nameText(member(e, "name"));
  if (streamed && streamed->present) {
    s.cells = std::move(streamed->cells);
    s.strayCells = std::move(streamed->strays);
    for (auto& entry : s.cells) repairStyleIndex(entry.value, styleCount);
    for (auto& [key, cell] : s.strayCells) repairStyleIndex(cell, styleCount);
    budget.cells += s.cells.size() + s.strayCells.size();
  } else if (const Json* cells = member(e, "cells"); cells && cells->is_object()) {
    budget.cells += cells->size();
    if (budget.cells > kMaxWorkbookCells)
      fail("Workbook file has too many cells (limit " + std::to_string(kMaxWorkbookCells) + ")");
    s.cells.reserve(cells->size());
    for (auto it = cells->begin(); it != cells->end(); ++it) {
      if (auto key = parsePackedKey(it.key())) {
        s.cells.set(*key, readCell(it.value(), styleCount));
      } else {
        s.strayCells.emplace_back(it.key(), readCell(it.value(), styleCount));
      }
    }
  }
  s.columns = readSizes<ColumnInfo>(member(e, "columns"), "width");
  s.rows = readSizes<RowInfo>(member(e, "rows"), "height");
  s.frozenRows = std::max(0, intOr(member(e, "frozenRows"), 0));
  s.frozenCols = std::max(0, intOr(member(e, "frozenCols"), 0));
  if (const Json* charts = member(e, "charts"); charts && charts->is_object()) {
    for (auto it = charts->begin(); it != charts->end(); ++it) {
      if (it.value().is_null()) fail("Cannot read properties of null (reading 'id')");
      s.charts[it.key()] = chartRecord(it.value());
    }
  }
  if (const Json* rules = member(e, "conditionalFormats"); rules && rules->is_array() && !rules->empty()) {
    std::vector<Json> list;
    list.reserve(rules->size());
    for (const Json& rule : *rules) list.push_back(conditionalFormatRecord(rule));
    s.conditionalFormats = std::move(list);
  }
  if (const Json* rules = member(e, "validationRules"); rules && rules->is_array()) {
    s.validationRules = std::vector<Json>(rules->begin(), rules->end());
  }
  if (const Json* names = member(e, "namedRanges"); names && names->is_object()) {
    NamedRangeMap map;
    map.reserve(names->size());
    for (auto it = names->begin(); it != names->end(); ++it)
      map.emplace_back(it.key(), namedRangeRecord(it.key(), it.value()));
    s.namedRanges = std::move(map);
  }
  if (const Json* merges = member(e, "mergedCells"); merges && merges->is_array()) {
    std::vector<MergedRange> list;
    for (const Json& m : *merges) {
      if (!m.is_object()) continue;
      list.push_back({intOr(member(m, "startRow"), 0), intOr(member(m, "startCol"), 0),
                      intOr(member(m, "endRow"), 0), intOr(member(m, "endCol"), 0)});
    }
    s.mergedCells = std::move(list);
  }
  if (const Json* protection = member(e, "protection"); protection && protection->is_object()) {
    s.protection = *protection;
  }
  if (const Json* locked = member(e, "lockedCells"); locked && locked->is_array()) {
    CellKeySet set;
    for (const Json& k : *locked) {
      if (!k.is_string()) continue;
      if (auto key = parsePackedKey(k.get_ref<const std::string&>())) set.insert(*key);
    }
    s.lockedCells = std::move(set);
  }
  return s;
}

// A list member of the file, or an empty list when it is missing or not a list.
const Json& listOrEmpty(const Json& file, const char* name) {
  static const Json kEmpty = Json::array();
  const Json* v = member(file, name);
  return v && v->is_array() ? *v : kEmpty;
}

void ensureList(Json& record, const char* name) {
  auto it = record.find(name);
  if (it == record.end()) {
    record[name] = Json::array();
  } else if (!it->is_array()) {
    *it = Json::array();
  }
}

void ensureObject(Json& record, const char* name) {
  auto it = record.find(name);
  if (it == record.end()) {
    record[name] = Json::object();
  } else if (!it->is_object()) {
    *it = Json::object();
  }
}

std::string versionError(double version) {
  return std::string(kUnsupportedVersionPrefix) + js::numberToString(version) +
         " (this build supports up to v" + std::to_string(workbookFileVersion) +
         "). Please update Vellumgrid.";
}

WorkbookData readFile(const Json& file, std::vector<detail::StreamedCells>* streamed) {
  if (file.is_null()) fail("Cannot read properties of null (reading 'version')");
  if (const Json* version = member(file, "version"); version && version->is_number()) {
    double v = version->get<double>();
    if (v > workbookFileVersion) {
      fail(versionError(v));
    }
  }
  const Json* sheets = member(file, "sheets");
  if (!sheets || sheets->is_null())
    fail("Cannot read properties of " + typeWord(sheets) + " (reading 'map')");
  if (!sheets->is_array()) fail("file.sheets.map is not a function");
  if (sheets->size() > kMaxWorkbookSheets)
    fail("Workbook file has too many sheets (limit " + std::to_string(kMaxWorkbookSheets) + ")");

  WorkbookData wb;
  const Json& styles = listOrEmpty(file, "styles");
  if (styles.size() > kMaxWorkbookStyles)
    fail("Workbook file has too many styles (limit " + std::to_string(kMaxWorkbookStyles) + ")");
  wb.styles.reserve(styles.size());
  for (const Json& style : styles) wb.styles.push_back(styleFromJson(style));

  ReadBudget budget;
  wb.sheets.reserve(sheets->size());
  for (std::size_t i = 0; i < sheets->size(); ++i) {
    detail::StreamedCells* cells = streamed && i < streamed->size() ? &(*streamed)[i] : nullptr;
    wb.sheets.push_back(readSheet((*sheets)[i], wb.styles.size(), budget, cells));
  }

  auto active = wholeInt32(member(file, "activeSheetIndex"));
  wb.activeSheetIndex =
      active && *active >= 0 && static_cast<std::size_t>(*active) < wb.sheets.size() ? *active : 0;

  for (const Json& p : listOrEmpty(file, "pivotTables"))
    if (p.is_object()) wb.pivotConfigs.push_back(pivotEntry(p));
  for (const Json& s : listOrEmpty(file, "slicers")) {
    if (!s.is_object()) continue;
    Json slicer = s;
    ensureList(slicer, "selectedValues");
    ensureList(slicer, "allValues");
    wb.slicers.push_back(std::move(slicer));
  }
  for (const Json& s : listOrEmpty(file, "scenarios")) {
    if (!s.is_object()) continue;
    Json scenario = s;
    ensureObject(scenario, "changingCells");
    ensureList(scenario, "resultCells");
    wb.scenarios.push_back(std::move(scenario));
  }
  for (const Json& q : listOrEmpty(file, "importQueries")) {
    if (!q.is_object()) continue;
    Json query = q;
    ensureList(query, "steps");
    wb.importQueries.push_back(std::move(query));
  }
  return wb;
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
  out.reserve(skeleton.size() + total * 40);
  std::size_t from = 0;
  for (const Sheet& s : workbook.sheets) {
    std::size_t at = skeleton.find(kEmptyCells, from);
    if (at == std::string::npos) break;
    std::size_t valueAt = at + kEmptyCells.size() - 2;
    out.append(skeleton, from, valueAt - from);
    if (!appendCells(out, s, 4)) {
      std::string cellsText = stringify(sheetEntry(s, true)["cells"], 2);
      for (char c : cellsText) {
        out += c;
        if (c == '\n') out.append(6, ' ');
      }
    }
    from = valueAt + 2;
  }
  out.append(skeleton, from, std::string::npos);
  return out;
}

namespace {

WorkbookParseResult readChecked(const Json& file, std::vector<detail::StreamedCells>* streamed) {
  WorkbookParseResult result;
  try {
    result.contents = readFile(file, streamed);
  } catch (const ReadError& e) {
    result.error = e.message;
  }
  return result;
}

}  // namespace

WorkbookParseResult readWorkbookFile(const Json& file) { return readChecked(file, nullptr); }

WorkbookParseResult parseWorkbook(std::string_view text) {
  if (text.size() > kMaxWorkbookTextBytes) {
    return {std::nullopt,
            "Workbook file is too large (limit " + std::to_string(kMaxWorkbookTextBytes >> 20) + " MiB)"};
  }
  // One streaming pass builds the cells directly. Only unusual texts take the slow road: a text the
  // streaming pass refuses is handed to the JSON reader, which either names the syntax error or accepts
  // what only it accepts; a file over a limit still reports a version error first, as the version is
  // checked before anything is built.
  detail::StreamedWorkbook streamed =
      detail::streamWorkbookText(text, kMaxWorkbookJsonDepth, kMaxWorkbookSheets, kMaxWorkbookCells);
  if (streamed.status == detail::StreamedWorkbook::Status::Ok)
    return readChecked(streamed.file, &streamed.sheetCells);
  if (streamed.status == detail::StreamedWorkbook::Status::LimitExceeded) {
    auto probe = detail::probeWorkbookVersion(text, kMaxWorkbookJsonDepth);
    if (probe) {
      if (probe->version && *probe->version > workbookFileVersion)
        return {std::nullopt, versionError(*probe->version)};
      return {std::nullopt, streamed.limitError};
    }
  }
  JsonParseOptions options;
  options.maxDepth = kMaxWorkbookJsonDepth;
  JsonParseResult parsed = parseJson(text, options);
  if (!parsed.value) return {std::nullopt, parsed.error};
  return readChecked(*parsed.value, nullptr);
}

}  // namespace vg
