// Store actions that insert and delete rows and columns of the active sheet. The cells move and every
// formula that points into the sheet, on it or on another sheet, is rewritten; sizes, merges, hidden rows,
// rule, chart and protected ranges, locked cells and names move along (structure_shift.h). One undo entry
// records the sheet's cells whole and, beside them, everything else that moved, so undo puts it all back.
#include <algorithm>
#include <limits>

#include "core/model/addressing.h"
#include "core/model/sheet_protection.h"
#include "core/store/structure_shift.h"
#include "core/store/workbook_store.h"

namespace vg {
namespace {

bool sameName(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; };
           return lower(x) == lower(y);
         });
}

// What a row or column edit changed beside the edited sheet's cells.
class StructureUndo : public UndoExtra {
 public:
  struct FormulaChange {
    PackedKey key;
    std::string before;
    std::string after;
  };
  struct SheetChange {
    std::string sheetId;
    std::vector<FormulaChange> formulas;
    bool namesChanged = false;
    std::optional<NamedRangeMap> namesBefore;
    std::optional<NamedRangeMap> namesAfter;
  };

  std::string sheetId;
  std::string sheetName;  // as it was when the edit ran: redo rewrites the same references
  AxisEdit edit;
  // What the cell move dropped or rewrote; redo logs it afresh.
  mutable AxisEditLog log;
  std::size_t keyCount = 0;  // keys before and after, each once
  PackedKey firstKey = 0;
  SheetPositions before;
  SheetPositions after;
  std::vector<SheetChange> sheets;

  std::vector<std::string> apply(WorkbookState& state, bool forward) const override {
    std::vector<std::string> touched;
    if (Sheet* sheet = state.sheetById(sheetId)) {
      if (forward) {
        log = {};
        sheet->cells = moveCells(std::move(sheet->cells), edit, sheetName, &log);
      } else {
        sheet->cells = undoCellMove(std::move(sheet->cells), edit, log);
      }
      (forward ? after : before).restoreTo(*sheet);
    }
    for (const SheetChange& change : sheets) {
      Sheet* sheet = state.sheetById(change.sheetId);
      if (!sheet) continue;
      for (const FormulaChange& f : change.formulas) {
        Cell* cell = sheet->cells.find(f.key);
        if (cell && cell->hasFormula()) cell->setFormula(forward ? f.after : f.before);
      }
      if (change.namesChanged) sheet->namedRanges = forward ? change.namesAfter : change.namesBefore;
      touched.push_back(change.sheetId);
    }
    return touched;
  }
  std::size_t cellCount() const override { return keyCount; }
  PackedKey firstCell() const override { return firstKey; }
  std::size_t byteSize() const override {
    // Positions (sizes, ranges, rules) are small beside cells and counted by their entries only.
    constexpr std::size_t kPerPosition = 64;
    std::size_t bytes = sizeof(*this) + sheetId.capacity() + sheetName.capacity();
    for (const auto& [key, cell] : log.records) bytes += sizeof(key) + cell.byteSize();
    for (const auto& [key, text] : log.formulas) bytes += sizeof(key) + sizeof(text) + text.capacity();
    for (const SheetPositions* p : {&before, &after})
      bytes += (p->columns.size() + p->rows.size()) * kPerPosition;
    for (const SheetChange& change : sheets) {
      bytes += sizeof(change) + change.sheetId.capacity();
      for (const FormulaChange& f : change.formulas)
        bytes += sizeof(f) + f.before.capacity() + f.after.capacity();
    }
    return bytes;
  }
};

}  // namespace

void WorkbookStore::insertRows(int32_t at, int32_t count) {
  notifyMacroRecorder("insertRows", {{"at", at}, {"count", count}});
  if (!isActionAllowed(activeSheetRef(), "allowInsertRows")) {
    refuseForProtection("Cannot insert rows on a protected sheet");
    return;
  }
  applyAxisEdit({true, at, count, false});
}

void WorkbookStore::deleteRows(int32_t from, int32_t count) {
  notifyMacroRecorder("deleteRows", {{"from", from}, {"count", count}});
  if (!isActionAllowed(activeSheetRef(), "allowDeleteRows")) {
    refuseForProtection("Cannot delete rows on a protected sheet");
    return;
  }
  applyAxisEdit({true, from, count, true});
}

void WorkbookStore::insertCols(int32_t at, int32_t count) {
  notifyMacroRecorder("insertCols", {{"at", at}, {"count", count}});
  if (!isActionAllowed(activeSheetRef(), "allowInsertColumns")) {
    refuseForProtection("Cannot insert columns on a protected sheet");
    return;
  }
  applyAxisEdit({false, at, count, false});
}

void WorkbookStore::deleteCols(int32_t from, int32_t count) {
  notifyMacroRecorder("deleteCols", {{"from", from}, {"count", count}});
  if (!isActionAllowed(activeSheetRef(), "allowDeleteColumns")) {
    refuseForProtection("Cannot delete columns on a protected sheet");
    return;
  }
  applyAxisEdit({false, from, count, true});
}

void WorkbookStore::applyAxisEdit(AxisEdit edit) {
  Sheet& sheet = activeSheetRef();
  // A negative count or position would turn an insertion into a deletion; nothing moves for them.
  edit.first = std::max(edit.first, 0);
  edit.count = std::max(edit.count, 0);

  int64_t lastUsed = -1;
  bool lockedInBand = false;
  const bool guarded = isSheetProtected(sheet);
  for (const auto& e : sheet.cells) {
    const int64_t index = edit.rows ? keyRow(e.key) : keyCol(e.key);
    lastUsed = std::max(lastUsed, index);
    if (guarded && edit.deleting && !edit.moveIndex(index) &&
        !canEditCell(sheet, static_cast<int32_t>(keyRow(e.key)), static_cast<int32_t>(keyCol(e.key))))
      lockedInBand = true;
  }
  // Records pushed past the last addressable row or column would be lost: refused like a protected
  // edit, so callers learn why nothing happened.
  if (!edit.deleting && lastUsed >= edit.first &&
      lastUsed + edit.count > std::numeric_limits<int32_t>::max()) {
    refuseForProtection(edit.rows ? kRowsPastTheEdgeMessage : kColsPastTheEdgeMessage);
    return;
  }
  if (lockedInBand) {
    refuseForProtection(kProtectedCellMessage);
    return;
  }

  auto extra = std::make_shared<StructureUndo>();
  extra->sheetId = sheet.id;
  extra->before = SheetPositions::of(sheet);

  extra->sheetName = sheet.name;
  extra->edit = edit;
  // The entry covers every key the edit touched: each key before it, and each key after it that is new.
  extra->keyCount = sheet.cells.size();
  for (const auto& e : sheet.cells) {
    const int64_t index = edit.rows ? keyRow(e.key) : keyCol(e.key);
    auto to = edit.moveIndex(index);
    if (!to || *to == index) continue;
    const PackedKey moved = edit.rows ? packKey(static_cast<uint32_t>(*to), keyCol(e.key))
                                      : packKey(keyRow(e.key), static_cast<uint32_t>(*to));
    if (!sheet.cells.contains(moved)) ++extra->keyCount;
  }
  if (!sheet.cells.empty()) extra->firstKey = sheet.cells.begin()->key;
  sheet.cells = moveCells(std::move(sheet.cells), edit, sheet.name, &extra->log);

  // Formulas elsewhere that name this sheet follow its cells, unless an earlier sheet of the same name is
  // the one such references read.
  std::vector<std::string> rewritten;
  const Sheet* firstOfName = nullptr;
  for (const Sheet& s : state_.sheets) {
    if (sameName(s.name, sheet.name)) {
      firstOfName = &s;
      break;
    }
  }
  bool namesChanged = false;
  for (Sheet& other : state_.sheets) {
    StructureUndo::SheetChange change{other.id, {}, false, std::nullopt, std::nullopt};
    if (&other != &sheet && firstOfName == &sheet) {
      for (auto& e : other.cells) {
        if (!e.value.hasFormula()) continue;
        const std::string& formula = *e.value.formula();
        if (formula.find('!') == std::string::npos) continue;
        std::string moved = edit.moveFormula(formula, sheet.name, false);
        if (moved == formula) continue;
        change.formulas.push_back({e.key, formula, moved});
        e.value.setFormula(std::move(moved));
      }
    }
    if (other.namedRanges) {
      NamedRangeMap names = *other.namedRanges;
      if (moveNamedRanges(names, edit, sheet.id, &other == &sheet) && names != *other.namedRanges) {
        change.namesChanged = true;
        change.namesBefore = other.namedRanges;
        change.namesAfter = std::move(names);
        other.namedRanges = change.namesAfter;
        markSheetReplaced(other.id);
        namesChanged = true;
      }
    }
    if (!change.formulas.empty() && &other != &sheet) rewritten.push_back(other.id);
    if (!change.formulas.empty() || change.namesChanged) extra->sheets.push_back(std::move(change));
  }

  moveSheetPositions(sheet, edit);
  extra->after = SheetPositions::of(sheet);

  recordUndo(UndoEntry{"edit", sheet.id, {}, std::nullopt, std::move(extra)});

  layout_.bumpLayoutVersion(sheet.id);
  std::vector<std::string> changed{sheet.id};
  if (namesChanged) {
    // Names are read by formulas anywhere: everything is computed again against the moved names.
    recalc_->invalidateDependencyGraph();
    for (Sheet& s : state_.sheets) {
      recalc_->recalculateSheet(s, sheetSpan());
      if (&s != &sheet) changed.push_back(s.id);
    }
  } else {
    for (const std::string& id : rewritten) recalc_->invalidateDependencyGraph(id);
    recalcSheetFully(sheet);
    for (const std::string& id : rewritten) {
      if (Sheet* other = state_.sheetById(id)) {
        recalcSheetFully(*other);
        changed.push_back(id);
      }
    }
  }
  for (const std::string& id : changed)
    if (const Sheet* s = state_.sheetById(id)) spills_.rebuildFromSheet(*s);
  copyActiveSpillRanges();
  publish(kFieldSheets | kFieldSpillRanges, std::move(changed));
}

}  // namespace vg
