// The run's only random generator: a 24-bit linear congruential generator
// with a fixed start state, seeded once from the time of day.
#ifndef QUAVRIX_GENERATE_RANDOM_SOURCE_H_
#define QUAVRIX_GENERATE_RANDOM_SOURCE_H_

#include <bit>
#include <cstdint>

#include "platform/clock.h"

namespace quavrix {

class RandomSource {
 public:
  static constexpr std::uint32_t kStartState = 0x050000;
  static constexpr std::uint32_t kMultiplier = 0xFD43FD;
  static constexpr std::uint32_t kIncrement = 0xC39EC3;
  static constexpr std::uint32_t kStateMask = 0xFFFFFF;

  // Seeds from timeOfDaySeconds of `clock`, widened to double.
  void seedFromTimeOfDay(const Clock& clock);

  // Replaces bits 8 to 23 of the state with the XOR of the two top 16-bit
  // words of `value`'s IEEE 754 pattern; bits 0 to 7 stay.
  void seed(double value) {
    const auto pattern = std::bit_cast<std::uint64_t>(value);
    const auto word = static_cast<std::uint32_t>(((pattern >> 48) ^ (pattern >> 32)) & 0xFFFF);
    state_ = (state_ & 0xFF) | (word << 8);
  }

  // Advances the state one step. Returns the new state, 0 to 2^24 - 1: the
  // draw is the uniform value state / 2^24.
  std::uint32_t advance() {
    state_ = static_cast<std::uint32_t>(
        (static_cast<std::uint64_t>(kMultiplier) * state_ + kIncrement) & kStateMask);
    return state_;
  }

  std::uint32_t state() const { return state_; }

  // Puts the source in any of its states, which a run reaches only by
  // drawing.
  void setStateForTesting(std::uint32_t state) { state_ = state & kStateMask; }

 private:
  std::uint32_t state_ = kStartState;
};

}  // namespace quavrix

#endif  // QUAVRIX_GENERATE_RANDOM_SOURCE_H_
