// Automation methods of the analysis tools: goal_seek, solver_run, the scenario list, the slicers and the
// pivots.
// Parameters and records are checked before anything runs; goal seek leaves the workbook as it was and does
// not mark it modified, the solver marks it when it wrote an answer, the scenario methods change what the
// file keeps and always do, and the slicer and pivot methods do when they changed a sheet or the list.
#include <algorithm>
#include <cmath>

#include "core/analysis/goal_seek.h"
#include "core/analysis/scenario.h"
#include "core/analysis/slicer.h"
#include "core/analysis/solver_request.h"
#include "core/automation/api_method_frame.h"
#include "core/model/sheet_protection.h"
#include "core/store/workbook_store.h"

namespace vg::api {
namespace {

// A finite number when present and not null.
std::optional<double> optionalFinite(const Json& params, const char* name) {
  const Json& v = member(params, name);
  if (v.is_null()) return std::nullopt;
  return finiteNumber(params, name);
}

GoalSeekOptions goalSeekOptions(const Json& p) {
  GoalSeekOptions o;
  if (!member(p, "method").is_null()) o.method = text(p, "method");
  o.tolerance = optionalFinite(p, "tolerance");
  if (o.tolerance && !(*o.tolerance > 0)) bad("tolerance", "a number above 0");
  const Json& iterations = member(p, "maxIterations");
  if (!iterations.is_null()) {
    std::optional<int64_t> n = integerOf(iterations);
    if (!n || *n < 1 || *n > kMaxGoalSeekIterations) bad("maxIterations", "an integer from 1 to 10000");
    o.maxIterations = *n;
  }
  o.lowerBound = optionalFinite(p, "lowerBound");
  o.upperBound = optionalFinite(p, "upperBound");
  if (o.lowerBound.value_or(-1e12) > o.upperBound.value_or(1e12)) bad("lowerBound", "at most upperBound");
  o.initialGuess = optionalFinite(p, "initialGuess");
  return o;
}

// The record of add_scenario, checked whole before it may enter the list.
Json checkedScenario(const Json& p, const WorkbookStore& store) {
  const Json& given = member(p, "scenario");
  const Json& record = given.is_null() ? p : given;
  if (auto fault = checkScenarioRecord(record)) throw std::invalid_argument(*fault);
  const auto& list = store.state().scenarios;
  if (list.size() >= kMaxScenarios) bad("scenarios", "at most 1000");
  const std::string& id = record.at("id").get_ref<const std::string&>();
  if (std::any_of(list.begin(), list.end(),
                  [&](const Json& s) { return s.is_object() && s.contains("id") && s.at("id") == id; }))
    bad("scenario.id", "an id not already used");
  if (record.contains("sheetId")) {
    const auto& sheets = store.state().sheets;
    const std::string& sheetId = record.at("sheetId").get_ref<const std::string&>();
    if (std::none_of(sheets.begin(), sheets.end(), [&](const Sheet& s) { return s.id == sheetId; }))
      bad("scenario.sheetId", "the id of a sheet");
  }
  return record;
}

// The record of add_slicer, checked whole before it may enter the list.
Json checkedSlicer(const Json& p, const WorkbookStore& store) {
  const Json& given = member(p, "slicer");
  const Json& record = given.is_null() ? p : given;
  if (auto fault = checkSlicerRecord(record)) throw std::invalid_argument(*fault);
  const auto& list = store.state().slicers;
  const std::string& id = record.at("id").get_ref<const std::string&>();
  if (std::any_of(list.begin(), list.end(),
                  [&](const Json& s) { return s.is_object() && s.contains("id") && s.at("id") == id; }))
    bad("slicer.id", "an id not already used");
  return record;
}

// What a request fault reads as through automation; the route answers 400 when it sees it.
constexpr std::string_view kInvalidSolverRequest = "invalid solver request: ";
// A solve started through automation answers within the bridge's 10 s wait, write included; otherwise the
// client is told the page did not respond while the solve goes on to change the sheet.
constexpr double kAutomationSolveBudgetMs = 8000;

std::string invalidSolverRequest(const SolverRequestError& e) {
  return std::string(kInvalidSolverRequest) + e.what();
}

void runSolver(WorkbookStore& store, AppState& app, const Json& params, ApiDone done) {
  SolverRequest request;
  try {
    request = parseSolverRequest(params);
  } catch (const SolverRequestError& e) {
    throw std::runtime_error(invalidSolverRequest(e));
  }
  WorkbookStore::SolverRunOptions options;
  options.runtime.policy.timeBudgetMs = kAutomationSolveBudgetMs;
  auto finished = [&app, done](SolverResult result, std::exception_ptr error) {
    if (error) {
      try {
        std::rethrow_exception(error);
      } catch (const SolverRequestError& e) {
        done(MethodResult::failure(invalidSolverRequest(e)));
      } catch (const std::exception& e) {
        done(MethodResult::failure(e.what()));
      } catch (...) {
        done(MethodResult::failure("solver failed"));
      }
      return;
    }
    if (result.feasible && !result.cancelled) app.setDirty(true);
    done(MethodResult::success(solverResultToJson(result)));
  };
  try {
    store.solverRun(std::move(request), std::move(options), std::move(finished));
  } catch (const SolverRequestError& e) {
    throw std::runtime_error(invalidSolverRequest(e));
  }
}

}  // namespace

void installAnalysisMethods(Installer& in) {
  WorkbookStore& store = in.store();
  in.add("goal_seek", Dirty::kNever, [&store](const Json& p) {
    const int32_t targetRow = index(p, "targetRow"), targetCol = index(p, "targetCol");
    const int32_t inputRow = index(p, "inputRow"), inputCol = index(p, "inputCol");
    const double targetValue = finiteNumber(p, "targetValue");
    GoalSeekOptions options = goalSeekOptions(p);
    return goalSeekResultToJson(
        store.goalSeek(targetRow, targetCol, inputRow, inputCol, targetValue, options));
  });
  in.addAsync("solver_run", Dirty::kNever, [&store, &app = in.app()](const Json& p, ApiDone done) {
    runSolver(store, app, p, std::move(done));
  });
  in.read("get_scenarios", [&store](const Json&) { return Json(store.state().scenarios); });
  in.add("add_scenario", Dirty::kAlways, [&store](const Json& p) {
    store.addScenario(checkedScenario(p, store));
    return ok();
  });
  // Every changing cell must take its value before any is written: a locked one refuses the scenario.
  in.add("apply_scenario", Dirty::kAlways, [&store](const Json& p) {
    if (auto refused = store.applyScenario(text(p, "id"), true); refused && *refused != kProtectedCellMessage)
      throw std::runtime_error(*refused);
    return ok();
  });
  in.add("delete_scenario", Dirty::kAlways, [&store](const Json& p) {
    store.removeScenario(text(p, "id"));
    return ok();
  });

  // Slicers: every change re-applies the filters and refreshes the pivots; an id that names no slicer (or
  // is no text) answers ok and changes nothing.
  in.read("get_slicers", [&store](const Json&) { return Json(store.state().slicers); });
  in.add("add_slicer", Dirty::kAlways, [&store](const Json& p) {
    store.addSlicer(checkedSlicer(p, store));
    return ok();
  });
  in.add("remove_slicer", Dirty::kNever, [&store, &app = in.app()](const Json& p) {
    const Json& id = member(p, "id");
    if (id.is_string() && store.removeSlicer(id.get<std::string>())) app.setDirty(true);
    return ok();
  });
  in.add("update_slicer_selection", Dirty::kNever, [&store, &app = in.app()](const Json& p) {
    const Json& values = member(p, "selectedValues");
    if (!values.is_array() || values.size() > kMaxSlicerValues ||
        !std::all_of(values.begin(), values.end(), [](const Json& v) { return v.is_string(); }))
      throw std::invalid_argument("selectedValues must be a list of texts");
    const Json& id = member(p, "id");
    if (id.is_string() && store.updateSlicerSelection(id.get<std::string>(), values)) app.setDirty(true);
    return ok();
  });

  // Pivots: an id that names no pivot (or is no text) answers ok and changes nothing.
  in.read("get_pivot_configs", [&store](const Json&) { return Json(store.state().pivotConfigs); });
  in.add("refresh_pivot", Dirty::kNever, [&store, &app = in.app()](const Json& p) {
    const Json& id = member(p, "id");
    if (!id.is_string()) return ok();
    // A protected target answers the protection message through the frame.
    WorkbookStore::PivotOutcome outcome = store.refreshPivotTable(id.get<std::string>());
    if (outcome.error && *outcome.error != kProtectedCellMessage) throw std::runtime_error(*outcome.error);
    if (outcome.changed) app.setDirty(true);
    return ok();
  });
  in.add("delete_pivot", Dirty::kNever, [&store, &app = in.app()](const Json& p) {
    const Json& id = member(p, "id");
    const Json& deleteSheet = member(p, "deleteSheet");
    if (id.is_string() &&
        store.deletePivotTable(id.get<std::string>(), deleteSheet.is_boolean() && deleteSheet.get<bool>()))
      app.setDirty(true);
    return ok();
  });
}

}  // namespace vg::api
