// The workbook's style table: cells point into it by index, formatting never edits an entry in place but
// interns the cell's new style (finds an equal entry or appends one), so the table only grows while a
// workbook is open. Two styles are equal when their JSON texts are. Pure functions.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "core/model/cell_style.h"
#include "core/support/json.h"

namespace vg {

// The index of the first entry equal to `style`, appending it when there is none.
int32_t internStyle(std::vector<CellStyle>& table, const CellStyle& style);

// `changes` (a partial style record) laid over `old`, as mergeStyle in cell_style.h: old members keep
// their places, new ones follow in the changes' order; a member given as null (or with a value of the
// wrong type) keeps its place but drops out of the style. Names that are not style members are ignored.
CellStyle mergeStyle(const std::optional<CellStyle>& old, const Json& changes);

// The style at a cell's index, or none when it has none or the index points past the table.
std::optional<CellStyle> styleAt(const std::vector<CellStyle>& table, std::optional<int32_t> index);

}  // namespace vg
