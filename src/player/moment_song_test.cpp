#include "player/moment_song.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "testing/program_run.h"
#include "testing/temp_dir.h"

namespace quavrix {
namespace {

using testsupport::ProgramResult;
using testsupport::ProgramRun;
using testsupport::TempDir;

TEST(MomentSongTest, TheFileAQuavrixRunWritesAtThatMoment) {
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

}  // namespace
}  // namespace quavrix
