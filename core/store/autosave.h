// Unsaved work that survives a crash or a closed window: the autosaved workbook, written 2,000 ms after
// the last change of the sheets or the style table and put back into the store when the program starts,
// and the recovery draft, written 2,500 ms after it and offered at the next start. A steady stream of
// edits postpones both. Each timer takes a copy of the workbook on the core thread and serialises and
// writes it on the worker pool, so a large workbook never holds up typing. The copy's cell maps share
// their storage with the store's (see ordered_cell_map.h): taking it costs the sheets' indexes, not their
// cells, and an edit made while it is being written copies only the chunk of a sheet it changes.
//
// Also the start-up of the workbook module (`startWorkbookModule`) and the storage helpers of both
// copies. Storage failures are ignored everywhere here: the previous copy stays.
//
// Threads: the core thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "core/support/json.h"
#include "core/support/scheduler.h"

namespace vg {

class Clock;
class LocalStorage;
class WorkbookStore;
struct WorkbookData;

inline constexpr std::string_view kAutosaveKey = "vellumgrid-workbook";
inline constexpr std::string_view kRecoveryKey = "vellumgrid-recovery";
inline constexpr double kAutosaveDelayMs = 2000;
inline constexpr double kRecoveryDelayMs = 2500;

// The workbook as the timers write it: sheets, styles, the active sheet's position (`missingIndex`, 0 for
// the timers and saves, when it is not found), pivots, slicers and scenarios; no import queries.
WorkbookData autosaveSnapshot(const WorkbookStore& store, int64_t missingIndex = 0);

// The recovery draft as stored: {json, timestamp, fileName}.
Json makeRecoveryDraft(std::string json, double timestampMs, std::string fileName);
// The stored draft, or nothing (also for a text that does not parse or is not a record).
std::optional<Json> loadRecoveryDraft(const LocalStorage& storage);
// A draft counts only with a non-empty `json` and a `timestamp` that is not 0.
bool isUsableDraft(const Json& draft);

class WorkbookAutosave {
 public:
  WorkbookAutosave(WorkbookStore& store, LocalStorage& storage, Scheduler& scheduler, const Clock& clock);
  ~WorkbookAutosave();
  WorkbookAutosave(const WorkbookAutosave&) = delete;
  WorkbookAutosave& operator=(const WorkbookAutosave&) = delete;

  // From now on every change of the sheets or the style table (re)starts both timers.
  void watch();
  // (Re)starts both timers.
  void scheduleAutosave();
  // The name the draft carries ("Untitled" without a provider or when it gives none). A later call
  // replaces the provider.
  void setRecoveryFileNameProvider(std::function<std::string()> provider);

  // Puts the autosaved workbook back into the store: parsed, recalculated and loaded with its external
  // content blocked. A missing, unreadable or empty copy leaves the store as it is. Answers whether a
  // workbook was restored.
  bool restore();

  // Writes the autosaved workbook now when its timer is still waiting (the program is about to restart);
  // `done` runs on the core thread once that write is over, or at once when nothing was waiting.
  void flushPending(std::function<void()> done);

  void clearAutosave();
  void clearRecoveryDraft();
  // Removes the draft and drops a draft write still waiting for its time: the workbook was just saved
  // as it is, so there is nothing to recover.
  void dropRecoveryDraft();

 private:
  // Copies the workbook now and stores its text under `key` once serialised off the core thread.
  void writeCopy(std::string_view key, bool asDraft, std::function<void()> written = {});

  WorkbookStore& store_;
  LocalStorage& storage_;
  Scheduler& scheduler_;
  const Clock& clock_;
  ScheduledTimer autosaveTimer_;
  ScheduledTimer recoveryTimer_;
  std::function<std::string()> fileNameProvider_;
  uint64_t subscription_ = 0;
};

// The workbook module's start, in its order: the engine bindings (installed by the store when it was
// made), then `installResolvers` (the external-content resolvers), then the restore of the autosaved
// workbook, then the autosave subscription. The restore comes after the bindings so that its
// recalculation sees them, and before the subscription so that merely restoring writes no new draft.
void startWorkbookModule(WorkbookAutosave& autosave, const std::function<void()>& installResolvers);

}  // namespace vg
