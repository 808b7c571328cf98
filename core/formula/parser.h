// Formula text (without its leading "=") to syntax tree: the tokenizer, the recursive-descent parser and
// the parse cache that makes parsing happen once per distinct text.
//
// Parsing failures are exceptions of type FormulaParseError whose what() is the failure text the
// evaluator stores in EvalResult::error ("Unexpected token: EOF ()", "Invalid range: A1:A", ...). Callers
// outside the engine never see them: evaluation turns them into "#ERROR!".
//
// Language quirks kept on purpose: no exponent literals (1E5 is the number 1 and the cell E5), backslash
// escapes inside double-quoted texts, characters the tokenizer does not know are dropped (so "#REF!" reads
// as a sheet name "REF"), and a LAMBDA called in place is rewritten to LET at parse time. `A1#` is a
// reference to the spill anchored at A1.
//
// Trees nest at most kMaxNestingDepth deep (limits.h); deeper input fails with "Formula is nested too
// deeply" rather than exhausting the stack of the parser or of any later tree walk.
//
// Thread-safety: tokenizeFormula, parseFormulaUncached and the small reference readers are pure. The parse
// cache is single-threaded, like the rest of the engine.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <list>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/formula/ast.h"

namespace vg {

enum class TokenType : uint8_t {
  kString,
  kNumber,
  kBoolean,
  kFunction,
  kCell,
  kRange,
  kSheetCell,
  kSheetRange,
  kSheet3dCell,
  kSheet3dRange,
  kName,
  kLParen,
  kRParen,
  kComma,
  kColon,
  kPlus,
  kMinus,
  kMult,
  kDiv,
  kPower,
  kConcat,
  kPercent,
  kEq,
  kNeq,
  kLt,
  kGt,
  kLte,
  kGte,
  kSpillRef,       // A1#: value "A1#"
  kSheetSpillRef,  // Sheet!A1#: value "Sheet!A1#"
  kEof,
};

// "STRING", "NUMBER", ..., "SHEET_3D_RANGE", "LPAREN", ..., "EOF": the names failure texts use.
std::string_view tokenTypeName(TokenType type);

struct FormulaToken {
  TokenType type = TokenType::kEof;
  std::string value;
  friend bool operator==(const FormulaToken&, const FormulaToken&) = default;
};

class FormulaParseError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Never fails; unknown characters are dropped. The list always ends with one EOF token.
std::vector<FormulaToken> tokenizeFormula(std::string_view text);

struct CellToken {
  int32_t row = 0;  // 0-based; -1 for row number 0
  int32_t col = 0;
  bool absRow = false;
  bool absCol = false;
  friend bool operator==(const CellToken&, const CellToken&) = default;
};
// "$A$1", "b3": optional "$", one to three letters (any case), optional "$", digits, nothing else.
std::optional<CellToken> parseCellToken(std::string_view text);

struct Ref3d {
  bool isRange = false;  // kind "3d-range", else "3d-cell"
  std::string firstSheet;
  std::string lastSheet;
  std::string ref;  // "$" kept
  friend bool operator==(const Ref3d&, const Ref3d&) = default;
};
// "Sheet1:Sheet3!A1", "'Q 1':'Q 4'!A1:B2".
std::optional<Ref3d> parse3dRef(std::string_view text);

struct PlainCell {
  int32_t row = 0;
  int32_t col = 0;
  friend bool operator==(const PlainCell&, const PlainCell&) = default;
};
// "$" removed, then letters and digits; columns up to XFD; rows from 1.
std::optional<PlainCell> parsePlainA1(std::string_view text);
struct PlainRange {
  PlainCell start;
  PlainCell end;
  friend bool operator==(const PlainRange&, const PlainRange&) = default;
};
std::optional<PlainRange> parsePlainA1Range(std::string_view text);

// Recursive descent over a token list, one token of look-ahead. One method per grammar level, loosest
// first; each binary level is left-associative.
class FormulaParser {
 public:
  explicit FormulaParser(std::vector<FormulaToken> tokens);
  // Throws FormulaParseError.
  FormulaTreePtr parse();

 private:
  const FormulaToken& peek() const { return tokens_[pos_]; }
  const FormulaToken& advance();
  const FormulaToken& expect(TokenType type);
  const FormulaNode* expression();
  const FormulaNode* concat();
  const FormulaNode* comparison();
  const FormulaNode* addition();
  const FormulaNode* multiplication();
  const FormulaNode* power();
  const FormulaNode* unary();
  const FormulaNode* postfix();
  const FormulaNode* primary();

  FormulaNode* newNode(NodeType type);
  std::string_view keepText(std::string_view text);
  void adopt(FormulaNode* node, std::size_t firstScratch);
  uint32_t depthOf(const FormulaNode* node) const;
  const FormulaNode* withKids(NodeType type, uint8_t op, std::initializer_list<const FormulaNode*> kids);
  std::size_t argumentList();
  const FormulaNode* lambdaCall(const FormulaNode* lambda);
  FormulaTreePtr finish(const FormulaNode* root);
  void enter();
  void leave() { --depth_; }

  std::vector<FormulaToken> tokens_;
  std::size_t pos_ = 0;
  int depth_ = 0;
  std::vector<const FormulaNode*> scratch_;  // pending argument lists, innermost on top
  std::vector<uint32_t> depths_;             // tree depth below each node, by arena index
  // The tree under construction; reserved up front so pointers into them stay valid while parsing.
  std::vector<FormulaNode> nodes_;
  std::vector<const FormulaNode*> kids_;
  std::string text_;
};

// Parses without the cache. Throws FormulaParseError.
FormulaTreePtr parseFormulaUncached(std::string_view text);

// Memoised parsing: equal texts give the same tree object. Failures are not cached. Bounded in entries
// and in bytes (texts and trees): past either bound the least recently used texts are dropped, so texts
// made at run time cannot grow it without end. Emptied by clear() (dropping every dependency graph).
class ParseCache {
 public:
  static constexpr std::size_t kMaxParseCacheEntries = 2'000'000;
  static constexpr std::size_t kMaxParseCacheBytes = 64u << 20;
  explicit ParseCache(std::size_t maxEntries = kMaxParseCacheEntries,
                      std::size_t maxBytes = kMaxParseCacheBytes)
      : maxEntries_(maxEntries), maxBytes_(maxBytes) {}

  // Throws FormulaParseError.
  FormulaTreePtr get(std::string_view text);
  // The cached tree of `text` without parsing or keeping anything; null when it is not cached.
  FormulaTreePtr find(std::string_view text) const;
  void clear();
  std::size_t size() const { return map_.size(); }
  std::size_t bytes() const { return bytes_; }

 private:
  struct Entry {
    std::string text;
    FormulaTreePtr tree;
    std::size_t bytes;
  };
  struct Hash {
    using is_transparent = void;
    std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
  };
  static std::size_t entryBytes(std::string_view text, const FormulaTree& tree);
  void evictOldest();

  std::list<Entry> order_;  // most recently used first
  // Keys view the texts of `order_`, whose nodes never move.
  std::unordered_map<std::string_view, std::list<Entry>::iterator, Hash, std::equal_to<>> map_;
  std::size_t bytes_ = 0;
  std::size_t maxEntries_;
  std::size_t maxBytes_;
};

// The engine's one parse cache.
ParseCache& parseCache();

// parseCache().get(text). Throws FormulaParseError.
FormulaTreePtr parseFormulaCached(std::string_view text);
// The name the rest of the program uses; the same as parseFormulaCached.
inline FormulaTreePtr parseFormula(std::string_view text) { return parseFormulaCached(text); }
// For a text evaluated once: the cached tree when there is one, else a parse that is not kept.
// Throws FormulaParseError.
FormulaTreePtr parseFormulaOnce(std::string_view text);

}  // namespace vg
