// The song file that a quavrix run started at a given time of day writes,
// made in memory by the run's own generator and writer.
#ifndef QUAVRIX_PLAYER_MOMENT_SONG_H_
#define QUAVRIX_PLAYER_MOMENT_SONG_H_

#include <string>

#include "platform/clock.h"

namespace quavrix {

// Returns the bytes of the song file of a run started at `time`.
std::string momentSongFile(const TimeOfDay& time);

}  // namespace quavrix

#endif  // QUAVRIX_PLAYER_MOMENT_SONG_H_
