// The song file that a quavrix run started at a given time of day writes,
// made in memory by the run's own generator and writer; and the moments of
// the day whose run writes a given file.
#ifndef QUAVRIX_PLAYER_MOMENT_SONG_H_
#define QUAVRIX_PLAYER_MOMENT_SONG_H_

#include <string>
#include <string_view>
#include <vector>

#include "platform/clock.h"

namespace quavrix {

// Returns the bytes of the song file of a run started at `time`.
std::string momentSongFile(const TimeOfDay& time);

// Moments of the day from `first` to `last`, both included, a hundredth
// apart.
struct MomentRange {
  TimeOfDay first;
  TimeOfDay last;
};

// Returns the moments of the day at which a quavrix run writes exactly
// `file`, in the day's order, each range as long as it goes; none when no
// run writes it. Searches the whole day in about a tenth of a second: a run's
// file depends on its moment only through the 16 bits of its seed, and a
// seed's first phrase rules it out before its file is made.
[[nodiscard]] std::vector<MomentRange> findMoments(std::string_view file);

// Returns `time` as "HH:MM:SS.hh".
[[nodiscard]] std::string formatMoment(const TimeOfDay& time);

}  // namespace quavrix

#endif  // QUAVRIX_PLAYER_MOMENT_SONG_H_
