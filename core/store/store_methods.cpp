#include "core/store/store_methods.h"

#include <limits>
#include <memory>
#include <stdexcept>
#include <string>

#include "core/analysis/goal_seek_dialog.h"
#include "core/analysis/scenario.h"
#include "core/analysis/solver_panel.h"
#include "core/support/clock.h"
#include "core/model/addressing.h"

namespace vg {
namespace {

const Json& member(const Json& params, const char* name) {
  static const Json kNull;
  if (!params.is_object()) return kNull;
  auto it = params.find(name);
  return it == params.end() ? kNull : *it;
}

[[noreturn]] void bad(const char* name, const char* what) {
  throw std::invalid_argument(std::string(name) + " must be " + what);
}

int64_t integer(const Json& params, const char* name, int64_t lo, int64_t hi) {
  const Json& v = member(params, name);
  if (v.is_number_integer()) {
    const int64_t n = v.is_number_unsigned() && v.get<uint64_t>() > uint64_t(hi) ? hi + 1 : v.get<int64_t>();
    if (n >= lo && n <= hi) return n;
  } else if (v.is_number_float()) {
    const double d = v.get<double>();
    if (d == static_cast<double>(static_cast<int64_t>(d)) && d >= double(lo) && d <= double(hi)) {
      return static_cast<int64_t>(d);
    }
  }
  bad(name, "an integer in range");
}

int32_t index(const Json& params, const char* name) {
  return static_cast<int32_t>(integer(params, name, 0, std::numeric_limits<int32_t>::max()));
}

int32_t delta(const Json& params, const char* name) {
  return static_cast<int32_t>(
      integer(params, name, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

// Dialog texts are bounded like any typed entry.
constexpr std::size_t kMaxDialogText = 1'000'000;

// A text member, `fallback` when absent or null.
std::string optionalText(const Json& params, const char* name, std::string_view fallback) {
  const Json& v = member(params, name);
  if (v.is_null()) return std::string(fallback);
  if (!v.is_string() || v.get_ref<const std::string&>().size() > kMaxDialogText) bad(name, "a text");
  return v.get<std::string>();
}

std::string text(const Json& params, const char* name) {
  const Json& v = member(params, name);
  if (!v.is_string()) bad(name, "a text");
  return v.get<std::string>();
}

CellAddress address(const Json& v, const char* name) {
  if (!v.is_object()) bad(name, "a cell address");
  return {index(v, "row"), index(v, "col")};
}

PackedKey key(const Json& params, const char* name) {
  const Json& v = member(params, name);
  if (v.is_string()) {
    if (auto k = parsePackedKey(v.get<std::string>())) return *k;
  }
  bad(name, "a cell key \"row,col\"");
}

Json keyList(const std::vector<PackedKey>& keys) {
  Json out = Json::array();
  for (PackedKey k : keys) out.push_back(cellKey(k));
  return out;
}

Json addressJson(const CellAddress& a) { return Json{{"row", a.row}, {"col", a.col}}; }
Json rangeJson(const CellRange& r) {
  return Json{{"start", addressJson(r.start)}, {"end", addressJson(r.end)}};
}

// The number of ranges a selection may carry from outside.
constexpr std::size_t kMaxSelectionRanges = 10'000;

Selection selectionFrom(const Json& params) {
  const Json& v = member(params, "selection");
  if (!v.is_object()) bad("selection", "a record with active and ranges");
  Selection s;
  s.active = address(member(v, "active"), "selection.active");
  const Json& ranges = member(v, "ranges");
  if (!ranges.is_array() || ranges.size() > kMaxSelectionRanges) bad("selection.ranges", "a list of ranges");
  for (const Json& r : ranges) {
    if (!r.is_object()) bad("selection.ranges", "a list of ranges");
    s.ranges.push_back({address(member(r, "start"), "range.start"), address(member(r, "end"), "range.end")});
  }
  return s;
}

template <class F>
SyncMethod action(F f) {
  return [f](const Json& params) {
    f(params);
    return MethodResult::success();
  };
}

}  // namespace

void installStoreMethods(MethodRegistry& registry, WorkbookStore& store) {
  WorkbookStore* s = &store;
  registry.add("setActive", action([s](const Json& p) { s->setActive(index(p, "row"), index(p, "col")); }));
  registry.add("setSelection", action([s](const Json& p) { s->setSelection(selectionFrom(p)); }));
  registry.add("extendSelection",
               action([s](const Json& p) { s->extendSelection(index(p, "row"), index(p, "col")); }));
  registry.add("selectAll", action([s](const Json&) { s->selectAll(); }));
  registry.add("moveActive", action([s](const Json& p) {
                 const Json& extend = member(p, "extend");
                 if (!extend.is_null() && !extend.is_boolean()) bad("extend", "a boolean");
                 s->moveActive(delta(p, "dRow"), delta(p, "dCol"), extend.is_boolean() && extend.get<bool>());
               }));
  registry.add("startEditing", action([s](const Json& p) {
                 const Json& initial = member(p, "text");
                 if (!initial.is_null() && !initial.is_string()) bad("text", "a text");
                 s->startEditing(initial.is_string() ? std::optional<std::string>(initial.get<std::string>())
                                                     : std::nullopt);
               }));
  registry.add("setEditValue", action([s](const Json& p) { s->setEditValue(text(p, "text")); }));
  registry.add("commitEdit", action([s](const Json&) { s->commitEdit(); }));
  registry.add("cancelEdit", action([s](const Json&) { s->cancelEdit(); }));
  registry.add("setCellValue", action([s](const Json& p) {
                 s->setCellValue(index(p, "row"), index(p, "col"), text(p, "value"));
               }));
  registry.add("setCellFormula", action([s](const Json& p) {
                 s->setCellFormula(index(p, "row"), index(p, "col"), text(p, "formula"));
               }));
  registry.add("deleteCells", action([s](const Json&) { s->deleteCells(); }));
  registry.add("recalcAll", action([s](const Json&) { s->recalcAll(); }));
  registry.add("enableExternalContent", action([s](const Json&) { s->enableExternalContent(); }));
  registry.add("clearSpillRange", action([s](const Json& p) { s->clearSpillRange(key(p, "sourceKey")); }));
  registry.add("rebuildSpillTracking", action([s](const Json&) { s->rebuildSpillTracking(); }));
  registry.add("getSpillRange", [s](const Json& p) {
    auto range = s->getSpillRange(key(p, "sourceKey"));
    if (!range) return MethodResult::success();
    return MethodResult::success(Json{{"source", cellKey(range->source)},
                                      {"cells", keyList(range->cells)},
                                      {"rows", range->rows},
                                      {"cols", range->cols}});
  });
  registry.add("isSpilledCell",
               [s](const Json& p) { return MethodResult::success(s->isSpilledCell(key(p, "cellKey"))); });
  registry.add("tracePrecedents", [s](const Json& p) {
    return MethodResult::success(keyList(s->tracePrecedents(index(p, "row"), index(p, "col"))));
  });
  registry.add("traceDependents", [s](const Json& p) {
    return MethodResult::success(keyList(s->traceDependents(index(p, "row"), index(p, "col"))));
  });
  registry.add("traceDependentsDeep", [s](const Json& p) {
    TraceDeepResult deep = s->traceDependentsDeep(index(p, "row"), index(p, "col"));
    return MethodResult::success(
        Json{{"direct", keyList(deep.direct)}, {"indirect", keyList(deep.indirect)}});
  });
  registry.add("tracePrecedentRanges", [s](const Json& p) {
    Json out = Json::array();
    for (const CellRange& r : s->tracePrecedentRanges(index(p, "row"), index(p, "col")))
      out.push_back(rangeJson(r));
    return MethodResult::success(std::move(out));
  });
  registry.add("undo", action([s](const Json&) { s->undo(); }));
  registry.add("redo", action([s](const Json&) { s->redo(); }));
  registry.add("canUndo", [s](const Json&) { return MethodResult::success(s->canUndo()); });
  registry.add("canRedo", [s](const Json&) { return MethodResult::success(s->canRedo()); });
  registry.add("getUndoHistory", [s](const Json&) {
    Json out = Json::array();
    for (const UndoHistoryItem& item : s->getUndoHistory()) {
      out.push_back(Json{{"description", item.description}, {"index", item.index}});
    }
    return MethodResult::success(std::move(out));
  });
  registry.add("selectionSummary", [s](const Json&) {
    const SelectionSummary sum = s->state().selectionSummary();
    return MethodResult::success(Json{{"sum", sum.sum},
                                      {"avg", sum.avg},
                                      {"min", sum.min},
                                      {"max", sum.max},
                                      {"count", sum.count},
                                      {"numCount", sum.numCount}});
  });

  // What-if dialogs: goal seek from the dialog's texts, applying its answer, data tables.
  registry.add("goalSeekDialog", [s](const Json& p) {
    GoalSeekDialogFields f;
    f.setCell = optionalText(p, "setCell", "");
    f.toValue = optionalText(p, "toValue", "");
    f.changingCell = optionalText(p, "changingCell", "");
    f.method = optionalText(p, "method", f.method);
    f.tolerance = optionalText(p, "tolerance", f.tolerance);
    f.maxIterations = optionalText(p, "maxIterations", f.maxIterations);
    f.lowerBound = optionalText(p, "lowerBound", f.lowerBound);
    f.upperBound = optionalText(p, "upperBound", f.upperBound);
    GoalSeekDialogCheck check = checkGoalSeekDialog(f, *s->state().activeSheet());
    if (check.error) return MethodResult::success(Json{{"error", *check.error}});
    GoalSeekResult result = s->goalSeek(check.target.row, check.target.col, check.input.row, check.input.col,
                                        check.targetValue, check.options);
    return MethodResult::success(Json{{"result", goalSeekResultToJson(result)},
                                      {"texts", goalSeekResultTexts(result)},
                                      {"input", addressJson(check.input)}});
  });
  registry.add("applyGoalSeekValue", [s](const Json& p) {
    const Json& value = member(p, "value");
    if (!value.is_number()) bad("value", "a number");
    std::optional<std::string> refused = s->applyGoalSeekValue(index(p, "row"), index(p, "col"), value.get<double>());
    if (refused) return MethodResult::success(Json{{"ok", false}, {"error", *refused}});
    return MethodResult::success(Json{{"ok", true}});
  });
  registry.add("computeDataTable", [s](const Json& p) {
    DataTableRequest r;
    r.twoVariable = optionalText(p, "mode", "1d") == "2d";
    r.listMode = optionalText(p, "valueMode", "range") == "list";
    r.formulaCell = optionalText(p, "formulaCell", "");
    r.inputCell1 = optionalText(p, "inputCell1", "");
    r.inputCell2 = optionalText(p, "inputCell2", "");
    r.list1 = optionalText(p, "list1", "");
    r.list2 = optionalText(p, "list2", "");
    r.start1 = optionalText(p, "start1", r.start1);
    r.end1 = optionalText(p, "end1", r.end1);
    r.step1 = optionalText(p, "step1", r.step1);
    r.start2 = optionalText(p, "start2", r.start2);
    r.end2 = optionalText(p, "end2", r.end2);
    r.step2 = optionalText(p, "step2", r.step2);
    DataTableOutcome outcome = s->computeDataTable(r);
    if (outcome.error) return MethodResult::success(Json{{"error", *outcome.error}});
    return MethodResult::success(Json{{"result", dataTableResultToJson(outcome.result)}});
  });

  // The Solver panel: its raw request is checked here, the run answers later with the result and the
  // result box, or {"error"} with the text the panel shows. Cancel reaches only the panel's own run.
  registry.addAsync("solverRun", [s](const Json& p, MethodReply reply) {
    auto answerError = [reply](const std::string& text) { reply(MethodResult::success(Json{{"error", text}})); };
    WorkbookStore::SolverRunOptions options;
    options.signal = std::make_shared<SolverCancelToken>();
    const double budget = options.runtime.policy.timeBudgetMs;
    try {
      s->solverRun(parseSolverRequest(p), std::move(options),
                   [reply, answerError, budget](SolverResult result, std::exception_ptr error) {
                     if (!error) {
                       reply(MethodResult::success(Json{{"result", solverResultToJson(result)},
                                                        {"box", solverResultBox(result, budget)}}));
                       return;
                     }
                     try {
                       std::rethrow_exception(error);
                     } catch (const std::exception& e) {
                       answerError(e.what());
                     } catch (...) {
                       answerError("solver failed");
                     }
                   });
    } catch (const SolverRequestError& e) {
      answerError(e.what());
    }
  });
  registry.add("solverCancel", action([s](const Json&) { s->solverCancel(); }));

  // Scenario Manager: the form and the summary box as typed; their checks answer {"error"}.
  std::shared_ptr<Clock> clock = makeSystemClock();
  std::shared_ptr<Random> random = makeSystemRandom();
  registry.add("addScenario", [s, clock, random](const Json& p) {
    ScenarioForm form;
    form.name = optionalText(p, "name", "");
    form.description = optionalText(p, "description", "");
    form.resultCells = optionalText(p, "resultCells", "");
    const Json& rows = member(p, "rows");
    if (!rows.is_null() && (!rows.is_array() || rows.size() > kMaxScenarioCells)) bad("rows", "a list of rows");
    if (rows.is_array())
      for (const Json& row : rows) form.rows.push_back({optionalText(row, "cell", ""), optionalText(row, "value", "")});
    ScenarioFormCheck check = checkScenarioForm(form);
    if (check.error) return MethodResult::success(Json{{"error", *check.error}});
    const std::string editId = optionalText(p, "editId", "");
    const double now = clock->nowMs();
    Json record = Json{{"id", makeScenarioId(now, [&] { return random->next(); })}};
    record.update(check.record);
    record["createdAt"] = now;
    if (!editId.empty()) {
      // An edited scenario keeps its id and creation time and moves to the end of the list.
      for (const Json& old : s->state().scenarios) {
        if (!old.is_object() || old.value("id", Json()) != editId) continue;
        record["id"] = editId;
        if (old.contains("createdAt") && old.at("createdAt").is_number()) record["createdAt"] = old.at("createdAt");
        if (old.contains("sheetId")) record["sheetId"] = old.at("sheetId");
      }
      s->removeScenario(editId);
    }
    if (!record.contains("sheetId")) record["sheetId"] = s->state().activeSheet()->id;
    if (s->state().scenarios.size() >= kMaxScenarios) return MethodResult::success(Json{{"error", "Too many scenarios"}});
    s->addScenario(record);
    return MethodResult::success(Json{{"ok", true}, {"id", record["id"]}});
  });
  registry.add("removeScenario", [s](const Json& p) {
    s->removeScenario(text(p, "id"));
    return MethodResult::success(Json{{"ok", true}});
  });
  registry.add("applyScenario", [s](const Json& p) {
    if (auto refused = s->applyScenario(text(p, "id")))
      return MethodResult::success(Json{{"ok", false}, {"error", *refused}});
    return MethodResult::success(Json{{"ok", true}});
  });
  registry.add("runScenarioSummary", [s](const Json& p) {
    ScenarioSummaryCells cells = checkScenarioSummary(optionalText(p, "resultCells", ""), s->state().scenarios);
    if (cells.error) return MethodResult::success(Json{{"error", *cells.error}});
    Json results = s->runScenarioSummary(cells.cells)["results"];
    return MethodResult::success(
        Json{{"results", results}, {"table", scenarioSummaryTable(cells.cells, s->state().scenarios, results)}});
  });
  // Pivot dialog: the fields it offers, and creating the pivot from its choices ({"error"} past the limits).
  registry.add("pivotFieldCatalog", [s](const Json&) { return MethodResult::success(s->pivotFieldCatalog()); });
  registry.add("createPivotTable", [s](const Json& p) {
    WorkbookStore::PivotOutcome outcome = s->createPivotTable(p);
    if (outcome.error) return MethodResult::success(Json{{"error", *outcome.error}});
    return MethodResult::success(Json{{"ok", true}});
  });
  registry.add("insertDataTable", [s](const Json& p) {
    std::optional<DataTableResult> result = dataTableResultFromJson(member(p, "result"));
    if (!result) bad("result", "a computed data table");
    std::optional<std::string> refused = s->insertDataTable(*result, optionalText(p, "inputCell1", ""),
                                                            optionalText(p, "inputCell2", ""),
                                                            optionalText(p, "formulaCell", ""));
    if (refused) return MethodResult::success(Json{{"ok", false}, {"error", *refused}});
    return MethodResult::success(Json{{"ok", true}});
  });
}

}  // namespace vg
