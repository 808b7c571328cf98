// The LAMBDA helpers: MAP, REDUCE, SCAN, MAKEARRAY, BYROW, BYCOL, and ISOMITTED. Each helper evaluates
// the LAMBDA's body with its own operators; what they do not know is evaluated where the parameters
// are unknown names. (LET and LAMBDA themselves are covered with the evaluator.)
#include <gtest/gtest.h>

#include "core/functions/function_test_table.h"

namespace vg {
namespace {

const CellValue kEmpty;
const CellValue kName{err::kName};
const CellValue kValue{err::kValue};
const CellValue kError{err::kError};
const CellValue kDiv0{err::kDiv0};

ArrayValue spill(const TestBook& book, const std::string& formula) {
  EvalResult r = book.result(formula);
  EXPECT_TRUE(r.array.has_value()) << formula;
  return r.array.value_or(ArrayValue{});
}

// A1:A3 = 1, 2, 3; B1:B2 = 2, 0; C1 = "a", C2 = "A", C3 = TRUE; D1 = "#N/A"
TestBook helperBook() {
  TestBook book;
  book.set("A1", 1.0);
  book.set("A2", 2.0);
  book.set("A3", 3.0);
  book.set("B1", 2.0);
  book.set("B2", 0.0);
  book.set("C1", "a");
  book.set("C2", "A");
  book.set("C3", true);
  book.set("D1", "#N/A");
  return book;
}

// Every operator in MAP's spilling form (over A1) and in its nested form (over the same cell, inside
// IF(TRUE, ...)): what the body gives for x = 1.
TEST(LambdaHelpers, MapOperators) {
  const TestBook book = helperBook();
  struct Case {
    const char* body;
    CellValue spilling;
    CellValue nested;
  };
  const Case cases[] = {
      {"x+1", 2.0, 2.0},
      {"x-3", -2.0, -2.0},
      {"x*4", 4.0, 4.0},
      {"x/4", 0.25, 0.25},
      {"x/0", kDiv0, kDiv0},
      {"-x", -1.0, -1.0},
      {"(x+1)*2", 4.0, 4.0},
      {"x^3", 1.0, kName},  // not a nested operator: evaluated where x is unknown
      {"x&\"!\"", "1!", kName},
      {"x&TRUE", "1true", kName},
      {"x>0", true, kName},
      {"x<=0", false, kName},
      {"x=1", true, kName},
      {"x=\"1\"", false, kName},  // identical values only: no coercion
      {"x<>\"1\"", true, kName},
      {"x%", kError, kName},  // an operator the spilling form does not know
      {"x+D1", 1.0, 1.0},     // an error operand reads as 0
      {"x+\"2\"", 3.0, 3.0},
      {"ABS(-x)", 1.0, 1.0},  // calls see the parameter in both forms
      {"IF(x>0, \"big\", \"small\")", "big", kName},
      {"y+1", 1.0, 1.0},  // not a parameter: an unknown name, whose error reads as 0
      {"x", 1.0, 1.0},
  };
  for (const Case& c : cases) {
    const std::string map = std::string("MAP(A1, LAMBDA(x, ") + c.body + "))";
    ArrayValue grid = spill(book, map);
    ASSERT_EQ(grid.size(), 1u) << map;
    EXPECT_TRUE(closeValue(grid[0][0], c.spilling)) << map << " gave " << testing::PrintToString(grid[0][0]);
    CellValue nested = book.eval("IF(TRUE, " + map + ")");
    EXPECT_TRUE(closeValue(nested, c.nested))
        << "nested " << map << " gave " << testing::PrintToString(nested);
  }
}

TEST(LambdaHelpers, MapShapesAndComparisons) {
  const TestBook book = helperBook();
  EXPECT_EQ(spill(book, "MAP(A1:B2, LAMBDA(x, x*2))"), (ArrayValue{{2.0, 4.0}, {4.0, 0.0}}));
  EXPECT_EQ(book.eval("1+MAP(A1:B2, LAMBDA(x, x*2))"), 3.0);
  EXPECT_EQ(spill(book, "MAP(C1:C3, LAMBDA(v, v=\"a\"))"), (ArrayValue{{true}, {false}, {false}}));
  EXPECT_EQ(spill(book, "MAP(A1:A3, LAMBDA(v, IF(v>2, \"big\", \"small\")))"),
            (ArrayValue{{"small"}, {"small"}, {"big"}}));
  EXPECT_EQ(spill(book, "MAP(C1:C3, LAMBDA(v, v&\"\"))"), (ArrayValue{{"a"}, {"A"}, {"true"}}));
  EXPECT_EQ(spill(book, "MAP(A1:A3, A1)"), (ArrayValue{{kValue}}));
  EXPECT_EQ(spill(book, "MAP(A1:A3)"), (ArrayValue{{kValue}}));
  EXPECT_EQ(spill(book, "MAP(E1:E2, LAMBDA(x, x+1))"), (ArrayValue{{1.0}, {1.0}}));
  EXPECT_EQ(spill(book, "MAP(A1:A2, LAMBDA(1, x+1))"), (ArrayValue{{2.0}, {3.0}}));  // default name X
  EXPECT_EQ(book.eval("IF(TRUE, MAP(A2:A3))"), 2.0);  // no LAMBDA: the first value
  EXPECT_EQ(book.eval("IF(TRUE, MAP(E1:E1))"), kEmpty);
}

TEST(LambdaHelpers, ReduceAndScan) {
  const TestBook book = helperBook();
  expectFormulas(book, {
                           {"REDUCE(0, A1:A3, LAMBDA(a, v, a+v))", 6.0},
                           {"0+REDUCE(0, A1:A3, LAMBDA(a, v, a+v))", 6.0},
                           {"REDUCE(1, A1:A3, LAMBDA(a, v, a*v-1))", -4.0},
                           // calls in the spilling form do not see the parameters
                           {"REDUCE(0, A1:A3, LAMBDA(a, v, a+ABS(v)))", 0.0},
                           {"0+REDUCE(0, A1:A3, LAMBDA(a, v, a+ABS(-v)))", 6.0},
                           {"REDUCE(0, A1:A3, LAMBDA(a, v, IF(v>0, a+v, a)))", kName},
                           {"0+REDUCE(0, A1:A3, LAMBDA(a, v, IF(v>0, a+v, a)))", kName},
                           {"REDUCE(0, A1:A3, LAMBDA(a, v, a^v))", kName},
                           {"REDUCE(0, A1:A3, LAMBDA(acc+val))", 6.0},  // the default names
                           {"REDUCE(5, A1:A3)", 5.0},
                           {"REDUCE(\"x\", A1:A3)", 0.0},
                           {"IF(TRUE, REDUCE(\"x\", A1:A3))", "x"},
                           {"IF(TRUE, REDUCE(\"x\", E1:E1, LAMBDA(a, v, a+v)))", 0.0},
                           {"REDUCE(0, B1:B2, LAMBDA(a, v, a/v))", kDiv0},
                       });
  EXPECT_EQ(spill(book, "SCAN(0, A1:A3, LAMBDA(a, v, a+v))"), (ArrayValue{{1.0}, {3.0}, {6.0}}));
  EXPECT_EQ(spill(book, "SCAN(1, A1:B2, LAMBDA(a, v, (a+1)*v))"), (ArrayValue{{2.0, 6.0}, {14.0, 0.0}}));
  EXPECT_EQ(spill(book, "SCAN(0, A1:A2, LAMBDA(a, v, a-v))"), (ArrayValue{{kName}, {kName}}));
  EXPECT_EQ(spill(book, "SCAN(7, A1:A3)"), (ArrayValue{{7.0}}));
}

TEST(LambdaHelpers, Makearray) {
  const TestBook book = helperBook();
  EXPECT_EQ(spill(book, "MAKEARRAY(2, 3, LAMBDA(r, c, r*c))"),
            (ArrayValue{{1.0, 2.0, 3.0}, {2.0, 4.0, 6.0}}));
  EXPECT_EQ(spill(book, "MAKEARRAY(2.9, 1, LAMBDA(r, c, r))"), (ArrayValue{{1.0}, {2.0}}));
  EXPECT_EQ(spill(book, "MAKEARRAY(1, 2, LAMBDA(r, c, c-r+A1))"), (ArrayValue{{1.0, 2.0}}));
  EXPECT_EQ(spill(book, "MAKEARRAY(1, 1, LAMBDA(r, c, r/c))"), (ArrayValue{{kName}}));
  EXPECT_EQ(spill(book, "MAKEARRAY(0, -1, LAMBDA(r, c, r+c))"), (ArrayValue{{2.0}}));
  EXPECT_EQ(spill(book, "MAKEARRAY(4, 3)"), (ArrayValue{{0.0, 0.0, 0.0}}));
}

TEST(LambdaHelpers, ByrowAndBycolRecogniseTheBodysFunction) {
  TestBook book;
  // A1:C2 = 1, 2, "3" / 4, TRUE, 6 ; a ragged grid from HSTACK
  book.set("A1", 1.0);
  book.set("B1", 2.0);
  book.set("C1", "3");
  book.set("A2", 4.0);
  book.set("B2", true);
  book.set("C2", 6.0);
  book.set("E1", 5.0);
  struct Case {
    const char* formula;
    ArrayValue expected;
  };
  const Case cases[] = {
      {"BYROW(A1:C2, LAMBDA(r, SUM(r)))", {{3.0}, {10.0}}},   // only cells holding numbers count
      {"BYROW(A1:C2, LAMBDA(r, SUM(r)*2))", {{1.0}, {4.0}}},  // any other body: the first cell
      {"BYROW(A1:C2, LAMBDA(r, AVERAGE(r)))", {{1.5}, {5.0}}},
      {"BYROW(A1:C2, LAMBDA(r, COUNT(r)))", {{2.0}, {2.0}}},
      {"BYROW(A1:C2, LAMBDA(r, MAX(1000)))", {{2.0}, {6.0}}},  // the call's arguments are not looked at
      {"BYROW(A1:C2, LAMBDA(r, MEDIAN(r)))", {{1.0}, {4.0}}},
      {"BYROW(A1:C2)", {{1.0}, {4.0}}},
      {"BYCOL(A1:C2, LAMBDA(c, PRODUCT(c)))", {{4.0, 2.0, 6.0}}},
      {"BYCOL(A1:C2, LAMBDA(c, MIN(c)))", {{1.0, 2.0, 6.0}}},
      {"BYCOL(C1, LAMBDA(c, MIN(c)))", {{0.0}}},  // no numbers: 0
      {"BYCOL(C1, LAMBDA(c, PRODUCT(c)))", {{0.0}}},
      {"BYCOL(A1:C2, LAMBDA(c, c))", {{1.0, 2.0, "3"}}},
      {"BYCOL(A1:C2)", {{kEmpty, kEmpty, kEmpty}}},
      // columns over the first row's width of a ragged grid
      {"BYCOL(HSTACK(A1:A2, E1), LAMBDA(c, SUM(c)))", {{5.0, 5.0}}},
  };
  for (const Case& c : cases) EXPECT_EQ(spill(book, c.formula), c.expected) << c.formula;
}

TEST(LambdaHelpers, Isomitted) {
  TestBook book;
  book.set("A2", "");
  book.formulaName("OPT", "=LAMBDA(a, b, ISOMITTED(b))");
  expectFormulas(book, {
                           {"ISOMITTED(A1)", true},
                           {"ISOMITTED(A2)", false},
                           {"ISOMITTED(0)", false},
                           {"OPT(1)", false},  // an omitted argument is bound to the empty text
                       });
}

}  // namespace
}  // namespace vg
