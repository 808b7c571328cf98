// A shape placed at a cell must be exactly the tree that parsing that cell's own text gives, and two texts
// must share a shape only when that holds.
#include "core/formula/formula_shape.h"

#include <gtest/gtest.h>

#include <string>

#include "core/formula/parser.h"

namespace vg {
namespace {

// Every field of two trees, node by node ("$" marks of range ends included, which describeNode leaves out).
std::string differences(const FormulaNode& a, const FormulaNode& b, const std::string& at = "root") {
  if (a.type != b.type || a.op != b.op || a.flags != b.flags || a.count != b.count || a.row != b.row ||
      a.col != b.col || a.row2 != b.row2 || a.col2 != b.col2 || a.number != b.number || a.text != b.text ||
      a.sheet != b.sheet || a.lastSheet != b.lastSheet) {
    return at + ": " + describeNode(a) + " flags " + std::to_string(a.flags) + " vs " + describeNode(b) +
           " flags " + std::to_string(b.flags) + "\n";
  }
  std::string out;
  for (uint32_t i = 0; i < a.count; ++i)
    out += differences(*a.kids[i], *b.kids[i], at + "/" + std::to_string(i));
  return out;
}

struct Placed {
  std::string text;
  int32_t row, col;
};

void expectPlacedAsParsed(const FormulaShape& shape, const Placed& p) {
  FormulaTreePtr parsed = parseFormulaUncached(p.text);
  EXPECT_EQ(differences(shape.placeAt(p.row, p.col), parsed->root()), "")
      << p.text << " at " << p.row << "," << p.col;
}

TEST(FormulaShape, TextsShareAShapeExactlyWhenTheyReadTheSameCellsRelativeToTheirOwn) {
  struct Case {
    Placed first, second;
    bool shared;
  };
  const Case cases[] = {
      // Relative, absolute and mixed references down a column, across a row and diagonally.
      {{"A5*2+B5", 4, 2}, {"A6*2+B6", 5, 2}, true},
      {{"a5*2+b5", 4, 2}, {"A900*2+B900", 899, 2}, true},
      {{"$A$1+A5", 4, 1}, {"$A$1+A6", 5, 1}, true},
      {{"$A5+B$1", 4, 2}, {"$A10+E$1", 9, 5}, true},
      {{"$A5+B$1", 4, 2}, {"$A10+B$1", 9, 5}, false},
      {{"C3", 2, 3}, {"D4", 3, 4}, true},
      // "$" is part of the shape even where the fixed number equals an offset.
      {{"A1*2", 0, 0}, {"$A$1*2", 5, 5}, false},
      {{"B1", 0, 1}, {"B$1", 3, 1}, false},
      {{"SUM(A1:B2)", 0, 0}, {"SUM(A1:$B$2)", 0, 0}, false},
      // Ranges, with "$" on either end.
      {{"SUM(A1:B5)", 5, 2}, {"SUM(A2:B6)", 6, 2}, true},
      {{"SUM($A$1:B5)", 5, 2}, {"SUM($A$1:B6)", 6, 2}, true},
      {{"SUM(A1:$B$5)", 5, 2}, {"SUM(A2:$B$5)", 6, 2}, true},
      {{"SUM(A1:$B$5)", 5, 2}, {"SUM(A2:$B$6)", 6, 2}, false},
      {{"SUM(b5:a1)", 5, 2}, {"SUM(B6:A2)", 6, 2}, true},
      // Other sheets: the name is part of the shape, as written.
      {{"Data!A5*2", 4, 0}, {"Data!A6*2", 5, 0}, true},
      {{"'My Sheet'!A1:B2", 0, 3}, {"'My Sheet'!A3:B4", 2, 3}, true},
      {{"Data!A5*2", 4, 0}, {"Other!A6*2", 5, 0}, false},
      {{"Data!A5", 4, 0}, {"data!A6", 5, 0}, false},
      {{"Data!$A$1:B5", 4, 1}, {"Data!$A$1:B6", 5, 1}, true},
      // Spill references.
      {{"A1#*2", 0, 4}, {"A2#*2", 1, 4}, true},
      {{"Data!A1#", 0, 4}, {"Data!A2#", 1, 4}, true},
      // Row number 0 reads as a row no cell has; it still moves exactly.
      {{"A0+B1", 0, 2}, {"A1+B2", 1, 2}, true},
      // Anything but references must match as written.
      {{"A5*2", 4, 2}, {"A6*3", 5, 2}, false},
      {{"A5*2", 4, 2}, {"A6*2.0", 5, 2}, false},
      {{"\"A5\"&A5", 4, 2}, {"\"A6\"&A6", 5, 2}, false},
      {{"\"A5\"&A5", 4, 2}, {"\"A5\"&A6", 5, 2}, true},
      {{"SUM(A5)", 4, 2}, {"sum(A6)", 5, 2}, true},  // function names are upper-cased by the tokenizer
      {{"x+A5", 4, 2}, {"X+A6", 5, 2}, false},       // names keep their case
      {{"LAMBDA(x, x+A5)(1)", 4, 2}, {"LAMBDA(x, x+A6)(1)", 5, 2}, true},
      {{"LET(x1, 2, x1*A5)", 4, 2}, {"LET(x2, 2, x2*A6)", 5, 2}, true},
      // The same text in another cell reads other relative cells: not one shape.
      {{"A5*2", 4, 2}, {"A5*2", 5, 2}, false},
      {{"$A$5*2", 4, 2}, {"$A$5*2", 5, 7}, true},
      // 3-D references are kept as written: only the same text shares.
      {{"SUM(S1:S3!A5)", 4, 0}, {"SUM(S1:S3!A6)", 5, 0}, false},
      {{"SUM(S1:S3!A5)", 4, 0}, {"SUM(S1:S3!A5)", 9, 3}, true},
      // Saturated row numbers are not held relative: only the same text shares, and it does not move.
      {{"A3000000000+A1", 0, 0}, {"A3000000001+A2", 1, 0}, false},
      {{"A3000000000+A1", 0, 0}, {"A3000000000+A1", 5, 0}, true},
  };
  for (const Case& c : cases) {
    ShapeCache cache;
    FormulaShapePtr a = cache.get(c.first.text, c.first.row, c.first.col);
    FormulaShapePtr b = cache.get(c.second.text, c.second.row, c.second.col);
    EXPECT_EQ(a == b, c.shared) << c.first.text << " / " << c.second.text;
    // Placed back and forth, each reads as its own text parsed.
    for (int round = 0; round < 2; ++round) {
      expectPlacedAsParsed(*b, c.second);
      expectPlacedAsParsed(*a, c.first);
    }
  }
}

TEST(FormulaShape, OneShapeDownAColumnPlacesEveryRowAsItsOwnText) {
  ShapeCache cache;
  FormulaShapePtr first;
  for (int32_t r = 0; r < 200; ++r) {
    const std::string n = std::to_string(r + 1);
    const std::string text = "IF(A" + n + ">$B$1,SUM(A$1:A" + n + "),Data!C" + n + "*2)&ROW(D" + n + ")";
    FormulaShapePtr shape = cache.get(text, r, 4);
    if (!first) first = shape;
    EXPECT_EQ(shape, first) << text;
    expectPlacedAsParsed(*shape, {text, r, 4});
  }
  EXPECT_EQ(cache.size(), 1u);
}

TEST(FormulaShape, FailuresAreNotSharedOrKept) {
  ShapeCache cache;
  EXPECT_THROW(cache.get("A1+", 0, 0), FormulaParseError);
  EXPECT_FALSE(cache.parses("SUM(A1:B2:C3)", 0, 0));
  EXPECT_FALSE(cache.parses("A1+", 1, 0));
  EXPECT_TRUE(cache.parses("A2+1", 1, 0));
  EXPECT_EQ(cache.size(), 1u);
}

TEST(FormulaShape, WithSharingOffEachTextIsItsOwnShape) {
  ShapeCache cache;
  cache.setSharing(false);
  FormulaShapePtr a = cache.get("A5*2", 4, 2);
  EXPECT_NE(a, cache.get("A6*2", 5, 2));
  EXPECT_EQ(a, cache.get("A5*2", 9, 9));
  expectPlacedAsParsed(*a, {"A5*2", 9, 9});
}

TEST(FormulaShape, PastItsBoundsTheCacheForgetsKeysButShapesInUseStay) {
  ShapeCache cache(/*maxEntries=*/2);
  FormulaShapePtr a = cache.get("A1+1", 0, 1);
  cache.get("A1+2", 0, 1);
  cache.get("A1+3", 0, 1);  // over the bound: the keys are forgotten
  EXPECT_LE(cache.size(), 2u);
  expectPlacedAsParsed(*a, {"A5+1", 4, 1});
}

}  // namespace
}  // namespace vg
