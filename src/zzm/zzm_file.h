// A ZZM song file as the player reads it: the file's title and its songs,
// each a list of the lines that the game plays one `#play` at a time.
#ifndef QUAVRIX_ZZM_ZZM_FILE_H_
#define QUAVRIX_ZZM_ZZM_FILE_H_

#include <string>
#include <vector>

namespace quavrix {

struct ZzmSong {
  int number = 0;                  // the number of its `; $SONG n` mark (1 when unmarked)
  std::string title;               // from `; $SONG TITLE n text`, `~` made blanks; may be empty
  std::vector<std::string> lines;  // the song's lines, without their line ends
  int firstLine = 1;               // the file's line number (from 1) of lines[0]
  std::vector<int> lineNumbers;    // the file's line number of each of lines
};

struct ZzmFile {
  std::string title;  // from `; $TITLE text`; may be empty
  std::vector<ZzmSong> songs;
};

}  // namespace quavrix

#endif  // QUAVRIX_ZZM_ZZM_FILE_H_
