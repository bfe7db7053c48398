// quavrix-play: plays a ZZM song file as ZZT's engine plays it, renders it
// to a sound file, or tells what the engine makes of its songs.
#include <chrono>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "platform/host_io.h"
#include "platform/input_file.h"
#include "platform/posix_file_system.h"
#include "platform/posix_output_file.h"
#include "player/live_player.h"
#include "player/moment_song.h"
#include "player/player_message.h"
#include "player/player_options.h"
#include "player/render_progress.h"
#include "player/render_to_file.h"
#include "player/song_analysis.h"
#include "player/sound_file_writer.h"
#include "zzm/zzm_reader.h"

namespace {

using quavrix::PlayerAction;
using quavrix::PlayerOptions;

constexpr int kFailed = 1;
constexpr int kBadUsage = 2;

void say(std::string_view text) {
  quavrix::sayPlayerProblem(text);
}

// Writes all of `text` to standard output. Returns whether it could.
bool writeOutput(std::string_view text) {
  const int error = quavrix::writeAll(quavrix::kStandardOutput, text);
  if (error != 0) say("standard output: " + quavrix::hostReason(error));
  return error == 0;
}

// Returns how the messages name -o's file.
std::string outputName(const PlayerOptions& options) {
  return options.output == "-" ? "standard output" : options.output;
}

// Writes the moment's song file, as quavrix writes it, to -o's file.
int writeSongFile(const std::string& bytes, const PlayerOptions& options) {
  const std::string shown = outputName(options);
  quavrix::PosixOutputFile output;
  const auto* first = reinterpret_cast<const std::uint8_t*>(bytes.data());
  if (!output.open(options.output, {}) || !output.writeAt(0, std::span(first, bytes.size())) ||
      !output.finish()) {
    say(shown + ": " + output.error());
    return kFailed;
  }
  return 0;
}

// Renders the songs into -o's file, in its format, with a progress line on
// standard error when that is a terminal.
int renderToFile(const quavrix::ZzmFile& file, const std::vector<int>& songs,
                 const PlayerOptions& options, const quavrix::FileIdentity& input) {
  const std::string shown = outputName(options);
  quavrix::PosixOutputFile output;
  if (!output.open(options.output, input)) {
    say(shown + ": " + output.error());
    return kFailed;
  }
  const quavrix::SoundFileSettings settings{
      .format = options.format,
      .rate = options.render.rate,
      .quality = options.quality,
      .title = quavrix::renderTitle(file, options.song != 0 ? songs.front() : -1),
      .samples = quavrix::renderedSamples(file, songs, options.render)};
  quavrix::SoundFileWriter writer;
  if (!writer.open(output, settings)) {
    say(shown + ": " + writer.error());
    return kFailed;
  }
  using Clock = quavrix::RenderProgress::Clock;
  quavrix::RenderProgress progress(settings.samples, settings.rate, Clock::now());
  quavrix::RenderProgressCall showProgress;
  if (quavrix::isTerminal(quavrix::kStandardError)) {
    showProgress = [&](std::uint64_t done, std::uint64_t) {
      (void)quavrix::writeAll(quavrix::kStandardError, progress.update(done, Clock::now()));
    };
  }
  const bool rendered = quavrix::renderSongs(file, songs, options.render, writer, showProgress);
  (void)quavrix::writeAll(quavrix::kStandardError, progress.erase());
  if (!rendered || !writer.close()) {
    say(shown + ": " + writer.error());
    return kFailed;
  }
  if (!output.finish()) {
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
    if (range.last != range.first) {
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
  quavrix::FileIdentity input;
  if (options.moment) {
    name = quavrix::formatMoment(*options.moment);
    bytes = quavrix::momentSongFile(*options.moment);
    if (options.action == PlayerAction::kSongFile) return writeSongFile(bytes, options);
  } else {
    quavrix::InputFileResult read = quavrix::readInputFile(name, quavrix::kMaxZzmFileSize);
    if (name == "-") name = "standard input";
    if (!read.ok()) {
      say(name + ": " + read.error);
      return kFailed;
    }
    bytes = std::move(read.bytes);
    input = read.identity;
  }
  if (options.action == PlayerAction::kFindMoment) return findMoment(bytes, name);
  const quavrix::ZzmReadResult zzm = quavrix::readZzm(bytes);
  if (!zzm.ok()) {
    say(name + ": " + (zzm.errorLine > 0 ? "line " + std::to_string(zzm.errorLine) + ": " : "") +
        zzm.error);
    return kFailed;
  }
  bytes = std::string();
  const quavrix::ZzmFile& file = zzm.file;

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
    case PlayerAction::kRender:
      return renderToFile(file, songs, options, input);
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
  quavrix::ignoreOwnBrokenPipes();
  quavrix::ignoreFileSizeSignal();
  try {
    return run(argc, argv);
  } catch (const std::bad_alloc&) {
    say("out of memory");
    return kFailed;
  }
}
