#include "player/speaker_timer.h"

namespace quavrix {

void SpeakerTimer::skipTo(std::uint64_t time) {
  if (level_ == 0) return;
  if (halfEnd_ < time && written_ != 0) edge();
  // Whole cycles at once: the level is back where it was after each.
  const std::uint64_t period = kUnitsPerClock * count_;
  if (halfEnd_ < time) halfEnd_ += (time - 1 - halfEnd_) / period * period;
  while (halfEnd_ < time) edge();
}

void SpeakerTimer::sound(std::uint64_t time, std::uint32_t count) {
  if (count == 0) return;
  if (level_ != 0) {
    written_ = count;
    return;
  }
  level_ = 1;
  count_ = count;
  written_ = 0;
  halfEnd_ = time + halfCycle(count, 1);
}

}  // namespace quavrix
