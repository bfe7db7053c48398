// The step of the speaker's level as a band-limited signal holds it: a
// Kaiser-windowed sinc step, 24 samples long, tabled at sub-sample phases,
// so that an edge lands at its exact time and nothing of it folds back from
// above half the sampling rate.
#ifndef QUAVRIX_PLAYER_BAND_LIMITED_STEP_H_
#define QUAVRIX_PLAYER_BAND_LIMITED_STEP_H_

#include <cstdint>
#include <span>

namespace quavrix {

class BandLimitedStep {
 public:
  // Samples to each side of an edge that its step reaches.
  static constexpr int kHalfWidth = 12;
  static constexpr int kTaps = 2 * kHalfWidth;
  // Phases tabled per sample; between two the step is interpolated.
  static constexpr int kPhaseBits = 8;
  static constexpr std::uint32_t kPhases = 1u << kPhaseBits;

  // Adds to `samples` a step of `height` at kHalfWidth - 1 + phase samples
  // past samples[0], band-limited; past the last tap it has its whole
  // height, which the caller adds from samples[kTaps] on. `phase`
  // is in units of 2^-32 of a sample. The table is made once for the
  // process; safe to call from any thread. With `first` > 0 the step's
  // first taps are left out: samples[0] is then its tap `first`.
  // REQUIRES: 0 <= first < kTaps; samples.size() == kTaps - first.
  static void add(std::span<float> samples, std::uint32_t phase, float height, int first = 0);

  // One phase of the table: the step's taps there, and the way to the
  // next phase's taps.
  struct Phase {
    float values[kTaps];
    float slopes[kTaps];
  };
  // Returns the table's kPhases phases, made once for the process; safe to
  // call from any thread. A phase p (in units of 2^-32 of a sample) is
  // phases()[p >> (32 - kPhaseBits)], the rest of p of the way on.
  static const Phase* phases();
  // Returns whether addWide() may be called: the processor has AVX2.
  static bool hasWide();
  // add() of the whole step at `phase`, `fraction` of the way to the next,
  // eight taps at a time: the same products and sums as add().
  // REQUIRES: hasWide(); samples holds kTaps floats.
  static void addWide(float* samples, const Phase& phase, float fraction, float height);
};

}  // namespace quavrix

#endif  // QUAVRIX_PLAYER_BAND_LIMITED_STEP_H_
