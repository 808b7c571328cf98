#include "core/support/clock.h"

#include <gtest/gtest.h>

namespace vg {

TEST(Clock, SystemClockIsAfter2020AndRandomInUnitInterval) {
  auto clock = makeSystemClock();
  EXPECT_GT(clock->nowMs(), 1577836800000.0);
  auto random = makeSystemRandom();
  for (int i = 0; i < 1000; ++i) {
    double v = random->next();
    ASSERT_GE(v, 0.0);
    ASSERT_LT(v, 1.0);
  }
}

TEST(Clock, FakeClockAdvances) {
  FakeClock clock(1000);
  clock.advance(2000);
  EXPECT_EQ(clock.nowMs(), 3000);
}

}  // namespace vg
