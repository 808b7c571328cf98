// The automation methods of macros and track changes: start_macro_recording, stop_macro_recording,
// run_macro, and the four track_changes: answers of a feature the program does not have.
//
// run_macro plays each step to its end before the next: the actions the macro player knows run through
// its executor, any other name is called as the automation method it names. Every step runs even after
// one failed; the answer names the first failure. Steps that are not records with a text action refuse
// the whole request before any of them runs.
#include <memory>

#include "core/automation/api_dispatcher.h"
#include "core/automation/api_method_frame.h"
#include "core/collab/macro_player.h"
#include "core/model/sheet_protection.h"
#include "core/support/request_stop.h"

namespace vg::api {
namespace {

constexpr std::string_view kTrackChangesMissing = "Track changes not yet implemented";

Json notImplemented() { return Json{{"ok", false}, {"error", kTrackChangesMissing}}; }

// A failure text as the client got it, without the "Error: " every plain failure carries.
std::string plainText(std::string text) {
  constexpr std::string_view kPrefix = "Error: ";
  if (text.starts_with(kPrefix)) text.erase(0, kPrefix.size());
  return text;
}

// One run_macro request: plays its steps in order, each finished before the next.
class ApiMacroRun : public std::enable_shared_from_this<ApiMacroRun> {
 public:
  ApiMacroRun(Json steps, WorkbookStore& store, AppState& app, const MethodRegistry& registry, ApiDone done)
      : steps_(std::move(steps)), store_(store), app_(app), registry_(registry), done_(std::move(done)) {}

  // Runs steps until one waits for its answer. A step that answers at once does not nest another call,
  // so a long list cannot deepen the stack.
  void resume() {
    if (running_) {
      resumed_ = true;
      return;
    }
    running_ = true;
    do {
      resumed_ = false;
      while (index_ < steps_.size()) {
        if (!playStep(index_++)) {
          running_ = false;  // waits for its answer, which calls resume
          return;
        }
      }
    } while (resumed_);
    running_ = false;
    if (done_) {
      auto done = std::move(done_);
      done_ = nullptr;
      done(MethodResult::success(firstError_.empty() ? ok() : Json{{"ok", false}, {"error", firstError_}}));
    }
  }

 private:
  void fail(size_t i, const std::string& text) {
    if (firstError_.empty()) firstError_ = "Error in step " + std::to_string(i + 1) + ": " + text;
  }

  // False when the step waits for an asynchronous answer.
  bool playStep(size_t i) {
    const Json& step = steps_[i];
    const std::string& action = step["action"].get_ref<const std::string&>();
    const MacroAction* known = findMacroAction(action);
    static const Json kNoParams = Json::object();
    auto it = step.find("params");
    const Json& params = it == step.end() || it->is_null() ? kNoParams : *it;
    if (!params.is_object()) {
      fail(i, "params must be a record");
      return true;
    }
    if (known && known->play) {
      try {
        if (action == "setCellValue") {
          const int32_t row = index(params, "row"), col = index(params, "col");
          if (!canEditCell(activeSheet(store_), row, col))
            throw std::runtime_error(std::string(kProtectedCellMessage));
        }
        if (auto refusal = executeMacroStep(store_, step)) fail(i, *refusal);
        app_.setDirty(true);
      } catch (const std::exception& e) {
        fail(i, e.what());
      }
      return true;
    }
    if (action == "run_macro") {
      fail(i, "run_macro cannot be called from a macro");
      return true;
    }
    auto self = shared_from_this();
    auto answered = std::make_shared<bool>(false);
    // A step runs to its end: stopping one step would put back only that step while the macro went on,
    // and a macro queued again would repeat the steps already done.
    RequestStopScope wholeSteps(nullptr);
    dispatchApiMethod(registry_, action, params, [self, i, answered](MethodResult result) {
      if (!result.ok) self->fail(i, plainText(result.error));
      *answered = true;
      self->resume();
    });
    return *answered;
  }

  Json steps_;
  WorkbookStore& store_;
  AppState& app_;
  const MethodRegistry& registry_;
  ApiDone done_;
  size_t index_ = 0;
  std::string firstError_;
  bool running_ = false;
  bool resumed_ = false;
};

}  // namespace

void installMacroApiMethods(Installer& in) {
  AppState* app = &in.app();
  WorkbookStore* store = &in.store();
  const MethodRegistry* registry = &in.registry();

  in.read("track_changes:toggle", [](const Json&) { return notImplemented(); });
  in.read("track_changes:list", [](const Json&) { return Json::array(); });
  in.read("track_changes:accept", [](const Json&) { return notImplemented(); });
  in.read("track_changes:reject", [](const Json&) { return notImplemented(); });

  in.add("start_macro_recording", Dirty::kNever, [app](const Json&) {
    app->startMacroRecording();
    return ok();
  });
  in.add("stop_macro_recording", Dirty::kNever, [app](const Json&) {
    return Json{{"ok", true}, {"steps", app->stopMacroRecording()}};
  });
  in.addAsync("run_macro", Dirty::kNever, [store, app, registry](const Json& params, ApiDone done) {
    const Json& steps = member(params, "steps");
    if (steps.is_null()) {
      done(MethodResult::success(ok()));
      return;
    }
    constexpr std::string_view kShape = "a list of step records with a text action";
    if (!steps.is_array()) bad("steps", kShape);
    if (steps.size() > kMaxMacroSteps) bad("steps", "a list of at most 100000 steps");
    for (const Json& step : steps) {
      if (!step.is_object()) bad("steps", kShape);
      auto action = step.find("action");
      if (action == step.end() || !action->is_string()) bad("steps", kShape);
    }
    auto run = std::make_shared<ApiMacroRun>(steps, *store, *app, *registry, std::move(done));
    run->resume();
  });
}

}  // namespace vg::api
