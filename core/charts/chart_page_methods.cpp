/*
 * Connects the chart editor, the chart layer and the sparkline functions to the method registry,
 * and publishes the charts event when the store changes. One ChartLayer serves both the event and
 * chartDrawings, so a drawing sent by either counts as known to the page when the next event
 * leaves out unmoved svgs. The methods that write call markModified only after the write has
 * succeeded.
 */
#include "core/charts/chart_page_methods.h"

#include <memory>
#include <stdexcept>
#include <string>
#include <utility>

#include "core/charts/chart_editor.h"
#include "core/charts/chart_layer.h"
#include "core/charts/sparkline.h"

namespace vg {
namespace {

// size() counts bytes, and a UTF-8 character takes up to four, hence the factor. The returned
// reference points into params and is valid only as long as they are.
const std::string& textParam(const Json& params, const char* name) {
  const Json& v = paramMember(params, name);
  if (!v.is_string() || v.get_ref<const std::string&>().size() > 4 * kMaxChartEditorText)
    throw std::invalid_argument(std::string(name) + " must be a text of at most 1000 characters");
  return v.get_ref<const std::string&>();
}

bool hasCharts(const WorkbookState& state) {
  const Json& charts = state.activeSheet()->charts;
  return charts.is_object() && !charts.empty();
}

}  // namespace

// The lambdas outlive this call, so the layer, the flag and the callback are held by shared
// pointers that they copy. The store, clock and publisher are only referred to.
void installChartPageMethods(MethodRegistry& registry, WorkbookStore& store, const Clock& clock,
                             EventPublisher& events, std::function<void()> markModified) {
  auto layer = std::make_shared<ChartLayer>();
  auto hadCharts = std::make_shared<bool>(false);
  WorkbookStore* s = &store;
  const Clock* c = &clock;
  auto modified = std::make_shared<std::function<void()>>(std::move(markModified));

  store.subscribe([layer, hadCharts, &events](const WorkbookState& state, const StoreChange& change) {
    if (!change.has(kFieldSheets) && !change.has(kFieldActiveSheet)) return;
    const bool has = hasCharts(state);
    // When the last chart goes, or a sheet without charts becomes active, hadCharts is still true
    // and one empty list goes out, which lets the page clear its frames. After that the flag is
    // false and further edits stop here.
    if (!has && !*hadCharts) return;
    *hadCharts = has;
    events.publish(kChartsEvent, Json{{"sheetId", state.activeSheetId}, {"charts", layer->drawings(state, true)}});
  });

  registry.add("chartDrawings", [s, layer](const Json&) {
    const WorkbookState& state = s->state();
    return MethodResult::success(Json{{"sheetId", state.activeSheetId}, {"charts", layer->drawings(state)}});
  });
  registry.add("chartEditorStart",
               [s](const Json&) { return MethodResult::success(chartEditorStart(s->state())); });
  registry.add("chartEditorCanInsert", [](const Json& p) {
    return MethodResult::success(Json{{"ok", chartEditorCanInsert(textParam(p, "dataRange"))}});
  });
  registry.add("chartEditorInsert", [s, c, modified](const Json& p) {
    std::optional<std::string> id = chartEditorInsert(*s, paramMember(p, "fields"), c->nowMs());
    // Without an id nothing was inserted, so the answer is a null id and the workbook is not
    // marked modified.
    if (!id) return MethodResult::success(Json{{"id", nullptr}});
    if (*modified) (*modified)();
    return MethodResult::success(Json{{"id", *id}});
  });
  registry.add("chartOptionChange", [s, modified](const Json& p) {
    const bool ok = chartOptionChange(*s, textParam(p, "id"), textParam(p, "field"), paramMember(p, "value"));
    if (ok && *modified) (*modified)();
    return MethodResult::success(Json{{"ok", ok}});
  });
  // The Sparkline Generator: its preview, and the formula it writes into the active cell.
  registry.add("sparklinePreview", [](const Json& p) {
    // A showPoints that is not a boolean counts as false; it is not refused like a bad text.
    const Json& points = paramMember(p, "showPoints");
    return MethodResult::success(Json{{"svg", sparklinePreview(textParam(p, "type"), textParam(p, "color"),
                                                                points.is_boolean() && points.get<bool>())}});
  });
  // The text parameters are checked while the formula is built, before the write, so a refused one
  // leaves the active cell as it was.
  registry.add("insertSparkline", [s, modified](const Json& p) {
    const std::string text =
        sparklineFormulaText(textParam(p, "range"), textParam(p, "type"), textParam(p, "color"));
    const CellAddress active = s->state().selection.active;
    s->setCellValue(active.row, active.col, text);
    if (*modified) (*modified)();
    return MethodResult::success(Json{{"formula", text}});
  });
}

}  // namespace vg
