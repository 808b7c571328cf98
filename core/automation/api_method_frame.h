// The frame every automation method over the workbook runs in, shared by the files that add them:
// readers for the untrusted parameter record (each checks and bounds its member before any action runs,
// and fails with "<name> must be ..." otherwise), and the Installer, which registers a method so that
// - a store action refused by sheet protection answers the protection message instead of a result;
// - the workbook is marked modified after the action always (Dirty::kAlways), when what a saved file
//   keeps changed (Dirty::kOnChange), or never (Dirty::kNever; a method may then mark it itself).
//
// Threads: core thread only, like the store.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "core/app/app_state.h"
#include "core/store/workbook_store.h"
#include "core/support/method_registry.h"

namespace vg::api {

// The largest row or column index, and so the largest count that can start at index 0.
inline constexpr int64_t kMaxIndex = 2'147'483'647;

// A failure the client sees as a type error rather than a plain error.
struct TypeFault : std::runtime_error {
  explicit TypeFault(const std::string& message);
};

// Throws the plain failure "<name> must be <what>".
[[noreturn]] void bad(std::string_view name, std::string_view what);

// The member `name` of `params`, or null when it is absent or `params` is no object.
const Json& member(const Json& params, const char* name);

// A whole number (integer or integral double within +-9e15), else nothing.
std::optional<int64_t> integerOf(const Json& v);

// A row, column or position from 0 to the largest index.
int32_t index(const Json& params, const char* name);

// A count of rows or columns starting at `start`: 1 when absent, and never past the last index.
int32_t countFrom(const Json& params, int32_t start);

std::string text(const Json& params, const char* name);

// A finite number.
double finiteNumber(const Json& params, const char* name);

// A list of at most 1,000,000 indexes; a member that is not a list is a type fault.
std::vector<int32_t> indexList(const Json& params, const char* name);

// {row, col} with two indexes.
CellAddress addressOf(const Json& v, const char* name);

// A cell value as JSON: number, boolean, text, or null for none.
Json valueJson(const CellValue& v);
// The same value written as JSON text at the end of `out` (a non-finite number as null).
void appendValueJson(std::string& out, const CellValue& v);

inline constexpr std::string_view kStoppedText =
    "the request was stopped before its end (its caller left or its wait passed); nothing was changed";

// {"ok": true}
Json ok();

// When a method marks the workbook modified.
enum class Dirty {
  kNever,     // reads, view state, and methods that mark it themselves
  kOnChange,  // when what a saved file keeps of the sheets changed
  kAlways,    // after the action, even when it changed nothing
};

// Finishes an asynchronous method: called once, on the core thread, with the method's answer.
using ApiDone = std::function<void(MethodResult result)>;

class Installer {
 public:
  Installer(MethodRegistry& registry, WorkbookStore& store, AppState& app)
      : registry_(registry), store_(store), app_(app) {}

  WorkbookStore& store() { return store_; }
  AppState& app() { return app_; }
  MethodRegistry& registry() { return registry_; }

  void read(std::string_view name, std::function<Json(const Json&)> body) {
    add(name, Dirty::kNever, std::move(body));
  }

  void add(std::string_view name, Dirty dirty, std::function<Json(const Json&)> body);

  // The same for a cell edit whose recalculation may run long: when the request's stop is due while it
  // recalculates (its caller left or its wait passed, or it gives way to the work queued behind it), it
  // stops and the workbook is as before it (WorkbookStore::runStoppable); the answer is then kStoppedText,
  // which nobody waits for (a request that gave way is run again and answered then).
  void addStoppable(std::string_view name, Dirty dirty, std::function<Json(const Json&)> body);

  // A read whose answer `body` writes as JSON text itself (large answers: no JSON value per element on
  // the way). The text must be what writing the value as JSON would give, non-finite numbers as null.
  void readText(std::string_view name, std::function<std::string(const Json&)> body);

  // A method whose answer comes later: `body` checks the parameters, starts the work and hands `done` to
  // whatever finishes it. A failure thrown by `body`, or a protection refusal while it runs, answers at
  // once and a later `done` is ignored. Only kNever and kAlways apply (kAlways marks on an ok answer):
  // what changed between the start and the answer is not this method's alone.
  void addAsync(std::string_view name, Dirty dirty, std::function<void(const Json&, ApiDone)> body);

 private:
  void addMethod(std::string_view name, Dirty dirty, std::function<Json(const Json&)> body, bool stoppable);

  MethodRegistry& registry_;
  WorkbookStore& store_;
  AppState& app_;
};

// The active sheet (the store always has one).
const Sheet& activeSheet(const WorkbookStore& store);

// The method families, each in its own file.
// Cells and ranges read, selection, sheet visibility, formatting, sizes, print settings, the clipboard
// variants and the undo state.
void installCellAndFormatMethods(Installer& in);
// Goal seek.
void installAnalysisMethods(Installer& in);
// Each cell's comment, link and image.
void installCellNoteMethods(Installer& in);
// Sorting, filter, duplicates, subtotals, text to columns, find and replace.
void installDataToolApiMethods(Installer& in);
// The active sheet's charts.
void installChartMethods(Installer& in);
// The active sheet's validation rules.
void installRuleMethods(Installer& in);
// The active sheet's conditional formats.
void installConditionalFormatMethods(Installer& in);
// Macro recording and replay, and the track-changes answers.
void installMacroApiMethods(Installer& in);

}  // namespace vg::api
