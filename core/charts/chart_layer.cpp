/*
 * Turns the active sheet's chart records into the Json list that the page draws, and makes a
 * drawing anew only when the record, the hash of its data or the drawing size differs from what
 * was kept. Each call still reads and hashes the data of every chart on that sheet, since this is
 * how a cell edit is noticed; what the cache saves is the drawing. The kept drawings and the
 * versions last answered stay in the layer between calls, so a full answer also changes what the
 * next partial one leaves out.
 */
#include "core/charts/chart_layer.h"

#include <algorithm>
#include <bit>
#include <optional>
#include <utility>

#include "core/charts/chart_types.h"

namespace vg {
namespace {

// FNV-1a over everything a drawing reads from the cells.
class DataHash {
 public:
  void add(const void* bytes, std::size_t n) {
    const auto* p = static_cast<const unsigned char*>(bytes);
    for (std::size_t i = 0; i < n; ++i) h_ = (h_ ^ p[i]) * 1099511628211ull;
  }
  // The length goes in before the bytes so that neighbouring texts keep their borders: "ab", "c"
  // and "a", "bc" feed the hash different input.
  void add(const std::string& text) {
    add(static_cast<uint64_t>(text.size()));
    add(text.data(), text.size());
  }
  void add(uint64_t n) { add(&n, sizeof n); }
  uint64_t value() const { return h_; }

 private:
  uint64_t h_ = 14695981039346656037ull;
};

uint64_t hashOf(const std::optional<ChartData>& data) {
  DataHash h;
  if (!data) return h.value();
  h.add(static_cast<uint64_t>(data->labels.size()));
  for (const std::string& label : data->labels) h.add(label);
  h.add(static_cast<uint64_t>(data->series.size()));
  for (const ChartSeries& s : data->series) {
    h.add(s.name);
    h.add(static_cast<uint64_t>(s.values.size()));
    for (double v : s.values) h.add(std::bit_cast<uint64_t>(v));
  }
  return h.value() | 1;  // never the hash of no data
}

// The legend entries and the narrowed drawing width both rest on this answer, so they agree. A
// series without values still counts; a chart without series has no legend.
bool legendShown(const Chart& chart, const std::optional<ChartData>& data) {
  return data && !data->series.empty() && chart.showLegend && chart.legendPosition != "none";
}

Json legendOf(const Chart& chart, const std::optional<ChartData>& data) {
  Json legend = Json::array();
  if (!legendShown(chart, data)) return legend;
  const std::vector<std::string> colors = chartThemeColors(chart.colorTheme, chart.colors);
  // Colours repeat when the series outnumber them: with six colours, the series at index 6 takes
  // the colour at index 0 again.
  for (std::size_t i = 0; i < data->series.size(); ++i)
    legend.push_back({{"name", data->series[i].name}, {"color", colors[i % colors.size()]}});
  return legend;
}

// The display options as the options panel shows them: the record's values, else their defaults.
Json optionsOf(const Chart& chart) {
  // A stored style wins; without one, showGridLines decides between solid and none.
  const std::string grid = chart.gridLineStyle.value_or(chart.showGridLines ? "solid" : "none");
  return {{"title", chart.title},
          {"legendPosition", chart.legendPosition},
          {"colorTheme", chart.colorTheme},
          {"showDataLabels", chart.showDataLabels},
          {"gridLineStyle", grid},
          {"xAxisTitle", chart.xAxisTitle.value_or("")},
          {"yAxisTitle", chart.yAxisTitle.value_or("")},
          {"axisLabelFontSize", chart.axisLabelFontSize.value_or(kDefaultAxisLabelSize)},
          {"axisLabelColor", chart.axisLabelColor.value_or("#888888")},
          {"xAxisLabelRotation", chart.xAxisLabelRotation.value_or(0)},
          {"yAxisLabelRotation", chart.yAxisLabelRotation.value_or(0)}};
}

}  // namespace

Json ChartLayer::drawings(const WorkbookState& state, bool onlyMoved) {
  const Sheet& sheet = *state.activeSheet();
  // Entries are keyed by chart id alone, so those of another sheet must go before the lookups
  // below. answered_ may stay, because versions are not reused and a redrawn chart gets a number
  // it has not had.
  if (sheet.id != sheetId_) {
    entries_.clear();
    sheetId_ = sheet.id;
  }
  Json out = Json::array();
  // Both maps are filled only with charts met in this call, so deleted charts drop out when they
  // replace the members at the end.
  std::unordered_map<std::string, Entry> kept;
  std::unordered_map<std::string, uint64_t> answered;
  if (sheet.charts.is_object()) {
    CellColumnIndex& index = indexes_.of(state, sheet);
    for (auto it = sheet.charts.begin(); it != sheet.charts.end(); ++it) {
      const std::string& id = it.key();
      const Json& record = it.value();
      const Chart chart = chartFromJson(record);
      const std::optional<ChartData> data = buildChartData(chart, sheet, index);
      const uint64_t hash = hashOf(data);
      const bool side =
          legendShown(chart, data) && (chart.legendPosition == "left" || chart.legendPosition == "right");
      // A chart 400 wide with a side legend keeps 400 - 120 = 280; one narrower than 120 gets 0
      // instead of a negative width.
      const double drawWidth = std::max(0.0, chart.width - (side ? kSideLegendWidth : 0));
      const double drawHeight = chart.height;

      Entry entry;
      auto found = entries_.find(id);
      // The hash covers only labels, series names and values, so the record must match too: a new
      // title leaves the hash as it was.
      if (found != entries_.end() && found->second.dataHash == hash && found->second.drawWidth == drawWidth &&
          found->second.drawHeight == drawHeight && found->second.record == record) {
        // The ids are distinct keys, so no later chart in the loop looks up this emptied entry,
        // and entries_ is replaced afterwards.
        entry = std::move(found->second);
      } else {
        entry.record = record;
        entry.dataHash = hash;
        entry.drawWidth = drawWidth;
        entry.drawHeight = drawHeight;
        entry.legend = legendOf(chart, data);
        entry.svg = data ? drawChartSvg(chart, *data, drawWidth, drawHeight)
                         : drawChartSvg(chart, sheet, index, drawWidth, drawHeight);
        // One counter serves all charts and only grows, so two drawings of this layer never share
        // a version.
        entry.version = nextVersion_++;
        ++drawn_;
      }
      Json drawing = {{"id", id},
                      {"title", chart.title.empty() ? std::string("Chart") : chart.title},
                      {"x", chart.x},
                      {"y", chart.y},
                      {"width", chart.width},
                      {"drawWidth", drawWidth},
                      {"drawHeight", drawHeight},
                      {"legendPosition", chart.legendPosition},
                      {"legend", entry.legend},
                      {"options", optionsOf(chart)},
                      {"version", entry.version}};
      auto before = answered_.find(id);
      if (!onlyMoved || before == answered_.end() || before->second != entry.version) drawing["svg"] = entry.svg;
      out.push_back(std::move(drawing));
      answered[id] = entry.version;
      // This moves the entry away, so the answer must already hold its own copies of the legend
      // and svg.
      kept.emplace(id, std::move(entry));
    }
  }
  entries_ = std::move(kept);
  answered_ = std::move(answered);
  return out;
}

}  // namespace vg
