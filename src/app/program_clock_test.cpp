// The whole program reading the clock as local time: one moment, pinned as
// seconds since the epoch, gives each time zone the song of its own time of
// day.

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "generate/random_source.h"
#include "generate/time_of_day.h"
#include "testing/program_run.h"
#include "testing/song_runs.h"
#include "testing/temp_dir.h"

namespace quavrix {
namespace {

using testsupport::ProgramResult;
using testsupport::ProgramRun;
using testsupport::TempDir;

// 2026-12-23 04:26:40 UTC.
constexpr long long kMoment = 1798000000;

TEST(ProgramClockTest, TheSongIsThatOfTheLocalTimeOfDay) {
  struct Case {
    const char* zone;  // POSIX zones, which need no zone files
    TimeOfDay local;   // the moment's local time there
  };
  const Case cases[] = {
      {"UTC", {4, 26, 40, 0}},
      {"QVX-05:30", {9, 56, 40, 0}},  // five and a half hours east
      {"QVY+03:30", {0, 56, 40, 0}},  // three and a half hours west
      {"QVZ-20", {0, 26, 40, 0}},     // already the next day
  };
  std::set<std::string> songs;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.zone);
    TempDir dir;
    const ProgramResult result = runProgram(ProgramRun{
        .directory = dir.path(), .input = "song\r", .epochSeconds = kMoment, .timeZone = c.zone});
    EXPECT_EQ(result.output,
              testsupport::kDialogueOpening + "song\r\nGenerating. . .\r\nDone.\r\n");
    EXPECT_EQ(result.exitStatus, 0);
    RandomSource source;
    source.seed(timeOfDaySeconds(c.local));
    EXPECT_EQ(dir.read("SONG.ZZM"), songFileBytes(source));
    songs.insert(dir.read("SONG.ZZM"));
  }
  // Each zone its own song: a clock read as UTC would fail the others.
  EXPECT_EQ(songs.size(), std::size(cases));
}

}  // namespace
}  // namespace quavrix
