#include "core/formula/row_local.h"

#include <algorithm>
#include <array>
#include <string_view>
#include <vector>

#include "core/formula/function_frame.h"

namespace vg {
namespace {

// Functions whose value follows from their arguments' values alone, and never spills from scalars.
constexpr std::array<std::string_view, 37> kPureFunctions = {
    "ABS",     "AND",   "AVERAGE", "CONCATENATE", "COUNT",   "COUNTA",    "EXP",     "IF",
    "IFERROR", "IFNA",  "INT",     "ISBLANK",     "ISERROR", "ISNUMBER",  "ISTEXT",  "LEFT",
    "LEN",     "LN",    "LOWER",   "MAX",         "MID",     "MIN",       "MOD",     "NOT",
    "OR",      "POWER", "PRODUCT", "RIGHT",       "ROUND",   "ROUNDDOWN", "ROUNDUP", "SIGN",
    "SQRT",    "SUM",   "TRIM",    "TRUNC",       "UPPER",
};
// Of those, the ones that may take a range (within the formula's row) as an argument.
constexpr std::array<std::string_view, 7> kAggregates = {"AVERAGE", "COUNT",   "COUNTA", "MAX",
                                                         "MIN",     "PRODUCT", "SUM"};

template <std::size_t N>
bool listed(const std::array<std::string_view, N>& names, std::string_view name) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

}  // namespace

bool readsOnlyOwnRow(const FormulaShape& shape) {
  const int32_t row = shape.anchorRow();
  // A shape that does not move stands for one text wherever it is: a reference of it reads the same row
  // from every cell, so only formulas without references qualify.
  const bool moves = shape.movable();
  struct Item {
    const FormulaNode* node;
    bool rangeAllowed;
  };
  std::vector<Item> stack{{&shape.placeAt(row, shape.anchorCol()), false}};
  while (!stack.empty()) {
    const auto [node, rangeAllowed] = stack.back();
    stack.pop_back();
    switch (node->type) {
      case NodeType::kNumber:
      case NodeType::kString:
      case NodeType::kBoolean:
        break;
      case NodeType::kCell:
        if (!moves || node->hasSheet() || node->absRow() || node->row != row) return false;
        break;
      case NodeType::kRange:
        if (!rangeAllowed || !moves || node->hasSheet() || node->absRow() || node->absRow2() ||
            node->row != row || node->row2 != row)
          return false;
        break;
      case NodeType::kFunction: {
        if (!node->function || !listed(kPureFunctions, node->text) || isSpillingFunction(*node)) return false;
        const bool aggregate = listed(kAggregates, node->text);
        for (uint32_t i = 0; i < node->count; ++i) stack.push_back({node->kids[i], aggregate});
        break;
      }
      case NodeType::kBinary:
      case NodeType::kUnary:
      case NodeType::kParen:
        for (uint32_t i = 0; i < node->count; ++i) stack.push_back({node->kids[i], false});
        break;
      default:  // names, 3-D and spill references
        return false;
    }
  }
  return true;
}

}  // namespace vg
