#include "core/collab/macro_methods.h"

#include <algorithm>
#include <stdexcept>

#include "core/app/app_state.h"
#include "core/app/dialog_service.h"
#include "core/app/file_service.h"
#include "core/collab/macro_library.h"
#include "core/collab/macro_script.h"
#include "core/store/workbook_store.h"
#include "core/support/js_number.h"
#include "core/support/scheduler.h"
#include "core/support/utf.h"

namespace vg {

struct MacroService::RunEntry {
  std::shared_ptr<MacroPlayback> playback = std::make_shared<MacroPlayback>();
  size_t sent = 0;  // log lines already published
  bool running = true;
  bool changed = false;
};

namespace {

const Json& member(const Json& params, const char* name) {
  static const Json kNull;
  if (!params.is_object()) return kNull;
  auto it = params.find(name);
  return it == params.end() ? kNull : *it;
}

std::string text(const Json& params, const char* name) {
  const Json& v = member(params, name);
  if (!v.is_string()) throw std::invalid_argument(std::string(name) + " must be a text");
  return v.get<std::string>();
}

std::string trimmed(std::string_view s) { return std::string(js::trimJs(s)); }

// A speed of the menu, by its multiplier.
double multiplierOf(const Json& params) {
  const Json& v = member(params, "multiplier");
  if (v.is_number()) {
    const double m = v.get<double>();
    for (const PlaybackSpeed& speed : kPlaybackSpeeds) {
      if (speed.multiplier == m) return m;
    }
  }
  throw std::invalid_argument("multiplier must be one of 0, 5, 2, 1, 0.5, 0.25");
}

std::string checkedName(const Json& params) {
  std::string name = trimmed(text(params, "name"));
  if (utf::length16(name) > kMaxMacroNameLength)
    throw std::invalid_argument("name must be at most 1024 characters");
  return name;
}

Json* findMacro(Json& library, const std::string& id) {
  for (Json& entry : library) {
    if (isMacroRecord(entry) && entry["id"].get_ref<const std::string&>() == id) return &entry;
  }
  return nullptr;
}

Json summaries(const Json& steps) {
  Json out = Json::array();
  if (!steps.is_array()) return out;
  for (const Json& step : steps) out.push_back(describeMacroStep(step));
  return out;
}

// What the dialog lists of one macro.
Json listEntry(const Json& macro) {
  Json out = Json::object();
  out["id"] = macro["id"];
  out["name"] = macro["name"];
  const Json& description = member(macro, "description");
  out["description"] = description.is_string() ? description : Json("");
  out["stepCount"] = macro["steps"].size();
  out["createdAt"] = member(macro, "createdAt");
  return out;
}

MethodResult okWith(const std::string& saveError) {
  Json out = Json{{"ok", true}};
  if (!saveError.empty()) out["saveError"] = saveError;
  return MethodResult::success(std::move(out));
}

}  // namespace

void installMacroRecorder(WorkbookStore& store, AppState& app, MacroIds& ids,
                          std::function<void()> recorded) {
  store.setMacroRecorder(
      [&app, &ids, recorded = std::move(recorded)](std::string_view action, const Json& params) {
        if (!app.macroRecording()) return;
        app.recordMacroStep(makeStep(ids.recordedStepId(), action, params, ids.now()));
        if (recorded) recorded();
      },
      [&app] { return app.macroRecording(); });
}

MacroService::MacroService(Services services, const Clock& clock, Random& random)
    : s_(std::move(services)), ids_(clock, random) {}

MacroService::~MacroService() { *alive_ = false; }

void MacroService::installRecorder() {
  auto alive = alive_;
  installMacroRecorder(s_.store, s_.app, ids_, [this, alive] {
    if (*alive) recordingChanged();
  });
}

Json& MacroService::library() { return s_.storage ? macroLibraryIn(*s_.storage) : unstoredLibrary_; }

std::string MacroService::save() {
  std::string failure = s_.storage ? saveMacroLibrary(*s_.storage) : "no storage";
  if (!failure.empty() && s_.log) s_.log("Library not saved: " + failure);
  return failure;
}

void MacroService::runChanged(int64_t runId) {
  if (auto it = runs_.find(runId); it != runs_.end()) it->second->changed = true;
  if (flushPosted_) return;
  flushPosted_ = true;
  auto alive = alive_;
  s_.scheduler.post([this, alive] {
    if (*alive) flush();
  });
}

void MacroService::recordingChanged() {
  recordingDirty_ = true;
  runChanged(0);
}

Json MacroService::runRecord(RunEntry& run) {
  Json lines = Json::array();
  const auto& log = run.playback->log;
  for (size_t i = run.sent; i < log.size(); ++i) lines.push_back(log[i]);
  run.sent = log.size();
  return Json{{"lines", std::move(lines)},
              {"current", run.playback->current},
              {"paused", run.playback->paused},
              {"running", run.running}};
}

void MacroService::flush() {
  flushPosted_ = false;
  for (auto it = runs_.begin(); it != runs_.end();) {
    RunEntry& run = *it->second;
    if (run.changed) {
      run.changed = false;
      Json record = runRecord(run);
      record["runId"] = it->first;
      s_.events.publish(kMacroRunEvent, record);
    }
    it = run.running ? std::next(it) : runs_.erase(it);
  }
  if (recordingDirty_) {
    recordingDirty_ = false;
    s_.events.publish(kMacroRecordingEvent,
                      Json{{"recording", s_.app.macroRecording()}, {"count", s_.app.macroSteps().size()}});
  }
}

int64_t MacroService::startRun(std::shared_ptr<const Json> steps, double multiplier, bool fromOutside,
                               std::string firstLine, std::function<void(RunEntry& run)> finished) {
  const int64_t id = nextRunId_++;
  auto run = std::make_shared<RunEntry>();
  run->playback->log.push_back(std::move(firstLine));
  run->playback->current = 0;
  runs_[id] = run;
  auto alive = alive_;
  AppState* app = &s_.app;
  MacroPlayerContext context{s_.store, s_.scheduler, [app] { app->setDirty(true); },
                             fromOutside ? s_.trust : nullptr,
                             [this, alive, id] {
                               if (*alive) runChanged(id);
                             }};
  playMacroSteps(std::move(context), std::move(steps), multiplier, run->playback,
                 [this, alive, id, run, finished = std::move(finished)](std::optional<std::string> failure) {
                   if (!*alive) return;
                   if (failure) {
                     run->playback->log.push_back("Error: " + *failure);
                   } else {
                     finished(*run);
                   }
                   run->running = false;
                   run->playback->current = -1;
                   runChanged(id);
                 });
  return id;
}

void MacroService::installMethods(MethodRegistry& registry) {
  registry.add("getMacroLibrary", [this](const Json&) {
    Json macros = Json::array();
    for (const Json& entry : library()) {
      if (isMacroRecord(entry)) macros.push_back(listEntry(entry));
    }
    return MethodResult::success(Json{{"macros", std::move(macros)}});
  });
  registry.add("getMacroSteps", [this](const Json& p) {
    Json& library = this->library();
    const Json* macro = findMacro(library, text(p, "id"));
    return MethodResult::success(Json{{"steps", macro ? summaries((*macro)["steps"]) : Json::array()}});
  });
  registry.add("getMacroRecording", [this](const Json&) {
    const bool consumed = s_.app.macroStepsConsumed();
    return MethodResult::success(Json{{"recording", s_.app.macroRecording()},
                                      {"consumed", consumed},
                                      {"steps", consumed ? Json::array() : summaries(s_.app.macroSteps())}});
  });
  registry.add("startMacroRecording", [this](const Json&) {
    s_.app.startMacroRecording();
    recordingChanged();
    return MethodResult::success();
  });
  registry.add("stopMacroRecording", [this](const Json&) {
    Json steps = summaries(s_.app.stopMacroRecording());
    recordingChanged();
    return MethodResult::success(Json{{"steps", std::move(steps)}});
  });
  registry.add("saveRecordedMacro", [this](const Json& p) {
    const std::string name = checkedName(p);
    const std::string description = trimmed(text(p, "description"));
    const Json& steps = s_.app.macroSteps();
    if (name.empty()) return MethodResult::failure("Macro name is empty");
    if (s_.app.macroRecording() || s_.app.macroStepsConsumed() || steps.empty())
      return MethodResult::failure("No recorded steps to save");
    Json& library = this->library();
    library.push_back(makeMacro(ids_, name, steps, description));
    s_.app.consumeMacroSteps();
    recordingChanged();
    return okWith(save());
  });
  registry.add("discardRecordedMacro", [this](const Json&) {
    s_.app.consumeMacroSteps();
    recordingChanged();
    return MethodResult::success();
  });
  registry.add("renameMacro", [this](const Json& p) {
    const std::string id = text(p, "id");
    const std::string name = checkedName(p);
    if (name.empty()) return MethodResult::success(Json{{"ok", false}});
    Json& library = this->library();
    Json* macro = findMacro(library, id);
    if (!macro) return MethodResult::success(Json{{"ok", false}});
    (*macro)["name"] = name;
    (*macro)["updatedAt"] = ids_.now();
    return okWith(save());
  });
  registry.add("duplicateMacro", [this](const Json& p) {
    Json& library = this->library();
    const Json* macro = findMacro(library, text(p, "id"));
    if (!macro) return MethodResult::success(Json{{"ok", false}});
    const Json& description = member(*macro, "description");
    Json copy = makeMacro(ids_, (*macro)["name"].get<std::string>() + " (Copy)", (*macro)["steps"],
                          description.is_string() ? description.get<std::string>() : std::string());
    // An imported macro's copy is still from outside.
    if (member(*macro, "origin") == "import") copy["origin"] = "import";
    library.push_back(std::move(copy));
    return okWith(save());
  });
  registry.add("deleteMacro", [this](const Json& p) {
    const std::string id = text(p, "id");
    Json& library = this->library();
    Json kept = Json::array();
    for (Json& entry : library) {
      if (!(isMacroRecord(entry) && entry["id"].get_ref<const std::string&>() == id))
        kept.push_back(std::move(entry));
    }
    library = std::move(kept);
    return okWith(save());
  });
  registry.add("removeMacroStep", [this](const Json& p) {
    const std::string id = text(p, "id");
    const Json& index = member(p, "index");
    Json& library = this->library();
    Json* macro = findMacro(library, id);
    Json& steps = macro ? (*macro)["steps"] : library;
    if (!macro || !index.is_number_integer() || index.get<int64_t>() < 0 ||
        index.get<int64_t>() >= static_cast<int64_t>(steps.size()))
      return MethodResult::success(Json{{"ok", false}});
    steps.erase(steps.begin() + index.get<int64_t>());
    (*macro)["updatedAt"] = ids_.now();
    return okWith(save());
  });
  registry.add("macroScript", [this](const Json& p) {
    Json& library = this->library();
    const Json* macro = findMacro(library, text(p, "id"));
    if (!macro) return MethodResult::failure("Macro not found");
    return MethodResult::success(Json{{"script", macroToScript(*macro)}});
  });
  registry.add("importMacros", [this](const Json& p) {
    const std::string fileText = text(p, "text");
    MacroImport imported = importMacroFile(fileText, ids_);
    if (!imported.error.empty())
      return MethodResult::success(Json{{"log", "Import failed: " + imported.error}});
    Json& library = this->library();
    for (Json& macro : imported.macros) library.push_back(macro);
    std::string line = imported.single
                           ? "Imported macro: \"" + imported.macros[0]["name"].get<std::string>() + "\""
                           : "Imported " + std::to_string(imported.macros.size()) + " macros";
    Json out = Json{{"log", std::move(line)}};
    if (std::string failure = save(); !failure.empty()) out["saveError"] = failure;
    return MethodResult::success(std::move(out));
  });
  auto exportText = [this](std::string fileName, std::string contents, MethodReply reply) {
    auto alive = alive_;
    s_.dialogs.showSave(
        {FileFilter{"JSON", {"json"}}}, fileName,
        [this, alive, contents = std::move(contents), reply](std::optional<std::string> path) {
          if (!*alive) return;
          if (!path) {
            reply(MethodResult::success(Json{{"ok", false}, {"cancelled", true}}));
            return;
          }
          FileService* files = &s_.files;
          s_.scheduler.offload(
              [files, path = *path, contents]() -> std::string {
                try {
                  return files->writeText(path, contents);
                } catch (const std::exception& e) {
                  return e.what();
                }
              },
              [reply](std::string error) {
                if (error.empty())
                  reply(MethodResult::success(Json{{"ok", true}}));
                else
                  reply(MethodResult::success(Json{{"ok", false}, {"error", error}}));
              });
        });
  };
  registry.addAsync("exportMacro", [this, exportText](const Json& p, MethodReply reply) {
    Json& library = this->library();
    const Json* macro = findMacro(library, text(p, "id"));
    if (!macro) {
      reply(MethodResult::failure("Macro not found"));
      return;
    }
    exportText(macroFileName((*macro)["name"].get_ref<const std::string&>()), exportMacroJson(*macro), reply);
  });
  registry.addAsync("exportMacroLibrary", [this, exportText](const Json&, MethodReply reply) {
    exportText(std::string(kMacroLibraryFileName), exportMacroLibrary(library()), reply);
  });

  registry.add("runMacro", [this](const Json& p) {
    const std::string id = text(p, "id");
    const double multiplier = multiplierOf(p);
    Json& library = this->library();
    const Json* macro = findMacro(library, id);
    if (!macro) return MethodResult::failure("Macro not found");
    auto steps = std::make_shared<const Json>((*macro)["steps"]);
    std::string first = "Running \"" + (*macro)["name"].get<std::string>() + "\" (" +
                        std::to_string(steps->size()) + " steps)...";
    const bool imported = member(*macro, "origin") == "import";
    const int64_t runId = startRun(steps, multiplier, imported, std::move(first), [this, id](RunEntry& run) {
      run.playback->log.push_back(run.playback->aborted ? "Aborted." : "Completed successfully.");
      // The library as it stands now: the dialog may have changed it while the run went on.
      Json& now = this->library();
      if (Json* entry = findMacro(now, id)) {
        (*entry)["updatedAt"] = ids_.now();
        if (std::string failure = save(); !failure.empty())
          run.playback->log.push_back("Library not saved: " + failure);
      }
    });
    Json record = runRecord(*runs_[runId]);
    record["runId"] = runId;
    return MethodResult::success(std::move(record));
  });
  registry.add("runMacroScript", [this](const Json& p) {
    const std::string script = text(p, "script");
    const double multiplier = multiplierOf(p);
    if (script.size() > kMaxMacroScriptBytes) return MethodResult::failure("The script is larger than 1 MiB");
    auto steps = std::make_shared<const Json>(parseMacroScript(script, ids_));
    if (steps->empty()) return MethodResult::success(Json{{"runId", nullptr}});
    const int64_t runId = startRun(
        steps, multiplier, true, "Running script (" + std::to_string(steps->size()) + " steps)...",
        [](RunEntry& run) { run.playback->log.push_back(run.playback->aborted ? "Aborted." : "Done."); });
    Json record = runRecord(*runs_[runId]);
    record["runId"] = runId;
    return MethodResult::success(std::move(record));
  });
  auto runOf = [this](const Json& p) -> RunEntry* {
    const Json& id = member(p, "runId");
    if (!id.is_number_integer()) return nullptr;
    auto it = runs_.find(id.get<int64_t>());
    return it == runs_.end() ? nullptr : it->second.get();
  };
  registry.add("pauseMacroRun", [this, runOf](const Json& p) {
    if (RunEntry* run = runOf(p); run && run->running) {
      run->playback->paused = !run->playback->paused;
      runChanged(p["runId"].get<int64_t>());
    }
    return MethodResult::success();
  });
  registry.add("abortMacroRun", [this, runOf](const Json& p) {
    if (RunEntry* run = runOf(p); run && run->running) {
      run->playback->aborted = true;
      run->playback->paused = false;
      runChanged(p["runId"].get<int64_t>());
    }
    return MethodResult::success();
  });
}

}  // namespace vg
