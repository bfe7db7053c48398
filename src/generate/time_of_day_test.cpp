/*
 * Checks that a time of day becomes the float nearest to its hundredths divided by 100, first on
 * chosen times by bit pattern and then on each hundredth of a day. The seed is taken from the bits
 * of this value, so an error of one float step could change a whole run.
 */
#include "generate/time_of_day.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/clock.h"

namespace quavrix {
namespace {

TEST(TimeOfDayTest, SecondsSinceMidnightAsTheNearestFloat) {
  struct Case {
    std::string name;
    TimeOfDay time;
    std::uint32_t floatPattern;
  };
  // From 65536 on, floats lie 1/128 apart, so 18:12:16.01 becomes 65536.0078125.
  const std::vector<Case> cases = {
      {"00:00:00.00 is 0", {0, 0, 0, 0}, std::bit_cast<std::uint32_t>(0.0F)},
      // 0.0099999998, the float nearest to 0.01.
      {"00:00:00.01", {0, 0, 0, 1}, 0x3C23D70A},
      {"00:00:01.00", {0, 0, 1, 0}, std::bit_cast<std::uint32_t>(1.0F)},
      {"12:00:00.00 is 43200", {12, 0, 0, 0}, std::bit_cast<std::uint32_t>(43200.0F)},
      {"12:00:00.03 is 43200.03125", {12, 0, 0, 3}, std::bit_cast<std::uint32_t>(43200.03125F)},
      {"18:12:16.00 is 65536", {18, 12, 16, 0}, std::bit_cast<std::uint32_t>(65536.0F)},
      {"18:12:16.01 is 65536.0078125",
       {18, 12, 16, 1},
       std::bit_cast<std::uint32_t>(65536.0078125F)},
      {"23:59:59.99 is 86399.9921875",
       {23, 59, 59, 99},
       std::bit_cast<std::uint32_t>(86399.9921875F)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Patterns are compared, not values, so that even a zero of the wrong sign would fail.
    EXPECT_EQ(std::bit_cast<std::uint32_t>(timeOfDaySeconds(c.time)), c.floatPattern);
    EXPECT_EQ(std::bit_cast<std::uint32_t>(timeOfDaySeconds(FixedClock(c.time))), c.floatPattern);
  }
  EXPECT_FLOAT_EQ(timeOfDaySeconds(TimeOfDay{0, 0, 0, 1}), 0.0099999998F);
  EXPECT_EQ(std::bit_cast<std::uint64_t>(static_cast<double>(timeOfDaySeconds({0, 0, 0, 1}))) >> 32,
            0x3F847AE1U);
}

// Exact: 100 times a float of the day needs at most 31 significant bits, so
// the distances below are computed without rounding.
double distanceToHundredths(float value, int hundredths) {
  return std::fabs(static_cast<double>(value) * 100.0 - hundredths);
}

TEST(TimeOfDayTest, EveryHundredthOfTheDayGivesTheFloatNearestToIt) {
  for (int n = 0; n < 8'640'000; ++n) {
    const TimeOfDay time{n / 360'000, n / 6'000 % 60, n / 100 % 60, n % 100};
    const float value = timeOfDaySeconds(time);
    const double distance = distanceToHundredths(value, n);
    // Aims below zero so that midnight, whose value is 0, has a lower neighbour too.
    const double below = distanceToHundredths(std::nextafter(value, -1.0F), n);
    const double above = distanceToHundredths(std::nextafter(value, 1e6F), n);
    // Strict on both sides: a tie between two floats would fail, so the nearest one is unique for
    // each hundredth.
    ASSERT_TRUE(distance < below && distance < above) << "hundredth " << n;
  }
}

}  // namespace
}  // namespace quavrix
