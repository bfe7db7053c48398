#include "player/speaker.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

namespace quavrix {
namespace {

TEST(SpeakerTest, ToneTableAndSilentSlots) {
  struct Case {
    int code;
    int hertz;
  };
  for (const Case& c : {Case{16, 64}, Case{27, 120}, Case{48, 256}, Case{57, 430}, Case{65, 542},
                        Case{91, 1933}, Case{96, 2048}, Case{107, 3866}, Case{60, 0}, Case{47, 0},
                        Case{15, 0}, Case{108, 0}, Case{0, 0}, Case{112, 0}, Case{239, 0}}) {
    SCOPED_TRACE(c.code);
    EXPECT_EQ(toneHertz(c.code), c.hertz);
  }
}

TEST(SpeakerTest, TheTimerDividesItsCountsByWholeNumbers) {
  // 1,193,181 div 64 = 18,643; div 3866 = 308; div 3200 = 372.
  EXPECT_DOUBLE_EQ(speakerFrequency(64), 1193181.8 / 18643);
  EXPECT_DOUBLE_EQ(speakerFrequency(3866), 1193181.8 / 308);
  EXPECT_DOUBLE_EQ(speakerFrequency(3200), 1193181.8 / 372);
  EXPECT_EQ(speakerFrequency(0), 0);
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
  // One tick is 65536 / 1193181.8 s: 54.925 ms.
  EXPECT_EQ(sampleAtTick(1, 1000), 55u);
  EXPECT_EQ(sampleAtTick(1, 48000), 2636u);  // 2636.42
  EXPECT_EQ(sampleAtTick(0, 48000), 0u);
  for (const int rate : {8000, 11025, 44100, 48000, 96000, 192000}) {
    for (std::uint64_t tick :
         {1ull, 2ull, 3ull, 255ull, 256ull, 12345ull, 987654ull, 1ull << 30, (1ull << 36) + 7}) {
      SCOPED_TRACE(std::to_string(rate) + " Hz, tick " + std::to_string(tick));
      // Exact: the whole numerator in 128 bits.
      __extension__ using Wide = unsigned __int128;
      const Wide numerator = Wide{tick} * static_cast<unsigned>(rate) * 655360u;
      const auto expected =
          static_cast<std::uint64_t>((2 * numerator + 11931818u) / (2 * Wide{11931818u}));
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
