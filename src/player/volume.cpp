#include "player/volume.h"

#include <algorithm>

namespace quavrix {

void applyVolume(std::span<std::int16_t> samples, int percent) {
  percent = std::clamp(percent, 0, kFullVolume);
  if (percent == kFullVolume) return;
  // In 1/65536 steps, so that the loop multiplies and shifts; the half
  // added rounds to the nearest, symmetric about zero.
  const std::int32_t scale = (percent * 65536 + kFullVolume / 2) / kFullVolume;
  for (std::int16_t& sample : samples) {
    const std::int32_t scaled = sample * scale;
    sample = static_cast<std::int16_t>(scaled >= 0 ? (scaled + 32768) >> 16
                                                   : -((-scaled + 32768) >> 16));
  }
}

}  // namespace quavrix
