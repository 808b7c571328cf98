// Dynamic array functions: the grids they spill (ragged ones included), their one-value forms inside a
// larger formula, nesting, and the size bound on grids built from argument sizes.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdlib>
#include <optional>

#include "core/functions/function_test_table.h"
#include "core/support/clock.h"
#include "core/support/collation.h"

namespace vg {
namespace {

const CellValue kEmpty;
const CellValue kNA{err::kNA};
const CellValue kNum{err::kNum};
const CellValue kValue{err::kValue};
const CellValue kCalc{err::kCalc};
const CellValue kName{err::kName};

class FixedRandom final : public Random {
 public:
  explicit FixedRandom(double value) : value_(value) {}
  double next() override { return value_; }

 private:
  double value_;
};

void setColumn(TestBook& book, char column, int firstRow, std::initializer_list<CellValue> values) {
  int row = firstRow;
  for (const CellValue& v : values) book.set(std::string(1, column) + std::to_string(row++), v);
}

// A 3x3 block A1:C3 holding 1..9 row by row.
void setNine(TestBook& book) {
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 3; ++c)
      book.set(std::string(1, char('A' + c)) + std::to_string(r + 1), 3.0 * r + c + 1);
  }
}

struct SpillCase {
  const char* formula;
  ArrayValue expected;
};

void expectSpills(const TestBook& book, std::initializer_list<SpillCase> cases) {
  for (const SpillCase& c : cases) {
    EvalResult r = book.result(c.formula);
    ASSERT_TRUE(r.array.has_value()) << "=" << c.formula << " does not spill";
    EXPECT_EQ(*r.array, c.expected) << "=" << c.formula;
    const CellValue first =
        c.expected.empty() || c.expected.front().empty() ? kEmpty : c.expected.front().front();
    EXPECT_EQ(r.value, first) << "=" << c.formula << ": the formula's value is the first cell";
  }
}

// Sorting compares texts by the user's collation; pin it so "a" < "A" < "b".
class EnglishCollation : public testing::Test {
 protected:
  void SetUp() override {
    setenv("VG_LOCALE", "en-US", 1);
    resetCollationCache();
  }
  void TearDown() override {
    unsetenv("VG_LOCALE");
    resetCollationCache();
  }
};

using Sorting = EnglishCollation;

TEST_F(Sorting, EmptyCellsGoLastInBothDirections) {
  TestBook book;
  setColumn(book, 'A', 1, {3.0, kEmpty, 1.0});
  setColumn(book, 'B', 1, {"b", "A", "a"});
  setColumn(book, 'C', 1, {"x", "y", "z"});
  setColumn(book, 'D', 1, {2.0, 1.0});  // a key column shorter than the array
  setColumn(book, 'E', 1, {1.0, "10", "9", true, kEmpty, "#N/A"});
  setColumn(book, 'F', 1, {"b", 1.0, "1"});            // 1 and "1" compare equal
  setColumn(book, 'G', 2, {2.0, kEmpty, kEmpty, 1.0});  // empty runs before, between and after
  expectSpills(book,
               {
                   {"SORT(A1:A3)", {{1.0}, {3.0}, {kEmpty}}},
                   {"SORT(A1:A3, 1, -1)", {{3.0}, {1.0}, {kEmpty}}},
                   {"SORT(A1:A3, 1, 0)", {{3.0}, {1.0}, {kEmpty}}},  // order 0: only the empty cell moves
                   {"SORT(B1:C3)", {{"a", "z"}, {"A", "y"}, {"b", "x"}}},  // collation, not code units
                   {"SORT(B1:C3, 2, -1)", {{"a", "z"}, {"A", "y"}, {"b", "x"}}},
                   {"SORT(B1:C3, 5)", {{"b", "x"}, {"A", "y"}, {"a", "z"}}},  // no such column: kept
                   // numbers and texts compare as texts; booleans as "true"; errors pass through
                   {"SORT(E1:E6)", {{"#N/A"}, {1.0}, {"10"}, {"9"}, {true}, {kEmpty}}},
                   {"SORT(F1:F3)", {{1.0}, {"1"}, {"b"}}},  // equal keys of different kinds keep their order
                   {"SORT(F1:F3, 1, -1)", {{"b"}, {1.0}, {"1"}}},
                   {"SORT(A1:A3, 2)", {{3.0}, {kEmpty}, {1.0}}},
                   {"SORT(G1:G7, 1, -1)", {{2.0}, {1.0}, {kEmpty}, {kEmpty}, {kEmpty}, {kEmpty}, {kEmpty}}},
                   {"SORTBY(C1:C3, D1:D3)", {{"y"}, {"x"}, {"z"}}},  // the row without a key goes last
                   {"SORTBY(C1:C3, D1:D3, -1)", {{"x"}, {"y"}, {"z"}}},
                   {"SORTBY(B1:B3, B1:B3, 1, C1:C3, -1)", {{"a"}, {"A"}, {"b"}}},
                   {"SORTBY(C1:C3, A1:A3, -1, B1:B3, 1)", {{"x"}, {"z"}, {"y"}}},
               });
}

TEST_F(Sorting, SortIsStable) {
  TestBook book;
  setColumn(book, 'A', 1, {2.0, 1.0, 2.0, 1.0});
  setColumn(book, 'B', 1, {"first", "second", "third", "fourth"});
  expectSpills(book,
               {
                   {"SORT(A1:B4)", {{1.0, "second"}, {1.0, "fourth"}, {2.0, "first"}, {2.0, "third"}}},
                   {"SORT(A1:B4, 1, -1)", {{2.0, "first"}, {2.0, "third"}, {1.0, "second"}, {1.0, "fourth"}}},
               });
}

// Long columns of numbers take a radix sort; SORTBY with the column as its own key goes through the
// comparison sort, so the two must agree row for row, labels included (ties keep their order, -0 ties
// with 0, infinities, the smallest and largest magnitudes, empty cells last both ways). A NaN or a text
// in the column sends SORT back to the comparison sort.
TEST_F(Sorting, LongNumberColumnsSortLikeTheComparisonSort) {
  const double specials[] = {-0.0, 0.0, 5e-324, -5e-324, 1.7976931348623157e308, -1.7976931348623157e308,
                             INFINITY, -INFINITY, 1.0, -1.0, 0.5, 2.0};
  struct Column {
    const char* what;
    std::optional<CellValue> odd;  // put in the middle of the column
  };
  for (const Column& column : {Column{"numbers and empty cells", std::nullopt}, Column{"a NaN", NAN},
                               Column{"a text", CellValue("b")}}) {
    TestBook book;
    constexpr int kRows = 6000;
    uint32_t seed = 12345;
    for (int r = 1; r <= kRows; ++r) {
      seed = seed * 1103515245u + 12345u;
      const uint32_t pick = (seed >> 16) % 40;
      CellValue v;
      if (pick < 12) {
        v = specials[pick];
      } else if (pick < 36) {
        v = double(int32_t(seed >> 8) % 500) / 4;  // many ties
      }  // else empty
      if (r == kRows / 2 && column.odd) v = *column.odd;
      book.set("A" + std::to_string(r), v);
      book.set("B" + std::to_string(r), double(r));
    }
    for (const char* order : {"1", "-1"}) {
      const std::string range = "A1:B" + std::to_string(kRows);
      const std::string key = "A1:A" + std::to_string(kRows);
      EvalResult sorted = book.result("SORT(" + range + ", 1, " + order + ")");
      EvalResult reference = book.result("SORTBY(" + range + ", " + key + ", " + order + ")");
      ASSERT_TRUE(sorted.array && reference.array) << column.what;
      ASSERT_EQ(sorted.array->size(), reference.array->size()) << column.what;
      for (size_t i = 0; i < sorted.array->size(); ++i) {
        const auto& row = (*sorted.array)[i];
        const auto& expected = (*reference.array)[i];
        ASSERT_EQ(row[1], expected[1]) << column.what << ", order " << order << ", row " << i;
        const double* n = row[0].ifNumber();
        const double* m = expected[0].ifNumber();
        if (n && m) {
          ASSERT_EQ(std::bit_cast<uint64_t>(*n), std::bit_cast<uint64_t>(*m)) << column.what << ", row " << i;
        } else {
          ASSERT_EQ(row[0], expected[0]) << column.what << ", order " << order << ", row " << i;
        }
      }
    }
  }
}

TEST(Filtering, KeepsTheRowsTheIncludeCellsAllow) {
  TestBook book;
  setColumn(book, 'A', 1, {"a", "b", "c"});
  setColumn(book, 'B', 1, {1.0, 2.0, 3.0});
  setColumn(book, 'C', 1, {true, 0.0, 2.0});
  setColumn(book, 'D', 1, {false, false, false});
  setColumn(book, 'E', 1, {"x", true});  // a text does not keep its row; a shorter include drops the rest
  book.set("F1", 1.5);
  book.set("G1", 100.0);
  expectSpills(book, {
                         {"FILTER(A1:B3, C1:C3)", {{"a", 1.0}, {"c", 3.0}}},
                         {"FILTER(A1:B3, D1:D3)", {{kCalc}}},
                         {"FILTER(A1:B3, D1:D3, \"none\")", {{"none"}}},
                         {"FILTER(A1:A3, E1:E3)", {{"b"}}},
                         // computed conditions are applied cell by cell
                         {"FILTER(A1:A3, B1:B3>1)", {{"b"}, {"c"}}},
                         {"FILTER(A1:A3, (B1:B3>1)*(B1:B3<3))", {{"b"}}},
                         {"FILTER(A1:A3, -B1:B3+2)", {{"a"}, {"c"}}},
                         {"FILTER(A1:A3, A1:A3=\"B\")", {{"b"}}},
                         {"FILTER(A1:A3, 1)", {{"a"}}},  // one value: the first row only
                         // a row's first cell decides: one row stretches over every row, a wider
                         // range counts by its first column, a missing row or an error drops its row
                         {"FILTER(A1:A3, B1:B3>F1:G1)", {{"b"}, {"c"}}},
                         {"FILTER(A1:A3, B1:C3>1)", {{"b"}, {"c"}}},
                         {"FILTER(A1:A3, B1:B3>=B1:B2)", {{"a"}, {"b"}}},
                         {"FILTER(A1:A3, 1/(B1:B3-2))", {{"a"}, {"c"}}},
                         {"FILTER(A1:A3, 2<B1:B3)", {{"c"}}},
                         {"FILTER(A1:A3, H1:H10+1)", {{"a"}, {"b"}, {"c"}}},  // a run of empty cells
                         {"FILTER(A1:A3, B1:B3>=SEQUENCE(3, 1, 3, -1))", {{"b"}, {"c"}}},
                     });
}

TEST(Filtering, UniqueIsTypeAndCaseSensitive) {
  TestBook book;
  setColumn(book, 'A', 1, {1.0, "1", 1.0});
  setColumn(book, 'B', 1, {"a", "A", "a", "b"});
  setColumn(book, 'C', 1, {1.0, 1.0, 1.0, 2.0});
  setColumn(book, 'D', 1, {1.0, 1.0});
  expectSpills(book, {
                         {"UNIQUE(A1:A3)", {{1.0}, {"1"}}},
                         {"UNIQUE(A1:A3, FALSE, TRUE)", {{"1"}}},
                         {"UNIQUE(B1:B4)", {{"a"}, {"A"}, {"b"}}},
                         {"UNIQUE(B1:C4)", {{"a", 1.0}, {"A", 1.0}, {"b", 2.0}}},
                         {"UNIQUE(D1:D2, 0, 1)", {{kEmpty}}},  // nothing occurs once
                     });
}

TEST(Generating, SequenceAndRandarray) {
  TestBook book;
  book.hooks.setRandom(std::make_shared<FixedRandom>(0.75));
  expectSpills(book, {
                         {"SEQUENCE(2, 3, 10, 5)", {{10.0, 15.0, 20.0}, {25.0, 30.0, 35.0}}},
                         {"SEQUENCE(0)", {{1.0}}},
                         {"SEQUENCE(2.5)", {{1.0}, {2.0}, {3.0}}},
                         {"RANDARRAY(2, 2)", {{0.75, 0.75}, {0.75, 0.75}}},
                         {"RANDARRAY(1, 2, 10, 20, TRUE)", {{17.0, 17.0}}},
                         {"RANDARRAY(1, 1, 20, 10)", {{12.5}}},  // min above max is no error
                         {"RANDARRAY(\"\", \"\")", {{0.75}}},    // empty text counts as 0, then at least 1
                         {"RANDARRAY(\"x\")", {}},
                     });
}

TEST(Reshaping, Shapes) {
  TestBook book;
  setNine(book);
  setColumn(book, 'E', 1, {1.0, 2.0});
  setColumn(book, 'F', 1, {"a", "b", "c"});
  setColumn(book, 'G', 1, {1.0, 2.0, 3.0, 4.0, 5.0});
  setColumn(book, 'H', 1, {1.0, kEmpty, "#DIV/0!", ""});
  expectSpills(book, {
                         {"TAKE(A1:C3, -1)", {{7.0, 8.0, 9.0}}},
                         {"TAKE(A1:C3, 0)", {}},
                         {"TAKE(A1:C3, 2, -1)", {{3.0}, {6.0}}},
                         {"TAKE(A1:C3, 5)", {{1.0, 2.0, 3.0}, {4.0, 5.0, 6.0}, {7.0, 8.0, 9.0}}},
                         {"DROP(A1:C3, 1, -1)", {{4.0, 5.0}, {7.0, 8.0}}},
                         {"DROP(A1:C3, -2)", {{1.0, 2.0, 3.0}}},
                         {"DROP(A1:C3, 0, 2)", {{3.0}, {6.0}, {9.0}}},
                         {"HSTACK(E1:E2, F1:F3)", {{1.0, "a"}, {2.0, "b"}, {"c"}}},  // ragged: c moves left
                         {"VSTACK(E1:E2, A1:B1)", {{1.0}, {2.0}, {1.0, 2.0}}},
                         {"WRAPROWS(G1:G5, 2)", {{1.0, 2.0}, {3.0, 4.0}, {5.0, kNA}}},
                         {"WRAPCOLS(G1:G5, 2)", {{1.0, 3.0, 5.0}, {2.0, 4.0, kNA}}},
                         {"WRAPCOLS(G1:G5, 3, 0)", {{1.0, 4.0}, {2.0, 5.0}, {3.0, 0.0}}},
                         {"WRAPROWS(G1:G2, \"\")", {{1.0}, {2.0}}},  // empty text: the default count
                         {"TOCOL(H1:H4, 1)", {{1.0}, {"#DIV/0!"}}},
                         {"TOCOL(H1:H4, 3)", {{1.0}}},
                         {"TOROW(H1:H4, 2)", {{1.0, kEmpty, ""}}},
                         {"TOCOL(A1:B2, 0, TRUE)", {{1.0}, {4.0}, {2.0}, {5.0}}},
                         {"CHOOSECOLS(A1:C2, -1, 1)", {{3.0, 1.0}, {6.0, 4.0}}},
                         {"CHOOSECOLS(A1:C2, 5)", {{kEmpty}, {kEmpty}}},
                         {"CHOOSEROWS(A1:C3, -1, 0, 1)", {{7.0, 8.0, 9.0}, {}, {1.0, 2.0, 3.0}}},
                         {"EXPAND(A1:B2, 1, 3)", {{1.0, 2.0, kNA}, {4.0, 5.0, kNA}}},
                         {"EXPAND(E1:E2, 3, 2, \"-\")", {{1.0, "-"}, {2.0, "-"}, {"-", "-"}}},
                         {"TRANSPOSE(HSTACK(E1:E2, F1:F3))", {{1.0, 2.0, "c"}, {"a", "b", kEmpty}}},
                         {"FLATTEN(A1:B2)", {{1.0}, {2.0}, {4.0}, {5.0}}},
                         {"ARRAYFORMULA(A1:B1)", {{1.0, 2.0}}},
                         {"ARRAYFORMULA(SEQUENCE(2))", {{1.0}, {2.0}}},
                         {"ARRAYFORMULA(A1+1)", {{2.0}}},
                         {"ARRAYFORMULA()", {{kValue}}},
                     });
}

// Counts that are no number make the strict functions give "#VALUE!".
TEST(Reshaping, CountsThatAreNoNumber) {
  TestBook book;
  setNine(book);
  for (const char* formula : {"TAKE(A1:C3, \"x\")", "DROP(A1:C3, 1, \"x\")", "WRAPROWS(A1:C3, \"2x\")",
                              "CHOOSECOLS(A1:C3, \"x\")", "CHOOSEROWS(A1:C3, 1, \"x\")"}) {
    EXPECT_EQ(book.eval(formula), kValue) << formula;
  }
}

TEST(Splitting, TextsBecomeRowsAndCells) {
  TestBook book;
  book.set("A1", "a,b;c");
  expectSpills(book, {
                         {"TEXTSPLIT(A1, \",\", \";\")", {{"a", "b"}, {"c"}}},
                         {"TEXTSPLIT(A1)", {{"a", "b;c"}}},
                         {"TEXTSPLIT(\"1 2\", \" \")", {{"1", "2"}}},  // pieces stay texts
                         {"TEXTSPLIT(\"añb\", \"\")", {{"a", "ñ", "b"}}},
                         {"TEXTSPLIT(\"a,,b\")", {{"a", "", "b"}}},
                         {"SPLIT(\"a-b,c\", \"-,\")", {{"a", "b", "c"}}},
                         {"SPLIT(\"a-b,c\", \"-,\", FALSE)", {{"a-b,c"}}},
                         {"SPLIT(\"a--b\", \"-\")", {{"a", "b"}}},
                         {"SPLIT(\"a--b\", \"-\", TRUE, FALSE)", {{"a", "", "b"}}},
                         {"SPLIT(\"a--b\", \"--\", FALSE)", {{"a", "b"}}},
                         {"SPLIT(\"ab\", \"\")", {{"ab"}}},
                     });
}

TEST(Grouping, GroupbyAndPivotby) {
  TestBook book;
  setColumn(book, 'A', 1, {"Region", "east", "west", "east"});
  setColumn(book, 'B', 1, {"Sales", 1.0, 2.0, 3.0});
  setColumn(book, 'C', 1, {"Quarter", "Q1", "Q2", "Q2"});
  setColumn(book, 'D', 1, {kEmpty, 10.0, 20.0, "x"});
  setColumn(book, 'E', 1, {1.0, 1.0, 2.0});
  expectSpills(
      book,
      {
          {"GROUPBY(A1:A4, B1:B4, \"sum\")", {{"Region", "SUM"}, {"east", 4.0}, {"west", 2.0}}},
          {"GROUPBY(A1:A4, B1:B4, \"sum\", 1, 1)",
           {{"Region", "SUM"}, {"east", 4.0}, {"west", 2.0}, {"Total", 6.0}}},
          {"GROUPBY(A1:A4, B1:B4, \"FOO\")", {{"Region", "FOO"}, {"east", 4.0}, {"west", 2.0}}},
          {"GROUPBY(A1:A4, B1:B4, \"average\", 1, 1)",
           {{"Region", "AVERAGE"}, {"east", 2.0}, {"west", 2.0}, {"Total", 2.0}}},
          // no header: every element is a key; number keys become texts
          {"GROUPBY(E1:E3, B2:B4, \"count\", 0)", {{"1", 2.0}, {"2", 1.0}}},
          // a value that is no number joins as 0; an empty header gives no header row
          {"GROUPBY(D1:D4, B1:B4, \"max\")", {{"10", 1.0}, {"20", 2.0}, {"x", 3.0}}},
          {"GROUPBY(A2:A4, D2:D4, \"min\", 0)", {{"east", 0.0}, {"west", 20.0}}},
          // the header row holds one cell per column of the data rows
          {"PIVOTBY(A1:A4, C1:C4, B1:B4, \"sum\")",
           {{"Region", "Q1", "Q2"}, {"east", 1.0, 3.0}, {"west", 0.0, 2.0}}},
          {"PIVOTBY(A2:A4, C2:C3, B2:B4, \"count\", 0)", {{"east", 1.0, 0.0, 1.0}, {"west", 0.0, 1.0, 0.0}}},
      });
}

// The names that spill also have a one-value form used inside a larger formula.
TEST(NestedForms, EveryNameThatHasBothForms) {
  TestBook book;
  setColumn(book, 'A', 1, {3.0, kEmpty, 1.0, "x"});
  setColumn(book, 'B', 1, {5.0, 6.0});
  setColumn(book, 'C', 1, {kEmpty, "", "#N/A", 4.0});
  book.set("D1", 1.0);
  book.set("D2", 2.0);
  book.set("E1", 3.0);
  book.set("E2", 4.0);
  book.set("F1", 2.0);
  book.set("F2", 3.0);
  book.set("F3", 5.0);
  struct Case {
    const char* nested;
    CellValue nestedValue;
    const char* spilling;
    ArrayValue grid;
  };
  const Case cases[] = {
      // nested, every argument is sorted by its number: the empty cell (0) comes before 1, and the
      // sort order -1 is itself the smallest value
      {"SORT(A1:A4)", kEmpty, "SORT(A1:A4)", {{1.0}, {3.0}, {"x"}, {kEmpty}}},
      {"SORT(A1:A4, 1, -1)", -1.0, "SORT(A1:A4, 1, -1)", {{"x"}, {3.0}, {1.0}, {kEmpty}}},
      {"SORTBY(A1:A3, B1:B3)", 3.0, "SORTBY(A1:A3, B1:B3)", {{3.0}, {kEmpty}, {1.0}}},
      {"UNIQUE(B1:B2, A1)", 5.0, "UNIQUE(B1:B2)", {{5.0}, {6.0}}},
      {"SEQUENCE(3, 1, 7)", 7.0, "SEQUENCE(3, 1, 7)", {{7.0}, {8.0}, {9.0}}},
      {"LET(x, 2, x*3)", 6.0, "LET(x, 2, x*3)", {{6.0}}},
      {"LAMBDA(x, x)", kCalc, "LAMBDA(x, x)", {{kCalc}}},
      {"MAP(B1:B2, LAMBDA(v, v*2))", 10.0, "MAP(B1:B2, LAMBDA(v, v*2))", {{10.0}, {12.0}}},
      {"REDUCE(0, B1:B2, LAMBDA(a, v, a+v))", 11.0, "REDUCE(0, B1:B2, LAMBDA(a, v, a+v))", {{11.0}}},
      {"TAKE(B1:B2, -1)", 6.0, "TAKE(B1:B2, -1)", {{6.0}}},
      {"TAKE(B1:B2, 0)", kValue, "TAKE(B1:B2, 0)", {}},
      {"DROP(B1:B2, 1)", 6.0, "DROP(B1:B2, 1)", {{6.0}}},
      {"DROP(B1:B2, 2)", kValue, "DROP(B1:B2, 2)", {}},
      {"VSTACK(B1:B2, D1)", 5.0, "VSTACK(B1:B2, D1)", {{5.0}, {6.0}, {1.0}}},
      {"HSTACK(D1:D2, E1:E2)", 1.0, "HSTACK(D1:D2, E1:E2)", {{1.0, 3.0}, {2.0, 4.0}}},
      {"WRAPROWS(B1:B2, 1)", 5.0, "WRAPROWS(B1:B2, 1)", {{5.0}, {6.0}}},
      {"WRAPCOLS(B1:B2, 1)", 5.0, "WRAPCOLS(B1:B2, 1)", {{5.0, 6.0}}},
      {"TOCOL(C1:C4, 3)", 4.0, "TOCOL(C1:C4, 3)", {{4.0}}},
      {"TOROW(C1:C4, 1)", "#N/A", "TOROW(C1:C4, 1)", {{"#N/A", 4.0}}},
      {"CHOOSECOLS(D1:E2, 2)", 1.0, "CHOOSECOLS(D1:E2, 2)", {{3.0}, {4.0}}},
      {"CHOOSEROWS(D1:E2, 2)", 1.0, "CHOOSEROWS(D1:E2, 2)", {{2.0, 4.0}}},
      {"EXPAND(D1, 2)", 1.0, "EXPAND(D1, 2)", {{1.0}, {kNA}}},
      {"XMATCH(4, E1:E2)", 2.0, "XMATCH(4, E1:E2)", {{2.0}}},
      {"MMULT(D1:E2, D1:D2)", 7.0, "MMULT(D1:E2, D1:D2)", {{7.0}, {10.0}}},
      {"FREQUENCY(F1:F3, D1:D2)", 0.0, "FREQUENCY(F1:F3, D1:D2)", {{0.0}, {1.0}, {2.0}}},
  };
  for (const Case& c : cases) {
    EvalResult nested = book.result(std::string("IF(TRUE, ") + c.nested + ")");
    EXPECT_FALSE(nested.array) << c.nested;
    EXPECT_TRUE(closeValue(nested.value, c.nestedValue))
        << "nested " << c.nested << " gave " << testing::PrintToString(nested.value);
    EvalResult spilled = book.result(c.spilling);
    ASSERT_TRUE(spilled.array) << c.spilling;
    EXPECT_EQ(*spilled.array, c.grid) << c.spilling;
  }
  // Names without a one-value form are unknown inside a larger formula.
  for (const char* name :
       {"FILTER(A1:A2, B1:B2)", "FLATTEN(A1)", "TRANSPOSE(A1)", "QUERY(A1)", "SCAN(0, A1, LAMBDA(a, v, a))",
        "MAKEARRAY(1, 1, LAMBDA(r, c, r))", "BYROW(A1)", "BYCOL(A1)", "TEXTSPLIT(A1)", "RANDARRAY()",
        "ARRAYFORMULA(A1)", "SPLIT(A1, \",\")", "GROUPBY(A1, B1, \"sum\")", "PIVOTBY(A1, A1, B1, \"sum\")"}) {
    EXPECT_EQ(book.eval(std::string("IF(TRUE, ") + name + ")"), kName) << name;
  }
}

// Array functions take the grids of the array functions in their arguments.
TEST_F(Sorting, ArrayFunctionsNest) {
  TestBook book;
  setColumn(book, 'A', 1, {"b", "a", "b", "c", "a"});
  setColumn(book, 'B', 1, {3.0, 1.0, 2.0});
  expectSpills(book, {
                         {"SORT(UNIQUE(A1:A5))", {{"a"}, {"b"}, {"c"}}},
                         {"SORT(UNIQUE(A1:A5), 1, -1)", {{"c"}, {"b"}, {"a"}}},
                         {"TAKE(SORT(B1:B3), 2)", {{1.0}, {2.0}}},
                         {"FILTER(SEQUENCE(4), SEQUENCE(4)>2)", {{3.0}, {4.0}}},
                         {"HSTACK(SEQUENCE(2), MAP(B1:B2, LAMBDA(x, x*10)))", {{1.0, 30.0}, {2.0, 10.0}}},
                     });
  // Nested in a larger formula the inner call still gives one value.
  EXPECT_EQ(book.eval("0+SORT(UNIQUE(A1:A5))"), 0.0);  // "b" reads as 0
}

// Grids whose size comes from arguments stop at 5,000,000 values.
TEST(Generating, SizesFromArgumentsAreBounded) {
  TestBook book;
  book.set("A1", 1.0);
  for (const char* formula :
       {"SEQUENCE(5000001)", "SEQUENCE(3000, 2000)", "RANDARRAY(5000, 1001)", "EXPAND(A1, 5000001)",
        "EXPAND(A1, 3000, 2000)", "MAKEARRAY(3000, 2000, LAMBDA(r, c, r))", "WRAPCOLS(A1, 5000001)",
        "WRAPROWS(A1, 5000001)", "MAKEARRAY(1, 5000001)", "FILTER(A1, SEQUENCE(3000) + SEQUENCE(1, 2000))",
        "FILTER(A1, A1:A3000 > SEQUENCE(1, 2000))"}) {
    EvalResult r = book.result(formula);
    EXPECT_EQ(r.value, kNum) << formula;
  }
}

}  // namespace
}  // namespace vg
