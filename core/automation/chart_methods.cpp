// The automation methods for the active sheet's charts: get_charts (behind GET /api/charts), add_chart
// and delete_chart (through POST /api). add_chart checks the whole record first and stores nothing when
// it fails, answering the first fault; a record with the id of an existing chart replaces it in place.
// Neither records undo, checks protection nor reports to a macro recording; both mark the workbook
// modified, also when nothing matched.
#include <stdexcept>
#include <string>

#include "core/automation/api_method_frame.h"
#include "core/model/feature_records.h"

namespace vg::api {

void installChartMethods(Installer& in) {
  WorkbookStore* st = &in.store();
  in.read("get_charts", [st](const Json&) {
    Json list = Json::array();
    const Json& charts = activeSheet(*st).charts;
    if (!charts.is_object()) return list;
    for (auto it = charts.begin(); it != charts.end(); ++it) {
      Json chart = it.value();
      if (chart.is_object()) chart["id"] = it.key();
      list.push_back(std::move(chart));
    }
    return list;
  });
  in.add("add_chart", Dirty::kAlways, [st](const Json& p) {
    const Json& chart = member(p, "chart");
    if (!chart.is_object()) throw std::invalid_argument("add_chart requires a 'chart' object");
    if (auto fault = checkChartRecord(chart))
      throw std::invalid_argument("add_chart requires a 'chart' object with valid members: " + *fault);
    if (auto fault = checkChartRoom(activeSheet(*st), chart["id"].get_ref<const std::string&>()))
      throw std::invalid_argument("add_chart: " + *fault);
    st->addChart(chart);
    return ok();
  });
  in.add("delete_chart", Dirty::kAlways, [st](const Json& p) {
    st->deleteChart(text(p, "chartId"));
    return ok();
  });
}

}  // namespace vg::api
