// The player's volume: samples scaled by a percentage, applied to what a
// song stream made, so that every stream sounds at the volume chosen.
#ifndef QUAVRIX_PLAYER_VOLUME_H_
#define QUAVRIX_PLAYER_VOLUME_H_

#include <cstdint>
#include <span>

namespace quavrix {

constexpr int kFullVolume = 100;

// Scales each of `samples` to `percent` of itself (0 to 100), rounded to
// the nearest; 100 leaves them as they are.
void applyVolume(std::span<std::int16_t> samples, int percent);

}  // namespace quavrix

#endif  // QUAVRIX_PLAYER_VOLUME_H_
