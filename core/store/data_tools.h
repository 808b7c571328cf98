// Pure helpers of the data tools (sorting, filter, find and replace, subtotals, text to columns, duplicate
// removal): how a cell reads as plain text, sort keys, subtotal codes, expression escaping and the split of
// a text into columns. The store actions that use them live in workbook_data_tools.cpp and
// workbook_find.cpp. Any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/model/records.h"

namespace vg {

// The last column a data tool may write: ZZ.
inline constexpr int32_t kLastDataToolColumn = 701;
// Sort levels a request may carry.
inline constexpr std::size_t kMaxSortLevels = 702;

// A value as plain text: numbers in the shortest form that reads back, booleans "true" and "false", the
// empty text for none. Appends to `out`.
void appendPlainText(std::string& out, const CellValue& value);
std::string plainText(const CellValue& value);

// What the filter reads of a cell: a formula cell's computed value, else the stored value (a cell filled by
// a spill counts as empty). What the search reads: the computed value whenever there is one.
const CellValue& filterValueOf(const Cell& cell);

// SUBTOTAL's code for a function name in any case: SUM 9, AVERAGE 1, COUNT 2, COUNTA 3, MAX 4, MIN 5,
// STDEVP 6, STDEV 7; none for another name.
std::optional<int> subtotalCode(std::string_view functionName);

// Every character with a meaning in an expression (. * + ? ^ $ { } ( ) | [ ] and backslash) escaped.
std::string escapeRegExp(std::string_view text);

// The parts of a text split at a delimiter: "\t" written as backslash and t is a tab, the empty delimiter
// splits into single characters; stops once `maxParts` + 1 parts are found (the caller refuses those).
std::vector<std::string> splitForColumns(std::string_view text, std::string_view delimiter,
                                         std::size_t maxParts);

// One sort key of a row at one level: empty, a number, or a text compared through its collation key
// (lower-cased text, the locale's collation). A number carries its text's key too when the column mixes
// numbers and texts, since such a pair compares as texts.
struct SortKey {
  enum class Kind : uint8_t { kEmpty, kNumber, kText } kind = Kind::kEmpty;
  double number = 0;
  std::string collation;  // the collation key bytes; empty for an empty key
  std::string raw;        // the value as plain text, for the identical-key test of later levels
};

// Builds the key of one value. `withText` also computes the collation key of a number.
SortKey makeSortKey(const CellValue& value, bool withText);

// <0, 0, >0 with empty keys after any other in both directions; `ascending` reverses only non-empty
// comparisons. Keys identical in kind and value compare 0.
int compareSortKeys(const SortKey& a, const SortKey& b, bool ascending);

}  // namespace vg
