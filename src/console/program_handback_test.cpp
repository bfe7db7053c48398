// The whole program in a real terminal emulator, ended every way a run can
// end: the terminal is handed back as it was each time, and the key that
// answers the key prompt is read whole, leaving nothing for the shell.

#include <signal.h>

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "testing/program_run.h"
#include "testing/temp_dir.h"
#include "testing/tmux_session.h"

namespace quavrix {
namespace {

using testsupport::TempDir;
using testsupport::TmuxSession;

constexpr int kRows = 25;
const std::string kPrompt = "Hit any key to return to system";

// Returns the last cursor shape (DECSCUSR) sequence in `bytes`, or "" when
// there is none.
std::string lastCursorShape(const std::string& bytes) {
  std::string last;
  for (std::size_t at = bytes.find("\x1b["); at != std::string::npos;
       at = bytes.find("\x1b[", at + 1)) {
    std::size_t end = at + 2;
    while (end < bytes.size() && bytes[end] >= '0' && bytes[end] <= '9') ++end;
    if (end + 1 < bytes.size() && bytes[end] == ' ' && bytes[end + 1] == 'q') {
      last = bytes.substr(at, end + 2 - at);
    }
  }
  return last;
}

struct HandbackCase {
  const char* name;
  // Ends the run from the question, checking what it shows on the way.
  std::function<void(TmuxSession&)> end;
  std::string status;  // as the shell reports it
  std::string files;   // the directory's entries afterwards
};

// Names the case in gtest's listings instead of dumping its bytes.
void PrintTo(const HandbackCase& c, std::ostream* out) {
  *out << c.name;
}

void typeAndEnter(TmuxSession& session, const std::string& reply) {
  session.type(reply);
  session.sendKeys({"Enter"});
}

// Answers the key prompt with a key that comes as an escape sequence.
void answerPrompt(TmuxSession& session) {
  ASSERT_TRUE(session.awaitKeyPrompt());
  session.sendKeys({"Up"});
}

void failAtTheFile(TmuxSession& session) {
  typeAndEnter(session, "nodir\\x");
  ASSERT_TRUE(session.waitForText(kPrompt));
  const std::vector<std::string> rows = session.rows();
  ASSERT_GE(rows.size(), 10u);
  EXPECT_EQ(rows[4], "nodir\\x");
  EXPECT_EQ(rows[5], "Generating. . .");
  EXPECT_EQ(rows[6], "");
  EXPECT_EQ(testsupport::maskLocations(rows[7]),
            "Path not found in module QUAVRIX  at address XXXX:XXXX");
  EXPECT_EQ(rows[8], "");
  EXPECT_EQ(rows[9], kPrompt);
  answerPrompt(session);
}

void breakOff(TmuxSession& session) {
  session.type("abc");
  ASSERT_TRUE(session.waitForText("abc"));
  session.sendKeys({"C-c"});
  ASSERT_TRUE(session.waitForText(kPrompt));
  const std::vector<std::string> rows = session.rows();
  ASSERT_GE(rows.size(), 6u);
  EXPECT_EQ(rows[4], "abc*Break*");
  EXPECT_EQ(rows[5], kPrompt);
  answerPrompt(session);
}

std::function<void(TmuxSession&)> signalAtTheQuestion(int signal) {
  return [signal](TmuxSession& session) {
    session.type("abc");
    ASSERT_TRUE(session.waitForText("abc"));
    session.signalProgram(signal, "quavrix");
  };
}

const std::string kShellFiles = "after before leftover status";

const HandbackCase kCases[] = {
    {"NormalEnd",
     [](TmuxSession& session) {
       typeAndEnter(session, "song");
       EXPECT_TRUE(session.waitForText("Done."));
     },
     "0", "SONG.ZZM " + kShellFiles},
    {"FailureWithKeyPrompt", failAtTheFile, "0", kShellFiles},
    {"BreakWithKeyPrompt", breakOff, "0", kShellFiles},
    {"TerminateSignal", signalAtTheQuestion(SIGTERM), std::to_string(128 + SIGTERM), kShellFiles},
    {"HangupSignal", signalAtTheQuestion(SIGHUP), std::to_string(128 + SIGHUP), kShellFiles},
    {"InterruptSignal", signalAtTheQuestion(SIGINT), std::to_string(128 + SIGINT), kShellFiles},
};

class ProgramHandbackTest : public ::testing::TestWithParam<HandbackCase> {
 protected:
  // The shell notes the terminal's settings before and after the program,
  // reads the rest of the line the program left unread (the test ends it
  // with Enter), then fills more than the pane, without a line end after
  // the last number, so that the bottom row shows where the scrolling
  // region ends.
  std::string command() const {
    return "cd " + dir_.path() + " && stty -g > before && " + testsupport::programPath() +
           "; echo $? > status; stty -g > after; IFS= read -r rest; echo \"[$rest]\" > leftover;" +
           " seq 29; printf 30; exec sleep 600";
  }
  bool waitForFile(const std::string& name) {
    // The shell creates the file before it writes its line.
    return session_.waitFor([&](const std::vector<std::string>&) {
      return dir_.exists(name) && dir_.read(name).ends_with("\n");
    });
  }

  TempDir dir_;
  TmuxSession session_{command(), 80, kRows};
};

TEST_P(ProgramHandbackTest, TerminalIsHandedBack) {
  const HandbackCase& c = GetParam();
  ASSERT_TRUE(session_.waitForText("What filename? (do not add .zzm)"));
  c.end(session_);
  ASSERT_TRUE(waitForFile("after")) << "the program did not end";
  EXPECT_EQ(dir_.read("status"), c.status + "\n");
  EXPECT_EQ(dir_.read("before"), dir_.read("after"));

  // Whatever the program left unread comes before the Enter.
  session_.sendKeys({"Enter"});
  ASSERT_TRUE(waitForFile("leftover"));
  EXPECT_EQ(dir_.read("leftover"), "[]\n");

  ASSERT_TRUE(session_.waitFor([](const std::vector<std::string>& rows) {
    return rows.size() == kRows && rows[kRows - 1] == "30";
  })) << "the shell's lines do not reach the bottom row: a scrolling region is left";
  const std::vector<std::string> rows = session_.rows();
  EXPECT_EQ(rows[kRows - 2], "29");
  EXPECT_EQ(rows[0], "6");
  EXPECT_TRUE(session_.cursorVisible());

  // tmux 3.3 has no format for the cursor's shape; its setting is read from
  // the bytes the pane got instead.
  ASSERT_TRUE(session_.waitFor([&](const std::vector<std::string>&) {
    return session_.paneOutput().find("29\r\n30") != std::string::npos;
  }));
  const std::string output = session_.paneOutput();
  EXPECT_NE(output.find("\x1b[3 q"), std::string::npos) << "the question's underline cursor";
  EXPECT_EQ(lastCursorShape(output), "\x1b[0 q");
  // Bracketed paste, modifyOtherKeys and Alt as ESC were asked for while
  // the reply was read (Alt's own setting saved first), and are off, Alt's
  // setting restored.
  const std::size_t saved = output.find("\x1b[?1036s");
  ASSERT_NE(saved, std::string::npos);
  for (const auto& [on, off] : {std::pair<std::string, std::string>{"\x1b[?2004h", "\x1b[?2004l"},
                                {"\x1b[>4;1m", "\x1b[>4m"},
                                {"\x1b[?1036h", "\x1b[?1036r"}}) {
    SCOPED_TRACE(testing::PrintToString(on));
    const std::size_t lastOn = output.rfind(on);
    ASSERT_NE(lastOn, std::string::npos);
    EXPECT_NE(output.find(off, lastOn), std::string::npos);
  }
  EXPECT_LT(saved, output.find("\x1b[?1036h"));

  EXPECT_EQ(dir_.listing(), c.files);
}

INSTANTIATE_TEST_SUITE_P(EveryEnd, ProgramHandbackTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<HandbackCase>& each) {
                           return std::string(each.param.name);
                         });

}  // namespace
}  // namespace quavrix
