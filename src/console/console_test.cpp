/*
 * Runs the console against a terminal held in memory and checks both ends: what readLine()
 * returns, and the bytes sent to the screen or to standard output. A Dialogue opens the console,
 * clears the screen and writes the question; tests that must prepare the terminal before open()
 * build the two objects themselves. Keys or piped input are queued before the read that takes
 * them. The screen bytes are then replayed on an Ecma48TestTerminal, so that rows, cursor and
 * scrolling region are judged as a terminal would show them.
 */
#include "console/console.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <string_view>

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

// The screen flag is separate from the output flag: with output redirected there is still a
// screen, and the echo of the reply goes there. With neither stream at a terminal the setup has no
// screen at all.
const TerminalSetup kAtTerminal = streams(true, true, true);
const TerminalSetup kInputRedirected = streams(false, true, true);
const TerminalSetup kOutputRedirected = streams(true, false, true);
const TerminalSetup kNoTerminal = streams(false, false, false);

// The console with its dialogue's start: cleared, the question written.
struct Dialogue {
  explicit Dialogue(TerminalSetup setup) : terminal(setup), console(terminal) {
    console.open();
    console.clearScreen();
    console.writeLine("What filename? (do not add .zzm)");
  }
  // The screen as a terminal shows it after everything sent so far.
  std::string row(int number) {
    // Replays everything since the start on a fresh terminal of 80 by 25. A test that resizes
    // cannot use this and feeds a terminal of the new size instead.
    Ecma48TestTerminal screen(80, 25);
    screen.feed(terminal.screenBytes());
    return screen.rowText(number);
  }

  // The bells rung: standard output is the screen here.
  long bells() const {
    const std::string& bytes = terminal.screenBytes();
    return std::count(bytes.begin(), bytes.end(), '\a');
  }

  // The terminal is declared before the console because the console keeps a reference to it: it
  // has to be built first and destroyed last.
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
      // The terminal's Backspace key arrives as 127. The piped case below uses the byte 8 instead,
      // since in piped input 127 is a character of the line.
      dialogue.terminal.typeKeys("\x7f");
      dialogue.terminal.typeKeys("g\r");
    } else {
      dialogue.terminal.setInput("sonx\bg\r");
    }
    EXPECT_EQ(dialogue.console.readLine(), "song");
    EXPECT_EQ(dialogue.terminal.outputBytes(), c.output);
    if (c.setup.hasScreen) {
      const std::string expectedRow = c.setup.outputIsTerminal || c.setup.inputIsTerminal
                                          ? std::string(c.echoRow)
                                          : std::string();
      // The question takes row 1 when output is the screen, so the echo is on row 2. With output
      // redirected the question never reaches the screen and the echo starts on row 1.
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
  // The line ends with 244 bytes. Fifteen of the b's would still have fitted into 255, so their
  // absence shows that a group is not cut to fit.
  EXPECT_EQ(line, std::string(240, 'a') + "cccc");
  EXPECT_EQ(dialogue.bells(), 1);
}

TEST(ConsoleTest, BreakKeyMovesToTheEndThenRaises) {
  Dialogue dialogue(kAtTerminal);
  dialogue.terminal.typeKeys("abc");
  // The position is now on the b. Had the break left it there, the text written next would cover
  // the b and c and the row would read "a*Break*".
  dialogue.terminal.typeKeys("\x1b[D\x1b[D");  // Left, Left
  dialogue.terminal.typeKeys("\x03");
  EXPECT_THROW(dialogue.console.readLine(), RunBreak);
  dialogue.console.writeStandardOutput("*Break*");
  EXPECT_EQ(dialogue.row(2), "abc*Break*");
}

TEST(ConsoleTest, EndOfInputIsFailure62) {
  for (const TerminalSetup& setup : {kInputRedirected, kNoTerminal, kAtTerminal}) {
    Dialogue dialogue(setup);
    // Both sources get the same unfinished reply, so one body serves each setup whichever source
    // it reads. No Enter follows: the input ends in the middle of a line, and the characters
    // already read are not returned as a reply.
    dialogue.terminal.setInput("song");
    dialogue.terminal.typeKeys("song");
    dialogue.terminal.hangUp();
    try {
      (void)dialogue.console.readLine();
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
  // The first two bytes complete the sequence begun in the read before, so neither its start nor
  // its end gets into the line; the g after them is a character again.
  dialogue.terminal.typeKeysSoon("2Pg\x1bx\r");
  EXPECT_EQ(dialogue.console.readLine(), "song");
  // One bell for each of the three refused sequences. The lone Escape that cleared "junk" rings
  // none.
  EXPECT_EQ(dialogue.bells(), 3);
}

TEST(ConsoleTest, RestoreHandsTheTerminalBack) {
  Dialogue dialogue(kAtTerminal);
  EXPECT_TRUE(dialogue.terminal.raw());
  // The hand-back bytes are already in place while the run goes on, because a caught signal may
  // need them before restore() is called.
  EXPECT_NE(dialogue.terminal.handBackBytes().find("\x1b[r"), std::string::npos);
  dialogue.console.restore();
  EXPECT_FALSE(dialogue.terminal.raw());
  Ecma48TestTerminal screen(80, 25);
  screen.feed(dialogue.terminal.screenBytes());
  EXPECT_TRUE(screen.visible());
  EXPECT_EQ(screen.top(), 1);
  EXPECT_EQ(screen.bottom(), 25);
  // The question filled row 1 and its line break moved on to row 2, column 1. The cursor has to be
  // there after the hand-back so that later output does not overwrite the dialogue.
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
  // The match must begin at byte 10 or later, which passes over a region set at the very start of
  // the output. Rows 1 to 24 are the region on a screen of 25 rows.
  EXPECT_NE(bytes.find("\x1b[1;24r", 10), std::string::npos);
  EXPECT_EQ(dialogue.row(1), "What filename? (do not add .zzm)");
}

TEST(ConsoleTest, TheKeyboardIsRawWheneverTheRunHasAScreen) {
  for (const TerminalSetup& setup : {kAtTerminal, kInputRedirected, kOutputRedirected}) {
    Dialogue dialogue(setup);
    EXPECT_TRUE(dialogue.terminal.takenOver());
    EXPECT_TRUE(dialogue.terminal.raw());
    dialogue.console.restore();
    EXPECT_FALSE(dialogue.terminal.takenOver());
  }
}

// At the start the terminal is asked for its cursor shape, scrolling
// region, modifyOtherKeys level and cursor visibility, which the hand-back
// puts back as told; keys typed before its
// answers stay keys, and answers that come late are no keys.
TEST(ConsoleTest, TheHandBackPutsBackWhatTheTerminalTold) {
  struct Case {
    const char* name;
    std::string answers;  // at once, after the questions
    std::string keys;     // typed after the start
    std::string reply;
    std::string region;  // as the hand-back sets it
    std::string shape;
    // The defaults of this field and the next are what the hand-back sends when the terminal told
    // nothing of them: cursor shown, modifyOtherKeys reset.
    std::string cursor = "\x1b[?25h";
    std::string keysOff = "\x1b[>4m";
  };
  // Each answer comes back as the setting that restores it. In the first row "4 q" becomes the
  // shape CSI 4 q, "2;20r" the region CSI 2;20r, and mode 25 reported as 2, reset, becomes CSI
  // ?25l. Where answers are given, the device attributes ending in c come last. What was not told
  // in time falls back to the whole-screen region and shape 0, even if a late answer names shape
  // 2, as in the last row.
  const Case cases[] = {
      {"xterm, with modifyOtherKeys at 2 and the cursor hidden",
       "\x1bP1$r4 q\x1b\\\x1bP1$r2;20r\x1b\\\x1b[>4;2m\x1b[?25;2$y"
       "\x1b[?64;1;2;6;9;15;16;17;18;21;22;28c",
       "song\r", "song", "\x1b[2;20r", "\x1b[4 q", "\x1b[?25l", "\x1b[>4;2m"},
      {"VTE, which tells the cursor shown", "\x1b[?25;1$y\x1b[?65;1;9c", "song\r", "song", "\x1b[r",
       "\x1b[0 q"},
      {"attributes of 60 parameter bytes", "\x1b[>4;0m\x1b[?" + std::string(59, '1') + "c",
       "song\r", "song", "\x1b[r", "\x1b[0 q", "\x1b[?25h", "\x1b[>4;0m"},
      {"a terminal that tells both", "\x1bP1$r4 q\x1b\\\x1bP1$r2;20r\x1b\\\x1b[?62;22c", "song\r",
       "song", "\x1b[2;20r", "\x1b[4 q"},
      {"one that knows no DECRQSS", "\x1bP0$r\x1b\\\x1bP0$r\x1b\\\x1b[?1;2c", "song\r", "song",
       "\x1b[r", "\x1b[0 q"},
      {"one that tells nothing but its attributes", "\x1b[?1;2c", "song\r", "song", "\x1b[r",
       "\x1b[0 q"},
      {"one that does not answer at all", "", "song\r", "song", "\x1b[r", "\x1b[0 q"},
      {"keys typed before and between the answers", "s\x1bP1$r2 q\x1b\\o\x1b[?1;2c", "ng\r", "song",
       "\x1b[r", "\x1b[2 q"},
      {"answers that come after the wait", "", "so\x1bP1$r2 q\x1b\\ng\x1b[?1;2c\r", "song",
       "\x1b[r", "\x1b[0 q"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MemoryTerminal terminal(kAtTerminal);
    // The answers must be set before open(), which asks the questions; a Dialogue would have
    // opened the console already.
    terminal.answerQuestionsWith(c.answers);
    Console console(terminal);
    console.open();
    console.clearScreen();
    EXPECT_EQ(terminal.questionsAsked(), 1);
    terminal.typeKeys(c.keys);
    EXPECT_EQ(console.readLine(), c.reply);
    console.restore();
    const std::string& handBack = terminal.screenWrites().back();
    // The region comes first because setting it moves the cursor to the home position; a cursor
    // placed earlier would be lost.
    EXPECT_TRUE(handBack.starts_with(c.region)) << ::testing::PrintToString(handBack);
    for (const std::string& part : {c.shape, c.cursor, c.keysOff}) {
      EXPECT_NE(handBack.find(part), std::string::npos) << ::testing::PrintToString(handBack);
    }
    EXPECT_EQ(handBack.find("\a"), std::string::npos) << "no answer rang the bell";
  }
}

// Where the terminal answers for kitty's keyboard protocol, each reading
// pushes disambiguated keys and pops them when it ends, however it ends;
// where it does not, the protocol is never named.
TEST(ConsoleTest, KittysKeyboardProtocolOnlyWhereTheTerminalAnswersForIt) {
  struct Case {
    const char* name;
    std::string answers;
    std::string keys;  // two readings' worth, or one that the terminal's end cuts off
    bool hangsUp;
    int pushes;  // CSI > 1 u sent
  };
  // In the long key string Esc (27) wipes "ab", "song" is typed, Ctrl+Enter (13;5) is ignored and
  // Enter ends the first reading. Code 88 with Shift is the X of the second. The last row feeds
  // the same keys without the protocol having been answered for: they are still decoded, but
  // nothing is pushed.
  const Case cases[] = {
      {"kitty, two readings", "\x1b[?0u\x1b[?62;22c", "ab\x1b[27usong\x1b[13;5u\r\x1b[88;2u\r",
       false, 2},
      {"kitty, the terminal gone in a reading", "\x1b[?1u\x1b[?62c", "so", true, 1},
      {"no answer for the protocol", "\x1b[?62;22c", "ab\x1b[27usong\x1b[13;5u\r\x1b[88;2u\r",
       false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MemoryTerminal terminal(kAtTerminal);
    terminal.answerQuestionsWith(c.answers);
    Console console(terminal);
    console.open();
    console.clearScreen();
    terminal.typeKeys(c.keys);
    if (c.hangsUp) {
      terminal.hangUp();
      EXPECT_THROW((void)console.readLine(), RunFailure);
    } else {
      // Esc in kitty's form clears the line at once; Ctrl+Enter does nothing.
      EXPECT_EQ(console.readLine(), "song");
      EXPECT_EQ(console.readLine(), "X");
    }
    console.restore();
    Ecma48TestTerminal screen(80, 25);
    screen.feed(terminal.screenBytes());
    EXPECT_EQ(screen.error(), "");
    // No push is left open, even when the reading ended by an exception.
    EXPECT_EQ(screen.keyProtocolPushes(), 0);
    const std::string& bytes = terminal.screenBytes();
    std::size_t pushes = 0;
    // kitty's push of disambiguated keys, and its pop.
    constexpr std::string_view kPush = "\x1b[>1u", kPop = "\x1b[<u";
    for (std::size_t at = bytes.find(kPush); at != std::string::npos;
         at = bytes.find(kPush, at + 1)) {
      ++pushes;
    }
    EXPECT_EQ(pushes, static_cast<std::size_t>(c.pushes));
    // A pop without a push of its own would take away an entry that another program had put on the
    // terminal's stack.
    if (c.pushes == 0) {
      EXPECT_EQ(bytes.find(kPop), std::string::npos);
    }
    EXPECT_EQ(terminal.handBackBytes().find(kPop), std::string::npos)
        << "nothing is pushed once the run has handed the terminal back";
  }
}

TEST(ConsoleTest, TheTerminalIsNotAskedWhenKeysWaitTheReplyIsPipedOrItIsTheLinuxConsole) {
  MemoryTerminal typedAhead(kAtTerminal);
  // These keys have to wait before open() is called, since it is open() that decides whether to
  // ask. What stands after the Enter must stay unread.
  typedAhead.typeKeys("song\rleft for the shell");
  Console console(typedAhead);
  console.open();
  EXPECT_EQ(typedAhead.questionsAsked(), 0);
  EXPECT_EQ(console.readLine(), "song");
  EXPECT_EQ(typedAhead.unreadKeys(), "left for the shell");
  TerminalSetup linuxConsole = kAtTerminal;
  linuxConsole.linuxConsole = true;
  for (const TerminalSetup& setup : {kInputRedirected, kNoTerminal, linuxConsole}) {
    MemoryTerminal terminal(setup);
    Console other(terminal);
    other.open();
    EXPECT_EQ(terminal.questionsAsked(), 0);
  }
}

TEST(ConsoleTest, BracketedPasteIsAskedForOnlyWhileTheReplyIsTyped) {
  Dialogue dialogue(kAtTerminal);
  EXPECT_EQ(dialogue.terminal.screenBytes().find(ScreenEncoder::kPasteOn), std::string::npos);
  dialogue.terminal.typeKeys("a\r");
  (void)dialogue.console.readLine();
  const std::string& bytes = dialogue.terminal.screenBytes();
  const std::size_t on = bytes.find(ScreenEncoder::kPasteOn);
  ASSERT_NE(on, std::string::npos);
  EXPECT_NE(bytes.find(ScreenEncoder::kPasteOff, on), std::string::npos);
  // Paste mode is also switched off in the hand-back, which covers a run that ends in the middle
  // of a reading.
  EXPECT_NE(dialogue.terminal.handBackBytes().find(ScreenEncoder::kPasteOff), std::string::npos);

  Dialogue redirected(kInputRedirected);
  redirected.terminal.setInput("a\r");
  (void)redirected.console.readLine();
  // The sequence is cut before its last letter, so that it matches both switching the mode on and
  // switching it off.
  EXPECT_EQ(redirected.terminal.screenBytes().find("\x1b[?2004"), std::string::npos);
}

TEST(ConsoleTest, APasteNeverEndsTheLineAndWhatFollowsTheEnterStaysForTheShell) {
  Dialogue dialogue(kAtTerminal);
  // Inside the paste marks the Enter, the break byte 3 and the Escape are dropped without a bell,
  // which leaves "song". The Enter after the closing mark is the one that completes the line.
  dialogue.terminal.typeKeys("\x1b[200~so\rng\x03\x1b\x1b[201~\recho hi\r");
  EXPECT_EQ(dialogue.console.readLine(), "song");
  EXPECT_EQ(dialogue.terminal.unreadKeys(), "echo hi\r");
  EXPECT_EQ(dialogue.row(2), "song");
  EXPECT_EQ(dialogue.bells(), 0);
}

// Returns the last write to the screen that paints the whole of it.
std::string lastPainting(const MemoryTerminal& terminal) {
  const std::vector<std::string>& writes = terminal.screenWrites();
  for (auto write = writes.rbegin(); write != writes.rend(); ++write) {
    // Erasing the whole display marks a full painting; smaller updates sent after it are passed
    // over by searching from the end.
    if (write->find("\x1b[2J") != std::string::npos) return *write;
  }
  return "";
}

TEST(ConsoleTest, AResizeLaysTheScreenOutAgainInOneWrite) {
  Dialogue dialogue(kAtTerminal);
  dialogue.terminal.typeKeys("abc");
  dialogue.terminal.resizeTo({20, 10});
  dialogue.terminal.typeKeys("\r");
  EXPECT_EQ(dialogue.console.readLine(), "abc");
  // The one write after the resize shows everything on a terminal that
  // showed anything before.
  Ecma48TestTerminal reading(20, 10);
  // Old content is put on the terminal first, so a cell that the painting fails to cover shows up
  // in the rows compared below.
  reading.scribble();
  reading.feed(lastPainting(dialogue.terminal));
  EXPECT_EQ(reading.error(), "");
  // The question has 32 characters: 20 fill the first row and 12 go on to the second, which pushes
  // the reply to row 3.
  EXPECT_EQ(reading.rowText(1), "What filename? (do n");
  EXPECT_EQ(reading.rowText(2), "ot add .zzm)");
  EXPECT_EQ(reading.rowText(3), "abc");
  EXPECT_EQ(std::make_pair(reading.row(), reading.column()), std::make_pair(3, 4));
  EXPECT_TRUE(reading.visible());

  // During the key prompt as well.
  dialogue.console.writeStandardOutput("\r\nHit any key to return to system");
  dialogue.terminal.resizeTo({12, 6});
  dialogue.terminal.typeKeys("x");
  dialogue.console.waitForKey();
  Ecma48TestTerminal prompt(12, 6);
  prompt.scribble();
  prompt.feed(lastPainting(dialogue.terminal));
  EXPECT_EQ(prompt.error(), "");
  std::vector<std::string> rows;
  for (int row = 1; row <= 6; ++row) rows.push_back(prompt.rowText(row));
  // At 12 columns the question takes three rows, the reply one, the empty line one and the prompt
  // three, eight in all. The last five are kept, so the question has scrolled off, and the sixth
  // row stays empty.
  EXPECT_EQ(rows,
            (std::vector<std::string>{"abc", "", "Hit any key", "to return to", " system", ""}));
  // While a key is waited for the cursor is hidden, unlike during the reading of a reply.
  EXPECT_FALSE(prompt.visible());
}

TEST(ConsoleTest, TheReplyGoesToRedirectedOutputAsUtf8) {
  struct Case {
    const char* name;
    TerminalSetup setup;
    std::string typed;  // at the keyboard, or as standard input
    std::string output;
  };
  const std::string question = "What filename? (do not add .zzm)\r\n";
  // The byte 130 alone is not valid UTF-8 and is taken as the code page's é, which goes out as the
  // two bytes C3 A9. The euro sign has no place in the code page: with no screen, its bell goes to
  // standard output ahead of the "a". Its literal is split because a hexadecimal escape would
  // otherwise take in the "a" as one more digit.
  const Case cases[] = {
      {"typed on a UTF-8 terminal", kOutputRedirected, "caf\xc3\xa9\r",
       question + "caf\xc3\xa9\r\n"},
      {"piped as UTF-8", kNoTerminal, "caf\xc3\xa9\r", question + "caf\xc3\xa9\r\n"},
      {"piped as the byte 130", kNoTerminal, "caf\x82\r", question + "caf\xc3\xa9\r\n"},
      {"piped: a character the code page lacks rings", kNoTerminal,
       "\xe2\x82\xac"
       "a\x7f\r",
       question + "\aa\x7f\r\n"},
      {"the byte 255", kNoTerminal, "\xff\r", question + "\xc2\xa0\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Dialogue dialogue(c.setup);
    if (c.setup.inputIsTerminal) {
      dialogue.terminal.typeKeys(c.typed);
    } else {
      dialogue.terminal.setInput(c.typed);
    }
    (void)dialogue.console.readLine();
    EXPECT_EQ(dialogue.terminal.outputBytes(), c.output);
  }
}

}  // namespace
}  // namespace quavrix
