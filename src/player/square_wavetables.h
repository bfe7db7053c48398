// One period of the speaker's square wave made of its odd harmonics up to a
// given count, so that a tone holds no partial above half the sampling
// rate. A table is made when first asked for and kept for the process, for
// every stream and thread.
#ifndef QUAVRIX_PLAYER_SQUARE_WAVETABLES_H_
#define QUAVRIX_PLAYER_SQUARE_WAVETABLES_H_

#include <cstddef>
#include <cstdint>

namespace quavrix {

class SquareWavetables {
 public:
  // Samples in a period: the phase's top kIndexBits pick the nearest one
  // below. Read so, a table's images lie some 20 log10(kSize) = 72 dB
  // below the fundamental, and a sample costs one load.
  static constexpr int kIndexBits = 12;
  static constexpr std::size_t kSize = std::size_t{1} << kIndexBits;
  // The most odd harmonics a table holds.
  static constexpr int kMaxHarmonics = 1024;

  // Returns the number of odd harmonics (1, 3, 5, ...) to make `frequency`
  // of at `rate`: all below half the rate, or, from 12 up, the nearest of a
  // few steps below that (each about 8 % of the one above), so that few
  // tables serve all tones; the highest harmonic left out lies above
  // nine tenths of half the rate. 0 when none fits.
  static int harmonicsFor(double frequency, int rate);

  // Returns the table of a square of `harmonics` odd harmonics between
  // +kSpeakerAmplitude and -kSpeakerAmplitude, rising through 0 at index
  // 0, kSize samples long. Safe to call from any thread.
  // REQUIRES: 1 <= harmonics <= kMaxHarmonics.
  static const std::int16_t* table(int harmonics);
};

}  // namespace quavrix

#endif  // QUAVRIX_PLAYER_SQUARE_WAVETABLES_H_
