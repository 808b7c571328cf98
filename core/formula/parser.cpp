// Recursive-descent parser over the token list, building the arena tree of ast.h, and the parse cache.
#include "core/formula/parser.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <new>

#include "core/formula/function_library.h"
#include "core/formula/limits.h"

namespace vg {
namespace {

constexpr std::string_view kNestedTooDeeply = "Formula is nested too deeply";

[[noreturn]] void fail(std::string text) { throw FormulaParseError(text); }

std::string upperCopy(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  }
  return out;
}

// The longest leading decimal number: digits, optionally "." and digits ("1.2.3" is 1.2, "5." is 5).
double leadingNumber(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i;
  if (i < text.size() && text[i] == '.') {
    ++i;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i;
  }
  std::string_view num = text.substr(0, i);
  if (!num.empty() && num.back() == '.') num.remove_suffix(1);
  if (num.empty()) return 0;
  double value = 0;
  std::from_chars(num.data(), num.data() + num.size(), value, std::chars_format::fixed);
  return value;
}

void setRangeEnds(FormulaNode& node, const CellToken& a, const CellToken& b) {
  node.row = a.row, node.col = a.col, node.row2 = b.row, node.col2 = b.col;
  if (a.absRow) node.flags |= FormulaNode::kAbsRow;
  if (a.absCol) node.flags |= FormulaNode::kAbsCol;
  if (b.absRow) node.flags |= FormulaNode::kAbsRow2;
  if (b.absCol) node.flags |= FormulaNode::kAbsCol2;
}

}  // namespace

FormulaParser::FormulaParser(std::vector<FormulaToken> tokens) : tokens_(std::move(tokens)) {
  if (tokens_.empty() || tokens_.back().type != TokenType::kEof) tokens_.push_back({TokenType::kEof, ""});
  // Every node consumes at least one token and every node is the kid of at most two nodes (a LAMBDA
  // called in place lends its parameters and body to the LET it becomes), so these never reallocate and
  // the pointers handed out stay valid.
  std::size_t textBytes = 0;
  for (const auto& t : tokens_) textBytes += t.value.size();
  nodes_.reserve(tokens_.size() + 1);
  kids_.reserve(2 * tokens_.size() + 2);
  text_.reserve(textBytes + 1);
  depths_.reserve(tokens_.size() + 1);
}

const FormulaToken& FormulaParser::advance() {
  const FormulaToken& t = tokens_[pos_];
  if (pos_ + 1 < tokens_.size()) ++pos_;
  return t;
}

const FormulaToken& FormulaParser::expect(TokenType type) {
  if (peek().type != type) {
    fail("Expected " + std::string(tokenTypeName(type)) + " but got " +
         std::string(tokenTypeName(peek().type)));
  }
  return advance();
}

void FormulaParser::enter() {
  if (++depth_ > kMaxNestingDepth) fail(std::string(kNestedTooDeeply));
}

FormulaNode* FormulaParser::newNode(NodeType type) {
  auto& nodes = nodes_;
  if (nodes.size() == nodes.capacity()) fail(std::string(kNestedTooDeeply));  // cannot happen; see ctor
  nodes.emplace_back();
  nodes.back().type = type;
  depths_.push_back(1);
  return &nodes.back();
}

std::string_view FormulaParser::keepText(std::string_view text) {
  auto& buf = text_;
  if (buf.size() + text.size() > buf.capacity()) fail(std::string(kNestedTooDeeply));  // cannot happen
  std::size_t at = buf.size();
  buf.append(text);
  return std::string_view(buf).substr(at, text.size());
}

// Gives `node` the kids scratch_[first..] (taken off the scratch stack) and checks the tree depth.
void FormulaParser::adopt(FormulaNode* node, std::size_t first) {
  auto& kids = kids_;
  std::size_t count = scratch_.size() - first;
  std::size_t at = kids.size();
  uint32_t depth = 0;
  for (std::size_t i = first; i < scratch_.size(); ++i) {
    kids.push_back(scratch_[i]);
    depth = std::max(depth, depthOf(scratch_[i]));
  }
  scratch_.resize(first);
  node->kids = kids.data() + at;
  node->count = static_cast<uint32_t>(count);
  if (depth + 1 > static_cast<uint32_t>(kMaxNestingDepth)) fail(std::string(kNestedTooDeeply));
  depths_[node - nodes_.data()] = depth + 1;
}

uint32_t FormulaParser::depthOf(const FormulaNode* node) const { return depths_[node - nodes_.data()]; }

const FormulaNode* FormulaParser::withKids(NodeType type, uint8_t op,
                                           std::initializer_list<const FormulaNode*> kids) {
  FormulaNode* node = newNode(type);
  node->op = op;
  std::size_t first = scratch_.size();
  scratch_.insert(scratch_.end(), kids.begin(), kids.end());
  adopt(node, first);
  return node;
}

FormulaTreePtr FormulaParser::parse() {
  const FormulaNode* root = expression();
  if (peek().type != TokenType::kEof) fail("Unexpected token after expression");
  return finish(root);
}

// Copies the tree out of the parser's generously reserved buffers into one block of exactly the size it
// needs, moving every pointer and text view along: trees live in the parse cache for as long as the
// workbook, one per distinct formula.
FormulaTreePtr FormulaParser::finish(const FormulaNode* root) {
  const std::size_t n = nodes_.size(), k = kids_.size(), t = text_.size();
  static_assert(alignof(FormulaNode) % alignof(const FormulaNode*) == 0);
  const std::size_t bytes = n * sizeof(FormulaNode) + k * sizeof(const FormulaNode*) + t;
  auto tree = std::make_shared<FormulaTree>();
  tree->block_ = std::make_unique<std::byte[]>(bytes);
  tree->blockBytes_ = bytes;
  auto* nodes = reinterpret_cast<FormulaNode*>(tree->block_.get());
  auto* kids = reinterpret_cast<const FormulaNode**>(tree->block_.get() + n * sizeof(FormulaNode));
  auto* text =
      reinterpret_cast<char*>(tree->block_.get() + n * sizeof(FormulaNode) + k * sizeof(const FormulaNode*));
  if (t) std::memcpy(text, text_.data(), t);
  const char* oldText = text_.data();
  auto moveText = [&](std::string_view v) {
    if (v.data() >= oldText && v.data() < oldText + t)
      return std::string_view(text + (v.data() - oldText), v.size());
    return v;  // a static literal or empty
  };
  auto moveNode = [&](const FormulaNode* node) { return nodes + (node - nodes_.data()); };
  for (std::size_t i = 0; i < k; ++i) kids[i] = moveNode(kids_[i]);
  for (std::size_t i = 0; i < n; ++i) {
    FormulaNode node = nodes_[i];
    if (node.kids) node.kids = kids + (node.kids - kids_.data());
    node.text = moveText(node.text);
    node.sheet = moveText(node.sheet);
    node.lastSheet = moveText(node.lastSheet);
    new (nodes + i) FormulaNode(node);
  }
  tree->nodeCount_ = n;
  tree->root_ = moveNode(root);
  return tree;
}

const FormulaNode* FormulaParser::expression() {
  enter();
  const FormulaNode* node = concat();
  leave();
  return node;
}

const FormulaNode* FormulaParser::concat() {
  const FormulaNode* left = comparison();
  while (peek().type == TokenType::kConcat) {
    advance();
    const FormulaNode* right = comparison();
    left = withKids(NodeType::kBinary, static_cast<uint8_t>(BinaryOp::kConcat), {left, right});
  }
  return left;
}

const FormulaNode* FormulaParser::comparison() {
  const FormulaNode* left = addition();
  for (;;) {
    BinaryOp op;
    switch (peek().type) {
      case TokenType::kEq:
        op = BinaryOp::kEq;
        break;
      case TokenType::kNeq:
        op = BinaryOp::kNeq;
        break;
      case TokenType::kLt:
        op = BinaryOp::kLt;
        break;
      case TokenType::kGt:
        op = BinaryOp::kGt;
        break;
      case TokenType::kLte:
        op = BinaryOp::kLte;
        break;
      case TokenType::kGte:
        op = BinaryOp::kGte;
        break;
      default:
        return left;
    }
    advance();
    const FormulaNode* right = addition();
    left = withKids(NodeType::kBinary, static_cast<uint8_t>(op), {left, right});
  }
}

const FormulaNode* FormulaParser::addition() {
  const FormulaNode* left = multiplication();
  for (;;) {
    BinaryOp op;
    if (peek().type == TokenType::kPlus) {
      op = BinaryOp::kAdd;
    } else if (peek().type == TokenType::kMinus) {
      op = BinaryOp::kSub;
    } else {
      return left;
    }
    advance();
    const FormulaNode* right = multiplication();
    left = withKids(NodeType::kBinary, static_cast<uint8_t>(op), {left, right});
  }
}

const FormulaNode* FormulaParser::multiplication() {
  const FormulaNode* left = power();
  for (;;) {
    BinaryOp op;
    if (peek().type == TokenType::kMult) {
      op = BinaryOp::kMul;
    } else if (peek().type == TokenType::kDiv) {
      op = BinaryOp::kDiv;
    } else {
      return left;
    }
    advance();
    const FormulaNode* right = power();
    left = withKids(NodeType::kBinary, static_cast<uint8_t>(op), {left, right});
  }
}

const FormulaNode* FormulaParser::power() {
  const FormulaNode* left = unary();
  while (peek().type == TokenType::kPower) {
    advance();
    const FormulaNode* right = unary();
    left = withKids(NodeType::kBinary, static_cast<uint8_t>(BinaryOp::kPow), {left, right});
  }
  return left;
}

const FormulaNode* FormulaParser::unary() {
  if (peek().type == TokenType::kMinus) {
    advance();
    enter();
    const FormulaNode* operand = unary();
    leave();
    return withKids(NodeType::kUnary, static_cast<uint8_t>(UnaryOp::kNegate), {operand});
  }
  if (peek().type == TokenType::kPlus) {
    advance();
    enter();
    const FormulaNode* operand = unary();
    leave();
    return operand;
  }
  return postfix();
}

const FormulaNode* FormulaParser::postfix() {
  const FormulaNode* node = primary();
  for (;;) {
    if (peek().type == TokenType::kPercent) {
      advance();
      node = withKids(NodeType::kUnary, static_cast<uint8_t>(UnaryOp::kPercent), {node});
    } else if (peek().type == TokenType::kLParen && node->isFunction("LAMBDA")) {
      node = lambdaCall(node);
    } else {
      return node;
    }
  }
}

// Reads "(" args ")" onto the scratch stack; returns the index of the first argument there.
std::size_t FormulaParser::argumentList() {
  expect(TokenType::kLParen);
  std::size_t first = scratch_.size();
  if (peek().type != TokenType::kRParen) {
    scratch_.push_back(expression());
    while (peek().type == TokenType::kComma) {
      advance();
      scratch_.push_back(expression());
    }
  }
  expect(TokenType::kRParen);
  return first;
}

// LAMBDA(p1, ..., body)(v1, ...) becomes LET(p1, v1, ..., body); no parameters gives the body; a wrong
// number of values gives the text "#VALUE!".
const FormulaNode* FormulaParser::lambdaCall(const FormulaNode* lambda) {
  const FormulaNode* tag = newNode(NodeType::kString);  // reserves the node this call becomes
  std::size_t first = argumentList();
  std::size_t values = scratch_.size() - first;
  FormulaNode* node = const_cast<FormulaNode*>(tag);
  if (lambda->count == 0 || values != lambda->count - 1) {
    scratch_.resize(first);
    node->text = "#VALUE!";
    return node;
  }
  if (values == 0) {
    scratch_.resize(first);
    node->text = "#VALUE!";  // unused slot; the body stands for the call
    return lambda->kids[0];
  }
  std::vector<const FormulaNode*> callValues(scratch_.begin() + first, scratch_.end());
  scratch_.resize(first);
  for (std::size_t i = 0; i < values; ++i) {
    scratch_.push_back(lambda->kids[i]);
    scratch_.push_back(callValues[i]);
  }
  scratch_.push_back(lambda->kids[lambda->count - 1]);
  node->type = NodeType::kFunction;
  node->text = "LET";
  node->function = findFunction(node->text);
  adopt(node, first);
  return node;
}

const FormulaNode* FormulaParser::primary() {
  const FormulaToken& tok = peek();
  switch (tok.type) {
    case TokenType::kNumber: {
      advance();
      FormulaNode* node = newNode(NodeType::kNumber);
      node->number = leadingNumber(tok.value);
      return node;
    }
    case TokenType::kString: {
      advance();
      FormulaNode* node = newNode(NodeType::kString);
      node->text = keepText(tok.value);
      return node;
    }
    case TokenType::kBoolean: {
      advance();
      FormulaNode* node = newNode(NodeType::kBoolean);
      if (tok.value == "TRUE") node->flags |= FormulaNode::kTrue;
      return node;
    }
    case TokenType::kFunction: {
      advance();
      FormulaNode* node = newNode(NodeType::kFunction);
      node->text = keepText(tok.value);
      node->function = findFunction(node->text);
      std::size_t first = argumentList();
      adopt(node, first);
      return node;
    }
    case TokenType::kRange: {
      advance();
      std::string_view v = tok.value;
      std::size_t colon = v.find(':');
      auto a = parseCellToken(v.substr(0, colon));
      auto b = colon == std::string_view::npos ? std::nullopt : parseCellToken(v.substr(colon + 1));
      if (!a || !b) fail("Invalid range: " + tok.value);
      FormulaNode* node = newNode(NodeType::kRange);
      setRangeEnds(*node, *a, *b);
      return node;
    }
    case TokenType::kCell:
    case TokenType::kSpillRef: {
      advance();
      std::string_view v = tok.value;
      if (tok.type == TokenType::kSpillRef) v.remove_suffix(1);
      auto c = parseCellToken(v);
      if (!c) fail("Invalid cell ref: " + tok.value);
      FormulaNode* node = newNode(tok.type == TokenType::kCell ? NodeType::kCell : NodeType::kSpillRef);
      node->row = c->row, node->col = c->col;
      if (c->absRow) node->flags |= FormulaNode::kAbsRow;
      if (c->absCol) node->flags |= FormulaNode::kAbsCol;
      return node;
    }
    case TokenType::kSheetCell:
    case TokenType::kSheetSpillRef: {
      advance();
      std::string_view v = tok.value;
      if (tok.type == TokenType::kSheetSpillRef) v.remove_suffix(1);
      std::size_t bang = v.find('!');
      auto c = parseCellToken(upperCopy(v.substr(bang + 1)));
      if (!c) fail("Invalid sheet cell ref: " + tok.value);
      FormulaNode* node = newNode(tok.type == TokenType::kSheetCell ? NodeType::kCell : NodeType::kSpillRef);
      node->row = c->row, node->col = c->col;
      node->flags |= FormulaNode::kHasSheet;
      if (c->absRow) node->flags |= FormulaNode::kAbsRow;
      if (c->absCol) node->flags |= FormulaNode::kAbsCol;
      node->sheet = keepText(v.substr(0, bang));
      return node;
    }
    case TokenType::kSheetRange: {
      advance();
      std::string_view v = tok.value;
      std::size_t bang = v.find('!');
      std::string ref = upperCopy(v.substr(bang + 1));
      std::size_t colon = ref.find(':');
      std::optional<CellToken> a, b;
      if (colon != std::string::npos && ref.find(':', colon + 1) == std::string::npos) {
        a = parseCellToken(std::string_view(ref).substr(0, colon));
        b = parseCellToken(std::string_view(ref).substr(colon + 1));
      }
      if (!a || !b) fail("Invalid sheet range ref: " + tok.value);
      FormulaNode* node = newNode(NodeType::kRange);
      setRangeEnds(*node, *a, *b);
      node->flags |= FormulaNode::kHasSheet;
      node->sheet = keepText(v.substr(0, bang));
      return node;
    }
    case TokenType::kSheet3dCell:
    case TokenType::kSheet3dRange: {
      advance();
      auto ref = parse3dRef(tok.value);
      if (!ref) fail("Invalid 3D sheet ref: " + tok.value);
      FormulaNode* node = newNode(NodeType::kSheet3d);
      node->sheet = keepText(ref->firstSheet);
      node->lastSheet = keepText(ref->lastSheet);
      node->text = keepText(ref->ref);
      if (ref->isRange) {
        node->flags |= FormulaNode::kRange3d;
        if (auto r = parsePlainA1Range(ref->ref)) {
          node->flags |= FormulaNode::kRefValid;
          node->row = std::min(r->start.row, r->end.row), node->row2 = std::max(r->start.row, r->end.row);
          node->col = std::min(r->start.col, r->end.col), node->col2 = std::max(r->start.col, r->end.col);
        }
      } else if (auto c = parsePlainA1(ref->ref)) {
        node->flags |= FormulaNode::kRefValid;
        node->row = node->row2 = c->row;
        node->col = node->col2 = c->col;
      }
      return node;
    }
    case TokenType::kName: {
      advance();
      FormulaNode* node = newNode(NodeType::kNamedRange);
      node->text = keepText(tok.value);
      return node;
    }
    case TokenType::kLParen: {
      advance();
      const FormulaNode* inner = expression();
      expect(TokenType::kRParen);
      return withKids(NodeType::kParen, 0, {inner});
    }
    default:
      fail("Unexpected token: " + std::string(tokenTypeName(tok.type)) + " (" + tok.value + ")");
  }
}

FormulaTreePtr parseFormulaUncached(std::string_view text) {
  return FormulaParser(tokenizeFormula(text)).parse();
}

FormulaTreePtr ParseCache::get(std::string_view text) {
  if (auto it = map_.find(text); it != map_.end()) {
    order_.splice(order_.begin(), order_, it->second);
    return it->second->tree;
  }
  FormulaTreePtr tree = parseFormulaUncached(text);
  // A tree bigger than the whole budget is used once and not kept: keeping it would push out everything.
  const std::size_t bytes = entryBytes(text, *tree);
  if (bytes > maxBytes_) return tree;
  // Trees dropped here stay alive through their other owners (the cells' formulas) for as long as
  // those need them.
  while (!order_.empty() && (map_.size() >= maxEntries_ || bytes_ + bytes > maxBytes_)) evictOldest();
  order_.push_front(Entry{std::string(text), tree, bytes});
  map_.emplace(order_.front().text, order_.begin());
  bytes_ += bytes;
  return tree;
}

FormulaTreePtr ParseCache::find(std::string_view text) const {
  auto it = map_.find(text);
  return it == map_.end() ? nullptr : it->second->tree;
}

void ParseCache::clear() {
  map_.clear();
  order_.clear();
  bytes_ = 0;
}

std::size_t ParseCache::entryBytes(std::string_view text, const FormulaTree& tree) {
  // The key text once in the list, the tree, and the list node and hash entry around them.
  constexpr std::size_t kOverhead = sizeof(Entry) + 2 * sizeof(void*) + 4 * sizeof(void*);
  return text.size() + tree.byteSize() + kOverhead;
}

void ParseCache::evictOldest() {
  const Entry& last = order_.back();
  bytes_ -= last.bytes;
  map_.erase(std::string_view(last.text));
  order_.pop_back();
}

ParseCache& parseCache() {
  static ParseCache cache;
  return cache;
}

FormulaTreePtr parseFormulaCached(std::string_view text) { return parseCache().get(text); }

FormulaTreePtr parseFormulaOnce(std::string_view text) {
  if (FormulaTreePtr cached = parseCache().find(text)) return cached;
  return parseFormulaUncached(text);
}

}  // namespace vg
