#include "player/moment_song.h"

#include <cstdint>
#include <cstdio>
#include <optional>

#include "generate/phrase_generator.h"
#include "generate/random_source.h"
#include "zzm/output_channel.h"
#include "zzm/song_file_writer.h"

namespace quavrix {
namespace {

// The console device CONS: as the channel reaches it: the song's bytes,
// kept.
class KeptConsoleOutput : public ConsoleDevices {
 public:
  void writeScreenLine(std::string_view) override {}
  void writeStandardOutput(std::string_view bytes) override { bytes_ += bytes; }

  std::string take() { return std::move(bytes_); }

 private:
  std::string bytes_;
};

// No disk at all: the channel, opened on a console device, never asks.
class NoFileSystem : public FileSystem {
 public:
  DirectoryListing listDirectory(const std::string&) override { return {{}, FileError::kNotFound}; }
  EntryKind entryKind(const std::string&) override { return EntryKind::kMissing; }
  OpenResult openForWriting(const std::string&) override { return {-1, FileError::kNotFound}; }
  OpenResult createEmpty(const std::string&) override { return {-1, FileError::kWriteProtected}; }
  FileStatus truncateAtPosition(FileHandle) override { return {FileError::kOther}; }
  WriteResult write(FileHandle, std::string_view) override { return {0, FileError::kOther}; }
  FileStatus close(FileHandle) override { return {}; }
  HandleKind handleKind(FileHandle) override { return HandleKind::kDiskFile; }
  FileStatus setRawOutput(FileHandle) override { return {}; }
};

}  // namespace

std::string momentSongFile(const TimeOfDay& time) {
  const FixedClock clock(time);
  RandomSource random;
  random.seedFromTimeOfDay(clock);
  PhraseGenerator phrases(random);
  NoFileSystem files;
  KeptConsoleOutput console;
  OutputChannel channel(files, console);
  SongFileWriter writer(channel, phrases);
  // The device word sends the file's lines, unchanged, to the console
  // output: the same bytes a run writes to its file.
  writer.writeSongFile("CONS:");
  return console.take();
}

namespace {

constexpr long kHundredthsADay = 24L * 60 * 60 * 100;
// The first phrase of a song file is its 7th line: five lines of header,
// then the first song's marker.
constexpr int kFirstPhraseLine = 6;

TimeOfDay momentOf(long hundredths) {
  return TimeOfDay{static_cast<int>(hundredths / 360000), static_cast<int>(hundredths / 6000 % 60),
                   static_cast<int>(hundredths / 100 % 60), static_cast<int>(hundredths % 100)};
}

// Returns line `index` (from 0) of `file` without its CR LF; nothing past
// the last line ended so.
std::optional<std::string_view> lineOf(std::string_view file, int index) {
  for (int i = 0; i < index; ++i) {
    const std::size_t end = file.find("\r\n");
    if (end == std::string_view::npos) return std::nullopt;
    file.remove_prefix(end + 2);
  }
  const std::size_t end = file.find("\r\n");
  if (end == std::string_view::npos) return std::nullopt;
  return file.substr(0, end);
}

}  // namespace

std::vector<MomentRange> findMoments(std::string_view file) {
  std::vector<MomentRange> moments;
  const std::optional<std::string_view> firstPhrase = lineOf(file, kFirstPhraseLine);
  if (!firstPhrase) return moments;
  // What each seed gives: not yet known, this file, another file.
  enum : std::uint8_t { kUnknown, kThisFile, kOtherFile };
  std::vector<std::uint8_t> seeds(1 << 16, kUnknown);
  long rangeEnd = -2;  // the last hundredth of the range being gathered
  for (long hundredth = 0; hundredth < kHundredthsADay; ++hundredth) {
    const TimeOfDay time = momentOf(hundredth);
    RandomSource source;
    source.seedFromTimeOfDay(FixedClock(time));
    std::uint8_t& seed = seeds[(source.state() >> 8) & 0xFFFF];
    if (seed == kUnknown) {
      PhraseGenerator phrases(source);
      seed = phrases.nextPhrase().text() == *firstPhrase && momentSongFile(time) == file
                 ? kThisFile
                 : kOtherFile;
    }
    if (seed != kThisFile) continue;
    if (rangeEnd == hundredth - 1) {
      moments.back().last = time;
    } else {
      moments.push_back({time, time});
    }
    rangeEnd = hundredth;
  }
  return moments;
}

std::string formatMoment(const TimeOfDay& time) {
  char text[16];
  std::snprintf(text, sizeof text, "%02d:%02d:%02d.%02d", time.hours % 100, time.minutes % 100,
                time.seconds % 100, time.hundredths % 100);
  return text;
}

}  // namespace quavrix
