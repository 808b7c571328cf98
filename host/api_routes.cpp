#include "host/api_routes.h"

#include <string>
#include <unordered_map>

namespace vg {
namespace {

using S = RouteShape;

std::vector<ApiRoute> buildRoutes() {
  auto get = [](std::string_view op, S shape = S::NoInput) { return RouteMethod{"GET", shape, op}; };
  auto post = [](std::string_view op, S shape = S::JsonBody) { return RouteMethod{"POST", shape, op}; };
  auto none = [](std::string_view op) { return RouteMethod{"POST", S::NoInput, op}; };
  return {
      {"/api", {post("", S::Generic)}},
      {"/api/sheets", {get("list_sheets")}},
      {"/api/cells", {get("get_cells", S::RangeQuery), post("set_cells", S::SetCells)}},
      {"/api/selection", {get("get_selection")}},
      {"/api/formula/evaluate", {post("evaluate_formula", S::Formula)}},
      {"/api/sheets/active", {get("get_active_sheet")}},
      {"/api/stats", {get("get_stats")}},
      {"/api/undo", {none("undo")}},
      {"/api/redo", {none("redo")}},
      {"/api/sort", {post("sort_column")}},
      {"/api/summary", {get("get_selection_summary")}},
      {"/api/settings", {get("get_settings")}},
      {"/api/find", {post("find")}},
      {"/api/freeze", {post("", S::Freeze)}},
      {"/api/clipboard/copy", {none("copy")}},
      {"/api/clipboard/paste", {none("paste")}},
      {"/api/sheets/add", {none("add_sheet")}},
      {"/api/sheets/rename", {post("rename_sheet")}},
      {"/api/sheets/duplicate", {post("duplicate_sheet")}},
      {"/api/sheets/delete", {post("delete_sheet")}},
      {"/api/rows/insert", {post("insert_rows")}},
      {"/api/rows/delete", {post("delete_rows")}},
      {"/api/cols/insert", {post("insert_cols")}},
      {"/api/cols/delete", {post("delete_cols")}},
      {"/api/rows/hide", {post("hide_rows")}},
      {"/api/rows/unhide", {post("unhide_rows")}},
      {"/api/cols/hide", {post("hide_cols")}},
      {"/api/cols/unhide", {post("unhide_cols")}},
      {"/api/cols/autofit", {post("auto_fit_col")}},
      {"/api/rows/autofit", {post("auto_fit_row")}},
      {"/api/format-painter/copy", {none("copy_format_painter")}},
      {"/api/format-painter/apply", {none("apply_format_painter")}},
      {"/api/subtotals", {post("insert_subtotals")}},
      {"/api/subtotals/remove", {none("remove_subtotals")}},
      {"/api/text-to-columns", {post("text_to_columns")}},
      {"/api/auto-fill", {post("auto_fill")}},
      {"/api/sheets/tab-color", {post("set_tab_color")}},
      {"/api/sheets/reorder", {post("reorder_sheet")}},
      {"/api/formula/precedents", {post("trace_precedents")}},
      {"/api/formula/dependents", {post("trace_dependents")}},
      {"/api/recalc", {none("recalc_all")}},
      {"/api/page-breaks/add", {post("add_page_break")}},
      {"/api/page-breaks/remove", {post("remove_page_break")}},
      {"/api/filter", {post("apply_filter")}},
      {"/api/filter/clear", {none("clear_filter")}},
      {"/api/state", {get("get_state")}},
      {"/health", {get("", S::Health)}},
      {"/api/health", {get("", S::Health)}},
  };
}

}  // namespace

const std::vector<ApiRoute>& apiRoutes() {
  static const std::vector<ApiRoute> routes = buildRoutes();
  return routes;
}

const ApiRoute* findApiRoute(std::string_view path) {
  static const auto index = [] {
    std::unordered_map<std::string_view, const ApiRoute*> map;
    for (const auto& route : apiRoutes()) map.emplace(route.path, &route);
    return map;
  }();
  auto it = index.find(path);
  return it == index.end() ? nullptr : it->second;
}

std::string allowHeader(const ApiRoute& route) {
  std::string out;
  for (const auto& m : route.methods) {
    if (!out.empty()) out += ',';
    out += m.verb;
    if (m.verb == "GET") out += ",HEAD";
  }
  return out;
}

}  // namespace vg
