/*
 * Checks the model's cells, cursor and visibility through its public operations. A table of small
 * scripts covers wrapping, scrolling, standard output, clearing and cursor placement: each script
 * runs on a new 10 by 5 screen, whose rows and cursor are then compared with the expected ones.
 * Two further tests look at what the table leaves out: that cells keep raw bytes while the output
 * carries glyphs, and which writes hide the cursor.
 */
#include "console/screen_model.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "testing/dialogue_screen.h"

namespace quavrix {
namespace {

// Sends bytes by the standard output path, where 7, 10 and 13 act as controls; writeText() would
// store them in cells as text.
void writeStandardOutput(ScreenModel& screen, std::string_view bytes) {
  for (const char c : bytes) screen.writeStandardOutputByte(static_cast<unsigned char>(c));
}

// One script and the screen it should leave. The expected rows are written without their trailing
// blanks, but leading blanks count, as in "  cd".
struct ModelCase {
  const char* name;
  std::function<void(ScreenModel&)> operations;
  std::vector<std::string> rows;  // rows 1 to 5 of a 10 by 5 screen
  int cursorRow;
  int cursorColumn;  // 11 is the pending wrap
};

TEST(ScreenModelTest, CellsAndCursorFollowTheDialogueRules) {
  const ModelCase cases[] = {
      {"text that fits", [](ScreenModel& s) { s.writeText("abc"); }, {"abc", "", "", "", ""}, 1, 4},
      {"text of exactly W bytes leaves the pending wrap",
       [](ScreenModel& s) { s.writeText("0123456789"); },
       {"0123456789", "", "", "", ""},
       1,
       11},
      {"a line break from the pending wrap goes down one row only",
       [](ScreenModel& s) {
         // Ten bytes leave the cursor at row 1, column 11. The break goes to row 2, column 1;
         // wrapping first and then breaking would end on row 3.
         s.writeText("0123456789");
         s.lineBreak();
       },
       {"0123456789", "", "", "", ""},
       2,
       1},
      {"the byte after the pending wrap starts the next row",
       [](ScreenModel& s) { s.writeText("0123456789x"); },
       {"0123456789", "x", "", "", ""},
       2,
       2},
      {"an empty line is just a line break",
       [](ScreenModel& s) {
         s.writeText("a");
         s.lineBreak();
         s.lineBreak();
         s.writeText("b");
       },
       {"a", "", "b", "", ""},
       3,
       2},
      {"a line break on row H - 1 scrolls rows 1 to H - 1",
       [](ScreenModel& s) {
         // The first three breaks reach row 4. The fourth, made on row 4, scrolls "r1" away and
         // leaves the cursor on the blank row 4.
         for (const char* line : {"r1", "r2", "r3", "r4"}) {
           s.writeText(line);
           s.lineBreak();
         }
       },
       {"r2", "r3", "r4", "", ""},
       4,
       1},
      {"wrapping off row H - 1 scrolls",
       [](ScreenModel& s) {
         s.moveTo(4, 1);
         // Ten bytes fill row 4 without scrolling; only "x" wraps, which lifts the full row to row
         // 3 and leaves "xy" on row 4.
         s.writeText("0123456789xy");
       },
       {"", "", "0123456789", "xy", ""},
       4,
       3},
      {"scrollUp keeps the cursor",
       [](ScreenModel& s) {
         s.writeText("top");
         s.moveTo(2, 1);
         s.writeText("two");
         s.scrollUp();
       },
       {"two", "", "", "", ""},
       2,
       4},
      {"standard output: CR to column 1, LF down a row",
       [](ScreenModel& s) { writeStandardOutput(s, "ab\r\ncd"); },
       {"ab", "cd", "", "", ""},
       2,
       3},
      {"standard output: LF alone keeps the column",
       [](ScreenModel& s) { writeStandardOutput(s, "ab\ncd"); },
       {"ab", "  cd", "", "", ""},
       2,
       5},
      {"standard output: LF from the pending wrap stays in column W",
       [](ScreenModel& s) { writeStandardOutput(s, "0123456789\n"); },
       {"0123456789", "", "", "", ""},
       2,
       10},
      {"standard output: LF on row H - 1 scrolls",
       [](ScreenModel& s) {
         s.writeText("gone");
         s.moveTo(4, 3);
         // "x" goes into column 3 and moves the cursor to column 4. The line feed then scrolls
         // "gone" off row 1 and keeps column 4.
         writeStandardOutput(s, "x\n");
       },
       {"", "", "  x", "", ""},
       4,
       4},
      {"standard output: the bell moves nothing",
       [](ScreenModel& s) { writeStandardOutput(s, "a\ab"); },
       {"ab", "", "", "", ""},
       1,
       3},
      {"standard output: CR from the pending wrap",
       [](ScreenModel& s) { writeStandardOutput(s, "0123456789\r*"); },
       {"*123456789", "", "", "", ""},
       1,
       2},
      {"the clear blanks every row and homes the cursor",
       [](ScreenModel& s) {
         s.moveTo(4, 5);
         s.writeText("text");
         s.clear();
       },
       {"", "", "", "", ""},
       1,
       1},
      {"moveTo stays on rows 1 to H - 1",
       [](ScreenModel& s) { s.moveTo(5, 20); },
       {"", "", "", "", ""},
       4,
       10},
      {"moveTo ends the pending wrap",
       [](ScreenModel& s) {
         s.writeText("0123456789");
         s.moveTo(1, 3);
         // Were the wrap still pending, "x" would land on row 2; here it replaces the "2" in
         // column 3.
         s.writeText("x");
       },
       {"01x3456789", "", "", "", ""},
       1,
       4},
  };
  for (const ModelCase& c : cases) {
    SCOPED_TRACE(c.name);
    // A new screen for each case keeps cells and cursor of one script out of the next.
    ScreenModel screen(10, 5);
    c.operations(screen);
    EXPECT_EQ(rowsOf(screen), c.rows);
    EXPECT_EQ(screen.cursorRow(), c.cursorRow);
    EXPECT_EQ(screen.cursorColumn(), c.cursorColumn);
    EXPECT_EQ(screen.pendingWrap(), c.cursorColumn == 11);
  }
}

TEST(ScreenModelTest, CellsHoldBytesNotGlyphs) {
  ScreenModel screen(10, 5);
  // Two control bytes and one above 127, which also shows that a negative char comes back from the
  // cell as 200.
  screen.writeText("\x01\xc8\x7f");
  EXPECT_EQ(screen.cell(1, 1), 1);
  EXPECT_EQ(screen.cell(1, 2), 200);
  EXPECT_EQ(screen.cell(1, 3), 127);
  const std::string output = screen.takeOutputForTesting();
  // A raw 1 or 127 in the output would reach the terminal as a control byte, so neither may occur
  // even though the cells hold them.
  EXPECT_EQ(output.find('\x01'), std::string::npos);
  EXPECT_EQ(output.find('\x7f'), std::string::npos);
  EXPECT_NE(output.find(cp437Glyph(200)), std::string::npos);
}

TEST(ScreenModelTest, WritesHideTheCursorAndStandardOutputLeavesIt) {
  ScreenModel screen(10, 5);
  screen.showCursor(CursorShape::kLowerHalf);
  EXPECT_TRUE(screen.cursorVisible());
  EXPECT_EQ(screen.cursorShape(), CursorShape::kLowerHalf);
  // Covers printed bytes, carriage return, line feed and bell in one go; none of them may hide the
  // cursor.
  writeStandardOutput(screen, "ab\r\n\a");
  EXPECT_TRUE(screen.cursorVisible());
  screen.writeText("x");
  EXPECT_FALSE(screen.cursorVisible());
  // The cursor is shown again before each operation, so that the check after it proves that this
  // operation hid it.
  screen.showCursor(CursorShape::kUnderline);
  screen.lineBreak();
  EXPECT_FALSE(screen.cursorVisible());
  screen.showCursor(CursorShape::kUnderline);
  screen.clear();
  EXPECT_FALSE(screen.cursorVisible());
}

}  // namespace
}  // namespace quavrix
