// quavrix-play: plays a ZZM song file as ZZT's engine plays it, renders it
// to WAV, or tells what the engine makes of its songs.
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "platform/posix_file_system.h"
#include "player/input_file.h"
#include "player/live_player.h"
#include "player/moment_song.h"
#include "player/player_options.h"
#include "player/song_analysis.h"
#include "player/wav_file_output.h"
#include "player/wav_format.h"
#include "player/wav_render.h"
#include "zzm/zzm_reader.h"

namespace {

using quavrix::PlayerAction;
using quavrix::PlayerOptions;

constexpr int kFailed = 1;
constexpr int kBadUsage = 2;

// Writes one line to standard error: the program's name, then `text`.
void say(const std::string& text) {
  const std::string line = "quavrix-play: " + text + "\n";
  if (::write(STDERR_FILENO, line.data(), line.size()) < 0) return;
}

// Writes all of `text` to standard output. Returns whether it could.
bool writeOutput(std::string_view text) {
  while (!text.empty()) {
    const ssize_t count = ::write(STDOUT_FILENO, text.data(), text.size());
    if (count < 0 && errno == EINTR) continue;
    if (count < 0) {
      say(std::string("standard output: ") + std::strerror(errno));
      return false;
    }
    text.remove_prefix(static_cast<std::size_t>(count));
  }
  return true;
}

std::string momentName(const quavrix::TimeOfDay& time) {
  char text[16];
  std::snprintf(text, sizeof text, "%02d:%02d:%02d.%02d", time.hours, time.minutes, time.seconds,
                time.hundredths);
  return text;
}

int renderToWav(const quavrix::ZzmFile& file, const std::vector<int>& songs,
                const PlayerOptions& options, const std::string& name) {
  const std::uint64_t samples = quavrix::wavSamples(file, songs, options.render.rate);
  if (samples > quavrix::kMaxWavSamples) {
    say(name + ": the songs last longer than a WAV file can hold at " +
        std::to_string(options.render.rate) + " Hz");
    return kFailed;
  }
  const std::string shown = options.output == "-" ? "standard output" : options.output;
  quavrix::WavFileOutput output;
  if (!output.open(options.output) || !quavrix::renderWav(file, songs, options.render, output) ||
      !output.finish()) {
    say(shown + ": " + output.error());
    return kFailed;
  }
  return 0;
}

// Prints the moments of the day whose quavrix run writes `bytes`, one a
// line: a time, or a range "A to B".
int findMoment(std::string_view bytes, const std::string& name) {
  const std::vector<quavrix::MomentRange> moments = quavrix::findMoments(bytes);
  if (moments.empty()) {
    say(name + ": no moment of the day makes quavrix write this file");
    return kFailed;
  }
  std::string text;
  for (const quavrix::MomentRange& range : moments) {
    text += quavrix::formatMoment(range.first);
    if (quavrix::momentHundredths(range.last) != quavrix::momentHundredths(range.first)) {
      text += " to " + quavrix::formatMoment(range.last);
    }
    text += '\n';
  }
  return writeOutput(text) ? 0 : kFailed;
}

int run(int argc, char** argv) {
  std::vector<std::string_view> arguments(argv + 1, argv + argc);
  const quavrix::PlayerOptionsResult parsed = quavrix::parsePlayerOptions(arguments);
  if (!parsed.ok()) {
    say(parsed.error);
    return kBadUsage;
  }
  const PlayerOptions& options = parsed.options;
  if (options.action == PlayerAction::kHelp) {
    return writeOutput(quavrix::kPlayerUsage) ? 0 : kFailed;
  }
  if (options.action == PlayerAction::kVersion) {
    return writeOutput("quavrix-play " QUAVRIX_VERSION "\n") ? 0 : kFailed;
  }

  std::string name = options.file;
  std::string bytes;
  if (options.moment) {
    name = momentName(*options.moment);
    bytes = quavrix::momentSongFile(*options.moment);
  } else {
    quavrix::InputFileResult input = quavrix::readInputFile(name, quavrix::kMaxZzmFileSize);
    if (name == "-") name = "standard input";
    if (!input.ok()) {
      say(name + ": " + input.error);
      return kFailed;
    }
    bytes = std::move(input.bytes);
  }
  if (options.action == PlayerAction::kFindMoment) return findMoment(bytes, name);
  const quavrix::ZzmReadResult read = quavrix::readZzm(bytes);
  if (!read.ok()) {
    say(name + ": " + (read.errorLine > 0 ? "line " + std::to_string(read.errorLine) + ": " : "") +
        read.error);
    return kFailed;
  }
  bytes = std::string();
  const quavrix::ZzmFile& file = read.file;

  std::vector<int> songs;
  for (std::size_t i = 0; i < file.songs.size(); ++i) {
    if (options.song == 0 || file.songs[i].number == options.song) {
      songs.push_back(static_cast<int>(i));
      if (options.song != 0) break;
    }
  }
  if (songs.empty()) {
    say(name + ": no song " + std::to_string(options.song));
    return kFailed;
  }

  switch (options.action) {
    case PlayerAction::kInfo:
      return writeOutput(quavrix::formatInfo(file, songs)) ? 0 : kFailed;
    case PlayerAction::kEvents:
      return writeOutput(quavrix::formatEvents(file, songs)) ? 0 : kFailed;
    case PlayerAction::kWav:
      return renderToWav(file, songs, options, name);
    default: {
      const quavrix::LiveOptions live{options.render, options.device,
                                      options.moment ? name : options.file};
      return quavrix::playLive(file, songs, live);
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  // A reader of standard output that went away is a failed write, not the
  // end of the program; so is a file-size limit.
  std::signal(SIGPIPE, SIG_IGN);
  quavrix::ignoreFileSizeSignal();
  try {
    return run(argc, argv);
  } catch (const std::bad_alloc&) {
    say("out of memory");
    return kFailed;
  }
}
