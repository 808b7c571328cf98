// The workbook store: the one owner of the open workbook in memory (sheets, active sheet, selection, edit
// in progress, style table and the workbook-level lists) and of what keeps it computed (the recalculation
// engine with its dependency graphs, the spill tracker, the layout cache) and undoable (the undo manager).
// Every change to the workbook goes through one of its actions, named as the page and the automation API
// call them (setCellValue, commitEdit, loadSheets, ...).
//
// Conventions every action follows:
// - an action reads the state as it is when it runs and, when it is done, publishes: the changed fields
//   are complete, the generation counters of WorkbookState moved, and every subscriber has been told;
// - cell contents change in place and the sheet list is published anew (sheetsGeneration); changes of a
//   sheet's name, colour, page setup, protection or names replace the sheet by a copy (identity);
// - an undoable action pushes exactly one undo entry before it publishes; a cell edit records only the
//   cells it touched, and recalculates only them and their dependents;
// - a refusal by sheet protection changes nothing and pushes nothing.
//
// Threads: the core thread only. Subscribers run inside the publish that triggers them.
#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/analysis/data_table.h"
#include "core/analysis/goal_seek.h"
#include "core/analysis/solver_runner.h"
#include "core/formula/engine_hooks.h"
#include "core/formula/recalc.h"
#include "core/formula/spill.h"
#include "core/model/layout_offsets.h"
#include "core/model/records.h"
#include "core/model/workbook_file.h"
#include "core/store/store_services.h"
#include "core/store/undo_manager.h"
#include "core/store/workbook_state.h"
#include "core/support/json.h"

namespace vg {

class Clock;
class Random;
class RequestStop;
struct RowRemap;
class Scheduler;
class SheetColumnCaches;
class SheetColumns;
class SystemClipboard;
class TextMeasurer;
struct AxisEdit;

// Which fields of WorkbookState a publish changed.
enum StoreField : uint32_t {
  kFieldSheets = 1u << 0,
  kFieldActiveSheet = 1u << 1,
  kFieldSelection = 1u << 2,
  kFieldEditing = 1u << 3,  // isEditing, editValue
  kFieldStyles = 1u << 4,
  kFieldMessages = 1u << 5,  // lastValidationWarning, protectionMessage
  kFieldSpillRanges = 1u << 6,
  kFieldWorkbookLists = 1u << 7,  // pivotConfigs, slicers, scenarios
  kFieldFind = 1u << 8,
  kFieldView = 1u << 9,  // hidden columns and sheets, print preview, format painter, clipboard
};

struct StoreChange {
  uint32_t fields = 0;
  // Sheets changed in place by this publish (their content generation moved).
  std::vector<std::string> changedSheetIds;
  bool has(StoreField f) const { return (fields & f) != 0; }
};

struct TraceDeepResult {
  std::vector<PackedKey> direct;
  std::vector<PackedKey> indirect;
};

// How loadSheets treats the loaded workbook's external content.
enum class LoadTrust { kTrusted, kExternal, kInherit };
// "trusted", "external", "inherit"; anything else reads as external.
LoadTrust loadTrustFromText(std::string_view text);

struct LoadOptions {
  LoadTrust trust = LoadTrust::kExternal;
};

// toggleSelectionLock changes at most this many cell positions.
inline constexpr int64_t kMaxLockTogglePositions = 1'000'000;
inline constexpr std::string_view kTooManyLockPositions =
    "Select fewer cells to change their lock (at most 1,000,000).";

inline constexpr int64_t kMaxFillCells = 5'000'000;
inline constexpr std::string_view kFillTooLargeMessage = "Fill would write too many cells (at most 5,000,000).";

// AutoSum's formula for the cell `at`: "=SUM(" over the run of numbers (stored numbers, or texts and
// booleans that read as numbers) right above it, or none when the cell above is not one.
std::optional<std::string> autoSumFormula(const Sheet& sheet, CellAddress at);

// Stop growing the indirect dependents once direct and indirect together hold this many cells.
inline constexpr std::size_t kMaxDeepDependents = 400;

inline constexpr std::string_view kRowsPastTheEdgeMessage =
    "Cannot insert rows: cells would be pushed past the last row of the sheet";
inline constexpr std::string_view kColsPastTheEdgeMessage =
    "Cannot insert columns: cells would be pushed past the last column of the sheet";

class WorkbookStore {
 public:
  using Listener = std::function<void(const WorkbookState& state, const StoreChange& change)>;
  using MacroListener = std::function<void(std::string_view action, const Json& params)>;

  // One empty sheet "Sheet 1" with A1 active; the clock makes sheet ids. The engine's workbook hooks
  // (sheet list, formula probes) are bound to this store from the start.
  explicit WorkbookStore(const Clock& clock);
  ~WorkbookStore();
  WorkbookStore(const WorkbookStore&) = delete;
  WorkbookStore& operator=(const WorkbookStore&) = delete;

  const WorkbookState& state() const { return state_; }

  // ---- subscribers, macro listener, plugged-in services ----
  // Called after every publish with the new state and what changed. Answers an id for unsubscribe.
  uint64_t subscribe(Listener listener);
  void unsubscribe(uint64_t id);
  // One listener (a later call replaces it; an empty function removes it). `recording` tells whether the
  // listener takes steps now; without it the listener is always told. Steps of a bulk write are not even
  // made while it answers false.
  void setMacroRecorder(MacroListener listener, std::function<bool()> recording = {});
  void notifyMacroRecorder(std::string_view action, const Json& params);
  bool recordsMacros() const { return macroListener_ && (!macroRecording_ || macroRecording_()); }
  // Services stay owned by the caller and must outlive the store; null puts the default back.
  void setValidationService(const ValidationService* service);
  void setTrustGate(TrustGate* gate);
  const TrustGate& trustGate() const { return *trust_; }
  void setProtectionService(const ProtectionService* service);

  EngineHooks& engineHooks() { return hooks_; }
  RecalcEngine& recalcEngine() { return *recalc_; }
  // Evaluates a formula no cell holds as the formulas of the sheet `sheetId` read the workbook (spilled
  // values included), changing nothing.
  EvalResult evaluateInSheet(std::string_view formula, const std::string& sheetId);
  SpillManager& spillManager() { return spills_; }
  LayoutCache& layoutCache() { return layout_; }
  UndoManager& undoManager() { return undo_; }
  SheetIdGenerator& sheetIds() { return sheetIds_; }

  // ---- selection ----
  void setActive(int32_t row, int32_t col);
  void setSelection(Selection selection);
  void extendSelection(int32_t row, int32_t col);
  void selectAll();
  void moveActive(int32_t dRow, int32_t dCol, bool extend);

  // ---- editing ----
  // Opens the editor on the active cell unless protection refuses it (then only the message is set).
  void startEditing(std::optional<std::string> initialText = std::nullopt);
  void setEditValue(std::string text);
  // Checks the entry against the active cell's validation rule; a "stop" refusal keeps the editor open.
  void commitEdit();
  void cancelEdit();

  // ---- cell contents ----
  // Text beginning with "=" becomes a formula evaluated at once; other text a typed value; text that gives
  // no value deletes the record. Style, comment, link, image and lock flag are kept.
  void setCellValue(int32_t row, int32_t col, std::string_view text);
  // Writes `text` as a text value even when it begins with "=" (no formula, no number reading), for text
  // that must not run: protection, undo entry and validation as setCellValue. The macro recorder is not
  // told (replaying the step would type the text in again and make a formula of it).
  void setCellLiteral(int32_t row, int32_t col, std::string_view text);
  // setCellValue for each entry in order, with one recalculation for them all (automation bulk writes).
  struct TypedCell {
    int32_t row, col;
    std::string_view text;
  };
  void setCellValues(std::span<const TypedCell> cells);
  void setCellFormula(int32_t row, int32_t col, std::string_view formula);
  // Writes each record whole on the active sheet (auto-fill); refused whole when a cell is protected.
  void setMultipleCells(std::vector<std::pair<PackedKey, Cell>> entries);
  // Deletes every editable record inside the selected ranges.
  void deleteCells();

  // ---- whole workbook ----
  // Replaces the workbook and recalculates it. Throws std::invalid_argument for an empty sheet list,
  // before anything changes.
  void loadSheets(std::vector<Sheet> sheets, std::vector<CellStyle> styles, int64_t activeSheetIndex,
                  std::optional<std::vector<Json>> pivotConfigs = std::nullopt,
                  std::optional<std::vector<Json>> slicers = std::nullopt,
                  std::optional<std::vector<Json>> scenarios = std::nullopt, LoadOptions options = {});
  // The same for a workbook as the native-file reader answers it.
  void loadSheets(WorkbookData workbook, LoadOptions options = {});
  void recalcAll();
  void enableExternalContent();
  // After external results landed: the active sheet recalculated whole, and every other sheet with a
  // formula still showing a pending placeholder, so no cell keeps one once its answer is there.
  void recalcActiveSheetAfterResolve();

  // ---- spills on the active sheet ----
  void updateSpillRange(PackedKey sourceKey, const ArrayValue& values);
  void clearSpillRange(PackedKey sourceKey);
  std::optional<SpillRange> getSpillRange(PackedKey sourceKey) const;
  bool isSpilledCell(PackedKey cellKey) const;
  void rebuildSpillTracking();

  // ---- formula audit on the active sheet (nothing changes) ----
  std::vector<PackedKey> tracePrecedents(int32_t row, int32_t col);
  std::vector<PackedKey> traceDependents(int32_t row, int32_t col);
  TraceDeepResult traceDependentsDeep(int32_t row, int32_t col);
  std::vector<CellRange> tracePrecedentRanges(int32_t row, int32_t col);

  // ---- undo ----
  void undo();
  void redo();
  bool canUndo() const { return undo_.canUndo(); }
  bool canRedo() const { return undo_.canRedo(); }
  std::vector<UndoHistoryItem> getUndoHistory() const { return undo_.getHistory(); }
  // For structural actions: one "edit" entry over two whole cell maps of a sheet.
  void snapshotUndoEdit(const std::string& sheetId, const OrderedCellMap<Cell>& before,
                        const OrderedCellMap<Cell>& after);

  // Runs `action`, an undoable cell edit, so that it can be stopped while it recalculates: once `stop` is
  // due, the recalculation leaves at its next check and everything the action changed is put back (the
  // records it wrote from their undo entries, the computed values and spills from the recalculation's
  // journal, both undo stacks as they were); answers false then. An action whose undo entry is too large
  // to keep, or whose recalculation saves more than its journal's budget, is not stopped. Without a stop,
  // or inside another such run, the action just runs. Nothing is published for a stopped action.
  bool runStoppable(RequestStop* stop, const std::function<void()>& action);

  // ---- sheets (workbook_sheets.cpp) ----
  // Appends the first free "Sheet N" and makes it active.
  void addSheet();
  // Appends a sheet made elsewhere (import), renamed "Name (2)", "Name (3)" ... when its name is taken;
  // answers the name it got. Formulas in it leave the workbook's external content blocked.
  std::string addImportedSheet(Sheet sheet);
  // An independent copy named "<name> (Copy)" right after the source.
  // Both take the id by value: a caller may pass the id member of the very sheet record that the action
  // moves or erases.
  void duplicateSheet(std::string sheetId);
  // Never the last sheet.
  void deleteSheet(std::string sheetId);
  void renameSheet(const std::string& sheetId, std::string name);
  void setSheetTabColor(const std::string& sheetId, std::optional<std::string> color);
  void setSheetPageSetup(const std::string& sheetId, PageSetup setup);
  void setActiveSheet(const std::string& sheetId);
  void reorderSheet(int64_t from, int64_t to);
  void hideSheet(const std::string& sheetId);
  void unhideSheet(const std::string& sheetId);

  // ---- rows and columns of the active sheet (workbook_rows_cols.cpp) ----
  // Cells, formulas (on every sheet) and everything keyed by position move; one undo entry.
  // An insertion that would push a record past the last row or column is refused (the texts below),
  // like an edit of a protected sheet: nothing changes.
  void insertRows(int32_t at, int32_t count);
  void deleteRows(int32_t from, int32_t count);
  void insertCols(int32_t at, int32_t count);
  void deleteCols(int32_t from, int32_t count);

  // ---- sizes, freezing, hiding, merges, outline groups, print settings (workbook_layout_ops.cpp) ----
  void resizeCol(int32_t col, double width);
  void resizeRow(int32_t row, double height);
  void autoFitCol(int32_t col);
  void autoFitRow(int32_t row);
  void setFrozenRows(int32_t count);
  void setFrozenCols(int32_t count);
  void hideRows(const std::vector<int32_t>& rows);
  void unhideRows(const std::vector<int32_t>& rows);
  void hideCols(const std::vector<int32_t>& cols);
  void unhideCols(const std::vector<int32_t>& cols);
  void mergeCells();
  void unmergeCells();
  std::optional<MergedRange> getMergeAt(int32_t row, int32_t col) const;
  void groupRows(int32_t start, int32_t end);
  void ungroupRows(int32_t start, int32_t end);
  void toggleRowGroup(int32_t start);
  void groupCols(int32_t start, int32_t end);
  void ungroupCols(int32_t start, int32_t end);
  void toggleColGroup(int32_t start);
  // Lays the given PageSetup members over the active sheet's page setup.
  void setPrintSettings(const Json& settings);
  // kind "row" or anything else for columns.
  void addPageBreak(std::string_view kind, int32_t index);
  void removePageBreak(std::string_view kind, int32_t index);
  void togglePrintPreview();
  // Column auto-fit measures through this; null puts the fixed-advance fallback back.
  void setTextMeasurer(const TextMeasurer* measurer);

  // ---- styles and formatting of the selection (workbook_styles.cpp) ----
  // `changes` is a partial CellStyle record; a member given as null removes it from the style.
  // Answers false when sheet protection refused it.
  bool applyStyle(const Json& changes);
  void applyOutsideBorders(std::optional<BorderSpec> border);
  void clearFormat();
  void copyFormatPainter();
  void applyFormatPainter();
  void cancelFormatPainter();

  // ---- clipboard and auto-fill (workbook_clipboard.cpp) ----
  void copy();
  void cut();
  void paste();
  void pasteValuesOnly();
  void pasteFormatOnly();
  void pasteTransposed();
  void pasteFromSystem(std::string_view text);
  void autoFillTo(const CellRange& target);
  // Where copy and cut put their texts and paste reads plain text; null: no system clipboard.
  void setSystemClipboard(SystemClipboard* clipboard);

  // ---- fill down, fill right and AutoSum (workbook_fill.cpp) ----
  // The first row (fillDown) or column (fillRight) of the first selected range copied over the rest of
  // the range: formulas with their relative references moved by the distance, values with their type,
  // an empty source clearing the targets; locked targets are skipped. One undo entry for all. `ran` is
  // false when the range has a single row (column) and nothing was tried; a fill over more than
  // kMaxFillCells targets writes nothing and answers kFillTooLargeMessage.
  struct FillOutcome {
    bool ran = false;
    std::optional<std::string> error;
  };
  FillOutcome fillDown();
  FillOutcome fillRight();
  // Enters autoSumFormula's formula into the active cell; false when there is none.
  bool autoSum();

  // ---- data tools on the active sheet (workbook_data_tools.cpp) ----
  struct SortLevel {
    int32_t col = 0;
    bool ascending = true;
  };
  // Rows 0 .. last used row by one column: numbers numerically, everything else as lower-cased texts by
  // the locale's collation, empty keys last both ways; stable. Moved formulas keep reading their own rows.
  void sortColumn(int32_t col, bool ascending);
  // The same by several levels, ties going to the next level. With `keepHeaderRow` row 0 stays in place.
  void multiSort(const std::vector<SortLevel>& levels, bool keepHeaderRow = false);
  // One filter column per sheet; the rows whose text in it is not among the values are hidden.
  void toggleFilter(int32_t col);
  void setFilterValues(std::set<std::string> values);
  void clearFilter();
  // A subtotal row after each run of equal texts of the group-by column within the first selected range.
  // Answers a failure text for an unknown function name (nothing changes then).
  std::optional<std::string> insertSubtotals(int32_t groupByCol, const std::vector<int32_t>& subtotalCols,
                                             std::string_view functionName);
  // Deletes the rows whose every formula is a SUBTOTAL, moving the rows below up; one undo entry.
  void removeSubtotals();
  // Splits the first column of the first selected range at the delimiter ("\t" is a tab, "" splits into
  // characters) into the columns to its right.
  void textToColumns(std::string_view delimiter);
  struct DuplicateCount {
    int64_t removedCount = 0;
    int64_t keptCount = 0;
  };
  // Packs the rows of the first selected range whose key (the key columns, or all of the range's) was
  // seen above, within the range's columns.
  DuplicateCount removeDuplicates(std::optional<std::vector<int32_t>> keyColumns = std::nullopt);

  // ---- find and replace (workbook_find.cpp) ----
  void setFindText(std::string text);
  void setReplaceText(std::string text);
  void setFindCaseSensitive(bool on);
  void setFindUseRegex(bool on);
  void setFindInFormulas(bool on);
  void setFindAcrossSheets(bool on);
  void findNext();
  void findPrev();
  void replaceCurrent();
  void replaceAll();

  // What-if analysis (workbook_analysis.cpp). Goal seek and data tables write trial values into the active
  // sheet and put them back before they return: nothing is published and no undo entry is made.
  GoalSeekResult goalSeek(int32_t targetRow, int32_t targetCol, int32_t inputRow, int32_t inputCol,
                          double targetValue, const GoalSeekOptions& options = {});
  DataTableOutcome computeDataTable(const DataTableRequest& request);
  // Enters a value found by goal seek as a typed entry; the refusal's message when the cell may not take it.
  std::optional<std::string> applyGoalSeekValue(int32_t row, int32_t col, double value);
  // Writes a computed table beside the data of the active sheet as typed entries, in one undo entry (locked
  // cells of a protected sheet are skipped); the message when the block does not fit.
  std::optional<std::string> insertDataTable(const DataTableResult& result, std::string_view inputCell1,
                                             std::string_view inputCell2, std::string_view formulaCell);

  // ---- solver (workbook_solver.cpp) ----
  struct SolverRunOptions {
    // Cancels the run; when absent, the runtime's signal is used.
    std::shared_ptr<SolverCancelToken> signal;
    // Policy and hooks of the caller (its hooks run after the store's own); clock and pause default to the
    // store's clock and scheduler.
    SolverRuntime runtime;
  };
  using SolverRunDone = std::function<void(SolverResult result, std::exception_ptr error)>;
  // Optimises over the active sheet in time slices (the workbook holds its own values at every pause).
  // Throws SolverRequestError before anything runs: a solve already running, a reference that does not
  // resolve, a variable cell locked by sheet protection. `done` gets the result, or the error that ended
  // the run: "solverRun: abandoned — ..." when the workbook changed during a pause (nothing is restored
  // over that change), else any other failure after the variable cells were put back. A feasible result
  // that was not cancelled is written as one "multi-edit" undo entry and published.
  void solverRun(SolverRequest request, SolverRunOptions options, SolverRunDone done);
  // Cancels the running solve through its signal (one started without a signal runs on).
  void solverCancel();
  bool solveInProgress() const { return solver_.inProgress; }
  // Where the solver pauses; null: pauses resume at once. Must outlive the store's use of it.
  void setScheduler(Scheduler* scheduler) { scheduler_ = scheduler; }

  // ---- pivots (workbook_pivots.cpp) ----
  // Definitions are kept as the records files and automation carry (pivot_engine.h reads them) and name
  // their source sheet by name and their output sheet by id. None of these is undoable; unknown ids do
  // nothing.
  struct PivotOutcome {
    bool changed = false;              // a sheet or the list changed
    std::optional<std::string> error;  // why nothing was written
  };
  // Appends a filled pivot sheet and its definition, makes the sheet active and selects A1.
  void addPivotSheet(Sheet sheet, Json config);
  // Computes the pivot into its sheet, replacing every cell there. Does nothing when the source sheet (first
  // by name) or the target is gone, the target is the source, the source range is unusable or the result
  // has no headers. A result past the limits keeps the old cells and answers kPivotTooLargeMessage; a
  // protected target keeps its cells and answers (and sets) the protection message, unless `skipProtected`.
  PivotOutcome refreshPivotTable(std::string_view id, bool skipProtected = false);
  // Lays the members of `changes` over the definition, then refreshes it.
  PivotOutcome updatePivotTable(std::string_view id, const Json& changes);
  // Removes the definition and, when asked and another sheet remains, its sheet. False for an unknown id.
  bool deletePivotTable(std::string_view id, bool deleteSheet);
  // The creation dialog's fields from the active sheet: {"fields": [names], "values": {name: [texts]}}.
  Json pivotFieldCatalog() const;
  // Builds a pivot of the active sheet's used block from the dialog's choices and adds its sheet.
  PivotOutcome createPivotTable(const Json& choice);

  // ---- slicers (workbook_slicers.cpp) ----
  // Records are kept as files and automation carry them (slicer.h reads them); a record that fails
  // checkSlicerRecord stays in the list but filters nothing. None of these is undoable. Each answers whether
  // it changed the list (an unknown id changes nothing); every change of the list or of a selection ends
  // with applySlicerFilters.
  bool addSlicer(Json slicer);
  bool removeSlicer(std::string_view id);
  // `selectedValues` is a list of texts (the caller checks it).
  bool updateSlicerSelection(std::string_view id, Json selectedValues);
  bool toggleSlicerValue(std::string_view id, std::string_view value);
  bool selectAllSlicerValues(std::string_view id);
  bool clearAllSlicerValues(std::string_view id);
  // Collects `allValues` again from the source column; the selection stays and filters are not applied.
  // Nothing for a slicer whose source sheet is gone.
  bool refreshSlicerValues(std::string_view id);
  // Lays the members x, y, width and height of `changes` over the record (the caller checks them).
  bool updateSlicerPosition(std::string_view id, const Json& changes);
  // For each sheet with slicers: the rows its slicers hide (replacing rows hidden by hand or by the
  // filter, unless no slicer selects and a filter column is set), and the filters of the pivots built on
  // it (a slicer's header field filtered by its selection). Then every pivot is refreshed.
  void applySlicerFilters();
  // A slicer of the active column of the active sheet, placed 30 px below and right of the sheet's
  // previous one, with its values collected; answers its id.
  std::string createSlicerForActiveColumn(Random& random);

  // ---- scenarios (workbook_scenarios.cpp) ----
  // Adding and removing change only the list (no undo entry); an unknown id changes nothing.
  void addScenario(Json scenario);
  void removeScenario(std::string_view id);
  // Makes the scenario's sheet active (when it names one) and types each changing cell's value into it, as
  // one undo entry. Locked cells of a protected sheet are skipped, or with `refuseLocked` refuse the whole
  // scenario before anything is written. Answers the refusal's message; an unknown id or a malformed record
  // does nothing.
  std::optional<std::string> applyScenario(std::string_view id, bool refuseLocked = false);
  // {"results": {scenario id: {result key: value}}} for the scenarios of the active sheet (and those naming no
  // sheet): each one's values in turn as trial values, the results read, and every cell put back exactly.
  Json runScenarioSummary(const std::vector<CellAddress>& resultCells);

  // ---- feature records: charts, rules, names, protection, comments, links, images (workbook_features.cpp)
  // None of these is undoable. Records arrive checked (feature_records.h); unknown ids and indexes do
  // nothing. Charts and conditional formats live on the active sheet.
  void addChart(Json chart);
  void deleteChart(std::string_view id);
  void updateChart(std::string_view id, const Json& changes);
  void addConditionalFormat(Json rule);
  void deleteConditionalFormat(std::string_view id);
  void updateConditionalFormat(std::string_view id, const Json& changes);
  // Validation rules of the active sheet by position, and of one cell of any sheet.
  void addValidationRule(Json rule);
  void deleteValidationRule(int64_t index);
  void updateValidationRule(int64_t index, const Json& changes);
  void setValidation(const std::string& sheetId, int32_t row, int32_t col, Json rule);
  // Removes every rule whose range covers the cell, larger ones too.
  void clearValidation(const std::string& sheetId, int32_t row, int32_t col);
  ValidationResult validateCellValue(const std::string& sheetId, int32_t row, int32_t col,
                                     const CellValue& value) const;
  // Names are kept under their upper-cased spelling on the active sheet (define) or on the given sheet, else
  // the first sheet in tab order holding the name (update, remove). Each change recalculates every formula
  // that mentions the name, on every sheet, and is reported to the macro recorder. No name is checked here.
  void defineNamedRange(std::string name, CellRange range, std::optional<std::string> sheetId = std::nullopt,
                        std::optional<std::string> comment = std::nullopt,
                        std::optional<std::string> formula = std::nullopt);
  void updateNamedRange(std::string_view name, CellRange range, std::optional<std::string> comment = std::nullopt,
                        std::optional<std::string> formula = std::nullopt,
                        std::optional<std::string> sheetId = std::nullopt);
  void removeNamedRange(std::string_view name, std::optional<std::string> sheetId = std::nullopt);
  NamedRangeMap getNamedRanges() const;
  struct SheetNamedRange {
    NamedRange range;
    std::string sheetName;
  };
  std::vector<SheetNamedRange> getAllNamedRanges() const;
  // Protection: the record is taken as given (callers check passwords first).
  void setSheetProtection(const std::string& sheetId, Json protection);
  // Answers through `done` (at once or after the password check): true when the sheet ends up unprotected
  // or was not protected; false for an unknown sheet, a wrong password, or a sheet whose password hash
  // changed while the check ran.
  void unprotectSheet(const std::string& sheetId, std::string password, std::function<void(bool)> done);
  // Answers through `done` whether `password` lets a change of the sheet's protection through: true for an
  // unprotected sheet or one without a password hash, else the plugged-in verification, and then only while
  // the sheet still holds the hash that was verified. False for an unknown sheet. `done` runs on the core
  // thread, so a change made inside it sees the sheet as checked.
  void checkProtectionPassword(const std::string& sheetId, std::string password, std::function<void(bool)> done);
  void addProtectedRange(const std::string& sheetId, ProtectedRange range);
  void removeProtectedRange(const std::string& sheetId, std::string_view rangeId);
  // Lock flags of the active sheet, whatever its protection.
  void toggleCellLock(int32_t row, int32_t col);
  // Refused, with the store's message, over more than kMaxLockTogglePositions positions.
  void toggleSelectionLock();
  bool isCellLocked(int32_t row, int32_t col) const;
  // Per-cell texts on the active sheet; refused with the protection message on a cell the sheet's
  // protection does not let change. A new image address that is not http(s) or a data:image URI is refused.
  void setCellComment(int32_t row, int32_t col, std::string text);
  void removeCellComment(int32_t row, int32_t col);
  void setCellHyperlink(int32_t row, int32_t col, std::string url);
  void removeCellHyperlink(int32_t row, int32_t col);
  void setCellImage(int32_t row, int32_t col, std::string imageUrl);
  void removeCellImage(int32_t row, int32_t col);

  // ---- for the store's sibling action families ----
  // Publishes the listed fields; sheets changed in place are named so their generations move.
  void publish(uint32_t fields, std::vector<std::string> changedSheetIds = {});
  // A sheet record was replaced by a copy sharing its cells: its identity generation moves.
  void markSheetReplaced(const std::string& sheetId);
  // Sets protectionMessage and publishes it.
  void refuseForProtection(std::string_view message);
  // The status bar has shown a refusal long enough: protectionMessage back to none.
  void clearProtectionMessage();
  // The sheet list as the recalculation engine takes it.
  std::span<Sheet> sheetSpan() { return {state_.sheets.data(), state_.sheets.size()}; }
  // Drops the sheet's graph and recalculates it fully against the whole workbook.
  void recalcSheetFully(Sheet& sheet);

 private:
  // The engine hooks that answer from this store's state (engine_bindings.cpp).
  void installEngineBindings();
  Sheet& activeSheetRef();
  // The at-once value of a formula typed into `sheet`.
  CellValue evaluateTyped(std::string_view formula, const Sheet& sheet);
  bool parses(std::string_view formula, int32_t row, int32_t col);
  // What setCellValue does before recalculating: answers the key written, or none when nothing was.
  // The change goes into `gather` when given, else into an undo entry of its own.
  // With `literal`, a non-empty text is stored as it is (setCellLiteral).
  std::optional<PackedKey> writeTyped(int32_t row, int32_t col, std::string_view text, bool evaluateNow,
                                      UndoEntry* gather = nullptr, bool literal = false);
  // setCellValue and setCellLiteral: the write, the recalculation and the validation check.
  void typeCell(int32_t row, int32_t col, std::string_view text, bool literal);
  // writeTyped for each cell and one recalculation for them all; publishes when anything was written. With
  // `oneUndoEntry` the changes form one "multi-edit" entry instead of one entry per cell.
  void writeTypedCells(std::span<const TypedCell> cells, bool oneUndoEntry);
  // Sets lastValidationWarning from the cell's validation rule after a typed write.
  void checkTypedValidation(int32_t row, int32_t col);
  void writeCellRecord(Sheet& sheet, PackedKey key, std::optional<Cell> record);
  // workbook_features.cpp
  enum class CellText { kComment, kHyperlink, kImage };
  void setCellText(int32_t row, int32_t col, CellText which, std::optional<std::string> text);
  void recalcNameReaders(std::string_view upperName);
  void applyUndoEntry(const UndoEntry& entry, bool forward);
  // The records, merged ranges and extras of an entry, without recalculating; answers the changed sheets'
  // ids (the entry's own first).
  std::vector<std::string> writeUndoRecords(const UndoEntry& entry, bool forward);
  // Pushes an action's entry; one too large to keep leaves the action without undo and says so.
  void recordUndo(UndoEntry entry);
  void copyActiveSpillRanges();
  void resetGenerations(uint64_t value);
  // Data tools (workbook_data_tools.cpp, workbook_find.cpp).
  void sortRows(const std::vector<SortLevel>& levels, bool keepHeaderRow);
  // Hides the rows of the active sheet's filter column whose text is not among its values (none: no filter).
  void applyFilterRows(Sheet& sheet);
  // After rows of a filtered sheet moved: the filter hides the same values again.
  void reapplyFilter(Sheet& sheet);
  // Moves the sheet's records by a row map (rows inserted at many places, or scattered rows deleted),
  // rewrites references to its rows on every sheet, writes `written`, and pushes one "subtotals" entry.
  void shiftRowsOfSheet(Sheet& sheet, const RowRemap& remap, const std::function<bool(uint32_t)>& deleted,
                        std::vector<std::pair<PackedKey, Cell>> written);
  void goToFindResult(const FindResult& result);
  void runFind();
  // Row and column insertion and deletion (workbook_rows_cols.cpp).
  void applyAxisEdit(AxisEdit edit);
  // Lays the style changes answered for each selected position over its style (workbook_styles.cpp);
  // positions answered with none are skipped.
  void formatSelection(const std::string& type, bool onlyWhenChanged,
                       const std::function<std::optional<Json>(const CellRange&, CellAddress)>& changesAt);
  // workbook_clipboard.cpp
  enum class PasteKind { kWhole, kValues, kFormats, kTransposed };
  void copyOrCut(bool isCut);
  void pasteRecords(PasteKind kind);
  // workbook_fill.cpp
  FillOutcome fillFromFirstLine(bool down);
  // The cached columns of `sheet` as its cells are now, for pivots and slicers (workbook_pivots.cpp).
  SheetColumns& columnsOf(const Sheet& sheet);

  WorkbookState state_;
  const Clock& clock_;
  // The analysis state that outlives one action: one solve per store at a time.
  struct SolverState {
    bool inProgress = false;
    std::shared_ptr<SolverCancelToken> signal;
  } solver_;
  Scheduler* scheduler_ = nullptr;
  GoalSeekIds goalSeekIds_;
  SheetIdGenerator sheetIds_;
  EngineHooks hooks_;
  std::unique_ptr<RecalcEngine> recalc_;
  SpillManager spills_;
  LayoutCache layout_;
  UndoManager undo_;
  bool stoppable_ = false;  // inside runStoppable
  ValidationService defaultValidation_;
  TrustGate defaultTrust_;
  const ValidationService* validation_ = &defaultValidation_;
  TrustGate* trust_ = &defaultTrust_;
  ProtectionService defaultProtection_;
  const ProtectionService* protection_ = &defaultProtection_;
  MacroListener macroListener_;
  std::function<bool()> macroRecording_;
  const TextMeasurer* measurer_ = nullptr;
  SystemClipboard* systemClipboard_ = nullptr;
  std::vector<std::pair<uint64_t, Listener>> listeners_;
  uint64_t nextListenerId_ = 1;
  // Columns pivots and slicers read, kept per sheet while its cells do not change.
  std::unique_ptr<SheetColumnCaches> columnCaches_;
};

}  // namespace vg
