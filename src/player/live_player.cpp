#include "player/live_player.h"

#include "platform/alsa_sound_output.h"
#include "platform/posix_terminal.h"
#include "player/live_session.h"
#include "player/player_message.h"

namespace quavrix {

int playLive(const ZzmFile& file, std::span<const int> songs, const LiveOptions& options) {
  // The keys come from the terminal also when the song comes from standard
  // input, as a pager's do.
  PosixTerminal terminal(PosixTerminal::Keys::kControllingTerminal);
  AlsaSoundOutput sound;
  LiveSession session(file, songs, options, terminal, sound, makeSongStream);
  const int status = session.run();
  if (status != 0) {
    // The device and its trouble first: the file is fine.
    sayPlayerProblem(session.error());
  }
  return status;
}

}  // namespace quavrix
