#include "core/model/style_table.h"

#include <string>

namespace vg {

int32_t internStyle(std::vector<CellStyle>& table, const CellStyle& style) {
  const std::string key = styleKey(style);
  for (std::size_t i = 0; i < table.size(); ++i)
    if (styleKey(table[i]) == key) return static_cast<int32_t>(i);
  table.push_back(style);
  return static_cast<int32_t>(table.size() - 1);
}

CellStyle mergeStyle(const std::optional<CellStyle>& old, const Json& changes) {
  // A member given as null is given no value: it keeps its place but drops out of the style.
  return mergeStyle(old, styleFromJson(changes));
}

std::optional<CellStyle> styleAt(const std::vector<CellStyle>& table, std::optional<int32_t> index) {
  if (!index || *index < 0 || static_cast<std::size_t>(*index) >= table.size()) return std::nullopt;
  return table[*index];
}

}  // namespace vg
