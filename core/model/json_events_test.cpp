/*
 * Checks readJsonEvents against Json::sax_parse by running both on one text with the same kind of
 * handler and comparing what each delivers. A Recorder turns the callbacks into a list of strings,
 * and reference, fast and inPieces each pair that list with the reader's verdict in a Reading.
 * Fixed samples cover accepted and refused texts, a handler that stops early has its own test, and
 * a seeded generator adds random documents that are then damaged. Events are compared for accepted
 * texts; for refused ones the verdict alone has to match.
 */
#include "core/model/json_events.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "core/support/json.h"

namespace vg::detail {
namespace {

// Writes every event down, numbers with their kind and exact bits.
struct Recorder {
  using number_integer_t = Json::number_integer_t;
  using number_unsigned_t = Json::number_unsigned_t;
  using number_float_t = Json::number_float_t;
  using string_t = Json::string_t;
  using binary_t = Json::binary_t;

  std::vector<std::string> events;
  bool add(std::string e) {
    events.push_back(std::move(e));
    return true;
  }
  bool null() { return add("null"); }
  bool boolean(bool v) { return add(v ? "true" : "false"); }
  // The prefix keeps equal values of different kinds apart: the reference reports 0 as unsigned,
  // giving "u0", but -0 as signed, giving "i0".
  bool number_integer(number_integer_t v) { return add("i" + std::to_string(v)); }
  bool number_unsigned(number_unsigned_t v) { return add("u" + std::to_string(v)); }
  bool number_float(number_float_t v, const string_t&) {
    char text[64];
    // Hexadecimal output loses no bits and keeps the sign of -0.0, so a result off by one rounding
    // step shows up as a different event.
    std::snprintf(text, sizeof text, "f%a", v);
    return add(text);
  }
  bool string(string_t& v) { return add("s" + v); }
  bool binary(binary_t&) { return add("binary"); }
  bool key(string_t& v) { return add("k" + v); }
  // The size argument is dropped, so a difference in the announced element count does not fail a
  // comparison.
  bool start_object(std::size_t) { return add("{"); }
  bool end_object() { return add("}"); }
  bool start_array(std::size_t) { return add("["); }
  bool end_array() { return add("]"); }
  // The reference parser returns this value as its own result, so false is what makes sax_parse
  // report a bad text.
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) { return false; }
};

// When ok is false, events still holds whatever was delivered before the reader stopped.
struct Reading {
  bool ok;
  std::vector<std::string> events;
};

Reading reference(const std::string& text) {
  Recorder r;
  bool ok = Json::sax_parse(text.data(), text.data() + text.size(), &r);
  return {ok, r.events};
}

Reading fast(const std::string& text) {
  Recorder r;
  bool ok = readJsonEvents(text, r);
  return {ok, r.events};
}

// The same text handed over in pieces of the given sizes, in turn.
Reading inPieces(const std::string& text, const std::vector<std::size_t>& sizes) {
  // Sizes are used in rotation and the last piece is cut to fit: 5 bytes with {1, 2} arrive as 1,
  // 2, 1, 1. The list must not be empty, because of the modulo, and needs a nonzero size, or the
  // position would never advance.
  Recorder r;
  std::size_t at = 0, turn = 0;
  bool ok = readJsonEvents(
      [&](std::string& out) {
        // Only false marks the end of the text; a size of 0 appends nothing yet returns true, so
        // the reader has to ask again.
        if (at >= text.size()) return false;
        const std::size_t n = std::min(sizes[turn++ % sizes.size()], text.size() - at);
        out.append(text, at, n);
        at += n;
        return true;
      },
      r);
  return {ok, r.events};
}

TEST(JsonEvents, ReadsWhatTheReferenceReaderReads) {
  const char* texts[] = {
      R"({"a": 1, "b": [true, false, null], "c": {}})",
      R"( [ ] )",
      "\t{\r\n\"x\" :\"y\"\n}\n",
      R"({"cells": {"0,0": {"v": 1}, "0,1": {"v": "t", "f": "A1*2", "s": 3}}})",
      // Integer edges: 64-bit limits, "-0", integers that only fit a double.
      R"([0, -0, 9223372036854775807, 9223372036854775808, -9223372036854775808, -9223372036854775809])",
      R"([18446744073709551615, 18446744073709551616, 1234567890123456789012345])",
      R"([1.5, -0.0, 1e5, 1E+5, 1e-5, 2.5e-320, 1e-400, 0.1, 123456789.123456789e-3, 1.7976931348623157e308])",
      R"(["esc \" \\ \/ \b \f \n \r \t", "\u00e9\u20ac\ud83d\ude00", "\u0000", "é€😀"])",
      R"({"a": 1, "a": 2})",
      "\"\xe0\xa0\x80\xed\x9f\xbf\xf0\x90\x80\x80\xf4\x8f\xbf\xbf\"",
      R"(123)",
      R"("top")",
  };
  for (const char* text : texts) {
    Reading want = reference(text);
    Reading got = fast(text);
    // A sample the reference refuses is a mistake in the list, so the test stops there.
    ASSERT_TRUE(want.ok) << text;
    EXPECT_TRUE(got.ok) << text;
    EXPECT_EQ(got.events, want.events) << text;
    // One-byte pieces put a boundary inside every escape, number, literal and multi-byte
    // character.
    Reading byteByByte = inPieces(text, {1});
    EXPECT_TRUE(byteByByte.ok) << text;
    EXPECT_EQ(byteByByte.events, want.events) << text;
  }
}

TEST(JsonEvents, RefusesWhatTheReferenceReaderRefuses) {
  // Range matters as well as syntax: 1e400 overflows a double and is refused, while 1e-400 in the
  // test above underflows and is accepted.
  const char* texts[] = {
      "", " ", "{", "}", "[1,]", "{\"a\":1,}", "{,}", "[1 2]", "{\"a\" 1}", "{\"a\":}", "{1:2}", "01",
      "-", "-a", "1.", ".5", "1e", "1e+", "+1", "tru", "truex", "nul", "[1]]", "[1] x", "\"abc",
      "\"a\x01\"", "\"\\x\"", "\"\\u12\"", "\"\\ud800\"", "\"\\ud800\\u0041\"", "\"\\udc00\"",
      "\"\xc0\x80\"", "\"\xe0\x80\x80\"", "\"\xed\xa0\x80\"", "\"\xf4\x90\x80\x80\"", "\"\xff\"", "\"\xc3\"",
      "1e400", "-1e400", "[1e309]", "NaN", "Infinity", "{\"a\":1}{}",
  };
  for (const char* text : texts) {
    EXPECT_FALSE(reference(text).ok) << text;
    EXPECT_FALSE(fast(text).ok) << text;
    EXPECT_FALSE(inPieces(text, {1}).ok) << text;
  }
}

// A handler's refusal stops the reading at the same event.
TEST(JsonEvents, StopsWhereTheHandlerRefuses) {
  struct StopAtThird : Recorder {
    // Hides the base method, which is not virtual. With "[" and one null recorded the size is 2,
    // so the second null is refused without being recorded; a later "]" in the list would show
    // that reading went on.
    bool null() { return events.size() < 2 && add("null"); }
  };
  StopAtThird r;
  EXPECT_FALSE(readJsonEvents("[null, null, null, null]", r));
  EXPECT_EQ(r.events, (std::vector<std::string>{"[", "null"}));
}

// Random documents and random damage to them: both readers accept the same texts, with the same events,
// also when the text comes in pieces (empty ones among them).
TEST(JsonEvents, RandomTextsAgreeWithTheReference) {
  std::mt19937 rng(12345);
  // Gives 0 to n-1; n must be positive.
  auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
  const std::vector<std::string> atoms = {"0", "-0", "7", "-12", "3.25", "1e3", "-2.5E-3", "99999999999999999999",
                                          "true", "false", "null", "\"\"", "\"a,b\"", "\"\\u00e9\\n\"",
                                          "\"\xc3\xa9\"", "\"=A1*2+B1\""};
  std::function<std::string(int)> value = [&](int depth) -> std::string {
    // Kind 0 is an atom, 1 an object, 2 an array. From depth 4 on only atoms are made, which ends
    // the recursion with at most four nested containers.
    int kind = depth > 3 ? 0 : pick(3);
    if (kind == 0) return atoms[pick(static_cast<int>(atoms.size()))];
    std::string out = kind == 1 ? "{" : "[";
    int n = pick(4);
    for (int i = 0; i < n; ++i) {
      if (i) out += pick(2) ? "," : " ,\n ";
      // Both key parts come from 0 to 4, so an object can repeat a key, and such duplicates must
      // be reported alike.
      if (kind == 1) out += "\"" + std::to_string(pick(5)) + "," + std::to_string(pick(5)) + "\": ";
      out += value(depth + 1);
    }
    return out + (kind == 1 ? "}" : "]");
  };
  const std::string damage = "{}[]\",:\\-.e0 \x01\xc3";
  for (int round = 0; round < 3000; ++round) {
    std::string text = value(0);
    Reading want = reference(text);
    Reading got = fast(text);
    ASSERT_TRUE(want.ok) << text;
    ASSERT_TRUE(got.ok) << text;
    ASSERT_EQ(got.events, want.events) << text;
    // Every third piece is empty; the other two sizes are at least 1, so the text always advances.
    const std::vector<std::size_t> sizes = {1 + rng() % 4, 1 + rng() % 13, 0};
    Reading pieces = inPieces(text, sizes);
    ASSERT_TRUE(pieces.ok) << text;
    ASSERT_EQ(pieces.events, want.events) << text;
    // One to three edits. The empty check protects the modulo below, since erasing can use up a
    // short text.
    for (int d = 1 + pick(3); d > 0 && !text.empty(); --d) {
      std::size_t at = rng() % text.size();
      switch (pick(3)) {
        case 0:
          text.erase(at, 1);
          break;
        case 1:
          text.insert(at, 1, damage[rng() % damage.size()]);
          break;
        default:
          text[at] = damage[rng() % damage.size()];
      }
    }
    want = reference(text);
    got = fast(text);
    // Damage may leave valid JSON, such as a 7 replaced by 0, so the check is for agreement and
    // not for refusal.
    ASSERT_EQ(got.ok, want.ok) << text;
    if (got.ok) ASSERT_EQ(got.events, want.events) << text;
    ASSERT_EQ(inPieces(text, {1, 2}).ok, want.ok) << text;
  }
}

}  // namespace
}  // namespace vg::detail
