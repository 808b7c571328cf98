#include "core/formula/formula_shape.h"

#include <cstring>

#include "core/formula/parser.h"

namespace vg {
namespace {

// Rows from here on are not held relative to a cell: the tokenizer saturates row numbers far above it,
// so two texts could read the same row for different offsets.
constexpr int32_t kMaxRelativeRow = 1 << 30;

constexpr char kShapeKey = '\x00';  // the key is a shape
constexpr char kTextKey = '\x01';   // the key is the text itself (shared only with the same text)

bool isReferenceNode(const FormulaNode& n) {
  return n.type == NodeType::kCell || n.type == NodeType::kSpillRef || n.type == NodeType::kRange;
}

bool movesWithCell(const FormulaNode& n) {
  if (!isReferenceNode(n)) return false;
  if (!n.absRow() || !n.absCol()) return true;
  return n.type == NodeType::kRange && (!n.absRow2() || !n.absCol2());
}

void putInt(std::string& key, int32_t v) {
  char bytes[sizeof v];
  std::memcpy(bytes, &v, sizeof v);
  key.append(bytes, sizeof v);
}

void putText(std::string& key, std::string_view text) {
  putInt(key, static_cast<int32_t>(text.size()));
  key.append(text);
}

std::string upperCopy(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  }
  return out;
}

// One end of a reference, relative to the formula's cell where it has no "$". False when it cannot be
// held exactly that way.
bool putEnd(std::string& key, const std::optional<CellToken>& end, int32_t row, int32_t col) {
  if (!end || end->row >= kMaxRelativeRow || end->col >= kMaxRelativeRow) return false;
  key.push_back(static_cast<char>((end->absRow ? 1 : 0) | (end->absCol ? 2 : 0)));
  putInt(key, end->absRow ? end->row : end->row - row);
  putInt(key, end->absCol ? end->col : end->col - col);
  return true;
}

// A range's two ends as the parser reads them: exactly one ":" between two cell references.
bool putRangeEnds(std::string& key, std::string_view ref, int32_t row, int32_t col) {
  const std::size_t colon = ref.find(':');
  if (colon == std::string_view::npos || ref.find(':', colon + 1) != std::string_view::npos) return false;
  return putEnd(key, parseCellToken(ref.substr(0, colon)), row, col) &&
         putEnd(key, parseCellToken(ref.substr(colon + 1)), row, col);
}

}  // namespace

FormulaShape::FormulaShape(FormulaTreePtr tree, int32_t row, int32_t col, bool fixed)
    : tree_(std::move(tree)), row_(row), col_(col), fixed_(fixed) {
  if (fixed) return;
  const auto nodes = tree_->nodes();
  for (uint32_t i = 0; i < nodes.size(); ++i) {
    if (movesWithCell(nodes[i])) movable_.push_back(i);
  }
}

const FormulaNode& FormulaShape::placeAt(int32_t row, int32_t col) const {
  if (movable_.empty() || (row == row_ && col == col_)) return tree_->root();
  const auto nodes = tree_->nodes();
  if (!copied_) {
    // Nodes and child lists copied once, the child pointers turned to the copy.
    nodes_.assign(nodes.begin(), nodes.end());
    std::size_t kidCount = 0;
    for (const FormulaNode& n : nodes) kidCount += n.count;
    kids_.clear();
    kids_.reserve(kidCount);
    for (FormulaNode& n : nodes_) {
      if (n.count == 0) continue;
      const std::size_t at = kids_.size();
      for (uint32_t k = 0; k < n.count; ++k) kids_.push_back(&nodes_[n.kids[k] - nodes.data()]);
      n.kids = kids_.data() + at;
    }
    copied_ = true;
    placedRow_ = row_;
    placedCol_ = col_;
  }
  if (row != placedRow_ || col != placedCol_) {
    const int32_t dr = row - row_, dc = col - col_;
    for (uint32_t i : movable_) {
      const FormulaNode& from = nodes[i];
      FormulaNode& to = nodes_[i];
      if (!from.absRow()) to.row = from.row + dr;
      if (!from.absCol()) to.col = from.col + dc;
      if (from.type == NodeType::kRange) {
        if (!from.absRow2()) to.row2 = from.row2 + dr;
        if (!from.absCol2()) to.col2 = from.col2 + dc;
      }
    }
    placedRow_ = row;
    placedCol_ = col;
  }
  return nodes_[&tree_->root() - nodes.data()];
}

std::size_t FormulaShape::byteSize() const {
  // The placed copy counted as made: a movable shape makes it when first placed away from its anchor.
  const std::size_t copy =
      movable_.empty() ? 0 : tree_->nodes().size() * (sizeof(FormulaNode) + sizeof(void*));
  return sizeof(FormulaShape) + tree_->byteSize() + movable_.capacity() * sizeof(uint32_t) + copy;
}

bool formulaShapeKey(std::string_view text, int32_t row, int32_t col, std::string& key) {
  key.clear();
  key.push_back(kShapeKey);
  for (const FormulaToken& t : tokenizeFormula(text)) {
    key.push_back(static_cast<char>(t.type));
    std::string_view v = t.value;
    switch (t.type) {
      case TokenType::kCell:
      case TokenType::kSpillRef:
        if (t.type == TokenType::kSpillRef) v.remove_suffix(1);
        if (!putEnd(key, parseCellToken(v), row, col)) return false;
        break;
      case TokenType::kSheetCell:
      case TokenType::kSheetSpillRef: {
        if (t.type == TokenType::kSheetSpillRef) v.remove_suffix(1);
        const std::size_t bang = v.find('!');
        putText(key, v.substr(0, bang));
        if (!putEnd(key, parseCellToken(upperCopy(v.substr(bang + 1))), row, col)) return false;
        break;
      }
      case TokenType::kRange:
        if (!putRangeEnds(key, v, row, col)) return false;
        break;
      case TokenType::kSheetRange: {
        const std::size_t bang = v.find('!');
        putText(key, v.substr(0, bang));
        if (!putRangeEnds(key, upperCopy(v.substr(bang + 1)), row, col)) return false;
        break;
      }
      default:
        putText(key, v);
        break;
    }
  }
  return true;
}

FormulaShapePtr ShapeCache::get(std::string_view text, int32_t row, int32_t col) {
  const bool shared = sharing_ && formulaShapeKey(text, row, col, key_);
  if (!shared) {
    key_.assign(1, kTextKey);
    key_.append(text);
  }
  if (auto it = map_.find(key_); it != map_.end()) return it->second;
  auto shape = std::make_shared<const FormulaShape>(parseFormulaUncached(text), row, col, !shared);
  const std::size_t bytes = key_.size() + shape->byteSize() + sizeof(std::string) + 4 * sizeof(void*);
  if (map_.size() >= maxEntries_ || bytes_ + bytes > maxBytes_) clear();
  if (bytes <= maxBytes_) {
    map_.emplace(key_, shape);
    bytes_ += bytes;
  }
  return shape;
}

bool ShapeCache::parses(std::string_view text, int32_t row, int32_t col) {
  try {
    get(text, row, col);
    return true;
  } catch (const FormulaParseError&) {
    return false;
  }
}

void ShapeCache::clear() {
  map_.clear();
  bytes_ = 0;
}

}  // namespace vg
