/*
 * Checks LineEditor through its public calls alone: keys go in singly or as groups, and the
 * outcome, line, position and insert flag are compared with expected values. The cases are mostly
 * table rows, so a new case is usually a new row. Each row gets an editor of its own, brought to
 * its starting state by real key presses; a fault in typing, Home, Right or Ins therefore shows up
 * as setup failures across many tests. The later tests turn to the length limit and to characters
 * entered several at a time.
 */
#include "console/line_editor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/key.h"

namespace quavrix {
namespace {

using Outcome = LineEditor::Outcome;

// Turns an outcome into a word, so that a failed EXPECT_STREQ prints "bell" and not a raw value.
// The switch has no default, which lets a compiler warn when an enumerator is missing here.
const char* nameOf(Outcome outcome) {
  switch (outcome) {
    case Outcome::kChanged:
      return "changed";
    case Outcome::kUnchanged:
      return "unchanged";
    case Outcome::kBell:
      return "bell";
    case Outcome::kEnter:
      return "enter";
    case Outcome::kBreak:
      return "break";
  }
  return "?";
}

// Returns an editor holding `line` (printable bytes) at `position`, in
// insert mode if `insert`.
LineEditor editorWith(const std::string& line, std::size_t position, bool insert) {
  LineEditor editor;
  // A new editor is in overwrite mode at position 0, so each character lands at the end and
  // lengthens the line.
  for (const char c : line) {
    // The cast matters for bytes above 127, such as the \x82 in the word cases: where char is
    // signed they would reach pressKey as negative numbers, outside 0 to 255.
    EXPECT_EQ(editor.pressKey(static_cast<unsigned char>(c)), Outcome::kChanged);
  }
  // On an empty line the position is already 0 and insert mode is off, so Home has nothing to
  // change.
  EXPECT_EQ(editor.pressKey(kKeyHome), line.empty() ? Outcome::kUnchanged : Outcome::kChanged);
  // `position` must not exceed the line's length: Right at the end enters a blank, which would
  // alter the line and fail the check on it below.
  for (std::size_t i = 0; i < position; ++i) {
    EXPECT_EQ(editor.pressKey(kKeyRight), Outcome::kChanged);
  }
  // Ins comes last because Home and Right both end insert mode; pressed earlier, it would be
  // undone by the moves.
  if (insert) {
    EXPECT_EQ(editor.pressKey(kKeyInsert), Outcome::kChanged);
  }
  EXPECT_EQ(editor.line(), line);
  EXPECT_EQ(editor.position(), position);
  return editor;
}

// One key press: the state before it, the key, and the whole state expected after it. Rows are
// filled by position, so the order of the fields matters.
struct KeyCase {
  const char* name;
  std::string line;
  std::size_t position;
  bool insert;
  int key;
  std::string expectedLine;
  std::size_t expectedPosition;
  bool expectedInsert;
  Outcome expectedOutcome;
};

// Runs each case on a fresh editor, so that no row depends on the one before. The trace puts the
// case's name on every failure, those of the setup in editorWith included.
void runKeyCases(const std::vector<KeyCase>& cases) {
  for (const KeyCase& c : cases) {
    SCOPED_TRACE(c.name);
    LineEditor editor = editorWith(c.line, c.position, c.insert);
    const Outcome outcome = editor.pressKey(c.key);
    EXPECT_STREQ(nameOf(outcome), nameOf(c.expectedOutcome));
    EXPECT_EQ(editor.line(), c.expectedLine);
    EXPECT_EQ(editor.position(), c.expectedPosition);
    // The flag is compared as well because it can be the only thing that changed: Left at 0 in
    // insert mode leaves line and position alone, yet counts as changed.
    EXPECT_EQ(editor.insertMode(), c.expectedInsert);
  }
}

TEST(LineEditorTest, EachKeyOfTheTable) {
  const Outcome changed = Outcome::kChanged;
  const Outcome unchanged = Outcome::kUnchanged;
  const Outcome bell = Outcome::kBell;
  // A Tab row shows the arithmetic: from position 3 the next multiple of 8 is 8, so 5 blanks are
  // entered. Overwriting "abcdefghij", they replace "defgh" and leave "abc     ij"; inserting into
  // "abcd", they push the "d" along to position 8.
  runKeyCases({
      {"Enter in the middle", "abc", 1, true, kKeyEnter, "abc", 1, false, Outcome::kEnter},
      {"character overwrites", "abc", 1, false, 'x', "axc", 2, false, changed},
      {"character at the end lengthens", "abc", 3, false, 'x', "abcx", 4, false, changed},
      {"character inserts", "abc", 1, true, 'x', "axbc", 2, true, changed},
      {"Backspace", "abc", 2, true, kKeyBackspace, "ac", 1, true, changed},
      {"Backspace at the end", "abc", 3, false, kKeyBackspace, "ab", 2, false, changed},
      {"Backspace at 0 deletes the first character", "abc", 0, false, kKeyBackspace, "bc", 0, false,
       changed},
      {"Backspace on an empty line", "", 0, false, kKeyBackspace, "", 0, false, unchanged},
      {"Del", "abc", 1, true, kKeyDelete, "ac", 1, true, changed},
      {"Del at the end does nothing", "abc", 3, false, kKeyDelete, "abc", 3, false, unchanged},
      {"Left", "abc", 2, false, kKeyLeft, "abc", 1, false, changed},
      {"Left at 0 does nothing", "abc", 0, false, kKeyLeft, "abc", 0, false, unchanged},
      {"Left at 0 still ends insert mode", "abc", 0, true, kKeyLeft, "abc", 0, false, changed},
      {"Right", "abc", 1, false, kKeyRight, "abc", 2, false, changed},
      {"Right at the end enters a blank", "abc", 3, false, kKeyRight, "abc ", 4, false, changed},
      {"Right at the end in insert mode", "abc", 3, true, kKeyRight, "abc ", 4, false, changed},
      {"Home", "abc", 2, false, kKeyHome, "abc", 0, false, changed},
      {"End", "abc", 1, false, kKeyEnd, "abc", 3, false, changed},
      {"Ctrl+End deletes to the end", "abcdef", 2, true, kKeyCtrlEnd, "ab", 2, false, changed},
      {"Ctrl+End at the end", "abc", 3, false, kKeyCtrlEnd, "abc", 3, false, unchanged},
      {"Esc deletes the line", "abc", 2, true, kKeyEscape, "", 0, false, changed},
      {"Ins switches insert mode on", "abc", 1, false, kKeyInsert, "abc", 1, true, changed},
      {"Ins switches insert mode off", "abc", 1, true, kKeyInsert, "abc", 1, false, changed},
      {"Tab at 3 enters 5 blanks", "abc", 3, false, kKeyTab, "abc     ", 8, false, changed},
      {"Tab at 8 enters 8 blanks", "abcdefgh", 8, false, kKeyTab, "abcdefgh        ", 16, false,
       changed},
      {"Tab at 0 enters 8 blanks", "", 0, false, kKeyTab, "        ", 8, false, changed},
      {"Tab overwrites", "abcdefghij", 3, false, kKeyTab, "abc     ij", 8, false, changed},
      {"Tab inserts", "abcd", 3, true, kKeyTab, "abc     d", 8, true, changed},
      {"break moves to the end", "abc", 1, true, kKeyBreak, "abc", 3, false, Outcome::kBreak},
      {"Ctrl+Enter does nothing", "abc", 1, false, kKeyCtrlEnter, "abc", 1, false, unchanged},
      {"Ctrl+Enter ends insert mode", "abc", 1, true, kKeyCtrlEnter, "abc", 1, false, changed},
      {"F1 does nothing", "abc", 1, true, kKeyF1, "abc", 1, true, unchanged},
      {"F12 does nothing", "abc", 1, false, kKeyF12, "abc", 1, false, unchanged},
      {"Up rings", "abc", 1, true, kKeyUp, "abc", 1, true, bell},
      {"Down rings", "abc", 1, false, kKeyDown, "abc", 1, false, bell},
      {"PgUp rings", "abc", 1, false, kKeyPageUp, "abc", 1, false, bell},
      {"PgDn rings", "abc", 1, false, kKeyPageDown, "abc", 1, false, bell},
      {"Ctrl+Home rings", "abc", 1, false, kKeyCtrlHome, "abc", 1, false, bell},
      {"another key rings", "abc", 1, true, kKeyOther, "abc", 1, true, bell},
  });
}

TEST(LineEditorTest, ControlBytesActAsTheirKeys) {
  const Outcome changed = Outcome::kChanged;
  const Outcome unchanged = Outcome::kUnchanged;
  const Outcome bell = Outcome::kBell;
  // Where the expected line is split, as in "a\x01" "c", the split is needed: a \x escape takes in
  // every hex digit that follows, so "\x01c" would be the single byte 0x1c.
  runKeyCases({
      {"0 rings", "abc", 1, false, 0, "abc", 1, false, bell},
      {"1 is a character", "abc", 1, false, 1,
       "a\x01"
       "c",
       2, false, changed},
      {"2 is Ctrl+Left", "ab cd", 5, false, 2, "ab cd", 3, false, changed},
      {"3 is the break key", "abc", 0, false, 3, "abc", 3, false, Outcome::kBreak},
      {"4 is a character", "abc", 3, false, 4, "abc\x04", 4, false, changed},
      {"5 is Ctrl+End", "abc", 1, false, 5, "a", 1, false, changed},
      {"6 is Ctrl+Right", "ab cd", 0, false, 6, "ab cd", 3, false, changed},
      {"7 rings", "abc", 1, false, 7, "abc", 1, false, bell},
      {"8 is Backspace", "abc", 1, false, 8, "bc", 0, false, changed},
      {"9 is Tab", "a", 1, false, 9, "a       ", 8, false, changed},
      {"10 does nothing", "abc", 1, true, 10, "abc", 1, true, unchanged},
      {"11 is Home", "abc", 2, false, 11, "abc", 0, false, changed},
      {"12 rings", "abc", 1, false, 12, "abc", 1, false, bell},
      {"13 is Enter", "abc", 1, true, 13, "abc", 1, false, Outcome::kEnter},
      {"14 is End", "abc", 1, false, 14, "abc", 3, false, changed},
      {"15 is a character", "", 0, false, 15, "\x0f", 1, false, changed},
      {"16 is a character", "", 0, false, 16, "\x10", 1, false, changed},
      {"17 is a character", "", 0, false, 17, "\x11", 1, false, changed},
      {"18 is Ins", "abc", 1, false, 18, "abc", 1, true, changed},
      {"19 is a character", "", 0, false, 19, "\x13", 1, false, changed},
      {"20 does nothing", "abc", 1, false, 20, "abc", 1, false, unchanged},
      {"21 is Esc", "abc", 1, false, 21, "", 0, false, changed},
      {"22 is a character", "", 0, false, 22, "\x16", 1, false, changed},
      {"23 is a character", "", 0, false, 23, "\x17", 1, false, changed},
      {"24 is a character", "", 0, false, 24, "\x18", 1, false, changed},
      {"25 is a character", "", 0, false, 25, "\x19", 1, false, changed},
      {"26 is a character", "", 0, false, 26, "\x1a", 1, false, changed},
      {"27 is Esc", "abc", 1, false, 27, "", 0, false, changed},
      {"28 is Right", "abc", 1, false, 28, "abc", 2, false, changed},
      {"29 is Left", "abc", 1, false, 29, "abc", 0, false, changed},
      {"30 rings", "abc", 1, false, 30, "abc", 1, false, bell},
      {"31 rings", "abc", 1, false, 31, "abc", 1, false, bell},
      {"127 is a character", "abc", 3, false, 127, "abc\x7f", 4, false, changed},
      {"255 is a character", "abc", 3, false, 255, "abc\xff", 4, false, changed},
  });
}

TEST(LineEditorTest, TheWordKeys) {
  // In "foo  bar" the words start at 0 and 5. Ctrl+Left from 8 stops at 5; from 5 it first passes
  // the two blanks, then "foo", and stops at 0. Ctrl+Right from 0 passes "foo" and the blanks to
  // reach 5, and from there, with no later word, goes to the end at 8.
  runKeyCases({
      {"Ctrl+Left from the end of a word", "foo  bar", 8, false, kKeyCtrlLeft, "foo  bar", 5, false,
       Outcome::kChanged},
      {"Ctrl+Left from a word's start goes over separators", "foo  bar", 5, false, kKeyCtrlLeft,
       "foo  bar", 0, false, Outcome::kChanged},
      {"Ctrl+Left from inside a word", "foo  bar", 7, false, kKeyCtrlLeft, "foo  bar", 5, false,
       Outcome::kChanged},
      {"Ctrl+Left from separators", "foo  bar", 4, false, kKeyCtrlLeft, "foo  bar", 0, false,
       Outcome::kChanged},
      {"Ctrl+Left stops at 0 with no word before", "  foo", 2, false, kKeyCtrlLeft, "  foo", 0,
       false, Outcome::kChanged},
      {"Ctrl+Left at 0", "foo", 0, false, kKeyCtrlLeft, "foo", 0, false, Outcome::kUnchanged},
      {"punctuation separates words", "a.b", 3, false, kKeyCtrlLeft, "a.b", 2, false,
       Outcome::kChanged},
      {"digits and capitals belong to words", "x Z9z", 5, false, kKeyCtrlLeft, "x Z9z", 2, false,
       Outcome::kChanged},
      {"Ctrl+Right from a word's start", "foo  bar", 0, false, kKeyCtrlRight, "foo  bar", 5, false,
       Outcome::kChanged},
      {"Ctrl+Right from inside a word", "foo  bar", 1, false, kKeyCtrlRight, "foo  bar", 5, false,
       Outcome::kChanged},
      {"Ctrl+Right in the last word goes to the end", "foo  bar", 5, false, kKeyCtrlRight,
       "foo  bar", 8, false, Outcome::kChanged},
      {"Ctrl+Right over trailing separators", "foo..", 3, false, kKeyCtrlRight, "foo..", 5, false,
       Outcome::kChanged},
      {"Ctrl+Right at the end", "foo", 3, true, kKeyCtrlRight, "foo", 3, false, Outcome::kChanged},
      {"bytes above 127 separate words",
       "ab\x82"
       "cd",
       0, false, kKeyCtrlRight,
       "ab\x82"
       "cd",
       3, false, Outcome::kChanged},
  });
}

// Moving keys, Enter, break, Esc and Ctrl+End end insert mode; entering or deleting single
// characters, Tab, and keys that ring or do nothing keep it. Some keys appear also as control
// bytes, which must behave alike.
TEST(LineEditorTest, InsertModeGoesOffOnlyForTheKeysThatEndIt) {
  struct Case {
    const char* name;
    int key;
    bool staysOn;
  };
  const Case cases[] = {
      {"Enter", kKeyEnter, false},
      {"Ctrl+Enter", kKeyCtrlEnter, false},
      {"break", kKeyBreak, false},
      {"Left", kKeyLeft, false},
      {"Right", kKeyRight, false},
      {"Ctrl+Left", kKeyCtrlLeft, false},
      {"Ctrl+Right", kKeyCtrlRight, false},
      {"Home", kKeyHome, false},
      {"End", kKeyEnd, false},
      {"Ctrl+End", kKeyCtrlEnd, false},
      {"Esc", kKeyEscape, false},
      {"byte 21 (Esc)", 21, false},
      {"byte 2 (Ctrl+Left)", 2, false},
      {"byte 28 (Right)", 28, false},
      {"character", 'x', true},
      {"control character 1", 1, true},
      {"Backspace", kKeyBackspace, true},
      {"Del", kKeyDelete, true},
      {"Tab", kKeyTab, true},
      {"Up (bell)", kKeyUp, true},
      {"F5", kKeyF5, true},
      {"byte 10", 10, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The middle of the line leaves characters on both sides, so the moving and deleting keys all
    // have something to act on.
    LineEditor editor = editorWith("abcd", 2, true);
    // The outcome is dropped on purpose: it differs from key to key, and only the flag is under
    // test here.
    static_cast<void>(editor.pressKey(c.key));
    EXPECT_EQ(editor.insertMode(), c.staysOn);
  }
  SCOPED_TRACE("Ins");
  LineEditor editor = editorWith("abcd", 2, true);
  static_cast<void>(editor.pressKey(kKeyInsert));
  EXPECT_FALSE(editor.insertMode());
}

TEST(LineEditorTest, EveryReadStartsInOverwriteMode) {
  // Each reading makes an editor of its own.
  const LineEditor editor;
  EXPECT_EQ(editor.line(), "");
  EXPECT_EQ(editor.position(), 0U);
  EXPECT_FALSE(editor.insertMode());
}

// What counts is the length the line would reach, not the number of bytes typed. Whatever would
// pass 255 rings and is refused whole.
TEST(LineEditorTest, TheLineNeverPasses255Bytes) {
  const std::string full(255, 'a');
  const std::string almost(250, 'a');
  struct Case {
    const char* name;
    std::string line;
    std::size_t position;
    bool insert;
    std::string group;  // typed as one group
    int key;            // pressed instead when group is empty
    Outcome expectedOutcome;
    std::size_t expectedLength;
  };
  // Overwriting 10 bytes at 245 ends at 255 and fits; at 250 they would end at 260, so a 254-byte
  // line stays as it was. Inserted bytes all add length: 250 + 5 fits, 250 + 6 does not. Tab at
  // 250 needs 6 blanks to reach 256, one too many.
  const Case cases[] = {
      {"the 256th character rings", full, 255, false, "", 'x', Outcome::kBell, 255},
      {"overwriting a full line is allowed", full, 0, false, "", 'x', Outcome::kChanged, 255},
      {"inserting into a full line rings", full, 0, true, "", 'x', Outcome::kBell, 255},
      {"Right at the end of a full line rings", full, 255, false, "", kKeyRight, Outcome::kBell,
       255},
      {"Tab that would pass the limit rings", almost, 250, false, "", kKeyTab, Outcome::kBell, 250},
      {"Tab overwriting a full line is allowed", full, 0, false, "", kKeyTab, Outcome::kChanged,
       255},
      {"a group that fits exactly", almost, 250, false, "bcdef", 0, Outcome::kChanged, 255},
      {"a group one too long is refused whole", almost, 250, false, "bcdefg", 0, Outcome::kBell,
       250},
      {"overwrite counts only the bytes past the end", full, 245, false, "0123456789", 0,
       Outcome::kChanged, 255},
      {"overwrite near the end, running 6 past a 254-byte line", std::string(254, 'a'), 250, false,
       "0123456789", 0, Outcome::kBell, 254},
      {"an inserted group counts whole", almost, 0, true, "bcdef", 0, Outcome::kChanged, 255},
      {"an inserted group one too long", almost, 0, true, "bcdefg", 0, Outcome::kBell, 250},
      {"a group of 16", "", 0, false, "0123456789abcdef", 0, Outcome::kChanged, 16},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LineEditor editor = editorWith(c.line, c.position, c.insert);
    const std::string before = editor.line();
    const Outcome outcome =
        c.group.empty() ? editor.pressKey(c.key) : editor.typeCharacters(c.group);
    EXPECT_STREQ(nameOf(outcome), nameOf(c.expectedOutcome));
    EXPECT_EQ(editor.line().size(), c.expectedLength);
    // A refusal must leave no trace: neither part of the group nor a moved position.
    if (outcome == Outcome::kBell) {
      EXPECT_EQ(editor.line(), before);
      EXPECT_EQ(editor.position(), c.position);
    }
  }
}

// Both editors start alike in insert mode, one taking the characters as a group, the other as four
// key presses.
TEST(LineEditorTest, GroupsEnterLikeTheirCharactersOneByOne) {
  LineEditor grouped = editorWith("abcdef", 2, true);
  LineEditor single = editorWith("abcdef", 2, true);
  EXPECT_EQ(grouped.typeCharacters("xy\x01z"), Outcome::kChanged);
  // The std::string holds just the four characters; looping over the bare literal would also press
  // its terminating zero byte.
  for (const char c : std::string("xy\x01z")) {
    static_cast<void>(single.pressKey(static_cast<unsigned char>(c)));
  }
  EXPECT_EQ(grouped.line(), single.line());
  // Comparing the two editors alone would pass if both went wrong in the same way, so the expected
  // text is spelled out too.
  EXPECT_EQ(grouped.line(), "abxy\x01zcdef");
  EXPECT_EQ(grouped.position(), single.position());
}

// Unlike a group, which is refused whole, a paste that is too long enters its leading part.
TEST(LineEditorTest, APasteEntersWhatFitsInOrder) {
  struct Case {
    const char* name;
    std::string line;
    std::size_t position;
    bool insert;
    std::string text;
    std::size_t expectedEntered;
    std::string expectedLine;
    std::size_t expectedPosition;
  };
  const std::string full(255, 'a');
  // Inserting at the front of 250 bytes leaves room for 5, so "01234" goes in and the position
  // ends at 5. Overwriting a full line from 250 also takes 5: they replace the last five bytes,
  // and a sixth would make 256.
  const Case cases[] = {
      {"all of it", "ab", 1, false, "xyz", 3, "axyz", 4},
      {"inserted", "ab", 1, true, "xyz", 3, "axyzb", 4},
      {"up to the limit, inserting", std::string(250, 'a'), 0, true, "0123456789", 5,
       "01234" + std::string(250, 'a'), 5},
      {"overwriting a full line takes no room", full, 250, false, "0123456789", 5,
       std::string(250, 'a') + "01234", 255},
      {"nothing fits", full, 255, false, "x", 0, full, 255},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LineEditor editor = editorWith(c.line, c.position, c.insert);
    EXPECT_EQ(editor.enterAsManyAs(c.text), c.expectedEntered);
    EXPECT_EQ(editor.line(), c.expectedLine);
    EXPECT_EQ(editor.position(), c.expectedPosition);
  }
}

}  // namespace
}  // namespace quavrix
