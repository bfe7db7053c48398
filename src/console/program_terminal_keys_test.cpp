// The whole program on a pseudo-terminal that answers and sends its keys as
// each common terminal does: the keys of the reply as the terminals send
// them, and kitty's keyboard protocol asked for and handed back at every
// end of a run.

#include <signal.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "testing/pty_program.h"
#include "testing/temp_dir.h"

namespace quavrix {
namespace {

using testsupport::PtyProgram;
using testsupport::TempDir;

// The terminals' answers to the questions at the start: the device
// attributes last, and kitty's keyboard protocol flags where it has them.
const std::string kXtermAnswers =
    "\x1bP1$r2 q\x1b\\\x1bP1$r1;25r\x1b\\\x1b[>4;0m\x1b[?25;1$y"
    "\x1b[?64;1;2;6;9;15;16;17;18;21;22;28c";
const std::string kKittyAnswers = "\x1bP1$r2 q\x1b\\\x1bP1$r1;25r\x1b\\\x1b[?0u\x1b[?62;c";
const std::string kStAnswers = "\x1b[?6c";
const std::string kMltermAnswers = "\x1b[?63;1;2;3;4;7;29c";
const std::string kUrxvtAnswers = "\x1b[?1;2c";
const std::string kTmuxAnswers = "\x1b[?1;2c";

// kitty's keyboard protocol: disambiguated keys pushed, and the terminal's
// own flags popped back.
constexpr std::string_view kProtocolPush = "\x1b[>1u";
constexpr std::string_view kProtocolPop = "\x1b[<u";

std::size_t occurrences(const std::string& text, std::string_view part) {
  std::size_t count = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
    ++count;
  }
  return count;
}

struct KeysCase {
  const char* name;
  std::string answers;
  std::vector<std::string> keys;  // each sent once the program waits for keys
  std::string file;               // the song file written
};

// A reply typed with each terminal's own bytes for its keys.
TEST(ProgramTerminalKeysTest, EachTerminalsKeysEditTheReply) {
  const KeysCase cases[] = {
      {"st: Insert and Delete outside keypad-transmit mode",
       kStAnswers,
       {"abcd", "\x1b[H", "\x1b[4h", "X", "\x1b[4~", "\x1b[D", "\x1b[D", "\x1b[P", "\r"},
       "XABD.ZZM"},
      {"st: Ctrl+End deletes to the end",
       kStAnswers,
       {"abcd", "\x1b[D\x1b[D", "\x1b[J", "\r"},
       "AB.ZZM"},
      {"st: Ctrl+Enter arrives as Enter", kStAnswers, {"ab", "\r"}, "AB.ZZM"},
      {"mlterm: Shift with a letter as CSI u",
       kMltermAnswers,
       {"\x1b[83;2u", "ong", "\r"},
       "SONG.ZZM"},
      {"mlterm: Ctrl+Enter and Alt+x as CSI u do nothing",
       kMltermAnswers,
       {"ab", "\x1b[13;5u", "\x1b[120;3u", "c", "\r"},
       "ABC.ZZM"},
      {"xterm: Ctrl+Enter and Alt+x",
       kXtermAnswers,
       {"ab", "\x1b[27;5;13~", "\x1bx", "\x1b[27;2;67~", "\x1b[27;5;101~", "\r"},
       "ABC.ZZM"},
      {"xterm: keypad Enter in application mode", kXtermAnswers, {"song", "\x1bOM"}, "SONG.ZZM"},
      {"kitty: Esc, Ctrl+Enter, Alt+x and keypad Enter",
       kKittyAnswers,
       {"ab", "\x1b[27u", "so", "\x1b[13;5u", "\x1b[120;3u", "\x1b[110;2u", "g", "\x1b[57414u"},
       "SONG.ZZM"},
      {"urxvt: Home, End, Ctrl+Home and Ctrl+End",
       kUrxvtAnswers,
       {"bcd", "\x1b[7~", "\x1b[2~", "a", "\x1b[8~", "\x1b[D", "\x1b[8^", "\r"},
       "ABC.ZZM"},
      {"tmux and screen: Alt+x with the eighth bit",
       kTmuxAnswers,
       {"a", "\xf8", "b", "\r"},
       "AB.ZZM"},
  };
  for (const KeysCase& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    PtyProgram program(dir.path(), c.answers);
    for (const std::string& key : c.keys) {
      ASSERT_TRUE(program.waitUntilWaitingForKeys());
      program.type(key);
    }
    EXPECT_EQ(program.waitForEnd(), 0);
    EXPECT_EQ(dir.listing(), c.file);
  }
}

struct EndCase {
  const char* name;
  std::vector<std::string> keys;  // each sent once the program waits for keys;
                                  // "resize" resizes the terminal, "stop" stops
                                  // and continues the program
  bool keyPrompt;                 // the keys end at the key prompt
  std::string promptKey;          // typed at the key prompt, if any
  int signal;                     // sent last, 0 for none
  int status;
};

// Every end of a run pops the disambiguated keys that its readings pushed,
// a signal in the middle of a reading included, and pops nothing more.
TEST(ProgramTerminalKeysTest, KittysKeyboardProtocolIsHandedBackAtEveryEnd) {
  const EndCase cases[] = {
      {"the song written", {"song\r"}, false, "", 0, 0},
      {"a resize and a stop while the reply is typed",
       {"so", "resize", "n", "stop", "g\r"},
       false,
       "",
       0,
       0},
      {"Redo from start, then the song", {"a,b\r", "song\r"}, false, "", 0, 0},
      {"a failure and the key prompt", {"nodir\\x\r"}, true, "\x1b[27u", 0, 0},
      {"the break and the key prompt", {"ab", "\x03"}, true, "x", 0, 0},
      {"SIGTERM while the reply is typed", {"ab"}, false, "", SIGTERM, 128 + SIGTERM},
      {"SIGHUP while the reply is typed", {"ab"}, false, "", SIGHUP, 128 + SIGHUP},
      {"SIGINT at the key prompt", {"nodir\\x\r"}, true, "", SIGINT, 128 + SIGINT},
  };
  for (const EndCase& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    PtyProgram program(dir.path(), kKittyAnswers);
    for (const std::string& key : c.keys) {
      ASSERT_TRUE(program.waitUntilWaitingForKeys());
      if (key == "resize") {
        program.resize(60, 20);
      } else if (key == "stop") {
        ASSERT_TRUE(program.stopAndContinue());
      } else {
        program.type(key);
      }
    }
    if (c.keyPrompt) {
      ASSERT_TRUE(program.waitForOutput("Hit any key"));
      ASSERT_TRUE(program.waitUntilWaitingForKeys());
      if (!c.promptKey.empty()) program.type(c.promptKey);
    }
    if (c.signal != 0) {
      ASSERT_TRUE(program.waitUntilWaitingForKeys());
      program.signal(c.signal);
    }
    EXPECT_EQ(program.waitForEnd(), c.status);
    const std::string& output = program.output();
    const std::size_t question = output.find("\x1b[?u");
    ASSERT_NE(question, std::string::npos);
    EXPECT_LT(question, output.find("\x1b[c")) << "asked before the device attributes";
    const std::size_t pushes = occurrences(output, kProtocolPush);
    EXPECT_GE(pushes, 1u);
    EXPECT_EQ(occurrences(output, kProtocolPop), pushes);
    EXPECT_LT(output.rfind(kProtocolPush), output.rfind(kProtocolPop));
    // Each push is popped before the next.
    int depth = 0;
    for (std::size_t at = output.find("\x1b["); at != std::string::npos;
         at = output.find("\x1b[", at + 1)) {
      if (output.compare(at, kProtocolPush.size(), kProtocolPush) == 0) {
        ++depth;
      } else if (output.compare(at, kProtocolPop.size(), kProtocolPop) == 0) {
        --depth;
      }
      ASSERT_TRUE(depth == 0 || depth == 1) << "at byte " << at;
    }
  }
}

// A terminal that does not answer for the protocol is never told of it.
TEST(ProgramTerminalKeysTest, WithoutAnAnswerTheProtocolIsNeverNamed) {
  for (const std::string& answers : {kXtermAnswers, kStAnswers, std::string()}) {
    TempDir dir;
    PtyProgram program(dir.path(), answers);
    ASSERT_TRUE(program.waitUntilWaitingForKeys());
    program.type("song\r");
    EXPECT_EQ(program.waitForEnd(), 0);
    EXPECT_EQ(dir.listing(), "SONG.ZZM");
    EXPECT_EQ(program.output().find(kProtocolPush), std::string::npos);
    EXPECT_EQ(program.output().find(kProtocolPop), std::string::npos);
  }
}

// DOS opens "SUB." as SUB: a directory named with a "." and an empty
// extension is the directory itself.
TEST(ProgramTerminalKeysTest, ADirectoryNamedWithADot) {
  TempDir dir;
  dir.makeDirectory("sub");
  dir.makeDirectory("ABCDEFGH");
  for (const char* reply : {"sub.\\one\r", "SUB./two\r", "abcdefgh.\\three\r"}) {
    PtyProgram program(dir.path(), kXtermAnswers);
    ASSERT_TRUE(program.waitUntilWaitingForKeys());
    program.type(reply);
    EXPECT_EQ(program.waitForEnd(), 0);
  }
  EXPECT_TRUE(dir.exists("sub/ONE.ZZM"));
  EXPECT_TRUE(dir.exists("sub/TWO.ZZM"));
  EXPECT_TRUE(dir.exists("ABCDEFGH/THREE.ZZM"));
}

}  // namespace
}  // namespace quavrix
