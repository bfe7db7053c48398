// Writes the run's ZZM song file: a fixed header, five songs of nine random
// phrases, a fixed footer, 62 lines each ended by CR LF.
#ifndef QUAVRIX_ZZM_SONG_FILE_WRITER_H_
#define QUAVRIX_ZZM_SONG_FILE_WRITER_H_

#include <string_view>

#include "generate/phrase_generator.h"
#include "zzm/output_channel.h"

namespace quavrix {

class SongFileWriter {
 public:
  static constexpr int kSongs = 5;
  static constexpr int kPhrasesPerSong = 9;

  SongFileWriter(OutputChannel& channel, PhraseGenerator& generator)
      : channel_(channel), generator_(generator) {}

  // Opens the channel on `reply` followed by ".zzm", writes the whole file,
  // taking each phrase from the generator just before its line, and closes
  // the channel. Raises RunFailure from the channel; the failure's location
  // tells which line-writing call, or the close, failed.
  // REQUIRES: the channel is closed.
  void writeSongFile(std::string_view reply);

 private:
  OutputChannel& channel_;
  PhraseGenerator& generator_;
};

}  // namespace quavrix

#endif  // QUAVRIX_ZZM_SONG_FILE_WRITER_H_
