#include "player/speaker.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

namespace quavrix {
namespace {

TEST(SpeakerTest, EveryToneIsTheEnginesTruncatedPitch) {
  // The engine's table: 64 * 2^(octave - 1) * 2^(tone / 12) Hz, truncated,
  // for the 72 tones of octaves 1 to 6; tones 12 to 15 of each octave and
  // anything outside the octaves are silent.
  int tones = 0;
  for (int code = 0; code < 240; ++code) {
    const int octave = code / 16, tone = code % 16;
    SCOPED_TRACE("octave " + std::to_string(octave) + " tone " + std::to_string(tone));
    if (octave < 1 || octave > 6 || tone > 11) {
      EXPECT_EQ(toneHertz(code), 0);
      continue;
    }
    ++tones;
    const long double hertz = 64.0L * std::exp2(static_cast<long double>(octave - 1)) *
                              std::exp2(static_cast<long double>(tone) / 12);
    EXPECT_EQ(toneHertz(code), static_cast<int>(std::floor(hertz)));
  }
  EXPECT_EQ(tones, 72);
}

TEST(SpeakerTest, SoundGivesTheTimerTheClockOverTheFrequency) {
  EXPECT_EQ(timerCount(64), 18643u);
  EXPECT_EQ(timerCount(3866), 308u);
  EXPECT_EQ(timerCount(8000), 149u);
  EXPECT_EQ(timerCount(19), 62799u);
  // Sound refuses what the timer's 16 bits cannot count.
  EXPECT_EQ(timerCount(18), 0u);
  EXPECT_EQ(timerCount(0), 0u);
}

TEST(SpeakerTest, TheTimerDividesItsCountsByWholeNumbers) {
  // 1,193,181 div 64 = 18,643; div 3866 = 308; div 3200 = 372.
  EXPECT_EQ(timerCount(64), 18643u);
  EXPECT_EQ(timerCount(3866), 308u);
  EXPECT_EQ(timerCount(3200), 372u);
}

TEST(SpeakerTest, DrumSteps) {
  EXPECT_EQ(drumSteps(0).size(), 1u);
  EXPECT_EQ(drumSteps(3).size(), 0u);
  EXPECT_EQ(drumSteps(10).size(), 0u);
  for (const int drum : {1, 2, 4, 5, 6, 7, 8, 9}) {
    SCOPED_TRACE(drum);
    EXPECT_EQ(drumSteps(drum).size(), 14u);
  }
  EXPECT_EQ(drumSteps(1)[13], 2400);
  EXPECT_EQ(drumSteps(7)[13], 532);
  EXPECT_EQ(drumSteps(9)[11], 621);
}

TEST(SpeakerTest, TicksStartAtTheRoundedSampleWithoutDrift) {
  // One tick is 65536 counts of a 105/88 MHz timer: 54.925 ms.
  EXPECT_EQ(sampleAtTick(1, 1000), 55u);
  EXPECT_EQ(sampleAtTick(1, 48000), 2636u);  // 2636.42
  EXPECT_EQ(sampleAtTick(0, 48000), 0u);
  for (const int rate : {8000, 11025, 44100, 48000, 96000, 192000}) {
    for (std::uint64_t tick :
         {1ull, 2ull, 3ull, 255ull, 256ull, 12345ull, 987654ull, 1ull << 30, (1ull << 36) + 7}) {
      SCOPED_TRACE(std::to_string(rate) + " Hz, tick " + std::to_string(tick));
      // Exact: the whole numerator in 128 bits.
      __extension__ using Wide = unsigned __int128;
      const Wide numerator = Wide{tick} * static_cast<unsigned>(rate) * 65536u * 88u;
      const auto expected =
          static_cast<std::uint64_t>((2 * numerator + 105000000u) / (2 * Wide{105000000u}));
      EXPECT_EQ(sampleAtTick(tick, rate), expected);
    }
  }
}

TEST(SpeakerTest, SecondsOfTicks) {
  EXPECT_NEAR(secondsOfTicks(1), 0.0549254, 1e-7);
  EXPECT_NEAR(secondsOfTicks(256), 14.0609, 1e-4);
}

}  // namespace
}  // namespace quavrix
