// Stands in for the live player until it is built: every host has no sound
// device.
#include <cstdio>

#include "player/live_player.h"

namespace quavrix {

int playLive(const ZzmFile&, std::span<const int>, const LiveOptions& options) {
  std::fprintf(stderr, "quavrix-play: %s: no sound device\n", options.fileName.c_str());
  return 1;
}

}  // namespace quavrix
