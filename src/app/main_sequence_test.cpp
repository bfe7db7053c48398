#include "app/main_sequence.h"

#include <gtest/gtest.h>

#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/reply_parser.h"
#include "console/console.h"
#include "generate/phrase_generator.h"
#include "generate/random_source.h"
#include "platform/clock.h"
#include "testing/ecma48_test_terminal.h"
#include "testing/memory_file_system.h"
#include "testing/memory_terminal.h"
#include "testing/run_objects.h"
#include "zzm/output_channel.h"
#include "zzm/song_file_writer.h"

namespace quavrix {
namespace {

// The reply rule on a machine that has no room for the first reply's
// string.
int repliesWithoutRoom = 0;
std::optional<std::string> parseWithoutRoomAtFirst(std::string_view line) {
  if (repliesWithoutRoom > 0) {
    --repliesWithoutRoom;
    throw std::bad_alloc();
  }
  return parseReply(line);
}

TEST(MainSequenceTest, NoRoomForTheReplysStringIsAnsweredWithRedoFromStart) {
  MemoryTerminal terminal(MemoryTerminal::Setup{});
  MemoryFileSystem files;
  testsupport::RunObjects run(terminal, files, parseWithoutRoomAtFirst);
  run.console.open();
  run.console.clearScreen();
  repliesWithoutRoom = 1;
  terminal.typeKeys("song\r");
  terminal.typeKeys("tune\r");
  EXPECT_EQ(run.sequence.readReply(), "tune");
  Ecma48TestTerminal screen(80, 25);
  screen.feed(terminal.screenBytes());
  EXPECT_EQ(screen.rowText(1), "song");
  EXPECT_EQ(screen.rowText(2), "");
  EXPECT_EQ(screen.rowText(3), "Out of string space");
  EXPECT_EQ(screen.rowText(4), "Redo from start");
  EXPECT_EQ(screen.rowText(5), "tune");
  EXPECT_EQ(terminal.outputBytes(), "") << "no failure is reported";
}

// The rest of an escape sequence may come a little after its ESC, as
// over a slow link: Left arrow with its bytes 20 ms apart is still Left.
TEST(MainSequenceTest, AnEscapeSequenceWhoseBytesComeApartIsOneKey) {
  MemoryTerminal terminal(MemoryTerminal::Setup{});
  MemoryFileSystem files;
  testsupport::RunObjects run(terminal, files);
  terminal.typeKeys("abc");
  terminal.typeKeys("\x1b");
  terminal.typeKeysSoon("[", 20);
  terminal.typeKeysSoon("D", 20);
  terminal.typeKeys("X\r");
  run.sequence.run();
  EXPECT_EQ(files.paths(), std::vector<std::string>{"ABX.ZZM"});
}

}  // namespace
}  // namespace quavrix
