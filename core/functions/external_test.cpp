// Links and pictures: what HYPERLINK and IMAGE show. The link target a HYPERLINK formula gives its cell
// comes from the recalculation (see the recalculation tests).
#include <gtest/gtest.h>

#include "core/functions/function_test_table.h"

namespace vg {
namespace {

TEST(External, HyperlinkAndImageShowTheirTexts) {
  TestBook book;
  book.set("A1", "https://example.com/docs");
  book.set("A2", 42.0);
  expectFormulas(book, {
                           {"HYPERLINK(\"https://example.com\", \"Docs\")", "Docs"},
                           {"HYPERLINK(\"https://example.com\")", "https://example.com"},
                           {"HYPERLINK(A1, A2)", "42"},
                           {"HYPERLINK(A1)", "https://example.com/docs"},
                           {"HYPERLINK(1/0, \"label\")", "label"},
                           {"HYPERLINK(\"x\", 1/0)", CellValue(err::kDiv0)},
                           {"LEN(HYPERLINK(\"abc\"))", 3.0},
                           {"IMAGE(\"https://example.com/p.png\")", "https://example.com/p.png"},
                           {"IMAGE(A2)", "42"},
                       });
}

TEST(External, SparklineCarriesItsValuesTypeAndColour) {
  TestBook book;
  book.set("A1", 3.0);
  book.set("A3", "7 kg");
  book.set("A4", true);
  book.set("A5", 10.0);
  book.set("B1", "bar");
  expectFormulas(book, {
                           {"SPARKLINE(A1:A5)", "__SPARK__{\"values\":[3,0,7,1,10],\"type\":\"line\",\"color\":\"#16a06d\"}"},
                           {"SPARKLINE(A5:A1)", "__SPARK__{\"values\":[3,0,7,1,10],\"type\":\"line\",\"color\":\"#16a06d\"}"},
                           {"SPARKLINE(A1:B1, B1, \"#ef4444\")",
                            "__SPARK__{\"values\":[3,0],\"type\":\"bar\",\"color\":\"#ef4444\"}"},
                           // One value; type and colour are not checked and are escaped as JSON text.
                           {"SPARKLINE(2.5, 1, \"a\"&CHAR(34)&\"b\")",
                            "__SPARK__{\"values\":[2.5],\"type\":\"1\",\"color\":\"a\\\"b\"}"},
                       });
}

}  // namespace
}  // namespace vg
