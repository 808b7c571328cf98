// The built-in function table of BIFF8 formulas: index to name and, for functions that take a fixed
// number of arguments, that number (-1 where the count travels with the call).
#include <array>

#include "core/files/xls/biff_formula.h"

namespace vg::biff {
namespace {

// Marks a count that is not fixed. It has to lie outside the real counts, and 0 is one of those:
// PI, NA, RAND and TODAY take no arguments, while IF and SUM carry V. Code that counts with args
// must test for it first.
constexpr int V = -1;

// A plain aggregate of constant-expression members, so the whole table is built at compile time
// and needs no start-up code, lock or order of initialisation.
struct Entry {
  // The search key, so it must be unique: if two rows shared an index, the search would stop at
  // the first and the second could not be reached.
  uint16_t index;
  // A view of a string literal, which lives as long as the program, so no row owns or frees its
  // text.
  std::string_view name;
  // For a fixed function this is the exact number of operands. Formulas are stored in postfix
  // order, so a wrong number here would make a reader take the wrong operands: ROUND with 2 takes
  // the last two values, MID with 3 the last three.
  int args;
};

// Rows must stay in strictly rising index order, so a new one goes in at its place and not simply
// at the end. The numbering has gaps, which is why a row cannot be reached by using the index as a
// position: the two agree up to 52, GROWTH, but 56, PV, sits at position 53.
constexpr Entry kFunctions[] = {
    {0, "COUNT", V},         {1, "IF", V},
    {2, "ISNA", 1},          {3, "ISERROR", 1},
    {4, "SUM", V},           {5, "AVERAGE", V},
    {6, "MIN", V},           {7, "MAX", V},
    {8, "ROW", V},           {9, "COLUMN", V},
    {10, "NA", 0},           {11, "NPV", V},
    {12, "STDEV", V},        {13, "DOLLAR", V},
    {14, "FIXED", V},        {15, "SIN", 1},
    {16, "COS", 1},          {17, "TAN", 1},
    {18, "ATAN", 1},         {19, "PI", 0},
    {20, "SQRT", 1},         {21, "EXP", 1},
    {22, "LN", 1},           {23, "LOG10", 1},
    {24, "ABS", 1},          {25, "INT", 1},
    {26, "SIGN", 1},         {27, "ROUND", 2},
    {28, "LOOKUP", V},       {29, "INDEX", V},
    {30, "REPT", 2},         {31, "MID", 3},
    {32, "LEN", 1},          {33, "VALUE", 1},
    {34, "TRUE", 0},         {35, "FALSE", 0},
    {36, "AND", V},          {37, "OR", V},
    {38, "NOT", 1},          {39, "MOD", 2},
    {40, "DCOUNT", 3},       {41, "DSUM", 3},
    {42, "DAVERAGE", 3},     {43, "DMIN", 3},
    {44, "DMAX", 3},         {45, "DSTDEV", 3},
    {46, "VAR", V},          {47, "DVAR", 3},
    {48, "TEXT", 2},         {49, "LINEST", V},
    {50, "TREND", V},        {51, "LOGEST", V},
    {52, "GROWTH", V},       {56, "PV", V},
    {57, "FV", V},           {58, "NPER", V},
    {59, "PMT", V},          {60, "RATE", V},
    {61, "MIRR", 3},         {62, "IRR", V},
    {63, "RAND", 0},         {64, "MATCH", V},
    {65, "DATE", 3},         {66, "TIME", 3},
    {67, "DAY", 1},          {68, "MONTH", 1},
    {69, "YEAR", 1},         {70, "WEEKDAY", V},
    {71, "HOUR", 1},         {72, "MINUTE", 1},
    {73, "SECOND", 1},       {74, "NOW", 0},
    {75, "AREAS", 1},        {76, "ROWS", 1},
    {77, "COLUMNS", 1},      {78, "OFFSET", V},
    {82, "SEARCH", V},       {83, "TRANSPOSE", 1},
    {86, "TYPE", 1},         {97, "ATAN2", 2},
    {98, "ASIN", 1},         {99, "ACOS", 1},
    {100, "CHOOSE", V},      {101, "HLOOKUP", V},
    {102, "VLOOKUP", V},     {105, "ISREF", 1},
    {109, "LOG", V},         {111, "CHAR", 1},
    {112, "LOWER", 1},       {113, "UPPER", 1},
    {114, "PROPER", 1},      {115, "LEFT", V},
    {116, "RIGHT", V},       {117, "EXACT", 2},
    {118, "TRIM", 1},        {119, "REPLACE", 4},
    {120, "SUBSTITUTE", V},  {121, "CODE", 1},
    {124, "FIND", V},        {125, "CELL", V},
    {126, "ISERR", 1},       {127, "ISTEXT", 1},
    {128, "ISNUMBER", 1},    {129, "ISBLANK", 1},
    {130, "T", 1},           {131, "N", 1},
    {140, "DATEVALUE", 1},   {141, "TIMEVALUE", 1},
    {142, "SLN", 3},         {143, "SYD", 4},
    {144, "DDB", V},         {148, "INDIRECT", V},
    {162, "CLEAN", 1},       {163, "MDETERM", 1},
    {164, "MINVERSE", 1},    {165, "MMULT", 2},
    {167, "IPMT", V},        {168, "PPMT", V},
    {169, "COUNTA", V},      {183, "PRODUCT", V},
    {184, "FACT", 1},        {189, "DPRODUCT", 3},
    {190, "ISNONTEXT", 1},   {193, "STDEVP", V},
    {194, "VARP", V},        {195, "DSTDEVP", 3},
    {196, "DVARP", 3},       {197, "TRUNC", V},
    {198, "ISLOGICAL", 1},   {199, "DCOUNTA", 3},
    {204, "USDOLLAR", V},    {205, "FINDB", V},
    {206, "SEARCHB", V},     {207, "REPLACEB", 4},
    {208, "LEFTB", V},       {209, "RIGHTB", V},
    {210, "MIDB", 3},        {211, "LENB", 1},
    {212, "ROUNDUP", 2},     {213, "ROUNDDOWN", 2},
    {214, "ASC", 1},         {215, "DBCS", 1},
    {216, "RANK", V},        {219, "ADDRESS", V},
    {220, "DAYS360", V},     {221, "TODAY", 0},
    {222, "VDB", V},         {227, "MEDIAN", V},
    {228, "SUMPRODUCT", V},  {229, "SINH", 1},
    {230, "COSH", 1},        {231, "TANH", 1},
    {232, "ASINH", 1},       {233, "ACOSH", 1},
    {234, "ATANH", 1},       {235, "DGET", 3},
    {244, "INFO", 1},        {247, "DB", V},
    {252, "FREQUENCY", 2},   {261, "ERROR.TYPE", 1},
    {269, "AVEDEV", V},      {270, "BETADIST", V},
    {271, "GAMMALN", 1},     {272, "BETAINV", V},
    {273, "BINOMDIST", 4},   {274, "CHIDIST", 2},
    {275, "CHIINV", 2},      {276, "COMBIN", 2},
    {277, "CONFIDENCE", 3},  {278, "CRITBINOM", 3},
    {279, "EVEN", 1},        {280, "EXPONDIST", 3},
    {281, "FDIST", 3},       {282, "FINV", 3},
    {283, "FISHER", 1},      {284, "FISHERINV", 1},
    {285, "FLOOR", 2},       {286, "GAMMADIST", 4},
    {287, "GAMMAINV", 3},    {288, "CEILING", 2},
    {289, "HYPGEOMDIST", 4}, {290, "LOGNORMDIST", 3},
    {291, "LOGINV", 3},      {292, "NEGBINOMDIST", 3},
    {293, "NORMDIST", 4},    {294, "NORMSDIST", 1},
    {295, "NORMINV", 3},     {296, "NORMSINV", 1},
    {297, "STANDARDIZE", 3}, {298, "ODD", 1},
    {299, "PERMUT", 2},      {300, "POISSON", 3},
    {301, "TDIST", 3},       {302, "WEIBULL", 4},
    {303, "SUMXMY2", 2},     {304, "SUMX2MY2", 2},
    {305, "SUMX2PY2", 2},    {306, "CHITEST", 2},
    {307, "CORREL", 2},      {308, "COVAR", 2},
    {309, "FORECAST", 3},    {310, "FTEST", 2},
    {311, "INTERCEPT", 2},   {312, "PEARSON", 2},
    {313, "RSQ", 2},         {314, "STEYX", 2},
    {315, "SLOPE", 2},       {316, "TTEST", 4},
    {317, "PROB", V},        {318, "DEVSQ", V},
    {319, "GEOMEAN", V},     {320, "HARMEAN", V},
    {321, "SUMSQ", V},       {322, "KURT", V},
    {323, "SKEW", V},        {324, "ZTEST", V},
    {325, "LARGE", 2},       {326, "SMALL", 2},
    {327, "QUARTILE", 2},    {328, "PERCENTILE", 2},
    {329, "PERCENTRANK", V}, {330, "MODE", V},
    {331, "TRIMMEAN", 2},    {332, "TINV", 2},
    {336, "CONCATENATE", V}, {337, "POWER", 2},
    {342, "RADIANS", 1},     {343, "DEGREES", 1},
    {344, "SUBTOTAL", V},    {345, "SUMIF", V},
    {346, "COUNTIF", 2},     {347, "COUNTBLANK", 1},
    {350, "ISPMT", 4},       {351, "DATEDIF", 3},
    {352, "DATESTRING", 1},  {353, "NUMBERSTRING", 2},
    {354, "ROMAN", V},       {358, "GETPIVOTDATA", V},
    {359, "HYPERLINK", V},   {360, "PHONETIC", 1},
    {361, "AVERAGEA", V},    {362, "MAXA", V},
    {363, "MINA", V},        {364, "STDEVPA", V},
    {365, "VARPA", V},       {366, "STDEVA", V},
    {367, "VARA", V},        {368, "BAHTTEXT", 1},
};

}  // namespace

// Finds the first row whose index is not below the one asked for and accepts it only on an exact
// match. For 56 the search ends at position 53 and gives PV with V; for 53 it ends at the same
// row, 56 differs from 53, and the result is empty.
BuiltInFunction builtInFunction(uint16_t index) {
  // The table is in index order.
  std::size_t lo = 0, hi = std::size(kFunctions);
  // Rows before lo are below the index and rows from hi on are at or above it. The loop ends when
  // the two meet, after at most nine rounds for a table of this size.
  while (lo < hi) {
    // Rounding down keeps mid below hi, so the read stays inside the table and either branch
    // shrinks the range.
    const std::size_t mid = (lo + hi) / 2;
    if (kFunctions[mid].index < index) {
      // Row mid is ruled out, so it is stepped over; with lo = mid a range of one row would never
      // shrink.
      lo = mid + 1;
    } else {
      // Row mid may be the one wanted. It is not read again in the loop, but lo can still end on
      // it.
      hi = mid;
    }
  }
  // The size test has to come first: for an index above 368 lo ends one past the last row. The
  // equality test turns away numbers that fall in a gap, such as 79.
  if (lo < std::size(kFunctions) && kFunctions[lo].index == index)
    return {kFunctions[lo].name, kFunctions[lo].args};
  // An unknown number throws nothing here. The caller gets a value-initialised result and has to
  // check for it before using the name or the count.
  return {};
}

}  // namespace vg::biff
