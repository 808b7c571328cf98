#include "core/charts/chart_editor.h"

#include <array>
#include <cmath>
#include <stdexcept>

#include "core/charts/chart_layer.h"
#include "core/charts/chart_types.h"
#include "core/model/addressing.h"
#include "core/model/feature_records.h"
#include "core/support/js_number.h"
#include "core/support/utf.h"

namespace vg {
namespace {

constexpr std::array<std::string_view, 5> kLegendPositions = {"top", "bottom", "left", "right", "none"};
constexpr std::array<std::string_view, 5> kColorThemes = {"default", "monochrome", "warm", "cool", "corporate"};
constexpr std::array<std::string_view, 3> kGridStyles = {"solid", "dashed", "none"};

template <std::size_t N>
bool oneOf(const std::array<std::string_view, N>& list, std::string_view text) {
  for (std::string_view each : list)
    if (each == text) return true;
  return false;
}

std::string boundedText(const Json& value, const char* name) {
  if (!value.is_string()) throw std::invalid_argument(std::string(name) + " must be a text");
  const std::string& text = value.get_ref<const std::string&>();
  if (text.size() > kMaxChartEditorText * 4 || utf::length16(text) > kMaxChartEditorText)
    throw std::invalid_argument(std::string(name) + " must be at most 1000 characters");
  return text;
}

std::string textField(const Json& fields, const char* name) { return boundedText(paramMember(fields, name), name); }

bool flagField(const Json& fields, const char* name) {
  const Json& v = paramMember(fields, name);
  if (!v.is_boolean()) throw std::invalid_argument(std::string(name) + " must be true or false");
  return v.get<bool>();
}

template <std::size_t N>
std::string choiceField(const Json& value, const char* name, const std::array<std::string_view, N>& list) {
  std::string text = boundedText(value, name);
  if (!oneOf(list, text)) throw std::invalid_argument(std::string(name) + " is not one of its choices");
  return text;
}

// The entry's leading whole number as parseInt reads it; none when it has none.
std::optional<double> leadingWholeNumber(std::string_view text) {
  const double n = js::parseIntPrefix(text, 10);
  if (!std::isfinite(n)) return std::nullopt;
  return n;
}

std::string newChartId(const Sheet& sheet, double nowMs) {
  const std::string base = "chart_" + js::numberToString(std::floor(nowMs));
  auto taken = [&](const std::string& id) { return sheet.charts.is_object() && sheet.charts.contains(id); };
  if (!taken(base)) return base;
  for (std::size_t n = 2;; ++n) {
    std::string id = base + "_" + std::to_string(n);
    if (!taken(id)) return id;
  }
}

}  // namespace

Json chartEditorStart(const WorkbookState& state) {
  const Selection& selection = state.selection;
  const CellRange range = selection.ranges.empty() ? CellRange{selection.active, selection.active} : selection.ranges[0];
  return {{"type", "bar"},
          {"title", "Chart"},
          {"dataRange", rangeToA1(range)},
          {"labelRange", ""},
          {"xAxisTitle", ""},
          {"yAxisTitle", ""},
          {"legendPosition", "bottom"},
          {"showLegend", true},
          {"showGridLines", true},
          {"showDataLabels", false}};
}

bool chartEditorCanInsert(std::string_view dataRange) {
  return dataRange.size() <= kMaxChartEditorText && parseA1Range(dataRange).has_value();
}

std::optional<std::string> chartEditorInsert(WorkbookStore& store, const Json& fields, double nowMs) {
  const std::string type = textField(fields, "type");
  if (!findChartType(type)) throw std::invalid_argument("type is not a chart type");
  const std::string title = textField(fields, "title");
  const std::string dataText = textField(fields, "dataRange");
  const std::string labelText = textField(fields, "labelRange");
  const std::string xTitle = textField(fields, "xAxisTitle");
  const std::string yTitle = textField(fields, "yAxisTitle");
  const std::string legend = choiceField(paramMember(fields, "legendPosition"), "legendPosition", kLegendPositions);
  const bool showLegend = flagField(fields, "showLegend");
  const bool showGridLines = flagField(fields, "showGridLines");
  const bool showDataLabels = flagField(fields, "showDataLabels");

  const std::optional<CellRange> data = parseA1Range(dataText);
  if (!data) return std::nullopt;
  // A label range that does not read as one is left out without a word.
  const std::optional<CellRange> labels = labelText.empty() ? std::nullopt : parseA1Range(labelText);

  const Sheet& sheet = *store.state().activeSheet();
  if (auto full = checkChartRoom(sheet, "")) throw std::invalid_argument(*full);
  std::string id = newChartId(sheet, nowMs);
  Json chart = {{"id", id}, {"type", type}, {"title", title}};
  if (labels) chart["labelRange"] = cellRangeToJson(*labels);
  chart["dataRanges"] = Json::array({cellRangeToJson(*data)});
  chart["position"] = {{"x", 100}, {"y", 50}};
  chart["size"] = {{"width", 400}, {"height", 280}};
  chart["showLegend"] = showLegend;
  chart["showGridLines"] = showGridLines;
  chart["legendPosition"] = legend;
  chart["showDataLabels"] = showDataLabels;
  if (!xTitle.empty()) chart["xAxisTitle"] = xTitle;
  if (!yTitle.empty()) chart["yAxisTitle"] = yTitle;
  store.addChart(std::move(chart));
  return id;
}

bool chartOptionChange(WorkbookStore& store, std::string_view id, std::string_view field, const Json& value) {
  Json changes = Json::object();
  std::optional<std::string> removed;
  const std::string name(field);
  if (field == "title" || field == "axisLabelColor") {
    changes[name] = boundedText(value, name.c_str());
  } else if (field == "legendPosition") {
    changes[name] = choiceField(value, "legendPosition", kLegendPositions);
  } else if (field == "colorTheme") {
    changes[name] = choiceField(value, "colorTheme", kColorThemes);
  } else if (field == "gridLineStyle") {
    const std::string style = choiceField(value, "gridLineStyle", kGridStyles);
    changes[name] = style;
    changes["showGridLines"] = style != "none";
  } else if (field == "showDataLabels") {
    if (!value.is_boolean()) throw std::invalid_argument("showDataLabels must be true or false");
    changes[name] = value.get<bool>();
  } else if (field == "xAxisTitle" || field == "yAxisTitle") {
    std::string title = boundedText(value, name.c_str());
    if (title.empty()) {
      removed = name;
    } else {
      changes[name] = std::move(title);
    }
  } else if (field == "axisLabelFontSize") {
    const std::optional<double> size = leadingWholeNumber(boundedText(value, "axisLabelFontSize"));
    changes[name] = size && *size != 0 ? *size : kDefaultAxisLabelSize;
  } else if (field == "xAxisLabelRotation" || field == "yAxisLabelRotation") {
    changes[name] = leadingWholeNumber(boundedText(value, name.c_str())).value_or(0.0);
  } else {
    throw std::invalid_argument("field is not a chart option");
  }

  const Sheet& sheet = *store.state().activeSheet();
  if (!sheet.charts.is_object()) return false;
  auto it = sheet.charts.find(id);
  if (it == sheet.charts.end()) return false;
  Json record = layOver(*it, changes);
  if (removed) record.erase(*removed);
  // Put back under the key it is kept by, which keeps its place in the sheet's order.
  record["id"] = std::string(id);
  store.addChart(std::move(record));
  return true;
}

}  // namespace vg
