// parseInputValue: what a typed entry becomes. Each form is a small hand-written matcher rather than a
// regular expression because CSV import runs every field through here.
#include <cmath>
#include <string>
#include <string_view>

#include "core/model/number_format.h"
#include "core/support/js_number.h"
#include "core/support/local_time.h"

namespace vg {

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Advances over ASCII digits; returns how many.
size_t digits(std::string_view s, size_t& i) {
  size_t from = i;
  while (i < s.size() && isDigit(s[i])) ++i;
  return i - from;
}

// Optional "." followed by at least one digit; false when a "." has no digits after it.
bool optionalFraction(std::string_view s, size_t& i) {
  if (i < s.size() && s[i] == '.') {
    ++i;
    return digits(s, i) > 0;
  }
  return true;
}

// -?\d+(\.\d+)?
bool isPlainNumber(std::string_view s) {
  size_t i = 0;
  if (i < s.size() && s[i] == '-') ++i;
  if (digits(s, i) == 0) return false;
  return optionalFraction(s, i) && i == s.size();
}

// -?\d{1,3}(,\d{3})*(\.\d+)?
bool isGroupedNumber(std::string_view s) {
  size_t i = 0;
  if (i < s.size() && s[i] == '-') ++i;
  size_t lead = digits(s, i);
  if (lead == 0 || lead > 3) return false;
  while (i < s.size() && s[i] == ',') {
    ++i;
    if (digits(s, i) != 3) return false;
  }
  return optionalFraction(s, i) && i == s.size();
}

// \(\d[\d,.]*\) when `open` and `close` are required; the "$" form makes both optional.
bool isAmountBody(std::string_view s, size_t i, bool parenthesesRequired) {
  bool open = i < s.size() && s[i] == '(';
  if (open) ++i;
  if (parenthesesRequired && !open) return false;
  if (i >= s.size() || !isDigit(s[i])) return false;
  while (i < s.size() && (isDigit(s[i]) || s[i] == ',' || s[i] == '.')) ++i;
  if (i < s.size() && s[i] == ')') {
    ++i;
  } else if (parenthesesRequired) {
    return false;
  }
  return i == s.size();
}

std::string without(std::string_view s, std::string_view drop) {
  std::string out;
  out.reserve(s.size());
  for (char c : s) {
    if (drop.find(c) == std::string_view::npos) out.push_back(c);
  }
  return out;
}

// m/d/y (1-2, 1-2, 2-4 digits) or yyyy-mm-dd; local midnight of that day in ms, or NaN.
double parseDate(std::string_view s) {
  int month = 0, day = 0, year = 0;
  size_t i = 0;
  auto number = [&](size_t minDigits, size_t maxDigits, int& out) {
    size_t from = i;
    size_t n = digits(s, i);
    if (n < minDigits || n > maxDigits) return false;
    out = 0;
    for (size_t k = from; k < i; ++k) out = out * 10 + (s[k] - '0');
    return true;
  };
  auto expect = [&](char c) {
    if (i < s.size() && s[i] == c) {
      ++i;
      return true;
    }
    return false;
  };
  if (s.size() == 10 && s[4] == '-') {
    if (!number(4, 4, year) || !expect('-') || !number(2, 2, month) || !expect('-') || !number(2, 2, day) ||
        i != s.size()) {
      return NAN;
    }
  } else {
    if (!number(1, 2, month) || !expect('/') || !number(1, 2, day) || !expect('/') || !number(2, 4, year) ||
        i != s.size()) {
      return NAN;
    }
    if (year < 50) {
      year += 2000;
    } else if (year < 100) {
      year += 1900;
    }
  }
  if (month < 1 || month > 12 || day < 1 || day > 31) return NAN;
  // As DATE (and Date) read them, years 0 to 99 mean 1900 to 1999; a day past the month's end rolls over.
  if (year <= 99) year += 1900;
  return localtime::fromLocal(year, month - 1, day);
}

}  // namespace

CellValue parseInputValue(std::string_view text) {
  const std::string_view s = js::trimJs(text);
  if (s.empty()) return {};
  if (s.size() == 4 || s.size() == 5) {
    std::string lower;
    for (char c : s) lower.push_back((c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c);
    if (lower == "true") return true;
    if (lower == "false") return false;
  }
  if (isPlainNumber(s)) return js::numberFromText(s);
  if (isGroupedNumber(s)) return js::numberFromText(without(s, ","));
  if (s.back() == '%' && isPlainNumber(s.substr(0, s.size() - 1))) {
    return js::numberFromText(s.substr(0, s.size() - 1)) / 100;
  }
  if (s[0] == '$') {
    size_t i = 1;
    if (i < s.size() && s[i] == '-') ++i;
    if (i < s.size() && isDigit(s[i])) return js::parseFloat(without(s, "$,"));
  }
  if (s[0] == '(' && isAmountBody(s, 0, true)) return -js::parseFloat(without(s, "(),"));
  if (s[0] == '$' && isAmountBody(s, 1, false)) {
    double v = js::parseFloat(without(s, "$(),"));
    return s.find('(') != std::string_view::npos ? -v : v;
  }
  double date = parseDate(s);
  if (!std::isnan(date)) return date;
  return std::string(s);
}

}  // namespace vg
