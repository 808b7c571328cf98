/*
 * Pins JsRegex to the results a JavaScript engine gives for the same pattern, flags and subject.
 * The broad cases sit in tables whose rows are compiled one at a time, run through exec, test,
 * replace or execAll, and compared with the expected result, while named groups, start positions
 * and the match limit get tests of their own. Text goes in and comes out as UTF-8, but match
 * positions count UTF-16 units, so expected indices can differ from byte offsets. A compiled
 * object also carries a limit flag from one call to the next, which makes the order of calls
 * matter in the last test.
 */
#include "core/support/js_regex.h"

#include <gtest/gtest.h>

#include <chrono>

namespace vg {
namespace {

using Groups = std::vector<std::optional<std::string>>;
// Marks a group that took no part in the match, which is different from one that matched empty
// text: /a|(b)/ on "xa" must give {"a", kUnset}, and an empty string in that place would fail the
// comparison.
constexpr std::nullopt_t kUnset = std::nullopt;

// Reports a compile failure with the pattern, flags and error text but does not stop the test,
// because gtest's ASSERT macros cannot be used in a function that returns a value. The result is
// then null, so the table loops check it and go on to their next row.
std::unique_ptr<JsRegex> compileOrFail(const std::string& pattern, const std::string& flags) {
  std::string error;
  auto re = JsRegex::compile(pattern, flags, &error);
  EXPECT_TRUE(re) << "/" << pattern << "/" << flags << ": " << error;
  return re;
}

struct ExecCase {
  std::string pattern, flags, subject;
  // Counted in UTF-16 units, although the subject is UTF-8. In "héllo wörld" the ö is expected at
  // 7, while its byte offset is 8 because é takes two bytes.
  long index;  // -1: no match
  // The whole match comes first, then the capture groups in order. Rows with index -1 leave this
  // empty, and it is not compared for them.
  Groups groups;
};

// node: re.exec(subject) -> index and [...match]
const ExecCase kExecCases[] = {
    // groups, unmatched groups
    {R"((\d+)-(\d+))", "", "tel 12-345", 4, {"12-345", "12", "345"}},
    {"a|(b)", "", "xa", 1, {"a", kUnset}},
    {R"((a)\1)", "", "xaa", 1, {"aa", "a"}},
    {R"(\1(a))", "", "a", 0, {"a", "a"}},       // a reference to a group not yet set matches empty
    {R"((a)\10)", "", "a\b", 0, {"a\b", "a"}},  // \10 with one group is the octal escape \b
    // flags i, m, s
    {"HELLO", "i", "say hello", 4, {"hello"}},
    {"\xC3\xA9", "i", "CAF\xC3\x89", 3, {"\xC3\x89"}},  // /é/i finds É
    {"stra\xC3\x9F"
     "e",
     "i",
     "STRASSE",
     -1,
     {}},
    {"^b$", "m", "a\nb\nc", 2, {"b"}},
    {"^b$", "", "a\nb\nc", -1, {}},
    {"a$", "", "a\n", -1, {}},  // $ does not match before a final newline
    {"a$", "m", "a\r\nb", 0, {"a"}},
    {"^b", "m", "a\rb", 2, {"b"}},
    {"^b",
     "m",
     "a\xE2\x80\xA8"
     "b",
     2,
     {"b"}},  // U+2028 ends a line
    {"a.b", "", "a\nb", -1, {}},
    {"a.b", "s", "a\nb", 0, {"a\nb"}},
    {"a.b",
     "",
     "a\xE2\x80\xA8"
     "b",
     -1,
     {}},
    {"a.b",
     "",
     "a\xC2\x85"
     "b",
     0,
     {"a\xC2\x85"
      "b"}},  // NEL is not a line terminator
    {"a.b", "", "a\vb", 0, {"a\vb"}},
    // classes and shorthands
    {R"(\s)", "", "x\xC2\xA0", 1, {"\xC2\xA0"}},
    {R"(\S+)",
     "",
     "\xC2\xA0"
     "ab\xE3\x80\x80",
     1,
     {"ab"}},
    {R"(\s)", "", "\xEF\xBB\xBF", 0, {"\xEF\xBB\xBF"}},
    {R"(\s)", "", "\xC2\x85", -1, {}},
    {"a[^]b", "", "a\nb", 0, {"a\nb"}},
    {"a[]", "", "a", -1, {}},
    {R"(\d)", "", "\xD9\xA3", -1, {}},  // Arabic-Indic three
    {R"(\w+)", "", "\xC3\xA9_ab1", 1, {"_ab1"}},
    {R"([\d-z]+)", "", "a-5z", 1, {"-5z"}},
    {"[[:alpha:]]", "", "xa]", 1, {"a]"}},
    {R"([^\S\n]+)", "", "a \t\nb", 1, {" \t"}},
    {R"([\S]+)", "", " ab ", 1, {"ab"}},
    {R"([^\S]+)",
     "",
     "ab \xC2\xA0"
     "c",
     2,
     {" \xC2\xA0"}},
    {R"([a\S]+)", "", " xa b", 1, {"xa"}},
    {R"([\s\d]+)", "", "x1 2\xC2\xA0y", 1, {"1 2\xC2\xA0"}},
    {R"([\b])", "", "a\bb", 1, {"\b"}},
    {"[.]", "", "a.b", 1, {"."}},
    // escapes as JavaScript reads them
    {R"(\a\e\g)", "", "aeg", 0, {"aeg"}},
    {R"(\x41\u0042\cC)", "", "AB\x03", 0, {"AB\x03"}},
    {R"(\x4)", "", "x4", 0, {"x4"}},
    {R"(\u12)", "", "u12", 0, {"u12"}},
    {R"(\0)", "", std::string("a\0", 2), 1, {std::string("\0", 1)}},
    {R"(\/)", "", "a/b", 1, {"/"}},
    {R"(\p{L})", "", "p{L}", 0, {"p{L}"}},
    {R"(\u{41})", "", std::string(41, 'u'), 0, {std::string(41, 'u')}},
    {"a{", "", "a{", 0, {"a{"}},
    {"x{2,3}", "", "xxxx", 0, {"xxx"}},
    {"a{,2}", "", "a{,2}", 0, {"a{,2}"}},
    // lookbehind
    {R"((?<=\$)\d+)", "", "cost $42", 6, {"42"}},
    {R"((?<!\$)\b\d+)", "", "$1 and 22", 7, {"22"}},
    // u flag and surrogate pairs (indices in UTF-16 units)
    {R"(\u{1F600})", "u", "x\xF0\x9F\x98\x80", 1, {"\xF0\x9F\x98\x80"}},
    {"^.$", "u", "\xF0\x9F\x98\x80", 0, {"\xF0\x9F\x98\x80"}},
    {R"(\uD83D\uDE00)", "", "x\xF0\x9F\x98\x80", 1, {"\xF0\x9F\x98\x80"}},
    {R"(\p{Lu}+)", "u", "abCDe", 2, {"CD"}},
    {R"(\p{Script=Greek}+)", "u", "x\xCE\xB1\xCE\xB2\xCE\xB3", 1, {"\xCE\xB1\xCE\xB2\xCE\xB3"}},
    {R"(\p{Letter}+)", "u", "12ab", 2, {"ab"}},
    {"\xC3\xB6", "", "h\xC3\xA9llo w\xC3\xB6rld", 7, {"\xC3\xB6"}},
};

TEST(JsRegex, ExecMatchesLikeJavaScript) {
  for (const auto& c : kExecCases) {
    auto re = compileOrFail(c.pattern, c.flags);
    if (!re) continue;
    const auto m = re->exec(c.subject);
    const std::string what = "/" + c.pattern + "/" + c.flags + " on " + c.subject;
    // test() has to agree with exec() here as well as on a match. The continue is needed because m
    // holds nothing to read in this case.
    if (c.index < 0) {
      EXPECT_FALSE(m) << what;
      EXPECT_FALSE(re->test(c.subject)) << what;
      continue;
    }
    // An ASSERT rather than an EXPECT, since the lines below dereference m. A failure here ends
    // the whole test, so later rows do not run.
    ASSERT_TRUE(m) << what;
    EXPECT_TRUE(re->test(c.subject)) << what;
    EXPECT_EQ(static_cast<long>(m->index), c.index) << what;
    // Compares the length too, so a trailing group that did not take part must still be present as
    // kUnset.
    EXPECT_EQ(m->groups, c.groups) << what;
  }
}

TEST(JsRegex, NamedGroupsInPatternOrder) {
  // node: /(?<year>\d{4})-(?<month>\d{2})(-(?<day>\d\d))?/.exec("on 2024-03 ok")
  //   -> index 3, ["2024-03", "2024", "03", undefined, undefined], groups {year, month, day: undefined}
  auto re = compileOrFail(R"((?<year>\d{4})-(?<month>\d{2})(-(?<day>\d\d))?)", "");
  const auto m = re->exec("on 2024-03 ok");
  ASSERT_TRUE(m);
  EXPECT_EQ(m->index, 3u);
  // Five entries: the whole match, year, month, the unnamed group around "-day", and day. The
  // optional tail finds a space after "03", so the last two stay unset.
  EXPECT_EQ(m->groups, (Groups{"2024-03", "2024", "03", kUnset, kUnset}));
  using Named = std::vector<std::pair<std::string, std::optional<std::string>>>;
  // The unnamed group is left out, but the unset day keeps its entry. Because this is a vector of
  // pairs, the order of the names is checked as well.
  EXPECT_EQ(m->named, (Named{{"year", "2024"}, {"month", "03"}, {"day", kUnset}}));

  // node: /(?<q>['"]).*?\k<q>/.exec(`say "hi" now`) -> index 4, ['"hi"', '"']
  auto quote = compileOrFail(R"((?<q>['"]).*?\k<q>)", "");
  const auto q = quote->exec(R"(say "hi" now)");
  ASSERT_TRUE(q);
  EXPECT_EQ(q->index, 4u);
  EXPECT_EQ(q->groups, (Groups{R"("hi")", R"(")"}));
  EXPECT_EQ(q->named, (Named{{"q", R"(")"}}));
}

TEST(JsRegex, ExecFromIndexAndSticky) {
  auto re = compileOrFail("a", "");
  // node: r = /a/g; r.lastIndex = 2; r.exec("abca").index -> 3
  EXPECT_EQ(re->exec("abca", 2)->index, 3u);
  // A start index beyond the end of the four-unit subject gives no match rather than an error.
  EXPECT_FALSE(re->exec("abca", 5));
  auto sticky = compileOrFail("a", "y");
  // node: /a/y.test("ba") -> false; r = /a/y; r.lastIndex = 1; r.exec("ba").index -> 1
  EXPECT_FALSE(sticky->test("ba"));
  // Sticky matches must begin exactly at the start index: 'b' at 0 fails although an 'a' follows,
  // while starting at 1 succeeds.
  EXPECT_EQ(sticky->exec("ba", 1)->index, 1u);
}

// The expected text is the whole subject after replacement. Two-digit references depend on how
// many groups exist: with one group "$10" reads as $1 followed by "0", giving "ab0c", while with
// eleven groups "$11" is the eleventh and "$011" is $01 followed by "1".
struct ReplaceCase {
  std::string subject, pattern, flags, replacement, expected;
};

// node: subject.replace(new RegExp(pattern, flags), replacement)
const ReplaceCase kReplaceCases[] = {
    {"John Smith", R"((\w+)\s(\w+))", "", "$2, $1", "Smith, John"},
    {"abc", "b", "", "[$&]", "a[b]c"},
    {"abc", "b", "", "[$`]", "a[a]c"},
    {"abc", "b", "", "[$']", "a[c]c"},
    {"abc", "b", "", "$$", "a$c"},
    {"abc", "(b)", "", "$0", "a$0c"},
    {"abc", "(b)", "", "$01", "abc"},
    {"abc", "(b)", "", "$10", "ab0c"},
    {"abc", "(b)", "", "$2", "a$2c"},
    {"abc", "b", "", "$1", "a$1c"},
    {"abc", "(b)", "", "$00", "a$00c"},
    {"abc", "b", "", "$", "a$c"},
    {"abc", "b", "", "$x", "a$xc"},
    {"abcdefghijk", "(a)(b)(c)(d)(e)(f)(g)(h)(i)(j)(k)", "", "$11-$10-$1-$011", "k-j-a-a1"},
    {"2024-03", R"((?<y>\d+)-(?<m>\d+))", "", "$<m>/$<y>", "03/2024"},
    {"2024-03", R"((?<y>\d+)-(?<m>\d+))", "", "[$<x>]", "[]"},
    {"2024-03", R"((?<y>\d+)-(?<m>\d+))", "", "[$<y]", "[$<y]"},
    {"2024-03", R"((\d+)-(\d+))", "", "[$<y>]", "[$<y>]"},
    {"abc", "(?<first>a)", "g", "$<first>$<first>", "aabc"},
    {"ac", "a(b)?c", "", "[$1]", "[]"},
    {"a.b.c", R"(\.)", "g", "-", "a-b-c"},
    {"a.b.c", R"(\.)", "", "-", "a-b.c"},
    {"aaa", "a*?", "g", "-", "-a-a-a-"},
    {"xyz", "$", "g", "!", "xyz!"},
    {"Total TOTAL total", "total", "gi", "x", "x x x"},
    {"h\xC3\xA9llo w\xC3\xB6rld", "\xC3\xB6", "g", "[$`]", "h\xC3\xA9llo w[h\xC3\xA9llo w]rld"},
    {"a\xF0\x9F\x98\x80"
     "b",
     "(?:)", "gu", "-", "-a-\xF0\x9F\x98\x80-b-"},
    {"aab", "a", "gy", "x", "xxb"},
    {"baa", "a", "gy", "x", "baa"},
    {"line1\nline2", "^", "gm", "> ", "> line1\n> line2"},
    {"x", "y", "g", "z", "x"},
};

TEST(JsRegex, ReplaceUnderstandsEveryToken) {
  for (const auto& c : kReplaceCases) {
    auto re = compileOrFail(c.pattern, c.flags);
    if (!re) continue;
    EXPECT_EQ(re->replace(c.subject, c.replacement), c.expected)
        << c.subject << " /" << c.pattern << "/" << c.flags << " -> " << c.replacement;
  }
}

TEST(JsRegex, ExecAllAdvancesPastEmptyMatches) {
  // node: [...subject.matchAll(new RegExp(pattern, flags))].map(m => [m.index, m[0]])
  const struct {
    std::string subject, pattern, flags;
    // Start index and matched text, in order. For a* on "baaac", the empty match at 0 forces a
    // step to 1, "aaa" ends at 4, an empty match is found there, and another step reaches the end
    // at 5. With the u flag the step crosses a whole surrogate pair, hence 1 to 3 around the
    // emoji.
    std::vector<std::pair<size_t, std::string>> matches;
  } cases[] = {
      {"baaac", "a*", "g", {{0, ""}, {1, "aaa"}, {4, ""}, {5, ""}}},
      {"a\xF0\x9F\x98\x80"
       "b",
       "(?:)",
       "gu",
       {{0, ""}, {1, ""}, {3, ""}, {4, ""}}},
      {"aab", "a", "gy", {{0, "a"}, {1, "a"}}},
      {"baa", "a", "gy", {}},
      {"one two  three", R"(\w+)", "g", {{0, "one"}, {4, "two"}, {9, "three"}}},
      {"\xF0\x9F\x98\x80x\xF0\x9F\x98\x80",
       "x|\xF0\x9F\x98\x80",
       "gu",
       {{0, "\xF0\x9F\x98\x80"}, {2, "x"}, {3, "\xF0\x9F\x98\x80"}}},
  };
  for (const auto& c : cases) {
    auto re = compileOrFail(c.pattern, c.flags);
    if (!re) continue;
    std::vector<std::pair<size_t, std::string>> got;
    for (const auto& m : re->execAll(c.subject)) got.emplace_back(m.index, *m.groups[0]);
    EXPECT_EQ(got, c.matches) << c.subject << " /" << c.pattern << "/" << c.flags;
  }
  auto re = compileOrFail("a", "g");
  // The second argument caps the number of matches and is not a start index, as it is for exec:
  // starting at 3 would leave two matches, not three.
  EXPECT_EQ(re->execAll("aaaaa", 3).size(), 3u);
}

// Some rows are errors because of the u flag alone: "{" is rejected with it, while the exec table
// expects "a{" without it to match literally. The rows with flags "x" and "gg" have a valid
// pattern and fail on the flags.
TEST(JsRegex, InvalidPatternsAndFlagsAreRejected) {
  // node: new RegExp(pattern, flags) throws SyntaxError for each
  const struct {
    std::string pattern, flags;
  } cases[] = {
      {"a(", ""},
      {"a)", ""},
      {"[a", ""},
      {"a**", ""},
      {"a*+", ""},
      {"a{2}{3}", ""},
      {"(?i)a", ""},
      {"(?>a)", ""},
      {"[z-a]", ""},
      {"\\", ""},
      {"a", "x"},
      {"a", "gg"},
      {"\\u{110000}", "u"},
      {"\\q", "u"},
      {"{", "u"},
      {"(?<1a>x)", ""},
      {"\\k<n>(?<m>x)", ""},
  };
  for (const auto& c : cases) {
    // Declared inside the loop so that a message from an earlier row cannot satisfy the check that
    // this row set one.
    std::string error;
    EXPECT_FALSE(JsRegex::compile(c.pattern, c.flags, &error)) << "/" << c.pattern << "/" << c.flags;
    EXPECT_FALSE(error.empty());
  }
  std::string error;
  JsRegex::compile("a(", "", &error);
  // Searching backwards from position 0 can succeed at 0 alone, which makes this a prefix test.
  // The detail after the prefix is left open.
  EXPECT_EQ(error.rfind("Invalid regular expression: /a(/: ", 0), 0u) << error;
}

TEST(JsRegex, CatastrophicPatternStopsAtTheLimit) {
  auto re = compileOrFail("(a+)+$", "");
  // The final "b" rules out a match, but a backtracking matcher would first try the ways to split
  // 40 a's between the nested repeats, 2^39 for the full run alone.
  const std::string subject = std::string(40, 'a') + "b";
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(re->test(subject));
  // A false result alone cannot tell "no match" from "gave up", so callers need this flag to
  // distinguish them.
  EXPECT_TRUE(re->limitHit());
  EXPECT_FALSE(re->exec(subject));
  EXPECT_TRUE(re->limitHit());
  // When the limit stops a replace, the subject comes back unchanged.
  EXPECT_EQ(re->replace(subject, "x"), subject);
  EXPECT_TRUE(re->limitHit());
  // A generous bound: the point is that it returns at all (unbounded, this would run for days).
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
  // The flag clears on the next operation that finishes normally.
  EXPECT_TRUE(re->test("aaa"));
  // Hitting the limit does not spoil the compiled object: the same one matches "aaa" straight
  // afterwards.
  EXPECT_FALSE(re->limitHit());
}

}  // namespace
}  // namespace vg
