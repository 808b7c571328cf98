// The solver on the active sheet. Trial points go into the variable cells through TrialCells and are taken
// out again before every pause, so whatever runs during a pause (the window, the automation API, a timer)
// sees the workbook's own values. After a pause the run goes on only when nothing changed the workbook
// meanwhile; otherwise it is abandoned and leaves the workbook as that other change made it. A feasible,
// uncancelled answer is written as one undo step.
#include <cmath>
#include <limits>

#include "core/analysis/trial_cells.h"
#include "core/model/addressing.h"
#include "core/model/sheet_protection.h"
#include "core/store/cell_edit.h"
#include "core/store/workbook_store.h"
#include "core/support/clock.h"
#include "core/support/js_number.h"

namespace vg {
namespace {

// A cell's number for the search: a formula cell's result or a stored value; a number as it is, a text by
// the number it begins with; anything else (nothing, a truth value, an error) is no number.
double solverNumber(const Cell* cell) {
  constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
  if (!cell) return kNaN;
  const CellValue* v = &cell->value;
  if (cell->hasFormula()) {
    if (!cell->computedValue()) return kNaN;
    v = &*cell->computedValue();
  }
  if (v->isNumber()) return v->number();
  if (v->isText() && !v->isError()) return js::parseFloat(v->text());
  return kNaN;
}

PackedKey resolveCell(const std::string& text, const std::string& label) {
  std::optional<CellAddress> address = parseSolverCellRef(text);
  if (!address) throw SolverRequestError(label + " is not a valid cell reference: " + text);
  return packAddress(*address);
}

std::string indexed(const char* list, size_t i) { return std::string(list) + "[" + std::to_string(i) + "]"; }

// One run's hold on the workbook.
struct SolveRun {
  SolveRun(RecalcEngine& engine, Sheet& sheet, std::span<Sheet> sheets, std::vector<PackedKey> variableKeys)
      : sheet(sheet),
        trial(engine, sheet, sheets, variableKeys, TrialCells::Write::kValue),
        variables(std::move(variableKeys)) {}

  Sheet& sheet;
  TrialCells trial;
  std::vector<PackedKey> variables;
  PackedKey objective = 0;
  std::vector<PackedKey> constraints;
  std::vector<std::string> variableCells;  // as the request names them
  uint64_t sheetsGeneration = 0;
  std::string sheetId;
  uint64_t sheetIdentity = 0;
  std::vector<std::optional<Cell>> atPause;
  bool abandoned = false;
};

}  // namespace

void WorkbookStore::solverRun(SolverRequest request, SolverRunOptions options, SolverRunDone done) {
  if (solver_.inProgress)
    throw SolverRequestError(
        "a solve is already running on this workbook; wait for it to finish or cancel it");
  Sheet& sheet = activeSheetRef();
  const PackedKey objective = resolveCell(request.objective.cell, "objective.cell");
  std::vector<PackedKey> variables;
  for (size_t i = 0; i < request.variables.size(); ++i)
    variables.push_back(resolveCell(request.variables[i].cell, indexed("variables", i) + ".cell"));
  std::vector<PackedKey> constraints;
  for (size_t i = 0; i < request.constraints.size(); ++i)
    constraints.push_back(resolveCell(request.constraints[i].cell, indexed("constraints", i) + ".cell"));
  for (size_t i = 0; i < variables.size(); ++i) {
    if (!canEditCell(sheet, static_cast<int32_t>(keyRow(variables[i])),
                     static_cast<int32_t>(keyCol(variables[i]))))
      throw SolverRequestError(indexed("variables", i) + " cell " + request.variables[i].cell +
                               " cannot be changed: it is locked by sheet protection");
  }

  auto run = std::make_shared<SolveRun>(*recalc_, sheet, sheetSpan(), variables);
  run->objective = objective;
  run->constraints = std::move(constraints);
  for (const SolverVariable& v : request.variables) run->variableCells.push_back(v.cell);
  run->sheetsGeneration = state_.sheetsGeneration;
  run->sheetId = sheet.id;
  run->sheetIdentity = state_.sheetGeneration(sheet.id).identity;

  std::vector<double> start;
  for (PackedKey key : variables) {
    const double v = solverNumber(sheet.cells.find(key));
    start.push_back(std::isfinite(v) ? v : 0);
  }

  SolverEvaluate evaluate = [run](std::span<const double> point) {
    std::vector<CellValue> values(point.begin(), point.end());
    run->trial.set(values);
    SolverEvaluation out{solverNumber(run->trial.cell(run->objective)), {}};
    out.constraints.reserve(run->constraints.size());
    for (PackedKey key : run->constraints) out.constraints.push_back(solverNumber(run->trial.cell(key)));
    return out;
  };
  // Puts the starting records back; when recalculating their dependents fails, the sheet's graph is
  // dropped so the next recalculation rebuilds it.
  auto restore = [this, run] {
    try {
      run->trial.restore();
    } catch (...) {
      recalc_->invalidateDependencyGraph(run->sheetId);
    }
  };

  SolverRuntime runtime = std::move(options.runtime);
  if (!runtime.clock) runtime.clock = &clock_;
  if (!runtime.yieldControl) {
    if (scheduler_) {
      runtime.yieldControl = pauseThrough(*scheduler_);
    } else {
      runtime.yieldControl = [](std::function<void()> resume) { resume(); };
    }
  }
  std::shared_ptr<SolverCancelToken> signal = options.signal;
  if (signal) runtime.signal = signal;
  auto callerBefore = std::move(runtime.beforeYield);
  runtime.beforeYield = [run, restore, callerBefore](const SolverProgress& progress) {
    restore();
    run->atPause.clear();
    for (PackedKey key : run->variables) {
      const Cell* cell = run->sheet.cells.find(key);
      run->atPause.push_back(cell ? std::optional<Cell>(*cell) : std::nullopt);
    }
    if (callerBefore) callerBefore(progress);
  };
  auto callerResume = std::move(runtime.onResume);
  runtime.onResume = [this, run, callerResume](const SolverProgress& progress) {
    auto abandon = [&](const std::string& reason) {
      run->abandoned = true;
      run->trial.release();
      throw std::runtime_error("solverRun: abandoned \u2014 " + reason);
    };
    if (state_.sheetsGeneration != run->sheetsGeneration)
      abandon("the workbook changed while the solve was paused; the newer change was preserved");
    if (state_.activeSheetId != run->sheetId ||
        state_.sheetGeneration(run->sheetId).identity != run->sheetIdentity)
      abandon("the active sheet was replaced while the solve was paused; nothing was written");
    for (size_t i = 0; i < run->variables.size(); ++i) {
      const Cell* cell = run->sheet.cells.find(run->variables[i]);
      const std::optional<Cell>& before = run->atPause[i];
      if (static_cast<bool>(cell) != before.has_value() || (cell && !(*cell == *before)))
        abandon(
            run->variableCells[i] +
            " was changed by something else while the solve was paused; the workbook was left as that change "
            "made it");
    }
    if (callerResume) callerResume(progress);
  };

  solver_.inProgress = true;
  solver_.signal = signal ? signal : runtime.signal;
  SolverDone finish = [this, run, restore, done](SolverResult result, std::exception_ptr error) {
    solver_.inProgress = false;
    solver_.signal.reset();
    if (error) {
      if (!run->abandoned) restore();
      done({}, error);
      return;
    }
    // The final read left the answer's trial values in the cells.
    restore();
    if (result.feasible && !result.cancelled) {
      try {
        UndoEntry entry{"multi-edit", run->sheetId, {}, std::nullopt};
        for (size_t i = 0; i < result.variables.size(); ++i) {
          std::optional<CellAddress> address = parseSolverCellRef(result.variables[i].cell);
          if (!address)
            throw std::runtime_error("solverRun: unresolvable variable cell " + result.variables[i].cell +
                                     " after a feasible solve");
          const PackedKey key = packAddress(*address);
          const Cell* old = run->sheet.cells.find(key);
          std::optional<Cell> before = old ? std::optional<Cell>(*old) : std::nullopt;
          Cell after{CellValue(result.variables[i].value)};
          if (before) keepCellExtras(after, *before);
          entry.changes.push_back({key, std::move(before), after});
          writeCellRecord(run->sheet, key, std::move(after));
        }
        undo_.push(std::move(entry));
        recalc_->recalculateCells(run->sheet, run->variables, sheetSpan());
        publish(kFieldSheets, {run->sheetId});
      } catch (...) {
        done({}, std::current_exception());
        return;
      }
    }
    done(std::move(result), nullptr);
  };
  try {
    runSolverCooperatively(std::move(request), std::move(evaluate), std::move(start), std::move(runtime),
                           std::move(finish));
  } catch (...) {
    // Thrown before the run began (its own request faults): nothing was touched.
    solver_.inProgress = false;
    solver_.signal.reset();
    throw;
  }
}

void WorkbookStore::solverCancel() {
  if (solver_.signal) solver_.signal->aborted = true;
}

}  // namespace vg
