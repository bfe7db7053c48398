// Plays songs on the host's sound device, with the display of the songs on
// the terminal when standard output is one, and the keys that steer it.
#ifndef QUAVRIX_PLAYER_LIVE_PLAYER_H_
#define QUAVRIX_PLAYER_LIVE_PLAYER_H_

#include <span>
#include <string>

#include "player/song_stream.h"
#include "zzm/zzm_file.h"

namespace quavrix {

struct LiveOptions {
  RenderOptions render;
  std::string device;    // the ALSA device; empty for the host's default
  std::string fileName;  // as the user named it, for messages ("-": standard input)
};

// Plays file.songs[i] for each i of `songs`, in that order. Returns the exit
// status: 0 when the songs were played (or the user quit), 1 after one line
// on standard error naming the device and its trouble when no sound device
// can be opened or it fails.
[[nodiscard]] int playLive(const ZzmFile& file, std::span<const int> songs,
                           const LiveOptions& options);

}  // namespace quavrix

#endif  // QUAVRIX_PLAYER_LIVE_PLAYER_H_
