#include "core/support/utf.h"

#include <gtest/gtest.h>

namespace vg::utf {
namespace {

// "\xF0\x9D\x92\x9C" is U+1D49C (a surrogate pair in UTF-16); "\xEF\xBF\xBD" is U+FFFD.
constexpr const char* kPair = "\xF0\x9D\x92\x9C";

struct SliceCase {
  std::string text;
  long long start, end;
  std::string expected;
};

TEST(Utf, SliceCountsUtf16UnitsAndReplacesCutPairs) {
  // node: s.slice(start, end), converted to UTF-8 with Buffer.from(..., 'utf8')
  const std::string a = std::string("a") + kPair + "b";
  const SliceCase cases[] = {
      {a, 0, 2, "a\xEF\xBF\xBD"},
      {a, 2, 99,
       "\xEF\xBF\xBD"
       "b"},
      {a, 1, 3, kPair},
      {a, -1, 99, "b"},
      {a, -3, -1, kPair},
      {a, 3, 1, ""},
      {"h\xC3\xA9llo", 1, 4, "\xC3\xA9ll"},
      {"h\xC3\xA9llo", -100, 2, "h\xC3\xA9"},
      {"", 0, 5, ""},
      {std::string(kPair) + kPair, 1, 3, "\xEF\xBF\xBD\xEF\xBF\xBD"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(slice16(c.text, c.start, c.end), c.expected) << c.text << " " << c.start << " " << c.end;
  }
  EXPECT_EQ(left16(a, 2), "a\xEF\xBF\xBD");
  EXPECT_EQ(left16(a, 100), a);
  EXPECT_EQ(left16("abcdefghijklmnop", 10), "abcdefghij");
}

TEST(Utf, LengthAndRoundTrip) {
  // node: s.length
  const struct {
    std::string text;
    size_t length;
  } cases[] = {
      {"", 0},
      {"plain ascii text longer than eight", 34},
      {"\xC3\xA9" + std::string(kPair) + "\xC3\x9F", 4},  // "é𝒜ß"
      {std::string(kPair) + kPair, 4},
      {"\xE2\x82\xAC 12", 4},  // "€ 12"
  };
  for (const auto& c : cases) {
    EXPECT_EQ(length16(c.text), c.length) << c.text;
    EXPECT_EQ(toUtf16(c.text).size(), c.length) << c.text;
    EXPECT_EQ(toUtf8(toUtf16(c.text)), c.text);
  }
  EXPECT_EQ(toUtf16(kPair), std::u16string(u"\xD835\xDC9C"));
  EXPECT_EQ(toUtf8(u"a\xD835"), "a\xEF\xBF\xBD");  // lone high surrogate
  EXPECT_EQ(toUtf8(u"\xDC9C"
                   "b"),
            "\xEF\xBF\xBD"
            "b");  // lone low surrogate
}

TEST(Utf, InvalidBytesBecomeOneReplacementPerMaximalSubpart) {
  // node: Buffer.from([0x61,0xE2,0x82,0x62,0xFF,0xF0,0x9F,0x98,0x63,0xC0,0xAF,0xED,0xA0,0x80]).toString()
  //   -> "a\uFFFDb\uFFFD\uFFFDc\uFFFD\uFFFD\uFFFD\uFFFD\uFFFD" (length 11)
  const std::string bad =
      "a\xE2\x82"
      "b\xFF\xF0\x9F\x98"
      "c\xC0\xAF\xED\xA0\x80";
  const std::string r = "\xEF\xBF\xBD";
  EXPECT_EQ(toUtf8(toUtf16(bad)), "a" + r + "b" + r + r + "c" + r + r + r + r + r);
  EXPECT_EQ(length16(bad), 11u);
  EXPECT_FALSE(isValid(bad));
  EXPECT_EQ(toUpper(bad), "A" + r + "B" + r + r + "C" + r + r + r + r + r);

  const struct {
    std::string bytes;
    bool valid;
  } validity[] = {
      {"", true},
      {"ascii only", true},
      {"\xEF\xBF\xBD", true},
      {kPair, true},
      {"\xF4\x8F\xBF\xBF", true},   // U+10FFFF
      {"\xF4\x90\x80\x80", false},  // above U+10FFFF
      {"\xED\xA0\x80", false},      // encoded surrogate
      {"\xC1\xBF", false},          // overlong
      {"\xE0\x80\xAF", false},      // overlong
      {"abc\xE2\x82", false},       // truncated at the end
  };
  for (const auto& v : validity) EXPECT_EQ(isValid(v.bytes), v.valid) << v.bytes;

  size_t pos = 0;
  const std::string mixed =
      "\xE2\x82"
      "A";
  EXPECT_EQ(decodeNext(mixed, pos), U'\uFFFD');
  EXPECT_EQ(pos, 2u);
  EXPECT_EQ(decodeNext(mixed, pos), U'A');
  EXPECT_EQ(pos, 3u);
}

TEST(Utf, FullCaseMappingLikeJavaScript) {
  // node: s.toUpperCase(), s.toLowerCase()
  const struct {
    std::string text, upper, lower;
  } cases[] = {
      {"\xC3\xA9" + std::string(kPair) + "\xC3\x9F", "\xC3\x89" + std::string(kPair) + "SS",
       "\xC3\xA9" + std::string(kPair) + "\xC3\x9F"},  // é𝒜ß -> É𝒜SS
      {"stra\xC3\x9F"
       "e",
       "STRASSE",
       "stra\xC3\x9F"
       "e"},                                                                    // straße
      {"\xC4\xB0stanbul", "\xC4\xB0STANBUL", "i\xCC\x87stanbul"},               // İstanbul -> i̇stanbul
      {"\xCE\x9F\xCE\x94\xCE\x9F\xCE\xA3", "\xCE\x9F\xCE\x94\xCE\x9F\xCE\xA3",  // ΟΔΟΣ -> οδος (final sigma)
       "\xCE\xBF\xCE\xB4\xCE\xBF\xCF\x82"},
      {"\xEF\xAC\x81", "FI", "\xEF\xAC\x81"},  // ﬁ ligature
      {"\xC5\x89", "\xCA\xBCN", "\xC5\x89"},   // ŉ -> ʼN
      {"MiXeD 123 ascii", "MIXED 123 ASCII", "mixed 123 ascii"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(toUpper(c.text), c.upper) << c.text;
    EXPECT_EQ(toLower(c.text), c.lower) << c.text;
  }
}

TEST(Utf, AppendCodePointReplacesInvalidValues) {
  std::string out;
  appendCodePoint(out, U'A');
  appendCodePoint(out, 0x1D49C);
  appendCodePoint(out, 0xD800);
  appendCodePoint(out, 0x110000);
  EXPECT_EQ(out, std::string("A") + kPair + "\xEF\xBF\xBD\xEF\xBF\xBD");
}

}  // namespace
}  // namespace vg::utf
