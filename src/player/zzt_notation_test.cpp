/*
 * Feeds lines to parsePlayLine and compares the notes, their columns, and what happens at the
 * limits of 127 notes and 254 characters. For the table of notation the notes are first turned
 * into text, so that one comparison covers a whole line and a mismatch shows its codes and
 * lengths. SCOPED_TRACE puts the case's name or count into a failure's message.
 */
#include "player/zzt_notation.h"

#include <gtest/gtest.h>

#include <string>

namespace quavrix {
namespace {

// The notes as --events shows them: "code:length" pairs.
std::string bytesOf(const PlayLine& line) {
  std::string text;
  for (const SoundNote& note : line.notes) {
    if (!text.empty()) text += ' ';
    // std::to_string takes the bytes as numbers, not characters. The stored length is shown, so a
    // note of 256 ticks reads 0.
    text += std::to_string(note.code) + ":" + std::to_string(note.length);
  }
  return text;
}

struct Case {
  const char* name;
  std::string line;
  std::string bytes;
};

TEST(ZztNotationTest, LinesGiveTheEnginesSoundBytes) {
  // Six dots take 32 through 48, 72, 108, 162 and 243 to 364, whose low byte is 108. Sixteen dots
  // end at -11789; a third of that, truncated towards zero, is -3929, whose low byte is 167. The
  // last row splits its literal because `c` is a hex digit and would join the escape before it.
  const Case cases[] = {
      {"empty line", "", ""},
      {"a tone at the starting octave and length", "c", "48:1"},
      {"the seven tones", "cdefgab", "48:1 50:1 52:1 53:1 55:1 57:1 59:1"},
      {"letters in any case", "CdEfGaB", "48:1 50:1 52:1 53:1 55:1 57:1 59:1"},
      {"the length letters", "tcsciCqchcWc", "48:1 48:2 48:4 48:8 48:16 48:32"},
      {"the length holds until changed", "qcdte", "48:8 50:8 52:1"},
      {"a dot takes half again", "q.c", "48:12"},
      {"dots add up", "w..c", "48:72"},
      {"a dot rounds down", "t.c", "48:1"},
      {"the triplet sign divides by 3", "q3c", "48:2"},
      {"a triplet sign on length 1 gives 0: 256 ticks", "3c", "48:0"},
      {"triplet signs add up", "w33c", "48:3"},
      {"the length keeps its low byte", "w......c", "48:108"},
      {"the length is a signed 16-bit number", "w................3c", "48:167"},
      {"octave up and down", "+c-c-c", "64:1 48:1 32:1"},
      {"octave held at 6", "++++++c", "96:1"},
      {"octave held at 1", "-----c", "16:1"},
      {"a sharp", "c#f#", "49:1 54:1"},
      {"a flat", "e!", "51:1"},
      {"b# is slot 12 of its octave", "b#", "60:1"},
      {"c! is slot 15 of the octave below", "c!", "47:1"},
      {"c! at octave 1", "--c!", "15:1"},
      {"only one sign after a tone", "c#!d##", "49:1 51:1"},
      {"a sign not after a tone is skipped", "#!c", "48:1"},
      {"a rest", "xqx", "0:1 0:8"},
      {"the drums", "0124567 89", "240:1 241:1 242:1 244:1 245:1 246:1 247:1 248:1 249:1"},
      {"3 is no drum", "i3", ""},
      {"drums take the length", "q1s9", "241:8 249:2"},
      {"everything else is skipped", "y z?c@ ;", "48:1"},
      {"high bytes are skipped",
       "\xe4\x80"
       "c",
       "48:1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(bytesOf(parsePlayLine(c.line)), c.bytes);
  }
}

TEST(ZztNotationTest, NotesKnowTheirColumnsAndTripletSigns) {
  // Signs and skipped characters take up columns too: the sharp at 3 puts x at 4, and the space at
  // 8 puts i at 9 and the drum at 10.
  const PlayLine line = parsePlayLine("q.c#x+3g i7");
  ASSERT_EQ(line.notes.size(), 4u);
  EXPECT_EQ(line.notes[0].column, 2);
  EXPECT_EQ(line.notes[1].column, 4);
  EXPECT_EQ(line.notes[2].column, 7);
  EXPECT_EQ(line.notes[2].tripletColumn, 6);
  EXPECT_EQ(line.notes[3].column, 10);
  EXPECT_EQ(line.notes[3].tripletColumn, -1);  // a length letter came after it
  EXPECT_EQ(line.notes[0].tripletColumn, -1);
}

TEST(ZztNotationTest, ALineHoldsAtMost127Notes) {
  struct LimitCase {
    int notes;
    int kept;
    int dropped;
    int bytes;
  };
  // With 300 tones the cut comes first: the 254 characters read are q and 253 tones, of which 127
  // are kept and 126 dropped.
  for (const LimitCase& c :
       {LimitCase{126, 126, 0, 252}, LimitCase{127, 127, 0, 254}, LimitCase{128, 127, 1, 255},
        LimitCase{200, 127, 73, 255}, LimitCase{300, 127, 126, 255}}) {
    SCOPED_TRACE(c.notes);
    std::string text = "q";
    text.append(static_cast<std::size_t>(c.notes), 'c');
    const PlayLine line = parsePlayLine(text);
    EXPECT_EQ(static_cast<int>(line.notes.size()), c.kept);
    EXPECT_EQ(line.droppedNotes, c.dropped);
    EXPECT_EQ(line.engineBytes(), c.bytes);
    if (c.dropped > 0) {
      // The q stands at 0, so the nth tone stands at column n and the first one dropped, the
      // 128th, at 128.
      EXPECT_EQ(line.droppedColumn, 128);
    }
  }
}

TEST(ZztNotationTest, TheEngineReads254CharactersOfALine) {
  struct CutCase {
    const char* name;
    std::string line;
    std::size_t notes;
    bool cut;
  };
  // A tone at each third column: those from 0 to 252 lie within the first 254 characters, which
  // makes 85 of the hundred.
  std::string dotted;
  for (int i = 0; i < 100; ++i) dotted += "c..";
  // The second row is exactly 254 characters long, the longest line left whole; one more, even a
  // sign, sets `cut`.
  const CutCase cases[] = {
      {"254 octave signs, then a tone", std::string(254, '+') + "c", 0, true},
      {"253 octave signs, then a tone", std::string(253, '+') + "c", 1, false},
      {"a hundred dotted tones", dotted, 85, true},
      {"a sign after the last character read", std::string(253, ' ') + "c#", 1, true},
  };
  for (const CutCase& c : cases) {
    SCOPED_TRACE(c.name);
    const PlayLine line = parsePlayLine(c.line);
    EXPECT_EQ(line.notes.size(), c.notes);
    EXPECT_EQ(line.cut, c.cut);
  }
  // The sign past the cut does not sharpen the tone.
  EXPECT_EQ(parsePlayLine(std::string(253, ' ') + "c#").notes.at(0).code, 48);
}

// Takes the edges of the ranges: length 0 against 1 and 255, and code 239, the last tone, against
// 240, the first drum.
TEST(ZztNotationTest, NoteTicks) {
  EXPECT_EQ((SoundNote{48, 0}).ticks(), 256);
  EXPECT_EQ((SoundNote{48, 1}).ticks(), 1);
  EXPECT_EQ((SoundNote{48, 255}).ticks(), 255);
  EXPECT_TRUE((SoundNote{0, 1}).isRest());
  EXPECT_TRUE((SoundNote{240, 1}).isDrum());
  EXPECT_TRUE((SoundNote{239, 1}).isTone());
}

}  // namespace
}  // namespace quavrix
