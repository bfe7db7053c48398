/*
 * Sends the file's lines to the channel in order and draws a phrase only when its line is due, so
 * an open that fails leaves the generator untouched.
 */
#include "zzm/song_file_writer.h"

#include <string>

#include "generate/phrase.h"

namespace quavrix {

void SongFileWriter::writeSongFile(std::string_view reply) {
  {
    std::string name(reply);
    name += ".zzm";
    channel_.open(name);
  }

  // One call per line of text, so that a failure names the line's own call.
  channel_.writeLine("; ZZT Muzic File v1.0");
  channel_.writeLine("; $TITLE Randomly~Generated~Song");
  channel_.writeLine("; $GENDATE 27-42-666");
  channel_.writeLine("; $GENTIME 12:00:00");
  channel_.writeLine("; $SONGS BEGIN");
  for (int song = 1; song <= kSongs; ++song) {
    char marker[] = "; $SONG 0";
    // `sizeof marker` counts the closing NUL, so index `sizeof marker - 2` is the '0'. One
    // character holds the number, so kSongs must stay below 10.
    marker[sizeof marker - 2] = static_cast<char>('0' + song);
    channel_.writeLine(std::string_view(marker, sizeof marker - 1));
    for (int phrase = 0; phrase < kPhrasesPerSong; ++phrase) {
      const Phrase next = generator_.nextPhrase();
      channel_.writeLine(next.text());
    }
    channel_.writeLine("; $SONG ENDS");
  }
  channel_.writeLine("; $SONGS END");
  channel_.writeLine("; $EOF");
  channel_.closeAll();
}

}  // namespace quavrix
