#include "core/formula/references.h"

#include <gtest/gtest.h>

#include "core/formula/parser.h"

namespace vg {
namespace {

std::string keys(std::string_view formula, const NameLookup& names = {}) {
  std::string out;
  for (PackedKey k : collectReferences(parseFormulaUncached(formula)->root(), names)) {
    out += (out.empty() ? "" : " ") + std::to_string(keyRow(k)) + "," + std::to_string(keyCol(k));
  }
  return out;
}

TEST(CollectReferences, ListsPositionsInTreeOrder) {
  NameLookup names = [](std::string_view name) -> std::optional<NamedArea> {
    if (name == "Price") return NamedArea{1, 1, 0, 1, std::nullopt};
    return std::nullopt;
  };
  struct Case {
    const char* formula;
    const char* expected;
  } cases[] = {
      {"A1+B2", "0,0 1,1"},         {"SUM(B2:A1)", "0,0 0,1 1,0 1,1"},    {"A1+A1", "0,0 0,0"},
      {"Other!C3*2", "2,2"},        {"S1:S3!$B$1:A2", "0,0 0,1 1,0 1,1"}, {"S1:S3!ZZZZ1", ""},
      {"Price+Unknown", "0,1 1,1"}, {"LET(x, 1, x+A1)", "0,0"},           {"A0+A1#", "0,0"},
      {"\"A1\"&TRUE", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(keys(c.formula, names), c.expected) << c.formula;
}

TEST(CollectReferences, HugeRangesAreCutOff) {
  auto tree = parseFormulaUncached("SUM(A1:XFD1048576)");
  EXPECT_EQ(collectReferences(tree->root(), {}, 1000).size(), 1000u);
}

TEST(CollectPrecedents, KeepsRectanglesPerSheet) {
  SheetResolver sheets;
  sheets.byName = [](std::string_view name) -> std::optional<uint32_t> {
    if (name == "Data") return 1;
    if (name == "Own") return 0;
    return std::nullopt;
  };
  sheets.run = [](std::string_view, std::string_view) { return std::vector<uint32_t>{1, 2}; };
  NameLookup names = [](std::string_view name) -> std::optional<NamedArea> {
    if (name == "Far") return NamedArea{0, 0, 9, 0, std::string("Data")};
    if (name == "Near") return NamedArea{4, 4, 4, 4, std::nullopt};
    return std::nullopt;
  };
  std::vector<Precedent> out;
  collectPrecedents(
      parseFormulaUncached("A1+Data!B1:A3+Missing!A1+S:T!C1+Far+Near+SUM(A1:XFD1048576)")->root(), 0, sheets,
      names, out);
  std::vector<Precedent> expected = {
      {0, {0, 0, 0, 0}}, {1, {0, 0, 2, 1}}, {1, {0, 2, 0, 2}},           {2, {0, 2, 0, 2}},
      {1, {0, 0, 9, 0}}, {0, {4, 4, 4, 4}}, {0, {0, 0, 1048575, 16383}},
  };
  EXPECT_EQ(out, expected);
}

}  // namespace
}  // namespace vg
