#include "core/charts/chart_drawing.h"

#include <cmath>
#include <memory>
#include <stdexcept>
#include <unordered_set>

#include "core/charts/chart_types.h"
#include "core/support/cell_column_index.h"

namespace vg {
namespace {

double drawingSize(const Json& params, const char* name) {
  const Json& v = paramMember(params, name);
  if (!v.is_number() || !std::isfinite(v.get<double>()) || v.get<double>() < 0 || v.get<double>() > 10'000)
    throw std::invalid_argument(std::string(name) + " must be a number from 0 to 10000");
  return v.get<double>();
}

}  // namespace

const Json& paramMember(const Json& params, const char* name) {
  static const Json kNull;
  if (!params.is_object()) return kNull;
  auto it = params.find(name);
  return it == params.end() ? kNull : *it;
}

CellColumnIndex& ChartIndexCache::of(const WorkbookState& state, const Sheet& sheet) {
  if (indexes_.size() > state.sheets.size()) {
    std::unordered_set<std::string> ids;
    for (const Sheet& each : state.sheets) ids.insert(each.id);
    std::erase_if(indexes_, [&](const auto& entry) { return !ids.contains(entry.first); });
  }
  return indexes_[sheet.id];
}

void installChartDrawingMethods(MethodRegistry& registry, WorkbookStore& store) {
  auto cache = std::make_shared<ChartIndexCache>();
  WorkbookStore* st = &store;
  registry.add("drawChart", [st, cache](const Json& params) {
    const Json& id = paramMember(params, "id");
    if (!id.is_string()) throw std::invalid_argument("id must be a text");
    const double width = drawingSize(params, "width");
    const double height = drawingSize(params, "height");
    const WorkbookState& state = st->state();
    const Sheet& sheet = *state.activeSheet();
    if (!sheet.charts.is_object() || !sheet.charts.contains(id.get_ref<const std::string&>()))
      return MethodResult::success(Json{{"svg", nullptr}});
    const Chart chart = chartFromJson(sheet.charts.at(id.get_ref<const std::string&>()));
    std::string svg = drawChartSvg(chart, sheet, cache->of(state, sheet), width, height);
    return MethodResult::success(Json{{"svg", std::move(svg)}});
  });
}

}  // namespace vg
