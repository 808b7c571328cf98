#include "core/charts/chart.h"

#include <cmath>

#include "core/charts/svg_writer.h"
#include "core/model/feature_records.h"
#include "core/support/cell_column_index.h"
#include "core/support/js_number.h"
#include "core/support/utf.h"

namespace vg {
namespace {

const Json* memberOf(const Json& record, const char* name) {
  if (!record.is_object()) return nullptr;
  auto it = record.find(name);
  return it == record.end() ? nullptr : &*it;
}

void readText(const Json& record, const char* name, std::string& to) {
  if (const Json* v = memberOf(record, name); v && v->is_string()) to = v->get<std::string>();
}

void readText(const Json& record, const char* name, std::optional<std::string>& to) {
  if (const Json* v = memberOf(record, name); v && v->is_string()) to = v->get<std::string>();
}

void readBool(const Json& record, const char* name, bool& to) {
  if (const Json* v = memberOf(record, name); v && v->is_boolean()) to = v->get<bool>();
}

std::optional<double> finiteNumber(const Json* v) {
  if (!v || !v->is_number()) return std::nullopt;
  const double d = v->get<double>();
  if (!std::isfinite(d)) return std::nullopt;
  return d;
}

void readNumber(const Json& record, const char* name, double& to) {
  if (auto d = finiteNumber(memberOf(record, name))) to = *d;
}

void readNumber(const Json& record, const char* name, std::optional<double>& to) {
  if (auto d = finiteNumber(memberOf(record, name))) to = *d;
}

std::optional<std::vector<GaugeZone>> gaugeZonesOf(const Json* list) {
  if (!list || !list->is_array()) return std::nullopt;
  std::vector<GaugeZone> zones;
  for (const Json& entry : *list) {
    if (zones.size() == kMaxGaugeZones) break;
    GaugeZone zone;
    readNumber(entry, "from", zone.from);
    readNumber(entry, "to", zone.to);
    readText(entry, "color", zone.color);
    zones.push_back(std::move(zone));
  }
  return zones;
}

uint64_t cellsOf(const CellRange& r) {
  if (r.start.row > r.end.row || r.start.col > r.end.col) return 0;
  return static_cast<uint64_t>(int64_t{r.end.row} - r.start.row + 1) *
         static_cast<uint64_t>(int64_t{r.end.col} - r.start.col + 1);
}

// Visits the cells of a range (as stored: reversed covers none) with f(position, cell), the position
// counted row by row from the range's top-left.
template <class F>
void visitRange(const CellRange& r, const Sheet& sheet, CellColumnIndex& index, F&& f) {
  if (cellsOf(r) == 0) return;
  const uint64_t cols = static_cast<uint64_t>(int64_t{r.end.col} - r.start.col + 1);
  index.visit(sheet.cells, static_cast<uint32_t>(r.start.row), static_cast<uint32_t>(r.start.col),
              static_cast<uint32_t>(r.end.row), static_cast<uint32_t>(r.end.col),
              [&](uint32_t row, uint32_t col, const Cell& cell) {
                f((row - static_cast<uint32_t>(r.start.row)) * cols + (col - static_cast<uint32_t>(r.start.col)),
                  cell);
                return true;
              });
}

double chartNumber(const CellValue& v) {
  double d = 0;
  if (const double* n = v.ifNumber()) {
    d = *n;
  } else if (const std::string* t = v.ifText()) {
    d = js::parseFloat(*t);
  }
  return std::isfinite(d) ? d : 0;
}

void appendLabel(std::string& out, const CellValue& v) {
  if (const double* n = v.ifNumber()) {
    js::appendNumber(out, *n);
  } else if (const bool* b = v.ifBool()) {
    out += *b ? "true" : "false";
  } else if (const std::string* t = v.ifText()) {
    out += *t;
  }
}

}  // namespace

Chart chartFromJson(const Json& record) {
  Chart c;
  readText(record, "id", c.id);
  readText(record, "type", c.type);
  readText(record, "title", c.title);
  if (const Json* label = memberOf(record, "labelRange")) c.labelRange = strictCellRange(*label);
  if (const Json* data = memberOf(record, "dataRanges"); data && data->is_array()) {
    c.dataRanges.reserve(std::min(data->size(), kMaxChartDataRanges));
    for (const Json& r : *data) {
      if (c.dataRanges.size() == kMaxChartDataRanges) break;
      c.dataRanges.push_back(strictCellRange(r));
    }
  }
  if (const Json* names = memberOf(record, "seriesNames"); names && names->is_array()) {
    for (const Json& n : *names) {
      if (c.seriesNames.size() == kMaxChartDataRanges) break;
      c.seriesNames.push_back(n.is_string() ? n.get<std::string>() : std::string());
    }
  }
  if (const Json* position = memberOf(record, "position")) {
    readNumber(*position, "x", c.x);
    readNumber(*position, "y", c.y);
  }
  if (const Json* size = memberOf(record, "size")) {
    readNumber(*size, "width", c.width);
    readNumber(*size, "height", c.height);
  }
  readBool(record, "showLegend", c.showLegend);
  readBool(record, "showGridLines", c.showGridLines);
  if (const Json* colors = memberOf(record, "colors"); colors && colors->is_array()) {
    for (const Json& color : *colors) {
      if (c.colors.size() == kMaxChartColors) break;
      c.colors.push_back(color.is_string() ? color.get<std::string>() : std::string());
    }
  }
  readText(record, "colorTheme", c.colorTheme);
  readText(record, "legendPosition", c.legendPosition);
  readBool(record, "showDataLabels", c.showDataLabels);
  readText(record, "gridLineStyle", c.gridLineStyle);
  readText(record, "xAxisTitle", c.xAxisTitle);
  readText(record, "yAxisTitle", c.yAxisTitle);
  if (c.xAxisTitle && c.xAxisTitle->empty()) c.xAxisTitle.reset();
  if (c.yAxisTitle && c.yAxisTitle->empty()) c.yAxisTitle.reset();
  readNumber(record, "axisLabelFontSize", c.axisLabelFontSize);
  readText(record, "axisLabelColor", c.axisLabelColor);
  readNumber(record, "xAxisLabelRotation", c.xAxisLabelRotation);
  readNumber(record, "yAxisLabelRotation", c.yAxisLabelRotation);
  readNumber(record, "gaugeMin", c.gaugeMin);
  readNumber(record, "gaugeMax", c.gaugeMax);
  c.gaugeZones = gaugeZonesOf(memberOf(record, "gaugeZones"));
  readText(record, "mapColorScheme", c.mapColorScheme);
  return c;
}

uint64_t chartRangeCells(const Chart& chart) {
  uint64_t total = chart.labelRange ? cellsOf(*chart.labelRange) : 0;
  for (const auto& r : chart.dataRanges)
    if (r) total += cellsOf(*r);
  return total;
}

std::optional<ChartData> buildChartData(const Chart& chart, const Sheet& sheet, CellColumnIndex& index) {
  if (chartRangeCells(chart) > kMaxChartCells) return std::nullopt;
  ChartData data;
  if (chart.labelRange) {
    const CellRange& r = *chart.labelRange;
    const uint64_t count = cellsOf(r);
    data.labels.resize(count);
    std::vector<bool> shown(count);
    visitRange(r, sheet, index, [&](uint64_t at, const Cell& cell) {
      const CellValue& v = cell.shownValue();
      if (v.isEmpty()) return;
      appendLabel(data.labels[at], v);
      shown[at] = true;
    });
    // Positions without a value show their own row number.
    const uint64_t cols = count ? static_cast<uint64_t>(int64_t{r.end.col} - r.start.col + 1) : 1;
    for (uint64_t at = 0; at < count; ++at) {
      if (!shown[at]) js::appendNumber(data.labels[at], static_cast<double>(r.start.row + at / cols + 1));
    }
  }
  data.series.resize(chart.dataRanges.size());
  std::size_t longest = 0;
  for (std::size_t i = 0; i < chart.dataRanges.size(); ++i) {
    ChartSeries& s = data.series[i];
    if (i < chart.seriesNames.size() && !chart.seriesNames[i].empty()) {
      s.name = chart.seriesNames[i];
    } else {
      s.name = "Series " + std::to_string(i + 1);
    }
    if (!chart.dataRanges[i]) continue;
    s.values.assign(cellsOf(*chart.dataRanges[i]), 0.0);
    visitRange(*chart.dataRanges[i], sheet, index,
               [&](uint64_t at, const Cell& cell) { s.values[at] = chartNumber(cell.shownValue()); });
    longest = std::max(longest, s.values.size());
  }
  if (data.labels.empty()) {
    data.labels.reserve(longest);
    for (std::size_t i = 1; i <= longest; ++i) data.labels.push_back(std::to_string(i));
  }
  return data;
}

const std::vector<std::string>& defaultChartPalette() {
  static const std::vector<std::string> kPalette = {"#16a06d", "#0d9488", "#d97706", "#c2683f", "#7c5295",
                                                    "#5b7083", "#b7902e", "#b3446c", "#6b8e23", "#8a5a3c"};
  return kPalette;
}

std::vector<std::string> chartThemeColors(std::string_view theme, const std::vector<std::string>& colors) {
  const std::vector<std::string>& palette = defaultChartPalette();
  if (!colors.empty()) {
    std::vector<std::string> out;
    out.reserve(colors.size());
    for (std::size_t i = 0; i < colors.size(); ++i)
      out.push_back(isDrawableColor(colors[i]) ? colors[i] : palette[i % palette.size()]);
    return out;
  }
  static const std::vector<std::string> kMonochrome = {"#111827", "#374151", "#4b5563",
                                                       "#6b7280", "#9ca3af", "#d1d5db"};
  static const std::vector<std::string> kWarm = {"#ff6b6b", "#f59e0b", "#fb923c", "#f97316", "#ef4444", "#b45309"};
  static const std::vector<std::string> kCool = {"#3b82f6", "#06b6d4", "#10b981", "#14b8a6", "#22c55e", "#0ea5e9"};
  static const std::vector<std::string> kCorporate = {"#1e3a5f", "#3d5a80", "#5390d9",
                                                      "#7ec8e3", "#48bfe3", "#64dfdf"};
  const std::string key = utf::toLower(theme);
  if (key == "monochrome") return kMonochrome;
  if (key == "warm") return kWarm;
  if (key == "cool") return kCool;
  if (key == "corporate") return kCorporate;
  return palette;
}

}  // namespace vg
