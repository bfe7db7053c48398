// The whole program in st and in mlterm, each in an X server of the test's
// own, typed at as a user types: the keys each of them sends edit the reply
// as the keyboard table says.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testing/program_run.h"
#include "testing/temp_dir.h"
#include "testing/x_terminal_session.h"

namespace quavrix {
namespace {

using testsupport::TempDir;
using testsupport::XEmulator;
using testsupport::XTerminalSession;

struct Typing {
  std::string text;               // typed first, as characters
  std::vector<std::string> keys;  // then pressed, by X's names
};

struct XCase {
  const char* name;
  XEmulator emulator;
  std::vector<Typing> typing;
  std::string file;  // the song file written
};

TEST(ProgramXTerminalTest, TheKeysOfStAndMltermEditTheReply) {
  const XEmulator st = XEmulator::kSt;
  const XEmulator mlterm = XEmulator::kMlterm;
  const XCase cases[] = {
      // st sends Insert as CSI 4 h and Delete as CSI P outside
      // keypad-transmit mode, and Alt+x as ESC x.
      {"st: Insert, Delete and Alt",
       st,
       {{"abcd", {"alt+x", "Home", "Insert"}},
        {"X", {"End", "Left", "Left", "Delete", "ctrl+End", "Return"}}},
       "XAB.ZZM"},
      // st cannot tell Ctrl+Enter from Enter; keypad Enter is Enter.
      {"st: Ctrl+Enter ends the line", st, {{"ab", {"ctrl+Return"}}}, "AB.ZZM"},
      {"st: keypad Enter", st, {{"ab", {"KP_Enter"}}}, "AB.ZZM"},
      // mlterm honours modifyOtherKeys: Shift+letter, Ctrl+Enter and Alt+x
      // come as CSI u.
      {"mlterm: capitals, Alt and Ctrl+Enter",
       mlterm,
       {{"Song", {"alt+x", "ctrl+Return", "shift+x", "KP_Enter"}}},
       "SONGX.ZZM"},
  };
  for (const XCase& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    XTerminalSession session(c.emulator, dir.path(), testsupport::programPath());
    for (const Typing& typing : c.typing) {
      ASSERT_TRUE(session.waitUntilProgramWaitsForKeys()) << session.programState();
      session.type(typing.text);
      session.keys(typing.keys);
    }
    ASSERT_TRUE(session.waitUntilProgramEnds()) << session.programState();
    EXPECT_EQ(dir.listing(), c.file);
  }
}

}  // namespace
}  // namespace quavrix
