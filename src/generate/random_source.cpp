#include "generate/random_source.h"

#include <bit>

#include "generate/time_of_day.h"

namespace quavrix {

void RandomSource::seedFromTimeOfDay(const Clock& clock) {
  seed(static_cast<double>(timeOfDaySeconds(clock)));
}

void RandomSource::seed(double value) {
  const auto pattern = std::bit_cast<std::uint64_t>(value);
  const auto word = static_cast<std::uint32_t>(((pattern >> 48) ^ (pattern >> 32)) & 0xFFFF);
  state_ = (state_ & 0xFF) | (word << 8);
}

}  // namespace quavrix
