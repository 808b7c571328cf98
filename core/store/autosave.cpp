#include "core/store/autosave.h"

#include <memory>

#include "core/model/workbook_file.h"
#include "core/model/workbook_file_pieces.h"
#include "core/store/workbook_store.h"
#include "core/support/clock.h"
#include "core/support/local_storage.h"

namespace vg {

WorkbookData autosaveSnapshot(const WorkbookStore& store, int64_t missingIndex) {
  const WorkbookState& s = store.state();
  WorkbookData data;
  data.sheets = s.sheets;
  data.styles = s.styles;
  data.activeSheetIndex = missingIndex;
  for (size_t i = 0; i < s.sheets.size(); ++i) {
    if (s.sheets[i].id == s.activeSheetId) data.activeSheetIndex = static_cast<int64_t>(i);
  }
  data.pivotConfigs = s.pivotConfigs;
  data.slicers = s.slicers;
  data.scenarios = s.scenarios;
  return data;
}

Json makeRecoveryDraft(std::string json, double timestampMs, std::string fileName) {
  Json draft = Json::object();
  draft["json"] = std::move(json);
  draft["timestamp"] = timestampMs;
  draft["fileName"] = std::move(fileName);
  return draft;
}

std::optional<Json> loadRecoveryDraft(const LocalStorage& storage) {
  std::optional<std::string> text = storage.getItem(kRecoveryKey);
  if (!text) return std::nullopt;
  JsonParseResult parsed = parseJson(*text);
  if (!parsed.value || !parsed.value->is_object()) return std::nullopt;
  return std::move(*parsed.value);
}

bool isUsableDraft(const Json& draft) {
  if (!draft.is_object()) return false;
  auto json = draft.find("json");
  auto timestamp = draft.find("timestamp");
  return json != draft.end() && json->is_string() && !json->get_ref<const std::string&>().empty() &&
         timestamp != draft.end() && timestamp->is_number() && timestamp->get<double>() != 0;
}

WorkbookAutosave::WorkbookAutosave(WorkbookStore& store, LocalStorage& storage, Scheduler& scheduler,
                                   const Clock& clock)
    : store_(store),
      storage_(storage),
      scheduler_(scheduler),
      clock_(clock),
      autosaveTimer_(scheduler),
      recoveryTimer_(scheduler) {}

WorkbookAutosave::~WorkbookAutosave() {
  if (subscription_ != 0) store_.unsubscribe(subscription_);
}

void WorkbookAutosave::watch() {
  if (subscription_ != 0) return;
  subscription_ = store_.subscribe([this](const WorkbookState&, const StoreChange& change) {
    // Pivots, slicers, scenarios, the selection or the active sheet alone change neither copy's need.
    if (change.has(kFieldSheets) || change.has(kFieldStyles)) scheduleAutosave();
  });
}

void WorkbookAutosave::scheduleAutosave() {
  autosaveTimer_.start(kAutosaveDelayMs, [this] { writeCopy(kAutosaveKey, false); });
  recoveryTimer_.start(kRecoveryDelayMs, [this] { writeCopy(kRecoveryKey, true); });
}

void WorkbookAutosave::setRecoveryFileNameProvider(std::function<std::string()> provider) {
  fileNameProvider_ = std::move(provider);
}

void WorkbookAutosave::flushPending(std::function<void()> done) {
  if (!autosaveTimer_.pending()) {
    if (done) done();
    return;
  }
  autosaveTimer_.stop();
  writeCopy(kAutosaveKey, false, std::move(done));
}

void WorkbookAutosave::writeCopy(std::string_view key, bool asDraft, std::function<void()> written) {
  std::string fileName = "Untitled";
  if (asDraft && fileNameProvider_) {
    std::string given = fileNameProvider_();
    if (!given.empty()) fileName = std::move(given);
  }
  const double now = clock_.nowMs();
  // The copy is what the core thread pays; text and file are made on a worker. The copy's cell maps
  // share their storage with the store's until either changes, so taking it is cheap. It is let go on the
  // core thread once written: from then on the store's edits no longer copy what they change, and the
  // release never overlaps a core task that still reads the storage it shared.
  auto copy = std::make_shared<const WorkbookData>(autosaveSnapshot(store_));
  const WorkbookData* snapshot = copy.get();
  scheduler_.offload(
      [snapshot, asDraft, now, fileName = std::move(fileName)]() -> std::optional<std::string> {
        try {
          std::string text = serializeWorkbook(*snapshot);
          if (!asDraft) return text;
          return stringify(makeRecoveryDraft(std::move(text), now, fileName));
        } catch (const std::exception&) {
          return std::nullopt;  // the previous copy stays
        }
      },
      [this, key = std::string(key), written = std::move(written),
       copy = std::move(copy)](std::optional<std::string> text) mutable {
        copy.reset();
        if (!text) {
          if (written) written();
          return;
        }
        LocalStorage::Done onWritten;
        if (written) onWritten = [written](const std::string&) { written(); };
        storage_.setItem(key, std::move(*text), std::move(onWritten));
      });
}

bool WorkbookAutosave::restore() {
  try {
    // Parsed as it is read, as a file is opened: the text is never held whole.
    std::unique_ptr<TextPieces> text = storage_.getItemPieces(kAutosaveKey);
    if (!text) return false;
    WorkbookParseResult parsed = parseWorkbook(*text);
    text.reset();
    if (!parsed.contents || parsed.contents->sheets.empty()) return false;
    store_.loadSheets(std::move(*parsed.contents), LoadOptions{LoadTrust::kExternal});
    return true;
  } catch (const std::exception&) {
    return false;  // the store keeps its empty sheet
  }
}

void WorkbookAutosave::clearAutosave() { storage_.removeItem(kAutosaveKey); }

void WorkbookAutosave::clearRecoveryDraft() { storage_.removeItem(kRecoveryKey); }

void WorkbookAutosave::dropRecoveryDraft() {
  recoveryTimer_.stop();
  clearRecoveryDraft();
}

void startWorkbookModule(WorkbookAutosave& autosave, const std::function<void()>& installResolvers) {
  if (installResolvers) installResolvers();
  autosave.restore();
  autosave.watch();
}

}  // namespace vg
