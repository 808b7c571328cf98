#include "core/formula/function_catalog.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace vg {
namespace {

TEST(FunctionCatalog, NamesAreUpperCaseAndNoneRepeats) {
  std::set<std::string_view> seen;
  for (const CatalogEntry& e : functionCatalog()) {
    for (char ch : e.name) EXPECT_FALSE(ch >= 'a' && ch <= 'z') << e.name;
    EXPECT_TRUE(seen.insert(e.name).second) << "twice: " << e.name;
    EXPECT_FALSE(e.desc.empty()) << e.name;
  }
  EXPECT_EQ(seen.size(), 374u);
}

TEST(FunctionCatalog, OrderDecidesWhichMatchesAreOffered) {
  // The first eight names beginning with "SU", as suggestions list them.
  std::vector<std::string_view> su;
  for (const CatalogEntry& e : functionCatalog()) {
    if (e.name.starts_with("SU") && su.size() < 8) su.push_back(e.name);
  }
  EXPECT_EQ(su, (std::vector<std::string_view>{"SUM", "SUMPRODUCT", "SUBSTITUTE", "SUMIF", "SUBTOTAL",
                                               "SUMXMY2", "SUMX2MY2", "SUMX2PY2"}));
  // Only these take no arguments.
  std::vector<std::string_view> bare;
  for (const CatalogEntry& e : functionCatalog()) {
    if (e.args.empty()) bare.push_back(e.name);
  }
  EXPECT_EQ(bare, (std::vector<std::string_view>{"RAND", "PI", "NOW", "TODAY", "SHEET", "SHEETS", "FALSE"}));
}

}  // namespace
}  // namespace vg
