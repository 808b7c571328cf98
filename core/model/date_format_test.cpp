#include "core/model/date_format.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <limits>
#include <optional>
#include <string>

#include "core/model/number_format.h"
#include "core/support/local_time.h"

namespace vg {
namespace {

// Runs a test under a fixed TZ and puts the previous zone back afterwards.
class ZoneTest : public ::testing::Test {
 protected:
  void useZone(const char* zone) {
    if (!saved_) {
      const char* old = std::getenv("TZ");
      saved_ = old ? std::optional<std::string>(old) : std::optional<std::string>(std::string{});
      hadZone_ = old != nullptr;
    }
    setenv("TZ", zone, 1);
    localtime::resetTimeZoneCache();
  }
  void TearDown() override {
    if (saved_) {
      if (hadZone_) {
        setenv("TZ", saved_->c_str(), 1);
      } else {
        unsetenv("TZ");
      }
      localtime::resetTimeZoneCache();
    }
  }

 private:
  std::optional<std::string> saved_;
  bool hadZone_ = false;
};

struct DateCase {
  const char* code;
  double value;
  const char* expected;
};

void expectDates(const std::vector<DateCase>& cases) {
  for (const auto& c : cases) {
    EXPECT_EQ(formatValue(c.value, c.code), c.expected) << "code [" << c.code << "] value " << c.value;
  }
}

// Node under TZ=UTC:
//   new Date(2024,0,15).getTime()        1705276800000
//   new Date(2024,0,15,14,5).getTime()   1705327500000
//   new Date(2024,0,15,0,7,9).getTime()  1705277229000
//   new Date(2024,6,4,9,3,7).getTime()   1720083787000
constexpr double kJan15 = 1705276800000;
constexpr double kJan15At1405 = 1705327500000;
constexpr double kJan15At000709 = 1705277229000;
constexpr double kJul4At090307 = 1720083787000;

TEST_F(ZoneTest, TokensInUtc) {
  useZone("UTC");
  expectDates({
      {"mm/dd/yyyy", kJan15, "01/15/2024"},
      {"mmmm d, yyyy", kJan15, "January 15, 2024"},
      {"h:mm AM/PM", kJan15At1405, "2:05 PM"},
      {"mm/dd/yyyy hh:mm", kJan15At1405, "01/15/2024 14:05"},
      {"hh:mm:ss", kJan15At1405, "14:05:00"},
      {"h:mm am/pm", kJan15, "12:00 AM"},  // midnight is 12 AM
      {"h AM/PM", kJan15 + 12 * 3600000.0, "12 PM"},
      {"hh AM/PM", kJan15 + 9 * 3600000.0, "09 AM"},
      {"yy-m-d", kJul4At090307, "24-7-4"},
      {"YYYY MMM DD", kJul4At090307, "2024 Jul 04"},  // "MMM" is the short month in any case
      {"dddd, mmmm dd", kJul4At090307, "Thursday, July 04"},
      {"ddd d/m", kJul4At090307, "Thu 4/7"},
      {"h:m:s", kJul4At090307, "9:3:7"},
      {"MM", kJul4At090307, "03"},  // upper-case MM is always minutes
      {"mm", kJul4At090307, "07"},  // alone it is the month
      {"hh:mm", kJul4At090307, "09:03"},
      {"h : mm", kJul4At090307, "9 : 03"},
      {"h mm", kJul4At090307, "9 03"},
      {"HH:MM", kJul4At090307, "09:03"},
      {"\"Date:\" yyyy", kJan15, "Date: 2024"},
      {"yyyy\\y", kJan15, "2024y"},
      {"[Red]mm/dd/yyyy", kJan15, "01/15/2024"},
      {"mm/dd/yyyy;@", kJan15, "01/15/2024"},
      {"0 units", 12345, "0 unit12"},                        // a date code because of the unquoted s
      {"hh:mm:ss.000", kJan15At1405 + 999, "14:05:00.000"},  // milliseconds are not shown
      {"hh:mm:ss", 0.75, "00:00:00"},  // a day fraction is a moment just after 1970-01-01
      {"yyyy", -1, "1969"},
  });
}

TEST_F(ZoneTest, MinutesBeforeSeconds) {
  useZone("UTC");
  expectDates({
      {"mm:ss", kJan15At000709, "07:09"},
      {"m:ss", kJan15At000709, "7:09"},
      {"mm : ss", kJan15At000709, "07 : 09"},
      {"mmss", kJan15At000709, "0709"},
      {"mm:SS", kJan15At000709, "07:09"},
      {"[mm]:ss", kJan15At000709, "[01]:09"},  // "]" stands between: the month
      {"mm/ss", kJan15At000709, "01/09"},      // only spaces and ":" may stand between
      {"mm/dd", kJan15At000709, "01/15"},
  });
}

TEST_F(ZoneTest, InvalidTimesShowValueError) {
  useZone("UTC");
  expectDates({
      {"mm/dd/yyyy", std::numeric_limits<double>::quiet_NaN(), "#VALUE!"},
      {"mm/dd/yyyy", std::numeric_limits<double>::infinity(), "#VALUE!"},
      {"mm/dd/yyyy", 8.64e15 + 1, "#VALUE!"},
      {"yyyy", 8.64e15, "275760"},
      {"yyyy", -8.64e15, "-271821"},
      {"yy", -8.64e15, "21"},
  });
}

// Node under TZ=America/New_York:
//   new Date(2024,0,15).getTime()          1705294800000   (EST)
//   new Date(2024,6,4,9,3,7).getTime()     1720098187000   (EDT)
//   new Date(2024,2,10,3,30).getTime()     1710055800000   (the first hour of EDT)
//   new Date(2024,10,3,1,30).getTime()     1730611800000   (first of the two 1:30s)
TEST_F(ZoneTest, DaylightSavingZone) {
  useZone("America/New_York");
  expectDates({
      {"mm/dd/yyyy hh:mm", 1705294800000, "01/15/2024 00:00"},
      {"mm/dd/yyyy hh:mm:ss", 1720098187000, "07/04/2024 09:03:07"},
      {"hh:mm", 1710055800000, "03:30"},
      {"hh:mm", 1710055800000 - 3600000, "01:30"},  // 2:30 does not exist that night
      {"hh:mm", 1730611800000, "01:30"},
      {"hh:mm", 1730611800000 + 3600000, "01:30"},       // the clock goes back
      {"mm/dd/yyyy hh:mm", kJan15, "01/14/2024 19:00"},  // UTC midnight is the evening before
  });
}

// Node under TZ=America/Sao_Paulo: new Date(2018,10,4).getTime() 1541300400000, shown as
// "Sun Nov 04 2018 01:00:00 GMT-0200": that midnight did not exist.
TEST_F(ZoneTest, MidnightThatDoesNotExist) {
  useZone("America/Sao_Paulo");
  expectDates({
      {"mm/dd/yyyy hh:mm", 1541300400000, "11/04/2018 01:00"},
      {"mm/dd/yyyy hh:mm", 1541300400000 - 1, "11/03/2018 23:59"},
  });
  EXPECT_EQ(parseInputValue("11/4/2018"), CellValue(1541300400000.0));
  EXPECT_EQ(parseInputValue("2018-11-04"), CellValue(1541300400000.0));
}

TEST(DateFormat, ParsedTokens) {
  using K = DateToken::Kind;
  DateCode code = compileDateCode("h:mm AM/PM \"at\" \\x");
  ASSERT_EQ(code.tokens.size(), 6u);
  EXPECT_TRUE(code.twelveHour);
  EXPECT_EQ(code.tokens[0].kind, K::Hour1);
  EXPECT_EQ(code.tokens[1].kind, K::Literal);
  EXPECT_EQ(code.tokens[1].text, ":");
  EXPECT_EQ(code.tokens[2].kind, K::Minute2);
  EXPECT_EQ(code.tokens[3].text, " ");
  EXPECT_EQ(code.tokens[4].kind, K::AmPm);
  EXPECT_EQ(code.tokens[5].text, " at x");
}

}  // namespace
}  // namespace vg
