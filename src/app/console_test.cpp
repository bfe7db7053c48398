/*
 * Drives the console's line reading and hand-back against a terminal kept in memory, with keys or
 * standard input queued before the call that reads them. Every test builds a Dialogue, which opens
 * the console, clears it and writes the question, so a reply starts on row 2 when standard output
 * is the screen. Results are judged from the line returned and from what the terminal received:
 * raw bytes, or rows after replay through an 80 by 25 test terminal.
 */
#include "app/console.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "run_break.h"
#include "run_failure.h"
#include "testing/ecma48_test_terminal.h"
#include "testing/memory_terminal.h"

namespace quavrix {
namespace {

using TerminalSetup = MemoryTerminal::Setup;

TerminalSetup streams(bool inputIsTerminal, bool outputIsTerminal, bool hasScreen) {
  TerminalSetup setup;
  setup.inputIsTerminal = inputIsTerminal;
  setup.outputIsTerminal = outputIsTerminal;
  setup.hasScreen = hasScreen;
  return setup;
}

// The arguments are input, output, screen. Redirecting one stream leaves the screen in place, so
// echo can still be shown there.
const TerminalSetup kAtTerminal = streams(true, true, true);
const TerminalSetup kInputRedirected = streams(false, true, true);
const TerminalSetup kOutputRedirected = streams(true, false, true);
const TerminalSetup kNoTerminal = streams(false, false, false);

// The console with its dialogue's start: cleared, the question written.
struct Dialogue {
  explicit Dialogue(TerminalSetup setup) : terminal(setup), console(terminal) {
    // Must come first: open() notes which streams are the console, and the two calls below choose
    // by that where to write.
    console.open();
    console.clearScreen();
    console.writeLine("What filename? (do not add .zzm)");
  }
  // The screen as a terminal shows it after everything sent so far.
  std::string row(int number) {
    // A fresh screen is fed the whole history at each call, so calls do not affect one another.
    Ecma48TestTerminal screen(80, 25);
    screen.feed(terminal.screenBytes());
    return screen.rowText(number);
  }

  // The bells rung: standard output is the screen here.
  long bells() const {
    const std::string& bytes = terminal.screenBytes();
    return std::count(bytes.begin(), bytes.end(), '\a');
  }

  // Declared before the console, which keeps a reference to it and so must be built after it and
  // destroyed before it.
  MemoryTerminal terminal;
  Console console;
};

TEST(ConsoleTest, ReadsTheReplyWhereverTheStreamsGo) {
  struct Case {
    const char* name;
    TerminalSetup setup;
    std::string output;   // standard output after the reply
    std::string echoRow;  // row 2 of the screen
  };
  const Case cases[] = {
      {"at the terminal", kAtTerminal, "", "song"},
      {"output redirected: the echo stays on the screen", kOutputRedirected,
       "What filename? (do not add .zzm)\r\nsong\r\n", "song"},
      {"input redirected: the echo is shown", kInputRedirected, "", "song"},
      {"neither: nothing is echoed", kNoTerminal, "What filename? (do not add .zzm)\r\nsong\r\n",
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Dialogue dialogue(c.setup);
    if (c.setup.inputIsTerminal) {
      dialogue.terminal.typeKeys("sonx");
      dialogue.terminal.typeKeys("\x7f");
      dialogue.terminal.typeKeys("g\r");
    } else {
      // A redirected stream erases the x with a backspace byte, where the keyboard case sends DEL.
      dialogue.terminal.setInput("sonx\bg\r");
    }
    EXPECT_EQ(dialogue.console.readLine(), "song");
    EXPECT_EQ(dialogue.terminal.outputBytes(), c.output);
    if (c.setup.hasScreen) {
      const std::string expectedRow = c.setup.outputIsTerminal || c.setup.inputIsTerminal
                                          ? std::string(c.echoRow)
                                          : std::string();
      // With output redirected the question never took up row 1 of the screen, so the echo stands
      // there instead of on row 2.
      EXPECT_EQ(dialogue.row(c.setup.outputIsTerminal ? 2 : 1), expectedRow);
    }
  }
}

TEST(ConsoleTest, TypedAheadCharactersEnterInGroupsUpToTheLimit) {
  Dialogue dialogue(kAtTerminal);
  // 240 characters typed one by one, then 20 in one read: the first group of
  // 16 would make 256 and is refused whole with one bell; the remaining 4
  // fit.
  for (int i = 0; i < 240; ++i) dialogue.terminal.typeKeys("a");
  dialogue.terminal.typeKeys(std::string(16, 'b') + "cccc\r");
  const std::string line = dialogue.console.readLine();
  // A line holds 255 bytes, so 15 of the b's had room; that none is here shows the group was not
  // cut to fit.
  EXPECT_EQ(line, std::string(240, 'a') + "cccc");
  EXPECT_EQ(dialogue.bells(), 1);
}

TEST(ConsoleTest, BreakKeyMovesToTheEndThenRaises) {
  Dialogue dialogue(kAtTerminal);
  dialogue.terminal.typeKeys("abc");
  dialogue.terminal.typeKeys("\x1b[D\x1b[D");  // Left, Left
  dialogue.terminal.typeKeys("\x03");
  EXPECT_THROW(dialogue.console.readLine(), RunBreak);
  dialogue.console.writeStandardOutput("*Break*");
  // Two Lefts put the cursor on the b; had the break left it there, the row would read "a*Break*".
  EXPECT_EQ(dialogue.row(2), "abc*Break*");
}

TEST(ConsoleTest, EndOfInputIsFailure62) {
  for (const TerminalSetup& setup : {kInputRedirected, kNoTerminal}) {
    Dialogue dialogue(setup);
    dialogue.terminal.setInput("song");
    try {
      (void)dialogue.console.readLine();
      // Reached only if readLine accepts the unfinished "song", which has no Enter after it.
      ADD_FAILURE() << "no failure";
    } catch (const RunFailure& failure) {
      EXPECT_EQ(failure.number(), failure::kInputPastEndOfFile);
    }
  }
}

TEST(ConsoleTest, LoneEscapeClearsTheLineAndSequencesNeverReachIt) {
  Dialogue dialogue(kAtTerminal);
  dialogue.terminal.typeKeys("junk");
  dialogue.terminal.typeKeys("\x1b");  // nothing follows within the wait
  // An unknown sequence, one split across reads, and Alt+x: refused keys.
  dialogue.terminal.typeKeys("so\x1b[99~n\x1b[1;");
  // Arrives within the wait, so ESC [ 1 ; and 2P join into one key; the text left over is so, n
  // and g.
  dialogue.terminal.typeKeysSoon("2Pg\x1bx\r");
  EXPECT_EQ(dialogue.console.readLine(), "song");
  EXPECT_EQ(dialogue.bells(), 3);
}

TEST(ConsoleTest, RestoreHandsTheTerminalBack) {
  Dialogue dialogue(kAtTerminal);
  EXPECT_TRUE(dialogue.terminal.raw());
  // The region reset is lodged with the terminal while the run still goes on, before restore() is
  // called.
  EXPECT_NE(dialogue.terminal.leaveSequence().find("\x1b[r"), std::string::npos);
  dialogue.console.restore();
  EXPECT_FALSE(dialogue.terminal.raw());
  Ecma48TestTerminal screen(80, 25);
  screen.feed(dialogue.terminal.screenBytes());
  EXPECT_TRUE(screen.visible());
  EXPECT_EQ(screen.top(), 1);
  EXPECT_EQ(screen.bottom(), 25);
  // Resetting the region homes a terminal's cursor, so the hand-back must return it to the line
  // below the question.
  EXPECT_EQ(screen.row(), 2);
  EXPECT_EQ(screen.column(), 1);
}

TEST(ConsoleTest, ContinuedAfterAStopSetsTheScreenUpAgain) {
  Dialogue dialogue(kAtTerminal);
  dialogue.terminal.typeKeys("so");
  dialogue.terminal.stopAndContinue();
  dialogue.terminal.typeKeys("ng\r");
  EXPECT_EQ(dialogue.console.readLine(), "song");
  const std::string& bytes = dialogue.terminal.screenBytes();
  // A match beginning in the first ten bytes is passed over, so that it cannot count as the set-up
  // after the continue.
  EXPECT_NE(bytes.find("\x1b[1;24r", 10), std::string::npos);
  EXPECT_EQ(dialogue.row(1), "What filename? (do not add .zzm)");
}

}  // namespace
}  // namespace quavrix
