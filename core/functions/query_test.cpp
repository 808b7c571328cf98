// QUERY: clause parsing, comparisons across value kinds, LIKE, ordering, limits and headers.
#include <gtest/gtest.h>

#include <cstdlib>

#include "core/functions/function_test_table.h"
#include "core/support/collation.h"

namespace vg {
namespace {

const CellValue kEmpty;

class Query : public testing::Test {
 protected:
  void SetUp() override {
    setenv("VG_LOCALE", "en-US", 1);
    resetCollationCache();
    // A1:C6: the header Name, Region, Sales and five rows (one with an empty region, one with a text
    // sale, one with a sale of the text 5)
    const char* rows[][3] = {{"Name", "Region", "Sales"}, {"Jane", "east", nullptr},
                             {"jones", "East", nullptr},  {"Joe", "beast", nullptr},
                             {"Ann", nullptr, nullptr},   {"Bob", "west", nullptr}};
    const CellValue sales[] = {"Sales", 150.0, 80.0, 300.0, "n/a", "5"};
    for (int r = 0; r < 6; ++r) {
      const std::string n = std::to_string(r + 1);
      book.set("A" + n, rows[r][0]);
      if (rows[r][1]) book.set("B" + n, rows[r][1]);
      book.set("C" + n, sales[r]);
    }
    book.set("E1", "a.c");
    book.set("E2", "abc");
    book.set("E3", "(x)");
    book.set("F1", 1.0);
    book.set("F2", 2.0);
  }
  void TearDown() override {
    unsetenv("VG_LOCALE");
    resetCollationCache();
  }

  ArrayValue query(const std::string& args) {
    EvalResult r = book.result("QUERY(" + args + ")");
    EXPECT_TRUE(r.array) << args;
    return r.array.value_or(ArrayValue{});
  }

  TestBook book;
};

using Rows = ArrayValue;

TEST_F(Query, SelectsFiltersOrdersAndLimits) {
  struct Case {
    const char* args;
    Rows expected;
  };
  const Case cases[] = {
      {"A1:C4, \"SELECT A, C WHERE C > 100 ORDER BY C DESC\"",
       {{"Name", "Sales"}, {"Joe", 300.0}, {"Jane", 150.0}}},
      {"A1:B3", {{"Name", "Region"}, {"Jane", "east"}, {"jones", "East"}}},
      {"A1:B2, \"SELECT *\", FALSE", {{"Name", "Region"}, {"Jane", "east"}}},
      {"A1:C6, \"select c, a where c >= 80 and c < 300 order by a\"",
       {{"Sales", "Name"}, {150.0, "Jane"}, {80.0, "jones"}}},
      {"A1:C6, \"SELECT SUM(C), A LIMIT 2\"",
       {{"Sales", "Name"}, {150.0, "Jane"}, {80.0, "jones"}}},  // no total
      {"A1:C6, \"SELECT 2, B9 WHERE A = 'Bob'\"",
       {{"Region", "Name"}, {"west", "Bob"}}},  // a number: 1-based
      {"A1:C6, \"SELECT A, Z WHERE A = 'Bob'\"", {{"Name", kEmpty}, {"Bob", kEmpty}}},
      {"A1:C6, \"SELECT A LIMIT 0\"", {{"Name"}, {"Jane"}, {"jones"}, {"Joe"}, {"Ann"}, {"Bob"}}},
      {"A1:C6, \"SELECT A WHERE C > 1000\"", {{kEmpty}}},  // no row left: no header either
      {"A1:C6, \"SELECT A ORDER BY B\"", {{"Name"}, {"Joe"}, {"Jane"}, {"jones"}, {"Bob"}, {"Ann"}}},
      {"A1:C6, \"SELECT A ORDER BY B DESC\"", {{"Name"}, {"Bob"}, {"jones"}, {"Jane"}, {"Joe"}, {"Ann"}}},
      {"A1:C6, \"SELECT A ORDER BY B DESC, A DESC LIMIT 3\"", {{"Name"}, {"Bob"}, {"jones"}, {"Jane"}}},
      {"A1:C6, \"SELECT A ORDER BY nonsense!\"", {{"Name"}, {"Ann"}, {"Bob"}, {"Jane"}, {"Joe"}, {"jones"}}},
      {"F1:F2, \"SELECT A\", 0", {{1.0}, {2.0}}},
      {"G1:G1", {{kEmpty}}},
  };
  for (const Case& c : cases) EXPECT_EQ(query(c.args), c.expected) << c.args;
}

TEST_F(Query, ConditionsAcrossValueKinds) {
  struct Case {
    const char* where;
    std::vector<const char*> names;
  };
  const Case cases[] = {
      {"B = 'east'", {"Jane"}},
      {"B = \\\"East\\\"", {"jones"}},           // a double-quoted literal
      {"B != 'east'", {"jones", "Joe", "Bob"}},  // the empty region fails every condition
      {"B <> 'east'", {"jones", "Joe", "Bob"}},
      {"B CONTAINS 'EA'", {"Jane", "jones", "Joe"}},
      {"b contains 'st'", {"Jane", "jones", "Joe", "Bob"}},
      {"C = 5", {"Bob"}},                                  // the text 5 equals the number by its numeric form
      {"C <> 5", {"Jane", "jones", "Joe", "Ann", "Bob"}},  // ...but is not identical to it
      {"C = '5'", {"Bob"}},
      {"C > 'abc'", {}},  // no numeric form: no comparison holds
      {"C <= 80", {"jones", "Bob"}},
      {"C > 100 AND C < 200", {"Jane"}},
      {"C > 100 AND nonsense AND C < 200", {"Jane"}},  // a condition of another shape is dropped
      {"A LIKE 'J_n%'", {"Jane", "jones"}},
      {"A LIKE 'j%'", {"Jane", "jones", "Joe"}},
      {"A LIKE '%O%'", {"jones", "Joe", "Bob"}},
      {"A LIKE 'Jo'", {}},             // the whole text must match
      {"B = 'west and east'", {}},     // AND inside quotes splits nothing
      {"A = 'Bob' OR A = 'Ann'", {}},  // no OR: the value is the rest of the text
  };
  for (const Case& c : cases) {
    ArrayValue got = query(std::string("A1:C6, \"SELECT A WHERE ") + c.where + "\"");
    Rows expected;
    if (c.names.empty()) {
      expected = {{kEmpty}};
    } else {
      expected.push_back({"Name"});
      for (const char* n : c.names) expected.push_back({n});
    }
    EXPECT_EQ(got, expected) << c.where;
  }
}

TEST_F(Query, KeywordsInsideQuotesAndLikeCharacters) {
  book.set("H1", "note");
  book.set("H2", "select where order by limit");
  book.set("H3", "other");
  EXPECT_EQ(query("H1:H3, \"SELECT A WHERE A = 'select where order by limit'\""),
            (Rows{{"note"}, {"select where order by limit"}}));
  EXPECT_EQ(query("E1:E3, \"SELECT A WHERE A LIKE 'a.c'\", FALSE"), (Rows{{"a.c"}}));  // "." is itself
  EXPECT_EQ(query("E1:E3, \"SELECT A WHERE A LIKE '(%'\", FALSE"), (Rows{{"(x)"}}));   // so is "("
  EXPECT_EQ(query("E1:E3, \"SELECT A WHERE A LIKE 'A_C'\", FALSE"), (Rows{{"a.c"}, {"abc"}}));
}

TEST_F(Query, NestedItIsAnUnknownName) {
  EXPECT_EQ(book.eval("IF(TRUE, QUERY(A1:C6))"), CellValue(err::kName));
}

}  // namespace
}  // namespace vg
