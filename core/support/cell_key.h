// Cells are keyed inside the program by a packed (row, col) pair; the text "row,col" exists only at the
// edges (files, automation, page). Rows are 32-bit; columns fit easily.
#pragma once

#include <cstdint>

namespace vg {

using PackedKey = uint64_t;

constexpr PackedKey packKey(uint32_t row, uint32_t col) { return (static_cast<uint64_t>(row) << 32) | col; }
constexpr uint32_t keyRow(PackedKey k) { return static_cast<uint32_t>(k >> 32); }
constexpr uint32_t keyCol(PackedKey k) { return static_cast<uint32_t>(k & 0xffffffffu); }

}  // namespace vg
