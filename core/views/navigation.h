// Where Ctrl with an arrow key takes the active cell: the data-region walk. From a filled cell it runs
// to the last filled cell before a gap; from an empty cell to the first filled one, or to the edge of the
// bounds. Pure.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>

#include "core/model/records.h"

namespace vg {

enum class NavDirection { kUp, kDown, kLeft, kRight };
// "up", "down", "left", "right"; none for anything else.
std::optional<NavDirection> navDirectionFrom(std::string_view text);

// Bounds are rows 0..maxRow and columns 0..maxCol. `isFilled` is asked only inside them.
CellAddress navigationTarget(CellAddress active, NavDirection direction, int32_t maxRow, int32_t maxCol,
                             const std::function<bool(int32_t row, int32_t col)>& isFilled);

// A cell holding a stored value that is neither none nor the empty text. A formula cell keeps no stored
// value, so the walk treats it as empty.
bool isFilledForNavigation(const Sheet& sheet, int32_t row, int32_t col);

}  // namespace vg
