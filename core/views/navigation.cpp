#include "core/views/navigation.h"

#include <algorithm>

namespace vg {

std::optional<NavDirection> navDirectionFrom(std::string_view text) {
  if (text == "up") return NavDirection::kUp;
  if (text == "down") return NavDirection::kDown;
  if (text == "left") return NavDirection::kLeft;
  if (text == "right") return NavDirection::kRight;
  return std::nullopt;
}

CellAddress navigationTarget(CellAddress active, NavDirection direction, int32_t maxRow, int32_t maxCol,
                             const std::function<bool(int32_t row, int32_t col)>& isFilled) {
  const int32_t dr = direction == NavDirection::kUp ? -1 : direction == NavDirection::kDown ? 1 : 0;
  const int32_t dc = direction == NavDirection::kLeft ? -1 : direction == NavDirection::kRight ? 1 : 0;
  const auto inside = [&](int64_t r, int64_t c) { return r >= 0 && r <= maxRow && c >= 0 && c <= maxCol; };
  const auto clamped = [&](CellAddress a) {
    return CellAddress{std::clamp(a.row, 0, std::max(maxRow, 0)), std::clamp(a.col, 0, std::max(maxCol, 0))};
  };
  CellAddress at = active;
  const bool startFilled = inside(at.row, at.col) && isFilled(at.row, at.col);
  // Each step moves one cell, so the walk is bounded by the extent of the bounds.
  while (true) {
    const int64_t nr = int64_t(at.row) + dr, nc = int64_t(at.col) + dc;
    if (!inside(nr, nc)) return startFilled ? at : clamped(at);
    const bool next = isFilled(static_cast<int32_t>(nr), static_cast<int32_t>(nc));
    if (startFilled) {
      if (!next) return at;
      at = {static_cast<int32_t>(nr), static_cast<int32_t>(nc)};
    } else {
      at = {static_cast<int32_t>(nr), static_cast<int32_t>(nc)};
      if (next) return at;
    }
  }
}

bool isFilledForNavigation(const Sheet& sheet, int32_t row, int32_t col) {
  if (row < 0 || col < 0) return false;
  const Cell* cell = sheet.cells.find(packKey(static_cast<uint32_t>(row), static_cast<uint32_t>(col)));
  if (!cell || cell->value.isEmpty()) return false;
  const std::string* text = cell->value.ifText();
  return !text || !text->empty();
}

}  // namespace vg
