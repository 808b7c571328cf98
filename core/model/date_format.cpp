#include "core/model/date_format.h"

#include <algorithm>
#include <cmath>

#include "core/model/number_format.h"
#include "core/support/local_time.h"

namespace vg {

namespace {

// Largest magnitude of a valid time value (the Date range of +-100,000,000 days).
constexpr double kMaxTimeValue = 8.64e15;

constexpr std::string_view kMonthNames[12] = {"January",   "February", "March",    "April",
                                              "May",       "June",     "July",     "August",
                                              "September", "October",  "November", "December"};
constexpr std::string_view kMonthShortNames[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                   "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
constexpr std::string_view kDayNames[7] = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                           "Thursday", "Friday", "Saturday"};
constexpr std::string_view kDayShortNames[7] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};

char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

// Byte length of the UTF-8 sequence that starts with `lead`, clipped to what is left.
size_t codePointLength(std::string_view s, size_t i) {
  auto c = static_cast<unsigned char>(s[i]);
  size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 1;
  return std::min(n, s.size() - i);
}

// Case-insensitive match of the lower-case ASCII `word` at position i.
bool matchesAt(std::string_view s, size_t i, std::string_view word) {
  if (s.size() - i < word.size()) return false;
  for (size_t k = 0; k < word.size(); ++k) {
    if (lower(s[i + k]) != word[k]) return false;
  }
  return true;
}

// "mm" or "m" means minutes when it follows an hour ("h", spaces, an optional ":" and spaces) or, like
// the built-in "mm:ss", when seconds follow it the same way.
bool minutesContext(std::string_view code, size_t pos, size_t len) {
  size_t i = pos;
  while (i > 0 && isSpace(code[i - 1])) --i;
  if (i > 0 && code[i - 1] == ':') {
    --i;
    while (i > 0 && isSpace(code[i - 1])) --i;
  }
  if (i > 0 && lower(code[i - 1]) == 'h') return true;

  size_t j = pos + len;
  while (j < code.size() && isSpace(code[j])) ++j;
  if (j < code.size() && code[j] == ':') {
    ++j;
    while (j < code.size() && isSpace(code[j])) ++j;
  }
  return j < code.size() && lower(code[j]) == 's';
}

// Writes v into the end of buf and returns where its text starts.
char* writeInt(char* end, long long v) {
  unsigned long long u =
      v < 0 ? 0ull - static_cast<unsigned long long>(v) : static_cast<unsigned long long>(v);
  char* p = end;
  do {
    *--p = static_cast<char>('0' + u % 10);
    u /= 10;
  } while (u != 0);
  if (v < 0) *--p = '-';
  return p;
}

void appendInt(std::string& out, long long v) {
  char buf[24];
  char* end = buf + sizeof buf;
  char* p = writeInt(end, v);
  out.append(p, static_cast<size_t>(end - p));
}

void appendTwo(std::string& out, int v) {
  if (v >= 0 && v < 10) out.push_back('0');
  appendInt(out, v);
}

}  // namespace

DateCode compileDateCode(std::string_view code) {
  using K = DateToken::Kind;
  DateCode result;
  std::string literal;
  auto push = [&](K kind) {
    if (!literal.empty()) {
      result.tokens.push_back({K::Literal, std::move(literal)});
      literal.clear();
    }
    result.tokens.push_back({kind, {}});
  };

  const size_t n = code.size();
  size_t i = 0;
  while (i < n) {
    char c = code[i];
    if (c == '"') {
      size_t close = code.find('"', i + 1);
      size_t end = close == std::string_view::npos ? n : close;
      literal.append(code.substr(i + 1, end - i - 1));
      i = close == std::string_view::npos ? n : close + 1;
      continue;
    }
    if (c == '\\' && i + 1 < n) {
      size_t len = codePointLength(code, i + 1);
      literal.append(code.substr(i + 1, len));
      i += 1 + len;
      continue;
    }
    if (matchesAt(code, i, "am/pm")) {
      push(K::AmPm);
      i += 5;
    } else if (matchesAt(code, i, "yyyy")) {
      push(K::Year4);
      i += 4;
    } else if (matchesAt(code, i, "yy")) {
      push(K::Year2);
      i += 2;
    } else if (matchesAt(code, i, "mmmm")) {
      push(K::MonthName);
      i += 4;
    } else if (matchesAt(code, i, "mmm")) {
      push(K::MonthShortName);
      i += 3;
    } else if (code.substr(i, 2) == "MM") {
      push(K::Minute2);
      i += 2;
    } else if (matchesAt(code, i, "mm")) {
      push(minutesContext(code, i, 2) ? K::Minute2 : K::Month2);
      i += 2;
    } else if (lower(c) == 'm') {
      push(minutesContext(code, i, 1) ? K::Minute1 : K::Month1);
      i += 1;
    } else if (matchesAt(code, i, "dddd")) {
      push(K::DayName);
      i += 4;
    } else if (matchesAt(code, i, "ddd")) {
      push(K::DayShortName);
      i += 3;
    } else if (matchesAt(code, i, "dd")) {
      push(K::Day2);
      i += 2;
    } else if (lower(c) == 'd') {
      push(K::Day1);
      i += 1;
    } else if (matchesAt(code, i, "hh")) {
      push(K::Hour2);
      i += 2;
    } else if (lower(c) == 'h') {
      push(K::Hour1);
      i += 1;
    } else if (matchesAt(code, i, "ss")) {
      push(K::Second2);
      i += 2;
    } else if (lower(c) == 's') {
      push(K::Second1);
      i += 1;
    } else {
      literal.push_back(c);
      ++i;
    }
  }
  if (!literal.empty()) result.tokens.push_back({K::Literal, std::move(literal)});

  for (size_t k = 0; k + 5 <= n; ++k) {
    if (matchesAt(code, k, "am/pm")) {
      result.twelveHour = true;
      break;
    }
  }
  return result;
}

void appendDate(std::string& out, double x, const DateCode& code) {
  using K = DateToken::Kind;
  if (!std::isfinite(x) || std::fabs(x) > kMaxTimeValue) {
    out += "#VALUE!";
    return;
  }
  // A Date keeps whole milliseconds, cut toward zero.
  const localtime::Fields f = localtime::toLocal(std::trunc(x) + 0.0);
  int hours = f.hours;
  if (code.twelveHour) {
    hours %= 12;
    if (hours == 0) hours = 12;
  }
  for (const DateToken& t : code.tokens) {
    switch (t.kind) {
      case K::Literal:
        out += t.text;
        break;
      case K::Year4:
        appendInt(out, f.year);
        break;
      case K::Year2: {
        char buf[24];
        char* end = buf + sizeof buf;
        char* p = writeInt(end, f.year);
        if (end - p > 2) p = end - 2;
        out.append(p, static_cast<size_t>(end - p));
        break;
      }
      case K::MonthName:
        out += kMonthNames[f.month % 12];
        break;
      case K::MonthShortName:
        out += kMonthShortNames[f.month % 12];
        break;
      case K::Month2:
        appendTwo(out, f.month + 1);
        break;
      case K::Month1:
        appendInt(out, f.month + 1);
        break;
      case K::Minute2:
        appendTwo(out, f.minutes);
        break;
      case K::Minute1:
        appendInt(out, f.minutes);
        break;
      case K::DayName:
        out += kDayNames[f.weekday % 7];
        break;
      case K::DayShortName:
        out += kDayShortNames[f.weekday % 7];
        break;
      case K::Day2:
        appendTwo(out, f.day);
        break;
      case K::Day1:
        appendInt(out, f.day);
        break;
      case K::Hour2:
        appendTwo(out, hours);
        break;
      case K::Hour1:
        appendInt(out, hours);
        break;
      case K::Second2:
        appendTwo(out, f.seconds);
        break;
      case K::Second1:
        appendInt(out, f.seconds);
        break;
      case K::AmPm:
        out += f.hours < 12 ? "AM" : "PM";
        break;
    }
  }
}

bool isDateFormat(std::string_view code) {
  // Quoted texts go first, then escapes, as two passes over the code.
  std::string unquoted;
  unquoted.reserve(code.size());
  for (size_t i = 0; i < code.size(); ++i) {
    if (code[i] == '"') {
      size_t close = code.find('"', i + 1);
      if (close != std::string_view::npos) {
        i = close;
        continue;
      }
    }
    unquoted.push_back(code[i]);
  }
  std::string plain;
  plain.reserve(unquoted.size());
  for (size_t i = 0; i < unquoted.size(); ++i) {
    if (unquoted[i] == '\\' && i + 1 < unquoted.size() && unquoted[i + 1] != '\n' &&
        unquoted[i + 1] != '\r') {
      i += codePointLength(unquoted, i + 1);
      continue;
    }
    plain.push_back(unquoted[i]);
  }
  for (size_t i = 0; i < plain.size(); ++i) {
    char c = lower(plain[i]);
    if (c == 'd' || c == 'h' || c == 'm' || c == 's') return true;
    if (c == 'y' && i + 1 < plain.size() && lower(plain[i + 1]) == 'y') return true;
  }
  return false;
}

std::string formatDate(double x, std::string_view code) {
  std::string out;
  appendDate(out, x, compileDateCode(code));
  return out;
}

}  // namespace vg
