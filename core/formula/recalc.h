// Recalculation: brings the computed values of formula cells up to date after cells change, in dependency
// order, and writes spills. The workbook store calls it in two forms: a full recalculation of one sheet
// (after loading, structural changes, undo/redo, name changes) and an incremental one for a set of changed
// cells (typing, pasting, auto-fill, goal-seek trials).
//
// One RecalcEngine serves a whole workbook. It keeps one dependency graph (dependency_graph.h) over every
// sheet it has seen, with precedents as rectangles, so
// - a change reaches every formula that reads it on any sheet (sheet-qualified and 3-D references and
//   names are tracked), and those formulas are evaluated in the same pass;
// - sheet names in references match regardless of letter case; a reference to a sheet that does not exist
//   reads "#REF!";
// - a full recalculation that meets a cycle gives "#CIRCULAR!" to the cells of the cycle and to the cells
//   that depend on them, and computes every other formula normally; an incremental one that meets a cycle
//   marks only the changed formula cells "#CIRCULAR!" and changes nothing else;
// - when a spill source stops spilling, shrinks, or loses its formula, the cells it no longer fills are
//   cleared; formulas read spilled cells as the values they show, and are ordered after the source.
//
// What a recalculation writes into a cell record: the computed value of each formula cell it evaluates,
// the hyperlink of a HYPERLINK formula, and the spill marks, computed values and empty stored values of
// the cells a spilling formula fills (or clears). It never changes a formula.
//
// The graph is built per sheet on first use and patched per changed cell; the store drops it after
// structural changes (invalidateDependencyGraph). Parsed trees are shared by every formula of the same
// shape (formula_shape.h), placed at each formula's cell when it is read.
//
// Single-threaded: a recalculation runs to its end before anything else touches the workbook, unless it
// is watched (watch below) and its stop flag is set: then it leaves at the next check, and the records it
// changed can be put back from its journal.
#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/formula/dependency_graph.h"
#include "core/formula/evaluator.h"
#include "core/formula/formula_shape.h"
#include "core/model/records.h"

namespace vg {

class RequestStop;

// Thrown out of a watched recalculation whose stop flag was set. Not a std::exception: handlers of
// ordinary failures must let it pass to the one that puts the records back.
struct RecalcStopped {};

class RecalcEngine {
 public:
  // The records the recalculations of one request changed, each as it was before the change, in the
  // order of the changes; putting them back newest first leaves every record as before the first.
  struct Journal {
    struct Saved {
      uint32_t slot;  // the engine's slot of the sheet
      PackedKey key;
      std::optional<Cell> record;  // none: the cell had no record
    };
    std::vector<Saved> saved;
    std::size_t bytes = 0;
    // Went past its budget: it keeps nothing more, and the request can no longer be stopped.
    bool full = false;
  };

  // How one formula is evaluated; evaluateParsed by default. Tests substitute their own.
  using Evaluate =
      std::function<EvalResult(const FormulaNode& root, const CellReader& reader, const EngineHooks& hooks)>;

  explicit RecalcEngine(EngineHooks& hooks);
  ~RecalcEngine();
  RecalcEngine(const RecalcEngine&) = delete;
  RecalcEngine& operator=(const RecalcEngine&) = delete;

  void setEvaluator(Evaluate evaluate);
  // Off: formulas of one shape no longer share a tree; each distinct text is parsed on its own, and every
  // formula has a graph entry of its own (no runs). Drops every graph. Tests compare the results of the two.
  void setFormulaSharing(bool on);

  // Full recalculation of `sheet`, and of the formulas on other sheets that read it. `sheets` is the
  // workbook's list (it may or may not hold `sheet` itself); empty means references to other sheets read
  // the sheet being recalculated.
  void recalculateSheet(Sheet& sheet, std::span<Sheet> sheets = {});

  // After whole rows of `sheet` moved with everything they hold (a sort), with its graph dropped: the
  // results of recalculateSheet, reached without evaluating the formulas that read only their own row
  // (row_local.h) and read no cell that this pass evaluates or that is at `changed` (positions whose
  // content changed on the way, not just its place). Such a formula took its value along, so the values
  // must have been up to date before the move. A sheet holding a cycle is recalculated fully.
  void recalculateMovedRows(Sheet& sheet, std::span<Sheet> sheets, std::span<const PackedKey> changed);

  // Full recalculation of every sheet of the workbook in one pass, in one dependency order across the
  // sheets (loading, recalculating everything). Cycles are marked as in recalculateSheet.
  void recalculateAll(std::span<Sheet> sheets);

  // Incremental recalculation after the cells at `changed` on `sheet` changed (value, formula or removal):
  // those cells' formulas and everything that reads them, on any sheet of `sheets`.
  // What an incremental recalculation does when the affected formulas hold a cycle: mark the changed
  // formula cells "#CIRCULAR!" (and nothing else), or leave every computed value as it is and answer false
  // (for a caller that then recalculates the cells one at a time).
  // With `rebuildEntries` the changed formulas' graph entries are built anew even when their text did not
  // change (what they read depends on a workbook name that changed).
  enum class OnCycle { kMarkChanged, kLeave };
  bool recalculateCells(Sheet& sheet, std::span<const PackedKey> changed, std::span<Sheet> sheets = {},
                        OnCycle onCycle = OnCycle::kMarkChanged, bool rebuildEntries = false);

  // Formulas copied from one cell to others (a fill): each cell at `keys` holds the formula `text` of the
  // cell `from` moved with it, every reference part moved along (none fell off the grid, none came back
  // written differently). A copy reads what its source reads, moved alike, so it shares the source's parsed
  // shape and its text is not read again.
  struct Copies {
    PackedKey from = 0;
    std::string_view text;
    std::span<const PackedKey> keys;
  };
  // recalculateCells for changed cells among which stand such copies, listed in `copies` in the order
  // they stand in `changed`.
  bool recalculateCopies(Sheet& sheet, std::span<const PackedKey> changed, std::span<const Copies> copies,
                         std::span<Sheet> sheets = {}, OnCycle onCycle = OnCycle::kMarkChanged);

  // Evaluates a formula that no cell holds, reading the workbook exactly as the formulas of `sheet` read
  // it (spilled cells as the values they show, `A1#` as the live spill). Changes no cell. Never fails,
  // like evaluateFormula; the text is not kept in the parse cache.
  EvalResult evaluateAsIn(std::string_view formula, Sheet& sheet, std::span<Sheet> sheets = {});

  // While `stop` and `journal` are given, every record a recalculation changes is saved in `journal` first,
  // and a recalculation leaves with RecalcStopped once `stop` is due (it looks every few formulas).
  // The graph and the cells are then mid-pass: the caller puts the records back (putBack) and drops the
  // graphs. A journal past its byte budget turns stopping off. Null and null: not watched.
  void watch(const RequestStop* stop, Journal* journal);
  // Puts back the records `journal` saved from position `from` on, newest first, into the sheets of
  // `sheets` (by id), and forgets them.
  void putBack(Journal& journal, std::size_t from, std::span<Sheet> sheets);

  // Brings the graph entry of one cell in line with its current formula (no-op while the sheet's graph is
  // not built).
  void updateDependencyEntry(const Sheet& sheet, PackedKey key);

  // With an id: drops that sheet's graph. Without: drops every graph and empties the parse cache.
  void invalidateDependencyGraph(std::optional<std::string_view> sheetId = std::nullopt);

  // Whether the formula `text` (without "=") in the cell at (row, col) parses. Goes through the engine's
  // shapes, so the recalculation that follows does not parse it again.
  bool parses(std::string_view text, int32_t row, int32_t col);

  // The rectangles the formula at `key` reads as the graph holds them (empty for a cell without an entry,
  // e.g. a formula that does not parse), each with the id of its sheet.
  struct Read {
    std::string sheetId;
    GridRect rect;
    friend bool operator==(const Read&, const Read&) = default;
  };
  std::vector<Read> dependencyEntry(const Sheet& sheet, PackedKey key);

  // Calls f(key) for every formula cell of `sheet` whose graph entry reads (row, col) on that same sheet;
  // a key may come more than once. Reads the graph's reverse index as it stands: nothing while the
  // sheet's graph is not built.
  template <class F>
  void forEachReaderOf(const Sheet& sheet, int32_t row, int32_t col, F&& f) const {
    auto it = slotById_.find(sheet.id);
    if (it == slotById_.end()) return;
    const uint32_t slot = it->second;
    graph_.forEachReaderOf(slot, row, col, [&](FormulaId id) {
      if (graph_.sheetOf(id) == slot) f(graph_.keyOf(id));
    });
  }

  const DependencyGraph& graph() const { return graph_; }

 private:
  struct SlotInfo;
  class Reader;
  struct Pass;

  uint32_t slotFor(const Sheet& sheet);
  void syncSheets(Sheet& sheet, std::span<Sheet> sheets, Pass& pass);
  void buildSheet(uint32_t slot, Sheet& sheet, Pass& pass);
  FormulaShapePtr shapeOf(PackedKey key, std::string_view formula);
  bool recalculateChanged(Sheet& sheet, std::span<const PackedKey> changed, std::span<const Copies> copies,
                          std::span<Sheet> sheets, OnCycle onCycle, bool rebuildEntries);
  // What the formula `root`, placed at `key` on the sheet in `slot`, reads, appended to `out`.
  void collectReads(uint32_t slot, PackedKey key, const FormulaNode& root, const Pass* pass,
                    std::vector<Precedent>& out);
  // Brings the entries of the formulas at `keys` whose texts did not change in line with what they read
  // now (a workbook name they mention changed), keeping their parsed shapes; other keys are left alone.
  void rereadEntries(uint32_t slot, const Sheet& sheet, std::span<const PackedKey> keys, Pass& pass);
  void setEntry(uint32_t slot, PackedKey key, const std::string& formula, FormulaShapePtr shape, Pass* pass);
  void removeEntry(uint32_t slot, PackedKey key);
  FormulaId refreshEntry(uint32_t slot, Sheet& sheet, PackedKey key, const std::string& formula, Pass& pass);
  void prepareSheet(uint32_t slot, Sheet& sheet, Pass& pass, std::vector<PackedKey>& failed);
  void finishFullPass(const RecalcPlan& plan, Pass& pass);
  // Evaluates the formulas of `order`; with `due`, only those marked in it (by id), marking the readers
  // of each one evaluated as due in turn.
  void evaluateOrder(const std::vector<FormulaId>& order, Pass& pass, std::vector<uint8_t>* due = nullptr);
  // Saves records in the journal before they change (nothing while none is watched).
  void keep(uint32_t slot, const Sheet& sheet, PackedKey key);
  void keepAll(uint32_t slot, const Sheet& sheet, const std::vector<PackedKey>& keys);
  // Formulas that do not parse (no graph entry) show "#ERROR!": done before a pass evaluates, so that
  // what reads them reads the error.
  void showUnparsed(uint32_t slot, Sheet& sheet, const std::vector<PackedKey>& failed);
  void evaluateOne(FormulaId id, Pass& pass);
  // Where the cell of formula `id`, at `key` on `sheet`, stands in the sheet's cell map (kNoSlot: no
  // record): remembered from the last walk over the sheet or lookup, checked against the key.
  static constexpr uint32_t kNoSlot = UINT32_MAX;
  uint32_t cellSlotOf(FormulaId id, const Sheet& sheet, PackedKey key);
  void followSpillChanges(Pass& pass);
  void clearSpillOf(FormulaId id, Sheet& sheet, Pass& pass);
  struct Aggregate;
  std::optional<CellValue> sumFromBands(Aggregate& agg, Pass& pass);
  void forgetBandsAt(uint32_t slot, PackedKey key);

  EngineHooks& hooks_;
  Evaluate evaluate_;
  DependencyGraph graph_;
  std::vector<std::unique_ptr<SlotInfo>> slots_;
  std::unordered_map<std::string, uint32_t> slotById_;
  // Per formula id: the text its entry was built from and its tree.
  // The formula texts entries were built from, by id, kept in one buffer so that comparing a sheet's
  // formulas with them walks memory in order.
  class Snapshots {
   public:
    std::string_view operator[](FormulaId id) const {
      return id < spans_.size() ? std::string_view(buf_).substr(spans_[id].first, spans_[id].second)
                                : std::string_view();
    }
    void set(FormulaId id, std::string_view text);
    // Room for ids below `ids` and `bytes` more text.
    void reserve(std::size_t ids, std::size_t bytes);
    void clear() {
      buf_.clear();
      spans_.clear();
      dead_ = 0;
    }

   private:
    std::string buf_;
    std::vector<std::pair<std::size_t, uint32_t>> spans_;
    std::size_t dead_ = 0;
  };
  Snapshots snapshot_;
  ShapeCache shapes_;
  // Per formula id, its shape (kept alive here) and what evaluation needs without the formula text.
  struct Root {
    FormulaShapePtr shape;
    bool hyperlink = false;  // the formula begins with HYPERLINK(
  };
  std::vector<Root> roots_;
  // Per formula id, the slot of its cell in its sheet's cell map as last seen (see cellSlotOf).
  std::vector<uint32_t> cellSlots_;
  // Formulas that are one SUM over a long range of their own sheet, by id: partial sums of bands of rows,
  // so that an edit inside the range re-reads one band instead of the whole range.
  std::unordered_map<FormulaId, Aggregate> aggregates_;
  bool customEvaluator_ = false;
  // Live spill rectangles by source formula id (the source cell included).
  std::unordered_map<FormulaId, GridRect> liveSpill_;
  // Ids of the sheets of the last list given, in tab order (3-D references span them).
  std::vector<std::string> sheetIds_;
  Pass* pass_ = nullptr;  // the recalculation running, if any
  const RequestStop* stop_ = nullptr;  // set only while journal_ is
  Journal* journal_ = nullptr;
  uint32_t sinceStopCheck_ = 0;
  std::vector<Precedent> scratch_;
};

// Whether two sheet names match regardless of letter case.
bool sameSheetName(std::string_view a, std::string_view b);

}  // namespace vg
