/*
 * Pins the exact text that numbers take under General, digit, percent, scientific and fraction
 * codes. Tables of code, value and expected text go through formatValue, so every code in them
 * that does not mean General also passes through the per-thread cache of parsed codes. Other tests
 * call the section, splitting and fraction functions directly, which parse on each call. The
 * fraction result is compared with a plain denominator search written out here, while random and
 * malformed codes are run to show that they yield some text of bounded length. Random inputs come
 * from fixed seeds, so a failure repeats with the same standard library.
 */
#include "core/model/number_format.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

namespace vg {
namespace {

struct GeneralCase {
  double value;
  const char* expected;
};

// Expected texts: Node, x.toPrecision(15) with trailing zeros dropped (String(x) for small integers).
TEST(FormatGeneral, IntegersDigitsOthersFifteenSignificant) {
  // Rows sit on both sides of each branch in appendGeneral. Whole numbers below 1e15 are written
  // as plain digits, and -0.0 goes that way too: x < 0 is false for it, so it gets no sign. 1e15
  // itself misses that limit, has decimal exponent 15, and so falls past the fixed range that ends
  // at 14.
  const GeneralCase cases[] = {
      {0.1 + 0.2, "0.3"},
      {1.0 / 3, "0.333333333333333"},
      {1e15, "1e+15"},
      {0.00000015, "1.5e-7"},
      {1.2345678901234567e16, "1.23456789012346e+16"},
      {42, "42"},
      {-42, "-42"},
      {-0.0, "0"},
      {0, "0"},
      {999999999999999, "999999999999999"},
      {-999999999999999, "-999999999999999"},
      {1234.5, "1234.5"},
      {-0.5, "-0.5"},
      {123.456, "123.456"},
      {123456789012345.6, "123456789012346"},  // exponent 14: still fixed
      {999999999999999.9, "1e+15"},            // rounds up into the exponent form
      {100000000000000.5, "100000000000001"},  // a tie on the exact value rounds up
      {0.000001, "0.000001"},                  // exponent -6: fixed
      {1e-7, "1e-7"},
      {1e21, "1e+21"},
      {1e300, "1e+300"},
      {2.5e-300, "2.5e-300"},
      {-1.5e-10, "-1.5e-10"},
      {std::numeric_limits<double>::quiet_NaN(), "NaN"},
      {std::numeric_limits<double>::infinity(), "Infinity"},
      {-std::numeric_limits<double>::infinity(), "-Infinity"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(formatGeneral(c.value), c.expected) << c.value;
    // The default code is empty, which isGeneralFormat accepts, so this must give the same text as
    // the direct call without touching the parsed-code cache.
    EXPECT_EQ(formatValue(c.value), c.expected) << c.value;
  }
}

TEST(FormatValue, NonNumbersIgnoreTheCode) {
  // An empty value matches none of the number, text and bool checks and falls through to the empty
  // string. The code is read in the number branch alone, which is why "0.00" changes nothing in
  // the rows below.
  EXPECT_EQ(formatValue(CellValue{}), "");
  EXPECT_EQ(formatValue(CellValue{}, "0.00"), "");
  EXPECT_EQ(formatValue(true, "0.00"), "TRUE");
  EXPECT_EQ(formatValue(false), "FALSE");
  EXPECT_EQ(formatValue("#DIV/0!", "0.00"), "#DIV/0!");
  EXPECT_EQ(formatValue("  text  ", "mm/dd/yyyy"), "  text  ");
}

TEST(FormatValue, GeneralCodes) {
  // "@" relies on the early isGeneralFormat check: parsed as a section it would be a literal
  // without placeholders and show "@" instead of the number.
  for (const char* code : {"", "@", "General", "GENERAL", "general", "gEnErAl"}) {
    EXPECT_EQ(formatValue(1234.5, code), "1234.5") << code;
  }
}

struct FormatCase {
  const char* code;
  double value;
  const char* expected;
};

// Uses EXPECT_EQ, so one wrong row does not hide the rows after it; the code is put in brackets to
// make leading and trailing spaces visible.
void expectAll(const std::vector<FormatCase>& cases) {
  for (const auto& c : cases) {
    EXPECT_EQ(formatValue(c.value, c.code), c.expected) << "code [" << c.code << "] value " << c.value;
  }
}

TEST(FormatValue, DigitPatternsGroupingAndCurrency) {
  expectAll({
      {"#,##0.00", 1234.5, "1,234.50"},
      {"#,##0.00", -1234.5, "-1,234.50"},
      {"$#,##0.00", -1234.5, "-$1,234.50"},
      {"#,##0", 1234567.891, "1,234,568"},
      {"#,##0", 123, "123"},
      {"#,##0", 0, "0"},
      {"0", 0.4, "0"},
      {"000", 7, "007"},
      {"00.00", 3.14159, "03.14"},
      {"#,##0.##", 1234.5, "1,234.5"},
      {"#,##0.##", 1234, "1,234"},
      {"0.0#", 2, "2.0"},
      {"0.0#", 2.25, "2.25"},
      {"0.??", 2.5, "2.5 "},
      {"0.??", 2, "2.  "},
      {"#.00", 0.5, ".50"},
      {"#", 0, "0"},
      {"#.##", 0, "0"},
      // A "," only switches grouping on, wherever it stands; it never scales.
      {"0,", 1234567, "1,234,567"},
      {"#,##0,,", 1234567, "1,234,567"},
      // Literals between placeholders move behind the number.
      {"0 \"units\"", 5, "5 units"},
      {"0\"-\"00", 12345, "12345-"},
      {"\\$0.00", 3, "$3.00"},
      {"€#,##0.00", 1000, "€1,000.00"},
      {"0.00 €", 2, "2.00 €"},
      {"0*-", 5, "5"},
      {"0_€", 5, "5 "},
      {"[Red]0.00", 1.5, "1.50"},
      {"[Blue]0.00;[color12]-0.00", -1.5, "-1.50"},
      {"[>=100]0.0;0", 5, "5.0"},
      {"[>=100]0.0;0", -5, "5"},
      {"[<=1.5]0.0", 7, "7.0"},
  });
}

TEST(FormatValue, RoundingIsHalfAwayFromZeroOnTheBinaryValue) {
  // Node: (0.125).toFixed(2) "0.13"; (1.005).toFixed(2) "1.00"; (2.5).toFixed(0) "3"; (0.015).toFixed(2)
  // "0.01"
  expectAll({
      {"0.00", 0.125, "0.13"},
      {"0.00", -0.125, "-0.13"},
      {"0.00", 1.005, "1.00"},
      {"0.00", 0.015, "0.01"},
      {"0", 2.5, "3"},
      {"0", -2.5, "-3"},
      {"0", 0.5, "1"},
      {"0.00", -0.001, "-0.00"},
      {"#,##0", 1e21, "1,000,000,000,000,000,000,000"},
      {"0.0", 123456789012345678.0, "123456789012345680.0"},
  });
}

TEST(FormatValue, SignsParenthesesAndSections) {
  // "_(" turns into a space, not a parenthesis, so the accounting code still gets a minus, placed
  // before its whole prefix. Real parentheses replace the minus: "(#,##0)" keeps them for -5 and
  // blanks them to spaces for 5. Sections are trimmed before parsing, so the space before ";" in
  // "#,##0 ;(#,##0)" never shows.
  expectAll({
      {"_($* #,##0.00_)", 1234.5, " $1,234.50 "},
      {"_($* #,##0.00_)", -1234.5, "- $1,234.50 "},
      {"#,##0;(#,##0)", -5, "(5)"},
      {"#,##0;(#,##0)", 5, "5"},
      {"(#,##0)", 5, " 5 "},
      {"(#,##0)", -5, "(5)"},
      {"#,##0 ;(#,##0)", -1234, "(1,234)"},
      {"#,##0 ;(#,##0)", 1234, "1,234"},
      {"0;0", -3, "3"},                  // the negative section gets the absolute value, no sign
      {"0;-0", -3, "-3"},                // its own literal "-"
      {"0.0;-0.0;\"zero\"", 0, "zero"},  // a section without placeholders shows only its literals
      {"0.0;-0.0;\"zero\"", 2, "2.0"},
      {"0.0;-0.0;\"zero\"", -2, "-2.0"},
      {"0;-0;;@", 0, "0"},      // an empty zero section is General
      {"0;-0;0;@", -0.0, "0"},  // -0 is zero, not negative
      {"#,##0;(#,##0);\"-\"", 0, "-"},
      {"\"pos\";\"neg\"", -4, "neg"},
      {"\"a;b\"0", 4, "a;b4"},
      {"0\\;0", 4, "04;"},  // the escaped ";" is a literal; both "0"s are integer digits
      {"General;-General", -1234.5, "-1234.5"},
      {"General \"kg\"", 2.5, "2.5 kg"},
  });
}

TEST(FormatValue, PercentAndScientific) {
  // "%" is taken out before the pattern is parsed and appended after the suffix, so "(0.0%)" is
  // read as "(0.0)" and -0.5 ends as "(50.0)%". A mantissa without decimal placeholders falls back
  // to two decimals, and the number of exponent digits in the code is ignored: "E+00" still gives
  // "E+0".
  expectAll({
      {"0%", 0.256, "26%"},
      {"0.00%", 0.256, "25.60%"},
      {"0%", -0.5, "-50%"},
      {"0.0%;(0.0%)", -0.5, "(50.0)%"},  // "%" always goes last
      {"0.00E+0", 12345, "1.23E+4"},
      {"0.00E+0", 0.000123, "1.23E-4"},
      {"0.00E-0", 12345, "1.23E4"},
      {"0.00E-0", 0.000123, "1.23E-4"},
      {"0E+0", 12345, "1.23E+4"},
      {"0.000E+00", 1.5, "1.500E+0"},
      {"0.00E+0", 0, "0.00E+0"},
      {"0.00E+0", -12345, "-1.23E+4"},
      {"0.00e+0", 1e100, "1.00E+100"},
      {"0.00E+0", 12355, "1.24E+4"},  // Node: (12355).toExponential(2) "1.24e+4"
      {"\"x\"0.0E+0", 7, "7.0E+0"},   // literals are not shown
  });
}

TEST(FormatValue, Fractions) {
  expectAll({
      {"# ?/?", 1.25, "1 1/4"},
      {"# ?/?", 0.5, "1/2"},
      {"# ?/?", 3, "3    "},
      {"# ?/?", -1.5, "-1 1/2"},
      {"# ?/?", 0.99, "1/1"},
      {"# ?/?", 1.99, "1 1/1"},
      {"# ?/?", 0.01, "0/1"},
      {"# ?/?", 0, "0    "},
      {"0 ?/?", 0.5, "0 1/2"},
      {"?/?", 2.5, "2 1/2"},
      {"?/?", 2, "2"},
      {"# ?\?/?\?", 0.333, " 1/ 3"},
      {"# ?\?/?\?", 3.14159265358979, "3 14/99"},
      {"# ?\?\?/?\?\?", 3.14159265358979, "3  16/113"},
      {"#  ?\? / ?\?", 0.75, " 3/ 4"},
      {"# ?/?;# ?/?", -0.25, "1/4"},
  });
}

// The denominator search written out as a plain loop, for comparison with the bounded one.
std::pair<long long, long long> searchFraction(double f, int digits) {
  long long bestNum = 0, bestDen = 1;
  // The error of the starting fraction 0/1 is f itself, so a tiny f such as 1e-9 keeps 0/1.
  double bestErr = f;
  const long long maxDen = static_cast<long long>(std::pow(10, digits)) - 1;
  for (long long d = 1; d <= maxDen; ++d) {
    const double n = std::floor(f * d + 0.5);
    const double err = std::fabs(f - n / d);
    // Strictly smaller, so on a tie the earlier and smaller denominator stays: for 0.5, 1/2 is
    // found first and 2/4 cannot replace it. bestFraction has to settle ties the same way.
    if (err < bestErr) {
      bestErr = err;
      bestNum = static_cast<long long>(n);
      bestDen = d;
      if (err == 0) break;
    }
  }
  return {bestNum, bestDen};
}

TEST(FormatFraction, AgreesWithTheDenominatorSearch) {
  std::mt19937_64 rng(12345);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  std::vector<double> values = {0.5,     0.25,         0.1,    0.2,    0.3,  1.0 / 3,  2.0 / 3,
                                0.999,   0.001,        0.0005, 0.05,   0.95, 0.142857, 0.0625,
                                1.0 / 7, 0.6180339887, 0.0001, 0.9999, 1e-9, 1 - 1e-9};
  for (int i = 0; i < 300; ++i) values.push_back(unit(rng));
  // Four digits keep the plain loop affordable: at most 9 + 99 + 999 + 9999 = 11106 steps for each
  // value.
  for (int digits = 1; digits <= 4; ++digits) {
    for (double f : values) {
      auto [n, d] = searchFraction(f, digits);
      std::string expected = std::to_string(n) + "/" + std::to_string(d);
      // With an empty integer pattern and a value below 1 no whole part is written, so the text is
      // just the padded numerator, "/" and the padded denominator.
      std::string got = formatFraction(f, "", digits);
      // Strip the padding for the comparison.
      std::string compact;
      for (char c : got) {
        if (c != ' ') compact.push_back(c);
      }
      EXPECT_EQ(compact, expected) << "f=" << f << " digits=" << digits;
    }
  }
}

TEST(FormatFraction, ManyPlaceholdersStayFast) {
  // A code from a file may carry any number of "?": the search must not walk 10^40 denominators.
  const std::string code = "# " + std::string(40, '?') + "/" + std::string(40, '?');
  std::string text = formatValue(3.14159265358979, code);
  // "3 ", then numerator and denominator each padded to 40 characters around the "/". The padding
  // follows the 40 placeholders although the search stops at 18 digits, a limit that also keeps
  // the power of ten within 64 bits.
  EXPECT_EQ(text.size(), 2 + 40 + 1 + 40u);
  EXPECT_EQ(text.substr(0, 2), "3 ");
  // The exact binary fraction of pi's double has a power-of-two denominator far above 10^18, so the
  // result is the best approximation under the 10^18 limit; check that it is close.
  std::string body = text.substr(2);
  auto slash = body.find('/');
  double num = std::stod(body.substr(0, slash));
  double den = std::stod(body.substr(slash + 1));
  // Doubles near pi are about 4.4e-16 apart, so this allows a difference of roughly two steps.
  EXPECT_NEAR(3 + num / den, 3.14159265358979, 1e-15);
}

TEST(SplitFormatSections, QuotesAndEscapesDoNotSplit) {
  using V = std::vector<std::string>;
  EXPECT_EQ(splitFormatSections("0.00"), V{"0.00"});
  // An empty code still yields one section, which appendCompiled relies on when it reads the first
  // section unchecked.
  EXPECT_EQ(splitFormatSections(""), V{""});
  // The extra parentheses stop the preprocessor from taking the commas in the braces as macro
  // argument separators.
  EXPECT_EQ(splitFormatSections("0;(0);\"zero\";@"), (V{"0", "(0)", "\"zero\"", "@"}));
  EXPECT_EQ(splitFormatSections("\"a;b\";c"), (V{"\"a;b\"", "c"}));
  EXPECT_EQ(splitFormatSections("0\\;0;1"), (V{"0\\;0", "1"}));
  EXPECT_EQ(splitFormatSections("0;"), (V{"0", ""}));
  EXPECT_EQ(splitFormatSections(";;"), (V{"", "", ""}));
}

TEST(FormatSection, NegativeMarkAndDirectCalls) {
  // The flag stands in for the sign that the caller has already removed: 5 is positive, yet its
  // parentheses stay. Without parentheses in the pattern the flag has no effect, and a minus comes
  // from x alone, as the two formatDigitPattern calls show.
  EXPECT_EQ(formatSection(5, "(0)", true), "(5)");
  EXPECT_EQ(formatSection(5, "(0)", false), " 5 ");
  // Once the colour is dropped and the spaces are trimmed nothing is left, and an empty section
  // means General.
  EXPECT_EQ(formatSection(5, "  [Green]  ", false), "5");
  EXPECT_EQ(formatDigitPattern(-5, "0.0", false), "-5.0");
  EXPECT_EQ(formatDigitPattern(5, "0.0", true), "5.0");
  EXPECT_EQ(formatNumber(-1234.5, "#,##0.00"), "-1,234.50");
}

TEST(IsDateFormat, LettersOutsideQuotesAndEscapes) {
  struct Case {
    const char* code;
    bool date;
  };
  // Bracketed text counts here, so "[Red]0" is a date because of its "d"; compileSection removes
  // colours before asking, which is why "[Red]0.00" still formats as a number. A quote that is
  // never closed hides nothing, so the "h" after it counts.
  const Case cases[] = {
      {"mm/dd/yyyy", true}, {"h:mm AM/PM", true},  {"yy", true},      {"y", false},     {"0 units", true},
      {"0.00", false},      {"\"days\" 0", false}, {"\\d0", false},   {"#,##0", false}, {"General", false},
      {"[Red]0", true},     {"SS", true},          {"0\"h\"", false}, {"0 \"h", true},
  };
  for (const auto& c : cases) EXPECT_EQ(isDateFormat(c.code), c.date) << c.code;
}

TEST(NumberFormatPresets, OrderAndCodes) {
  ASSERT_EQ(numberFormatPresets.size(), 14u);
  EXPECT_EQ(numberFormatPresets[0].label, "General");
  EXPECT_EQ(numberFormatPresets[0].format, "");
  EXPECT_EQ(numberFormatPresets[4].format, "_($* #,##0.00_)");
  EXPECT_EQ(numberFormatPresets[8].format, "# ?/?");
  EXPECT_EQ(numberFormatPresets[13].label, "Text");
  EXPECT_EQ(numberFormatPresets[13].format, "@");
}

TEST(FormatValue, RandomCodesNeverFail) {
  // Codes built from every character the formatter reacts to, in random order and length.
  const std::string alphabet = "0#?.,;%Ee+-/\\\"_*()[]<>=!$ RedColr1hmsdyAM/PMGenral@\xe2\x82\xac";
  std::mt19937 rng(2024);
  std::uniform_int_distribution<size_t> pick(0, alphabet.size() - 1);
  std::uniform_int_distribution<int> length(0, 24);
  const double values[] = {0,
                           -0.0,
                           1.25,
                           -1234.5678,
                           0.999999,
                           1e-300,
                           1e300,
                           86400000.0 * 20000,
                           std::numeric_limits<double>::quiet_NaN(),
                           -std::numeric_limits<double>::infinity()};
  for (int i = 0; i < 3000; ++i) {
    std::string code;
    for (int n = length(rng); n > 0; --n) code.push_back(alphabet[pick(rng)]);
    for (double v : values) {
      std::string text = formatValue(v, code);
      // Leaves ample room for the long results: 1e300 alone has 301 integer digits, and grouping
      // adds 100 commas.
      EXPECT_LT(text.size(), 2000u) << code;
    }
  }
}

TEST(FormatValue, ManyDistinctCodesStayCorrect) {
  // More codes than the parse cache keeps, visited twice, interleaved with one hot code.
  for (int round = 0; round < 2; ++round) {
    for (int i = 0; i < 1500; ++i) {
      // The "#" is inside quotes and so is literal text, which makes each code's result distinct;
      // a parsed form returned for the wrong code would show up as a wrong number.
      const std::string code = "0 \"#" + std::to_string(i) + "\"";
      ASSERT_EQ(formatValue(7, code), "7 #" + std::to_string(i));
      // Switching codes on every call defeats the cache's last-code shortcut and forces a map
      // lookup. The map is emptied on reaching 512 entries, so this code is also dropped and
      // parsed again along the way.
      ASSERT_EQ(formatValue(0.5, "0.00"), "0.50");
    }
  }
}

TEST(FormatValue, OddCodesNeverFail) {
  // Whatever a file carries, formatting returns some text without trouble.
  const char* codes[] = {"\"",   "\\",    "_",     "*",   "[",  "]",  "[Red", "0.0.0",
                         ".,.,", "E+",    "0E+",   "%%%", "?/", "/?", "# ?/", "\"unterminated 0",
                         "0\\",  "((0))", ";;;;;", "[<]0"};
  for (const char* code : codes) {
    // No text is compared: the values cover zero, both signs, a very long number and NaN, and it
    // is enough that each call returns.
    for (double v : {0.0, 1.5, -1.5, 1e300, std::numeric_limits<double>::quiet_NaN()}) {
      (void)formatValue(v, code);
    }
  }
  EXPECT_EQ(formatValue(std::numeric_limits<double>::infinity(), "#,##0.00"), "Infinity");
  // The minus comes from the digit pattern and the word from the number body, which skips grouping
  // and decimals for values that are not finite.
  EXPECT_EQ(formatValue(-std::numeric_limits<double>::infinity(), "0.00"), "-Infinity");
  // Longer than the 4096 characters the cache accepts, so this code takes the path that parses on
  // every use. The result is 10000 integer digits, the point and two decimals.
  EXPECT_EQ(formatValue(1.5, std::string(10000, '0') + ".00").size(), 10003u);
  // Asks for more than the 100 decimals that are computed; the places beyond them are filled with
  // "0".
  EXPECT_EQ(formatValue(1.5, "0." + std::string(300, '0')).substr(0, 6), "1.5000");
}

}  // namespace
}  // namespace vg
