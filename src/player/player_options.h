// The command line of quavrix-play, read without touching anything: what to
// play or write, and the one line to say when the line is wrong.
#ifndef QUAVRIX_PLAYER_PLAYER_OPTIONS_H_
#define QUAVRIX_PLAYER_PLAYER_OPTIONS_H_

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "platform/clock.h"
#include "player/song_stream.h"
#include "player/sound_format.h"

namespace quavrix {

enum class PlayerAction {
  kPlay,        // on the sound device
  kRender,      // to a sound file (WAV, FLAC, Ogg, Opus, MP3) or standard output
  kSongFile,    // the moment's song file, to a file or standard output
  kInfo,        // the table of the songs
  kEvents,      // the engine's sound bytes
  kFindMoment,  // the moments of the day whose quavrix run writes the file
  kHelp,
  kVersion,
};

struct PlayerOptions {
  PlayerAction action = PlayerAction::kPlay;
  std::string file;                 // the ZZM file, "-" for standard input
  std::optional<TimeOfDay> moment;  // in place of the file
  int song = 0;                     // only this song; 0 for all
  std::string output;               // the file written, "-" for standard output
  SoundFormat format = SoundFormat::kWav;
  std::optional<int> quality;  // 0 to kMaxQuality, for a lossy format
  std::string device;          // empty for the host's default
  RenderOptions render;        // with the start volume, --volume
};

struct [[nodiscard]] PlayerOptionsResult {
  PlayerOptions options;
  std::string error;  // one line without the program's name; empty when the line is good

  bool ok() const { return error.empty(); }
};

// Returns the options of `arguments` (the words after the program's name).
PlayerOptionsResult parsePlayerOptions(std::span<const std::string_view> arguments);

// Returns the time of day "HH:MM:SS.hh" names (the hundredths and a leading
// zero of the hours may be left out), or nothing when it names none.
std::optional<TimeOfDay> parseMoment(std::string_view text);

// The text of --help.
extern const char kPlayerUsage[];

}  // namespace quavrix

#endif  // QUAVRIX_PLAYER_PLAYER_OPTIONS_H_
