// For tests: the song file that the writer makes from a given random state,
// written into memory.
#ifndef QUAVRIX_TESTING_SONG_RUNS_H_
#define QUAVRIX_TESTING_SONG_RUNS_H_

#include <optional>
#include <string>
#include <string_view>

#include "generate/phrase_generator.h"
#include "generate/random_source.h"
#include "platform/file_system.h"
#include "run_failure.h"
#include "testing/memory_file_system.h"
#include "testing/recording_console.h"
#include "zzm/output_channel.h"
#include "zzm/song_file_writer.h"

namespace quavrix {

// A random source as a run started at midnight seeds it.
inline RandomSource midnightSource() {
  RandomSource source;
  source.seed(0.0);
  return source;
}

// Writes the song file that `source`'s state gives through `fileSystem`,
// under `reply`. Returns the failure the writer raised, or nullopt.
inline std::optional<RunFailure> writeSong(FileSystem& fileSystem,
                                           RandomSource source = midnightSource(),
                                           std::string_view reply = "song") {
  RecordingConsole console;
  OutputChannel channel(fileSystem, console);
  PhraseGenerator generator(source);
  try {
    SongFileWriter(channel, generator).writeSongFile(reply);
  } catch (const RunFailure& failure) {
    return failure;
  }
  return std::nullopt;
}

// Returns the bytes of the song file written from `source`'s state.
inline std::string songFileBytes(RandomSource source = midnightSource()) {
  MemoryFileSystem fileSystem;
  (void)writeSong(fileSystem, source);
  return fileSystem.fileContent("SONG.ZZM").value_or("");
}

}  // namespace quavrix

#endif  // QUAVRIX_TESTING_SONG_RUNS_H_
