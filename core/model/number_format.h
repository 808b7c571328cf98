// Number format codes: how a cell value is shown under its style's `numberFormat`, and how typed text
// becomes a value. Codes are spreadsheet codes (sections split by ";", digit placeholders, literals,
// percent, scientific notation, fractions, date and time tokens); they are never rejected, any text is
// shown somehow. Dates are numbers of milliseconds since 1970-01-01 UTC shown in the local time zone.
//
// formatValue runs for every painted cell: it parses each code once and keeps the parsed form in a small
// per-thread cache, and the General path builds nothing but its result. All functions are pure apart
// from that cache and may be called from any thread.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "core/model/cell_value.h"

namespace vg {

struct NumberFormatPreset {
  std::string_view label;
  std::string_view format;
};

// The toolbar's format list, in its order.
inline constexpr std::array<NumberFormatPreset, 14> numberFormatPresets{{
    {"General", ""},
    {"Number", "#,##0.00"},
    {"Integer", "#,##0"},
    {"Currency", "$#,##0.00"},
    {"Accounting", "_($* #,##0.00_)"},
    {"Percent", "0%"},
    {"Percent (2dp)", "0.00%"},
    {"Scientific", "0.00E+0"},
    {"Fraction", "# ?/?"},
    {"Date", "mm/dd/yyyy"},
    {"Date (long)", "mmmm d, yyyy"},
    {"Time", "hh:mm:ss"},
    {"Date Time", "mm/dd/yyyy hh:mm"},
    {"Text", "@"},
}};

// True for the codes that mean General: empty, "@" and "General" in any letter case.
bool isGeneralFormat(std::string_view code);

// Display text of a cell value: empty for none, "TRUE"/"FALSE", text unchanged (errors included),
// numbers by `code` (General when the code is empty, "@" or "General").
std::string formatValue(const CellValue& value, std::string_view code = {});

// General text: integers below 10^15 as digits, anything else with 15 significant digits (fixed
// notation for decimal exponents -6..14, else "1.5e-7" style), trailing zeros removed.
std::string formatGeneral(double x);
// The same, appended to `out`; allocates only when `out` must grow.
void appendGeneral(std::string& out, double x);

// A number by the code's sections: one section for all; two: >= 0 and negative (shown as its absolute
// value); three or more: positive, negative, zero. Sections past the third are never used.
std::string formatNumber(double x, std::string_view code);

// Splits at ";" outside double quotes; a backslash keeps the next character with it. Always at least
// one section.
std::vector<std::string> splitFormatSections(std::string_view code);

// One section: colours and conditions are dropped, then date, fraction, percent, scientific or digit
// pattern formatting applies. `negative` marks a section chosen for negative numbers.
std::string formatSection(double x, std::string_view section, bool negative);

// Digit pattern with its literal prefix and suffix (see formatSection).
std::string formatDigitPattern(double x, std::string_view pattern, bool negative);

// Whole part and a fraction whose denominator has at most `digits` digits, the closest one found.
std::string formatFraction(double x, std::string_view integerPattern, int digits);

// True when the code, without quoted text and escapes, holds a date or time letter (d, h, m, s in any
// case) or "yy".
bool isDateFormat(std::string_view code);

// A time value (ms since 1970 UTC) by date/time tokens in the local zone; "#VALUE!" for an invalid time.
std::string formatDate(double x, std::string_view code);

// What typed text means: none for blank, booleans, plain/grouped/percent/currency/parenthesised numbers,
// m/d/y and y-m-d dates (local midnight in ms), otherwise the trimmed text. Never an error.
CellValue parseInputValue(std::string_view text);

}  // namespace vg
