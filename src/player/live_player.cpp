#include "player/live_player.h"

#include <unistd.h>

#include "platform/alsa_sound_output.h"
#include "platform/posix_terminal.h"
#include "player/live_session.h"

namespace quavrix {

int playLive(const ZzmFile& file, std::span<const int> songs, const LiveOptions& options) {
  PosixTerminal terminal;
  AlsaSoundOutput sound;
  LiveSession session(file, songs, options, terminal, sound, makeSongStream);
  const int status = session.run();
  if (status != 0) {
    // The device and its trouble first: the file is fine.
    const std::string line = "quavrix-play: " + session.error() + "\n";
    (void)!::write(STDERR_FILENO, line.data(), line.size());
  }
  return status;
}

}  // namespace quavrix
