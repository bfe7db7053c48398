#include "player/moment_song.h"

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

}  // namespace quavrix
