/*
 * Plays whole dialogues into a DialogueScreen and compares the screen with rows and cursor
 * positions worked out by hand or, for resizes, with a second run. A test builds a Script from
 * small pieces: text steps print the program's lines, Step::read() begins a reply, and key and
 * paste steps act on it. Steps run in order, so a read has to come before the keys meant for it,
 * and Enter or the break key ends that reply. Rows and columns count from 1, but the vector from
 * rows() is indexed from 0: rows()[4] is row 5.
 */
#include "console/reply_session.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>
#include <string>
#include <vector>

#include "platform/cp437.h"
#include "platform/key.h"
#include "testing/dialogue_screen.h"

namespace quavrix {
namespace {

using Outcome = ReplySession::Outcome;
using Step = DialogueStep;
using Script = DialogueScript;

// Returns the steps of `parts`, one after the other.
Script join(std::initializer_list<Script> parts) {
  Script script;
  for (const Script& part : parts) script.insert(script.end(), part.begin(), part.end());
  return script;
}

Script keys(const std::vector<int>& keys) {
  Script script;
  for (const int key : keys) script.push_back(Step::key(key));
  return script;
}

Script typed(const std::string& text) {
  return Step::keys(text);
}

// On 40 or 80 columns these lines take rows 1 to 4 and the reply starts on row 5. The last one is
// 32 characters long, so on 30 columns it wraps and the reply starts on row 6.
const Script kQuestion = {Step::line("Quavrix"), Step::line("By Velmo / KTQ"), Step::line(""),
                          Step::line("What filename? (do not add .zzm)")};

// A rejected attempt: the line, its Enter, and the dialogue's answer.
Script rejected(const std::string& line) {
  // The answer ends with a line break, so the next read starts on a fresh row. On 80 columns a
  // short rejected line takes three rows in all: the line, an empty row and the message.
  return join({{Step::read()},
               typed(line),
               keys({kKeyEnter}),
               {Step::line(""), Step::line("Redo from start")}});
}

// Returns `rows` followed by empty rows up to `height`.
std::vector<std::string> screenOf(std::vector<std::string> rows, int height) {
  // `rows` has to be no longer than `height`: resize() pads a shorter vector with empty strings
  // but cuts a longer one.
  rows.resize(static_cast<std::size_t>(height));
  return rows;
}

std::pair<int, int> cursorOf(const DialogueScreen& dialogue) {
  return {dialogue.screen().cursorRow(), dialogue.screen().cursorColumn()};
}

TEST(DialogueTest, TheTypicalRun) {
  DialogueScreen dialogue(80, 25);
  dialogue.run(kQuestion);
  EXPECT_EQ(cursorOf(dialogue), std::make_pair(5, 1));
  dialogue.run(join({{Step::read()}, typed("mysong")}));
  EXPECT_EQ(dialogue.run(Step::key(kKeyEnter)), Outcome::kEnter);
  dialogue.run({Step::line("Generating. . ."), Step::line("Done.")});
  EXPECT_EQ(dialogue.rows(),
            screenOf({"Quavrix", "By Velmo / KTQ", "", "What filename? (do not add .zzm)", "mysong",
                      "Generating. . .", "Done."},
                     25));
  EXPECT_EQ(cursorOf(dialogue), std::make_pair(8, 1));
  EXPECT_FALSE(dialogue.screen().cursorVisible());
  EXPECT_EQ(dialogue.error(), "");
}

TEST(DialogueTest, ARejectionAndTheNewReply) {
  DialogueScreen dialogue(80, 25);
  dialogue.run(kQuestion);
  dialogue.run(join({rejected("a,b"), {Step::read()}, typed("xy")}));
  const std::vector<std::string> rows = dialogue.rows();
  EXPECT_EQ(rows[4], "a,b");
  EXPECT_EQ(rows[5], "");
  EXPECT_EQ(rows[6], "Redo from start");
  EXPECT_EQ(rows[7], "xy");
  EXPECT_EQ(cursorOf(dialogue), std::make_pair(8, 3));
  EXPECT_TRUE(dialogue.screen().cursorVisible());
  EXPECT_EQ(dialogue.error(), "");
}

TEST(DialogueTest, ManyRejectionsScrollRowsOneToHMinusOne) {
  DialogueScreen dialogue(80, 25);
  dialogue.run(kQuestion);
  std::vector<std::string> lines = {"Quavrix", "By Velmo / KTQ", "",
                                    "What filename? (do not add .zzm)"};
  for (int i = 0; i < 12; ++i) {
    const std::string line = "a," + std::to_string(i);
    dialogue.run(rejected(line));
    lines.insert(lines.end(), {line, "", "Redo from start"});
  }
  dialogue.run(join({{Step::read()}, typed("last"), keys({kKeyEnter})}));
  lines.push_back("last");
  // 41 lines, each followed by a line break: 18 scrolls; rows 1 to 23 show
  // the last 23 lines and the cursor stands on the blank row 24.
  const std::vector<std::string> expected(lines.end() - 23, lines.end());
  EXPECT_EQ(dialogue.rows(), screenOf(expected, 25));
  EXPECT_EQ(cursorOf(dialogue), std::make_pair(24, 1));
  EXPECT_EQ(dialogue.error(), "");
}

// The steps of one table share a dialogue, so an entry starts from the line, the mode and the
// scrolling that the entry before it left; moving or dropping one changes what the later ones must
// expect.
struct EchoStep {
  const char* name;
  Script steps;
  std::vector<std::string> rows;  // rows 1 to H
  int cursorRow;
  int cursorColumn;
};

void runEchoSteps(DialogueScreen& dialogue, const std::vector<EchoStep>& steps) {
  for (const EchoStep& step : steps) {
    SCOPED_TRACE(step.name);
    dialogue.run(step.steps);
    EXPECT_EQ(dialogue.rows(), step.rows);
    EXPECT_EQ(cursorOf(dialogue), std::make_pair(step.cursorRow, step.cursorColumn));
    EXPECT_TRUE(dialogue.screen().cursorVisible());
    EXPECT_EQ(dialogue.error(), "");
  }
}

// The echo starts on row 2 of a 10-column screen, so editing position p stands on row 2 + p / 10,
// column p % 10 + 1. After 25 characters p is 25: row 4, column 6. Six times Left makes it 19, row
// 3, column 10, and the inserted star moves it to 20, row 4, column 1. A line of exactly ten
// characters likewise puts the cursor on the row below, though nothing is written there.
TEST(DialogueTest, TheEchoAcrossRowsAndItsBlanking) {
  DialogueScreen dialogue(10, 6);
  dialogue.run({Step::line("Q"), Step::read()});
  runEchoSteps(
      dialogue,
      {
          {"25 characters take three rows",
           typed("abcdefghijklmnopqrstuvwxy"),
           {"Q", "abcdefghij", "klmnopqrst", "uvwxy", "", ""},
           4,
           6},
          {"Left back onto the row above",
           keys({kKeyLeft, kKeyLeft, kKeyLeft, kKeyLeft, kKeyLeft, kKeyLeft}),
           {"Q", "abcdefghij", "klmnopqrst", "uvwxy", "", ""},
           3,
           10},
          {"an insert pushes the rest across the row end",
           keys({kKeyInsert, '*'}),
           {"Q", "abcdefghij", "klmnopqrs*", "tuvwxy", "", ""},
           4,
           1},
          {"Del pulls it back and blanks the freed cell",
           keys({kKeyLeft, kKeyDelete}),
           {"Q", "abcdefghij", "klmnopqrst", "uvwxy", "", ""},
           3,
           10},
          {"Ctrl+End blanks two rows",
           keys({kKeyHome, kKeyRight, kKeyRight, kKeyCtrlEnd}),
           {"Q", "ab", "", "", "", ""},
           2,
           3},
          {"a line of exactly one row puts the cursor on the next row",
           typed("cdefghij"),
           {"Q", "abcdefghij", "", "", "", ""},
           3,
           1},
          {"Backspace from there",
           keys({kKeyBackspace}),
           {"Q", "abcdefghi", "", "", "", ""},
           2,
           10},
          {"Esc blanks the whole line", keys({kKeyEscape}), {"Q", "", "", "", "", ""}, 2, 1},
      });
}

// The reply starts on row 4 of 6 and the bottom row is kept free, so the third row of the echo
// fits only after one scroll: line "1" is lost and the start moves to row 3. Home and Esc have to
// use the moved start; with the old row 4 the cursor would land a row too low.
TEST(DialogueTest, TheEchoScrollsAndItsStartMovesUp) {
  DialogueScreen dialogue(10, 6);
  dialogue.run({Step::line("1"), Step::line("2"), Step::line("3"), Step::read()});
  runEchoSteps(
      dialogue,
      {
          {"the third row of the echo scrolls the screen",
           typed("abcdefghijklmnopqrstuvwxy"),
           {"2", "3", "abcdefghij", "klmnopqrst", "uvwxy", ""},
           5,
           6},
          {"Home goes to the moved start",
           keys({kKeyHome}),
           {"2", "3", "abcdefghij", "klmnopqrst", "uvwxy", ""},
           3,
           1},
          {"Esc blanks from the moved start", keys({kKeyEscape}), {"2", "3", "", "", "", ""}, 3, 1},
          {"the screen does not scroll back", typed("xyz"), {"2", "3", "xyz", "", "", ""}, 3, 4},
      });
}

// The ten characters themselves fit on row 5. Only the cursor's place after them, the first column
// of the next row, needs the scroll, which moves the text up to row 4.
TEST(DialogueTest, TheEchoThatFillsRowHMinusOneScrollsForTheCursor) {
  DialogueScreen dialogue(10, 6);
  dialogue.run({Step::line("1"), Step::line("2"), Step::line("3"), Step::line("4"), Step::read()});
  runEchoSteps(dialogue, {{"ten characters on row 5",
                           typed("abcdefghij"),
                           {"2", "3", "4", "abcdefghij", "", ""},
                           5,
                           1}});
}

// Ten characters fill row 1 of a 10-column screen, and the cursor stays there in the pending wrap
// until more text comes. The reply still has to begin at row 2, column 1, so two characters leave
// the cursor in column 3.
TEST(DialogueTest, AnEchoStartedInThePendingWrapBeginsOnTheNextRow) {
  DialogueScreen dialogue(10, 6);
  dialogue.run(join({{Step::output("0123456789"), Step::read()}, typed("ab")}));
  EXPECT_EQ(dialogue.rows(), screenOf({"0123456789", "ab"}, 6));
  EXPECT_EQ(cursorOf(dialogue), std::make_pair(2, 3));
}

// Where the next text starts after Enter: below the whole reply, wherever
// Enter was pressed, with the one empty row the pending wrap leaves when
// Enter comes at the end of a reply that fills its last row.
TEST(DialogueTest, TheNextTextStartsBelowTheWholeReply) {
  struct Case {
    const char* name;
    int width;
    int height;
    std::string reply;
    Script moves;
    int generatingRow;
  };
  // The reply starts on row 5. At 40 columns 90 characters take rows 5 to 7, so the next text is
  // on row 8 wherever the cursor was. At 80 columns 80 characters fill row 5: Enter at the end
  // finds the cursor already on row 6 and breaks from there to row 7, while Enter at Home goes to
  // row 6.
  const Case cases[] = {
      {"at the end", 40, 12, std::string(90, 'r'), {}, 8},
      {"Home on the first of three rows", 40, 12, std::string(90, 'r'), keys({kKeyHome}), 8},
      {"on the middle row", 40, 12, std::string(90, 'r'),
       join({keys({kKeyHome}), Script(45, Step::key(kKeyRight))}), 8},
      {"a reply of exactly W, at the end: one empty row", 80, 25, std::string(80, 'r'), {}, 7},
      {"a reply of exactly W, Enter at Home", 80, 25, std::string(80, 'r'), keys({kKeyHome}), 6},
      {"an empty reply", 80, 25, "", {}, 6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DialogueScreen dialogue(c.width, c.height);
    dialogue.run(join({kQuestion, {Step::read()}, typed(c.reply), c.moves}));
    EXPECT_EQ(dialogue.run(Step::key(kKeyEnter)), Outcome::kEnter);
    dialogue.run({Step::line("Generating. . .")});
    const std::vector<std::string> rows = dialogue.rows();
    std::string shown;
    for (int row = 5; row < c.generatingRow; ++row) {
      shown += rows[static_cast<std::size_t>(row - 1)];
    }
    EXPECT_EQ(shown, c.reply);
    EXPECT_EQ(rows[static_cast<std::size_t>(c.generatingRow - 1)], "Generating. . .");
    EXPECT_EQ(dialogue.error(), "");
  }
}

TEST(DialogueTest, EnterInTheMiddleTakesTheWholeLineAndEndsInsertMode) {
  DialogueScreen dialogue(80, 25);
  dialogue.run(join({kQuestion, {Step::read()}, typed("mysong"), keys({kKeyLeft, kKeyInsert})}));
  EXPECT_TRUE(dialogue.session()->editorForTesting().insertMode());
  EXPECT_EQ(dialogue.screen().cursorShape(), CursorShape::kLowerHalf);
  EXPECT_EQ(dialogue.session()->line(), "mysong");
  EXPECT_EQ(dialogue.run(Step::key(kKeyEnter)), Outcome::kEnter);
  EXPECT_EQ(dialogue.session(), nullptr);
  EXPECT_EQ(cursorOf(dialogue), std::make_pair(6, 1));
  EXPECT_FALSE(dialogue.screen().cursorVisible());
}

TEST(DialogueTest, TheBreakKeyLeavesTheCursorAtTheEnd) {
  DialogueScreen dialogue(80, 25);
  dialogue.run(join({kQuestion, {Step::read()}, typed("abc"), keys({kKeyHome})}));
  EXPECT_EQ(dialogue.run(Step::key(kKeyBreak)), Outcome::kBreak);
  // Home put the cursor on column 1, so column 4 shows that the break key itself moved it behind
  // the three characters; otherwise the *Break* printed next would overwrite the reply.
  EXPECT_EQ(cursorOf(dialogue), std::make_pair(5, 4));
  EXPECT_FALSE(dialogue.screen().cursorVisible());
  dialogue.run({Step::output("*Break*\r\n")});
  EXPECT_EQ(dialogue.rows()[4], "abc*Break*");
  EXPECT_EQ(cursorOf(dialogue), std::make_pair(6, 1));
}

// The line holds at most 255 characters. With 250 in it a group of six is refused whole and must
// leave nothing behind, so that a group of five then fits exactly. Up, the group of six, a key on
// the full line and Right at its end make the four bells.
TEST(DialogueTest, RefusedKeysAndGroupsRingTheBell) {
  DialogueScreen dialogue(80, 25);
  dialogue.run(join({kQuestion, {Step::read()}, typed(std::string(250, 'x'))}));
  EXPECT_EQ(dialogue.run(Step::key(kKeyUp)), Outcome::kBell);
  EXPECT_EQ(dialogue.run(Step::typedAhead("abcdef")), Outcome::kBell);
  EXPECT_EQ(dialogue.run(Step::typedAhead("abcde")), Outcome::kChanged);
  EXPECT_EQ(dialogue.run(Step::key('y')), Outcome::kBell);
  EXPECT_EQ(dialogue.run(Step::key(kKeyRight)), Outcome::kBell);
  EXPECT_EQ(dialogue.bells(), 4);
  EXPECT_EQ(dialogue.session()->line(), std::string(250, 'x') + "abcde");
  EXPECT_EQ(dialogue.error(), "");
}

TEST(DialogueTest, APasteEntersItsTextAndNeverEndsTheLine) {
  struct Case {
    const char* name;
    Script before;
    Script paste;
    std::string line;
    int bells;
  };
  const std::string long300(300, 'p');
  // The second argument of Step::paste marks the piece that begins a paste, and the third a piece
  // that lost characters without a byte. The bell belongs to the paste, not to the piece: two
  // pieces of one paste that both lost characters ring once, while two separate pastes on a full
  // line ring twice. For the limit, 4 + 200 characters leave room for 51 of the last 100.
  const Case cases[] = {
      {"in one piece", typed("ab"), {Step::paste("song echo", true)}, "absong echo", 0},
      {"in pieces", {}, {Step::paste("so", true), Step::paste("ng", false)}, "song", 0},
      {"inserted",
       join({typed("ab"), keys({kKeyLeft, kKeyInsert})}),
       {Step::paste("xy", true)},
       "axyb",
       0},
      {"past the limit: one bell, the rest dropped",
       typed("song"),
       {Step::paste(long300.substr(0, 200), true), Step::paste(long300.substr(200), false)},
       "song" + std::string(251, 'p'),
       1},
      {"characters without a byte: one bell, the rest entered",
       {},
       {Step::paste("ab", true, true), Step::paste("cd", false, true)},
       "abcd",
       1},
      {"each paste rings for itself",
       typed(std::string(255, 'x')),
       {Step::paste("a", true), Step::paste("b", true)},
       std::string(255, 'x'),
       2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DialogueScreen dialogue(80, 25);
    dialogue.run(join({kQuestion, {Step::read()}, c.before, c.paste}));
    ASSERT_NE(dialogue.session(), nullptr);
    EXPECT_EQ(dialogue.session()->line(), c.line);
    EXPECT_EQ(dialogue.bells(), c.bells);
    EXPECT_EQ(dialogue.run(Step::key(kKeyEnter)), Outcome::kEnter);
    EXPECT_EQ(dialogue.error(), "");
  }
}

// At 20 by 5 a reply of 100 characters takes five rows and its cursor a
// sixth, more than the four scrolling rows: after every key the cursor
// stands on the cell of the character at the editing position, and the cells
// around it show the line.
TEST(DialogueTest, AReplyLargerThanTheScreenShowsTheRowsAroundThePosition) {
  DialogueScreen dialogue(20, 5);
  std::string reply;
  for (int i = 0; i < 100; ++i) reply += i % 10 == 9 ? ' ' : static_cast<char>('a' + i % 26);
  dialogue.run(join({kQuestion, {Step::read()}, typed(reply)}));
  struct Move {
    const char* name;
    Script steps;
    int cursorRow;
  };
  // These rows follow one rule: with line rows of 20 characters counted from 0, the cursor is on
  // screen row min(line row + 1, 4). Forty times Right from position 3 gives 43, line row 2,
  // screen row 3. Twenty-one times Left from the end lands in line row 3, which is screen row 4
  // again, so the picture depends on the position and not on the way the cursor came there.
  const Move moves[] = {
      {"typed to the end", {}, 4},
      {"Home", keys({kKeyHome}), 1},
      {"End", keys({kKeyEnd}), 4},
      {"Home again", keys({kKeyHome}), 1},
      {"typing over the start", typed("XYZ"), 1},
      {"Right down the line", Script(40, Step::key(kKeyRight)), 3},
      {"Backspace", keys({kKeyBackspace}), 3},
      {"Ctrl+Left", keys({kKeyCtrlLeft, kKeyCtrlLeft}), 2},
      {"End, then Left back over a row", join({keys({kKeyEnd}), Script(21, Step::key(kKeyLeft))}),
       4},
      {"Esc", keys({kKeyEscape}), 1},
  };
  for (const Move& move : moves) {
    SCOPED_TRACE(move.name);
    dialogue.run(move.steps);
    const ReplySession& session = *dialogue.session();
    const std::string& line = session.line();
    const std::size_t position = session.editorForTesting().position();
    const ScreenModel& screen = dialogue.screen();
    EXPECT_EQ(screen.cursorRow(), move.cursorRow);
    // Every cell of rows 1 to 4 shows the line at its distance from the
    // cursor's cell, a blank past the end.
    const long cursorCell = (screen.cursorRow() - 1) * 20L + (screen.cursorColumn() - 1);
    // After the typing, position 100 is shown at row 4, column 1, which is cell 60, so the cell in
    // the top left corner has to hold character 40.
    for (int row = 1; row <= 4; ++row) {
      for (int column = 1; column <= 20; ++column) {
        const long offset =
            static_cast<long>(position) + (row - 1) * 20L + (column - 1) - cursorCell;
        ASSERT_GE(offset, 0) << row << "," << column;
        const char expected =
            offset < static_cast<long>(line.size()) ? line[static_cast<std::size_t>(offset)] : ' ';
        ASSERT_EQ(screen.cell(row, column), static_cast<unsigned char>(expected))
            << row << "," << column;
      }
    }
    EXPECT_EQ(screen.rowTextForTesting(5), std::string(20, ' '));
    EXPECT_EQ(dialogue.error(), "");
  }
  EXPECT_EQ(dialogue.run(Step::key(kKeyEnter)), Outcome::kEnter);
}

TEST(DialogueTest, TypingAtTheEndCostsAtMost16Bytes) {
  // From column 1 of row 22, 255 characters cross three row ends, the last
  // of them scrolling the screen.
  DialogueScreen dialogue(80, 25);
  for (int i = 0; i < 21; ++i) dialogue.run(Step::line("line " + std::to_string(i)));
  dialogue.run(Step::read());
  std::size_t most = 0;
  for (int i = 0; i < 255; ++i) {
    SCOPED_TRACE(i);
    // The column is taken before the key, since the key moves the cursor. A character typed at
    // column 80 may need further output to reach the next row and is held only to the limit of 16
    // bytes.
    const int column = dialogue.screen().cursorColumn();
    dialogue.run(Step::key(i % 2 == 0 ? 'a' + i % 26 : 1));
    if (column < 80) {
      // Inside a row the glyph alone is sent, one byte for a letter and several UTF-8 bytes for
      // code 1, with no cursor movement or repainting around it.
      EXPECT_EQ(dialogue.lastOutputSize(), i % 2 == 0 ? 1U : cp437Glyph(1).size());
    }
    most = std::max(most, dialogue.lastOutputSize());
  }
  EXPECT_LE(most, 16U);
  EXPECT_EQ(dialogue.rows()[0], "line 1");
  EXPECT_EQ(dialogue.screen().cursorRow(), 24);
}

// The rule for resizes: after any resize, every row and the cursor are what
// a run begun at the new size shows after the same steps.
TEST(DialogueTest, AfterAResizeTheScreenIsWhatARunBegunAtThatSizeShows) {
  // The last rejected line has 71 characters, two rows at 40 columns and one at 80. On 8 rows the
  // four rejections scroll the question away, yet at 80 by 40 all of it has to come back, which
  // the cells left on the small screen could not supply.
  const Script many = join({kQuestion, rejected("a,1"), rejected("a,2"), rejected("a,3"),
                            rejected(std::string(70, 'q') + ",")});
  const std::string hundred(100, 'h');
  struct Case {
    const char* name;
    int width;
    int height;
    Script script;
  };
  // The case of the shrunken line depends on the longest echo, not the present one. At 30 by 8 the
  // question wraps and the reply starts on row 6; 100 characters would take rows 6 to 9, and with
  // row 7 the last usable one the screen scrolls twice. A run begun at that size stays scrolled
  // after 95 Backspaces leave five characters, so the resized screen has to be scrolled as well.
  const Case cases[] = {
      {"shrinking while the reply is typed", 80, 25,
       join({kQuestion,
             {Step::read()},
             typed("mysong"),
             {Step::resize(20, 6)},
             keys({kKeyHome}),
             typed("x")})},
      {"growing after rejections scrolled the question away", 40, 8,
       join({many, {Step::read()}, typed("ab"), {Step::resize(80, 40)}})},
      {"narrower, then wider, in the middle of a long reply", 80, 25,
       join({kQuestion,
             {Step::read()},
             typed(hundred),
             keys({kKeyHome, kKeyRight}),
             {Step::resize(30, 25)},
             keys({kKeyRight}),
             {Step::resize(100, 25)}})},
      {"a reply larger than the screen, shrunk further", 20, 5,
       join({kQuestion,
             {Step::read()},
             typed(hundred),
             keys({kKeyHome}),
             {Step::resize(12, 4)},
             keys({kKeyEnd})})},
      {"a reply larger than the screen, grown until it fits", 20, 5,
       join({kQuestion, {Step::read()}, typed(hundred), keys({kKeyHome}), {Step::resize(60, 12)}})},
      {"to 10 by 3", 80, 25,
       join({kQuestion,
             {Step::read()},
             typed("song"),
             keys({kKeyInsert}),
             {Step::resize(10, 3)},
             typed("ab")})},
      {"below 10 by 3", 80, 25,
       join({kQuestion, {Step::read()}, typed("song"), {Step::resize(1, 1), Step::resize(3, 2)}})},
      {"after Enter, while the song is written", 80, 25,
       join({kQuestion,
             {Step::read()},
             typed("song"),
             keys({kKeyEnter}),
             {Step::line("Generating. . ."), Step::resize(9, 7), Step::line("Done.")}})},
      {"during the key prompt after a break", 80, 25,
       join({kQuestion,
             {Step::read()},
             typed("abc"),
             keys({kKeyBreak}),
             {Step::output("*Break*"), Step::output("\r\n"),
              Step::output("Hit any key to return to system"), Step::resize(20, 10)}})},
      {"with the input redirected and echoed", 30, 10,
       join({kQuestion,
             {Step::read(ReplySession::Mode::kInputShown)},
             typed(hundred),
             {Step::resize(15, 10)}})},
      {"after the line has shrunk far below what its echo once took", 40, 8,
       join({kQuestion,
             {Step::read()},
             typed(hundred),
             keys(std::vector<int>(95, kKeyBackspace)),
             {Step::resize(30, 8)}})},
      {"several in a row", 80, 25,
       join({kQuestion,
             {Step::read()},
             typed("tune"),
             {Step::resize(79, 25), Step::resize(50, 8), Step::resize(50, 30)},
             typed("s")})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DialogueScreen resized(c.width, c.height);
    resized.run(c.script);
    // The last size alone decides what is expected, so a case with several resizes also shows that
    // the ones in between leave no trace.
    const DialogueStep* last = nullptr;
    for (const DialogueStep& step : c.script) {
      if (step.kind == DialogueStep::Kind::kEvent && step.event.kind == InputEvent::Kind::kResize) {
        last = &step;
      }
    }
    ASSERT_NE(last, nullptr);
    DialogueScreen begun(last->event.size.columns, last->event.size.rows);
    begun.run(withoutResizes(c.script));
    EXPECT_EQ(screenDifference(resized.screen(), begun.screen()), "");
    EXPECT_EQ(resized.error(), "");
    // Two screens that agree could both have text in the bottom row, so that row is checked on its
    // own.
    EXPECT_EQ(resized.screen().rowTextForTesting(resized.screen().height()),
              std::string(static_cast<std::size_t>(resized.screen().width()), ' '));
  }
}

TEST(DialogueTest, AResizeIsOneWholePaintingOfTheScreen) {
  DialogueScreen dialogue(80, 25);
  dialogue.run(join({kQuestion, {Step::read()}, typed("song")}));
  // The test terminal is scribbled over at a resize: only a painting of
  // every cell, in what the step sent, shows the model.
  dialogue.run(Step::resize(30, 10));
  EXPECT_EQ(dialogue.error(), "");
  EXPECT_EQ(dialogue.terminal().rowText(1), "Quavrix");
  EXPECT_EQ(dialogue.terminal().rowText(10), "");
  EXPECT_TRUE(dialogue.terminal().bracketedPaste());
  // At 30 columns the 32-character question takes rows 4 and 5, so the reply is on row 6 and its
  // four characters leave the cursor in column 5.
  EXPECT_EQ(cursorOf(dialogue), std::make_pair(6, 5));
}

TEST(DialogueTest, AContinueAfterAStopPaintsTheScreenAgain) {
  DialogueScreen dialogue(80, 25);
  dialogue.run(join({kQuestion, {Step::read()}, typed("so")}));
  dialogue.run(Step::resume());
  // The text on the screen alone comes to 7 + 14 + 32 + 2 = 55 characters, so a whole painting has
  // to pass 40 bytes.
  EXPECT_GT(dialogue.lastOutputSize(), 40u);
  dialogue.run(typed("ng"));
  EXPECT_EQ(dialogue.rows()[4], "song");
  EXPECT_EQ(dialogue.error(), "");
}

}  // namespace
}  // namespace quavrix
