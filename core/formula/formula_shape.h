// Shared formulas: formulas that differ only by where they stand hold one parsed tree.
//
// `=A5*2+B5` in C5 and `=A6*2+B6` in C6 read the same cells relative to their own cell. Both texts have
// one shape: the token list with every reference written relative to the formula's cell (offsets for
// relative rows and columns, fixed numbers for "$" ones). The first text of a shape is parsed; every
// later text of that shape is only tokenized to find its shape, and shares the tree.
//
// A shape's tree is the tree of its first text, standing at that text's cell (its anchor). Placed at
// another cell, its relative coordinates move by the distance from the anchor, which gives exactly the
// tree parsing that cell's own text gives: equal shapes have equal tokens apart from references, the
// parser reads a reference token only for its coordinates, "$" marks and sheet name, and those are
// what the shape keeps. Texts whose references a shape cannot hold exactly (a row number past the
// saturation bound) are shared only with the same text.
//
// The formula text of each cell stays what it is; a shape is only how the engine holds the parsed form.
// Single-threaded, like the rest of the engine: placing a shape reuses one buffer per shape.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/formula/ast.h"

namespace vg {

class FormulaShape {
 public:
  // `tree` parsed from a text in the cell at (row, col). A `fixed` shape never moves: it stands for one
  // text, whatever cell holds it.
  FormulaShape(FormulaTreePtr tree, int32_t row, int32_t col, bool fixed);
  FormulaShape(const FormulaShape&) = delete;
  FormulaShape& operator=(const FormulaShape&) = delete;

  // The tree as it reads in the cell at (row, col). Valid until the shape is placed again.
  const FormulaNode& placeAt(int32_t row, int32_t col) const;
  // Whether the tree reads differently at different cells.
  bool movable() const { return !movable_.empty(); }
  // Made for one text: it reads the cells its text names, wherever it stands.
  bool fixed() const { return fixed_; }
  int32_t anchorRow() const { return row_; }
  int32_t anchorCol() const { return col_; }
  std::size_t byteSize() const;

 private:
  FormulaTreePtr tree_;
  int32_t row_ = 0, col_ = 0;      // where the tree stands as parsed
  bool fixed_ = false;
  std::vector<uint32_t> movable_;  // nodes with a relative coordinate
  // The placed copy: nodes and their child lists, remade from the tree once, then only moved.
  mutable std::vector<FormulaNode> nodes_;
  mutable std::vector<const FormulaNode*> kids_;
  mutable int32_t placedRow_ = 0, placedCol_ = 0;
  mutable bool copied_ = false;
};

using FormulaShapePtr = std::shared_ptr<const FormulaShape>;

// The shape key of `text` standing at (row, col) into `key`: tokens with references relative to the cell.
// Answers false when a reference cannot be held relative to the cell exactly or does not read as one
// (the text is then shared only with itself). Never throws.
bool formulaShapeKey(std::string_view text, int32_t row, int32_t col, std::string& key);

// Shapes by key, so parsing follows the number of distinct shapes rather than of formula cells. Shapes
// stay alive through the formulas holding them; past its bounds the cache forgets every key it holds.
class ShapeCache {
 public:
  static constexpr std::size_t kMaxShapeEntries = 1'000'000;
  static constexpr std::size_t kMaxShapeBytes = 64u << 20;
  explicit ShapeCache(std::size_t maxEntries = kMaxShapeEntries, std::size_t maxBytes = kMaxShapeBytes)
      : maxEntries_(maxEntries), maxBytes_(maxBytes) {}

  // The shape of the formula `text` (without "=") in the cell at (row, col). Throws FormulaParseError
  // when the text does not parse (failures are not kept).
  FormulaShapePtr get(std::string_view text, int32_t row, int32_t col);
  // Whether `text` parses, through the cache (a known shape answers without parsing).
  bool parses(std::string_view text, int32_t row, int32_t col);
  void clear();
  // Off: every text is its own shape, parsed once per distinct text (what tests compare sharing with).
  void setSharing(bool on) {
    sharing_ = on;
    clear();
  }
  std::size_t size() const { return map_.size(); }
  std::size_t bytes() const { return bytes_; }

 private:
  std::unordered_map<std::string, FormulaShapePtr> map_;
  std::string key_;  // reused for each lookup
  std::size_t bytes_ = 0;
  bool sharing_ = true;
  std::size_t maxEntries_;
  std::size_t maxBytes_;
};

}  // namespace vg
