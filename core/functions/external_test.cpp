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

}  // namespace
}  // namespace vg
