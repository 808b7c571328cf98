/*
 * Both permission checks ask isSheetProtected first and let everything through when it says no.
 * Only then do they read the finer records, which for a cell run from its own flag to the sheet's
 * locked set and its ranges.
 */
#include "core/model/sheet_protection.h"

#include <string>

#include "core/model/addressing.h"

namespace vg {

bool isSheetProtected(const Sheet& sheet) {
  if (!sheet.protection || !sheet.protection->is_object()) return false;
  auto it = sheet.protection->find("enabled");
  return it != sheet.protection->end() && it->is_boolean() && it->get<bool>();
}

bool canEditCell(const Sheet& sheet, int32_t row, int32_t col) {
  if (!isSheetProtected(sheet)) return true;
  if (row < 0 || col < 0) return false;
  // The casts would turn a negative index into a huge unsigned one, so such positions are refused
  // above; an unprotected sheet has already answered true for them.
  const PackedKey key = packKey(static_cast<uint32_t>(row), static_cast<uint32_t>(col));
  if (const Cell* cell = sheet.cells.find(key); cell && cell->locked() == false) return true;
  if (sheet.lockedCells) return !sheet.lockedCells->contains(key);
  if (sheet.protectedRanges) {
    const CellAddress at{row, col};
    for (const ProtectedRange& range : *sheet.protectedRanges) {
      if (rangeContains(at, range.range)) return false;
    }
    return true;
  }
  return false;
}

bool isActionAllowed(const Sheet& sheet, std::string_view permission) {
  if (!isSheetProtected(sheet)) return true;
  auto it = sheet.protection->find(std::string(permission));
  return it != sheet.protection->end() && it->is_boolean() && it->get<bool>();
}

}  // namespace vg
