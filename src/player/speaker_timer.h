// The speaker as the engine drives it through Turbo Pascal's Sound and
// NoSound: the PC timer's channel 2 in square-wave mode behind the
// speaker's gate, followed edge by edge at exact times.
#ifndef QUAVRIX_PLAYER_SPEAKER_TIMER_H_
#define QUAVRIX_PLAYER_SPEAKER_TIMER_H_

#include <cstdint>
#include <limits>

#include "player/speaker.h"

namespace quavrix {

class SpeakerTimer {
 public:
  // A time that never comes.
  static constexpr std::uint64_t kNever = std::numeric_limits<std::uint64_t>::max();

  // Returns the speaker's level: 1 while the wave is high, -1 while it is
  // low, 0 while the speaker is off.
  int level() const { return level_; }

  // Returns the time (in speaker units, see kUnitsPerSecond) of the next
  // edge the wave makes by itself; kNever while the speaker is off.
  std::uint64_t nextEdge() const { return level_ == 0 ? kNever : halfEnd_; }

  // Makes the edge at nextEdge(): the wave turns over, and a count written
  // since the half-cycle began takes effect for the one that starts.
  // REQUIRES: level() != 0.
  void edge() {
    level_ = -level_;
    if (written_ != 0) {
      count_ = written_;
      written_ = 0;
    }
    halfEnd_ += halfCycle(count_, level_);
  }

  // Skips every edge before `time`, as edge() each would, in a few steps
  // however many there are.
  void skipTo(std::uint64_t time);

  // Sound: with the speaker off, the control word and the count restart the
  // wave high at `time`; while it sounds, only the count is written, and it
  // is taken at the end of the half-cycle under way. A count of 0 leaves
  // the speaker as it is (Sound refuses such frequencies).
  // REQUIRES: no edge before `time` is left to make.
  void sound(std::uint64_t time, std::uint32_t count);

  // NoSound: the speaker is off, level 0, until the next Sound.
  void noSound() { level_ = 0; }

 private:
  // Returns the units that the half-cycle at `level` lasts for the count.
  static std::uint64_t halfCycle(std::uint32_t count, int level) {
    // Square-wave mode: high for the larger half of an odd count.
    return kUnitsPerClock * (level > 0 ? (count + 1) / 2 : count / 2);
  }

  int level_ = 0;
  std::uint32_t count_ = 0;    // of the half-cycle under way
  std::uint32_t written_ = 0;  // written during it; 0 when none
  std::uint64_t halfEnd_ = 0;
};

}  // namespace quavrix

#endif  // QUAVRIX_PLAYER_SPEAKER_TIMER_H_
