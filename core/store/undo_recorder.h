// Builds the undo entry of an action that writes many cells: the record before the first write of each
// key and after its last one, each key once in the order first written. Also the undo extra that puts
// back cells of a second sheet (the source of a cut pasted onto another sheet).
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/store/undo_manager.h"
#include "core/store/workbook_state.h"

namespace vg {

class UndoRecorder {
 public:
  UndoRecorder(std::string type, const std::string& sheetId)
      : entry_{std::move(type), sheetId, {}, std::nullopt, nullptr} {}

  // Call before changing the record at `key` (null when it has none).
  void before(PackedKey key, const Cell* record) {
    if (index_.contains(key)) return;
    index_.set(key, entry_.changes.size());
    entry_.changes.push_back({key, record ? std::optional<Cell>(*record) : std::nullopt, std::nullopt});
  }
  void reserve(std::size_t keys) {
    entry_.changes.reserve(keys);
    index_.reserve(keys);
  }
  // Call after changing it (null when it was deleted).
  void after(PackedKey key, const Cell* record) {
    entry_.changes[*index_.find(key)].after = record ? std::optional<Cell>(*record) : std::nullopt;
  }
  bool changedAny() const {
    for (const auto& c : entry_.changes)
      if (c.before != c.after) return true;
    return false;
  }
  std::vector<PackedKey> keys() const {
    std::vector<PackedKey> out;
    out.reserve(entry_.changes.size());
    for (const auto& c : entry_.changes) out.push_back(c.key);
    return out;
  }
  UndoEntry& entry() { return entry_; }
  UndoEntry take() { return std::move(entry_); }

 private:
  UndoEntry entry_;
  OrderedCellMap<std::size_t> index_;
};

// Puts back cell records of another sheet than the entry's own.
class CellsUndo : public UndoExtra {
 public:
  CellsUndo(std::string sheetId, std::vector<UndoCellChange> changes)
      : sheetId_(std::move(sheetId)), changes_(std::move(changes)) {}

  std::vector<std::string> apply(WorkbookState& state, bool forward) const override {
    Sheet* sheet = state.sheetById(sheetId_);
    if (!sheet) return {};
    for (const UndoCellChange& c : changes_) {
      const std::optional<Cell>& record = forward ? c.after : c.before;
      if (record) {
        sheet->cells.set(c.key, *record);
      } else {
        sheet->cells.erase(c.key);
      }
    }
    return {sheetId_};
  }
  std::size_t byteSize() const override {
    return sizeof(*this) + sheetId_.capacity() + undoChangesBytes(changes_);
  }

 private:
  std::string sheetId_;
  std::vector<UndoCellChange> changes_;
};

}  // namespace vg
