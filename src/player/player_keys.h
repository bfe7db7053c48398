// What the live player's keys do, as players have them (mpv, cmus, mplayer).
#ifndef QUAVRIX_PLAYER_PLAYER_KEYS_H_
#define QUAVRIX_PLAYER_PLAYER_KEYS_H_

#include "platform/key.h"

namespace quavrix {

enum class PlayerCommandKind {
  kNone,
  kPauseOrResume,  // Space
  kSeek,           // Left and Right 5 s, Down and Up a minute: `amount` seconds
  kSongStart,      // Home
  kNextSong,       // n, Page Down
  kPreviousSong,   // p, Page Up: the start of the song once more than 2 s have played
  kVolume,         // 9 and -, 0 and +: `amount` percent
  kCycleRepeat,    // l: off, this song, all songs
  kQuit,           // q, Esc, Ctrl+C
};

struct PlayerCommand {
  PlayerCommandKind kind = PlayerCommandKind::kNone;
  int amount = 0;

  friend bool operator==(const PlayerCommand&, const PlayerCommand&) = default;
};

// What plays after a song has played out.
enum class RepeatMode {
  kOff,   // the next song; nothing after the last
  kSong,  // the same song again
  kAll,   // the next song; the first after the last
};

// Returns the mode that `l` turns `mode` into.
[[nodiscard]] RepeatMode nextRepeatMode(RepeatMode mode);

// Returns the command of `key`; letters in either case.
[[nodiscard]] PlayerCommand commandForKey(Key key);

}  // namespace quavrix

#endif  // QUAVRIX_PLAYER_PLAYER_KEYS_H_
