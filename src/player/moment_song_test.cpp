/*
 * Checks in-memory song files against real runs of the programs, then checks the search for
 * moments against those song files. The first test ties momentSongFile to what a run with a set
 * clock writes; the search tests rely on it as their measure and start no program. Two helpers
 * turn a time into a count of hundredths and back, so that a neighbouring moment is one step away.
 */
#include "player/moment_song.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "testing/program_run.h"
#include "testing/temp_dir.h"

namespace quavrix {
namespace {

using testsupport::ProgramResult;
using testsupport::ProgramRun;
using testsupport::TempDir;

TEST(MomentSongTest, TheFileAQuavrixRunWritesAtThatMoment) {
  // Both fields must name the same moment: the text goes to the programs, the numbers to
  // momentSongFile.
  struct Case {
    const char* clock;
    TimeOfDay time;
  };
  for (const Case& c : {Case{"00:00:00.00", {0, 0, 0, 0}}, Case{"12:34:56.78", {12, 34, 56, 78}},
                        Case{"23:59:59.99", {23, 59, 59, 99}}}) {
    SCOPED_TRACE(c.clock);
    TempDir dir;
    const ProgramResult run =
        runProgram(ProgramRun{.directory = dir.path(), .input = "song\r", .clock = c.clock});
    ASSERT_EQ(run.exitStatus, 0);
    const std::string written = dir.read("SONG.ZZM");
    // Stops here on an empty or cut-off file, before the comparison.
    ASSERT_EQ(std::count(written.begin(), written.end(), '\n'), 62);
    EXPECT_EQ(momentSongFile(c.time), written);

    // And the player's whole run reads it so.
    ProgramRun events{.directory = dir.path()};
    events.program = testsupport::playerPath();
    events.arguments = {"--events", "SONG.ZZM"};
    const ProgramResult fromFile = runProgram(events);
    events.arguments = {"--events", "--moment", c.clock};
    const ProgramResult fromMoment = runProgram(events);
    EXPECT_EQ(fromMoment.exitStatus, 0);
    EXPECT_EQ(fromMoment.error, "");
    EXPECT_EQ(fromMoment.output, fromFile.output);
    EXPECT_EQ(dir.listing(), "SONG.ZZM");
  }
}

// 12:34:56.78 gives ((12 * 60 + 34) * 60 + 56) * 100 + 78 = 4529678.
long hundredthsOf(const TimeOfDay& time) {
  return ((time.hours * 60L + time.minutes) * 60 + time.seconds) * 100 + time.hundredths;
}

// The inverse of hundredthsOf, for 0 to 8639999: 4529678 gives back 12:34:56.78.
TimeOfDay momentAt(long hundredths) {
  return {static_cast<int>(hundredths / 360000), static_cast<int>(hundredths / 6000 % 60),
          static_cast<int>(hundredths / 100 % 60), static_cast<int>(hundredths % 100)};
}

TEST(MomentSongTest, FindsEveryMomentThatWritesTheFileAndNoOther) {
  for (const TimeOfDay time :
       {TimeOfDay{0, 0, 0, 0}, TimeOfDay{0, 0, 0, 1}, TimeOfDay{12, 34, 56, 78},
        TimeOfDay{23, 59, 59, 99}, TimeOfDay{7, 0, 0, 0}}) {
    const std::string moment = formatMoment(time);
    SCOPED_TRACE(moment);
    const std::string file = momentSongFile(time);
    const std::vector<MomentRange> found = findMoments(file);
    ASSERT_FALSE(found.empty());
    bool holds = false;
    for (const MomentRange& range : found) {
      const long first = hundredthsOf(range.first);
      const long last = hundredthsOf(range.last);
      ASSERT_LE(first, last);
      holds = holds || (first <= hundredthsOf(time) && hundredthsOf(time) <= last);
      // Each range gives the file, from end to end, and the moments beside
      // it give another.
      EXPECT_EQ(momentSongFile(range.first), file) << formatMoment(range.first);
      EXPECT_EQ(momentSongFile(range.last), file) << formatMoment(range.last);
      EXPECT_EQ(momentSongFile(momentAt((first + last) / 2)), file);
      // Midnight has no moment before it and 8640000 hundredths make the day, so a range at either
      // end of the day is checked on its inner side only.
      if (first > 0) {
        EXPECT_NE(momentSongFile(momentAt(first - 1)), file);
      }
      if (last + 1 < 8640000) {
        EXPECT_NE(momentSongFile(momentAt(last + 1)), file);
      }
    }
    EXPECT_TRUE(holds) << "the moment itself is not among those found";
  }
}

TEST(MomentSongTest, AFileNoRunWritesHasNoMoment) {
  // Offset size() - 3 is the last character before the closing CR LF. The first phrase still
  // matches, so only the comparison of the whole file can refuse this one.
  std::string changed = momentSongFile({12, 0, 0, 0});
  changed[changed.size() - 3] = 'x';  // in the last line
  std::string phrase = momentSongFile({12, 0, 0, 0});
  phrase.replace(phrase.find("\r\n; $SONG 2") - 1, 1, "+");  // the first song's last phrase
  // The empty text and the lone marker have no 7th line, so the search ends before it tries a
  // seed. The extra CR LF at the end makes the last file two bytes too long.
  for (const std::string& file : {std::string(), std::string("; $SONG 1\r\n"), changed, phrase,
                                  momentSongFile({12, 0, 0, 0}) + "\r\n"}) {
    EXPECT_TRUE(findMoments(file).empty()) << file.size();
  }
}

TEST(MomentSongTest, MomentsReadAsTheyAreWritten) {
  EXPECT_EQ(formatMoment({0, 0, 0, 0}), "00:00:00.00");
  EXPECT_EQ(formatMoment({23, 59, 59, 99}), "23:59:59.99");
  EXPECT_EQ(formatMoment({7, 5, 3, 1}), "07:05:03.01");
}

}  // namespace
}  // namespace quavrix
