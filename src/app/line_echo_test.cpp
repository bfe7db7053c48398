/*
 * Types whole dialogues key by key and checks where the text and the cursor end up. Each key goes
 * through a line editor, whose line and position the echo draws on a screen model; the model's
 * pending output then goes to an interpreted terminal, which is compared with the model at every
 * flush. A line has to be started before keys are pressed, since the start fixes where the echo
 * stands. Longer cases keep one line open and go on from the state the previous step left.
 */
#include "app/line_echo.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "app/line_editor.h"
#include "app/reply_parser.h"
#include "app/screen_model.h"
#include "platform/key.h"
#include "testing/ecma48_test_terminal.h"

namespace quavrix {
namespace {

using Outcome = LineEditor::Outcome;

// Returns the keys that type `text`, followed by `then`.
std::vector<int> typed(std::string_view text, std::vector<int> then = {kKeyEnter}) {
  std::vector<int> keys;
  // The cast matters where char is signed: byte 0xE1 would otherwise become a negative key, which
  // the editor refuses instead of typing.
  for (const char c : text) keys.push_back(static_cast<unsigned char>(c));
  keys.insert(keys.end(), then.begin(), then.end());
  return keys;
}

// The dialogue on a screen model, as the console runs it, with an
// interpreted terminal that must show what the model holds after every
// output.
class Dialogue {
 public:
  Dialogue(int width, int height)
      : screen_(width, height), terminal_(width, height), echo_(screen_) {
    screen_.enter();
    screen_.clear();
    flush();
  }

  void writeLine(std::string_view text) {
    screen_.writeText(text);
    screen_.lineBreak();
    flush();
  }

  // Reads a line typed as `keys`. Returns it once Enter or the break key
  // came; returns the line so far when the keys run out before.
  std::string readLine(const std::vector<int>& keys) {
    // The editor is emptied before awaitKey looks at its insert mode, and the echo takes its start
    // from where the cursor stands now, so earlier text must be written before this call.
    editor_.reset();
    echo_.start();
    awaitKey();
    for (const int key : keys) {
      if (!pressKey(key)) break;
    }
    return editor_.line();
  }

  // Returns false when the line has ended.
  bool pressKey(int key) {
    const Outcome outcome = editor_.pressKey(key);
    if (outcome == Outcome::kEnter) {
      echo_.finish(editor_.line(), editor_.position());
      flush();
      return false;
    }
    // Break comes through here too, because the editor has moved the position to the end and show
    // brings the cursor there.
    echo_.show(editor_.line(), editor_.position());
    if (outcome == Outcome::kBell) screen_.writeStandardOutputByte(7);
    if (outcome == Outcome::kBreak) {
      flush();
      return false;
    }
    awaitKey();
    return true;
  }

  // The reading of the reply, with "Redo from start" after each rejected
  // line. Returns the reply.
  std::string readReply(const std::vector<std::vector<int>>& attempts) {
    for (const std::vector<int>& keys : attempts) {
      if (const auto reply = parseReply(readLine(keys))) return *reply;
      writeLine("");
      writeLine("Redo from start");
    }
    ADD_FAILURE() << "no attempt was accepted";
    return "";
  }

  void awaitKey() {
    screen_.showCursor(editor_.insertMode() ? CursorShape::kLowerHalf : CursorShape::kUnderline);
    flush();
  }

  // Sends the model's output to the terminal. Returns its size.
  std::size_t flush() {
    // Each key leads to one flush, so the size kept here is the whole cost of the last key; a
    // writeLine in between replaces it.
    const std::string output = screen_.takeOutput();
    terminal_.feed(output);
    EXPECT_EQ(terminal_.differenceFrom(screen_, false), "");
    lastOutputSize_ = output.size();
    return output.size();
  }

  std::size_t lastOutputSize() const { return lastOutputSize_; }

  // Returns rows 1 to H, each without its trailing blanks.
  std::vector<std::string> rows() const {
    std::vector<std::string> result;
    for (int row = 1; row <= screen_.height(); ++row) {
      std::string text = screen_.rowText(row);
      // For a blank row find_last_not_of gives npos, and npos + 1 wraps to 0, so the whole text is
      // erased and the row becomes an empty string.
      text.erase(text.find_last_not_of(' ') + 1);
      result.push_back(text);
    }
    return result;
  }

  ScreenModel& screen() { return screen_; }
  const Ecma48TestTerminal& terminal() const { return terminal_; }
  LineEditor& editor() { return editor_; }

 private:
  ScreenModel screen_;
  Ecma48TestTerminal terminal_;
  LineEditor editor_;
  LineEcho echo_;
  std::size_t lastOutputSize_ = 0;
};

void writeQuestion(Dialogue& dialogue) {
  dialogue.writeLine("Quavrix");
  dialogue.writeLine("By Velmo / KTQ");
  dialogue.writeLine("");
  dialogue.writeLine("What filename? (do not add .zzm)");
}

// Returns `rows` followed by empty rows up to `height`.
std::vector<std::string> screenOf(std::vector<std::string> rows, int height) {
  rows.resize(static_cast<std::size_t>(height));
  return rows;
}

TEST(DialogueTest, TheTypicalRun) {
  Dialogue dialogue(80, 25);
  writeQuestion(dialogue);
  EXPECT_EQ(dialogue.screen().cursorRow(), 5);
  EXPECT_EQ(dialogue.screen().cursorColumn(), 1);
  EXPECT_EQ(dialogue.readReply({typed("mysong")}), "mysong");
  dialogue.writeLine("Generating. . .");
  dialogue.writeLine("Done.");
  EXPECT_EQ(dialogue.rows(),
            screenOf({"Quavrix", "By Velmo / KTQ", "", "What filename? (do not add .zzm)", "mysong",
                      "Generating. . .", "Done."},
                     25));
  EXPECT_EQ(dialogue.screen().cursorRow(), 8);
  EXPECT_EQ(dialogue.screen().cursorColumn(), 1);
  EXPECT_FALSE(dialogue.screen().cursorVisible());
}

TEST(DialogueTest, ARejectionAndTheNewReply) {
  Dialogue dialogue(80, 25);
  writeQuestion(dialogue);
  EXPECT_EQ(dialogue.readLine(typed("a,b")), "a,b");
  EXPECT_EQ(parseReply("a,b"), std::nullopt);
  dialogue.writeLine("");
  dialogue.writeLine("Redo from start");
  dialogue.readLine(typed("xy", {}));
  const std::vector<std::string> rows = dialogue.rows();
  EXPECT_EQ(rows[4], "a,b");
  EXPECT_EQ(rows[5], "");
  EXPECT_EQ(rows[6], "Redo from start");
  EXPECT_EQ(rows[7], "xy");
  EXPECT_EQ(dialogue.screen().cursorRow(), 8);
  EXPECT_EQ(dialogue.screen().cursorColumn(), 3);
  EXPECT_TRUE(dialogue.screen().cursorVisible());
}

TEST(DialogueTest, ManyRejectionsScrollRowsOneToHMinusOne) {
  Dialogue dialogue(80, 25);
  writeQuestion(dialogue);
  std::vector<std::string> lines = {"Quavrix", "By Velmo / KTQ", "",
                                    "What filename? (do not add .zzm)"};
  std::vector<std::vector<int>> attempts;
  for (int i = 0; i < 12; ++i) {
    const std::string rejected = "a," + std::to_string(i);
    attempts.push_back(typed(rejected));
    lines.insert(lines.end(), {rejected, "", "Redo from start"});
  }
  attempts.push_back(typed("last"));
  lines.push_back("last");
  EXPECT_EQ(dialogue.readReply(attempts), "last");
  // 41 lines, each followed by a line break: 18 scrolls; rows 1 to 23 show
  // the last 23 lines and the cursor stands on the blank row 24.
  const std::vector<std::string> expected(lines.end() - 23, lines.end());
  EXPECT_EQ(dialogue.rows(), screenOf(expected, 25));
  EXPECT_EQ(dialogue.screen().cursorRow(), 24);
  EXPECT_EQ(dialogue.screen().cursorColumn(), 1);
  EXPECT_EQ(dialogue.screen().rowText(25), std::string(80, ' '));
}

struct EchoStep {
  const char* name;
  std::vector<int> keys;
  std::vector<std::string> rows;  // rows 1 to 6 of a 10 by 6 screen
  int cursorRow;
  int cursorColumn;
};

// Steps build on one another: the line, position and insert mode carry over, so changing one
// step's keys changes what the later ones must expect. The line must have been started with
// readLine, and no step may hold Enter or the break key, for which pressKey returns false. A
// failed ASSERT leaves this function only, not the calling test.
void runEchoSteps(Dialogue& dialogue, const std::vector<EchoStep>& steps) {
  for (const EchoStep& step : steps) {
    SCOPED_TRACE(step.name);
    for (const int key : step.keys) ASSERT_TRUE(dialogue.pressKey(key));
    EXPECT_EQ(dialogue.rows(), step.rows);
    EXPECT_EQ(dialogue.screen().cursorRow(), step.cursorRow);
    EXPECT_EQ(dialogue.screen().cursorColumn(), step.cursorColumn);
    EXPECT_TRUE(dialogue.screen().cursorVisible());
  }
}

// The echo starts on row 2, so position p stands on row 2 + p / 10 in column p % 10 + 1. After 25
// characters that is row 4, column 6; six Lefts give position 19, row 3, column 10. The star typed
// there makes position 20, the start of row 4, and pushes the t onto that row.
TEST(DialogueTest, TheEchoAcrossRowsAndItsBlanking) {
  Dialogue dialogue(10, 6);
  dialogue.writeLine("Q");
  dialogue.readLine({});
  runEchoSteps(
      dialogue,
      {
          {"25 characters take three rows",
           typed("abcdefghijklmnopqrstuvwxy", {}),
           {"Q", "abcdefghij", "klmnopqrst", "uvwxy", "", ""},
           4,
           6},
          {"Left back onto the row above",
           {kKeyLeft, kKeyLeft, kKeyLeft, kKeyLeft, kKeyLeft, kKeyLeft},
           {"Q", "abcdefghij", "klmnopqrst", "uvwxy", "", ""},
           3,
           10},
          {"an insert pushes the rest across the row end",
           {kKeyInsert, '*'},
           {"Q", "abcdefghij", "klmnopqrs*", "tuvwxy", "", ""},
           4,
           1},
          {"Del pulls it back and blanks the freed cell",
           {kKeyLeft, kKeyDelete},
           {"Q", "abcdefghij", "klmnopqrst", "uvwxy", "", ""},
           3,
           10},
          {"Ctrl+End blanks two rows",
           {kKeyHome, kKeyRight, kKeyRight, kKeyCtrlEnd},
           {"Q", "ab", "", "", "", ""},
           2,
           3},
          {"a line of exactly one row puts the cursor on the next row",
           typed("cdefghij", {}),
           {"Q", "abcdefghij", "", "", "", ""},
           3,
           1},
          {"Backspace from there", {kKeyBackspace}, {"Q", "abcdefghi", "", "", "", ""}, 2, 10},
          {"Esc blanks the whole line", {kKeyEscape}, {"Q", "", "", "", "", ""}, 2, 1},
      });
}

// The echo starts on row 4 and 25 characters need three rows, but row 6 must stay free, so the
// screen scrolls by one and the echo's start becomes row 3. Home and Esc have to use that moved
// start, or they would act one row too low.
TEST(DialogueTest, TheEchoScrollsAndItsStartMovesUp) {
  Dialogue dialogue(10, 6);
  for (const char* line : {"1", "2", "3"}) dialogue.writeLine(line);
  dialogue.readLine({});
  runEchoSteps(
      dialogue,
      {
          {"the third row of the echo scrolls the screen",
           typed("abcdefghijklmnopqrstuvwxy", {}),
           {"2", "3", "abcdefghij", "klmnopqrst", "uvwxy", ""},
           5,
           6},
          {"Home goes to the moved start",
           {kKeyHome},
           {"2", "3", "abcdefghij", "klmnopqrst", "uvwxy", ""},
           3,
           1},
          {"Esc blanks from the moved start", {kKeyEscape}, {"2", "3", "", "", "", ""}, 3, 1},
          {"the screen does not scroll back",
           typed("xyz", {}),
           {"2", "3", "xyz", "", "", ""},
           3,
           4},
      });
}

// Ten characters fit on row 5, yet position 10 belongs to column 1 of row 6. The cursor may not
// stand there either, so the screen scrolls once and the characters end up on row 4.
TEST(DialogueTest, TheEchoThatFillsRowHMinusOneScrollsForTheCursor) {
  Dialogue dialogue(10, 6);
  for (const char* line : {"1", "2", "3", "4"}) dialogue.writeLine(line);
  dialogue.readLine({});
  runEchoSteps(dialogue, {
                             {"ten characters on row 5",
                              typed("abcdefghij", {}),
                              {"2", "3", "4", "abcdefghij", "", ""},
                              5,
                              1},
                         });
  EXPECT_EQ(dialogue.screen().rowText(6), std::string(10, ' '));
}

// After 80 characters the cursor already waits on row 6, and Enter breaks the line from there to
// row 7, which leaves row 6 empty.
TEST(DialogueTest, AReplyOfExactlyWCharactersLeavesOneEmptyRow) {
  Dialogue dialogue(80, 25);
  writeQuestion(dialogue);
  const std::string reply(80, 'r');
  dialogue.readLine(typed(reply, {}));
  EXPECT_EQ(dialogue.screen().cursorRow(), 6);
  EXPECT_EQ(dialogue.screen().cursorColumn(), 1);
  EXPECT_FALSE(dialogue.pressKey(kKeyEnter));
  dialogue.writeLine("Generating. . .");
  const std::vector<std::string> rows = dialogue.rows();
  EXPECT_EQ(rows[4], reply);
  EXPECT_EQ(rows[5], "");
  EXPECT_EQ(rows[6], "Generating. . .");
}

// The 15 characters take rows 2 and 3, and Home and Right put the cursor on row 2. Enter goes to
// row 3, not below the echo, so "Gen" overwrites "klm" of "klmno" and "Genno" remains.
TEST(DialogueTest, EnterOnAnEarlierRowBreaksTheLineFromThere) {
  Dialogue dialogue(10, 6);
  dialogue.writeLine("Q");
  EXPECT_EQ(dialogue.readLine(typed("abcdefghijklmno", {kKeyHome, kKeyRight, kKeyEnter})),
            "abcdefghijklmno");
  EXPECT_EQ(dialogue.screen().cursorRow(), 3);
  EXPECT_EQ(dialogue.screen().cursorColumn(), 1);
  dialogue.writeLine("Gen");
  EXPECT_EQ(dialogue.rows(), screenOf({"Q", "abcdefghij", "Genno"}, 6));
}

TEST(DialogueTest, EnterInTheMiddleTakesTheWholeLine) {
  Dialogue dialogue(80, 25);
  writeQuestion(dialogue);
  EXPECT_EQ(dialogue.readReply({typed("mysong", {kKeyLeft, kKeyLeft, kKeyInsert, kKeyEnter})}),
            "mysong");
  EXPECT_FALSE(dialogue.editor().insertMode());
  EXPECT_EQ(dialogue.screen().cursorRow(), 6);
  EXPECT_EQ(dialogue.screen().cursorColumn(), 1);
}

// The break key ends the line without a line break: Home had put the position at 0, the editor
// moves it to 3, and the echo follows to column 4. Text sent to standard output then continues
// right behind the line.
TEST(DialogueTest, TheBreakKeyLeavesTheCursorAtTheEnd) {
  Dialogue dialogue(80, 25);
  writeQuestion(dialogue);
  dialogue.readLine(typed("abc", {kKeyHome, kKeyBreak}));
  EXPECT_EQ(dialogue.screen().cursorRow(), 5);
  EXPECT_EQ(dialogue.screen().cursorColumn(), 4);
  for (const char c : std::string_view("*Break*\r\n")) {
    dialogue.screen().writeStandardOutputByte(static_cast<unsigned char>(c));
  }
  dialogue.flush();
  EXPECT_EQ(dialogue.rows()[4], "abc*Break*");
  EXPECT_EQ(dialogue.screen().cursorRow(), 6);
}

// Each of the last three keys is refused for its own reason: y would be character 256, Up has no
// use in the line, and Right at the end types a blank, which finds the line full as well.
TEST(DialogueTest, RefusedKeysRingTheBell) {
  Dialogue dialogue(80, 25);
  writeQuestion(dialogue);
  dialogue.readLine(typed(std::string(255, 'x'), {'y', kKeyUp, kKeyRight}));
  EXPECT_EQ(dialogue.terminal().bells(), 3);
  EXPECT_EQ(dialogue.editor().line(), std::string(255, 'x'));
}

// Ten characters fill the row of a 10-column screen and leave the wrap to row 2 pending. The echo
// must count its places from row 2, column 1, or its first character would be misplaced.
TEST(LineEchoTest, AStartInThePendingWrapIsColumnOneOfTheNextRow) {
  ScreenModel screen(10, 6);
  screen.writeText("0123456789");
  LineEcho echo(screen);
  echo.start();
  echo.show("ab", 2);
  EXPECT_EQ(screen.rowText(1), "0123456789");
  EXPECT_EQ(screen.rowText(2), "ab        ");
  EXPECT_EQ(screen.cursorRow(), 2);
  EXPECT_EQ(screen.cursorColumn(), 3);
}

TEST(DialogueTest, TypingAtTheEndCostsAtMost16Bytes) {
  // From column 1 of row 22, 255 characters cross three row ends, the last
  // of them scrolling the screen.
  Dialogue dialogue(80, 25);
  for (int i = 0; i < 21; ++i) dialogue.writeLine("line " + std::to_string(i));
  dialogue.readLine({});
  std::size_t most = 0;
  for (int i = 0; i < 255; ++i) {
    SCOPED_TRACE(i);
    const int column = dialogue.screen().cursorColumn();
    ASSERT_TRUE(dialogue.pressKey(i % 2 == 0 ? 'a' + i % 26 : 1));
    // Away from the row end a key costs exactly its glyph, so neither cursor movement nor cursor
    // shape may be sent again. The column was read before the key; from column 80 the cursor has
    // to reach the next row, and only the bound of 16 bytes applies.
    if (column < 80) {
      EXPECT_EQ(dialogue.lastOutputSize(), i % 2 == 0 ? 1U : cp437Glyph(1).size());
    }
    most = std::max(most, dialogue.lastOutputSize());
  }
  EXPECT_LE(most, 16U);
  EXPECT_EQ(dialogue.rows()[0], "line 1");
  EXPECT_EQ(dialogue.screen().cursorRow(), 24);
}

}  // namespace
}  // namespace quavrix
