// The texts a pivot table shows for the items of its row and column fields, and the order it puts them in.
// An item label is a cell's text, or with date grouping the year, quarter, month, week or day the cell's
// date falls in. Items are ordered position by position: by date for date-grouped labels, by their
// leading numbers when both have one, else by a locale-aware comparison. Pure functions, any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/model/cell_value.h"

namespace vg {

enum class DateGrouping { kNone, kYear, kQuarter, kMonth, kWeek, kDay };

// "none", "year", "quarter", "month", "week", "day"; anything else reads as none.
DateGrouping dateGroupingFromText(std::string_view text);

// x rounded to 6 decimals, halves toward +infinity. Non-finite numbers and |x| >= 1e15 (which hold no
// decimals worth rounding, and whose scaling could overflow) are returned as they are.
double roundPivotValue(double x);

// Numbers of this magnitude and above cannot be day serials (31 December 9999 is 2,958,465): the workbook
// keeps such a date as a millisecond timestamp, read in the local calendar.
inline constexpr double kMaxDaySerial = 2'958'465;

// The label of one cell for a row or column field. An empty cell gives "(blank)". Without grouping the
// label is the cell's text (a number in its shortest round-trip form, a boolean as 1 or 0). With grouping
// the cell is read as a date: a number up to kMaxDaySerial in magnitude as a day serial counted from
// 1899-12-30 in UTC, a larger one as a timestamp in the local calendar, a text through the date-text reader
// (an ISO date without a time in UTC, any other form in the local calendar). A value that is no date keeps
// its plain text. Labels: year "2024", quarter "Q3 2024", month "2024-07", week "2024-W05" (weeks start on
// Sunday; the one holding 1 January is week 1), day "2024-07-15".
std::string pivotGroupLabel(const CellValue& value, DateGrouping grouping);

// The number a label or cell text begins with (after white space: a decimal with optional sign, fraction
// and exponent, or Infinity), or none.
std::optional<double> leadingNumber(std::string_view text);

// What ordering needs to know of one label, computed once per distinct label. The collation key is made
// on first need: most labels are told apart by their dates or numbers.
struct PivotLabelKey {
  std::string text;
  std::optional<double> lead;     // leadingNumber(text)
  std::optional<double> dateKey;  // for a label in the form its field's date grouping writes
  // Numeric, case- and accent-insensitive collation of `text`.
  const std::string& collationKey() const;

 private:
  mutable std::optional<std::string> collation_;
};

PivotLabelKey pivotLabelKey(std::string text, DateGrouping grouping);

// Compares two labels at one tuple position: date keys when both have one, else leading numbers when both
// have one (their difference decides, 0 when it is not a number), else the collation keys. <0, 0 or >0.
int comparePivotLabels(const PivotLabelKey& a, const PivotLabelKey& b);

// Compares two label tuples: the first position whose labels differ decides, reversed where `descending`
// says so, and that outcome is final even when it is 0. `a` and `b` hold one label index per position into
// `keys[position]`; equal indexes are equal labels.
int comparePivotTuples(const uint32_t* a, const uint32_t* b, const std::vector<std::vector<PivotLabelKey>>& keys,
                       const std::vector<bool>& descending);

}  // namespace vg
