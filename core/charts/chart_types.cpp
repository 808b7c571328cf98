/*
 * Turns a chart record into a complete SVG document by looking up its type key in a fixed table
 * and calling the renderer found there. The sheet overload of drawChartSvg rejects an unknown key,
 * reads the cells into ChartData and hands over to the data overload, which limits the size, opens
 * the document, resolves colours and options, runs the renderer and closes the root. An unknown
 * key or an oversized range comes back as a document with a centred message.
 */
#include "core/charts/chart_types.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "core/charts/filled_map.h"
#include "core/charts/projection_renderers.h"
#include "core/charts/radial_renderers.h"
#include "core/support/cell_column_index.h"

namespace vg {
namespace {

// PlotRenderer has no place for the trailing flag of renderStackedChart, so the table needs one
// function per flag value: false here, true in renderBarStacked.
void renderColumnStacked(SvgWriter& svg, const ChartData& data, double width, double height,
                         const ChartColors& colors, bool grid, const ChartDrawOptions& options) {
  renderStackedChart(svg, data, width, height, colors, grid, options, false);
}

void renderBarStacked(SvgWriter& svg, const ChartData& data, double width, double height, const ChartColors& colors,
                      bool grid, const ChartDrawOptions& options) {
  renderStackedChart(svg, data, width, height, colors, grid, options, true);
}

// Every option bit except kOptRotations, so a line chart's label rotations stay at their defaults.
constexpr uint8_t kLineOptions = kOptGridStyle | kOptAxisSize | kOptAxisColor | kOptDataLabels | kOptAxisTitles;
constexpr uint8_t kAxisLabels = kOptAxisSize | kOptAxisColor;

// The size must match the number of rows: with fewer rows the rest would be value-initialized
// entries with an empty key, which findChartType("") would then find. Rows that leave out the last
// member get a null renderRecord.
constexpr std::array<ChartTypeEntry, 29> kChartTypes = {{
    {"bar", renderBarChart, true, kOptAll, false},
    {"column", renderBarChart, true, kOptAll, false},
    {"line", renderLineChart, true, kLineOptions, false},
    {"area", renderAreaChart, true, 0, false},
    {"scatter", renderScatterChart, true, 0, false},
    {"columnStacked", renderColumnStacked, true, kAxisLabels, false},
    {"barStacked", renderBarStacked, true, kAxisLabels, false},
    {"histogram", renderHistogram, true, 0, false},
    {"waterfall", renderWaterfallChart, true, 0, false},
    {"bubble", renderBubbleChart, true, 0, false},
    {"funnel", renderFunnelChart, true, 0, false},
    {"combo", renderComboChart, true, 0, false},
    {"boxplot", renderBoxPlot, true, 0, false},
    {"stock", renderStockChart, true, 0, false},
    {"gantt", renderGanttChart, true, kAxisLabels, false},
    {"heatmap", renderHeatmap, true, 0, false},
    {"pie", renderPieChart, false, 0, false},
    {"donut", renderDonutChart, false, 0, false},
    {"radar", renderRadarChart, true, 0, false},
    {"radarFilled", renderFilledRadarChart, true, kAxisLabels, false},
    {"treemap", renderTreemap, false, 0, false},
    {"sunburst", renderSunburst, false, 0, false},
    {"gauge", nullptr, false, 0, true, renderGauge},
    {"bar3d", renderBar3dChart, false, kOptDataLabels, false},
    {"column3d", renderColumn3dChart, false, kOptDataLabels, false},
    {"line3d", renderLine3dChart, false, kOptDataLabels, false},
    {"pie3d", renderPie3dChart, false, kOptDataLabels, false},
    {"surface3d", renderSurface3dChart, false, 0, false},
    {"filledMap", nullptr, false, 0, true, renderFilledMap},
}};

constexpr double kMaxDrawingSize = 10'000;

// The root start tag is still open after openSvgDocument, which lets the font be set there for all
// text to inherit. The caller has to close kSvg.
void openDocument(std::string&, SvgWriter& svg, double width, double height) {
  openSvgDocument(svg, width, height);
  svg.attr(SvgAttr::kFontFamily, "sans-serif").end();
}

// Expects a size that has been through drawingSize. An area of 400 x 200 anchors the text at 200,
// 100, and the two "middle" attributes centre it on that point.
std::string message(std::string_view text, double width, double height) {
  std::string out;
  SvgWriter svg(out);
  openDocument(out, svg, width, height);
  svg.open(SvgTag::kText).num(SvgAttr::kX, width / 2).num(SvgAttr::kY, height / 2);
  svg.attr(SvgAttr::kTextAnchor, "middle").attr(SvgAttr::kDominantBaseline, "middle").num(SvgAttr::kFontSize, 12);
  svg.color(SvgAttr::kFill, "#888").end();
  svg.text(text);
  svg.closeTag(SvgTag::kText);
  svg.closeTag(SvgTag::kSvg);
  return out;
}

// NaN has to be caught before std::clamp, which would hand it back unchanged. Infinity also gives
// 0, not the maximum; -5 gives 0 and 20000 gives 10000.
double drawingSize(double v) { return std::isfinite(v) ? std::clamp(v, 0.0, kMaxDrawingSize) : 0; }

}  // namespace

std::span<const ChartTypeEntry> chartTypes() { return kChartTypes; }

// Exact, case-sensitive match. The pointer goes into the static table, so it stays valid for the
// whole run.
const ChartTypeEntry* findChartType(std::string_view key) {
  for (const ChartTypeEntry& entry : kChartTypes)
    if (entry.key == key) return &entry;
  return nullptr;
}

ChartDrawOptions chartDrawOptions(const Chart& chart, uint8_t handed) {
  ChartDrawOptions o;
  // A stored style wins over the grid switch here, but drawChartSvg also passes the switch to the
  // renderer as its own argument.
  if (handed & kOptGridStyle) o.gridStyle = chart.gridLineStyle.value_or(chart.showGridLines ? "solid" : "none");
  if (handed & kOptAxisSize) o.axisSize = chart.axisLabelFontSize.value_or(9);
  if (handed & kOptAxisColor) {
    // value_or returns a new string; binding it to a const reference keeps it alive to the end of
    // this block.
    const std::string& color = chart.axisLabelColor.value_or("#888");
    o.axisColor = isDrawableColor(color) ? color : "#888";
  }
  if (handed & kOptRotations) {
    o.rotX = chart.xAxisLabelRotation.value_or(0);
    o.rotY = chart.yAxisLabelRotation.value_or(0);
  }
  if (handed & kOptDataLabels) o.showDataLabels = chart.showDataLabels;
  if (handed & kOptAxisTitles) {
    o.xAxisTitle = chart.xAxisTitle;
    o.yAxisTitle = chart.yAxisTitle;
  }
  return o;
}

std::string drawChartSvg(const Chart& chart, const ChartData& data, double width, double height) {
  width = drawingSize(width);
  height = drawingSize(height);
  const ChartTypeEntry* type = findChartType(chart.type);
  if (!type) return message("Unsupported chart type", width, height);
  std::string out;
  // Room for a mark per value and a label per category up front: large drawings are written without
  // growing the text step by step.
  std::size_t values = 0;
  for (const ChartSeries& s : data.series) values += s.values.size();
  // Ten series of 100 values with 100 labels reserve 1024 + 96000 + 8000 = 105024 bytes. The cap
  // of 64 MiB limits only this first allocation; the text can still grow past it.
  out.reserve(std::min<std::size_t>(1024 + values * 96 + data.labels.size() * 80, std::size_t{64} << 20));
  SvgWriter svg(out);
  openDocument(out, svg, width, height);
  if (type->render || type->renderRecord) {
    const ChartColors colors = chartThemeColors(chart.colorTheme, chart.colors);
    // The pointer decides, not takesRecord, so a row for a record renderer must fill in
    // renderRecord.
    if (type->renderRecord) {
      type->renderRecord(svg, chart, data, width, height, colors);
    } else {
      const ChartDrawOptions options = chartDrawOptions(chart, type->options);
      type->render(svg, data, width, height, colors, type->takesGrid && chart.showGridLines, options);
    }
  }
  svg.closeTag(SvgTag::kSvg);
  return out;
}

std::string drawChartSvg(const Chart& chart, const Sheet& sheet, CellColumnIndex& index, double width,
                         double height) {
  // Checked before buildChartData so that an unknown key costs no reading of the sheet.
  if (!findChartType(chart.type)) return message("Unsupported chart type", drawingSize(width), drawingSize(height));
  std::optional<ChartData> data = buildChartData(chart, sheet, index);
  if (!data) return message("Chart range too large", drawingSize(width), drawingSize(height));
  // The raw size is passed on because the other overload limits it itself; message does not, hence
  // the drawingSize calls above.
  return drawChartSvg(chart, *data, width, height);
}

}  // namespace vg
