/*
 * Flattens tokens, trees and failure texts to strings so that a table row can pair an input with
 * its expected result and a mismatch prints the input. The tree and failure checks parse without
 * the cache, so they neither depend on cached trees nor leave any. Most cache tests build a
 * private ParseCache with bounds small enough to reach; the last one uses the engine's shared
 * cache and so clears it before and after.
 */
#include "core/formula/parser.h"

#include <gtest/gtest.h>

#include <string>

#include "core/formula/evaluator.h"
#include "core/formula/limits.h"
#include "core/formula/parse_corpus_test.h"

namespace vg {
namespace {

// The tree is a temporary that lives until the end of this return expression, long enough for
// describeNode to walk it; the result owns its text.
std::string parsed(std::string_view text) { return describeNode(parseFormulaUncached(text)->root()); }

// Gives the failure text, or "(parsed)" on success, so one table can hold both outcomes. Any other
// exception type passes through and fails the test.
std::string failure(std::string_view text) {
  try {
    parseFormulaUncached(text);
  } catch (const FormulaParseError& e) {
    return e.what();
  }
  return "(parsed)";
}

std::string tokens(std::string_view text) {
  std::string out;
  for (const auto& t : tokenizeFormula(text)) {
    if (!out.empty()) out += ' ';
    out += std::string(tokenTypeName(t.type)) + "[" + t.value + "]";
  }
  return out;
}

// Letter case depends on the token: functions, booleans and single cells come out in capitals,
// while names, ranges and sheet references keep what was typed. Blanks matter too: "SUM (A1)"
// starts with a NAME because the parenthesis does not follow directly, and "A1 #" loses its spill
// mark. Sheet quotes are removed except in 3D references, where a quoted name may itself hold a
// colon.
TEST(TokenizeFormula, Table) {
  struct Case {
    const char* text;
    const char* expected;
  } cases[] = {
      {"", "EOF[]"},
      {"1E5", "NUMBER[1] CELL[E5] EOF[]"},
      {"1.2.3+.5", "NUMBER[1.2.3] PLUS[+] NUMBER[.5] EOF[]"},
      {"sum(a1)", "FUNCTION[SUM] LPAREN[(] CELL[A1] RPAREN[)] EOF[]"},
      {"SUM (A1)", "NAME[SUM] LPAREN[(] CELL[A1] RPAREN[)] EOF[]"},
      {"norm.s.dist(1)", "FUNCTION[NORM.S.DIST] LPAREN[(] NUMBER[1] RPAREN[)] EOF[]"},
      {"true", "BOOLEAN[TRUE] EOF[]"},
      {"FALSE()", "FUNCTION[FALSE] LPAREN[(] RPAREN[)] EOF[]"},
      {"$a$1", "CELL[$A$1] EOF[]"},
      {"ABCD1 ABC1", "NAME[ABCD1] CELL[ABC1] EOF[]"},
      {"MyName", "NAME[MyName] EOF[]"},
      {"a1:b$2", "RANGE[a1:b$2] EOF[]"},
      {"A:A", "RANGE[A:A] EOF[]"},
      {"A1:", "RANGE[A1:] EOF[]"},
      {"'My Sheet'!b2", "SHEET_CELL[My Sheet!b2] EOF[]"},
      {"Data!A1:B2", "SHEET_RANGE[Data!A1:B2] EOF[]"},
      {"'hello'", "STRING[hello] EOF[]"},
      {"Sheet1:Sheet3!A1", "SHEET_3D_CELL[Sheet1:Sheet3!A1] EOF[]"},
      {"'Q 1':'Q 4'!A1:B2", "SHEET_3D_RANGE['Q 1':'Q 4'!A1:B2] EOF[]"},
      {"_a:b!A1", "SHEET_3D_CELL[_a:b!A1] EOF[]"},
      {"\"a\\\"b\"", "STRING[a\"b] EOF[]"},
      {"\"a\"\"b\"", "STRING[a] STRING[b] EOF[]"},
      {"\"open", "STRING[open] EOF[]"},
      {"<=<>>=< >=", "LTE[<=] NEQ[<>] GTE[>=] LT[<] GTE[>=] EOF[]"},
      {"1 # { ; _ !2", "NUMBER[1] NUMBER[2] EOF[]"},
      {"#REF!+1", "SHEET_CELL[REF!] PLUS[+] NUMBER[1] EOF[]"},
      {"A1#", "SPILL_REF[A1#] EOF[]"},
      {"'S 1'!b2#", "SHEET_SPILL_REF[S 1!b2#] EOF[]"},
      {"A1 #", "CELL[A1] EOF[]"},
  };
  for (const auto& c : cases) EXPECT_EQ(tokens(c.text), c.expected) << c.text;
}

TEST(ParseFormula, Trees) {
  for (const auto& c : kParseCorpus) EXPECT_EQ(parsed(c.text), c.expected) << c.text;
}

// Malformed references such as "A1:A" pass the tokenizer as one RANGE token and are refused by the
// parser, so the message can quote the whole reference. "Unexpected token after expression" means
// a complete expression was read but tokens remain: "1E5" stops after 1 with the cell E5 left
// over.
TEST(ParseFormula, FailureTexts) {
  struct Case {
    const char* text;
    const char* expected;
  } cases[] = {
      {"", "Unexpected token: EOF ()"},
      {"SUM (A1)", "Unexpected token after expression"},
      {"1E5", "Unexpected token after expression"},
      {"\"a\"\"b\"", "Unexpected token after expression"},
      {"IF(A1,,2)", "Unexpected token: COMMA (,)"},
      {"SUM(1,)", "Unexpected token: RPAREN ())"},
      {"SUM(1", "Expected RPAREN but got EOF"},
      {"(1", "Expected RPAREN but got EOF"},
      {"1+", "Unexpected token: EOF ()"},
      {"A1 : B2", "Unexpected token after expression"},
      {":", "Unexpected token: COLON (:)"},
      {"A1:A", "Invalid range: A1:A"},
      {"A:A", "Invalid range: A:A"},
      {"A1:", "Invalid range: A1:"},
      {"ABCD1:A2", "Invalid range: ABCD1:A2"},
      {"Sheet!ABCD1", "Invalid sheet cell ref: Sheet!ABCD1"},
      {"#REF!+1", "Invalid sheet cell ref: REF!"},
      {"'a!b'!A1", "Invalid sheet cell ref: a!b!A1"},
      {"Sheet!A1:B", "Invalid sheet range ref: Sheet!A1:B"},
      {"Sheet!A:B", "Invalid sheet range ref: Sheet!A:B"},
      {"=1", "Unexpected token: EQ (=)"},
  };
  for (const auto& c : cases) EXPECT_EQ(failure(c.text), c.expected) << c.text;
}

TEST(FormulaParser, TokensTheTokenizerNeverMakesStillFailWithTheirTexts) {
  auto failWith = [](std::vector<FormulaToken> tokens) {
    try {
      FormulaParser(std::move(tokens)).parse();
    } catch (const FormulaParseError& e) {
      // Both returns spell out std::string because the lambda's return type is deduced and must be
      // the same in each.
      return std::string(e.what());
    }
    return std::string("(parsed)");
  };
  EXPECT_EQ(failWith({{TokenType::kCell, "A"}}), "Invalid cell ref: A");
  EXPECT_EQ(failWith({{TokenType::kSheet3dCell, "x!A1"}}), "Invalid 3D sheet ref: x!A1");
  EXPECT_EQ(failWith({{TokenType::kFunction, "SUM"}, {TokenType::kNumber, "1"}}),
            "Expected LPAREN but got NUMBER");
  EXPECT_EQ(failWith({{TokenType::kNumber, "7"}}), "(parsed)");  // EOF is supplied when missing
}

TEST(ParseFormula, NestingPastTheLimitFailsInsteadOfOverflowing) {
  auto nested = [](int depth) { return std::string(depth, '(') + "1" + std::string(depth, ')'); };
  EXPECT_EQ(failure(nested(kMaxNestingDepth / 2)), "(parsed)");
  EXPECT_EQ(failure(nested(kMaxNestingDepth + 1)), "Formula is nested too deeply");
  // Depth has to be checked while descending: at this size, a check made only on the finished tree
  // would come after the stack was used up. Signs nest the same way without parentheses.
  EXPECT_EQ(failure(nested(200000)), "Formula is nested too deeply");
  EXPECT_EQ(failure(std::string(200000, '-') + "1"), "Formula is nested too deeply");
  EXPECT_EQ(failure(std::string(200000, '+') + "1"), "Formula is nested too deeply");
  // A long flat chain builds a deep left-leaning tree; every later tree walk recurses over it.
  std::string chain = "1";
  for (int i = 0; i < 100000; ++i) chain += "+1";
  EXPECT_EQ(failure(chain), "Formula is nested too deeply");
  std::string fine = "1";
  // Each "+1" puts a new root above the tree so far, "1+1+1" being (1+1)+1, so depth grows with
  // the number of operators. Half the limit leaves room for the other levels.
  for (int i = 0; i < kMaxNestingDepth / 2; ++i) fine += "+1";
  EXPECT_EQ(failure(fine), "(parsed)");
}

TEST(ParseCellToken, Table) {
  EXPECT_EQ(parseCellToken("$A$1"), (CellToken{0, 0, true, true}));
  EXPECT_EQ(parseCellToken("b3"), (CellToken{2, 1, false, false}));
  // Three letters are accepted even past column XFD: ZZZ is 26*676 + 26*26 + 26 = 18278, or 18277
  // counted from 0. parsePlainA1 is the stricter reader.
  EXPECT_EQ(parseCellToken("ZZZ9"), (CellToken{8, 18277, false, false}));
  EXPECT_GT(parseCellToken("A99999999999")->row, 2000000000);  // saturates, never wraps
  for (const char* bad : {"", "A", "1", "ABCD1", "A1B", "$$A1", "A1$", " A1", "A-1"}) {
    EXPECT_FALSE(parseCellToken(bad)) << bad;
  }
}

TEST(Parse3dRef, Table) {
  EXPECT_EQ(parse3dRef("S1:S3!$A$1"), (Ref3d{false, "S1", "S3", "$A$1"}));
  EXPECT_EQ(parse3dRef("'Q 1':'Q:4'!a1:B2"), (Ref3d{true, "Q 1", "Q:4", "a1:B2"}));
  // Only the shape of the cell part is checked here, letters then digits, so a column that cannot
  // exist still gets through.
  EXPECT_EQ(parse3dRef("S1:S3!ABCDE1"), (Ref3d{false, "S1", "S3", "ABCDE1"}));
  for (const char* bad :
       {"S1!A1", "S1:S3!", "S1:S3!A1:", "'S1:S3!A1", "S 1:S3!A1", "S1:S3!A1:B", "S1:'x!A1"}) {
    EXPECT_FALSE(parse3dRef(bad)) << bad;
  }
}

TEST(ParsePlainA1, Table) {
  EXPECT_EQ(parsePlainA1("$b$2"), (PlainCell{1, 1}));
  // XFD is 24*676 + 6*26 + 4 = 16384, the last column, hence 16383 counted from 0.
  EXPECT_EQ(parsePlainA1("XFD1"), (PlainCell{0, 16383}));
  EXPECT_FALSE(parsePlainA1("XFE1"));
  EXPECT_FALSE(parsePlainA1("A0"));
  EXPECT_FALSE(parsePlainA1("1A"));
  // Corners stay in the order written; a caller that needs top-left first must sort them.
  EXPECT_EQ(parsePlainA1Range("B2:a1"), (PlainRange{{1, 1}, {0, 0}}));
  EXPECT_FALSE(parsePlainA1Range("A1"));
  EXPECT_FALSE(parsePlainA1Range("A1:B2:C3"));
  EXPECT_FALSE(parsePlainA1Range("A1:B0"));
}

TEST(ParseFormulaCached, EqualTextsShareOneTreeAndFailuresAreNotKept) {
  ParseCache cache;
  FormulaTreePtr a = cache.get("A1+1");
  // Built at run time so that the match must come from equal characters, not from a shared
  // address.
  EXPECT_EQ(a, cache.get(std::string("A1+") + "1"));
  EXPECT_NE(a, cache.get("A1+2"));
  EXPECT_THROW(cache.get("SUM("), FormulaParseError);
  EXPECT_EQ(cache.size(), 2u);
  cache.clear();
  // Holding `a` keeps the old tree alive, so the new one cannot land at the same address and
  // compare equal by chance.
  EXPECT_NE(a, cache.get("A1+1"));
}

TEST(ParseFormulaCached, TheLeastRecentlyUsedTextsMakeRoomPastTheEntryBound) {
  ParseCache cache(3);
  FormulaTreePtr first = cache.get("1");
  FormulaTreePtr second = cache.get("2");
  cache.get("3");
  EXPECT_EQ(cache.size(), 3u);
  EXPECT_EQ(cache.get("2"), second);  // used again: now the most recent
  // Newest first, the order is now 2, 3, 1, so this insertion drops "1" and leaves 4, 2, 3.
  cache.get("4");
  EXPECT_EQ(cache.size(), 3u);
  // find is used because get would parse the text again and put it back.
  EXPECT_EQ(cache.find("1"), nullptr);
  EXPECT_EQ(cache.find("2"), second);
  EXPECT_EQ(first->root().number, 1);  // trees still in use stay valid
}

TEST(ParseFormulaCached, TextsAndTreesStayWithinTheByteBudget) {
  const std::string big = "SUM(" + std::string(20'000, '1') + ")";  // one text of ~20 KB
  const std::size_t budget = 100'000;
  ParseCache cache(1000, budget);
  for (int i = 0; i < 40; ++i) {
    // The suffix makes each text distinct. Forty entries stay far below the bound of 1000, so only
    // the byte budget can force texts out.
    cache.get(big + "+" + std::to_string(i));
    EXPECT_LE(cache.bytes(), budget);
  }
  EXPECT_GE(cache.size(), 2u);
  EXPECT_LT(cache.size(), 10u);
  EXPECT_NE(cache.find(big + "+39"), nullptr);  // the newest stays, the oldest went first
  EXPECT_EQ(cache.find(big + "+0"), nullptr);

  // A text larger than the whole budget is parsed but not kept, and keeps what was there.
  const std::size_t before = cache.size();
  FormulaTreePtr huge = cache.get("SUM(" + std::string(200'000, '2') + ")");
  EXPECT_TRUE(huge->root().isFunction("SUM"));
  EXPECT_EQ(cache.size(), before);
  cache.clear();
  EXPECT_EQ(cache.bytes(), 0u);
}

TEST(ParseFormulaCached, OneOffEvaluationLeavesNothingCached) {
  // Earlier tests in the same process may have filled the shared cache, and the size check below
  // needs it empty.
  parseCache().clear();
  const EvalResult result = evaluateFormula("1+2+3", [](int32_t, int32_t, std::optional<std::string_view>) { return CellValue(); });
  EXPECT_EQ(result.value, CellValue(6.0));
  EXPECT_EQ(parseCache().size(), 0u);
  // A text already cached is served from there.
  FormulaTreePtr cached = parseFormula("1+2+3");
  EXPECT_EQ(parseFormulaOnce("1+2+3"), cached);
  parseCache().clear();
}

}  // namespace
}  // namespace vg
