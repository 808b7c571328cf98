#include "core/analysis/pivot_labels.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "core/support/collation.h"
#include "core/support/date_text.h"
#include "core/support/js_number.h"
#include "core/support/local_time.h"

namespace vg {
namespace {

constexpr double kMsPerDay = 86'400'000;
// 1899-12-30T00:00:00Z, day 0 of the serial count.
constexpr double kSerialEpochMs = -2'209'161'600'000;
// The instants a date can hold.
constexpr double kMaxTimeMs = 8.64e15;

struct DateParts {
  int64_t year;
  int month;  // 1..12
  int day;
  int weekdayOfJan1;  // 0 = Sunday
  int64_t dayOfYear;  // 0 for 1 January
};

// An ISO date without a time: a day the text names in UTC rather than a local instant.
bool isIsoDateOnly(std::string_view text) {
  std::size_t i = 0;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
  std::size_t digits = 0;
  while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i, ++digits;
  if (digits != 4 && digits != 6) return false;
  for (int part = 0; part < 2 && i < text.size(); ++part) {
    if (text[i] != '-' || i + 3 > text.size() || !std::isdigit(static_cast<unsigned char>(text[i + 1])) ||
        !std::isdigit(static_cast<unsigned char>(text[i + 2])))
      return false;
    i += 3;
  }
  return i == text.size();
}

std::optional<DateParts> dateParts(double ms, bool local) {
  if (!std::isfinite(ms) || std::fabs(ms) > kMaxTimeMs) return std::nullopt;
  const localtime::Fields f = local ? localtime::toLocal(ms) : localtime::toUtc(ms);
  DateParts p{f.year, f.month + 1, f.day, 0, 0};
  const int64_t jan1 = localtime::daysFromCivil(f.year, 1, 1);
  p.dayOfYear = localtime::daysFromCivil(f.year, f.month + 1, f.day) - jan1;
  // 1970-01-01 was a Thursday.
  p.weekdayOfJan1 = static_cast<int>(((jan1 % 7) + 7 + 4) % 7);
  return p;
}

std::optional<DateParts> readDate(const CellValue& value) {
  if (const double* n = value.ifNumber()) {
    if (std::fabs(*n) > kMaxDaySerial) return dateParts(*n, true);
    return dateParts(kSerialEpochMs + *n * kMsPerDay, false);
  }
  if (const bool* b = value.ifBool()) return dateParts(kSerialEpochMs + (*b ? kMsPerDay : 0), false);
  if (const std::string* t = value.ifText()) {
    std::optional<ParsedDateText> parsed = parseDateText(*t);
    if (!parsed) return std::nullopt;
    return dateParts(parsed->ms, !isIsoDateOnly(*t));
  }
  return std::nullopt;
}

std::string yearText(int64_t year) { return std::to_string(year); }

std::string twoDigits(int n) {
  char buffer[4];
  std::snprintf(buffer, sizeof buffer, "%02d", n);
  return buffer;
}

// The ISO 8601 year of a calendar date: four digits, or a sign and six outside 0..9999.
std::string isoYear(int64_t year) {
  char buffer[32];
  if (year >= 0 && year <= 9999)
    std::snprintf(buffer, sizeof buffer, "%04lld", static_cast<long long>(year));
  else
    std::snprintf(buffer, sizeof buffer, "%c%06lld", year < 0 ? '-' : '+', static_cast<long long>(std::llabs(year)));
  return buffer;
}

std::string plainText(const CellValue& value) {
  if (const double* n = value.ifNumber()) return js::numberToString(*n);
  if (const bool* b = value.ifBool()) return *b ? "1" : "0";
  if (const std::string* t = value.ifText()) return *t;
  return "";
}

// Reads an optional sign and digits at `i`; none when there are no digits.
std::optional<int64_t> readInt(std::string_view text, std::size_t& i) {
  std::size_t j = i;
  bool negative = false;
  if (j < text.size() && (text[j] == '-' || text[j] == '+')) negative = text[j++] == '-';
  const std::size_t start = j;
  int64_t n = 0;
  while (j < text.size() && text[j] >= '0' && text[j] <= '9' && j - start < 12) n = n * 10 + (text[j++] - '0');
  if (j == start) return std::nullopt;
  i = j;
  return negative ? -n : n;
}

bool expect(std::string_view text, std::size_t& i, std::string_view what) {
  if (text.substr(i, what.size()) != what) return false;
  i += what.size();
  return true;
}

// The position in time of a label written by pivotGroupLabel with that grouping, for ordering by date.
std::optional<double> dateKeyOf(std::string_view text, DateGrouping grouping) {
  std::size_t i = 0;
  std::optional<int64_t> year, part, day;
  switch (grouping) {
    case DateGrouping::kNone:
      return std::nullopt;
    case DateGrouping::kYear:
      year = readInt(text, i);
      return year && i == text.size() ? std::optional<double>(double(*year)) : std::nullopt;
    case DateGrouping::kQuarter:
      if (!expect(text, i, "Q") || !(part = readInt(text, i)) || !expect(text, i, " ") ||
          !(year = readInt(text, i)) || i != text.size())
        return std::nullopt;
      return double(*year) * 4 + double(*part);
    case DateGrouping::kMonth:
      if (!(year = readInt(text, i)) || !expect(text, i, "-") || !(part = readInt(text, i)) || i != text.size())
        return std::nullopt;
      return double(*year) * 12 + double(*part);
    case DateGrouping::kWeek:
      if (!(year = readInt(text, i)) || !expect(text, i, "-W") || !(part = readInt(text, i)) || i != text.size())
        return std::nullopt;
      return double(*year) * 100 + double(*part);
    case DateGrouping::kDay:
      if (!(year = readInt(text, i)) || !expect(text, i, "-") || !(part = readInt(text, i)) ||
          !expect(text, i, "-") || !(day = readInt(text, i)) || i != text.size() || *part < 1 || *part > 12)
        return std::nullopt;
      return double(localtime::daysFromCivil(*year, static_cast<int>(*part), static_cast<int>(*day)));
  }
  return std::nullopt;
}

const CollatorOptions kLabelCollation{true, true, true};

int sign(double d) { return d < 0 ? -1 : d > 0 ? 1 : 0; }

}  // namespace

DateGrouping dateGroupingFromText(std::string_view text) {
  if (text == "year") return DateGrouping::kYear;
  if (text == "quarter") return DateGrouping::kQuarter;
  if (text == "month") return DateGrouping::kMonth;
  if (text == "week") return DateGrouping::kWeek;
  if (text == "day") return DateGrouping::kDay;
  return DateGrouping::kNone;
}

double roundPivotValue(double x) {
  if (!std::isfinite(x) || std::fabs(x) >= 1e15) return x;
  return js::mathRound(x * 1'000'000) / 1'000'000;
}

std::string pivotGroupLabel(const CellValue& value, DateGrouping grouping) {
  if (value.isEmpty()) return "(blank)";
  if (grouping == DateGrouping::kNone) return plainText(value);
  const std::optional<DateParts> d = readDate(value);
  if (!d) return plainText(value);
  switch (grouping) {
    case DateGrouping::kYear:
      return yearText(d->year);
    case DateGrouping::kQuarter:
      return "Q" + std::to_string((d->month + 2) / 3) + " " + yearText(d->year);
    case DateGrouping::kMonth:
      return yearText(d->year) + "-" + twoDigits(d->month);
    case DateGrouping::kWeek: {
      // Whole days: a Saturday afternoon still belongs to the week that began on the Sunday before it.
      const int64_t week = (d->dayOfYear + d->weekdayOfJan1 + 1 + 6) / 7;
      return yearText(d->year) + "-W" + twoDigits(static_cast<int>(week));
    }
    case DateGrouping::kDay:
      return isoYear(d->year) + "-" + twoDigits(d->month) + "-" + twoDigits(d->day);
    case DateGrouping::kNone:
      break;
  }
  return plainText(value);
}

std::optional<double> leadingNumber(std::string_view text) {
  const double n = js::parseFloat(text);
  if (std::isnan(n)) return std::nullopt;
  return n;
}

PivotLabelKey pivotLabelKey(std::string text, DateGrouping grouping) {
  PivotLabelKey key;
  key.lead = leadingNumber(text);
  key.dateKey = dateKeyOf(text, grouping);
  key.text = std::move(text);
  return key;
}

const std::string& PivotLabelKey::collationKey() const {
  if (!collation_) collation_ = collationSortKey(text, kLabelCollation);
  return *collation_;
}

int comparePivotLabels(const PivotLabelKey& a, const PivotLabelKey& b) {
  if (a.dateKey && b.dateKey) return sign(*a.dateKey - *b.dateKey);
  if (a.lead && b.lead) {
    const double d = *a.lead - *b.lead;  // Infinity - Infinity is no number: equal
    return std::isnan(d) ? 0 : sign(d);
  }
  // char_traits<char> compares as unsigned bytes, which is how collation keys order.
  const int c = a.collationKey().compare(b.collationKey());
  return c < 0 ? -1 : c > 0 ? 1 : 0;
}

int comparePivotTuples(const uint32_t* a, const uint32_t* b, const std::vector<std::vector<PivotLabelKey>>& keys,
                       const std::vector<bool>& descending) {
  for (std::size_t p = 0; p < keys.size(); ++p) {
    if (a[p] == b[p]) continue;
    const int c = comparePivotLabels(keys[p][a[p]], keys[p][b[p]]);
    return descending[p] ? -c : c;
  }
  return 0;
}

}  // namespace vg
