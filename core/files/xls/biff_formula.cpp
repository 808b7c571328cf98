/*
 * Turns a postfix token stream into infix text by keeping a stack of text fragments. decodeFormula
 * builds a Decoder whose run() loops over the tokens: operands push a fragment, while operators
 * and calls pop fragments and push the joined text. A fragment carries its binding level, from
 * which a later operator decides on parentheses, and its depth, which push() holds to the limit.
 * Two cursors advance side by side, one over the tokens and one over the trailing data, so
 * trailing data has to be consumed in token order. Space attributes wait in pending strings until
 * a later token uses them. Malformed input leaves through fail().
 */
#include "core/files/xls/biff_formula.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>

#include "core/files/xls/biff_strings.h"
#include "core/model/addressing.h"

namespace vg::biff {
namespace {

// How tightly each kind of text binds in the program's parser, loosest first; an operand binding less
// tightly than its operator needs parentheses.
enum Level : int {
  kUnionLevel = 0,  // "A1,B1": only inside parentheses
  // Below comparison, so a joined text that is then compared needs parentheses: (1&2)=3.
  kConcatLevel = 1,
  kCompareLevel = 2,
  kAddLevel = 3,
  kMulLevel = 4,
  kPowerLevel = 5,
  // Above power, so the tokens 2, minus, 2, ^ come out as -2^2, while negating a finished power
  // gives -(2^2).
  kUnaryLevel = 6,
  kPercentLevel = 7,
  // Constants, references, calls and parenthesised text; no operator asks for a higher level, so
  // these are not wrapped again.
  kAtomLevel = 8,
};

// The rows and columns of the sheets these formulas address.
constexpr int32_t kRows = 65'536;
// Both the limit for stored columns and the modulus for wrapped offsets.
constexpr int32_t kColumns = 256;
constexpr uint16_t kUserFunction = 255;
// As a first sheet, this gives an empty prefix instead of an error.
constexpr uint16_t kNoSheet = 0xFFFE;
// Either end of a sheet range holding this turns the whole reference into #REF!.
constexpr uint16_t kDeletedSheet = 0xFFFF;
// Needed because the size fields alone could ask for 256 columns by 65,536 rows, over 16 million
// values.
constexpr std::size_t kMaxArrayValues = 65'536;

// Being noreturn lets switch cases and value-returning methods end in a call to it.
[[noreturn]] void fail(std::string why) { throw FormulaDecodeError(std::move(why)); }

// A little-endian cursor over borrowed bytes. Each read calls need() before it moves, which keeps
// pos at or below s.size().
struct Reader {
  std::string_view s;
  std::size_t pos = 0;
  void need(std::size_t n) const {
    // Compares against the bytes left instead of adding n to pos, so a huge n cannot overflow; the
    // subtraction relies on pos never passing the end.
    if (n > s.size() - pos) fail("token stream ends early");
  }
  uint8_t u8() {
    need(1);
    return static_cast<uint8_t>(s[pos++]);
  }
  uint16_t u16() {
    need(2);
    const uint16_t v =
        static_cast<uint16_t>(static_cast<uint8_t>(s[pos]) | (static_cast<uint8_t>(s[pos + 1]) << 8));
    pos += 2;
    return v;
  }
  uint32_t u32() {
    // The low half is read in a statement of its own, which fixes the order of the two reads.
    const uint32_t lo = u16();
    return lo | (static_cast<uint32_t>(u16()) << 16);
  }
  double f64() {
    need(8);
    uint64_t bits = 0;
    // Builds the bits from the last byte down, so the result does not depend on the host's byte
    // order.
    for (int i = 7; i >= 0; --i) bits = (bits << 8) | static_cast<uint8_t>(s[pos + i]);
    pos += 8;
    double v = 0;
    std::memcpy(&v, &bits, sizeof v);
    return v;
  }
  void skip(std::size_t n) {
    need(n);
    pos += n;
  }
  bool done() const { return pos >= s.size(); }
  // cch counts UTF-16 units, not bytes: bit 0 of the leading flag byte selects two bytes per unit,
  // otherwise one. The whole length is checked once, so the loop reads without further checks.
  std::string chars(std::size_t cch) {
    const bool wide = u8() & 0x01;
    need(cch * (wide ? 2 : 1));
    std::string out;
    uint32_t pending = 0;
    for (std::size_t i = 0; i < cch; ++i) {
      const uint32_t unit = wide ? static_cast<uint8_t>(s[pos]) | (static_cast<uint8_t>(s[pos + 1]) << 8)
                                 : static_cast<uint8_t>(s[pos]);
      pos += wide ? 2 : 1;
      appendUtf16(out, unit, pending);
    }
    // State left over after the last unit is closed with U+FFFD, the replacement character.
    if (pending) appendUtf16(out, 0xFFFD, pending);
    return out;
  }
};

// Takes zero-based positions: row 4, column 5 with a relative column and an absolute row gives
// F$5.
std::string cellText(int32_t row, int32_t col, bool rowRelative, bool colRelative) {
  std::string out;
  if (!colRelative) out += '$';
  out += columnToLetters(col);
  if (!rowRelative) out += '$';
  out += std::to_string(row + 1);
  return out;
}

// A text constant as the parser reads it: backslash escapes inside double quotes.
std::string quotedText(std::string_view text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  out += '"';
  return out;
}

// Removes the first matching prefix, whatever the case of the name's letters: _xlfn.CONCAT becomes
// CONCAT. A name that is nothing but the prefix is kept, so the result is empty only for an empty
// name.
std::string withoutFunctionPrefix(std::string name) {
  static constexpr std::string_view kPrefixes[] = {"_xlfn.", "_xlws.", "_xludf."};
  for (std::string_view p : kPrefixes) {
    if (name.size() > p.size() && std::equal(p.begin(), p.end(), name.begin(), [](char a, char b) {
          return a == static_cast<char>(std::tolower(static_cast<unsigned char>(b)));
        })) {
      return name.substr(p.size());
    }
  }
  return name;
}

// A piece of finished text on the stack. depth is the longest chain of operators and calls inside
// it, 0 for a constant or reference.
struct Operand {
  std::string text;
  int level = kAtomLevel;
  int depth = 0;
};

// Decodes one formula per instance: the cursors are not rewound and run() moves the result out. It
// keeps views and a reference, so the caller's bytes and context must outlive it.
class Decoder {
 public:
  Decoder(std::string_view tokens, std::string_view extra, int32_t row, int32_t col,
          const FormulaContext& ctx)
      : tokens_{tokens}, extra_{extra}, row_(row), col_(col), ctx_(ctx) {}

  std::string run() {
    while (!tokens_.done()) token();
    // A well-formed stream reduces to exactly one operand; more means that an operator or call was
    // lacking.
    if (stack_.size() != 1) fail(stack_.empty() ? "empty formula" : "operands left over");
    return std::move(stack_.back().text);
  }

 private:
  void token() {
    const uint8_t ptg = tokens_.u8();
    if (ptg >= 0x20) {
      // Operand tokens come in several classes that differ in the high bits. Folding them leaves
      // one case per token: 0x42 and 0x62 both become 0x22.
      operandToken(static_cast<uint8_t>((ptg & 0x1F) | 0x20));
      return;
    }
    switch (ptg) {
      case 0x03:
        binary("+", kAddLevel);
        return;
      case 0x04:
        binary("-", kAddLevel);
        return;
      case 0x05:
        binary("*", kMulLevel);
        return;
      case 0x06:
        binary("/", kMulLevel);
        return;
      case 0x07:
        binary("^", kPowerLevel);
        return;
      case 0x08:
        binary("&", kConcatLevel);
        return;
      case 0x09:
        binary("<", kCompareLevel);
        return;
      case 0x0A:
        binary("<=", kCompareLevel);
        return;
      case 0x0B:
        binary("=", kCompareLevel);
        return;
      case 0x0C:
        binary(">=", kCompareLevel);
        return;
      case 0x0D:
        binary(">", kCompareLevel);
        return;
      case 0x0E:
        binary("<>", kCompareLevel);
        return;
      case 0x0F:
        referenceOperator(" ");
        return;
      case 0x10:
        union_();
        return;
      case 0x11:
        referenceOperator(":");
        return;
      case 0x12:
        unary("+");
        return;
      case 0x13:
        unary("-");
        return;
      case 0x14: {
        Operand a = pop();
        // wrap() moves only the text out of a, so its depth can still be read here.
        push(wrap(std::move(a), kPercentLevel) + "%", kPercentLevel, a.depth + 1);
        return;
      }
      case 0x15: {
        Operand a = pop();
        const std::string open = std::move(spaceBeforeOpen_), close = std::move(spaceBeforeClose_);
        // A moved-from string has an unspecified value; clearing it keeps these blanks from
        // showing up again at the next parenthesis.
        spaceBeforeOpen_.clear();
        spaceBeforeClose_.clear();
        // The result is an atom, so neither wrap() nor call() adds a second pair around
        // parentheses the stream already has, even when they hold a union.
        push(open + "(" + a.text + close + ")", kAtomLevel, a.depth + 1);
        return;
      }
      case 0x16:
        // An omitted argument is an empty operand, which keeps the argument count right: SUM(1,).
        push(std::string(), kAtomLevel, 0);
        return;
      case 0x17: {
        const std::size_t cch = tokens_.u8();
        push(quotedText(tokens_.chars(cch)), kAtomLevel, 0);
        return;
      }
      case 0x19:
        attribute();
        return;
      case 0x1C: {
        const std::string_view text = errorCodeText(tokens_.u8());
        if (text.empty()) fail("unknown error code");
        push(std::string(text), kAtomLevel, 0);
        return;
      }
      case 0x1D:
        push(tokens_.u8() ? "TRUE" : "FALSE", kAtomLevel, 0);
        return;
      case 0x1E:
        push(std::to_string(tokens_.u16()), kAtomLevel, 0);
        return;
      case 0x1F:
        push(plainNumber(tokens_.f64()), kAtomLevel, 0);
        return;
      case 0x01:
      case 0x02:
        fail("shared or table formula inside a formula");
      default:
        fail("unsupported token");
    }
  }

  void operandToken(uint8_t ptg) {
    switch (ptg) {
      case 0x20:
        // The values come from the trailing data; the seven bytes behind the token itself are not
        // used.
        push(arrayConstant(), kAtomLevel, 0);
        tokens_.skip(7);
        return;
      case 0x21: {
        const uint16_t index = tokens_.u16();
        const BuiltInFunction f = builtInFunction(index);
        // This token carries no argument count, so a function with a variable number cannot be
        // called through it.
        if (f.name.empty() || f.fixedArguments < 0) fail("unknown function " + std::to_string(index));
        call(std::string(f.name), static_cast<std::size_t>(f.fixedArguments));
        return;
      }
      case 0x22: {
        const std::size_t count = tokens_.u8() & 0x7F;
        const uint16_t index = tokens_.u16() & 0x7FFF;
        if (index == kUserFunction) {
          // The function's name comes first, as a name operand.
          if (count == 0 || count > stack_.size()) fail("missing operands");
          // count includes the name, which lies deepest of the call's operands. With count 3, the
          // name is taken out from under two arguments, and call() then gets 2.
          Operand name = std::move(stack_[stack_.size() - count]);
          stack_.erase(stack_.begin() + static_cast<std::ptrdiff_t>(stack_.size() - count));
          call(withoutFunctionPrefix(std::move(name.text)), count - 1);
          return;
        }
        const BuiltInFunction f = builtInFunction(index);
        if (f.name.empty()) fail("unknown function " + std::to_string(index));
        call(std::string(f.name), count);
        return;
      }
      case 0x23: {
        const uint32_t index = tokens_.u32();
        push(definedName(ctx_.names, index), kAtomLevel, 0);
        return;
      }
      case 0x24:
        push(ref(false), kAtomLevel, 0);
        return;
      case 0x25:
        push(area(false), kAtomLevel, 0);
        return;
      case 0x26:  // a reference's cached areas: the tokens that compute it follow
        tokens_.skip(4);
        tokens_.u16();
        // The cached areas are not written, but the trailing cursor has to pass them, or a later
        // array constant would be read from the wrong byte.
        skipExtraMem();
        return;
      case 0x27:
      case 0x28:
        tokens_.skip(6);
        return;
      case 0x29:
      case 0x2E:
      case 0x2F:
        tokens_.skip(2);
        return;
      case 0x2A:
        tokens_.skip(4);
        push("#REF!", kAtomLevel, 0);
        return;
      case 0x2B:
        tokens_.skip(8);
        push("#REF!", kAtomLevel, 0);
        return;
      case 0x2C:
        push(ref(true), kAtomLevel, 0);
        return;
      case 0x2D:
        push(area(true), kAtomLevel, 0);
        return;
      case 0x39: {
        const uint16_t ixti = tokens_.u16();
        const uint32_t index = tokens_.u32();
        push(externalName(ixti, index), kAtomLevel, 0);
        return;
      }
      case 0x3A: {
        bool deleted = false;
        const std::string prefix = sheetPrefix(tokens_.u16(), deleted);
        // Read even when the sheet is deleted, so that the cursor ends up at the next token.
        const std::string text = ref(false);
        push(deleted ? "#REF!" : prefix + text, kAtomLevel, 0);
        return;
      }
      case 0x3B: {
        bool deleted = false;
        const std::string prefix = sheetPrefix(tokens_.u16(), deleted);
        const std::string text = area(false);
        push(deleted ? "#REF!" : prefix + text, kAtomLevel, 0);
        return;
      }
      case 0x3C:
        // As many bytes as the sheet index, row and column of a 3-D cell reference; the area form
        // below has two rows and two columns, hence 10.
        tokens_.skip(6);
        push("#REF!", kAtomLevel, 0);
        return;
      case 0x3D:
        tokens_.skip(10);
        push("#REF!", kAtomLevel, 0);
        return;
      default:
        fail("unsupported token");
    }
  }

  void attribute() {
    const uint8_t kind = tokens_.u8();
    if (kind & 0x04) {  // CHOOSE's jump table
      const std::size_t offsets = tokens_.u16();
      // The table holds one entry more than the count says: a count of 1 skips four bytes.
      tokens_.skip((offsets + 1) * 2);
    } else if (kind & 0x40) {
      const uint8_t type = tokens_.u8();
      const std::size_t count = tokens_.u8();
      // Odd types are line breaks, even ones blanks. Types 0 and 1 go before the next token, 2 and
      // 3 before an opening and 4 and 5 before a closing parenthesis; higher types are read and
      // dropped.
      const std::string blanks(count, (type & 1) ? '\n' : ' ');
      if (type <= 1)
        spaceBefore_ += blanks;
      else if (type <= 3)
        spaceBeforeOpen_ += blanks;
      else if (type <= 5)
        spaceBeforeClose_ += blanks;
    } else if (kind & 0x10) {  // SUM of one argument
      tokens_.u16();
      call("SUM", 1);
    } else {  // volatile mark, IF and jumps: nothing to write
      tokens_.u16();
    }
  }

  std::string ref(bool offsets) {
    const uint16_t rw = tokens_.u16();
    const uint16_t colField = tokens_.u16();
    return cell(rw, colField, offsets);
  }

  std::string area(bool offsets) {
    // Both rows are stored before both columns, so all four are read before either corner is
    // built.
    const uint16_t rw1 = tokens_.u16(), rw2 = tokens_.u16();
    const uint16_t c1 = tokens_.u16(), c2 = tokens_.u16();
    return cell(rw1, c1, offsets) + ":" + cell(rw2, c2, offsets);
  }

  // The top two bits of the column field mark the row and the column as relative. An offset
  // applies just to a relative part; an absolute part holds its position even in the offset form.
  std::string cell(uint16_t rw, uint16_t colField, bool offsets) {
    const bool rowRelative = colField & 0x8000;
    const bool colRelative = colField & 0x4000;
    int32_t row = rw;
    int32_t col = colField & 0x3FFF;
    if (offsets) {
      // Offsets from the formula's own cell, wrapping around the sheet's edges.
      if (rowRelative) row = ((row_ + static_cast<int16_t>(rw)) % kRows + kRows) % kRows;
      // The offset is the low byte taken as signed. The remainder of a negative number is negative
      // in C++, hence the added kColumns: column 0 with 0xFF gives -1, then 255, column IV.
      if (colRelative) col = ((col_ + static_cast<int8_t>(colField & 0xFF)) % kColumns + kColumns) % kColumns;
    }
    if (col >= kColumns) fail("column out of range");
    return cellText(row, col, rowRelative, colRelative);
  }

  // Returns the text up to and including the exclamation mark, or an empty string when there is no
  // sheet to name. When deleted is set, the caller must write #REF! for the whole reference.
  std::string sheetPrefix(uint16_t ixti, bool& deleted) {
    if (ixti >= ctx_.externSheets.size()) fail("sheet reference out of range");
    const FormulaContext::Xti& x = ctx_.externSheets[ixti];
    if (x.supBook >= ctx_.supBooks.size()) fail("workbook reference out of range");
    const FormulaContext::SupBook& book = ctx_.supBooks[x.supBook];
    // Both markers are tested before the range check, which they would otherwise fail as sheet
    // indexes.
    if (x.firstSheet == kDeletedSheet || x.lastSheet == kDeletedSheet) {
      deleted = true;
      return {};
    }
    if (x.firstSheet == kNoSheet) return {};
    const std::vector<std::string>& sheets =
        book.kind == FormulaContext::SupBook::Kind::kSelf ? ctx_.sheetNames : book.sheets;
    if (x.firstSheet >= sheets.size() || x.lastSheet >= sheets.size()) fail("sheet out of range");
    if (book.kind == FormulaContext::SupBook::Kind::kExternal) {
      std::string name = "[" + book.path + "]" + sheets[x.firstSheet];
      std::string out = "'";
      for (char c : name) {
        out += c;
        // A quote inside a quoted name is doubled so that it does not end the name.
        if (c == '\'') out += '\'';
      }
      return out + "'!";
    }
    std::string out = formulaSheetName(sheets[x.firstSheet]);
    if (x.lastSheet != x.firstSheet) out += ":" + formulaSheetName(sheets[x.lastSheet]);
    return out + "!";
  }

  std::string definedName(const std::vector<std::string>& names, uint32_t index) {
    // Name indexes count from 1, so 0 is as invalid as one past the table.
    if (index == 0 || index > names.size()) fail("name out of range");
    return withoutFunctionPrefix(names[index - 1]);
  }

  std::string externalName(uint16_t ixti, uint32_t index) {
    if (ixti >= ctx_.externSheets.size()) fail("sheet reference out of range");
    const FormulaContext::Xti& x = ctx_.externSheets[ixti];
    if (x.supBook >= ctx_.supBooks.size()) fail("workbook reference out of range");
    const FormulaContext::SupBook& book = ctx_.supBooks[x.supBook];
    if (book.kind == FormulaContext::SupBook::Kind::kSelf) return definedName(ctx_.names, index);
    const std::string name = definedName(book.names, index);
    if (book.kind == FormulaContext::SupBook::Kind::kAddIn) return name;
    return "'[" + book.path + "]'!" + name;
  }

  std::string arrayConstant() {
    // Both dimensions are stored less one, so neither can be zero: bytes 01, 01 00 mean two
    // columns and two rows.
    const std::size_t cols = static_cast<std::size_t>(extra_.u8()) + 1;
    const std::size_t rows = static_cast<std::size_t>(extra_.u16()) + 1;
    // Every value takes at least four bytes.
    if (rows * cols > kMaxArrayValues || rows * cols * 4 > extra_.s.size() - extra_.pos)
      fail("array constant larger than its record");
    std::string out = "{";
    for (std::size_t r = 0; r < rows; ++r) {
      if (r) out += ';';
      for (std::size_t c = 0; c < cols; ++c) {
        if (c) out += ',';
        const uint8_t type = extra_.u8();
        switch (type) {
          case 0x00:
            // An empty value writes nothing between its separators; its payload is still skipped.
            extra_.skip(8);
            break;
          case 0x01:
            out += plainNumber(extra_.f64());
            break;
          case 0x02: {
            const std::size_t cch = extra_.u16();
            out += quotedText(extra_.chars(cch));
            break;
          }
          case 0x04:
            out += extra_.u8() ? "TRUE" : "FALSE";
            // Booleans and errors use one byte of an eight-byte payload.
            extra_.skip(7);
            break;
          case 0x10: {
            const std::string_view text = errorCodeText(extra_.u8());
            if (text.empty()) fail("unknown error code");
            out += text;
            extra_.skip(7);
            break;
          }
          default:
            fail("unknown array value");
        }
      }
    }
    return out + "}";
  }

  void skipExtraMem() {
    const std::size_t count = extra_.u16();
    extra_.skip(count * 8);
  }

  Operand pop() {
    if (stack_.empty()) fail("missing operands");
    Operand out = std::move(stack_.back());
    stack_.pop_back();
    return out;
  }

  // Everything reaches the stack through here, so one test limits nesting for all tokens. Pending
  // blanks go in front of the new text, once.
  void push(std::string text, int level, int depth) {
    if (depth > kMaxFormulaNesting) fail("nested too deeply");
    if (!spaceBefore_.empty()) {
      text.insert(0, spaceBefore_);
      spaceBefore_.clear();
    }
    stack_.push_back({std::move(text), level, depth});
  }

  static std::string wrap(Operand&& a, int atLeast) {
    if (a.level >= atLeast) return std::move(a.text);
    return "(" + a.text + ")";
  }

  void binary(std::string_view op, int level) {
    Operand b = pop();
    Operand a = pop();
    // Taken before push() runs, which would put the blanks before the left operand instead of
    // before the operator.
    std::string spaces = std::move(spaceBefore_);
    spaceBefore_.clear();
    const int depth = std::max(a.depth, b.depth) + 1;
    // Operators of one level group from the left.
    std::string text = wrap(std::move(a), level) + spaces + std::string(op) + wrap(std::move(b), level + 1);
    push(std::move(text), level, depth);
  }

  void unary(std::string_view op) {
    Operand a = pop();
    std::string spaces = std::move(spaceBefore_);
    spaceBefore_.clear();
    const int depth = a.depth + 1;
    push(spaces + std::string(op) + wrap(std::move(a), kUnaryLevel), kUnaryLevel, depth);
  }

  // Either side gets parentheses unless it is an atom, so a union as an operand stays together.
  void referenceOperator(std::string_view op) {
    Operand b = pop();
    Operand a = pop();
    const int depth = std::max(a.depth, b.depth) + 1;
    push(wrap(std::move(a), kAtomLevel) + std::string(op) + wrap(std::move(b), kAtomLevel), kAtomLevel,
         depth);
  }

  void union_() {
    Operand b = pop();
    Operand a = pop();
    const int depth = std::max(a.depth, b.depth) + 1;
    // Left without parentheses at the loosest level; whatever takes it as an operand adds them
    // when needed.
    push(a.text + "," + b.text, kUnionLevel, depth);
  }

  void call(std::string name, std::size_t count) {
    if (count > stack_.size()) fail("missing operands");
    std::string spaces = std::move(spaceBefore_);
    spaceBefore_.clear();
    std::string text = spaces + name + "(";
    int depth = 0;
    const std::size_t first = stack_.size() - count;
    for (std::size_t i = first; i < stack_.size(); ++i) {
      if (i > first) text += ',';
      depth = std::max(depth, stack_[i].depth);
      // Without the parentheses, the union's comma would read as an argument separator and
      // SUM((A1,B1)) would become a call with two arguments.
      text += stack_[i].level == kUnionLevel ? "(" + stack_[i].text + ")" : stack_[i].text;
    }
    stack_.resize(first);
    push(text + ")", kAtomLevel, depth + 1);
  }

  Reader tokens_, extra_;
  int32_t row_, col_;
  const FormulaContext& ctx_;
  std::vector<Operand> stack_;
  std::string spaceBefore_, spaceBeforeOpen_, spaceBeforeClose_;
};

// Decides whether a name can stand without quotes: a letter first, then ASCII letters, digits and
// underscores. Empty names and names starting with a digit are quoted.
bool plainSheetName(std::string_view name) {
  if (name.empty() || !std::isalpha(static_cast<unsigned char>(name[0]))) return false;
  return std::all_of(name.begin(), name.end(), [](char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
  });
}

}  // namespace

std::string_view errorCodeText(uint8_t code) {
  switch (code) {
    case 0x00:
      return "#NULL!";
    case 0x07:
      return "#DIV/0!";
    case 0x0F:
      return "#VALUE!";
    case 0x17:
      return "#REF!";
    case 0x1D:
      return "#NAME?";
    case 0x24:
      return "#NUM!";
    case 0x2A:
      return "#N/A";
    case 0x2B:
      return "#GETTING_DATA";
  }
  return {};
}

std::string plainNumber(double value) {
  if (!std::isfinite(value)) fail("number out of range");
  if (value == 0) return "0";
  char buf[64];
  // Without a precision, to_chars gives the shortest digits that read back as the same double; the
  // code below only moves the decimal point.
  const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific);
  if (ec != std::errc()) fail("number out of range");
  const std::string_view s(buf, static_cast<std::size_t>(end - buf));
  const std::size_t e = s.find('e');
  std::string digits;
  bool negative = false;
  for (char c : s.substr(0, e)) {
    if (c == '-') negative = true;
    if (c >= '0' && c <= '9') digits += c;
  }
  int exponent = 0;
  std::string_view expText = s.substr(e + 1);
  // from_chars does not accept a leading plus sign.
  if (!expText.empty() && expText.front() == '+') expText.remove_prefix(1);
  std::from_chars(expText.data(), expText.data() + expText.size(), exponent);
  std::string out = negative ? "-" : "";
  const int count = static_cast<int>(digits.size());
  // The point falls at or after the last digit, so zeros fill up: 2e21 has one digit and exponent
  // 21, which gives a 2 and 21 zeros.
  if (exponent >= count - 1) {
    out += digits + std::string(static_cast<std::size_t>(exponent - (count - 1)), '0');
  } else if (exponent >= 0) {
    // The point falls among the digits: 12345 with exponent 2 gives 123.45.
    out += digits.substr(0, static_cast<std::size_t>(exponent) + 1) + "." +
           digits.substr(static_cast<std::size_t>(exponent) + 1);
  } else {
    // Below one, -exponent - 1 zeros follow the point: 1.5e-7 has digits 15 and gets six zeros,
    // 0.00000015.
    out += "0." + std::string(static_cast<std::size_t>(-exponent - 1), '0') + digits;
  }
  return out;
}

std::string formulaSheetName(std::string_view name) {
  if (plainSheetName(name)) return std::string(name);
  std::string out = "'";
  for (char c : name) {
    out += c;
    if (c == '\'') out += '\'';
  }
  return out + "'";
}

std::string decodeFormula(std::string_view tokens, std::string_view extra, int32_t row, int32_t col,
                          const FormulaContext& context) {
  return Decoder(tokens, extra, row, col, context).run();
}

}  // namespace vg::biff
