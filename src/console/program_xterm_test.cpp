// The whole program in a real xterm under an X server of the test's own,
// typed at with X key events: the start rings no bell, Ctrl+Enter and
// Alt with a letter do what quavrix(1) says, Enter typed before the start
// is the Enter, and the hand-back leaves xterm as the user had it, as
// xterm itself tells when asked after the run.

#include <signal.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <ostream>
#include <string>
#include <vector>

#include "console/screen_encoder.h"
#include "testing/program_run.h"
#include "testing/temp_dir.h"
#include "testing/x_terminal_session.h"

namespace quavrix {
namespace {

using testsupport::TempDir;
using testsupport::XEmulator;
using testsupport::XTerminalSession;

const std::string kQuestion = "What filename? (do not add .zzm)";

// A script that asks the terminal it runs in for its cursor shape,
// scrolling region, modifyOtherKeys level and cursor visibility, the
// device attributes last, and writes the answers, up to the attributes'
// final 'c', to the file it is given.
constexpr const char* kAskScript =
    "old=$(stty -g); stty raw -echo\n"
    "printf '\\033P$q q\\033\\\\\\033P$qr\\033\\\\\\033[?4m\\033[?25$p\\033[c'\n"
    "IFS= read -r -d c -t 20 answers\n"
    "stty \"$old\"\n"
    "printf '%s' \"$answers\" > \"$1\"\n";

// One run of the program in an xterm, in a directory of its own. The shell
// notes its terminal's device, runs `before`, the program, notes its exit
// status, then runs `after` and reads the rest of the line the program
// left unread.
class XtermRun {
 public:
  explicit XtermRun(const std::string& before = "", const std::string& after = "")
      : session(XEmulator::kXterm, command(before, after)) {}

  bool hasFile(const std::string& name) const {
    return dir.exists(name) && !dir.read(name).empty();
  }
  bool waitForFile(const std::string& name) {
    return XTerminalSession::waitFor([&] { return hasFile(name); });
  }
  // Returns how many bells the terminal got before `text`, or -1 when the
  // text never came.
  int bellsBefore(const std::string& text) {
    if (!session.waitForOutput(text)) return -1;
    const std::string output = session.output();
    return static_cast<int>(std::count(
        output.begin(), output.begin() + static_cast<std::ptrdiff_t>(output.find(text)), '\a'));
  }
  std::string terminal() const {
    std::string tty = dir.read("tty");
    while (!tty.empty() && tty.back() == '\n') tty.pop_back();
    return tty;
  }

  TempDir dir;
  XTerminalSession session;

 private:
  std::string command(const std::string& before, const std::string& after) const {
    dir.write("ask", kAskScript);
    return "cd " + dir.path() + " && tty > tty && " + before + testsupport::programPath() +
           "; echo $? > status; " + after +
           "IFS= read -r rest; echo \"[$rest]\" > leftover; exec sleep 600";
  }
};

// Under xterm's own defaults Ctrl+Enter comes as Enter and Alt+x as the
// character with the eighth bit: the program asks for modifyOtherKeys and
// Alt as ESC while the reply is read, so that Ctrl+Enter does nothing and
// Alt+x rings the bell and enters nothing.
TEST(ProgramXtermTest, TheStartRingsNoBellAndCtrlEnterAndAltLetterAreRefused) {
  XtermRun run;
  ASSERT_TRUE(run.session.waitForOutput(kQuestion));
  EXPECT_EQ(run.bellsBefore(kQuestion), 0) << "the start rang the bell";
  // The keys are asked for once the reading begins, after the question.
  ASSERT_TRUE(run.session.waitForOutput(std::string(ScreenEncoder::kKeysOn)));
  run.session.type("ab");
  run.session.keys({"ctrl+Return", "alt+x"});
  run.session.type("c");
  ASSERT_TRUE(XTerminalSession::waitFor([&] {
    const std::string output = run.session.output();
    const std::size_t typed = output.find("ab", output.find(kQuestion));
    return typed != std::string::npos && output.find('c', typed) != std::string::npos;
  })) << "the echo of the keys: "
      << testing::PrintToString(run.session.output());
  run.session.keys({"Return"});
  ASSERT_TRUE(run.waitForFile("status"));
  EXPECT_EQ(run.dir.read("status"), "0\n");
  EXPECT_EQ(run.bellsBefore("Done."), 1) << "Alt+x alone rings the bell";
  EXPECT_TRUE(run.dir.exists("ABC.ZZM")) << run.dir.listing();
}

// Enter typed before the program has taken the terminal reached it as a
// line feed (xterm's own settings turned it into one): it ends the reply,
// and what follows it is the shell's.
TEST(ProgramXtermTest, EnterTypedBeforeTheStartEndsTheReply) {
  XtermRun run("while [ ! -e go ]; do sleep 0.01; done; ");
  ASSERT_TRUE(run.waitForFile("tty"));
  run.session.type("song");
  run.session.keys({"Return"});
  run.session.type("left");
  run.session.keys({"Return"});
  const std::string tty = run.terminal();
  ASSERT_TRUE(XTerminalSession::waitFor([&] { return testsupport::unreadBytes(tty) == 10; }))
      << "two whole lines wait in the terminal";
  run.dir.write("go", "");
  ASSERT_TRUE(run.waitForFile("leftover"));
  EXPECT_EQ(run.dir.read("status"), "0\n");
  EXPECT_TRUE(run.dir.exists("SONG.ZZM"));
  EXPECT_EQ(run.dir.read("leftover"), "[left]\n");
}

struct HandBackCase {
  const char* name;
  std::string settings;           // what the user set before the run
  std::vector<std::string> told;  // what xterm then tells of them
  bool signalled;                 // the run ended by SIGTERM at the question
};

void PrintTo(const HandBackCase& c, std::ostream* out) {
  *out << c.name;
}

const HandBackCase kHandBackCases[] = {
    {"XtermsDefaults", "", {"\x1b[>4;0m", "\x1b[?25;1$y"}, false},
    {"ChangedByTheUser",
     "\x1b[4 q\x1b[>4;2m\x1b[?25l\x1b[3;20r",
     {"\x1bP1$r4 q\x1b\\", "\x1bP1$r3;20r\x1b\\", "\x1b[>4;2m", "\x1b[?25;2$y"},
     false},
    {"ChangedByTheUserAndEndedBySignal",
     "\x1b[6 q\x1b[>4;1m\x1b[?25l",
     {"\x1bP1$r6 q\x1b\\", "\x1b[>4;1m", "\x1b[?25;2$y"},
     true},
};

class ProgramXtermHandBackTest : public ::testing::TestWithParam<HandBackCase> {};

// xterm is asked the same questions before the run, right after the user's
// settings, and after it: the answers are the same.
TEST_P(ProgramXtermHandBackTest, XtermTellsWhatTheUserHad) {
  const HandBackCase& c = GetParam();
  std::string octal;
  for (const char byte : c.settings) {
    char digits[8];
    std::snprintf(digits, sizeof digits, "\\%03o", static_cast<unsigned char>(byte));
    octal += digits;
  }
  XtermRun run("printf '" + octal + "'; bash ask before; ", "bash ask after; ");
  ASSERT_TRUE(run.waitForFile("before"));
  for (const std::string& answer : c.told) {
    EXPECT_NE(run.dir.read("before").find(answer), std::string::npos)
        << testing::PrintToString(answer) << " in "
        << testing::PrintToString(run.dir.read("before"));
  }
  ASSERT_TRUE(run.session.waitForOutput(kQuestion));
  run.session.type("so");
  ASSERT_TRUE(run.session.waitForOutput("so"));
  if (c.signalled) {
    const std::string tty = run.terminal();
    (void)testsupport::commandOutput("pkill -TERM -t " + tty.substr(5) + " -x quavrix");
  } else {
    run.session.type("ng");
    run.session.keys({"Return"});
  }
  ASSERT_TRUE(run.waitForFile("after"));
  EXPECT_EQ(run.dir.read("status"), c.signalled ? std::to_string(128 + SIGTERM) + "\n" : "0\n");
  EXPECT_EQ(testing::PrintToString(run.dir.read("after")),
            testing::PrintToString(run.dir.read("before")));
}

INSTANTIATE_TEST_SUITE_P(Settings, ProgramXtermHandBackTest, ::testing::ValuesIn(kHandBackCases),
                         [](const ::testing::TestParamInfo<HandBackCase>& each) {
                           return std::string(each.param.name);
                         });

}  // namespace
}  // namespace quavrix
