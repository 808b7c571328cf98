#include "core/files/foreign_values.h"

#include <cctype>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdio>

#include "core/support/js_number.h"
#include "core/support/local_time.h"

namespace vg {
namespace {

constexpr double kSecondsPerDay = 86'400;

bool readInt(std::string_view& s, size_t digits, int& out) {
  if (s.size() < digits) return false;
  int v = 0;
  for (size_t i = 0; i < digits; ++i) {
    if (s[i] < '0' || s[i] > '9') return false;
    v = v * 10 + (s[i] - '0');
  }
  out = v;
  s.remove_prefix(digits);
  return true;
}

bool readNumber(std::string_view& s, double& out) {
  size_t n = 0;
  while (n < s.size() && ((s[n] >= '0' && s[n] <= '9') || s[n] == '.')) ++n;
  if (n == 0) return false;
  auto [end, ec] = std::from_chars(s.data(), s.data() + n, out);
  if (ec != std::errc() || end != s.data() + n) return false;
  s.remove_prefix(n);
  return true;
}

// Days of the format's calendar from 1899-12-30, counting the 29th of February 1900 it believes in.
double serialDays(int y, int m, int d) {
  const double days =
      static_cast<double>(localtime::daysFromCivil(y, m, d) - localtime::daysFromCivil(1899, 12, 30));
  return days < 61 ? days - 1 : days;
}

std::optional<double> unitFactor(std::string_view unit, double perInch) {
  if (unit == "in") return perInch;
  if (unit == "cm") return perInch / 2.54;
  if (unit == "mm") return perInch / 25.4;
  if (unit == "pt") return perInch / 72;
  if (unit == "pc") return perInch / 6;
  if (unit == "px") return perInch / 96;
  return std::nullopt;
}

std::optional<double> length(std::string_view text, double perInch) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  bool negative = !text.empty() && text.front() == '-';
  if (negative) text.remove_prefix(1);
  double v = 0;
  if (!readNumber(text, v)) return std::nullopt;
  const auto factor = unitFactor(text, perInch);
  if (!factor || !std::isfinite(v)) return std::nullopt;
  return (negative ? -v : v) * *factor;
}

}  // namespace

std::optional<double> serialFromIsoDateTime(std::string_view s) {
  bool negative = !s.empty() && s.front() == '-';
  if (negative) return std::nullopt;  // before the format's first day
  int y = 0, mo = 0, d = 0;
  if (!readInt(s, 4, y) || s.empty() || s.front() != '-') return std::nullopt;
  s.remove_prefix(1);
  if (!readInt(s, 2, mo) || s.empty() || s.front() != '-') return std::nullopt;
  s.remove_prefix(1);
  if (!readInt(s, 2, d) || mo < 1 || mo > 12 || d < 1 || d > 31) return std::nullopt;
  double serial = serialDays(y, mo, d);
  if (!s.empty() && s.front() == 'T') {
    s.remove_prefix(1);
    int h = 0, mi = 0;
    double sec = 0;
    if (!readInt(s, 2, h) || s.empty() || s.front() != ':') return std::nullopt;
    s.remove_prefix(1);
    if (!readInt(s, 2, mi)) return std::nullopt;
    if (!s.empty() && s.front() == ':') {
      s.remove_prefix(1);
      if (!readNumber(s, sec)) return std::nullopt;
    }
    serial += (h * 3600.0 + mi * 60.0 + sec) / kSecondsPerDay;
  }
  // A zone designator is ignored: the workbook holds local wall times.
  if (!s.empty() && s.front() != 'Z' && s.front() != '+' && s.front() != '-') return std::nullopt;
  return serial;
}

std::string isoDateTimeFromSerial(double serial) {
  if (!std::isfinite(serial)) return {};
  // Whole milliseconds, so 0.99999 of a day does not print as 24:00.
  const double totalMs = js::mathRound(serial * kSecondsPerDay * 1000);
  double days = std::floor(totalMs / (kSecondsPerDay * 1000));
  double ms = totalMs - days * kSecondsPerDay * 1000;
  // Serials before the 1st of March 1900 count the day that never was.
  if (days < 61) days += 1;
  int y = 0, m = 0, d = 0;
  localtime::civilFromDays(localtime::daysFromCivil(1899, 12, 30) + static_cast<int64_t>(days), y, m, d);
  char buf[64];
  if (ms == 0) {
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", y, m + 1, d);
  } else {
    const int sec = static_cast<int>(ms / 1000);
    const int frac = static_cast<int>(ms) % 1000;
    if (frac) {
      std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d.%03d", y, m + 1, d, sec / 3600,
                    sec / 60 % 60, sec % 60, frac);
    } else {
      std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d", y, m + 1, d, sec / 3600, sec / 60 % 60,
                    sec % 60);
    }
  }
  return buf;
}

std::optional<double> daysFromDuration(std::string_view s) {
  bool negative = !s.empty() && s.front() == '-';
  if (negative) s.remove_prefix(1);
  if (s.empty() || s.front() != 'P') return std::nullopt;
  s.remove_prefix(1);
  double seconds = 0;
  bool time = false, any = false;
  while (!s.empty()) {
    if (s.front() == 'T') {
      time = true;
      s.remove_prefix(1);
      continue;
    }
    double v = 0;
    if (!readNumber(s, v) || s.empty()) return std::nullopt;
    const char unit = s.front();
    s.remove_prefix(1);
    any = true;
    if (!time && unit == 'D') {
      seconds += v * kSecondsPerDay;
    } else if (!time && unit == 'Y') {
      seconds += v * 365 * kSecondsPerDay;
    } else if (!time && unit == 'M') {
      seconds += v * 30 * kSecondsPerDay;
    } else if (time && unit == 'H') {
      seconds += v * 3600;
    } else if (time && unit == 'M') {
      seconds += v * 60;
    } else if (time && unit == 'S') {
      seconds += v;
    } else {
      return std::nullopt;
    }
  }
  if (!any) return std::nullopt;
  const double days = seconds / kSecondsPerDay;
  return negative ? -days : days;
}

std::string durationFromDays(double days) {
  if (!std::isfinite(days)) return "PT0S";
  std::string out = days < 0 ? "-PT" : "PT";
  const double totalMs = js::mathRound(std::abs(days) * kSecondsPerDay * 1000);
  const double hours = std::floor(totalMs / 3'600'000);
  const double minutes = std::floor((totalMs - hours * 3'600'000) / 60'000);
  const double seconds = (totalMs - hours * 3'600'000 - minutes * 60'000) / 1000;
  char buf[96];
  std::snprintf(buf, sizeof buf, "%02.0fH%02.0fM", hours, minutes);
  out += buf;
  if (seconds == std::floor(seconds)) {
    std::snprintf(buf, sizeof buf, "%02.0fS", seconds);
  } else {
    std::snprintf(buf, sizeof buf, "%06.3fS", seconds);
  }
  out += buf;
  return out;
}

std::optional<double> decimalText(std::string_view v) {
  while (!v.empty() && (v.front() == ' ' || v.front() == '\t' || v.front() == '\n' || v.front() == '\r'))
    v.remove_prefix(1);
  while (!v.empty() && (v.back() == ' ' || v.back() == '\t' || v.back() == '\n' || v.back() == '\r'))
    v.remove_suffix(1);
  if (!v.empty() && v.front() == '+') v.remove_prefix(1);
  double out = 0;
  auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), out);
  if (v.empty() || ec != std::errc() || end != v.data() + v.size()) return std::nullopt;
  return out;
}

std::optional<long long> integerText(std::string_view v) {
  long long out = 0;
  auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), out);
  if (v.empty() || end != v.data() + v.size()) return std::nullopt;
  if (ec == std::errc::result_out_of_range) return v.front() == '-' ? LLONG_MIN : LLONG_MAX;
  if (ec != std::errc()) return std::nullopt;
  return out;
}

std::optional<std::string> hexColorText(std::string_view v) {
  if (v.size() != 7 || v.front() != '#') return std::nullopt;
  std::string out;
  for (char c : v.substr(1)) {
    if (!std::isxdigit(static_cast<unsigned char>(c))) return std::nullopt;
    out += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  }
  return out;
}

std::optional<double> pixelsFromLength(std::string_view text) { return length(text, 96); }
std::optional<double> pointsFromLength(std::string_view text) { return length(text, 72); }

}  // namespace vg
