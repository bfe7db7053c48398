// The step of the speaker's level as a band-limited signal holds it: a
// Kaiser-windowed sinc step, 24 samples long, tabled at sub-sample phases,
// so that an edge lands at its exact time and nothing of it folds back from
// above half the sampling rate.
#ifndef QUAVRIX_PLAYER_BAND_LIMITED_STEP_H_
#define QUAVRIX_PLAYER_BAND_LIMITED_STEP_H_

#include <cstdint>

namespace quavrix {

class BandLimitedStep {
 public:
  // Samples to each side of an edge that its step reaches.
  static constexpr int kHalfWidth = 12;
  static constexpr int kTaps = 2 * kHalfWidth;
  // Phases tabled per sample; between two the step is interpolated. Few
  // enough that the table stays in the processor's nearest cache.
  static constexpr int kPhaseBits = 7;
  static constexpr std::uint32_t kPhases = 1u << kPhaseBits;
  // A row holds a phase's taps with kLead zeros before them and ones after
  // them up to kRow floats, so that a step is added to groups of samples
  // that start up to kLead samples before its first tap, and to the samples
  // up to 8 past its last, with whole loads and no masks.
  static constexpr int kLead = 7;
  static constexpr int kRow = 40;

  // Returns the table: for each phase q (0 to kPhases - 1) its row at
  // rows() + 2 * q * kRow, then the way from there to the next phase's
  // row. For an edge q / kPhases of a sample past sample s, row[kLead + k]
  // is the step at sample s - (kHalfWidth - 1) + k, its tap k; 0 before
  // tap 0, 1 past the last. The table is made once for the process; safe
  // to call from any thread.
  static const float* rows();
};

}  // namespace quavrix

#endif  // QUAVRIX_PLAYER_BAND_LIMITED_STEP_H_
