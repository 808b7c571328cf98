/*
 * Holds the fixed table that turns a request path and verb into a handler shape and a core
 * operation. The table is built from literals on first use and is not changed afterwards, so
 * threads can read it without a lock. Path lookup goes through a hash index whose entries point
 * into the table itself, and the server then scans the found route's few methods for the verb.
 * When none matches, the same route supplies the text of the Allow header.
 */
#include "host/api_routes.h"

#include <string>
#include <unordered_map>

namespace vg {
namespace {

using S = RouteShape;

// Both methods of a path belong in one row: the index keeps one route per path, so a second row
// for the same path would never be found. The operation is left empty where the server's handler
// does not read it, as for Generic, NamedRangeUpsert, Freeze and Health, which pick their own
// operation or need none. Paths and operations are stored as views, so they must be literals or
// other text that outlives the table.
std::vector<ApiRoute> buildRoutes() {
  auto get = [](std::string_view op, S shape = S::NoInput) { return RouteMethod{"GET", shape, op}; };
  auto post = [](std::string_view op, S shape = S::JsonBody) { return RouteMethod{"POST", shape, op}; };
  // A POST whose body is not looked at: malformed JSON or a missing content type is not refused,
  // and the core still gets {}.
  auto none = [](std::string_view op) { return RouteMethod{"POST", S::NoInput, op}; };
  // In registration order.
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
      {"/api/charts", {get("get_charts")}},
      {"/api/named-ranges", {get("get_named_ranges")}},
      {"/api/named-ranges/upsert", {post("", S::NamedRangeUpsert)}},
      {"/api/named-ranges/remove", {post("remove_named_range")}},
      {"/api/import/queries", {get("get_import_queries"), post("save_import_query")}},
      {"/api/import/queries/delete", {post("delete_import_query")}},
      {"/api/import/preview", {post("preview_import_pipeline")}},
      {"/api/import/xlsm-inspect", {post("inspect_vba_project")}},
      {"/api/summary", {get("get_selection_summary")}},
      {"/api/settings", {get("get_settings")}},
      {"/api/find", {post("find")}},
      {"/api/goal-seek", {post("goal_seek")}},
      {"/api/solver", {post("solver_run", S::Solver)}},
      {"/api/scenarios", {get("get_scenarios"), post("add_scenario")}},
      {"/api/protection", {get("get_protection"), post("set_protection")}},
      {"/api/slicers", {get("get_slicers"), post("add_slicer")}},
      {"/api/macros/start", {none("start_macro_recording")}},
      {"/api/macros/stop", {none("stop_macro_recording")}},
      {"/api/macros/run", {post("run_macro")}},
      {"/api/validation", {get("get_validation_rules"), post("add_validation_rule")}},
      {"/api/conditional-formats", {get("get_conditional_formats"), post("add_conditional_format")}},
      {"/api/export/csv", {none("export_csv")}},
      {"/api/file/new", {none("new_file")}},
      {"/api/file/save", {none("save")}},
      {"/api/file/info", {get("get_file_info")}},
      {"/api/freeze", {post("", S::Freeze)}},
      {"/api/comments", {post("set_comment")}},
      {"/api/clipboard/copy", {none("copy")}},
      {"/api/clipboard/paste", {none("paste")}},
      {"/api/pivots", {get("get_pivot_configs")}},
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
      {"/api/pivots/refresh", {post("refresh_pivot")}},
      {"/api/pivots/delete", {post("delete_pivot")}},
      {"/api/slicers/select", {post("update_slicer_selection")}},
      {"/api/slicers/delete", {post("remove_slicer")}},
      {"/api/filter", {post("apply_filter")}},
      {"/api/filter/clear", {none("clear_filter")}},
      {"/api/state", {get("get_state")}},
      {"/api/protection/sheet", {post("protection:sheet")}},
      {"/api/protection/workbook", {post("protection:workbook")}},
      {"/api/protection/cell-lock", {post("protection:cell_lock")}},
      {"/api/track-changes/toggle", {post("track_changes:toggle")}},
      {"/api/track-changes/list", {get("track_changes:list")}},
      {"/api/track-changes/accept", {post("track_changes:accept")}},
      {"/api/track-changes/reject", {post("track_changes:reject")}},
      {"/api/ods/import", {post("ods:import")}},
      {"/api/ods/export", {post("ods:export")}},
      {"/health", {get("", S::Health)}},
      {"/api/health", {get("", S::Health)}},
  };
}

}  // namespace

const std::vector<ApiRoute>& apiRoutes() {
  // Initialised once even when several threads call first. The vector must stay unmodified, since
  // the path index and the routes handed to callers are pointers to its elements.
  static const std::vector<ApiRoute> routes = buildRoutes();
  return routes;
}

// The caller cuts the query off first: "/api/cells" is found, while "/api/cells?range=A1" or
// "/api/cells/" gives null.
const ApiRoute* findApiRoute(std::string_view path) {
  static const auto index = [] {
    std::unordered_map<std::string_view, const ApiRoute*> map;
    // Bound by reference so that &route is the address of the table's element; a copy would leave
    // a dangling pointer. On a duplicate path emplace keeps the earlier row.
    for (const auto& route : apiRoutes()) map.emplace(route.path, &route);
    return map;
  }();
  auto it = index.find(path);
  return it == index.end() ? nullptr : it->second;
}

// For "/api/cells" this gives "GET,HEAD,POST", for "/api/undo" just "POST".
std::string allowHeader(const ApiRoute& route) {
  std::string out;
  for (const auto& m : route.methods) {
    if (!out.empty()) out += ',';
    out += m.verb;
    // HEAD has no row entry of its own because the server looks it up as GET. The comma can be
    // fixed here, as GET has just been written before it.
    if (m.verb == "GET") out += ",HEAD";
  }
  return out;
}

}  // namespace vg
