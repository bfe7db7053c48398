/*
 * Runs KeySource against a MemoryTerminal that plays back a script of typed bytes, resizes, stops
 * and hang-ups. Events are turned into text and compared as whole sequences; where it matters how
 * far the source read, the bytes left unread are checked too. The split of the script into calls
 * counts: keys of one typeKeys() call wait together and can form a group, while those of the next
 * call do not join it. Standard input is tested through the same next(), after
 * readKeyboard(false).
 */
#include "console/key_source.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/key.h"
#include "testing/memory_terminal.h"

namespace quavrix {
namespace {

// An event as text, so that a whole sequence of them compares at once.
std::string describe(const InputEvent& event) {
  switch (event.kind) {
    case InputEvent::Kind::kKey:
      return "key " + std::to_string(event.key);
    case InputEvent::Kind::kTypedAhead:
      return "group " + std::string(event.characters);
    case InputEvent::Kind::kPaste:
      // "paste" marks the first piece of a paste and "more" a later one, so a test sees where a
      // paste was cut.
      return std::string(event.pasteBegins ? "paste " : "more ") + std::string(event.characters) +
             (event.pasteLacked ? " (lacked)" : "");
    case InputEvent::Kind::kResize:
      return "resize " + std::to_string(event.size.columns) + "x" + std::to_string(event.size.rows);
    case InputEvent::Kind::kContinue:
      return "continue";
    case InputEvent::Kind::kEnd:
      return "end";
  }
  return "?";
}

// Returns the next `count` events of `source`.
std::vector<std::string> nextEvents(KeySource& source, int count) {
  std::vector<std::string> events;
  // Each event becomes text before the next call, because groups and pieces of a paste are built
  // in one array of the source that later calls fill again.
  for (int i = 0; i < count; ++i) events.push_back(describe(source.next()));
  return events;
}

MemoryTerminal keyboard() {
  return MemoryTerminal(MemoryTerminal::Setup{});
}

using Events = std::vector<std::string>;

TEST(KeySourceTest, ReadsNoFurtherThanTheEnterThatEndsTheReply) {
  MemoryTerminal terminal = keyboard();
  terminal.typeKeys("song\recho hi\r");
  KeySource source(terminal);
  // The Enter is read while the group is gathered, since only a key that is no character ends it;
  // it is held and becomes the second event, and nothing behind it is read.
  EXPECT_EQ(nextEvents(source, 2), (Events{"group song", "key 13"}));
  EXPECT_EQ(terminal.unreadKeys(), "echo hi\r");
}

TEST(KeySourceTest, CharactersWaitingTogetherFormGroupsOfUpTo16) {
  MemoryTerminal terminal = keyboard();
  terminal.typeKeys("abcdefghijklmnopqrst");
  terminal.typeKeys("u");
  terminal.typeKeys("v");
  terminal.typeKeys("ab\x1b[Dc\xc3\xa9\x01\r");
  terminal.hangUp();
  KeySource source(terminal);
  // The 20 letters split into 16 and 4. The left arrow ends "ab" and comes as a key of its own,
  // while byte 1 is a character and stays in the group, as does the two-byte sequence that decodes
  // to 0x82.
  EXPECT_EQ(nextEvents(source, 9),
            (Events{"group abcdefghijklmnop", "group qrst", "key 117", "key 118", "group ab",
                    "key " + std::to_string(kKeyLeft), "group c\x82\x01", "key 13", "end"}));
}

TEST(KeySourceTest, APasteComesInPiecesWithoutItsControlBytes) {
  MemoryTerminal terminal = keyboard();
  const std::string text(300, 'p');
  terminal.typeKeys("\x1b[200~so\rng\x03\x1b[A" + text + "\xe2\x82\xac\x1b[201~\rnext");
  KeySource source(terminal);
  // Without control bytes the paste begins with the six characters "song[A", so 250 of the 300
  // letters fill the first piece of 256. The other 50 come in the second, which also reports the
  // character that code page 437 lacks.
  EXPECT_EQ(nextEvents(source, 3), (Events{"paste song[A" + text.substr(0, 250),
                                           "more " + text.substr(250) + " (lacked)", "key 13"}));
  EXPECT_EQ(terminal.unreadKeys(), "next");
}

TEST(KeySourceTest, ResizesAndContinuesComeBetweenKeys) {
  MemoryTerminal terminal = keyboard();
  terminal.typeKeys("a");
  // Resizes and stops are steps of the script that take effect after the keys before them, so the
  // source still starts with the old size.
  terminal.resizeTo({40, 10});
  terminal.typeKeys("b");
  terminal.resizeTo({30, 8}, false);  // found only at the next key
  terminal.typeKeys("c");
  terminal.stopAndContinue();
  terminal.typeKeys("d");
  // The window resized while the program was stopped: both come, the
  // continue too, which takes the terminal again.
  terminal.stopAndContinue(TerminalSize{50, 9});
  terminal.typeKeys("\r");
  KeySource source(terminal);
  EXPECT_EQ(nextEvents(source, 10),
            (Events{"key 97", "resize 40x10", "key 98", "resize 30x8", "key 99", "continue",
                    "key 100", "resize 50x9", "continue", "key 13"}));
}

TEST(KeySourceTest, TheKeyPromptTakesOneWholeKey) {
  MemoryTerminal terminal = keyboard();
  terminal.typeKeys("\x1b[Axy");
  terminal.typeKeys("\x1b");
  terminal.typeKeys("z");
  KeySource source(terminal);
  EXPECT_EQ(describe(source.nextKey()), "key " + std::to_string(kKeyUp));
  // Only x is taken although y waits behind it: nextKey() does not gather groups.
  EXPECT_EQ(describe(source.nextKey()), "key 120");
  EXPECT_EQ(terminal.unreadKeys(), "y\x1bz");
  source.discard();
  EXPECT_EQ(terminal.unreadKeys(), "");
  terminal.typeKeys("\x1b");
  terminal.typeKeys("z");
  // A lone ESC is Esc once nothing follows within the wait.
  EXPECT_EQ(describe(source.nextKey()), "key 27");
  EXPECT_EQ(terminal.unreadKeys(), "z");
}

TEST(KeySourceTest, StandardInputDecodesUtf8AndTakesOtherBytesAsTheyAre) {
  MemoryTerminal terminal(MemoryTerminal::Setup{.inputIsTerminal = false});
  terminal.setInput("a\xc3\xa9\x82\xe2\x82\xac\xc3x\xe2\x8c\x82\x1b[A\rafter");
  KeySource source(terminal);
  source.readKeyboard(false);
  // 0xc3 needs a second byte, and x shows that none follows: 195 is given alone and x stays held
  // for the next event. The lone 0x82 is taken as it is, which gives the same key 130 as the
  // sequence before it.
  EXPECT_EQ(nextEvents(source, 11),
            (Events{"key 97", "key 130", "key 130", "key " + std::to_string(kKeyOther), "key 195",
                    "key 120", "key 127", "key 27", "key 91", "key 65", "key 13"}));
  EXPECT_EQ(terminal.unreadInput(), "after");
}

TEST(KeySourceTest, TheEndOfTheInput) {
  MemoryTerminal terminal(MemoryTerminal::Setup{.inputIsTerminal = false});
  terminal.setInput("a\xe2\x82");
  terminal.resizeDuringInput({50, 20});
  KeySource source(terminal);
  source.readKeyboard(false);
  // The input ends inside a three-byte sequence. Its two bytes then come one by one as 226 and
  // 130, and the end is told only when none is held.
  EXPECT_EQ(nextEvents(source, 5), (Events{"key 97", "resize 50x20", "key 226", "key 130", "end"}));

  MemoryTerminal gone = keyboard();
  gone.typeKeys("x");
  gone.hangUp();
  KeySource keys(gone);
  EXPECT_EQ(nextEvents(keys, 2), (Events{"key 120", "end"}));
}

TEST(KeySourceTest, WaitingForKeysNeverTypedFailsTheTest) {
  MemoryTerminal terminal = keyboard();
  KeySource source(terminal);
  // With an empty script the terminal throws where a real one would wait, so a test that expects
  // too many events fails instead of hanging.
  EXPECT_THROW(source.next(), MemoryTerminal::NoMoreKeys);
}

// The answers of the start, of every kind and in pieces a moment apart,
// are kept in order up to the device attributes; keys typed between them
// stay keys, and reports after the attributes are no keys and are not kept.
TEST(KeySourceTest, AnswersOfEveryKindAreKeptUntilTheDeviceAttributes) {
  const std::vector<std::string> answers = {"\x1bP1$r2 q\x1b\\", "\x1bP1$r1;25r\x1b\\",
                                            "\x1b[>4;2m", "\x1b[?25;2$y",
                                            "\x1b]11;rgb:0000/0000/0000\a"};
  std::string all;
  for (const std::string& answer : answers) all += answer;
  MemoryTerminal terminal = keyboard();
  // Pieces of 9 bytes cut through the answers: the first is 10 bytes long, so its closing ESC and
  // backslash arrive apart.
  for (std::size_t at = 0; at < all.size(); at += 9) terminal.typeKeysSoon(all.substr(at, 9));
  terminal.typeKeysSoon("s");
  terminal.typeKeysSoon("\x1b[?64;1;2;6;9;15;16;17;18;21;22;28c\x1b[>4;1m");
  terminal.typeKeys("ong\r");
  KeySource source(terminal);
  source.awaitAnswers(500);
  // Must hold before the loop, which reads an answer for each expected one.
  ASSERT_EQ(source.answerCount(), answers.size());
  for (std::size_t i = 0; i < answers.size(); ++i) EXPECT_EQ(source.answer(i), answers[i]);
  // The s was set aside while answers were awaited. The report behind the attributes is no key, so
  // it ends the group at s and "ong" forms the next one.
  EXPECT_EQ(nextEvents(source, 3), (Events{"key 115", "group ong", "key 13"}));
  EXPECT_EQ(source.answerCount(), answers.size());
}

}  // namespace
}  // namespace quavrix
