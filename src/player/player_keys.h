// What the live player's keys do.
#ifndef QUAVRIX_PLAYER_PLAYER_KEYS_H_
#define QUAVRIX_PLAYER_PLAYER_KEYS_H_

#include "platform/key.h"

namespace quavrix {

enum class PlayerCommand {
  kNone,
  kPauseOrResume,  // Space
  kNextSong,       // n, Right
  kPreviousSong,   // p, Left: the start of the song once more than 2 s have played
  kQuit,           // q, Esc, Ctrl+C
};

// Returns the command of `key`; letters in either case.
[[nodiscard]] PlayerCommand commandForKey(Key key);

}  // namespace quavrix

#endif  // QUAVRIX_PLAYER_PLAYER_KEYS_H_
