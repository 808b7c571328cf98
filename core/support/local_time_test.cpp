#include "core/support/local_time.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <optional>
#include <string>

namespace vg::localtime {
namespace {

// Runs a test under one TZ value and restores the previous one.
class ZoneGuard {
 public:
  explicit ZoneGuard(const char* tz) {
    const char* old = std::getenv("TZ");
    if (old) saved_ = old;
    setenv("TZ", tz, 1);
    resetTimeZoneCache();
  }
  ~ZoneGuard() {
    if (saved_) {
      setenv("TZ", saved_->c_str(), 1);
    } else {
      unsetenv("TZ");
    }
    resetTimeZoneCache();
  }

 private:
  std::optional<std::string> saved_;
};

struct Expected {
  int year, month, day, hours, minutes, seconds, milliseconds, weekday;
};

void expectFields(const Fields& f, const Expected& e, const std::string& what) {
  EXPECT_EQ(f.year, e.year) << what;
  EXPECT_EQ(f.month, e.month) << what;
  EXPECT_EQ(f.day, e.day) << what;
  EXPECT_EQ(f.hours, e.hours) << what;
  EXPECT_EQ(f.minutes, e.minutes) << what;
  EXPECT_EQ(f.seconds, e.seconds) << what;
  EXPECT_EQ(f.milliseconds, e.milliseconds) << what;
  EXPECT_EQ(f.weekday, e.weekday) << what;
}

struct FromCase {
  double y, m, d, h, mi, s, ms;
  double utc;       // expected under TZ=UTC
  double newYork;   // expected under TZ=America/New_York
  Expected fields;  // read back through toLocal (the same in both zones)
};

// node, for each zone:
//   d = new Date(0); d.setFullYear(y, m, dd); d.setHours(h, mi, s, ms); d.getTime(), d.getFullYear() ...
// (setFullYear keeps years 0..99 as they are; for years >= 100 it equals new Date(y, m, ...)).
const double kNaN = std::nan("");
const FromCase kFromCases[] = {
    {2024, 12, 1, 0, 0, 0, 0, 1735689600000, 1735707600000, {2025, 0, 1, 0, 0, 0, 0, 3}},   // month 13
    {2024, 0, 0, 0, 0, 0, 0, 1703980800000, 1703998800000, {2023, 11, 31, 0, 0, 0, 0, 0}},  // day 0
    {2024, -1, 15, 0, 0, 0, 0, 1702598400000, 1702616400000, {2023, 11, 15, 0, 0, 0, 0, 5}},
    {2024, -13, 1, 0, 0, 0, 0, 1669852800000, 1669870800000, {2022, 11, 1, 0, 0, 0, 0, 4}},
    {2023, 1, 29, 0, 0, 0, 0, 1677628800000, 1677646800000, {2023, 2, 1, 0, 0, 0, 0, 3}},  // no Feb 29
    {2024, 1, 29, 0, 0, 0, 0, 1709164800000, 1709182800000, {2024, 1, 29, 0, 0, 0, 0, 4}},
    {99, 0, 1, 0, 0, 0, 0, -59042995200000, -59042977438000, {99, 0, 1, 0, 0, 0, 0, 4}},  // no 1900 rule
    {0, 0, 1, 0, 0, 0, 0, -62167219200000, -62167201438000, {0, 0, 1, 0, 0, 0, 0, 6}},
    {-1, 11, 31, 0, 0, 0, 0, -62167305600000, -62167287838000, {-1, 11, 31, 0, 0, 0, 0, 5}},
    {1969, 11, 31, 23, 59, 59, 999, -1, 17999999, {1969, 11, 31, 23, 59, 59, 999, 3}},
    {1900, 0, 1, 0, 0, 0, 0, -2208988800000, -2208970800000, {1900, 0, 1, 0, 0, 0, 0, 1}},
    {1600, 1, 29, 0, 0, 0, 0, -11670998400000, -11670980638000, {1600, 1, 29, 0, 0, 0, 0, 2}},
    {2024, 0, 1, 0, 0, 0, -1, 1704067199999, 1704085199999, {2023, 11, 31, 23, 59, 59, 999, 0}},
    {2024, 0, 1.9, 23.7, 0, 0, 0, 1704150000000, 1704168000000, {2024, 0, 1, 23, 0, 0, 0, 1}},  // truncated
    {2024, 0, 1, 25, 61, 61, 1001, 1704160922001, 1704178922001, {2024, 0, 2, 2, 2, 2, 1, 2}},
    {-271821, 3, 20, 0, 0, 0, 0, -8.64e15, -8639999982238000, {-271821, 3, 20, 0, 0, 0, 0, 2}},
};

TEST(LocalTime, FromLocalOverflowsLikeDateUnderUtc) {
  ZoneGuard zone("UTC");
  for (const auto& c : kFromCases) {
    const double t = fromLocal(c.y, c.m, c.d, c.h, c.mi, c.s, c.ms);
    EXPECT_EQ(t, c.utc) << c.y << "-" << c.m << "-" << c.d;
    expectFields(toLocal(t), c.fields, std::to_string(c.utc));
    EXPECT_EQ(fromUtc(c.y, c.m, c.d, c.h, c.mi, c.s, c.ms), c.utc);
    expectFields(toUtc(t), c.fields, std::to_string(c.utc));
  }
}

TEST(LocalTime, FromLocalOverflowsLikeDateInNewYork) {
  ZoneGuard zone("America/New_York");
  for (const auto& c : kFromCases) {
    const double t = fromLocal(c.y, c.m, c.d, c.h, c.mi, c.s, c.ms);
    EXPECT_EQ(t, c.newYork) << c.y << "-" << c.m << "-" << c.d;
    expectFields(toLocal(t), c.fields, std::to_string(c.newYork));
    // Date.UTC does not depend on the zone.
    EXPECT_EQ(fromUtc(c.y, c.m, c.d, c.h, c.mi, c.s, c.ms), c.utc);
  }
}

TEST(LocalTime, DaylightSavingGapAndOverlapInNewYork) {
  ZoneGuard zone("America/New_York");
  // node (TZ=America/New_York): new Date(2024, 2, 10, 2, 30).getTime() -> 1710055800000 (03:30 EDT)
  const double gap = fromLocal(2024, 2, 10, 2, 30);
  EXPECT_EQ(gap, 1710055800000);
  expectFields(toLocal(gap), {2024, 2, 10, 3, 30, 0, 0, 0}, "gap");
  // new Date(2024, 10, 3, 1, 30).getTime() -> 1730611800000 (the first 01:30, EDT);
  // new Date(2024, 10, 3, 0, 90) is the same instant.
  EXPECT_EQ(fromLocal(2024, 10, 3, 1, 30), 1730611800000);
  EXPECT_EQ(fromLocal(2024, 10, 3, 0, 90), 1730611800000);
  // The second 01:30 (EST) an hour later still reads 01:30.
  expectFields(toLocal(1730615400000), {2024, 10, 3, 1, 30, 0, 0, 0}, "overlap, second");

  // node: -new Date(ms).getTimezoneOffset()
  const struct {
    double ms, offset;
  } offsets[] = {
      {0, -300},
      {1710055800000, -240},
      {1730611800000, -240},
      {1730615400000, -300},
      {-62198755200000, -296},  // local mean time, -4:56:02
      {8.64e15, -240},
  };
  for (const auto& o : offsets) EXPECT_EQ(localOffsetMinutes(o.ms), o.offset) << o.ms;
}

TEST(LocalTime, ToLocalReadsInstantsInNewYork) {
  ZoneGuard zone("America/New_York");
  // node (TZ=America/New_York): d = new Date(ms); d.getFullYear(), d.getMonth(), ..., d.getDay()
  const struct {
    double ms;
    Expected fields;
  } cases[] = {
      {0, {1969, 11, 31, 19, 0, 0, 0, 3}},
      {-1, {1969, 11, 31, 18, 59, 59, 999, 3}},
      {1.5, {1969, 11, 31, 19, 0, 0, 1, 3}},
      {-86400001, {1969, 11, 30, 18, 59, 59, 999, 2}},
      {-62198755200000, {-2, 11, 31, 19, 3, 58, 0, 4}},
      {-2208988800000, {1899, 11, 31, 19, 0, 0, 0, 0}},
      {8.64e15, {275760, 8, 12, 20, 0, 0, 0, 5}},
      {-8.64e15, {-271821, 3, 19, 19, 3, 58, 0, 1}},
  };
  for (const auto& c : cases) expectFields(toLocal(c.ms), c.fields, std::to_string(c.ms));
}

TEST(LocalTime, OutOfRangeAndNonFiniteGiveNaN) {
  ZoneGuard zone("America/New_York");
  // node: new Date(275760, 8, 13).getTime() -> NaN in New York (8.64e15 + 4 h), valid in UTC
  EXPECT_TRUE(std::isnan(fromLocal(275760, 8, 13)));
  EXPECT_TRUE(std::isnan(fromLocal(-271821, 3, 19)));
  EXPECT_TRUE(std::isnan(fromLocal(kNaN, 0)));
  EXPECT_TRUE(std::isnan(fromLocal(2024, INFINITY)));
  EXPECT_TRUE(std::isnan(fromLocal(2024, 0, 1, 0, 0, 0, -INFINITY)));
  EXPECT_TRUE(std::isnan(fromLocal(1e300, 0)));
  EXPECT_TRUE(std::isnan(fromUtc(275760, 8, 13, 0, 0, 0, 1)));
  EXPECT_EQ(fromUtc(275760, 8, 13), 8.64e15);
  EXPECT_TRUE(std::isnan(localOffsetMinutes(kNaN)));
  for (double bad : {kNaN, 8.64e15 + 1, -double(INFINITY)}) {
    expectFields(toLocal(bad), {0, 0, 0, 0, 0, 0, 0, 0}, "non-finite");
    expectFields(toUtc(bad), {0, 0, 0, 0, 0, 0, 0, 0}, "non-finite");
  }
}

TEST(LocalTime, ZoneChangesAfterReset) {
  ZoneGuard zone("Europe/Berlin");
  // node (TZ=Europe/Berlin): new Date(2024, 6, 1).getTime() -> 1719784800000 (CEST, +2)
  EXPECT_EQ(fromLocal(2024, 6, 1), 1719784800000);
  {
    ZoneGuard inner("Asia/Kolkata");
    // node (TZ=Asia/Kolkata): new Date(2024, 6, 1).getTime() -> 1719772200000 (+5:30)
    EXPECT_EQ(fromLocal(2024, 6, 1), 1719772200000);
    EXPECT_EQ(localOffsetMinutes(1719772200000), 330);
  }
  EXPECT_EQ(fromLocal(2024, 6, 1), 1719784800000);
}

}  // namespace
}  // namespace vg::localtime
