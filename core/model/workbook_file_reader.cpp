// Reading the native file: the streaming pass builds the cells, this turns the rest of the file into
// sheets and workbook lists and answers every fault with its text.
#include <algorithm>
#include <cmath>
#include <string>
#include <utility>

#include "core/model/addressing.h"
#include "core/model/feature_records.h"
#include "core/model/workbook_file.h"
#include "core/model/workbook_file_pieces.h"
#include "core/model/workbook_file_internal.h"
#include "core/model/workbook_stream_reader.h"
#include "core/support/js_number.h"

namespace vg {
namespace {

using detail::copyMember;
using detail::kChartViewOptions;
using detail::kConditionalFormatMembers;
using detail::member;
using detail::pivotEntry;

struct ReadError {
  std::string message;
};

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

// Gauge bands a file may hold on one chart.
constexpr std::size_t kMaxFileGaugeZones = 1'000;

bool isFiniteNumber(const Json& v) { return v.is_number() && std::isfinite(v.get<double>()); }

bool isGaugeZone(const Json& zone) {
  const Json* from = member(zone, "from");
  const Json* to = member(zone, "to");
  const Json* color = member(zone, "color");
  return from && isFiniteNumber(*from) && to && isFiniteNumber(*to) && color && color->is_string();
}

// Whether a chart view option read from a file has the type the chart gives it.
bool isWellTypedViewOption(std::string_view name, const Json& v) {
  if (name == "showDataLabels") return v.is_boolean();
  if (name == "axisLabelFontSize" || name == "xAxisLabelRotation" || name == "yAxisLabelRotation" ||
      name == "gaugeMin" || name == "gaugeMax")
    return isFiniteNumber(v);
  if (name == "gaugeZones")
    return v.is_array() && v.size() <= kMaxFileGaugeZones && std::all_of(v.begin(), v.end(), isGaugeZone);
  return v.is_string();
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
  if (data->size() > kMaxChartDataRanges)
    fail("Workbook file has a chart with too many data ranges (limit " + std::to_string(kMaxChartDataRanges) + ")");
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
  for (const char* name : kChartViewOptions) {
    if (const Json* v = member(e, name); v && isWellTypedViewOption(name, *v)) out[name] = *v;
  }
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
  // The feature records a sheet may hold are bounded as the store bounds them.
  auto tooMany = [](const Json* list, std::size_t limit, const char* what) {
    if (list && (list->is_object() || list->is_array()) && list->size() > limit)
      fail(std::string("Workbook file has a sheet with too many ") + what + " (limit " + std::to_string(limit) + ")");
  };
  tooMany(member(e, "charts"), kMaxChartsPerSheet, "charts");
  tooMany(member(e, "conditionalFormats"), kMaxConditionalFormatsPerSheet, "conditional formats");
  tooMany(member(e, "validationRules"), kMaxValidationRulesPerSheet, "validation rules");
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

WorkbookParseResult readChecked(const Json& file, std::vector<detail::StreamedCells>* streamed) {
  WorkbookParseResult result;
  try {
    result.contents = readFile(file, streamed);
  } catch (const ReadError& e) {
    result.error = e.message;
  }
  return result;
}

WorkbookParseResult tooLarge() {
  return {std::nullopt,
          "Workbook file is too large (limit " + std::to_string(kMaxWorkbookTextBytes >> 20) + " MiB)"};
}

}  // namespace

WorkbookParseResult readWorkbookFile(const Json& file) { return readChecked(file, nullptr); }

WorkbookParseResult parseWorkbook(std::string_view text) {
  if (text.size() > kMaxWorkbookTextBytes) return tooLarge();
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

WorkbookParseResult parseWorkbook(TextPieces& text) {
  // The cells are built as the pieces come; only the streaming pass's exceptions (see above) read the
  // text whole.
  const detail::TextCensus census = detail::takeCensus(text);
  if (std::string failure = text.failure(); !failure.empty()) return {std::nullopt, std::move(failure)};
  if (census.bytes > kMaxWorkbookTextBytes) return tooLarge();
  if (!census.wholeTextOnly) {
    text.restart();
    detail::StreamedWorkbook streamed =
        detail::streamWorkbookPieces(text, census, kMaxWorkbookJsonDepth, kMaxWorkbookSheets, kMaxWorkbookCells);
    if (std::string failure = text.failure(); !failure.empty()) return {std::nullopt, std::move(failure)};
    if (streamed.status == detail::StreamedWorkbook::Status::Ok)
      return readChecked(streamed.file, &streamed.sheetCells);
  }
  std::string whole;
  whole.reserve(census.bytes);
  text.restart();
  while (text.next(whole)) {
  }
  if (std::string failure = text.failure(); !failure.empty()) return {std::nullopt, std::move(failure)};
  return parseWorkbook(std::string_view(whole));
}

}  // namespace vg
