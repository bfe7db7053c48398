// The whole program on a live terminal (tmux): windows resized while the
// reply is typed, during the key prompt and with standard output redirected,
// compared row by row with a run begun at the new size; replies larger than
// the screen; pastes and keys typed ahead, and what of them stays for the
// shell; the terminal as an earlier program left it; redirected or closed
// standard streams; signals the caller ignored.

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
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

const std::string kQuestion = "What filename? (do not add .zzm)";
// The start of the prompt, which even a narrow screen shows on one row.
const std::string kPromptStart = "Hit any";

// One run of the program in a pane, in a directory of its own. The shell
// notes the terminal's settings before and after it and its exit status,
// then reads the rest of the line that the program left unread.
class LiveRun {
 public:
  // `before` runs in the shell before the program; `redirections` follow
  // the program's name.
  LiveRun(int columns, int rows, const std::string& before = "",
          const std::string& redirections = "")
      : session(command(before, redirections), columns, rows) {}

  // Waits until the program has cleared the screen, once it has taken the
  // terminal.
  bool started() {
    return session.waitFor([&](const std::vector<std::string>&) {
      return session.paneOutput().find("\x1b[2J") != std::string::npos;
    });
  }
  // Waits until the question is on the screen.
  bool ready() { return session.waitForText(kQuestion.substr(0, 8)); }
  // Types `text` and waits until its end shows.
  void typeAndWait(const std::string& text) {
    session.type(text);
    std::string end = text.substr(text.size() > 8 ? text.size() - 8 : 0);
    while (!end.empty() && end.back() == ' ') end.pop_back();
    EXPECT_TRUE(session.waitForText(end));
  }
  bool ended() { return waitForLine("after"); }
  // Presses Enter, answers the key prompt if the reply was refused, and
  // waits for the end.
  bool finish() {
    session.sendKeys({"Enter"});
    const bool prompted = session.waitFor([&](const std::vector<std::string>&) {
      return hasLine("after") || session.paneOutput().find(kPromptStart) != std::string::npos;
    });
    if (prompted && !hasLine("after") && session.awaitKeyPrompt()) session.sendKeys({"x"});
    return ended();
  }
  // Ends the shell's read of what was left unread, and returns it.
  std::string leftover() {
    session.sendKeys({"Enter"});
    return waitForLine("leftover") ? dir.read("leftover") : "(nothing read)";
  }
  void expectHandedBack() {
    EXPECT_EQ(dir.read("before"), dir.read("after")) << "the terminal's settings";
    EXPECT_TRUE(session.cursorVisible());
  }

  TempDir dir;
  TmuxSession session;

 private:
  std::string command(const std::string& before, const std::string& redirections) const {
    return "cd " + dir.path() + " && stty -g > before && " + before + testsupport::programPath() +
           redirections +
           "; echo $? > status; stty -g > after; IFS= read -r rest; echo \"[$rest]\" > leftover;"
           " exec sleep 600";
  }
  // Returns whether the shell has written its line to `name`.
  bool hasLine(const std::string& name) const {
    return dir.exists(name) && dir.read(name).ends_with("\n");
  }
  bool waitForLine(const std::string& name) {
    return session.waitFor([&](const std::vector<std::string>&) { return hasLine(name); });
  }
};

// Waits until `a` and `b` show the same rows and cursor. Returns "" when
// they do, else what differed last.
std::string differenceBetween(TmuxSession& a, TmuxSession& b) {
  std::vector<std::string> rowsB;
  std::pair<int, int> cursorA, cursorB;
  std::vector<std::string> rowsA;
  const bool same = a.waitFor([&](const std::vector<std::string>& rows) {
    rowsA = rows;
    rowsB = b.rows();
    cursorA = a.cursor();
    cursorB = b.cursor();
    return rowsA == rowsB && cursorA == cursorB;
  });
  if (same) return "";
  std::string difference;
  for (std::size_t row = 0; row < std::max(rowsA.size(), rowsB.size()); ++row) {
    const std::string left = row < rowsA.size() ? rowsA[row] : "(none)";
    const std::string right = row < rowsB.size() ? rowsB[row] : "(none)";
    if (left != right) {
      difference += "row " + std::to_string(row + 1) + ": '" + left + "' / '" + right + "'\n";
    }
  }
  return difference + "cursor " + std::to_string(cursorA.first) + "," +
         std::to_string(cursorA.second) + " / " + std::to_string(cursorB.first) + "," +
         std::to_string(cursorB.second);
}

struct ResizeCase {
  const char* name;
  int columns;
  int rows;
  std::string redirections;
  std::function<void(LiveRun&)> before;  // at the first size, waiting for each effect
  int newColumns;
  int newRows;
  std::function<void(LiveRun&)> after;  // at the new size
};

void PrintTo(const ResizeCase& c, std::ostream* out) {
  *out << c.name;
}

void rejectAFew(LiveRun& run) {
  for (int i = 1; i <= 4; ++i) run.session.type("a," + std::to_string(i) + "\r");
  run.typeAndWait("ab");
}

const ResizeCase kResizeCases[] = {
    {"ShrinkingWhileTheReplyIsTyped", 80, 25, "", [](LiveRun& r) { r.typeAndWait("mysong"); }, 20,
     6,
     [](LiveRun& r) {
       r.session.sendKeys({"Home"});
       r.typeAndWait("x");
     }},
    {"GrowingAfterRejectionsScrolledTheQuestionAway", 40, 8, "", rejectAFew, 80, 30, nullptr},
    {"NarrowerInTheMiddleOfALongReply", 80, 25, "",
     [](LiveRun& r) {
       r.typeAndWait(std::string(100, 'h'));
       r.session.sendKeys({"Home", "Right"});
       EXPECT_TRUE(r.session.waitFor(
           [&](const std::vector<std::string>&) { return r.session.cursor().second == 2; }));
     },
     30, 25, [](LiveRun& r) { r.session.sendKeys({"Right"}); }},
    {"AReplyLargerThanTheScreen", 20, 5, "",
     [](LiveRun& r) {
       r.typeAndWait(std::string(100, 'w'));
       r.session.sendKeys({"Home"});
       EXPECT_TRUE(r.session.waitFor([&](const std::vector<std::string>&) {
         return r.session.cursor() == std::make_pair(1, 1);
       }));
     },
     12, 4, [](LiveRun& r) { r.session.sendKeys({"End"}); }},
    {"DuringTheKeyPrompt", 80, 25, "",
     [](LiveRun& r) {
       r.typeAndWait("abc");
       r.session.sendKeys({"C-c"});
       EXPECT_TRUE(r.session.waitFor([&](const std::vector<std::string>&) {
         return r.session.paneOutput().find(kPromptStart) != std::string::npos;
       }));
     },
     30, 10, nullptr},
    {"WithStandardOutputRedirected", 80, 25, " > out",
     [](LiveRun& r) {
       // Nothing but the echo reaches the screen.
       r.session.type("so");
       EXPECT_TRUE(r.session.waitForText("so"));
     },
     40, 10, [](LiveRun& r) { r.typeAndWait("ng"); }},
    {"To10By3", 80, 25, "", [](LiveRun& r) { r.typeAndWait("song"); }, 10, 3,
     [](LiveRun& r) { r.session.type("ab"); }},
};

class ProgramResizeTest : public ::testing::TestWithParam<ResizeCase> {};

// After a resize every row and the cursor are what a run begun at the new
// size shows after the same keys, and the bottom row stays blank.
TEST_P(ProgramResizeTest, TheScreenIsWhatARunBegunAtTheNewSizeShows) {
  const ResizeCase& c = GetParam();
  LiveRun resized(c.columns, c.rows, "", c.redirections);
  LiveRun begun(c.newColumns, c.newRows, "", c.redirections);
  for (LiveRun* run : {&resized, &begun}) ASSERT_TRUE(run->started());
  c.before(resized);
  resized.session.resize(c.newColumns, c.newRows);
  c.before(begun);
  if (c.after) {
    c.after(resized);
    c.after(begun);
  }
  EXPECT_EQ(differenceBetween(resized.session, begun.session), "");
  const std::vector<std::string> rows = resized.session.rows();
  ASSERT_EQ(rows.size(), static_cast<std::size_t>(c.newRows));
  EXPECT_EQ(rows.back(), "");

  // The run goes on at the new size and hands the terminal back.
  ASSERT_TRUE(resized.finish());
  EXPECT_EQ(resized.dir.read("status"), "0\n");
  resized.expectHandedBack();
}

INSTANTIATE_TEST_SUITE_P(EveryKind, ProgramResizeTest, ::testing::ValuesIn(kResizeCases),
                         [](const ::testing::TestParamInfo<ResizeCase>& each) {
                           return std::string(each.param.name);
                         });

TEST(ProgramLiveTerminalTest, BelowTenByThreeNothingBreaks) {
  LiveRun run(80, 25);
  ASSERT_TRUE(run.ready());
  run.typeAndWait("song");
  for (const auto& [columns, rows] : {std::pair{5, 2}, std::pair{1, 1}, std::pair{9, 2}}) {
    run.session.resize(columns, rows);
  }
  run.session.resize(80, 25);
  LiveRun begun(80, 25);
  ASSERT_TRUE(begun.ready());
  begun.typeAndWait("song");
  EXPECT_EQ(differenceBetween(run.session, begun.session), "");
  run.session.sendKeys({"Enter"});
  ASSERT_TRUE(run.ended());
  EXPECT_EQ(run.dir.read("status"), "0\n");
  EXPECT_TRUE(run.dir.exists("SONG.ZZM"));
  run.expectHandedBack();
}

// At 20 by 5 a reply of 100 characters cannot be shown whole above row 5:
// the rows of the line that hold the editing position are shown, from the
// line's first row while the position is on one of its first four, else
// with the position's row on row 4, and the cursor on the position's cell.
TEST(ProgramLiveTerminalTest, AReplyLargerThanTheScreen) {
  LiveRun run(20, 5);
  ASSERT_TRUE(run.ready());
  std::string line;
  for (int i = 0; i < 100; ++i) line += i % 10 == 9 ? ' ' : static_cast<char>('a' + i / 10);
  run.typeAndWait(line);
  std::size_t position = line.size();
  const auto expectShown = [&](const char* what) {
    SCOPED_TRACE(what);
    const int positionRow = static_cast<int>(position / 20);
    const int first = std::max(0, positionRow - 3);
    std::vector<std::string> expected;
    for (int row = first; row < first + 4; ++row) {
      std::string text = line.substr(std::min(line.size(), static_cast<std::size_t>(row) * 20), 20);
      while (!text.empty() && text.back() == ' ') text.pop_back();
      expected.push_back(text);
    }
    expected.push_back("");
    const std::pair<int, int> cursor{positionRow - first + 1, static_cast<int>(position % 20) + 1};
    std::vector<std::string> shown;
    EXPECT_TRUE(run.session.waitFor([&](const std::vector<std::string>& rows) {
      shown = rows;
      return rows == expected && run.session.cursor() == cursor;
    })) << ::testing::PrintToString(shown)
        << " against " << ::testing::PrintToString(expected);
  };
  expectShown("typed to the end");
  run.session.sendKeys({"Home"});
  position = 0;
  expectShown("Home");
  run.session.sendKeys({"End"});
  position = 100;
  expectShown("End");
  run.session.sendKeys({"Home"});
  run.session.type("XYZ");
  line.replace(0, 3, "XYZ");
  position = 3;
  expectShown("typing over the start");
  for (int i = 0; i < 40; ++i) run.session.sendKeys({"Right"});
  position = 43;
  expectShown("Right down the line");
  run.session.sendKeys({"BSpace"});
  line.erase(42, 1);
  position = 42;
  expectShown("Backspace");
  run.session.sendKeys({"C-Left", "C-Left"});
  position = 30;
  expectShown("Ctrl+Left");
  ASSERT_TRUE(run.finish());  // 99 characters: a bad file name
  run.expectHandedBack();
}

TEST(ProgramLiveTerminalTest, EnterOnAnEarlierRowLeavesTheWholeReplyAbove) {
  LiveRun run(40, 12);
  ASSERT_TRUE(run.ready());
  run.typeAndWait(std::string(90, 'r'));
  run.session.sendKeys({"Home", "Enter"});
  ASSERT_TRUE(run.session.awaitKeyPrompt());  // a bad file name; the report scrolls
  const std::vector<std::string> rows = run.session.rows();
  const auto generating = std::find(rows.begin(), rows.end(), "Generating. . .");
  ASSERT_GE(generating - rows.begin(), 3);
  EXPECT_EQ(
      std::vector<std::string>(generating - 3, generating),
      (std::vector<std::string>{std::string(40, 'r'), std::string(40, 'r'), std::string(10, 'r')}));
  run.session.sendKeys({"x"});
  ASSERT_TRUE(run.ended());
}

// A paste of a name, 300 characters and a command, with line ends
// between them. None of it ends the line or reaches the shell.
TEST(ProgramLiveTerminalTest, APasteNeverEndsTheLineNorReachesTheShell) {
  LiveRun run(80, 25);
  ASSERT_TRUE(run.ready());
  run.session.paste("song\n" + std::string(300, 'p') + "\necho pasted > ran\n");
  ASSERT_TRUE(run.session.waitFor([](const std::vector<std::string>& rows) {
    return rows.size() > 7 && rows[7] == std::string(15, 'p');
  }));
  EXPECT_EQ(run.session.rows()[4], "song" + std::string(76, 'p'));
  run.session.sendKeys({"Escape"});
  ASSERT_TRUE(run.session.waitForRow(5, "", {5, 1}));
  run.session.paste("so\x03ng");
  run.session.type("\r");
  ASSERT_TRUE(run.ended());
  EXPECT_EQ(run.dir.read("status"), "0\n");
  EXPECT_EQ(run.session.bellsRung(), 1) << "one bell for the paste that did not fit";
  EXPECT_EQ(run.leftover(), "[]\n");
  EXPECT_FALSE(run.dir.exists("ran"));
  EXPECT_TRUE(run.dir.exists("SONG.ZZM"));
  run.expectHandedBack();
}

// What follows the Enter that ends the reply, or the key that answers the
// key prompt, is not read: the shell reads it once the program has ended.
TEST(ProgramLiveTerminalTest, KeysTypedAfterTheLastKeyReadStayForTheShell) {
  struct Case {
    const char* name;
    std::string reply;
    std::string answer;  // to the key prompt, when the reply is refused
    std::string leftover;
  };
  const Case cases[] = {
      {"after the Enter", "song\rleft for the shell", "", "[left for the shell]\n"},
      {"after the key prompt's answer", "a.b\r", "xleft", "[left]\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LiveRun run(80, 25);
    ASSERT_TRUE(run.ready());
    run.session.type(c.reply);
    if (!c.answer.empty()) {
      ASSERT_TRUE(run.session.awaitKeyPrompt());
      run.session.type(c.answer);
    }
    ASSERT_TRUE(run.ended());
    EXPECT_EQ(run.leftover(), c.leftover);
    run.expectHandedBack();
  }
}

TEST(ProgramLiveTerminalTest, CtrlEnterDoesNothingAndKeypadEnterIsEnter) {
  LiveRun run(80, 25);
  ASSERT_TRUE(run.ready());
  run.typeAndWait("ab");
  run.session.sendBytes("\x1b[27;5;13~");  // xterm's modified keys
  run.session.sendBytes("\x1b[13;5u");     // the CSI u form
  run.typeAndWait("c");
  EXPECT_EQ(run.session.rows()[4], "abc");
  run.session.sendBytes("\x1bOM");  // keypad Enter in application mode
  ASSERT_TRUE(run.ended());
  EXPECT_EQ(run.session.bellsRung(), 0);
  EXPECT_TRUE(run.dir.exists("ABC.ZZM"));
}

// In tmux Ctrl+J and keypad Enter send a line feed: typed once the program
// runs, it is no Enter, and the reply goes on.
TEST(ProgramLiveTerminalTest, ALineFeedTypedAtTheQuestionDoesNotEndTheReply) {
  LiveRun run(80, 25);
  ASSERT_TRUE(run.ready());
  run.typeAndWait("ab");
  run.session.sendKeys({"C-j", "KPEnter"});
  // Keys are read in order: once "c" shows, the line feeds were read.
  run.typeAndWait("c");
  EXPECT_EQ(run.session.rows()[4], "abc");
  EXPECT_FALSE(run.dir.exists("status")) << "the run ended at a line feed";
  run.session.sendKeys({"Enter"});
  ASSERT_TRUE(run.ended());
  EXPECT_EQ(run.dir.listing(), "ABC.ZZM after before status");
  EXPECT_EQ(run.session.bellsRung(), 0);
}

// A reply and its Enter typed before the program has taken the terminal
// went through the terminal's own settings, which turned the Enter into a
// line feed: that line feed is the Enter, and what follows it is the
// shell's.
TEST(ProgramLiveTerminalTest, EnterTypedBeforeTheStartEndsTheReply) {
  // The program starts once the test says so, with the keys already
  // waiting.
  LiveRun run(80, 25, "while [ ! -e go ]; do sleep 0.01; done; ");
  run.session.type("song\rleft\r");
  ASSERT_TRUE(run.session.waitFor([&](const std::vector<std::string>&) {
    return run.session.unreadBytes() == 10;
  })) << "two whole lines wait in the terminal";
  run.dir.write("go", "");
  ASSERT_TRUE(run.ended());
  EXPECT_EQ(run.dir.read("status"), "0\n");
  EXPECT_TRUE(run.dir.exists("SONG.ZZM"));
  EXPECT_EQ(run.leftover(), "[left]\n");
  run.expectHandedBack();
}

TEST(ProgramLiveTerminalTest, ATerminalLeftInLineDrawingAndInsertModeIsResetAtTheStart) {
  LiveRun run(80, 25, "printf '\\033(0\\033[4h'; ");
  ASSERT_TRUE(run.ready());
  EXPECT_EQ(run.session.rows()[0], "Quavrix");
  run.typeAndWait("abc");
  run.session.sendKeys({"Home"});
  run.session.type("X");
  EXPECT_TRUE(run.session.waitForRow(5, "Xbc", {5, 2})) << "an overwrite shows as an overwrite";
  run.session.sendKeys({"Enter"});
  ASSERT_TRUE(run.ended());
  EXPECT_TRUE(run.dir.exists("XBC.ZZM"));
}

// With standard input piped in, the terminal is in raw mode all the same:
// Ctrl+C and keys typed at the keyboard neither show nor interrupt the run
// and wait for the shell; the echo's line ends are the program's own. The
// run ends when its input does.
TEST(ProgramLiveTerminalTest, WithInputPipedInTheKeyboardNeitherShowsNorInterrupts) {
  LiveRun run(80, 25, "mkfifo in; ", " < in");
  // The shell opens the pipe's reading end as it starts the program.
  int input = -1;
  ASSERT_TRUE(run.session.waitFor([&](const std::vector<std::string>&) {
    input = open((run.dir.path() + "/in").c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    return input >= 0;
  }));
  ASSERT_TRUE(run.ready());
  const std::string settings = "stty -a < " + run.session.paneTerminal();
  EXPECT_NE(testsupport::commandOutput(settings).find(" -icanon"), std::string::npos);
  run.session.sendKeys({"C-c"});
  run.session.type("xyz");
  EXPECT_TRUE(run.session.waitFor([&](const std::vector<std::string>&) {
    return run.session.unreadBytes() == 4;
  })) << "the keys wait in the terminal";
  // 84 characters, Home, Right four times, End, X and Enter: the echo
  // wraps onto row 6 as typed keys would.
  const std::string keys = std::string(84, 'a') + "\x0b\x1c\x1c\x1c\x1c\x0eX\r";
  void (*previous)(int) = signal(SIGPIPE, SIG_IGN);  // a run that ended early
  EXPECT_EQ(write(input, keys.data(), keys.size()), static_cast<ssize_t>(keys.size()));
  close(input);
  signal(SIGPIPE, previous);
  ASSERT_TRUE(run.ended());
  EXPECT_EQ(run.dir.read("status"), "0\n");
  const std::vector<std::string> rows = run.session.rows();
  EXPECT_EQ(rows[4], std::string(80, 'a'));
  EXPECT_EQ(rows[5], "aaaaX");
  for (const std::string& row : rows) EXPECT_EQ(row.find("xyz"), std::string::npos) << row;
  EXPECT_EQ(run.leftover(), "[\x03xyz]\n");
  run.expectHandedBack();
}

// Signals sent from outside still hand the screen back when the input is
// piped in.
TEST(ProgramLiveTerminalTest, WithInputPipedInASignalHandsTheScreenBack) {
  for (const int signal : {SIGTERM, SIGHUP, SIGINT}) {
    SCOPED_TRACE(signal);
    LiveRun run(80, 25, "trap true INT; yes '' | ");
    ASSERT_TRUE(run.ready());
    run.session.signalProgram(signal, "quavrix");
    ASSERT_TRUE(run.ended());
    EXPECT_EQ(run.dir.read("status"), std::to_string(128 + signal) + "\n");
    run.expectHandedBack();
  }
}

TEST(ProgramLiveTerminalTest, AClosedStandardOutputShowsTheReplyOnce) {
  LiveRun run(80, 25, "", " >&-");
  ASSERT_TRUE(run.started());
  run.session.type("song\r");
  ASSERT_TRUE(run.ended());
  const std::vector<std::string> rows = run.session.rows();
  EXPECT_EQ(rows[0], "song");
  EXPECT_EQ(rows[1], "");
  EXPECT_EQ(run.dir.read("status"), "0\n");
  EXPECT_GT(run.dir.read("SONG.ZZM").size(), 1000u) << "the whole song, in its own file";
  run.expectHandedBack();
}

TEST(ProgramLiveTerminalTest, SignalsTheCallerIgnoredStayIgnored) {
  LiveRun run(80, 25, "trap '' HUP INT QUIT TERM; ");
  ASSERT_TRUE(run.ready());
  run.typeAndWait("so");
  for (const int signal : {SIGHUP, SIGINT, SIGQUIT, SIGTERM}) {
    run.session.signalProgram(signal, "quavrix");
  }
  run.typeAndWait("ng");
  run.session.sendKeys({"Enter"});
  ASSERT_TRUE(run.ended());
  EXPECT_EQ(run.dir.read("status"), "0\n");
  EXPECT_TRUE(run.dir.exists("SONG.ZZM"));
  run.expectHandedBack();
}

}  // namespace
}  // namespace quavrix
