#include "host/api_switch.h"

#include <gtest/gtest.h>

#include <string>

namespace vg {
namespace {

TEST(ApiSwitch, AcceptsOnlyTheFourValuesAfterTrimmingAndAsciiLowerCase) {
  struct Case {
    std::optional<std::string> raw;
    bool on;
  };
  const Case cases[] = {
      {"1", true},
      {"on", true},
      {"On", true},
      {"yes", true},
      {"true", true},
      {" TRUE\t", true},
      {"\u00A0yes\u00A0", true},  // no-break space
      {"\u3000on\u3000", true},   // ideographic space
      {"\u2028\u205F1\u0085\u1680", true},
      {"\r\n\v\f true \u202F", true},
      {std::nullopt, false},
      {"", false},
      {"0", false},
      {"false", false},
      {"enabled", false},
      {"y", false},
      {"1 1", false},
      {"\uFF11", false},      // full-width digit one
      {"\u200Btrue", false},  // zero-width space is not white space
      {"TRU\u0130", false},   // only ASCII letters are lower-cased
      {"\xff", false},        // not UTF-8
      {"tr\xc3ue", false},
      {"true\xed\xa0\x80", false},  // encoded surrogate
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.raw ? *c.raw : "<absent>");
    EXPECT_EQ(isApiSwitchOn(c.raw ? std::optional<std::string_view>(*c.raw) : std::nullopt), c.on);
  }
}

}  // namespace
}  // namespace vg
