/*
 * Reads the host's clock once and checks only the range of each field, since the time itself
 * differs from run to run.
 */
#include "platform/clock.h"

#include <gtest/gtest.h>

namespace quavrix {
namespace {

TEST(SystemClockTest, ReadsALocalTimeOfDayInRange) {
  const TimeOfDay time = SystemClock().localTimeOfDay();
  EXPECT_GE(time.hours, 0);
  EXPECT_LE(time.hours, 23);
  EXPECT_GE(time.minutes, 0);
  EXPECT_LE(time.minutes, 59);
  EXPECT_GE(time.seconds, 0);
  EXPECT_LE(time.seconds, 59);
  EXPECT_GE(time.hundredths, 0);
  EXPECT_LE(time.hundredths, 99);
}

}  // namespace
}  // namespace quavrix
