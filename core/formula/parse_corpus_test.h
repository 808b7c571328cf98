// The formula texts the parser tests read, with the tree each gives; other tests that rewrite formula
// texts run over the same corpus. Included by *_test.cpp files.
#pragma once

namespace vg {

struct ParseCorpusCase {
  const char* text;
  const char* expected;
};

inline constexpr ParseCorpusCase kParseCorpus[] = {
      {"SUM(A1:B2)", "SUM(range(0,0:1,1))"},
      {"sum(a1)", "SUM(cell(0,0))"},
      {"MyName", "name(MyName)"},
      {"STDEV.S(A1:A3)", "STDEV.S(range(0,0:2,0))"},
      {"FALSE()", "FALSE()"},
      {"TRUE", "TRUE"},
      {"ABCD1", "name(ABCD1)"},
      {"ABC1", "cell(0,730)"},
      {"$B$3+b$3+$b3", "((cell($2,$1) + cell($2,1)) + cell(2,$1))"},
      {"A0", "cell(-1,0)"},
      {"C10:A1", "range(9,2:0,0)"},
      {"'My Sheet'!B2", "cell('My Sheet'!1,1)"},
      {"data!a1:b2", "range('data'!0,0:1,1)"},
      {"'hello'", "\"hello\""},
      {"Sheet1:Sheet3!A1", "3d(Sheet1:Sheet3!A1 cell)"},
      {"'Q 1':'Q 4'!A1:B2", "3d(Q 1:Q 4!A1:B2 range)"},
      {"REF!A1", "cell('REF'!0,0)"},
      {"\"a\\\"b\"", "\"a\"b\""},
      {"1.2.3", "1.2"},
      {"5.", "5"},
      {".5", "0.5"},
      // Precedence: concatenation is looser than comparison; power is left-associative; prefix minus
      // binds tighter than power; percent applies before minus.
      {"\"a\"&\"b\"=\"ab\"", "(\"a\" & (\"b\" = \"ab\"))"},
      {"1+2&3", "((1 + 2) & 3)"},
      {"2^3^2", "((2 ^ 3) ^ 2)"},
      {"-2^2", "(neg(2) ^ 2)"},
      {"2^-1", "(2 ^ neg(1))"},
      {"-5%", "neg(pct(5))"},
      {"1<2<3", "((1 < 2) < 3)"},
      {"1+2*3-4/2", "((1 + (2 * 3)) - (4 / 2))"},
      {"+-+1", "neg(1)"},
      {"(1+2)*3", "(paren((1 + 2)) * 3)"},
      {"A1>=B1", "(cell(0,0) >= cell(0,1))"},
      // LAMBDA called in place.
      {"LAMBDA(x, x*2)(5)", "LET(name(x), 5, (name(x) * 2))"},
      {"LAMBDA(x, y, x+y)(1)", "\"#VALUE!\""},
      {"LAMBDA()()", "\"#VALUE!\""},
      {"LAMBDA(42)()", "42"},
      {"LAMBDA(x,x)(2)%", "pct(LET(name(x), 2, name(x)))"},
      {"LAMBDA(LAMBDA(x,x+1))()(3)", "LET(name(x), 3, (name(x) + 1))"},
      // Spill references.
      {"SUM(A1#)", "SUM(spill(0,0))"},
      {"Data!$B$2#", "spill('Data'!$1,$1)"},
};

}  // namespace vg
