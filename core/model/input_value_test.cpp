/*
 * Compares parseInputValue with tables of typed texts and the cell values they become; a text that
 * fits no form comes back trimmed, as text. Date results depend on the process's time zone, so
 * those tests run in a fixture that sets TZ, drops the cached zone after each change and puts the
 * old setting back.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <optional>
#include <string>

#include "core/model/number_format.h"
#include "core/support/local_time.h"

namespace vg {
namespace {

struct InputCase {
  const char* text;
  CellValue expected;
};

// "1,23" stays text because a comma must be followed by exactly three digits, and "1,000%" because
// a percentage takes a plain number without commas. "$(5" is -5 because after "$" the closing
// parenthesis is optional.
TEST(ParseInputValue, NumbersBooleansAndText) {
  const InputCase cases[] = {
      {"", CellValue{}},
      {"   ", CellValue{}},
      {" 42 ", 42.0},
      {"-3.5", -3.5},
      {"007", 7.0},
      {"1,234.5", 1234.5},
      {"-1,234,567.25", -1234567.25},
      {"1,23", "1,23"},
      {"1234,567", "1234,567"},
      {"12.5%", 0.125},
      {"1.1%", 1.1 / 100},  // divided, not multiplied by 0.01
      {"-50%", -0.5},
      {"1,000%", "1,000%"},
      {"$1,234.50", 1234.5},
      {"$-5", -5.0},
      {"$5 off", 5.0},
      {"$5e3", 5000.0},  // the leading decimal number, exponent included
      {"(1,234)", -1234.0},
      {"(1.5)", -1.5},
      {"$(12.50)", -12.5},
      {"$(5", -5.0},
      {"-$5", "-$5"},
      {".5", ".5"},
      {"+5", "+5"},
      {"1e3", "1e3"},
      {"5.", "5."},
      {"1 000", "1 000"},
      {"true", true},
      {"FALSE", false},
      {"True ", true},
      {"truex", "truex"},
      {"  hello  ", "hello"},
      {"#N/A", "#N/A"},
      {"=1+2", "=1+2"},
      {"١٢٣", "١٢٣"},  // only ASCII digits make numbers
  };
  for (const auto& c : cases) EXPECT_EQ(parseInputValue(c.text), c.expected) << "[" << c.text << "]";
}

TEST(ParseInputValue, ResultKinds) {
  EXPECT_TRUE(parseInputValue("-0").isNumber());
  // -0.0 equals 0.0, so only the sign bit shows that the minus was kept.
  EXPECT_TRUE(std::signbit(parseInputValue("-0").number()));
  EXPECT_TRUE(std::isinf(parseInputValue(std::string(400, '9')).number()));
  EXPECT_TRUE(parseInputValue("(0)").isNumber());
}

class InputDates : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* old = std::getenv("TZ");
    // Copied because a later setenv may invalidate the pointer from getenv.
    if (old) saved_ = old;
  }
  void TearDown() override {
    if (saved_) {
      setenv("TZ", saved_->c_str(), 1);
    } else {
      unsetenv("TZ");
    }
    localtime::resetTimeZoneCache();
  }
  void useZone(const char* zone) {
    setenv("TZ", zone, 1);
    localtime::resetTimeZoneCache();
  }

 private:
  std::optional<std::string> saved_;
};

// Node, TZ=UTC:
//   new Date(2024,0,15).getTime() 1705276800000; new Date(2024,2,1).getTime() 1709251200000
//   new Date(1975,5,30).getTime() 173318400000;  new Date(1924,0,15).getTime() -1450483200000
//   new Date(100,0,1).getTime() -59011459200000
// TZ=America/New_York: new Date(2024,0,15).getTime() 1705294800000
TEST_F(InputDates, LocalMidnight) {
  useZone("UTC");
  // Two-digit years below 50 fall in the 2000s and the others in the 1900s, so 24 gives 2024 and
  // 75 gives 1975. Days up to 31 pass for every month, which lets 2/30 roll over.
  const InputCase cases[] = {
      {"1/15/2024", 1705276800000.0}, {"01/15/24", 1705276800000.0},    {"2024-01-15", 1705276800000.0},
      {"2/30/2024", 1709251200000.0},                                    // carries into March
      {"6/30/75", 173318400000.0},    {"0024-01-15", -1450483200000.0},  // as DATE reads year 24: 1924
      {"1/1/100", -59011459200000.0}, {"13/01/2024", "13/01/2024"},     {"1/32/2024", "1/32/2024"},
      {"0/10/2024", "0/10/2024"},     {"2024-1-5", "2024-1-5"},         {"2024-13-01", "2024-13-01"},
      {"1/15/2", "1/15/2"},           {"1/15/20245", "1/15/20245"},     {"123/1/2024", "123/1/2024"},
  };
  for (const auto& c : cases) EXPECT_EQ(parseInputValue(c.text), c.expected) << "[" << c.text << "]";

  useZone("America/New_York");
  // 18,000,000 ms after the UTC result, the zone's five hours in January; the yyyy-mm-dd form is
  // local midnight too.
  EXPECT_EQ(parseInputValue("1/15/2024"), CellValue(1705294800000.0));
  EXPECT_EQ(parseInputValue("2024-01-15"), CellValue(1705294800000.0));
}

}  // namespace
}  // namespace vg
