/*
 * Runs one set of samples through applyVolume at several percentages, the ends and beyond them
 * included, and compares the results exactly.
 */
#include "player/volume.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quavrix {
namespace {

TEST(VolumeTest, ScalesEverySampleToThePercentRounded) {
  struct Case {
    int percent;
    std::vector<std::int16_t> expected;  // of the samples below
  };
  const std::vector<std::int16_t> kSamples = {0, 1, -1, 5, -5, 1000, -1000, 32767, -32768};
  // At 50 % the scale is 32768, so 5 gives (163840 + 32768) >> 16 = 3, and -5 mirrors it to -3.
  const std::vector<Case> kCases = {
      {100, {0, 1, -1, 5, -5, 1000, -1000, 32767, -32768}},
      {50, {0, 1, -1, 3, -3, 500, -500, 16384, -16384}},
      {10, {0, 0, 0, 1, -1, 100, -100, 3277, -3277}},
      {0, {0, 0, 0, 0, 0, 0, 0, 0, 0}},
      // Beyond the range: the nearest end of it.
      {150, {0, 1, -1, 5, -5, 1000, -1000, 32767, -32768}},
      {-10, {0, 0, 0, 0, 0, 0, 0, 0, 0}},
  };
  for (const Case& c : kCases) {
    // A fresh copy for each case, since applyVolume overwrites its input.
    std::vector<std::int16_t> samples = kSamples;
    applyVolume(samples, c.percent);
    EXPECT_EQ(samples, c.expected) << c.percent << " %";
  }
}

}  // namespace
}  // namespace quavrix
