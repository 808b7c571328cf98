// What a protected sheet allows: whether one cell may be edited, and whether a permission flag of the
// sheet's protection record (allowFormatCells, allowSort, ...) lets an action through. Also the texts the
// store leaves in its protection message when it refuses an action. Pure functions over a sheet.
#pragma once

#include <cstdint>
#include <string_view>

#include "core/model/records.h"

namespace vg {

inline constexpr std::string_view kProtectedCellMessage =
    "This cell is on a protected sheet. To make changes, unprotect the sheet.";
inline constexpr std::string_view kProtectedFormatMessage = "Cannot format cells on a protected sheet";

// The sheet has a protection record whose `enabled` is true.
bool isSheetProtected(const Sheet& sheet);

// True on an unprotected sheet and for a cell whose record says locked false. Otherwise a sheet with a
// locked-cell set locks exactly those cells, a sheet with protected ranges locks the cells inside them,
// and a sheet with neither locks every cell.
bool canEditCell(const Sheet& sheet, int32_t row, int32_t col);

// True on an unprotected sheet, else the protection record's flag of that name (absent counts as false).
bool isActionAllowed(const Sheet& sheet, std::string_view permission);

}  // namespace vg
