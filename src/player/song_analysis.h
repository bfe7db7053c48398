// What ZZT's engine makes of each song of a file: its notes counted, its
// length, its longest note, what the engine loses, as the --info table and
// the --events listing show them.
#ifndef QUAVRIX_PLAYER_SONG_ANALYSIS_H_
#define QUAVRIX_PLAYER_SONG_ANALYSIS_H_

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "zzm/zzm_file.h"

namespace quavrix {

// The most commands one cycle of an object runs: the engine ends a cycle
// after its 33rd.
inline constexpr int kCommandsPerCycle = 33;

struct SongAnalysis {
  int notes = 0;  // tones, the silent slots b# and c! among them
  int drums = 0;
  int rests = 0;
  std::uint64_t ticks = 0;
  int longestTicks = 0;   // 0 when the song has no note
  int longestLine = 0;    // the file's line of the longest note (the first of them)
  int longestColumn = 0;  // its column, from 1
  std::vector<std::string> warnings;
};

// Returns what the engine makes of `song`.
SongAnalysis analyzeSong(const ZzmSong& song);

// Returns the seconds of `ticks` with three decimals, "162.634".
std::string formatSeconds(std::uint64_t ticks);

// Returns the --info table of file.songs[i] for each i of `songs`, each row
// ended by a line feed, under a line with the file's title when it has one,
// and below it each warning on a line of its own, "song N: ...".
std::string formatInfo(const ZzmFile& file, std::span<const int> songs);

// Returns the --events lines of file.songs[i] for each i of `songs`:
// "song N:" and the sound bytes as " code:length" pairs, decimal.
std::string formatEvents(const ZzmFile& file, std::span<const int> songs);

}  // namespace quavrix

#endif  // QUAVRIX_PLAYER_SONG_ANALYSIS_H_
