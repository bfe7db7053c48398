// The whole program in a real terminal emulator: the dialogue as a person
// sees it at 80 by 25, typed with real keys.

#include <signal.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testing/program_run.h"
#include "testing/temp_dir.h"
#include "testing/tmux_session.h"

namespace quavrix {
namespace {

using testsupport::TempDir;
using testsupport::TmuxSession;

// Runs the program in a shell that notes the terminal's settings before and
// after it, then stays so the screen can be read.
class ProgramTerminalTest : public ::testing::Test {
 protected:
  std::string command() const {
    return "cd " + dir_.path() + " && stty -g > before && " + testsupport::programPath() +
           "; echo $? > status; stty -g > after; exec sleep 600";
  }
  bool waitForEnd() {
    // The shell creates the file before it writes its line.
    return session_.waitFor([&](const std::vector<std::string>&) {
      return dir_.exists("after") && dir_.read("after").ends_with("\n");
    });
  }
  void expectTerminalHandedBack() {
    EXPECT_EQ(dir_.read("status"), "0\n");
    EXPECT_EQ(dir_.read("before"), dir_.read("after"));
    EXPECT_TRUE(session_.cursorVisible());
  }

  TempDir dir_;
  TmuxSession session_{command()};
};

TEST_F(ProgramTerminalTest, TypicalRun) {
  ASSERT_TRUE(session_.waitForText("What filename? (do not add .zzm)"));
  EXPECT_EQ(session_.cursor(), std::make_pair(5, 1));
  session_.type("mysong");
  session_.sendKeys({"Enter"});
  ASSERT_TRUE(waitForEnd());
  const std::vector<std::string> rows = session_.rows();
  ASSERT_GE(rows.size(), 25u);
  const std::vector<std::string> expected = {
      "Quavrix", "By Velmo / KTQ",  "",      "What filename? (do not add .zzm)",
      "mysong",  "Generating. . .", "Done.", ""};
  EXPECT_EQ(std::vector<std::string>(rows.begin(), rows.begin() + 8), expected);
  EXPECT_EQ(session_.cursor(), std::make_pair(8, 1));
  EXPECT_TRUE(dir_.exists("MYSONG.ZZM"));
  EXPECT_EQ(dir_.read("MYSONG.ZZM").substr(0, 21), "; ZZT Muzic File v1.0");
  EXPECT_EQ(session_.bellsRung(), 0);
  expectTerminalHandedBack();
}

TEST_F(ProgramTerminalTest, RejectionAsksAgainBelowTheMessage) {
  ASSERT_TRUE(session_.waitForText("What filename?"));
  session_.type("a,b");
  session_.sendKeys({"Enter"});
  ASSERT_TRUE(session_.waitForText("Redo from start"));
  std::vector<std::string> rows = session_.rows();
  EXPECT_EQ(rows[4], "a,b");
  EXPECT_EQ(rows[5], "");
  EXPECT_EQ(rows[6], "Redo from start");
  EXPECT_EQ(session_.cursor(), std::make_pair(8, 1));
  session_.type("tune");
  ASSERT_TRUE(session_.waitForText("tune"));
  EXPECT_EQ(session_.rows()[7], "tune");
  session_.sendKeys({"Enter"});
  ASSERT_TRUE(waitForEnd());
  EXPECT_TRUE(dir_.exists("TUNE.ZZM"));
  expectTerminalHandedBack();
}

TEST_F(ProgramTerminalTest, EditingWithRealKeys) {
  ASSERT_TRUE(session_.waitForText("What filename?"));
  // "sng": Left Left, Insert, "o" -> "song"; Home, Del -> "ong"; End,
  // Ctrl+Left goes to 0; "b" overwrites after Insert went off -> "bng"...
  session_.type("sng");
  session_.sendKeys({"Left", "Left", "IC"});
  session_.type("o");
  ASSERT_TRUE(session_.waitForText("song"));
  EXPECT_EQ(session_.cursor(), std::make_pair(5, 3));
  session_.sendKeys({"Home", "DC", "End"});
  session_.type("!x");
  session_.sendKeys({"BSpace", "BSpace", "C-Left"});
  session_.type("s");
  ASSERT_TRUE(session_.waitFor(
      [](const std::vector<std::string>& rows) { return rows.size() > 4 && rows[4] == "sng"; }));
  session_.sendKeys({"Escape"});
  ASSERT_TRUE(session_.waitFor(
      [](const std::vector<std::string>& rows) { return rows.size() > 4 && rows[4].empty(); }));
  session_.type("melody  ");
  session_.sendKeys({"Enter"});
  ASSERT_TRUE(waitForEnd());
  EXPECT_TRUE(dir_.exists("MELODY.ZZM"));
  EXPECT_EQ(session_.bellsRung(), 0);
  expectTerminalHandedBack();
}

TEST_F(ProgramTerminalTest, RefusedKeysRingTheBellAndChangeNothing) {
  ASSERT_TRUE(session_.waitForText("What filename?"));
  session_.type("ab");
  session_.sendKeys({"Up", "Down", "PPage", "NPage", "C-Home", "M-x", "S-F5"});
  session_.type("c");
  ASSERT_TRUE(session_.waitForText("abc"));
  session_.sendKeys({"F1", "F12"});  // nothing at all
  session_.sendKeys({"Enter"});
  ASSERT_TRUE(waitForEnd());
  EXPECT_EQ(session_.rows()[4], "abc");
  EXPECT_EQ(session_.bellsRung(), 7);
  EXPECT_TRUE(dir_.exists("ABC.ZZM"));
  expectTerminalHandedBack();
}

// Stopped from outside at the question, the program hands the terminal back;
// continued, it takes it again and the reply goes on where it was.
TEST_F(ProgramTerminalTest, StopAndContinueAtTheQuestion) {
  ASSERT_TRUE(session_.waitForText("What filename?"));
  session_.type("so");
  ASSERT_TRUE(session_.waitForText("so"));
  const std::string settings = "stty -a < " + session_.paneTerminal();
  const auto canonical = [&] {
    return testsupport::commandOutput(settings).find(" icanon") != std::string::npos;
  };
  EXPECT_FALSE(canonical());
  session_.signalProgram(SIGTSTP, "quavrix");
  EXPECT_TRUE(session_.waitFor([&](const std::vector<std::string>&) { return canonical(); }));
  session_.signalProgram(SIGCONT, "quavrix");
  EXPECT_TRUE(session_.waitFor([&](const std::vector<std::string>&) { return !canonical(); }));
  session_.type("ng");
  session_.sendKeys({"Enter"});
  ASSERT_TRUE(waitForEnd());
  EXPECT_EQ(session_.rows()[4], "song");
  EXPECT_TRUE(dir_.exists("SONG.ZZM"));
  expectTerminalHandedBack();
}

// After many rejections the rows 1 to 24 scroll and row 25 stays blank; a
// reply longer than a row continues on the next, scrolling as it goes.
TEST_F(ProgramTerminalTest, ScrollingKeepsTheBottomRowBlank) {
  ASSERT_TRUE(session_.waitForText("What filename?"));
  for (int attempt = 1; attempt <= 9; ++attempt) {
    session_.type("a," + std::to_string(attempt));
    session_.sendKeys({"Enter"});
  }
  session_.type(std::string(100, 'x'));
  ASSERT_TRUE(session_.waitFor([](const std::vector<std::string>& rows) {
    return rows.size() >= 24 && rows[23] == std::string(20, 'x');
  }));
  const std::vector<std::string> rows = session_.rows();
  EXPECT_EQ(rows[0], "Redo from start");  // the question scrolled away
  EXPECT_EQ(rows[19], "a,9");
  EXPECT_EQ(rows[20], "");
  EXPECT_EQ(rows[21], "Redo from start");
  EXPECT_EQ(rows[22], std::string(80, 'x'));
  EXPECT_EQ(rows[24], "");
  EXPECT_EQ(session_.cursor(), std::make_pair(24, 21));
  session_.sendKeys({"Escape"});
  ASSERT_TRUE(session_.waitFor([](const std::vector<std::string>& now) {
    return now.size() >= 24 && now[22].empty() && now[23].empty();
  }));
  session_.type("end");
  session_.sendKeys({"Enter"});
  ASSERT_TRUE(waitForEnd());
  EXPECT_EQ(session_.rows()[24], "");
  EXPECT_TRUE(dir_.exists("END.ZZM"));
  expectTerminalHandedBack();
}

}  // namespace
}  // namespace quavrix
