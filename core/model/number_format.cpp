#include "core/model/number_format.h"

#include <double-conversion/double-to-string.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <unordered_map>

#include "core/model/date_format.h"
#include "core/support/js_number.h"

namespace vg {

namespace {

using double_conversion::DoubleToStringConverter;

// Decimal places a code can ask for; past this, placeholders see no significant digit (the limit of
// toFixed/toExponential, and of the digit buffer below).
constexpr int kMaxDecimals = 100;
// Digits of a double written in fixed notation: up to 309 before the point, kMaxDecimals after it.
constexpr int kDigitBufferSize = 309 + kMaxDecimals + 8;
// Denominators are searched up to 10^digits - 1; more than 18 "?" search no further than 18 would.
constexpr int kMaxFractionSearchDigits = 18;
// Parsed codes kept per thread; the cache starts over when full.
constexpr size_t kMaxCachedFormats = 512;
// Longer codes are parsed on every use instead of being kept.
constexpr size_t kMaxCachedCodeLength = 4096;
// Integers below this are written as plain digits by General.
constexpr double kGeneralIntegerLimit = 1e15;

char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }
bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isPlaceholder(char c) { return c == '0' || c == '#' || c == '?'; }

bool equalsIgnoreCase(std::string_view s, std::string_view lowerWord) {
  if (s.size() != lowerWord.size()) return false;
  for (size_t i = 0; i < s.size(); ++i) {
    if (lower(s[i]) != lowerWord[i]) return false;
  }
  return true;
}

bool matchesAt(std::string_view s, size_t i, std::string_view lowerWord) {
  return s.size() - i >= lowerWord.size() && equalsIgnoreCase(s.substr(i, lowerWord.size()), lowerWord);
}

size_t codePointLength(std::string_view s, size_t i) {
  auto c = static_cast<unsigned char>(s[i]);
  size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 1;
  return std::min(n, s.size() - i);
}

void appendUnsigned(std::string& out, std::uint64_t v) {
  char buf[24];
  char* end = buf + sizeof buf;
  char* p = end;
  do {
    *--p = static_cast<char>('0' + v % 10);
    v /= 10;
  } while (v != 0);
  out.append(p, static_cast<size_t>(end - p));
}

// ---------------------------------------------------------------------------------------------
// Parsed form of a code

struct DigitPattern {
  std::string prefix;
  std::string suffix;
  size_t openParen = std::string::npos;   // first "(" of the prefix
  size_t closeParen = std::string::npos;  // first ")" of the suffix
  bool parentheses = false;
  bool grouping = false;
  bool hasPlaceholders = false;
  bool general = false;  // the word "General" stands where the number goes
  int minIntegerDigits = 0;
  std::string decimals;  // the placeholders after the first ".", in order
};

struct Section {
  enum class Kind : std::uint8_t { General, Date, Fraction, Scientific, Digits };
  Kind kind = Kind::General;
  bool percent = false;  // Digits of x * 100 followed by "%"
  DigitPattern digits;
  DateCode date;
  // Fraction
  std::string integerPattern;
  int fractionDigits = 0;
  // Scientific
  int scientificDecimals = 2;
  bool exponentPlus = true;
};

struct CompiledCode {
  std::vector<Section> sections;
};

DigitPattern compileDigitPattern(std::string_view pattern) {
  DigitPattern p;
  std::string digitChars;
  bool seenDigit = false;
  auto literal = [&](std::string_view text) { (seenDigit ? p.suffix : p.prefix).append(text); };

  const size_t n = pattern.size();
  size_t i = 0;
  while (i < n) {
    char c = pattern[i];
    if (c == '"') {
      size_t close = pattern.find('"', i + 1);
      size_t end = close == std::string_view::npos ? n : close;
      literal(pattern.substr(i + 1, end - i - 1));
      i = close == std::string_view::npos ? n : close + 1;
    } else if (c == '\\') {
      size_t len = i + 1 < n ? codePointLength(pattern, i + 1) : 0;
      literal(pattern.substr(i + 1, len));
      i += 1 + len;
    } else if (c == '_') {
      literal(" ");
      i += 1 + (i + 1 < n ? codePointLength(pattern, i + 1) : 0);
    } else if (c == '*') {
      i += 1 + (i + 1 < n ? codePointLength(pattern, i + 1) : 0);
    } else if (c == '#' || c == '0' || c == '?' || c == '.' || c == ',') {
      digitChars.push_back(c);
      seenDigit = true;
      ++i;
    } else if (c == '(') {
      p.prefix.push_back('(');
      ++i;
    } else if (c == ')') {
      p.suffix.push_back(')');
      ++i;
    } else if (matchesAt(pattern, i, "general")) {
      p.general = true;
      seenDigit = true;
      i += 7;
    } else {
      size_t len = codePointLength(pattern, i);
      literal(pattern.substr(i, len));
      i += len;
    }
  }

  p.openParen = p.prefix.find('(');
  p.closeParen = p.suffix.find(')');
  p.parentheses = p.openParen != std::string::npos || p.closeParen != std::string::npos;
  p.grouping = digitChars.find(',') != std::string::npos;
  size_t point = digitChars.find('.');
  std::string_view integerPart = std::string_view(digitChars).substr(0, point);
  for (char d : integerPart) {
    if (d == '0') ++p.minIntegerDigits;
  }
  if (point != std::string::npos) {
    for (char d : std::string_view(digitChars).substr(point + 1)) {
      if (isPlaceholder(d)) p.decimals.push_back(d);
    }
  }
  for (char d : digitChars) {
    if (isPlaceholder(d)) p.hasPlaceholders = true;
  }
  return p;
}

// Drops "[Red]"-style colours and "[>=100]"-style conditions: neither is applied.
bool isColour(std::string_view inner) {
  static constexpr std::string_view kColours[] = {"red",     "blue", "green", "yellow",
                                                  "magenta", "cyan", "white", "black"};
  for (std::string_view name : kColours) {
    if (equalsIgnoreCase(inner, name)) return true;
  }
  if (inner.size() > 5 && equalsIgnoreCase(inner.substr(0, 5), "color")) {
    for (char c : inner.substr(5)) {
      if (!isDigit(c)) return false;
    }
    return true;
  }
  return false;
}

bool isCondition(std::string_view inner) {
  size_t i = 0;
  while (i < inner.size() && (inner[i] == '<' || inner[i] == '>' || inner[i] == '=' || inner[i] == '!')) ++i;
  if (i == 0) return false;
  size_t digits = i;
  while (i < inner.size() && isDigit(inner[i])) ++i;
  if (i == digits) return false;
  if (i < inner.size() && inner[i] == '.') {
    size_t frac = ++i;
    while (i < inner.size() && isDigit(inner[i])) ++i;
    if (i == frac) return false;
  }
  return i == inner.size();
}

std::string removeBrackets(std::string_view s, bool (*drop)(std::string_view)) {
  std::string out;
  out.reserve(s.size());
  size_t i = 0;
  while (i < s.size()) {
    if (s[i] == '[') {
      size_t close = s.find(']', i + 1);
      if (close != std::string_view::npos && drop(s.substr(i + 1, close - i - 1))) {
        i = close + 1;
        continue;
      }
    }
    out.push_back(s[i++]);
  }
  return out;
}

// "# ?/?", "0 ??/??", "?/?": an optional integer-part pattern, "?"s, "/", "?"s.
bool matchFraction(std::string_view s, std::string& integerPattern, int& digits) {
  size_t i = 0;
  while (i < s.size() && (s[i] == '#' || s[i] == '0' || s[i] == ',')) ++i;
  integerPattern.assign(s.substr(0, i));
  while (i < s.size() && s[i] == ' ') ++i;
  size_t numerator = i;
  while (i < s.size() && s[i] == '?') ++i;
  if (i == numerator) return false;
  digits = static_cast<int>(i - numerator);
  while (i < s.size() && s[i] == ' ') ++i;
  if (i == s.size() || s[i] != '/') return false;
  ++i;
  while (i < s.size() && s[i] == ' ') ++i;
  size_t denominator = i;
  while (i < s.size() && s[i] == '?') ++i;
  return i > denominator && i == s.size();
}

// Position and length of "E+0"-like exponent text ("E" or "e", a sign, digits), or npos.
size_t findExponent(std::string_view s, size_t& length) {
  for (size_t i = 0; i + 2 < s.size(); ++i) {
    if ((s[i] == 'E' || s[i] == 'e') && (s[i + 1] == '+' || s[i + 1] == '-') && isDigit(s[i + 2])) {
      size_t j = i + 2;
      while (j < s.size() && isDigit(s[j])) ++j;
      length = j - i;
      return i;
    }
  }
  return std::string_view::npos;
}

Section compileSection(std::string_view raw) {
  Section sec;
  std::string cleaned = removeBrackets(removeBrackets(raw, isColour), isCondition);
  std::string_view s = js::trimJs(cleaned);
  if (s.empty()) {
    sec.kind = Section::Kind::General;
    return sec;
  }
  if (isDateFormat(s)) {
    sec.kind = Section::Kind::Date;
    sec.date = compileDateCode(s);
    return sec;
  }
  if (matchFraction(s, sec.integerPattern, sec.fractionDigits)) {
    sec.kind = Section::Kind::Fraction;
    return sec;
  }
  if (s.find('%') != std::string_view::npos) {
    std::string rest;
    for (char c : s) {
      if (c != '%') rest.push_back(c);
    }
    sec.kind = Section::Kind::Digits;
    sec.percent = true;
    sec.digits = compileDigitPattern(rest);
    return sec;
  }
  size_t expLength = 0;
  size_t exp = findExponent(s, expLength);
  if (exp != std::string_view::npos) {
    sec.kind = Section::Kind::Scientific;
    sec.exponentPlus = s[exp + 1] == '+';
    std::string mantissa(s.substr(0, exp));
    mantissa.append(s.substr(exp + expLength));
    size_t point = mantissa.find('.');
    int count = 0;
    if (point != std::string::npos) {
      for (char c : std::string_view(mantissa).substr(point + 1)) {
        if (isPlaceholder(c)) ++count;
      }
    }
    sec.scientificDecimals = count == 0 ? 2 : count;
    return sec;
  }
  sec.kind = Section::Kind::Digits;
  sec.digits = compileDigitPattern(s);
  return sec;
}

CompiledCode compileCode(std::string_view code) {
  CompiledCode compiled;
  for (const std::string& section : splitFormatSections(code))
    compiled.sections.push_back(compileSection(section));
  return compiled;
}

// ---------------------------------------------------------------------------------------------
// Writing numbers

// Digits of |x| rounded to `decimals` places, half away from zero on the exact binary value (as
// toFixed rounds). The value is digits * 10^(point - length).
struct FixedDigits {
  char buffer[kDigitBufferSize];
  int length = 0;
  int point = 0;

  FixedDigits(double magnitude, int decimals) {
    bool sign = false;
    DoubleToStringConverter::DoubleToAscii(magnitude, DoubleToStringConverter::FIXED, decimals, buffer,
                                           kDigitBufferSize, &sign, &length, &point);
    if (length == 0) point = 0;  // rounded to zero
  }
  char at(int index) const {  // digit at `index` from the first digit; '0' outside the buffer
    return index >= 0 && index < length ? buffer[index] : '0';
  }
};

void appendNumberBody(std::string& out, double x, const DigitPattern& p) {
  if (p.general) {
    appendGeneral(out, std::fabs(x));
    return;
  }
  // A section made only of literals (a zero section such as "-") shows no digits at all.
  if (!p.hasPlaceholders) return;
  if (!std::isfinite(x)) {
    out += std::isnan(x) ? "NaN" : "Infinity";
    return;
  }
  const int decimals = static_cast<int>(std::min<size_t>(p.decimals.size(), kMaxDecimals));
  FixedDigits digits(std::fabs(x), decimals);

  // Integer digits, at least one.
  const int integerLength = digits.point > 0 ? digits.point : 0;
  int significant = 0;  // decimals left after trailing zeros are dropped
  for (int k = decimals; k > 0; --k) {
    if (digits.at(digits.point + k - 1) != '0') {
      significant = k;
      break;
    }
  }
  const bool integerIsZero = integerLength == 0;
  int shown = integerIsZero ? 1 : integerLength;
  if (p.minIntegerDigits == 0 && integerIsZero && !p.decimals.empty()) shown = 0;
  const int padding = p.minIntegerDigits > shown ? p.minIntegerDigits - shown : 0;
  const int total = shown + padding;
  for (int k = 0; k < total; ++k) {
    if (p.grouping && k > 0 && (total - k) % 3 == 0) out.push_back(',');
    if (k < padding || integerIsZero) {
      out.push_back('0');
    } else {
      out.push_back(digits.at(k - padding));
    }
  }

  const size_t pointAt = out.size();
  out.push_back('.');
  for (size_t k = 0; k < p.decimals.size(); ++k) {
    const bool has = static_cast<int>(k) < significant;
    const char d = has ? digits.at(digits.point + static_cast<int>(k)) : '0';
    const char placeholder = p.decimals[k];
    if (placeholder == '0') {
      out.push_back(d);
    } else if (placeholder == '#') {
      if (!has) break;
      out.push_back(d);
    } else {
      out.push_back(has ? d : ' ');
    }
  }
  if (out.size() == pointAt + 1) out.pop_back();
}

void appendDigitPattern(std::string& out, double x, const DigitPattern& p, bool negative, bool percent) {
  const bool showsNegative = negative || x < 0;
  if (!p.parentheses && x < 0) out.push_back('-');
  const size_t prefixAt = out.size();
  out += p.prefix;
  if (p.parentheses && !showsNegative && p.openParen != std::string::npos) out[prefixAt + p.openParen] = ' ';
  appendNumberBody(out, x, p);
  const size_t suffixAt = out.size();
  out += p.suffix;
  if (p.parentheses && !showsNegative && p.closeParen != std::string::npos)
    out[suffixAt + p.closeParen] = ' ';
  if (percent) out.push_back('%');
}

void appendScientific(std::string& out, double x, int decimals, bool plus) {
  if (!std::isfinite(x)) {  // toExponential's text, upper-cased
    out += std::isnan(x) ? "NAN" : x < 0 ? "-INFINITY" : "INFINITY";
    return;
  }
  decimals = std::min(decimals, kMaxDecimals);
  char buffer[kMaxDecimals + 8];
  bool sign = false;
  int length = 0, point = 0;
  DoubleToStringConverter::DoubleToAscii(std::fabs(x), DoubleToStringConverter::PRECISION, decimals + 1,
                                         buffer, sizeof buffer, &sign, &length, &point);
  if (x < 0) out.push_back('-');
  out.push_back(buffer[0]);
  if (decimals > 0) {
    out.push_back('.');
    for (int k = 1; k <= decimals; ++k) out.push_back(k < length ? buffer[k] : '0');
  }
  const int exponent = x == 0 ? 0 : point - 1;
  out.push_back('E');
  if (exponent < 0) {
    out.push_back('-');
  } else if (plus) {
    out.push_back('+');
  }
  appendUnsigned(out, static_cast<std::uint64_t>(exponent < 0 ? -exponent : exponent));
}

// The closest fraction n/d to f (0 < f < 1) with d <= maxDenominator, as a search over d = 1, 2, ...
// keeping strictly smaller errors |f - n/d| (n = round(f * d)) from the start 0/1 would pick it: the
// smaller error wins, the smaller denominator on a tie. The search is replaced by continued
// fractions on the exact binary value of f: the winner is always one of the two neighbours of f among
// fractions with denominators up to the limit, the last convergent and the largest semiconvergent.
void bestFraction(double f, std::int64_t maxDenominator, std::int64_t& num, std::int64_t& den) {
  using u128 = unsigned __int128;
  int exponent = 0;
  const double mantissa = std::frexp(f, &exponent);  // f = mantissa * 2^exponent, mantissa in [0.5, 1)
  auto m = static_cast<std::uint64_t>(std::ldexp(mantissa, 53));
  int shift = 53 - exponent;  // f = m / 2^shift
  while ((m & 1) == 0 && shift > 0) {
    m >>= 1;
    --shift;
  }
  if (shift > 120) {  // far below 1 / (2 * maxDenominator): nothing beats 0/1
    num = 0;
    den = 1;
    return;
  }
  u128 p = m, q = static_cast<u128>(1) << shift;
  const u128 limit = static_cast<u128>(maxDenominator);
  u128 h1 = 1, h2 = 0, k1 = 0, k2 = 1;  // convergents n-1 and n-2
  u128 lastNum = 0, lastDen = 1, semiNum = 0, semiDen = 0;
  bool exact = false;
  while (true) {
    const u128 a = p / q;
    if (k1 != 0 && a > (limit - k2) / k1) {
      const u128 t = (limit - k2) / k1;
      lastNum = h1;
      lastDen = k1;
      semiNum = h2 + t * h1;
      semiDen = k2 + t * k1;
      break;
    }
    const u128 h = a * h1 + h2, k = a * k1 + k2;
    h2 = h1;
    k2 = k1;
    h1 = h;
    k1 = k;
    const u128 r = p - a * q;
    if (r == 0) {
      exact = true;
      break;
    }
    p = q;
    q = r;
  }
  if (exact) {
    num = static_cast<std::int64_t>(h1);
    den = static_cast<std::int64_t>(k1);
    return;
  }
  // The errors are compared as the search computes them, in doubles.
  const double errLast = std::fabs(f - static_cast<double>(lastNum) / static_cast<double>(lastDen));
  const double errSemi = std::fabs(f - static_cast<double>(semiNum) / static_cast<double>(semiDen));
  const bool takeSemi = errSemi < errLast || (errSemi == errLast && semiDen < lastDen);
  num = static_cast<std::int64_t>(takeSemi ? semiNum : lastNum);
  den = static_cast<std::int64_t>(takeSemi ? semiDen : lastDen);
}

void appendPadded(std::string& out, std::int64_t v, int width) {
  char buf[24];
  char* end = buf + sizeof buf;
  char* p = end;
  do {
    *--p = static_cast<char>('0' + v % 10);
    v /= 10;
  } while (v != 0);
  const int length = static_cast<int>(end - p);
  if (width > length) out.append(static_cast<size_t>(width - length), ' ');
  out.append(p, static_cast<size_t>(length));
}

void appendFraction(std::string& out, double x, std::string_view integerPattern, int digits) {
  if (!std::isfinite(x)) {
    appendGeneral(out, x);
    return;
  }
  const double magnitude = std::fabs(x);
  const double whole = std::floor(magnitude);
  const double fraction = magnitude - whole;
  const bool hashOrZero = integerPattern.find_first_of("#0") != std::string_view::npos;
  const bool zero = integerPattern.find('0') != std::string_view::npos;
  if (x < 0) out.push_back('-');
  if (fraction == 0) {
    js::appendNumber(out, whole);
    if (hashOrZero) out += "    ";
    return;
  }
  std::int64_t num = 0, den = 1;  // an empty search keeps its start, 0/1
  if (digits >= 1) {
    std::int64_t maxDenominator = 1;
    for (int k = 0; k < std::min(digits, kMaxFractionSearchDigits); ++k) maxDenominator *= 10;
    bestFraction(fraction, maxDenominator - 1, num, den);
  }
  if (whole > 0 || zero) {
    js::appendNumber(out, whole);
    out.push_back(' ');
  }
  appendPadded(out, num, digits);
  out.push_back('/');
  appendPadded(out, den, digits);
}

void appendSection(std::string& out, double x, const Section& sec, bool negative) {
  switch (sec.kind) {
    case Section::Kind::General:
      appendGeneral(out, x);
      break;
    case Section::Kind::Date:
      appendDate(out, x, sec.date);
      break;
    case Section::Kind::Fraction:
      appendFraction(out, x, sec.integerPattern, sec.fractionDigits);
      break;
    case Section::Kind::Scientific:
      appendScientific(out, x, sec.scientificDecimals, sec.exponentPlus);
      break;
    case Section::Kind::Digits:
      appendDigitPattern(out, sec.percent ? x * 100 : x, sec.digits, negative, sec.percent);
      break;
  }
}

void appendCompiled(std::string& out, double x, const CompiledCode& code) {
  const auto& s = code.sections;
  if (s.size() == 1) {
    appendSection(out, x, s[0], false);
  } else if (x < 0) {
    appendSection(out, -x, s[1], true);
  } else if (s.size() >= 3 && x == 0) {
    appendSection(out, x, s[2], false);
  } else {
    appendSection(out, x, s[0], false);
  }
}

// ---------------------------------------------------------------------------------------------
// Per-thread cache of parsed codes

struct StringHash {
  using is_transparent = void;
  size_t operator()(std::string_view s) const noexcept { return std::hash<std::string_view>{}(s); }
};

class CodeCache {
 public:
  const CompiledCode& get(std::string_view code) {
    if (last_ != nullptr && lastKey_ == code) return *last_;
    if (code.size() > kMaxCachedCodeLength) {
      uncached_ = std::make_unique<CompiledCode>(compileCode(code));
      last_ = nullptr;
      return *uncached_;
    }
    auto it = map_.find(code);
    if (it == map_.end()) {
      if (map_.size() >= kMaxCachedFormats) map_.clear();
      it = map_.emplace(std::string(code), std::make_unique<CompiledCode>(compileCode(code))).first;
    }
    lastKey_.assign(code);
    last_ = it->second.get();
    return *last_;
  }

 private:
  std::unordered_map<std::string, std::unique_ptr<const CompiledCode>, StringHash, std::equal_to<>> map_;
  std::string lastKey_;
  const CompiledCode* last_ = nullptr;
  std::unique_ptr<CompiledCode> uncached_;
};

const CompiledCode& cachedCode(std::string_view code) {
  thread_local CodeCache cache;
  return cache.get(code);
}

}  // namespace

// ---------------------------------------------------------------------------------------------

bool isGeneralFormat(std::string_view code) {
  return code.empty() || code == "@" || equalsIgnoreCase(code, "general");
}

void appendGeneral(std::string& out, double x) {
  if (std::isnan(x)) {
    out += "NaN";
    return;
  }
  if (std::isinf(x)) {
    out += x < 0 ? "-Infinity" : "Infinity";
    return;
  }
  if (std::fabs(x) < kGeneralIntegerLimit && x == std::trunc(x)) {
    if (x < 0) out.push_back('-');
    appendUnsigned(out, static_cast<std::uint64_t>(std::fabs(x)));
    return;
  }
  // toPrecision(15), then trailing zeros dropped.
  char digits[24];
  bool sign = false;
  int length = 0, point = 0;
  DoubleToStringConverter::DoubleToAscii(x, DoubleToStringConverter::PRECISION, 15, digits, sizeof digits,
                                         &sign, &length, &point);
  while (length > 1 && digits[length - 1] == '0') --length;
  const int exponent = point - 1;
  if (sign) out.push_back('-');
  if (exponent >= -6 && exponent <= 14) {
    if (point <= 0) {
      out += "0.";
      out.append(static_cast<size_t>(-point), '0');
      out.append(digits, static_cast<size_t>(length));
    } else if (point >= length) {
      out.append(digits, static_cast<size_t>(length));
      out.append(static_cast<size_t>(point - length), '0');
    } else {
      out.append(digits, static_cast<size_t>(point));
      out.push_back('.');
      out.append(digits + point, static_cast<size_t>(length - point));
    }
    return;
  }
  out.push_back(digits[0]);
  if (length > 1) {
    out.push_back('.');
    out.append(digits + 1, static_cast<size_t>(length - 1));
  }
  out.push_back('e');
  out.push_back(exponent < 0 ? '-' : '+');
  appendUnsigned(out, static_cast<std::uint64_t>(exponent < 0 ? -exponent : exponent));
}

std::string formatGeneral(double x) {
  std::string out;
  appendGeneral(out, x);
  return out;
}

std::string formatValue(const CellValue& value, std::string_view code) {
  if (const double* n = value.ifNumber()) {
    std::string out;
    if (isGeneralFormat(code)) {
      appendGeneral(out, *n);
    } else {
      appendCompiled(out, *n, cachedCode(code));
    }
    return out;
  }
  if (const std::string* s = value.ifText()) return *s;
  if (const bool* b = value.ifBool()) return *b ? "TRUE" : "FALSE";
  return {};
}

std::string formatNumber(double x, std::string_view code) {
  std::string out;
  appendCompiled(out, x, cachedCode(code));
  return out;
}

std::vector<std::string> splitFormatSections(std::string_view code) {
  std::vector<std::string> sections;
  std::string current;
  bool quoted = false;
  for (size_t i = 0; i < code.size(); ++i) {
    const char c = code[i];
    if (c == '\\') {
      current.push_back(c);
      if (i + 1 < code.size()) current.push_back(code[++i]);
    } else if (c == '"') {
      quoted = !quoted;
      current.push_back(c);
    } else if (c == ';' && !quoted) {
      sections.push_back(std::move(current));
      current.clear();
    } else {
      current.push_back(c);
    }
  }
  sections.push_back(std::move(current));
  return sections;
}

std::string formatSection(double x, std::string_view section, bool negative) {
  std::string out;
  appendSection(out, x, compileSection(section), negative);
  return out;
}

std::string formatDigitPattern(double x, std::string_view pattern, bool negative) {
  std::string out;
  appendDigitPattern(out, x, compileDigitPattern(pattern), negative, false);
  return out;
}

std::string formatFraction(double x, std::string_view integerPattern, int digits) {
  std::string out;
  appendFraction(out, x, integerPattern, digits);
  return out;
}

}  // namespace vg
