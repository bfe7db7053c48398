/*
 * Supplies the numbers behind the speaker's sound: tone and drum pitches from fixed tables, the
 * timer count for a pitch, and the time at which a tick falls. A pitch in Hz from toneHertz() or
 * drumSteps() is what timerCount() turns into a count. Everything is integer arithmetic except
 * secondsOfTicks(), whose result is a rounded double. The functions keep no state, and the spans
 * returned refer to static tables, so they stay valid.
 */
#include "player/speaker.h"

#include <array>
#include <numeric>

namespace quavrix {
namespace {

// The engine's own values, already truncated from its floating-point table.
constexpr std::array<std::array<std::uint16_t, 12>, 6> kToneHertz = {{
    {64, 67, 71, 76, 80, 85, 90, 95, 101, 107, 114, 120},
    {128, 135, 143, 152, 161, 170, 181, 191, 203, 215, 228, 241},
    {256, 271, 287, 304, 322, 341, 362, 383, 406, 430, 456, 483},
    {512, 542, 574, 608, 645, 683, 724, 767, 812, 861, 912, 966},
    {1024, 1084, 1149, 1217, 1290, 1366, 1448, 1534, 1625, 1722, 1824, 1933},
    {2048, 2169, 2298, 2435, 2580, 2733, 2896, 3068, 3250, 3444, 3649, 3866},
}};

// A single step, where the other drums have 14; callers must go by the span's size.
constexpr std::uint16_t kDrum0[] = {3200};
constexpr std::uint16_t kDrum1[] = {1100, 1200, 1300, 1400, 1500, 1600, 1700,
                                    1800, 1900, 2000, 2100, 2200, 2300, 2400};
constexpr std::uint16_t kDrum2[] = {4800, 4800, 8000, 1600, 4800, 4800, 8000,
                                    1600, 4800, 4800, 8000, 1600, 4800, 4800};
constexpr std::uint16_t kDrum4[] = {500,  2556, 1929, 3776, 3386, 4517, 1385,
                                    1103, 4895, 3396, 874,  1616, 5124, 606};
constexpr std::uint16_t kDrum5[] = {1600, 1514, 1600, 821,  1600, 1715, 1600,
                                    911,  1600, 1968, 1600, 1490, 1600, 1722};
constexpr std::uint16_t kDrum6[] = {2200, 1760, 1760, 1320, 2640, 880,  2200,
                                    1760, 1760, 1320, 2640, 880,  2200, 1760};
constexpr std::uint16_t kDrum7[] = {688, 676, 664, 652, 640, 628, 616,
                                    604, 592, 580, 568, 556, 544, 532};
constexpr std::uint16_t kDrum8[] = {1207, 1224, 1163, 1127, 1159, 1236, 1269,
                                    1314, 1127, 1224, 1320, 1332, 1257, 1327};
constexpr std::uint16_t kDrum9[] = {378, 331, 316, 230, 224, 384, 480,
                                    320, 358, 412, 376, 621, 554, 426};

}  // namespace

int toneHertz(int code) {
  const int octave = code / 16;
  const int tone = code % 16;
  // Checked before the table is indexed. Code 57 is octave 3, tone 9, and gives 430 Hz, while code
  // 60 is tone 12 and gives 0.
  if (code < 0 || octave < 1 || octave > 6 || tone > 11) return 0;
  return kToneHertz[static_cast<std::size_t>(octave - 1)][static_cast<std::size_t>(tone)];
}

std::uint32_t timerCount(int hertz) {
  // 1193181 / 18 is 66287, more than 16 bits hold, while 19 gives 62799. The test also keeps zero
  // and negative values away from the division.
  if (hertz <= 18) return 0;
  return static_cast<std::uint32_t>(1193181 / hertz);
}

std::span<const std::uint16_t> drumSteps(int drum) {
  switch (drum) {
    case 0:
      return kDrum0;
    case 1:
      return kDrum1;
    case 2:
      return kDrum2;
    case 4:
      return kDrum4;
    case 5:
      return kDrum5;
    case 6:
      return kDrum6;
    case 7:
      return kDrum7;
    case 8:
      return kDrum8;
    case 9:
      return kDrum9;
    default:
      return {};
  }
}

std::uint64_t sampleAtTick(std::uint64_t tick, int rate) {
  // tick * rate * 65536 * 88 / 105,000,000, rounded half up; the fraction
  // in lowest terms is 90,112 / 1,640,625. The product would overflow 64
  // bits for the longest files at the highest rates: the whole part of
  // tick * rate / 1,640,625 is taken first.
  constexpr std::uint64_t kCommon =
      std::gcd(kCountsPerTick * kTimerHertzDivisor, kTimerHertzTimes88);
  constexpr std::uint64_t kDenominator = kTimerHertzTimes88 / kCommon;
  constexpr std::uint64_t kFactor = kCountsPerTick * kTimerHertzDivisor / kCommon;
  // Stops the build if the timer's constants change, since the overflow reasoning rests on these
  // two sizes.
  static_assert(kFactor == 90112 && kDenominator == 1640625);
  const std::uint64_t scaled = tick * static_cast<std::uint64_t>(rate);
  const std::uint64_t whole = scaled / kDenominator;
  const std::uint64_t rest = scaled % kDenominator;
  // The rest is below 1,640,625, so the doubled product stays under 3 * 10^11. Adding half the
  // divisor rounds: tick 1 at 48000 has whole 0 and rest 48000, and 2636.42 becomes 2636.
  return whole * kFactor + (2 * rest * kFactor + kDenominator) / (2 * kDenominator);
}

double secondsOfTicks(std::uint64_t ticks) {
  return static_cast<double>(ticks) * static_cast<double>(kCountsPerTick * kTimerHertzDivisor) /
         static_cast<double>(kTimerHertzTimes88);
}

}  // namespace quavrix
