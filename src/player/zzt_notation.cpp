/*
 * Reads a line of notation character by character, keeping an octave and a length that later notes
 * take on. Tones, rests and drums go through one helper, which stores the note with the current
 * length or counts it as dropped once the line is full. A line too long is cut before the loop, so
 * nothing past the cut has an effect.
 */
#include "player/zzt_notation.h"

#include "ascii.h"

namespace quavrix {
namespace {

// The engine holds the length in a signed 16-bit number: a dot past 10,922
// wraps, and a division truncates towards zero.
std::int16_t wrap16(int value) {
  return static_cast<std::int16_t>(static_cast<std::uint16_t>(value & 0xFFFF));
}

int toneOf(char letter) {
  switch (letter) {
    case 'C':
      return 0;
    case 'D':
      return 2;
    case 'E':
      return 4;
    case 'F':
      return 5;
    case 'G':
      return 7;
    case 'A':
      return 9;
    default:  // 'B'
      return 11;
  }
}

}  // namespace

int PlayLine::engineBytes() const {
  // The 127 pairs fill 254 bytes; a dropped note means the string's last byte is taken too.
  return droppedNotes > 0 ? 255 : 2 * static_cast<int>(notes.size());
}

PlayLine parsePlayLine(std::string_view text) {
  PlayLine line;
  if (text.size() > static_cast<std::size_t>(kMaxLineCharacters)) {
    text = text.substr(0, static_cast<std::size_t>(kMaxLineCharacters));
    line.cut = true;
  }
  int octave = 3;
  std::int16_t length = 1;
  int tripletColumn = -1;
  const auto add = [&](int code, int column) {
    if (static_cast<int>(line.notes.size()) == kMaxNotesPerLine) {
      // Reading goes on past the limit, so the count covers all the characters read, while the
      // column stays that of the first note dropped.
      if (line.droppedNotes++ == 0) line.droppedColumn = column;
      return;
    }
    line.notes.push_back({static_cast<std::uint8_t>(code & 0xFF),
                          static_cast<std::uint8_t>(length & 0xFF), column, tripletColumn});
  };
  const auto setLength = [&](int ticks) {
    // A length letter starts afresh and ends the triplet sign's hold; a dot leaves that column as
    // it is.
    length = static_cast<std::int16_t>(ticks);
    tripletColumn = -1;
  };
  for (std::size_t i = 0; i < text.size(); ++i) {
    const int column = static_cast<int>(i);
    const char c = asciiCapital(text[i]);
    switch (c) {
      case 'T':
        setLength(1);
        break;
      case 'S':
        setLength(2);
        break;
      case 'I':
        setLength(4);
        break;
      case 'Q':
        setLength(8);
        break;
      case 'H':
        setLength(16);
        break;
      case 'W':
        setLength(32);
        break;
      case '.':
        // Multiplied before it is halved: 1 gives 3 / 2 = 1, and 13986 gives 41958, which wraps to
        // -23578 and halves to -11789.
        length = static_cast<std::int16_t>(wrap16(length * 3) / 2);
        break;
      case '3':
        length = static_cast<std::int16_t>(length / 3);
        tripletColumn = column;
        break;
      case '+':
        if (octave < 6) ++octave;
        break;
      case '-':
        if (octave > 1) --octave;
        break;
      case 'A':
      case 'B':
      case 'C':
      case 'D':
      case 'E':
      case 'F':
      case 'G': {
        int tone = toneOf(c);
        if (i + 1 < text.size() && (text[i + 1] == '#' || text[i + 1] == '!')) {
          tone += text[i + 1] == '#' ? 1 : -1;
          // The sign is used up here, so a second one reaches the default case and is skipped.
          ++i;
        }
        // Runs from 15 (octave 1, C flat) to 108 (octave 6, B sharp), so a tone never takes the
        // code of a rest or a drum.
        add(octave * 16 + tone, column);
        break;
      }
      case 'X':
        add(0, column);
        break;
      case '0':
      case '1':
      case '2':
      case '4':
      case '5':
      case '6':
      case '7':
      case '8':
      case '9':
        add(240 + (c - '0'), column);
        break;
      default:
        break;
    }
  }
  return line;
}

}  // namespace quavrix
