// ZZT's music notation: one line of a song, played by the engine as one
// `#play`, turned into the sound bytes the engine queues, note by note.
#ifndef QUAVRIX_PLAYER_ZZT_NOTATION_H_
#define QUAVRIX_PLAYER_ZZT_NOTATION_H_

#include <cstdint>
#include <string_view>
#include <vector>

namespace quavrix {

// The most notes one line gives: the engine's string holds 255 bytes, two
// to a note.
inline constexpr int kMaxNotesPerLine = 127;

// The characters of a line the engine reads: a line is played as `#play `
// and the line, and the engine reads the command's text from the space
// after the word into a string of 255 characters.
inline constexpr int kMaxLineCharacters = 254;

// One note as the engine stores it, with where it stands in its line.
struct SoundNote {
  std::uint8_t code = 0;    // 0 a rest, 1 to 239 octave * 16 + tone, 240 + d drum d
  std::uint8_t length = 0;  // ticks; 0 lasts 256
  int column = 0;           // of the note's character, from 0
  // The column of the triplet sign after which the length was last set,
  // when no length letter came after it; -1 otherwise.
  int tripletColumn = -1;

  // Returns the ticks the note lasts, 1 to 256.
  int ticks() const { return length == 0 ? 256 : length; }
  bool isRest() const { return code == 0; }
  bool isDrum() const { return code >= 240; }
  bool isTone() const { return code != 0 && code < 240; }

  friend bool operator==(const SoundNote&, const SoundNote&) = default;
};

struct PlayLine {
  std::vector<SoundNote> notes;  // at most kMaxNotesPerLine
  int droppedNotes = 0;          // notes past the limit
  int droppedColumn = -1;        // the column of the first of them
  bool cut = false;              // characters past kMaxLineCharacters ignored

  // Returns the bytes the engine's string holds: two to a note, 255 when
  // notes were dropped (the string is full).
  int engineBytes() const;
};

// Returns the notes of `text` as the engine reads them: its first
// kMaxLineCharacters characters, octave 3 and length 1 at the start,
// letters in any case, anything unknown skipped.
PlayLine parsePlayLine(std::string_view text);

}  // namespace quavrix

#endif  // QUAVRIX_PLAYER_ZZT_NOTATION_H_
