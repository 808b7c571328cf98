// Tokenizer and the small reference readers shared by the parser, shifting and the dependency graph.
#include <charconv>
#include <limits>

#include "core/formula/parser.h"
#include "core/formula/token_spans.h"

namespace vg {
namespace {

// The ranges are spelled out so that the locale plays no part. A byte of a non-ASCII UTF-8
// character is in none of them, so such characters never extend a name or a reference.
bool isAsciiLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool isDigit(char c) { return c >= '0' && c <= '9'; }
char upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; }
std::string upperCopy(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = upper(c);
  return out;
}
// Letters, digits and '_' (unquoted sheet names of 3-D references).
bool isSheetChar(char c) { return isAsciiLetter(c) || isDigit(c) || c == '_'; }
// Letters, digits and '$' (reference parts after "!" and ":").
bool isRefChar(char c) { return isAsciiLetter(c) || isDigit(c) || c == '$'; }
// Letters, digits, '$' and '_' (names).
bool isNameChar(char c) { return isAsciiLetter(c) || isDigit(c) || c == '$' || c == '_'; }

// Row numbers that do not fit are kept as a row no cell can have, rather than wrapping around.
constexpr int64_t kRowCeiling = std::numeric_limits<int32_t>::max() - 1;

// Reads a run of decimal digits as a row number minus one, saturating.
int32_t rowFromDigits(std::string_view digits) {
  // Because the ceiling is tested after each digit, n never comes near the int64_t limit, however
  // long the run. "12" gives 11, and "0" gives -1, so a caller that needs a real row must test for
  // it.
  int64_t n = 0;
  for (char c : digits) {
    n = n * 10 + (c - '0');
    if (n > kRowCeiling) return static_cast<int32_t>(kRowCeiling);
  }
  return static_cast<int32_t>(n - 1);
}

// Bijective base 26 over upper- or lower-case letters; callers bound the length.
int32_t columnFromLetters(std::string_view letters) {
  // A counts as 1 and Z as 26, with no zero digit, hence the minus one at the end. "AA" is 1 * 26
  // + 1 = 27, giving column 26. An empty view would give -1.
  int64_t n = 0;
  for (char c : letters) {
    n = n * 26 + (upper(c) - 'A' + 1);
    if (n > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
  }
  return static_cast<int32_t>(n - 1);
}

// Matches `$?letters$?digits` over the whole text. Returns false when it does not.
struct RefParts {
  // The views point into the text given to splitRef, so they are valid only as long as that text
  // is.
  bool absCol = false, absRow = false;
  std::string_view letters, digits;
};
// Sets the flags and views as it goes, so after a false result `out` may be partly filled and must
// not be used. It starts from a fresh RefParts: the flags are only ever set, never cleared. "$B7"
// gives absCol, "B" and "7". Neither the number of letters nor the size of the row is limited
// here.
bool splitRef(std::string_view s, RefParts& out) {
  std::size_t i = 0;
  if (i < s.size() && s[i] == '$') out.absCol = true, ++i;
  std::size_t l = i;
  while (i < s.size() && isAsciiLetter(s[i])) ++i;
  if (i == l) return false;
  out.letters = s.substr(l, i - l);
  if (i < s.size() && s[i] == '$') out.absRow = true, ++i;
  std::size_t d = i;
  while (i < s.size() && isDigit(s[i])) ++i;
  if (i == d || i != s.size()) return false;
  out.digits = s.substr(d, i - d);
  return true;
}

// A sheet name of a 3-D reference at `pos`: quoted (no escapes) or a run of sheet characters. Returns the
// end position, or npos. `name` gets the name without quotes.
std::size_t scanSheetName(std::string_view s, std::size_t pos, std::string_view* name) {
  if (pos >= s.size()) return std::string_view::npos;
  if (s[pos] == '\'') {
    // Between quotes every character up to the next quote belongs to the name, spaces and colons
    // included. Without a closing quote there is no name at all.
    std::size_t close = s.find('\'', pos + 1);
    if (close == std::string_view::npos) return std::string_view::npos;
    if (name) *name = s.substr(pos + 1, close - pos - 1);
    return close + 1;
  }
  std::size_t i = pos;
  while (i < s.size() && isSheetChar(s[i])) ++i;
  if (i == pos) return std::string_view::npos;
  if (name) *name = s.substr(pos, i - pos);
  return i;
}

// Returns `pos` itself when the first character does not match, so callers detect an empty run by
// comparing the result with where they started.
std::size_t scanRun(std::string_view s, std::size_t pos, bool (*pred)(char)) {
  while (pos < s.size() && pred(s[pos])) ++pos;
  return pos;
}

// Rule for a 3-D reference starting at `pos`: the length of the candidate text, or 0.
std::size_t scan3d(std::string_view s, std::size_t pos) {
  std::size_t i = scanSheetName(s, pos, nullptr);
  if (i == std::string_view::npos || i >= s.size() || s[i] != ':') return 0;
  i = scanSheetName(s, i + 1, nullptr);
  if (i == std::string_view::npos || i >= s.size() || s[i] != '!') return 0;
  std::size_t refStart = i + 1;
  i = scanRun(s, refStart, isRefChar);
  if (i == refStart) return 0;
  if (i < s.size() && s[i] == ':') {
    // The colon is taken only when a reference character follows it. In "Jan:Mar!A1:" the
    // candidate ends after "A1" and the last colon is left for the main loop.
    std::size_t j = scanRun(s, i + 1, isRefChar);
    if (j > i + 1) i = j;
  }
  return i - pos;
}

// After "name!": a run of reference characters, optionally ":" and a second run. Returns the end.
std::size_t scanSheetRefPart(std::string_view s, std::size_t pos, bool* isRange) {
  std::size_t i = scanRun(s, pos, isRefChar);
  *isRange = false;
  if (i < s.size() && s[i] == ':') {
    *isRange = true;
    i = scanRun(s, i + 1, isRefChar);
  }
  return i;
}

// The limit of three letters is what separates cells from names: "ABC1" is a cell, "ABCD1" a name.
// The row is not limited.
bool isCellPattern(std::string_view s) {
  RefParts parts;
  return splitRef(s, parts) && parts.letters.size() <= 3;
}

}  // namespace

std::string_view tokenTypeName(TokenType type) {
  switch (type) {
    case TokenType::kString:
      return "STRING";
    case TokenType::kNumber:
      return "NUMBER";
    case TokenType::kBoolean:
      return "BOOLEAN";
    case TokenType::kFunction:
      return "FUNCTION";
    case TokenType::kCell:
      return "CELL";
    case TokenType::kRange:
      return "RANGE";
    case TokenType::kSheetCell:
      return "SHEET_CELL";
    case TokenType::kSheetRange:
      return "SHEET_RANGE";
    case TokenType::kSheet3dCell:
      return "SHEET_3D_CELL";
    case TokenType::kSheet3dRange:
      return "SHEET_3D_RANGE";
    case TokenType::kName:
      return "NAME";
    case TokenType::kLParen:
      return "LPAREN";
    case TokenType::kRParen:
      return "RPAREN";
    case TokenType::kComma:
      return "COMMA";
    case TokenType::kColon:
      return "COLON";
    case TokenType::kPlus:
      return "PLUS";
    case TokenType::kMinus:
      return "MINUS";
    case TokenType::kMult:
      return "MULT";
    case TokenType::kDiv:
      return "DIV";
    case TokenType::kPower:
      return "POWER";
    case TokenType::kConcat:
      return "CONCAT";
    case TokenType::kPercent:
      return "PERCENT";
    case TokenType::kEq:
      return "EQ";
    case TokenType::kNeq:
      return "NEQ";
    case TokenType::kLt:
      return "LT";
    case TokenType::kGt:
      return "GT";
    case TokenType::kLte:
      return "LTE";
    case TokenType::kGte:
      return "GTE";
    case TokenType::kSpillRef:
      return "SPILL_REF";
    case TokenType::kSheetSpillRef:
      return "SHEET_SPILL_REF";
    case TokenType::kEof:
      return "EOF";
  }
  // Reached only by a value that matches no case. With no default label in the switch, compilers
  // can warn about an enumerator that was left out.
  return "EOF";
}

std::vector<FormulaToken> tokenizeFormula(std::string_view s) { return tokenizeWithSpans(s, nullptr); }

// Each pass of the main loop reads one token, or skips one character, starting at `i`. The order
// of the tests decides what a text means, since one run of characters can fit several token types.
// Spans are appended to the caller's vector, so it must be empty on entry for span k to belong to
// token k.
std::vector<FormulaToken> tokenizeWithSpans(std::string_view s, std::vector<TokenSpan>* spans) {
  std::vector<FormulaToken> out;
  out.reserve(s.size() / 2 + 2);
  std::size_t i = 0;
  const std::size_t n = s.size();
  std::size_t tokenStart = 0;  // where the token being read began
  std::size_t refStart = 0;    // where its reference part began (sheet references)
  auto push = [&](TokenType t, std::string value) {
    out.push_back({t, std::move(value)});
    // The end is left at 0 as a mark for "still open", because some branches push before they move
    // `i` and others after.
    if (spans) spans->push_back({static_cast<uint32_t>(tokenStart), 0, static_cast<uint32_t>(refStart)});
  };

  // "name!" already read (name without quotes); reads the reference part from `pos`.
  auto sheetRef = [&](std::string_view name, std::size_t pos) {
    refStart = pos;
    bool isRange = false;
    std::size_t end = scanSheetRefPart(s, pos, &isRange);
    std::string value;
    value.reserve(name.size() + 1 + end - pos);
    // The name goes in without its quotes, so 'My Sheet'!A1 becomes "My Sheet!A1". The token text
    // can therefore be shorter than its span, and offsets into the text must come from refBegin,
    // not from the token's value.
    value.append(name).append(1, '!').append(s.substr(pos, end - pos));
    // "#" joins the token only after a single well-formed cell. After a range or any other run it
    // is left for the main loop, which drops it.
    if (!isRange && end < n && s[end] == '#' && isCellPattern(s.substr(pos, end - pos))) {
      value.push_back('#');
      push(TokenType::kSheetSpillRef, std::move(value));
      return end + 1;
    }
    push(isRange ? TokenType::kSheetRange : TokenType::kSheetCell, std::move(value));
    return end;
  };

  // Spans get their end once the position has moved past the token.
  auto closeSpans = [&] {
    if (spans) {
      // Walks back from the newest span and stops at the first closed one. An end already set is
      // never 0, because every token moves `i` forward by at least one.
      for (std::size_t k = spans->size(); k-- > 0 && (*spans)[k].end == 0;)
        (*spans)[k].end = static_cast<uint32_t>(i);
    }
  };
  while (i < n) {
    // Must run before anything else in the pass: here `i` is still just past the previous token,
    // so the span does not take in the white space that follows.
    closeSpans();
    const char c = s[i];
    // Both start at the token. Only sheetRef moves refStart on, so a 3-D reference has refBegin
    // equal to begin.
    tokenStart = refStart = i;
    if (c == ' ' || c == '\t') {
      ++i;
      continue;
    }
    if (c == '"') {
      std::string value;
      std::size_t j = i + 1;
      while (j < n && s[j] != '"') {
        // A backslash is dropped and the character after it is taken as it stands, so a\"b between
        // quotes reads as a"b. A backslash that is the last character of the text is kept.
        if (s[j] == '\\' && j + 1 < n) ++j;
        value.push_back(s[j]);
        ++j;
      }
      // An unclosed string runs to the end of the text and still yields a token.
      i = j < n ? j + 1 : n;
      push(TokenType::kString, std::move(value));
      continue;
    }
    // A dot starts a number only when a digit follows. Signs are not part of the number but tokens
    // of their own.
    if (isDigit(c) || (c == '.' && i + 1 < n && isDigit(s[i + 1]))) {
      std::size_t j = i;
      while (j < n && (isDigit(s[j]) || s[j] == '.')) ++j;
      push(TokenType::kNumber, std::string(s.substr(i, j - i)));
      i = j;
      continue;
    }
    if (c == '\'' || isAsciiLetter(c) || c == '_') {
      // Has to come before the plain name branch, which would read "Jan:Mar" in "Jan:Mar!A1" as a
      // range and then A1 as a separate cell. When parse3dRef refuses the candidate, `i` has not
      // moved and the branches below read the same text again.
      if (std::size_t len = scan3d(s, i)) {
        std::string_view text = s.substr(i, len);
        if (auto ref = parse3dRef(text)) {
          push(ref->isRange ? TokenType::kSheet3dRange : TokenType::kSheet3dCell, std::string(text));
          i += len;
          continue;
        }
      }
    }
    if (c == '\'') {
      std::size_t close = s.find('\'', i + 1);
      // A quote that is never closed takes the rest of the text. Quoted text with no "!" after it
      // becomes a string token.
      std::size_t nameEnd = close == std::string_view::npos ? n : close;
      std::string_view name = s.substr(i + 1, nameEnd - i - 1);
      std::size_t after = close == std::string_view::npos ? n : close + 1;
      if (after < n && s[after] == '!') {
        i = sheetRef(name, after + 1);
      } else {
        push(TokenType::kString, std::string(name));
        i = after;
      }
      continue;
    }
    if (c == '$' || isAsciiLetter(c)) {
      std::size_t j = scanRun(s, i, isNameChar);
      std::string_view run = s.substr(i, j - i);
      if (j < n && s[j] == '!') {
        i = sheetRef(run, j + 1);
        continue;
      }
      // Only a colon that touches the run makes a range token, and its spelling is kept. "A1 :B2"
      // gives a cell, a colon and a cell instead.
      if (j < n && s[j] == ':') {
        std::size_t k = scanRun(s, j + 1, isRefChar);
        push(TokenType::kRange, std::string(s.substr(i, k - i)));
        i = k;
        continue;
      }
      // Tested before the cell pattern, so "LOG10(" is a function although LOG10 on its own is a
      // cell. The parenthesis is left for the next pass.
      if (j < n && s[j] == '(') {
        push(TokenType::kFunction, upperCopy(run));
        i = j;
        continue;
      }
      if (j < n && s[j] == '.') {
        // Names such as NORM.S.DIST contain dots, which isNameChar does not accept. The longer run
        // counts only when "(" follows; otherwise the code goes on with the run before the dot.
        std::size_t k = scanRun(s, i, [](char ch) { return isNameChar(ch) || ch == '.'; });
        if (k < n && s[k] == '(') {
          push(TokenType::kFunction, upperCopy(s.substr(i, k - i)));
          i = k;
          continue;
        }
      }
      // Booleans, cells and spill references are stored in upper case, so "a1" and "A1" give the
      // same token. A name keeps its spelling.
      std::string up = upperCopy(run);
      if (up == "TRUE" || up == "FALSE") {
        push(TokenType::kBoolean, std::move(up));
      } else if (isCellPattern(run)) {
        if (j < n && s[j] == '#') {
          up.push_back('#');
          push(TokenType::kSpillRef, std::move(up));
          // Steps over the "#" so that the span covers it as well.
          ++j;
        } else {
          push(TokenType::kCell, std::move(up));
        }
      } else {
        push(TokenType::kName, std::string(run));
      }
      i = j;
      continue;
    }
    switch (c) {
      case '(':
        push(TokenType::kLParen, "(");
        break;
      case ')':
        push(TokenType::kRParen, ")");
        break;
      case ',':
        push(TokenType::kComma, ",");
        break;
      case ':':
        push(TokenType::kColon, ":");
        break;
      case '+':
        push(TokenType::kPlus, "+");
        break;
      case '-':
        push(TokenType::kMinus, "-");
        break;
      case '*':
        push(TokenType::kMult, "*");
        break;
      case '/':
        push(TokenType::kDiv, "/");
        break;
      case '^':
        push(TokenType::kPower, "^");
        break;
      case '&':
        push(TokenType::kConcat, "&");
        break;
      case '%':
        push(TokenType::kPercent, "%");
        break;
      case '=':
        push(TokenType::kEq, "=");
        break;
      case '<':
        if (i + 1 < n && s[i + 1] == '=') {
          push(TokenType::kLte, "<=");
          // One step here and the common one after the switch take both characters of the
          // operator.
          ++i;
        } else if (i + 1 < n && s[i + 1] == '>') {
          push(TokenType::kNeq, "<>");
          ++i;
        } else {
          push(TokenType::kLt, "<");
        }
        break;
      case '>':
        if (i + 1 < n && s[i + 1] == '=') {
          push(TokenType::kGte, ">=");
          ++i;
        } else {
          push(TokenType::kGt, ">");
        }
        break;
      default:
        break;  // dropped without a trace
    }
    ++i;
  }
  // Closes the last real token while `i` is still its end or the end of the text. The EOF token is
  // pushed afterwards and gets its end directly, as no later pass would close it.
  closeSpans();
  tokenStart = refStart = n;
  push(TokenType::kEof, "");
  if (spans) spans->back().end = static_cast<uint32_t>(n);
  return out;
}

std::optional<CellToken> parseCellToken(std::string_view text) {
  RefParts parts;
  // Letters are limited but columns are not checked against a sheet's width: "ZZZ1" passes with
  // column 18277. "$B3" gives row 2, column 1 and an absolute column only.
  if (!splitRef(text, parts) || parts.letters.size() > 3) return std::nullopt;
  return CellToken{rowFromDigits(parts.digits), columnFromLetters(parts.letters), parts.absRow, parts.absCol};
}

std::optional<Ref3d> parse3dRef(std::string_view text) {
  std::string_view first, last;
  std::size_t i = scanSheetName(text, 0, &first);
  if (i == std::string_view::npos || i >= text.size() || text[i] != ':') return std::nullopt;
  i = scanSheetName(text, i + 1, &last);
  if (i == std::string_view::npos || i >= text.size() || text[i] != '!') return std::nullopt;
  std::string_view ref = text.substr(i + 1);
  if (ref.empty()) return std::nullopt;
  // The parts serve only to check the shape and are then discarded; the result carries the
  // reference as text. A second colon fails here, because splitRef must match all of its piece.
  RefParts a, b;
  bool isRange = false;
  if (std::size_t colon = ref.find(':'); colon != std::string_view::npos) {
    if (!splitRef(ref.substr(0, colon), a) || !splitRef(ref.substr(colon + 1), b)) return std::nullopt;
    isRange = true;
  } else if (!splitRef(ref, a)) {
    return std::nullopt;
  }
  return Ref3d{isRange, std::string(first), std::string(last), std::string(ref)};
}

std::optional<PlainCell> parsePlainA1(std::string_view text) {
  // Letters then digits once "$" marks are removed, wherever they stood.
  std::size_t i = 0;
  auto skipDollar = [&] {
    while (i < text.size() && text[i] == '$') ++i;
  };
  int64_t col = 0;
  std::size_t letters = 0;
  skipDollar();
  while (i < text.size() && (isAsciiLetter(text[i]) || text[i] == '$')) {
    if (text[i] != '$') {
      col = col * 26 + (upper(text[i]) - 'A' + 1);
      // The limit is XFD, 24 * 676 + 6 * 26 + 4 = 16384. Leaving at once also keeps `col` small
      // for any number of letters.
      if (col > 16384) return std::nullopt;
      ++letters;
    }
    ++i;
  }
  if (letters == 0) return std::nullopt;
  int64_t row = 0;
  std::size_t digits = 0;
  while (i < text.size() && (isDigit(text[i]) || text[i] == '$')) {
    if (text[i] != '$') {
      // Clamping at each digit keeps the product within int64_t. A row too large for any sheet is
      // still accepted, as a very large row, whereas a column that is too large is refused.
      row = std::min<int64_t>(row * 10 + (text[i] - '0'), kRowCeiling);
      ++digits;
    }
    ++i;
  }
  // Refuses row 0 and anything left after the digits. "B$12" passes with row 11 and column 1.
  if (digits == 0 || i != text.size() || row < 1) return std::nullopt;
  return PlainCell{static_cast<int32_t>(row - 1), static_cast<int32_t>(col - 1)};
}

std::optional<PlainRange> parsePlainA1Range(std::string_view text) {
  std::size_t colon = text.find(':');
  if (colon == std::string_view::npos || text.find(':', colon + 1) != std::string_view::npos) {
    return std::nullopt;
  }
  auto a = parsePlainA1(text.substr(0, colon));
  auto b = parsePlainA1(text.substr(colon + 1));
  if (!a || !b) return std::nullopt;
  // The corners stay in the order written: "B2:A1" is not turned round, so callers cannot assume
  // that the first one is the top left.
  return PlainRange{*a, *b};
}

}  // namespace vg
