// Trial values in cells of one sheet: what goal seek, data tables, scenarios and the solver write while they
// search. The cells' records are remembered first; each trial writes plain values and recalculates what
// depends on them; restore() puts every record back exactly (records the trials created are deleted) and
// recalculates again. Nothing is published and no undo entry is made: between runs the workbook holds no
// trial state.
#pragma once

#include <optional>
#include <span>
#include <vector>

#include "core/model/records.h"

namespace vg {

class RecalcEngine;

class TrialCells {
 public:
  // How a trial value enters a cell. kValue: the value, with no formula or computed value (other members
  // kept). kStoredValue: only the stored value changes, so a formula cell keeps its formula and result.
  enum class Write { kValue, kStoredValue };

  TrialCells(RecalcEngine& engine, Sheet& sheet, std::span<Sheet> sheets, std::vector<PackedKey> keys,
             Write write);
  // Restores when restore() was not called (an exception on the way out leaves nothing behind).
  ~TrialCells();
  TrialCells(const TrialCells&) = delete;
  TrialCells& operator=(const TrialCells&) = delete;

  // Writes one value per key (in the order given at construction) and recalculates their dependents.
  void set(std::span<const CellValue> values);
  // Puts the remembered records back and recalculates their dependents.
  void restore();
  // Gives the cells up as they stand, without putting anything back (another change now owns them); the
  // sheet is not touched again, not even by the destructor.
  void release() { restored_ = true; }

  // The record of the trial sheet at `key`, or null.
  const Cell* cell(PackedKey key) const { return sheet_.cells.find(key); }
  // The remembered record of key i (none: there was no record).
  const std::optional<Cell>& original(size_t i) const { return originals_[i]; }

 private:
  RecalcEngine& engine_;
  Sheet& sheet_;
  std::span<Sheet> sheets_;
  std::vector<PackedKey> keys_;
  std::vector<std::optional<Cell>> originals_;
  Write write_;
  bool restored_ = false;
};

}  // namespace vg
