// Date and time codes in parsed form, for the number-format unit: a code such as "mm/dd/yyyy hh:mm" is
// turned once into a list of tokens, then each time value is written by walking that list. Whether "mm"
// means minutes or month is settled while parsing, from the characters around it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vg {

struct DateToken {
  enum class Kind : std::uint8_t {
    Literal,  // `text`
    Year4,
    Year2,
    MonthName,
    MonthShortName,
    Month2,
    Month1,
    Minute2,
    Minute1,
    DayName,
    DayShortName,
    Day2,
    Day1,
    Hour2,
    Hour1,
    Second2,
    Second1,
    AmPm,
  };
  Kind kind = Kind::Literal;
  std::string text;
};

struct DateCode {
  std::vector<DateToken> tokens;
  bool twelveHour = false;  // the code holds "AM/PM"
};

DateCode compileDateCode(std::string_view code);
// Appends x (ms since 1970 UTC) in the local zone; "#VALUE!" when x is not a valid time.
void appendDate(std::string& out, double x, const DateCode& code);

}  // namespace vg
