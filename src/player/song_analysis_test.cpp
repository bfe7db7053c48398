/*
 * Checks the analysis and both formatters against whole expected strings, so a changed word, order
 * or pad fails a test. The analysis tests build songs directly from lines, while the table and
 * listing tests pass file text through the reader, which makes their line numbers those of the
 * file.
 */
#include "player/song_analysis.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "zzm/zzm_reader.h"

namespace quavrix {
namespace {

// Numbers the lines without gaps from `firstLine`, so a test can tell a line's number in the file
// from its index in the song.
ZzmSong songOf(std::vector<std::string> lines, int firstLine = 1) {
  ZzmSong song;
  song.number = 1;
  song.firstLine = firstLine;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    song.lineNumbers.push_back(firstLine + static_cast<int>(i));
  }
  // Moved last, because the loop above still needs the size.
  song.lines = std::move(lines);
  return song;
}

TEST(SongAnalysisTest, CountsTicksAndTheLongestNote) {
  const SongAnalysis analysis = analyzeSong(songOf({"qcx1", "", "w.d#b#c!2 x"}, 5));
  EXPECT_EQ(analysis.notes, 4);  // c, d#, and the silent slots b# and c!
  EXPECT_EQ(analysis.drums, 2);
  EXPECT_EQ(analysis.rests, 2);
  EXPECT_EQ(analysis.ticks, 8u * 3 + 48u * 5);
  EXPECT_EQ(analysis.longestTicks, 48);
  EXPECT_EQ(analysis.longestLine, 7);
  EXPECT_EQ(analysis.longestColumn, 3);
  EXPECT_TRUE(analysis.warnings.empty());
}

TEST(SongAnalysisTest, Warnings) {
  struct Case {
    const char* name;
    std::vector<std::string> lines;
    std::vector<std::string> warnings;
  };
  const std::string full(127, 'c');  // 254 bytes: nothing else fits after it
  // In the second case the t fills column 1, so the 127 kept notes end at column 128 and the
  // dropped ones start at 129; their 254 bytes on top of the 2 from "c" make 256, and the line is
  // lost. In "q3c3d3e3f" the length goes 8, 2, 0, 0, 0 by whole division, so the first sign is not
  // reported. In the last case the c is the 255th character and is never read.
  const Case cases[] = {
      {"none", {"qcdefg", "hab"}, {}},
      {"notes past 127 on a line",
       {"c", "t" + std::string(130, 'd')},
       {"3 notes past the 127 a line holds dropped: 3 on line 2 from column 129",
        "an object that plays the lines in one cycle loses line 2 (its queue holds under 255 "
        "bytes)"}},
      {"256-tick notes after triplet signs",
       {"3cd", "x", "q3c3d3e3f"},
       {"5 notes last 256 ticks: 2 on line 1 after the 3 at column 1, 1 on line 3 "
        "after the 3 at column 4, 1 on line 3 after the 3 at column 6, 1 "
        "on line 3 after the 3 at column 8"}},
      {"a length letter ends what a triplet sign did",
       {"3ctd"},
       {"1 note lasts 256 ticks: 1 on line 1 after the 3 at column 1"}},
      {"the queue loses lines that do not fit under 255 bytes",
       {"c", full, "d", "e"},
       {"an object that plays the lines in one cycle loses line 2 (its queue holds under 255 "
        "bytes)"}},
      {"the queue may lose many lines",
       {full, "c", "d", "", "e"},
       {"an object that plays the lines in one cycle loses lines 2, 3, 5 (its queue holds under "
        "255 bytes)"}},
      {"an empty line queues nothing: a full line after it finds the queue idle",
       {"", std::string(128, 'c')},
       {"1 note past the 127 a line holds dropped: 1 on line 2 from column 128"}},
      {"nor does a line without sound bytes",
       {"+-t", full, "c"},
       {"an object that plays the lines in one cycle loses line 3 (its queue holds under 255 "
        "bytes)"}},
      {"a line cut after 254 characters",
       {std::string(254, '+') + "c", "x", std::string(300, ' ')},
       {"lines 1, 3 are cut after the 254 characters the engine reads"}},
  };
  for (const Case& c : cases) {
    // Names the case in a failure message, since all cases fail at the same line below.
    SCOPED_TRACE(c.name);
    EXPECT_EQ(analyzeSong(songOf(c.lines)).warnings, c.warnings);
  }
}

TEST(SongAnalysisTest, OneCycleOfAnObjectRuns33Commands) {
  // Lines past the 33rd start in later cycles, whose queue is another
  // matter: only the first cycle's losses are told.
  std::vector<std::string> lines(40, "c");
  lines[0] = std::string(127, 'd');
  EXPECT_EQ(analyzeSong(songOf(lines, 3)).warnings,
            (std::vector<std::string>{
                "an object that plays the lines in one cycle loses lines 4, 5, 6, 7 and 28 more "
                "(its queue holds under 255 bytes)",
                "an object runs at most 33 commands a cycle: lines 36 to 42 start in later "
                "cycles, whose timing depends on the object's cycle and the game's speed"}));
  // One line past the cycle gives the singular wording. That warning is pushed last, hence back().
  lines.resize(34);
  EXPECT_EQ(analyzeSong(songOf(lines)).warnings.back(),
            "an object runs at most 33 commands a cycle: line 34 starts in a later cycle, whose "
            "timing depends on the object's cycle and the game's speed");
  // With exactly 33 lines only the warning about lost lines is left.
  lines.resize(33);
  EXPECT_EQ(analyzeSong(songOf(lines)).warnings.size(), 1u);
}

TEST(SongAnalysisTest, LengthsThatOverflowToAWholeByte) {
  // Triplet signs reach a low byte of 0 from any length under 3.
  const SongAnalysis analysis = analyzeSong(songOf({"t3c", "s3c", "i33c"}));
  EXPECT_EQ(analysis.ticks, 3u * 256);
  // Must stop the test on failure, as the next check reads element 0.
  ASSERT_EQ(analysis.warnings.size(), 1u);
  EXPECT_EQ(analysis.warnings[0],
            "3 notes last 256 ticks: 1 on line 1 after the 3 at column 2, 1 on line 2 "
            "after the 3 at column 2, 1 on line 3 after the 3 at column 3");
}

TEST(SongAnalysisTest, Seconds) {
  EXPECT_EQ(formatSeconds(0), "0.000");
  // A tick lasts a little under 55 milliseconds, and the result is rounded to the nearest one.
  EXPECT_EQ(formatSeconds(1), "0.055");
  EXPECT_EQ(formatSeconds(256), "14.061");
  EXPECT_EQ(formatSeconds(16712), "917.913");
}

TEST(SongAnalysisTest, InfoTable) {
  const ZzmReadResult read = readZzm(
      "; $TITLE Two~Songs\r\n; $SONG 1\r\nqcdx1\r\n; $SONG TITLE 1 First\r\n; $SONG 2\r\n"
      "3c+c\r\n");
  ASSERT_TRUE(read.ok());
  const std::vector<int> songs = {0, 1};
  EXPECT_EQ(formatInfo(read.file, songs),
            "title: Two Songs\n"
            "song  title  notes  drums  rests  ticks  seconds  longest note                  "
            "warnings\n"
            "   1  First      2      1      1     32    1.758  8 ticks at line 3 column 2    -\n"
            "   2  -          2      0      0    512   28.122  256 ticks at line 6 column 2  1\n"
            "song 2: 2 notes last 256 ticks: 2 on line 6 after the 3 at column 1\n");
  // One tick, and each warning on its line.
  const ZzmReadResult short_ = readZzm("; $SONG 5\nt" + std::string(130, 'c') + "\n3c\n");
  ASSERT_TRUE(short_.ok());
  const std::vector<int> first = {0};
  EXPECT_EQ(formatInfo(short_.file, first),
            "song  title  notes  drums  rests  ticks  seconds  longest note                  "
            "warnings\n"
            "   5  -        128      0      0    383   21.036  256 ticks at line 3 column 2  3\n"
            "song 5: 3 notes past the 127 a line holds dropped: 3 on line 2 from column 129\n"
            "song 5: 1 note lasts 256 ticks: 1 on line 3 after the 3 at column 1\n"
            "song 5: an object that plays the lines in one cycle loses line 3 (its queue holds "
            "under 255 bytes)\n");
  const ZzmReadResult tick = readZzm("tc\n");
  ASSERT_TRUE(tick.ok());
  // Looks only at the end of the row: "tick" in the singular, and a "-" for no warnings. The text
  // has no $SONG line, yet its notes still form a song at index 0.
  EXPECT_NE(formatInfo(tick.file, first).find("  1 tick at line 1 column 2  -\n"),
            std::string::npos);
}

TEST(SongAnalysisTest, Events) {
  const ZzmReadResult read = readZzm("; $SONG 4\nq.c#x\n\n-3e!9\n; $SONG 7\n; $SONG 9\n+a\n");
  ASSERT_TRUE(read.ok());
  const std::vector<int> songs = {0, 1, 2};
  // A code is 16 times the octave plus the semitone: c# in octave 3 is 48 + 1, e! in octave 2 is
  // 32 + 3, a in octave 4 is 64 + 9. The dot makes 8 into 12, and each line starts afresh at
  // octave 3 and length 1. The empty song 7 keeps its line.
  EXPECT_EQ(formatEvents(read.file, songs),
            "song 4: 49:12 0:12 35:0 249:0\nsong 7:\nsong 9: 73:1\n");
  // Index 2 picks the third song, whose number is 9.
  const std::vector<int> one = {2};
  EXPECT_EQ(formatEvents(read.file, one), "song 9: 73:1\n");
}

}  // namespace
}  // namespace quavrix
