/*
 * Turns formula nodes into text: operators and node types through switches, whole trees through
 * describeNode. That function starts an empty string, and describe walks the tree recursively,
 * appending each child between its parent's brackets. The result shows the structure and is not a
 * formula to parse again: cells appear as row and column numbers, and each binary operation has
 * its own brackets.
 */
#include "core/formula/ast.h"

#include <charconv>

namespace vg {

// The views returned refer to string literals, so they stay valid for the whole run. "?" is
// reached only by a value outside the listed operators.
std::string_view binaryOpText(BinaryOp op) {
  switch (op) {
    case BinaryOp::kConcat:
      return "&";
    case BinaryOp::kEq:
      return "=";
    case BinaryOp::kNeq:
      return "<>";
    case BinaryOp::kLt:
      return "<";
    case BinaryOp::kGt:
      return ">";
    case BinaryOp::kLte:
      return "<=";
    case BinaryOp::kGte:
      return ">=";
    case BinaryOp::kAdd:
      return "+";
    case BinaryOp::kSub:
      return "-";
    case BinaryOp::kMul:
      return "*";
    case BinaryOp::kDiv:
      return "/";
    case BinaryOp::kPow:
      return "^";
  }
  return "?";
}

// Whatever is not kNegate is taken as percent, so a third unary operator would need a case here.
std::string_view unaryOpText(UnaryOp op) { return op == UnaryOp::kNegate ? "-" : "%"; }

// The names do not all follow the enumerators: kBinary gives "binop".
std::string_view nodeTypeName(NodeType type) {
  switch (type) {
    case NodeType::kNumber:
      return "number";
    case NodeType::kString:
      return "string";
    case NodeType::kBoolean:
      return "boolean";
    case NodeType::kCell:
      return "cell";
    case NodeType::kRange:
      return "range";
    case NodeType::kSheet3d:
      return "sheet3d";
    case NodeType::kNamedRange:
      return "namedRange";
    case NodeType::kFunction:
      return "function";
    case NodeType::kBinary:
      return "binop";
    case NodeType::kUnary:
      return "unary";
    case NodeType::kParen:
      return "paren";
    case NodeType::kSpillRef:
      return "spillRef";
  }
  return "?";
}

namespace {

// A kAdd node over 1 and a kMul node over 2 and 3 gives "(1 + (2 * 3))". Recursion goes as deep as
// the tree.
void describe(const FormulaNode& n, std::string& out) {
  auto sheetPrefix = [&] {
    if (n.hasSheet()) out.append("'").append(n.sheet).append("'!");
  };
  // Each "$" stands before the number it fixes: an absolute row 4 with a relative column 2 gives
  // "$4,2". The numbers appear as the node stores them.
  auto pos = [&](int32_t r, int32_t c, bool absR, bool absC) {
    out.append(absR ? "$" : "").append(std::to_string(r)).append(",");
    out.append(absC ? "$" : "").append(std::to_string(c));
  };
  switch (n.type) {
    case NodeType::kNumber: {
      // Without a precision, to_chars writes the shortest text that reads back as the same number.
      // A double needs at most 24 characters, so 32 are enough. No terminator is written, hence
      // the length from r.ptr.
      char buf[32];
      auto r = std::to_chars(buf, buf + sizeof buf, n.number);
      out.append(buf, r.ptr);
      return;
    }
    case NodeType::kString:
      out.append("\"").append(n.text).append("\"");
      return;
    case NodeType::kBoolean:
      out.append(n.boolean() ? "TRUE" : "FALSE");
      return;
    case NodeType::kCell:
    case NodeType::kSpillRef:
      out.append(n.type == NodeType::kCell ? "cell(" : "spill(");
      sheetPrefix();
      pos(n.row, n.col, n.absRow(), n.absCol());
      out.append(")");
      return;
    case NodeType::kRange:
      out.append("range(");
      sheetPrefix();
      // The absolute flags are passed as false, so ranges that differ only in their "$" signs read
      // the same.
      pos(n.row, n.col, false, false);
      out.append(":");
      pos(n.row2, n.col2, false, false);
      out.append(")");
      return;
    case NodeType::kSheet3d:
      // The two sheets are the ends of the span and the text is the reference within them, as in
      // "3d(Jan:Mar!A1 cell)".
      out.append("3d(").append(n.sheet).append(":").append(n.lastSheet).append("!").append(n.text);
      out.append(n.isRange3d() ? " range)" : " cell)");
      return;
    case NodeType::kNamedRange:
      out.append("name(").append(n.text).append(")");
      return;
    case NodeType::kFunction:
      out.append(n.text).append("(");
      for (uint32_t i = 0; i < n.count; ++i) {
        // The separator goes before each argument but the first, so a call without arguments ends
        // in "()".
        if (i) out.append(", ");
        describe(*n.kids[i], out);
      }
      out.append(")");
      return;
    case NodeType::kBinary:
      out.append("(");
      describe(n.left(), out);
      out.append(" ").append(binaryOpText(n.binaryOp())).append(" ");
      describe(n.right(), out);
      out.append(")");
      return;
    case NodeType::kUnary:
      out.append(n.unaryOp() == UnaryOp::kNegate ? "neg(" : "pct(");
      describe(n.operand(), out);
      out.append(")");
      return;
    // Parentheses in the tree are nodes of their own, so a kParen around 1 + 2 gives "paren((1 +
    // 2))", distinct from the brackets of the operation.
    case NodeType::kParen:
      out.append("paren(");
      describe(n.operand(), out);
      out.append(")");
      return;
  }
}

}  // namespace

std::string describeNode(const FormulaNode& node) {
  std::string out;
  describe(node, out);
  return out;
}

}  // namespace vg
