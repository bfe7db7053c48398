// The bytes a screen model's changes send, as a real terminal would take
// them: only what the terminal lacks, the whole screen from the model, the
// overflow of the buffer, the reset at the start and the hand-back.
#include "console/screen_encoder.h"

#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "console/screen_model.h"
#include "testing/ecma48_test_terminal.h"

namespace quavrix {
namespace {

// What undoes an earlier program's modes: G0 to ASCII and shift in, insert
// mode off, origin mode off, plain attributes.
constexpr std::string_view kResetModes = "\x1b(B\x0f\x1b[4l\x1b[?6l\x1b[0m";

// One row of the table below: `operations` runs on an 80 by 25 model made for the case, after
// `before` has set the scene if it is not null.
struct OutputCase {
  const char* name;
  bool linuxConsole;
  std::function<void(ScreenModel&)> before;  // its output is dropped
  std::function<void(ScreenModel&)> operations;
  // Compared byte for byte, so it also holds what the take itself makes the model present, such as
  // the cursor's last move, its shape or the paste mode.
  std::string expected;
};

TEST(ScreenEncoderTest, SendsOnlyWhatTheTerminalLacks) {
  // Leaves the terminal's cursor known at row 1, column 1 and hidden, and no shape ever sent.
  // Cases that start from here can write at the top without a CUP, and their hand-back carries no
  // shape sequence.
  const auto entered = [](ScreenModel& s) {
    s.enter();
    s.clear();
  };
  // Leaves "abc" on row 5 with a visible underline cursor in column 4. The shape has been sent
  // once the output is taken, so each hand-back that starts from here must also restore a shape.
  const auto awaitingKeyAt5 = [](ScreenModel& s) {
    s.enter();
    s.clear();
    s.moveTo(5, 1);
    s.writeText("abc");
    s.showCursor(CursorShape::kUnderline);
  };
  const OutputCase cases[] = {
      {"enter sets the region and the first take hides the cursor", false, nullptr,
       [](ScreenModel& s) { s.enter(); }, std::string(kResetModes) + "\x1b[1;24r\x1b[?25l"},
      {"the clear", false, entered,
       [](ScreenModel& s) {
         // Erasing does not move a terminal's cursor, which stays at row 3, column 4 while the
         // model's goes home. The take therefore adds a CUP, and for row 1, column 1 both numbers
         // are left out.
         s.moveTo(3, 3);
         s.writeText("x");
         s.clear();
       },
       "\x1b[3;3Hx\x1b[0m\x1b[2J\x1b[H"},
      {"a line written below the last", false, entered,
       [](ScreenModel& s) {
         // A line break above the bottom row sends nothing by itself. The CR LF appears when the
         // next byte is written, or at the take, because the target is then column 1 of the row
         // below the terminal's cursor.
         s.writeText("Quavrix");
         s.lineBreak();
         s.writeText("By");
         s.lineBreak();
       },
       "Quavrix\r\nBy\r\n"},
      {"one character typed at the end of the line", false, awaitingKeyAt5,
       [](ScreenModel& s) {
         // The glyph moves the terminal's cursor from column 4 to 5, just where the model's cursor
         // now is, so neither a move nor a shape follows.
         s.writeByte('d');
         s.showCursor(CursorShape::kUnderline);
       },
       "d"},
      {"a glyph typed at the end of the line", false, awaitingKeyAt5,
       [](ScreenModel& s) {
         // Byte 1 lies outside 32 to 126 and goes out as a UTF-8 glyph of several bytes, yet it
         // counts as one column.
         s.writeByte(1);
         s.showCursor(CursorShape::kUnderline);
       },
       std::string(cp437Glyph(1))},
      {"the last cell blanked by Backspace", false, awaitingKeyAt5,
       [](ScreenModel& s) {
         // From column 4 the target is one to the left, hence BS. The blank moves the terminal
         // back to column 4, so the second move to column 3 costs another BS.
         s.moveTo(5, 3);
         s.writeByte(' ');
         s.moveTo(5, 3);
         s.showCursor(CursorShape::kUnderline);
       },
       "\b \b"},
      {"insert mode changes the shape only", false, awaitingKeyAt5,
       [](ScreenModel& s) { s.showCursor(CursorShape::kLowerHalf); }, "\x1b[1 q"},
      {"the Linux console's shapes", true, awaitingKeyAt5,
       [](ScreenModel& s) {
         // Shapes go out only in present(). Without the call between the two changes, the take
         // would find the underline it already knows and send nothing.
         s.showCursor(CursorShape::kLowerHalf);
         s.present();
         s.showCursor(CursorShape::kUnderline);
       },
       "\x1b[?4c\x1b[?2c"},
      {"a byte into column W: the cursor is placed, out of the terminal's own wrap", false, entered,
       [](ScreenModel& s) {
         // After the write the known column is 81, beyond the width, which is the terminal's
         // pending wrap. No relative move is used from there, so present() sends an absolute CUP
         // to column 80.
         s.moveTo(2, 80);
         s.writeByte('x');
       },
       "\x1b[2;80Hx\x1b[2;80H"},
      {"the byte after the pending wrap", false, entered,
       [](ScreenModel& s) {
         // The model continues with 'y' at row 3, column 1. CR LF would normally do for that, but
         // with the known column at 81 the encoder chooses CUP, with column 1 left out.
         s.moveTo(2, 80);
         s.writeText("xy");
       },
       "\x1b[2;80Hx\x1b[3Hy"},
      {"a line break on row H - 1 scrolls with LF in the region", false, entered,
       [](ScreenModel& s) {
         // Row 24 is the bottom of the region, so scrolled() needs no move and sends a bare LF,
         // which keeps column 5. The CR follows only at the take, which is why the order is LF,
         // CR.
         s.moveTo(24, 1);
         s.writeText("last");
         s.lineBreak();
       },
       "\x1b[24Hlast\n\r"},
      {"the bell", false, entered, [](ScreenModel& s) { s.writeStandardOutputByte(7); }, "\a"},
      {"leave puts the prompt on the cursor's row when it is in column 1", false, awaitingKeyAt5,
       [](ScreenModel& s) {
         s.present();
         s.lineBreak();
         s.handBack();
       },
       "\x1b[r\x1b[6H\x1b[?25h\x1b[0 q"},
      {"leave puts the prompt on the next row after text", false, entered,
       [](ScreenModel& s) {
         // The cursor is in column 8 after the text, so the prompt goes to row 25, the row below
         // the scrolling region.
         s.moveTo(24, 1);
         s.writeText("*Break*");
         s.handBack();
       },
       "\x1b[24H*Break*\x1b[r\x1b[25H\x1b[?25h"},
      {"leave on the Linux console", true, awaitingKeyAt5,
       [](ScreenModel& s) {
         s.present();
         s.handBack();
       },
       "\x1b[r\x1b[6H\x1b[?25h\x1b[?0c"},
      {"leave on the Linux console after a reading: paste off, no key modes", true, awaitingKeyAt5,
       [](ScreenModel& s) {
         s.setBracketedPaste(true);
         s.present();
         s.handBack();
       },
       "\x1b[?2004h\x1b[r\x1b[6H\x1b[?25h\x1b[?0c\x1b[?2004l"},
      {"the modifyOtherKeys level and the hidden cursor the terminal told are put back", false,
       awaitingKeyAt5,
       [](ScreenModel& s) {
         // Level 2 must come back each time a reading ends, in present() as well as in the
         // hand-back, since both use keysOff(). The mode report 2 means the cursor was hidden, so
         // the hand-back ends with it hidden.
         s.takeTerminalSetting("\x1b[>4;2m");
         s.takeTerminalSetting("\x1b[?25;2$y");
         s.setBracketedPaste(true);
         s.present();
         s.setBracketedPaste(false);
         s.present();
         // The second reading asks for the keys again but does not save mode 1036 again, because
         // paste has been on before.
         s.setBracketedPaste(true);
         s.present();
         s.handBack();
       },
       "\x1b[?2004h\x1b[?1036s\x1b[>4;1m\x1b[?1036h\x1b[?2004l\x1b[>4;2m\x1b[?1036r"
       "\x1b[?2004h\x1b[>4;1m\x1b[?1036h"
       "\x1b[r\x1b[6H\x1b[?25l\x1b[0 q\x1b[?2004l\x1b[>4;2m\x1b[?1036r"},
      {"a cursor permanently hidden stays hidden, level 0 is a level", false, awaitingKeyAt5,
       [](ScreenModel& s) {
         // An untold level is -1, so a told 0 must be sent as an explicit level rather than fall
         // back to kKeysOff.
         s.takeTerminalSetting("\x1b[>4;0m");
         s.takeTerminalSetting("\x1b[?25;4$y");
         s.setBracketedPaste(true);
         s.present();
         s.handBack();
       },
       "\x1b[?2004h\x1b[?1036s\x1b[>4;1m\x1b[?1036h"
       "\x1b[r\x1b[6H\x1b[?25l\x1b[0 q\x1b[?2004l\x1b[>4;0m\x1b[?1036r"},
      {"answers that tell nothing change nothing", false, awaitingKeyAt5,
       [](ScreenModel& s) {
         // In turn: a mode not recognised, another mode's report, a level above 3, a level without
         // digits, another resource's prefix, and an answer of no known form. The level stays
         // untold and the cursor counts as shown.
         s.takeTerminalSetting("\x1b[?25;0$y");
         s.takeTerminalSetting("\x1b[?12;2$y");
         s.takeTerminalSetting("\x1b[>4;9m");
         s.takeTerminalSetting("\x1b[>4;m");
         s.takeTerminalSetting("\x1b[>1;2m");
         s.takeTerminalSetting("\x1b[?c");
         s.setBracketedPaste(true);
         s.present();
         s.handBack();
       },
       "\x1b[?2004h\x1b[?1036s\x1b[>4;1m\x1b[?1036h"
       "\x1b[r\x1b[6H\x1b[?25h\x1b[0 q\x1b[?2004l\x1b[>4m\x1b[?1036r"},
      {"repaint sets the region, the cells and the cursor again", false, awaitingKeyAt5,
       [](ScreenModel& s) { s.repaint(); },
       std::string(kResetModes) + "\x1b[1;24r\x1b[0m\x1b[2J\x1b[5Habc\x1b[3 q\x1b[?25h"},
      {"bracketed paste on, then off", false, awaitingKeyAt5,
       [](ScreenModel& s) {
         s.setBracketedPaste(true);
         s.present();
         s.setBracketedPaste(false);
       },
       "\x1b[?2004h\x1b[?1036s\x1b[>4;1m\x1b[?1036h\x1b[?2004l\x1b[>4m\x1b[?1036r"},
      {"Alt's own setting is saved once, before the first reading", false, awaitingKeyAt5,
       [](ScreenModel& s) {
         for (int reading = 0; reading < 2; ++reading) {
           s.setBracketedPaste(true);
           s.present();
           s.setBracketedPaste(false);
           s.present();
         }
       },
       "\x1b[?2004h\x1b[?1036s\x1b[>4;1m\x1b[?1036h\x1b[?2004l\x1b[>4m\x1b[?1036r"
       "\x1b[?2004h\x1b[>4;1m\x1b[?1036h\x1b[?2004l\x1b[>4m\x1b[?1036r"},
      {"the Linux console is asked for bracketed paste alone", true, awaitingKeyAt5,
       [](ScreenModel& s) {
         s.setBracketedPaste(true);
         s.present();
         s.setBracketedPaste(false);
       },
       "\x1b[?2004h\x1b[?2004l"},
      {"leave switches bracketed paste and the keys off once they were asked for", false,
       awaitingKeyAt5,
       [](ScreenModel& s) {
         s.setBracketedPaste(true);
         s.present();
         s.handBack();
       },
       "\x1b[?2004h\x1b[?1036s\x1b[>4;1m\x1b[?1036h"
       "\x1b[r\x1b[6H\x1b[?25h\x1b[0 q\x1b[?2004l\x1b[>4m\x1b[?1036r"},
      {"leave puts back the cursor shape and scrolling region the terminal told", false,
       awaitingKeyAt5,
       [](ScreenModel& s) {
         // The text between the DCS prefix and the string terminator is the setting itself: "6 q"
         // gives shape 6, and "3;20r" gives a region smaller than the 25 rows.
         s.takeTerminalSetting("\x1bP1$r6 q\x1b\\");
         s.takeTerminalSetting("\x1bP1$r3;20r\x1b\\");
         s.handBack();
       },
       "\x1b[3;20r\x1b[6H\x1b[?25h\x1b[6 q"},
      {"a region of the whole screen is reset, and refused answers change nothing", false,
       awaitingKeyAt5,
       [](ScreenModel& s) {
         // A region of 1 to 25 covers the full height and is not kept. The others fail on the
         // refusing prefix, on a shape above 6 and on a top row that is no number, so the defaults
         // are sent.
         s.takeTerminalSetting("\x1bP1$r1;25r\x1b\\");
         s.takeTerminalSetting("\x1bP0$r\x1b\\");
         s.takeTerminalSetting("\x1bP1$r9 q\x1b\\");
         s.takeTerminalSetting("\x1bP1$rx;2r\x1b\\");
         s.handBack();
       },
       "\x1b[r\x1b[6H\x1b[?25h\x1b[0 q"},
  };
  for (const OutputCase& c : cases) {
    SCOPED_TRACE(c.name);
    ScreenModel screen(80, 25, c.linuxConsole);
    if (c.before) {
      c.before(screen);
      // Drops the bytes only. What the encoder knows of the terminal stays, and the case's
      // expected output depends on it.
      screen.takeOutputForTesting();
    }
    c.operations(screen);
    EXPECT_EQ(screen.takeOutputForTesting(), c.expected);
  }
}

// Random operations of every kind, with the output taken at random moments;
// after every take the interpreted terminal must show what the model holds.
void runRandomOperations(int width, int height, bool linuxConsole, unsigned seed) {
  std::mt19937 random(seed);
  // Gives 0 to n - 1, so `n` must be at least 1. The smallest height used is 3, which still leaves
  // two rows for moveTo() to choose from.
  const auto below = [&random](int n) {
    return std::uniform_int_distribution<int>(0, n - 1)(random);
  };
  ScreenModel screen(width, height, linuxConsole);
  Ecma48TestTerminal terminal(width, height);
  screen.enter();
  screen.clear();
  terminal.feed(screen.takeOutputForTesting());
  ASSERT_EQ(terminal.differenceFrom(screen, linuxConsole), "");
  for (int step = 0; step < 400; ++step) {
    // Only 11 reaches the default branch, so the output of about 12 steps on average gathers
    // before it is fed and compared.
    switch (below(12)) {
      case 0:
      case 1:
        screen.writeByte(static_cast<unsigned char>(below(256)));
        break;
      case 2: {
        // Up to 2 * width + 1 characters, enough to run past the end of a row more than once. The
        // characters are 32 to 126, the bytes sent as themselves.
        std::string text(static_cast<std::size_t>(below(2 * width + 2)), ' ');
        for (char& c : text) c = static_cast<char>(32 + below(95));
        screen.writeText(text);
        break;
      }
      case 3:
        screen.lineBreak();
        break;
      case 4: {
        static constexpr unsigned char kBytes[] = {13, 10, 7, 'x', 200};
        screen.writeStandardOutputByte(kBytes[below(5)]);
        break;
      }
      case 5:
        // Row H is left out: it lies below the scrolling region, and redraw() does not paint it.
        screen.moveTo(1 + below(height - 1), 1 + below(width));
        break;
      case 6:
        screen.showCursor(below(2) == 0 ? CursorShape::kUnderline : CursorShape::kLowerHalf);
        break;
      case 7:
        screen.hideCursor();
        break;
      case 8:
        // A second draw makes this about 1 step in 96, some 4 clears in a run, so text has time to
        // fill the screen and scroll.
        if (below(8) == 0) screen.clear();
        break;
      case 9:
        if (below(4) == 0) screen.scrollUp();
        break;
      case 10:
        if (below(10) == 0) screen.repaint();
        if (below(10) == 0) screen.setBracketedPaste(below(2) == 0);
        break;
      default:
        terminal.feed(screen.takeOutputForTesting());
        ASSERT_EQ(terminal.differenceFrom(screen, linuxConsole), "") << "step " << step;
        break;
    }
  }
  // Covers the steps since the last random take, which nothing has compared yet.
  terminal.feed(screen.takeOutputForTesting());
  ASSERT_EQ(terminal.differenceFrom(screen, linuxConsole), "");
}

TEST(ScreenEncoderTest, TheTerminalShowsWhatTheModelHolds) {
  struct Size {
    int width;
    int height;
  };
  // At width 1 every glyph leaves the terminal in its pending wrap, so no relative move is
  // possible after one. Height 3 leaves a region of just two rows.
  for (const Size size : {Size{80, 25}, Size{10, 5}, Size{1, 3}, Size{3, 4}, Size{132, 50}}) {
    for (const bool linuxConsole : {false, true}) {
      for (unsigned seed = 1; seed <= 40; ++seed) {
        SCOPED_TRACE(std::to_string(size.width) + "x" + std::to_string(size.height) +
                     (linuxConsole ? " linux" : "") + " seed " + std::to_string(seed));
        runRandomOperations(size.width, size.height, linuxConsole, seed);
        // A failed ASSERT returns only from runRandomOperations(), so the loops must be ended
        // here.
        if (HasFatalFailure()) return;
      }
    }
  }
}

// A screen whose paint is larger than the model's buffer is sent in pieces
// that fit it: the same bytes, and no more memory than the buffer.
TEST(ScreenEncoderTest, WhatTheBufferCannotHoldGoesToTheOverflow) {
  struct Pieces : ScreenEncoder::Overflow {
    void send(std::string_view bytes) override {
      EXPECT_LE(bytes.size(), ScreenEncoder::kOutputCapacity);
      sent += bytes;
      ++count;
    }
    std::string sent;
    int count = 0;
  };
  // Declared before `screen` and so destroyed after it, as setOverflow() requires the overflow to
  // outlive the encoder.
  Pieces pieces;
  ScreenModel screen(300, 100);
  screen.encoder().setOverflow(pieces);
  // Has no overflow, so its buffer grows past kOutputCapacity and keeps the full sequence to
  // compare with.
  ScreenModel unbounded(300, 100);
  for (ScreenModel* model : {&screen, &unbounded}) {
    model->clear();
    // Glyphs of three bytes each, on every cell above the last row.
    model->writeText(std::string(300 * 99 - 1, '\xB0'));
    // Paints 29699 glyphs of three bytes, 89097 bytes in all, against a buffer of 8192, so the
    // overflow is called several times.
    model->repaint();
  }
  const std::string pending(screen.pendingOutput());
  EXPECT_LE(pending.size(), ScreenEncoder::kOutputCapacity);
  EXPECT_GT(pieces.count, 1);
  // The pieces in the order sent, then the tail still in the buffer, must join without a lost,
  // doubled or reordered byte.
  EXPECT_EQ(pieces.sent + pending, unbounded.takeOutputForTesting());
}

TEST(ScreenEncoderTest, EnterResetsWhatAnEarlierProgramLeftOn) {
  const Ecma48TestTerminal::Garbled garbled{
      .lineDrawing = true, .shiftedOut = true, .insert = true, .origin = true};
  // A control run without enter(): if the test terminal ignored the leftover modes, the check of
  // `entered` would prove nothing.
  ScreenModel screen(20, 5);
  screen.clear();
  screen.writeText("Quavrix");
  Ecma48TestTerminal unreset(20, 5, garbled);
  unreset.feed(screen.takeOutputForTesting());
  EXPECT_NE(unreset.error(), "") << "the test terminal must notice the garbling modes";

  ScreenModel entered(20, 5);
  entered.enter();
  entered.clear();
  entered.writeText("Quavrix");
  Ecma48TestTerminal terminal(20, 5, garbled);
  terminal.feed(entered.takeOutputForTesting());
  EXPECT_EQ(terminal.error(), "");
  EXPECT_EQ(terminal.rowText(1), "Quavrix");
}

TEST(ScreenEncoderTest, TheHandBackPutsBackTheWholeTerminal) {
  ScreenModel screen(10, 5);
  Ecma48TestTerminal terminal(10, 5);
  screen.enter();
  screen.clear();
  screen.writeText("abc");
  screen.showCursor(CursorShape::kLowerHalf);
  terminal.feed(screen.takeOutputForTesting());
  // What a signal handler would send instead must hand back the same.
  Ecma48TestTerminal signalled = terminal;
  // Must come before handBack(), which changes the encoder's state. Building the bytes changes
  // nothing, so both terminals are handed back from the same state.
  signalled.feed(screen.handBackBytes().bytes());
  screen.handBack();
  terminal.feed(screen.takeOutputForTesting());
  for (const Ecma48TestTerminal* t : {&terminal, &signalled}) {
    EXPECT_EQ(t->top(), 1);
    // Row 5 is the full height. enter() had set the region to rows 1 to 4, so this shows that it
    // was reset.
    EXPECT_EQ(t->bottom(), 5);
    EXPECT_TRUE(t->visible());
    EXPECT_EQ(t->shape(), ScreenEncoder::kDefaultShape);
    // The text left the cursor in column 4 of row 1, so the prompt belongs at the start of row 2.
    EXPECT_EQ(t->row(), 2);
    EXPECT_EQ(t->column(), 1);
  }
  EXPECT_EQ(terminal.error(), "");
  EXPECT_EQ(terminal.top(), 1);
  EXPECT_EQ(terminal.bottom(), 5);
  EXPECT_TRUE(terminal.visible());
  EXPECT_EQ(terminal.shape(), ScreenEncoder::kDefaultShape);
  EXPECT_EQ(terminal.row(), 2);
  EXPECT_EQ(terminal.column(), 1);
}

}  // namespace
}  // namespace quavrix
