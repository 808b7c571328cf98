#include "core/formula/reference_syntax.h"

#include <gtest/gtest.h>

#include "core/formula/evaluator.h"
#include "core/formula/parse_corpus_test.h"
#include "core/formula/parser.h"

namespace vg {
namespace {

std::string tree(std::string_view text) { return describeNode(parseFormulaUncached(text)->root()); }

TEST(ReferenceSyntax, ProgramFormulasInR1C1AndBack) {
  // Written at C3 (row 2, col 2).
  struct Case {
    const char* a1;
    const char* r1c1;
  } cases[] = {
      {"A1", "R[-2]C[-2]"},
      {"C3", "RC"},
      {"$A$1+B$2+$B2", "R1C1+R2C[-1]+R[-1]C2"},
      {"SUM(A1:B2,D4)", "SUM(R[-2]C[-2]:R[-1]C[-1],R[1]C[1])"},
      {"SUM(A:B)+SUM($C:$C)", "SUM(C[-2]:C[-1])+SUM(C3:C3)"},
      {"SUM(1:2)+SUM($5:$5)", "SUM(R[-2]:R[-1])+SUM(R5:R5)"},
      {"Data!A1", "Data!R[-2]C[-2]"},
      {"'My Sheet'!$B$2:C3", "'My Sheet'!R2C2:RC"},
      {"Sheet1:Sheet3!A1", "Sheet1:Sheet3!R[-2]C[-2]"},
      {"IF(A1=\"R1C1;]!\",\"a\\\"b\",#N/A)", "IF(R[-2]C[-2]=\"R1C1;]!\",\"a\"\"b\",#N/A)"},
      {"#REF!+1", "#REF!+1"},
      {"ROUND(RC_total,2)", "ROUND(RC_total,2)"},
      {"A1#", "R[-2]C[-2]#"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(a1ToR1c1(c.a1, 2, 2), c.r1c1) << c.a1;
    EXPECT_EQ(r1c1ToA1(c.r1c1, 2, 2), c.a1) << c.r1c1;
  }
}

TEST(ReferenceSyntax, R1C1AsExcelWritesIt) {
  struct Case {
    const char* r1c1;
    int32_t row, col;
    std::optional<std::string> a1;
  } cases[] = {
      {"=SUM(R[-3]C:R[-1]C)", 3, 1, "SUM(B1:B3)"},
      {"=R2C3*rc[1]", 0, 0, "$C$2*B1"},
      {"=SUM(R2)+SUM(C[1])", 0, 0, "SUM($2:$2)+SUM(B:B)"},
      {"=R[-1]C", 0, 0, "#REF!"},
      {"=Other!R[-5]C+1", 1, 0, "#REF!+1"},
      {"=RC[16384]", 0, 0, "#REF!"},
      {"='It''s'!R1C1", 0, 0, "'It's'!$A$1"},
      {"=_xlfn.XLOOKUP(RC[1],C2:C2,C3:C3)", 0, 0, "XLOOKUP(B1,$B:$B,$C:$C)"},
      {"=_xlfn.NOSUCHTHING(1)", 0, 0, "_xlfn.NOSUCHTHING(1)"},
      {"=\"open", 0, 0, std::nullopt},
      {"='open!R1C1", 0, 0, std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(r1c1ToA1(c.r1c1, c.row, c.col), c.a1) << c.r1c1;
}

TEST(ReferenceSyntax, ProgramFormulasInOpenFormulaAndBack) {
  struct Case {
    const char* a1;
    const char* of;
  } cases[] = {
      {"A1", "of:=[.A1]"},
      {"SUM(A1:B2,$C$3)", "of:=SUM([.A1:.B2];[.$C$3])"},
      {"'Sheet 2'!A1:B3", "of:=['Sheet 2'.A1:.B3]"},
      {"Data!$A:$B+SUM(2:3)", "of:=[Data.$A:.$B]+SUM([.2:.3])"},
      {"Sheet1:Sheet3!A1:B2", "of:=[Sheet1.A1:Sheet3.B2]"},
      {"Sheet1:Sheet3!A1", "of:=[Sheet1.A1:Sheet3.A1]"},
      {"IF(A1=\"x;y]z!\",\"a\\\"b\",#DIV/0!)", "of:=IF([.A1]=\"x;y]z!\";\"a\"\"b\";#DIV/0!)"},
      {"#REF!", "of:=#REF!"},
      {"A1#*2", "of:=[.A1]#*2"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(a1ToOpenFormula(c.a1), c.of) << c.a1;
    EXPECT_EQ(openFormulaToA1(c.of), c.a1) << c.of;
  }
}

TEST(ReferenceSyntax, OpenFormulaAsLibreOfficeWritesIt) {
  struct Case {
    const char* of;
    std::optional<std::string> a1;
  } cases[] = {
      {"of:=[$Sheet2.$A$1]", "Sheet2!$A$1"},
      {"of:=SUM([$'Q 1'.A1:.A3])", "SUM('Q 1'!A1:A3)"},
      {"of:=['It''s'.B2]", "'It's'!B2"},
      {"of:=[.#REF!]+1", "#REF!+1"},
      {"of:=COM.MICROSOFT.XLOOKUP([.A1];[.B:.B];[.C:.C])", "XLOOKUP(A1,B:B,C:C)"},
      {"of:=ORG.LIBREOFFICE.NOSUCHTHING(1)", "ORG.LIBREOFFICE.NOSUCHTHING(1)"},
      {"=[.A1]+1", "A1+1"},
      {"msoxl:=A1+1", std::nullopt},
      {"of:=['file:///x.ods'#$Sheet1.A1]", std::nullopt},
      {"of:=[.A1", std::nullopt},
      {"of:=\"open", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(openFormulaToA1(c.of), c.a1) << c.of;
}

// Every formula of the parser's corpus means the same after a trip through either syntax.
TEST(ReferenceSyntax, ParserCorpusSurvivesBothTrips) {
  for (const auto& c : kParseCorpus) {
    const std::string expected = tree(c.text);
    for (auto [row, col] : {std::pair{0, 0}, std::pair{7, 3}}) {
      const auto back = r1c1ToA1(a1ToR1c1(c.text, row, col), row, col);
      ASSERT_TRUE(back) << c.text;
      EXPECT_EQ(tree(*back), expected) << c.text << " -> " << a1ToR1c1(c.text, row, col) << " -> " << *back;
    }
    const auto back = openFormulaToA1(a1ToOpenFormula(c.text));
    ASSERT_TRUE(back) << c.text;
    EXPECT_EQ(tree(*back), expected) << c.text << " -> " << a1ToOpenFormula(c.text) << " -> " << *back;
  }
}

}  // namespace
}  // namespace vg
