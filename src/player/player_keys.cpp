/*
 * Maps keys to player commands and steps the repeat mode, both as plain switches that keep no
 * state; acting on a command is left to the caller.
 */
#include "player/player_keys.h"

namespace quavrix {

RepeatMode nextRepeatMode(RepeatMode mode) {
  switch (mode) {
    case RepeatMode::kOff:
      return RepeatMode::kSong;
    case RepeatMode::kSong:
      return RepeatMode::kAll;
    // Leaves the switch for the return below, which closes the cycle.
    case RepeatMode::kAll:
      break;
  }
  return RepeatMode::kOff;
}

PlayerCommand commandForKey(Key key) {
  using enum PlayerCommandKind;
  // Characters and the kKey constants are matched in one switch, as int.
  switch (static_cast<int>(key)) {
    case ' ':
      return {kPauseOrResume};
    case kKeyLeft:
      return {kSeek, -5};
    case kKeyRight:
      return {kSeek, 5};
    case kKeyDown:
      return {kSeek, -60};
    case kKeyUp:
      return {kSeek, 60};
    case kKeyHome:
      return {kSongStart};
    case 'n':
    case 'N':
    case kKeyPageDown:
      return {kNextSong};
    case 'p':
    case 'P':
    case kKeyPageUp:
      return {kPreviousSong};
    case '9':
    case '-':
      return {kVolume, -10};
    case '0':
    case '+':
      return {kVolume, 10};
    case 'l':
    case 'L':
      return {kCycleRepeat};
    case 'q':
    case 'Q':
    case kKeyEscape:
    case kKeyBreak:
      return {kQuit};
    // Any other key gives the default command, kNone with amount 0.
    default:
      return {};
  }
}

}  // namespace quavrix
