// The syntax tree of one parsed formula: what the evaluator, the function library, the dependency graph
// and precedent tracing read. Built once per distinct formula text by the parser (parser.h) and shared
// through the parse cache, so a tree is immutable and may be read by many cells at once.
//
// Layout, chosen for evaluation speed:
// - every node of one formula, its child lists and its texts live in one block owned by its FormulaTree;
//   children are plain `const FormulaNode*`;
// - one node type with a small fixed set of fields whose meaning depends on `type` (table below); a node
//   never owns anything, texts are string_views into the tree's own text buffer (or static literals);
// - references are resolved at parse time into 0-based row/col plus `$` flags, and an optional sheet
//   name; function names are upper-cased once; numeric literals are parsed once.
//
//   type        fields
//   kNumber     number
//   kString     text (escapes resolved). Also the node the parser uses for "#VALUE!" (a LAMBDA call with
//               the wrong argument count).
//   kBoolean    boolean()
//   kCell       row, col, absRow(), absCol(), sheet (hasSheet())
//   kRange      row, col (first end as written), row2, col2 (second end), sheet (hasSheet()). Ends are
//               not ordered; "$" marks: absRow(), absCol() of the first end, absRow2(), absCol2() of the
//               second (shared formulas move the others).
//   kSheet3d    sheet (first sheet), lastSheet, text (the reference as written, "$" kept), isRange3d();
//               refValid() when the reference reads as A1 / A1:B2 (columns up to XFD, rows from 1); then
//               row, col, row2, col2 hold it normalised (top-left, bottom-right; a cell has row2 == row).
//   kNamedRange text (the name as written): a workbook name or a LET/LAMBDA parameter.
//   kFunction   text (upper-cased name), args() (unevaluated), function (the library row; null when the
//               name is not a library function, e.g. a workbook LAMBDA name).
//   kBinary     binaryOp(), left(), right().
//   kUnary      unaryOp(), operand(): prefix minus or postfix percent. Unary plus leaves no node.
//   kParen      operand(): kept so later steps see the grouping (a parenthesised spilling call does not
//               spill).
//   kSpillRef   row, col, sheet (hasSheet()): `A1#`, the whole spill range anchored at that cell. The
//               evaluator reads it as the range the anchor's spill covers, "#REF!" when it does not
//               spill; the dependency graph records the anchor cell.
//
// Thread-safety: a finished tree is immutable and may be read from any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vg {

struct FunctionRow;

enum class NodeType : uint8_t {
  kNumber,
  kString,
  kBoolean,
  kCell,
  kRange,
  kSheet3d,
  kNamedRange,
  kFunction,
  kBinary,
  kUnary,
  kParen,
  kSpillRef,
};

// Binary operators, loosest first by precedence level.
enum class BinaryOp : uint8_t {
  kConcat,  // &
  kEq,      // =
  kNeq,     // <>
  kLt,      // <
  kGt,      // >
  kLte,     // <=
  kGte,     // >=
  kAdd,     // +
  kSub,     // -
  kMul,     // *
  kDiv,     // /
  kPow,     // ^
};

enum class UnaryOp : uint8_t {
  kNegate,   // prefix -
  kPercent,  // postfix %
};

// The operator's text as written in a formula ("&", "<=", "^", ...).
std::string_view binaryOpText(BinaryOp op);
std::string_view unaryOpText(UnaryOp op);
// The node type's name: "number", "string", "boolean", "cell", "range", "sheet3d", "namedRange",
// "function", "binop", "unary", "paren", "spillRef".
std::string_view nodeTypeName(NodeType type);

struct FormulaNode {
  enum Flag : uint8_t {
    kAbsRow = 1,
    kAbsCol = 2,
    kHasSheet = 4,
    kTrue = 8,       // boolean literal value
    kRange3d = 16,   // sheet3d refers to a range
    kRefValid = 32,  // sheet3d reference read as A1 / A1:B2
    kAbsRow2 = 64,   // range: "$" before the second end's row
    kAbsCol2 = 128,  // range: "$" before the second end's column
  };

  NodeType type = NodeType::kNumber;
  uint8_t op = 0;  // BinaryOp or UnaryOp
  uint8_t flags = 0;
  uint32_t count = 0;  // number of kids
  int32_t row = 0, col = 0;
  int32_t row2 = 0, col2 = 0;
  double number = 0;
  std::string_view text;
  std::string_view sheet;      // sheet name of a cell, range or spill reference; first sheet of sheet3d
  std::string_view lastSheet;  // sheet3d only
  const FormulaNode* const* kids = nullptr;
  const FunctionRow* function = nullptr;  // kFunction: the library's row for `text`, found once at parse time

  bool boolean() const { return flags & kTrue; }
  bool absRow() const { return flags & kAbsRow; }
  bool absCol() const { return flags & kAbsCol; }
  bool absRow2() const { return flags & kAbsRow2; }
  bool absCol2() const { return flags & kAbsCol2; }
  bool hasSheet() const { return flags & kHasSheet; }
  bool isRange3d() const { return flags & kRange3d; }
  bool refValid() const { return flags & kRefValid; }
  BinaryOp binaryOp() const { return static_cast<BinaryOp>(op); }
  UnaryOp unaryOp() const { return static_cast<UnaryOp>(op); }

  std::span<const FormulaNode* const> args() const { return {kids, count}; }
  const FormulaNode& left() const { return *kids[0]; }
  const FormulaNode& right() const { return *kids[1]; }
  const FormulaNode& operand() const { return *kids[0]; }

  bool isFunction(std::string_view upperName) const {
    return type == NodeType::kFunction && text == upperName;
  }
};

// One parsed formula: the arena of its nodes and texts, and its root. Built only by the parser.
class FormulaTree {
 public:
  const FormulaNode& root() const { return *root_; }
  // Number of nodes in the tree (for tests and sizing).
  std::size_t nodeCount() const { return nodeCount_; }
  // Bytes the tree holds, its own record included.
  std::size_t byteSize() const { return sizeof(FormulaTree) + blockBytes_; }
  // Every node, in the order the parser made them (the root among them).
  std::span<const FormulaNode> nodes() const {
    return {reinterpret_cast<const FormulaNode*>(block_.get()), nodeCount_};
  }

 private:
  friend class FormulaParser;
  std::unique_ptr<std::byte[]> block_;  // nodes, then child pointers, then texts
  std::size_t blockBytes_ = 0;
  std::size_t nodeCount_ = 0;
  const FormulaNode* root_ = nullptr;
};

using FormulaTreePtr = std::shared_ptr<const FormulaTree>;

// Text of a tree in a fixed debugging form, e.g. `binop(+, cell(0,0), number(2))`; tests compare trees
// through it.
std::string describeNode(const FormulaNode& node);

}  // namespace vg
