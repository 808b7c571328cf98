/*
 * Rewrites a JavaScript regular expression into PCRE2 syntax in one left-to-right pass, after a
 * first scan that counts the capturing groups. A cursor, i_, moves over the source while finished
 * text collects in out_; each emit method starts at its construct's first character and leaves the
 * cursor just past it. Escapes are first read into an Atom, which lets the same reader serve both
 * classes and the rest of the pattern, and each context then writes the atom in its own way.
 * Syntax problems are thrown as SyntaxError from any depth and turned into a false return in
 * translatePattern.
 */
#include "core/support/js_regex_syntax.h"

#include <cstdint>
#include <cstdio>
#include <string>

namespace vg::regex_syntax {

namespace {

using u16 = std::u16string;

// ---------------------------------------------------------------------------------------------------
// Translation of ECMAScript pattern syntax into PCRE2 syntax.
//
// PCRE2 is close to ECMAScript but not equal: escapes like \a \e \h \v \x{..} \Q mean other things,
// `[[:alpha:]]` is a POSIX class, `a*+` is possessive, \s is ASCII-only, `.` and `^`/`$` (with m) know
// other line terminators, and JS reads `\10` as octal when there are fewer groups. The translator
// rewrites the pattern so that PCRE2 sees only constructs that mean the same in both: escaped
// characters and class members become \x{...}, JS-only shorthands become explicit classes or
// lookarounds, and constructs JS rejects are rejected here.
// ---------------------------------------------------------------------------------------------------

// JavaScript's \s: WhiteSpace and LineTerminator (TAB..CR, U+FEFF and every Unicode space separator).
constexpr const char16_t* kSpaceSet = u"\\t-\\r\\x{feff}\\p{Z}";
// Like kSpaceSet, these are bare class members: the users add the brackets, plain or negated.
constexpr const char16_t* kLineTerminators = u"\\n\\r\\x{2028}\\x{2029}";

bool isDigit(char16_t c) { return c >= '0' && c <= '9'; }
bool isHex(char16_t c) { return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
// OR with 0x20 lowers the letter: 'F' is 0x46, becomes 0x66 'f', and gives 5 + 10 = 15. The caller
// must have checked isHex first.
int hexValue(char16_t c) { return isDigit(c) ? c - '0' : (c | 0x20) - 'a' + 10; }
bool isHigh(char32_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool isLow(char32_t c) { return c >= 0xDC00 && c <= 0xDFFF; }
bool isSurrogate(char32_t c) { return c >= 0xD800 && c <= 0xDFFF; }
// The range test comes first so that narrowing to char cannot turn a wider unit into a false hit.
// The explicit length 15 keeps the string's terminator out of the search, so NUL is not a syntax
// character.
bool isSyntaxChar(char16_t c) {
  return c < 128 && std::char_traits<char>::find("^$\\.*+?()[]{}|/", 15, char(c));
}

// The longest output, for 10ffff, is 10 characters and fits the buffer. Writing literals by number
// means that a character such as `]`, `^` or `-` has no special meaning to PCRE2, inside a class
// or out.
void appendHex(u16& out, char32_t cp) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "\\x{%x}", static_cast<unsigned>(cp));
  for (const char* p = buf; *p; ++p) out.push_back(static_cast<char16_t>(*p));
}

void appendAscii(u16& out, const char* s) {
  for (; *s; ++s) out.push_back(static_cast<char16_t>(*s));
}

// Holds a bare pointer, so it must be thrown with string literals, which outlive the unwinding.
struct SyntaxError {
  const char* message;
};

// Long General_Category names JS accepts; PCRE2 knows only the short ones.
const char* shortCategory(const std::string& name) {
  static const char* const kNames[][2] = {
      {"Other", "C"},
      {"Control", "Cc"},
      {"Format", "Cf"},
      {"Unassigned", "Cn"},
      {"Private_Use", "Co"},
      {"Surrogate", "Cs"},
      {"Letter", "L"},
      {"Cased_Letter", "LC"},
      {"Lowercase_Letter", "Ll"},
      {"Modifier_Letter", "Lm"},
      {"Other_Letter", "Lo"},
      {"Titlecase_Letter", "Lt"},
      {"Uppercase_Letter", "Lu"},
      {"Mark", "M"},
      {"Combining_Mark", "M"},
      {"Spacing_Mark", "Mc"},
      {"Enclosing_Mark", "Me"},
      {"Nonspacing_Mark", "Mn"},
      {"Number", "N"},
      {"Decimal_Number", "Nd"},
      {"digit", "Nd"},
      {"Letter_Number", "Nl"},
      {"Other_Number", "No"},
      {"Punctuation", "P"},
      {"punct", "P"},
      {"Connector_Punctuation", "Pc"},
      {"Dash_Punctuation", "Pd"},
      {"Close_Punctuation", "Pe"},
      {"Final_Punctuation", "Pf"},
      {"Initial_Punctuation", "Pi"},
      {"Other_Punctuation", "Po"},
      {"Open_Punctuation", "Ps"},
      {"Symbol", "S"},
      {"Currency_Symbol", "Sc"},
      {"Modifier_Symbol", "Sk"},
      {"Math_Symbol", "Sm"},
      {"Other_Symbol", "So"},
      {"Separator", "Z"},
      {"Line_Separator", "Zl"},
      {"Paragraph_Separator", "Zp"},
      {"Space_Separator", "Zs"},
  };
  for (const auto& entry : kNames) {
    if (name == entry[0]) return entry[1];
  }
  return nullptr;
}

// Used for one pattern only: run() moves the result out and nothing resets the cursor or the
// counts. It keeps a reference to the source, which must outlive it.
class Translator {
 public:
  Translator(const u16& src, bool unicode, bool dotAll, bool multiline)
      : src_(src), unicode_(unicode), dotAll_(dotAll), multiline_(multiline) {}

  u16 run() {
    // Must come first, because a reference may stand before its group: whether \2 is a back
    // reference or an octal escape depends on the total for the whole pattern.
    scanGroups();
    out_.reserve(src_.size() * 2);
    while (i_ < src_.size()) {
      const char16_t c = src_[i_];
      switch (c) {
        case '\\':
          emitOutsideEscape();
          break;
        case '[':
          emitClass();
          break;
        case '.':
          ++i_;
          if (dotAll_) {
            // Sets dot-matches-all locally for this one dot.
            appendAscii(out_, "(?s:.)");
          } else {
            out_ += u"[^";
            out_ += kLineTerminators;
            out_ += u"]";
          }
          break;
        case '^':
          ++i_;
          if (multiline_) {
            // The double negative reads "not preceded by a non-terminator", which holds after a
            // line terminator and also at the very start, where there is nothing to look at. `$`
            // below does the same looking ahead.
            out_ += u"(?<![^";
            out_ += kLineTerminators;
            out_ += u"])";
          } else {
            out_ += u"^";
          }
          break;
        case '$':
          ++i_;
          if (multiline_) {
            out_ += u"(?![^";
            out_ += kLineTerminators;
            out_ += u"])";
          } else {
            out_ += u"$";
          }
          break;
        case '(':
          emitGroupOpen();
          break;
        case ')':
        case '|':
          out_.push_back(c);
          ++i_;
          break;
        case '*':
        case '+':
        case '?':
          out_.push_back(c);
          ++i_;
          afterQuantifier();
          break;
        case '{':
          // A brace that is not a quantifier, as in `a{x` or `{,5}`, is escaped as a literal
          // without u and is an error with it.
          if (size_t len = quantifierLength(i_)) {
            out_.append(src_, i_, len);
            i_ += len;
            afterQuantifier();
          } else {
            if (unicode_) throw SyntaxError{"Lone quantifier brackets"};
            out_ += u"\\{";
            ++i_;
          }
          break;
        case '}':
        case ']':
          if (unicode_) throw SyntaxError{"Lone quantifier brackets"};
          out_.push_back('\\');
          out_.push_back(c);
          ++i_;
          break;
        default:
          // Surrogate halves of a literal pair also come through here one by one; they end up
          // adjacent in the output, so PCRE2 sees a single character.
          out_.push_back(c);
          ++i_;
          break;
      }
    }
    return std::move(out_);
  }

 private:
  // Counts capturing groups and notes named ones: `\N` is a back reference only up to the group count.
  void scanGroups() {
    bool inClass = false;
    for (size_t k = 0; k < src_.size(); ++k) {
      const char16_t c = src_[k];
      // Skips the escaped unit, so `\(` is not counted and `\[` does not open a class.
      if (c == '\\') {
        ++k;
      } else if (inClass) {
        if (c == ']') inClass = false;
      } else if (c == '[') {
        inClass = true;
      } else if (c == '(') {
        if (k + 1 < src_.size() && src_[k + 1] == '?') {
          // `(?<` opens a named group unless `=` or `!` follows, which makes it a lookbehind. For
          // `(a)(?:b)(?<n>c)(?<=d)` the count is 2.
          if (k + 3 < src_.size() && src_[k + 2] == '<' && src_[k + 3] != '=' && src_[k + 3] != '!') {
            ++groups_;
            named_ = true;
          }
        } else {
          ++groups_;
        }
      }
    }
  }

  // Length of a {n}, {n,} or {n,m} quantifier at `at`, or 0 when the brace is not one.
  size_t quantifierLength(size_t at) const {
    // Needs at least one digit after the brace. For `{2,5}` k stops on the `}` at offset 4 and the
    // length is 5.
    size_t k = at + 1;
    const size_t start = k;
    while (k < src_.size() && isDigit(src_[k])) ++k;
    if (k == start) return 0;
    if (k < src_.size() && src_[k] == ',') {
      ++k;
      while (k < src_.size() && isDigit(src_[k])) ++k;
    }
    if (k < src_.size() && src_[k] == '}') return k + 1 - at;
    return 0;
  }

  // A quantifier may be followed by `?` (lazy) but not by another quantifier; PCRE2 would read
  // `a*+` as possessive, JS rejects it.
  void afterQuantifier() {
    if (i_ < src_.size() && src_[i_] == '?') {
      out_.push_back('?');
      ++i_;
    }
    if (i_ < src_.size()) {
      const char16_t c = src_[i_];
      if (c == '*' || c == '+' || c == '?' || (c == '{' && quantifierLength(i_))) {
        throw SyntaxError{"Nothing to repeat"};
      }
    }
  }

  void emitGroupOpen() {
    ++i_;
    // For a plain group just the parenthesis is written; its content and the closing one are
    // handled by later rounds of run().
    if (i_ >= src_.size() || src_[i_] != '?') {
      out_.push_back('(');
      return;
    }
    const char16_t k = i_ + 1 < src_.size() ? src_[i_ + 1] : 0;
    if (k == ':' || k == '=' || k == '!') {
      out_ += u"(?";
      out_.push_back(k);
      i_ += 2;
      return;
    }
    if (k == '<') {
      const char16_t k2 = i_ + 2 < src_.size() ? src_[i_ + 2] : 0;
      if (k2 == '=' || k2 == '!') {
        out_ += u"(?<";
        out_.push_back(k2);
        i_ += 3;
        return;
      }
      i_ += 2;
      out_ += u"(?<" + groupName() + u">";
      return;
    }
    // Reached by every other `(?` form, such as `(?>` or `(?#`, which PCRE2 would accept with its
    // own meaning.
    throw SyntaxError{"Invalid group"};
  }

  // Reads `name>` after `<`; returns the name.
  u16 groupName() {
    const size_t start = i_;
    while (i_ < src_.size() && src_[i_] != '>') {
      const char16_t c = src_[i_];
      // Units from 0x80 up are let through without checking their letter class. A digit is refused
      // only in first position.
      const bool ok = c == '_' || c == '$' || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                      (i_ > start && isDigit(c)) || c >= 0x80;
      if (!ok) throw SyntaxError{"Invalid capture group name"};
      ++i_;
    }
    if (i_ >= src_.size() || i_ == start) throw SyntaxError{"Invalid capture group name"};
    u16 name = src_.substr(start, i_ - start);
    ++i_;
    return name;
  }

  // ---- atoms shared by the outside and class contexts ----

  enum class Kind { Char, Shorthand, Space, NotSpace, Property, Backref, NamedBackref, WordBoundary };
  // One parsed escape or character. cp carries the code point for Char and the group number for
  // Backref; text carries ready PCRE2 syntax for shorthands, properties and word boundaries, but
  // the bare name for NamedBackref.
  struct Atom {
    Kind kind = Kind::Char;
    char32_t cp = 0;
    u16 text;  // shorthand / property / name
  };

  char32_t readCodePoint() {
    char32_t c = src_[i_++];
    // A high half joins only with a low half right after it; otherwise it is returned alone and
    // the emitters deal with it as a lone surrogate.
    if (isHigh(c) && i_ < src_.size() && isLow(src_[i_])) {
      c = 0x10000 + ((c - 0xD800) << 10) + (src_[i_++] - 0xDC00);
    }
    return c;
  }

  static Atom charAtom(char32_t cp) {
    Atom a;
    a.cp = cp;
    return a;
  }

  // Legacy octal escape (\0 followed by digits, \1 with too few groups, ...): up to three digits,
  // value at most 0377.
  char32_t readOctal() {
    char32_t value = src_[i_++] - '0';
    // A first digit of 0 to 3 may take two more (\377 is 255), but 4 to 7 only one more. So \400
    // reads as \40, which is 32, followed by a literal 0.
    const size_t maxDigits = value <= 3 ? 3 : 2;
    for (size_t n = 1; n < maxDigits && i_ < src_.size() && src_[i_] >= '0' && src_[i_] <= '7'; ++n) {
      value = value * 8 + (src_[i_++] - '0');
    }
    return value;
  }

  // Moves the cursor only on success. On failure `value` may hold a partial number, but the caller
  // can still treat the following characters as literals.
  bool readHex(size_t count, char32_t& value) {
    if (i_ + count > src_.size()) return false;
    value = 0;
    for (size_t n = 0; n < count; ++n) {
      if (!isHex(src_[i_ + n])) return false;
      value = value * 16 + hexValue(src_[i_ + n]);
    }
    i_ += count;
    return true;
  }

  // After "\u": \uXXXX (joined with a following \uXXXX low surrogate) or, with u, \u{X...}.
  bool readUnicodeEscape(char32_t& cp) {
    const size_t save = i_;
    if (unicode_ && i_ < src_.size() && src_[i_] == '{') {
      ++i_;
      char32_t value = 0;
      const size_t start = i_;
      while (i_ < src_.size() && isHex(src_[i_])) {
        value = value * 16 + hexValue(src_[i_++]);
        // Checking after each digit keeps the value from overflowing on long input, while leading
        // zeros remain allowed.
        if (value > 0x10FFFF) throw SyntaxError{"Invalid Unicode escape"};
      }
      if (i_ == start || i_ >= src_.size() || src_[i_] != '}') throw SyntaxError{"Invalid Unicode escape"};
      ++i_;
      cp = value;
      return true;
    }
    if (!readHex(4, cp)) {
      i_ = save;
      return false;
    }
    if (isHigh(cp) && i_ + 6 <= src_.size() && src_[i_] == '\\' && src_[i_ + 1] == 'u') {
      const size_t beforeLow = i_;
      i_ += 2;
      char32_t low;
      if (readHex(4, low) && isLow(low)) {
        cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
      } else {
        // What follows is not a low half, so the cursor returns to its backslash and that escape
        // is read as a separate atom.
        i_ = beforeLow;
      }
    }
    return true;
  }

  u16 propertyName() {
    if (i_ >= src_.size() || src_[i_] != '{') throw SyntaxError{"Invalid property name"};
    const size_t start = ++i_;
    while (i_ < src_.size() && src_[i_] != '}') {
      const char16_t c = src_[i_];
      // The narrow character set also keeps PCRE2's own forms, such as a leading `^` for negation,
      // out of the name.
      if (!(c == '_' || c == '=' || isDigit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'))) {
        throw SyntaxError{"Invalid property name"};
      }
      ++i_;
    }
    if (i_ >= src_.size() || i_ == start) throw SyntaxError{"Invalid property name"};
    std::string name(src_.begin() + start, src_.begin() + i_);
    ++i_;
    std::string value;
    const size_t eq = name.find('=');
    if (eq != std::string::npos) {
      const std::string key = name.substr(0, eq);
      value = name.substr(eq + 1);
      if (key == "General_Category" || key == "gc") {
        const char* s = shortCategory(value);
        if (s) value = s;
      } else if (key == "Script" || key == "sc") {
        // Script and Script_Extensions stay apart through the sc: and scx: prefixes, so
        // `Script=Greek` becomes `sc:Greek`.
        value = "sc:" + value;
      } else if (key == "Script_Extensions" || key == "scx") {
        value = "scx:" + value;
      } else {
        throw SyntaxError{"Invalid property name"};
      }
    } else {
      const char* s = shortCategory(name);
      value = s ? s : name;
    }
    return u16(value.begin(), value.end());
  }

  // Reads the escape after a backslash (i_ is on the character after it).
  Atom readEscape(bool inClass) {
    if (i_ >= src_.size()) throw SyntaxError{"\\ at end of pattern"};
    const char16_t c = src_[i_];
    Atom a;
    switch (c) {
      case 'd':
      case 'D':
      case 'w':
      case 'W':
        ++i_;
        a.kind = Kind::Shorthand;
        a.text = u"\\";
        a.text.push_back(c);
        return a;
      case 's':
        ++i_;
        a.kind = Kind::Space;
        return a;
      case 'S':
        ++i_;
        a.kind = Kind::NotSpace;
        return a;
      case 'b':
        ++i_;
        // In a class \b is the backspace character, not a boundary.
        if (inClass) return charAtom(0x08);
        a.kind = Kind::WordBoundary;
        a.text = u"\\b";
        return a;
      case 'B':
        ++i_;
        if (inClass) {
          if (unicode_) throw SyntaxError{"Invalid class escape"};
          return charAtom('B');
        }
        a.kind = Kind::WordBoundary;
        a.text = u"\\B";
        return a;
      case 'f':
        ++i_;
        return charAtom(0x0C);
      case 'n':
        ++i_;
        return charAtom(0x0A);
      case 'r':
        ++i_;
        return charAtom(0x0D);
      case 't':
        ++i_;
        return charAtom(0x09);
      case 'v':
        ++i_;
        return charAtom(0x0B);
      case 'c': {
        const char16_t letter = i_ + 1 < src_.size() ? src_[i_ + 1] : 0;
        if ((letter >= 'a' && letter <= 'z') || (letter >= 'A' && letter <= 'Z')) {
          i_ += 2;
          // Both cases give the same control code: 'A' is 65 and 'a' is 97, and each leaves 1
          // after % 32.
          return charAtom(letter % 32);
        }
        if (unicode_) throw SyntaxError{"Invalid unicode escape"};
        // The cursor deliberately stays on the c.
        return charAtom('\\');  // "\c" without a letter is a backslash; the c is read next
      }
      case '0':
        if (i_ + 1 >= src_.size() || !isDigit(src_[i_ + 1])) {
          ++i_;
          return charAtom(0);
        }
        if (unicode_) throw SyntaxError{"Invalid decimal escape"};
        return charAtom(readOctal());
      case 'x': {
        ++i_;
        char32_t value;
        if (readHex(2, value)) return charAtom(value);
        if (unicode_) throw SyntaxError{"Invalid escape"};
        return charAtom('x');
      }
      case 'u': {
        ++i_;
        char32_t value;
        if (readUnicodeEscape(value)) return charAtom(value);
        if (unicode_) throw SyntaxError{"Invalid Unicode escape"};
        return charAtom('u');
      }
      case 'k':
        // \k is a reference once the pattern has any named group, even one further on; otherwise
        // it is a literal k.
        if (unicode_ || named_) {
          ++i_;
          if (inClass || i_ >= src_.size() || src_[i_] != '<') throw SyntaxError{"Invalid named reference"};
          ++i_;
          a.kind = Kind::NamedBackref;
          a.text = groupName();
          return a;
        }
        ++i_;
        return charAtom('k');
      case 'p':
      case 'P':
        ++i_;
        if (!unicode_) return charAtom(c);
        a.kind = Kind::Property;
        a.text = propertyName();
        if (a.text == u"Assigned") {  // PCRE2 has no name for it: everything but Cn
          a.text = c == 'p' ? u"\\P{Cn}" : u"\\p{Cn}";
        } else {
          a.text = (c == 'p' ? u"\\p{" : u"\\P{") + a.text + u"}";
        }
        return a;
      default:
        break;
    }
    if (c >= '1' && c <= '9') {
      if (!inClass) {
        size_t k = i_;
        // Reading stops once n passes 1000000, so a long digit run cannot overflow.
        uint64_t n = 0;
        while (k < src_.size() && isDigit(src_[k]) && n <= 1000000) n = n * 10 + (src_[k++] - '0');
        // With one group, `\10` gives 10 > 1 and falls through to the octal reader, which returns
        // 8; with ten groups it is a reference to group 10. The cursor moves only when the
        // reference is taken.
        if (n <= groups_) {
          i_ = k;
          a.kind = Kind::Backref;
          a.cp = static_cast<char32_t>(n);
          return a;
        }
      }
      if (unicode_) throw SyntaxError{inClass ? "Invalid class escape" : "Invalid escape"};
      // 8 and 9 are not octal digits, so they stand for themselves.
      if (c >= '8') {
        ++i_;
        return charAtom(c);
      }
      return charAtom(readOctal());
    }
    if (isSyntaxChar(c) || (inClass && c == '-')) {
      ++i_;
      return charAtom(c);
    }
    if (unicode_) throw SyntaxError{"Invalid escape"};
    return charAtom(readCodePoint());  // identity escape
  }

  void emitOutsideEscape() {
    ++i_;
    const Atom a = readEscape(false);
    switch (a.kind) {
      case Kind::Char:
        // Subjects are well-formed UTF-16, so a lone surrogate can never match (and PCRE2 in UTF mode
        // refuses to compile one).
        if (isSurrogate(a.cp)) {
          // An empty negative lookahead always fails, which keeps the rest of the pattern valid,
          // including a quantifier after it or another alternative.
          out_ += u"(?!)";
        } else {
          appendHex(out_, a.cp);
        }
        break;
      case Kind::Shorthand:
      case Kind::Property:
      case Kind::WordBoundary:
        out_ += a.text;
        break;
      case Kind::Space:
        out_ += u"[";
        out_ += kSpaceSet;
        out_ += u"]";
        break;
      case Kind::NotSpace:
        out_ += u"[^";
        out_ += kSpaceSet;
        out_ += u"]";
        break;
      case Kind::Backref:
        // Braces mark where the number ends, whatever text comes next.
        appendAscii(out_, ("\\g{" + std::to_string(a.cp) + "}").c_str());
        break;
      case Kind::NamedBackref:
        out_ += u"\\k<" + a.text + u">";
        break;
    }
  }

  // A range without its surrogate code points, which can never match and which PCRE2 rejects.
  static void appendRange(u16& body, char32_t from, char32_t to) {
    auto add = [&body](char32_t a, char32_t b) {
      if (a > b) return;
      appendHex(body, a);
      if (b > a) {
        body.push_back('-');
        appendHex(body, b);
      }
    };
    // A range that crosses the surrogates is cut in two: D000 to E100 becomes D000-D7FF and
    // E000-E100. One lying wholly inside them adds nothing.
    if (to < 0xD800 || from > 0xDFFF) {
      add(from, to);
    } else {
      if (from < 0xD800) add(from, 0xD7FF);
      if (to > 0xDFFF) add(0xE000, to);
    }
  }

  // The cursor must be on an existing character; emitClass checks this before each call.
  Atom readClassAtom() {
    if (src_[i_] == '\\') {
      ++i_;
      return readEscape(true);
    }
    return charAtom(readCodePoint());
  }

  void emitClassAtom(u16& body, const Atom& a) {
    switch (a.kind) {
      case Kind::Char:
        if (!isSurrogate(a.cp)) appendHex(body, a.cp);  // a lone surrogate matches nothing
        break;
      case Kind::Shorthand:
      case Kind::Property:
        body += a.text;
        break;
      case Kind::Space:
        body += kSpaceSet;
        break;
      // NotSpace lands here and adds nothing to the body: emitClass has recorded it in notSpace
      // and builds it in at the end.
      default:
        break;
    }
  }

  // A JS class: the first `]` closes it (`[]` matches nothing, `[^]` anything), `[` is literal, and a
  // `-` next to a shorthand is a literal hyphen. \S inside a class cannot be written as a PCRE2 class
  // member (its \S is ASCII-only), so such a class becomes a small alternation.
  void emitClass() {
    ++i_;
    bool negated = false;
    if (i_ < src_.size() && src_[i_] == '^') {
      negated = true;
      ++i_;
    }
    u16 body;
    bool notSpace = false;
    while (true) {
      if (i_ >= src_.size()) throw SyntaxError{"Unterminated character class"};
      if (src_[i_] == ']') break;
      const Atom a = readClassAtom();
      // A hyphen just before the closing bracket is not a range, so in `[a-]` it is read as a
      // plain member in the next round.
      if (i_ + 1 < src_.size() && src_[i_] == '-' && src_[i_ + 1] != ']') {
        ++i_;
        const Atom b = readClassAtom();
        if (a.kind == Kind::Char && b.kind == Kind::Char) {
          if (a.cp > b.cp) throw SyntaxError{"Range out of order in character class"};
          appendRange(body, a.cp, b.cp);
          continue;
        }
        // Without u, `[\d-x]` keeps all three parts, giving \d, an escaped hyphen and x.
        if (unicode_) throw SyntaxError{"Invalid character class"};
        notSpace |= a.kind == Kind::NotSpace || b.kind == Kind::NotSpace;
        emitClassAtom(body, a);
        body += u"\\-";
        emitClassAtom(body, b);
        continue;
      }
      notSpace |= a.kind == Kind::NotSpace;
      emitClassAtom(body, a);
    }
    ++i_;
    if (!notSpace) {
      // The body may be empty, from `[]`, `[^]` or a class of lone surrogates only;
      // PCRE2_ALLOW_EMPTY_CLASS makes PCRE2 accept that.
      out_ += negated ? u"[^" : u"[";
      out_ += body;
      out_ += u"]";
      return;
    }
    const u16 spaces = u16(u"[") + kSpaceSet + u"]";
    const u16 nonSpaces = u16(u"[^") + kSpaceSet + u"]";
    // With \S alone the class is simply the non-space set, or the space set when negated.
    if (body.empty()) {
      out_ += negated ? spaces : nonSpaces;
    } else if (!negated) {
      // `[\Sa]` becomes "an a, or any non-space".
      out_ += u"(?:[" + body + u"]|" + nonSpaces + u")";
    } else {
      // `[^\Sa]` must be a space and not an a, so a lookahead rules out the body before one space
      // is taken. Both forms are wrapped in a group so that a following quantifier covers the
      // whole class.
      out_ += u"(?:(?![" + body + u"])" + spaces + u")";
    }
  }

  const u16& src_;
  const bool unicode_, dotAll_, multiline_;
  size_t i_ = 0;
  // Both fields are filled by scanGroups and only read afterwards.
  uint32_t groups_ = 0;
  bool named_ = false;
  u16 out_;
};

}  // namespace

// Writes `out` only on success and `error` only on a syntax error; the other one keeps its old
// value. Success does not mean the pattern is valid, since things such as a missing parenthesis or
// an unknown property name are left for PCRE2 to report.
bool translatePattern(const std::u16string& source, bool unicode, bool dotAll, bool multiline,
                      std::u16string& out, std::string& error) {
  try {
    out = Translator(source, unicode, dotAll, multiline).run();
    return true;
  } catch (const SyntaxError& e) {
    error = e.message;
    return false;
  }
}

}  // namespace vg::regex_syntax
