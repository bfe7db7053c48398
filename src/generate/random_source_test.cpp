/*
 * Pins the generator's fixed start, its step and the way a double becomes its seed. Seeding
 * replaces only the upper 16 bits of the 24-bit state, so the tests look at that seed word and at
 * the surviving low byte separately. Two tests are exhaustive: one tries each hundredth of a day
 * as a seed, the other walks the whole period.
 */
#include "generate/random_source.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <string>
#include <vector>

#include "generate/time_of_day.h"
#include "platform/clock.h"

namespace quavrix {
namespace {

constexpr std::uint32_t kStates = 1U << 24;

// Drops the low byte, which seeding does not touch.
std::uint32_t seedWordOf(const RandomSource& source) {
  return source.state() >> 8;
}

TEST(RandomSourceTest, UnseededSourceGivesTheFixedFirstValues) {
  RandomSource source;
  EXPECT_EQ(source.state(), 327680U);
  EXPECT_EQ(source.advance(), 11837123U);
  EXPECT_EQ(source.advance(), 8949370U);
  // The draws: the states over 2^24.
  EXPECT_FLOAT_EQ(11837123 * 0x1p-24F, 0.7055475F);
  // Both factors are exact floats, as the state is below 2^24.
  EXPECT_FLOAT_EQ(8949370 * 0x1p-24F, 0.5334240F);
}

TEST(RandomSourceTest, SeedWordIsTheXorOfTheTwoTopWordsOfTheDoublePattern) {
  struct Case {
    std::string name;
    double value;
    std::uint32_t highWords;  // bits 63 to 32 of the pattern
    std::uint32_t word;
  };
  // For 0.01F the top words are 0x3F84 and 0x7AE1, whose XOR is 0x4565. The lower 32 bits of the
  // pattern play no part.
  const std::vector<Case> cases = {
      {"midnight", 0.0, 0x00000000, 0x0000},
      {"00:00:00.01 as float", static_cast<double>(0.01F), 0x3F847AE1, 0x4565},
      {"noon", 43200.0, 0x40E51800, 0x58E5},
      {"12:00:00.03 as float", 43200.03125, 0x40E51801, 0x58E4},
      // The quotient taken in double precision, not the program's float.
      {"12:00:00.03 as double", 43200.03, 0x40E51800, 0x58E5},
      {"negative zero", -0.0, 0x80000000, 0x8000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(std::bit_cast<std::uint64_t>(c.value) >> 32, c.highWords);
    RandomSource source;
    source.seed(c.value);
    // The whole state can be compared because the start state's low byte is zero.
    EXPECT_EQ(source.state(), c.word << 8);
  }
}

TEST(RandomSourceTest, SeedingReplacesBits8To23AndKeepsTheLowByte) {
  struct Case {
    std::string name;
    std::uint32_t before;
    double value;
    std::uint32_t after;
  };
  // In the last case the second seed replaces the earlier word 0x58E5 outright and does not mix
  // with it.
  const std::vector<Case> cases = {
      {"start state, noon", RandomSource::kStartState, 43200.0, 0x58E500},
      {"low byte kept, noon", 0x1234AB, 43200.0, 0x58E5AB},
      {"low byte kept, midnight", 0xFFFFFF, 0.0, 0x0000FF},
      {"seeded twice", 0x58E57A, static_cast<double>(0.01F), 0x45657A},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RandomSource source;
    source.setStateForTesting(c.before);
    source.seed(c.value);
    EXPECT_EQ(source.state(), c.after);
  }
}

TEST(RandomSourceTest, SeedFromTimeOfDayTakesTheWordOfTheFloatValue) {
  struct Case {
    std::string name;
    TimeOfDay time;
    std::uint32_t word;
  };
  // The seed word sees a time near noon in steps of 1/32 second. The float for 12:00:00.03 is
  // 43200.03125, exactly one step up, so the word changes there; .01 and .02 stay below it. Near
  // midnight the steps are 1/16 second, and .94 becomes .9375, the first to reach the last step.
  const std::vector<Case> cases = {
      {"00:00:00.00", {0, 0, 0, 0}, 0x0000},     {"00:00:00.01", {0, 0, 0, 1}, 0x4565},
      {"12:00:00.00", {12, 0, 0, 0}, 0x58E5},    {"12:00:00.01", {12, 0, 0, 1}, 0x58E5},
      {"12:00:00.02", {12, 0, 0, 2}, 0x58E5},    {"12:00:00.03", {12, 0, 0, 3}, 0x58E4},
      {"23:59:59.93", {23, 59, 59, 93}, 0x570B}, {"23:59:59.94", {23, 59, 59, 94}, 0x570A},
      {"23:59:59.95", {23, 59, 59, 95}, 0x570A}, {"23:59:59.96", {23, 59, 59, 96}, 0x570A},
      {"23:59:59.97", {23, 59, 59, 97}, 0x570A}, {"23:59:59.98", {23, 59, 59, 98}, 0x570A},
      {"23:59:59.99", {23, 59, 59, 99}, 0x570A}, {"00:00:49.07", {0, 0, 49, 7}, 0xC8BD},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RandomSource source;
    source.seedFromTimeOfDay(FixedClock(c.time));
    EXPECT_EQ(source.state(), c.word << 8);
  }
}

TEST(RandomSourceTest, EverySeedWordComesFromSomeHundredthOfTheDay) {
  std::vector<int> hundredthsPerWord(1 << 16, 0);
  for (int n = 0; n < 8'640'000; ++n) {
    // Splits the count into clock fields: 4907 gives 0 hours, 0 minutes, 49 seconds and 7
    // hundredths.
    const TimeOfDay time{n / 360'000, n / 6'000 % 60, n / 100 % 60, n % 100};
    RandomSource source;
    source.seed(static_cast<double>(timeOfDaySeconds(time)));
    ++hundredthsPerWord[seedWordOf(source)];
  }
  for (std::uint32_t word = 0; word < (1U << 16); ++word) {
    ASSERT_GT(hundredthsPerWord[word], 0) << "seed word " << word;
  }
  EXPECT_EQ(hundredthsPerWord[0xC8BD], 133);
}

TEST(RandomSourceTest, AdvancesByTheFixedStep) {
  RandomSource source;
  source.seed(0.0);
  // Seeding with 0.0 clears the word, and the low byte was zero already, so the state is 0 and the
  // step yields the increment alone.
  EXPECT_EQ(source.advance(), 0xC39EC3U);
  source.setStateForTesting(0);
  EXPECT_EQ(source.advance(), 12820163U);
  EXPECT_EQ(source.state(), 0xC39EC3U);
  EXPECT_NEAR(12820163 * 0x1p-24, 0.7641, 1e-4);
  // The step with the product past 32 bits: 0xFD43FD * 0xFFFFFF + 0xC39EC3.
  source.setStateForTesting(0xFFFFFF);
  // 0xFFFFFF is -1 modulo 2^24, so the product amounts to minus the multiplier. The unsigned
  // difference wraps, and the mask brings it to 0xC65AC6.
  EXPECT_EQ(source.advance(), (0xC39EC3U - 0xFD43FDU) & 0xFFFFFFU);
}

TEST(RandomSourceTest, LowByteRunsThroughTheSameSequenceForEverySeedWord) {
  const std::vector<std::uint32_t> lowBytes = {0xC3, 0x7A, 0x55, 0xC4};
  for (const double value : {0.0, static_cast<double>(0.01F), 43200.0, 86399.9921875}) {
    SCOPED_TRACE(value);
    RandomSource source;
    source.seed(value);
    // The low byte of a step depends only on the low byte before it: 0 gives 0xC3, and 0xC3 * 0xFD
    // + 0xC3 ends in 0x7A.
    for (const std::uint32_t expected : lowBytes) EXPECT_EQ(source.advance() & 0xFF, expected);
  }
}

// An odd increment and a multiplier that is 1 modulo 4 give the full period; changing either
// constant can break this.
TEST(RandomSourceTest, FullPeriodVisitsEveryStateOnce) {
  std::vector<bool> seen(kStates, false);
  RandomSource source;
  for (std::uint32_t draw = 0; draw < kStates; ++draw) {
    const std::uint32_t state = source.advance();
    ASSERT_EQ(source.state(), state);
    // Has to come before the lookup, which does not check its index.
    ASSERT_LT(state, kStates);
    ASSERT_FALSE(seen[state]) << "state " << state << " again at draw " << draw;
    seen[state] = true;
  }
  EXPECT_EQ(source.state(), RandomSource::kStartState);
}

}  // namespace
}  // namespace quavrix
