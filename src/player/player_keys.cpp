#include "player/player_keys.h"

namespace quavrix {

PlayerCommand commandForKey(Key key) {
  switch (static_cast<int>(key)) {
    case ' ':
      return PlayerCommand::kPauseOrResume;
    case 'n':
    case 'N':
    case kKeyRight:
      return PlayerCommand::kNextSong;
    case 'p':
    case 'P':
    case kKeyLeft:
      return PlayerCommand::kPreviousSong;
    case 'q':
    case 'Q':
    case kKeyEscape:
    case kKeyBreak:
      return PlayerCommand::kQuit;
    default:
      return PlayerCommand::kNone;
  }
}

}  // namespace quavrix
