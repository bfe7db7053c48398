// One period of the speaker's square wave made of its odd harmonics up to a
// given count, so that a tone holds no partial above half the sampling
// rate. Tables are made when first asked for and kept.
#ifndef QUAVRIX_PLAYER_SQUARE_WAVETABLES_H_
#define QUAVRIX_PLAYER_SQUARE_WAVETABLES_H_

#include <cstdint>
#include <memory>
#include <vector>

namespace quavrix {

class SquareWavetables {
 public:
  // Samples in a period; the phase's top kIndexBits pick one, the next 16
  // bits interpolate to the next.
  static constexpr int kIndexBits = 12;
  static constexpr std::size_t kSize = std::size_t{1} << kIndexBits;
  // The most odd harmonics a table holds: the highest stays below a
  // quarter of kSize, where interpolation keeps its images far down.
  static constexpr int kMaxHarmonics = static_cast<int>(kSize / 8);

  // Returns the number of odd harmonics (1, 3, 5, ...) of `frequency` below
  // half of `rate`, at most kMaxHarmonics.
  static int harmonicsBelowNyquist(double frequency, int rate);

  // Returns the table of a square of `harmonics` odd harmonics between
  // +kSpeakerAmplitude and -kSpeakerAmplitude, rising through 0 at index 0,
  // kSize + 1 samples long (the last repeats the first).
  // REQUIRES: 1 <= harmonics <= kMaxHarmonics.
  const std::int16_t* table(int harmonics);

 private:
  std::vector<std::unique_ptr<std::int16_t[]>> tables_;  // indexed by harmonics
};

}  // namespace quavrix

#endif  // QUAVRIX_PLAYER_SQUARE_WAVETABLES_H_
