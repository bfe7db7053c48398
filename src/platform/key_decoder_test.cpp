#include "platform/key_decoder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quavrix {
namespace {

using Keys = std::vector<Key>;

Key k(char c) {
  return static_cast<Key>(static_cast<unsigned char>(c));
}
Key k(int byte) {
  return static_cast<Key>(byte);
}

// Takes every complete key, checking on the way that what stays held is a
// waiting sequence of bounded size.
void drain(KeyDecoder& decoder, Keys& keys) {
  while (const std::optional<Key> key = decoder.next()) keys.push_back(*key);
  EXPECT_LT(decoder.heldBytes(), KeyDecoder::kMaxSequenceBytes);
  EXPECT_EQ(decoder.waiting(), decoder.heldBytes() > 0);
}

// Returns the keys of `input` read in pieces of `piece` bytes, the last
// sequence ended by expire().
Keys decodeInPieces(std::string_view input, std::size_t piece) {
  KeyDecoder decoder;
  Keys keys;
  for (std::size_t at = 0; at < input.size(); at += piece) {
    decoder.feed(input.substr(at, piece));
    drain(decoder, keys);
  }
  decoder.expire();
  drain(decoder, keys);
  EXPECT_FALSE(decoder.waiting());
  EXPECT_EQ(decoder.heldBytes(), 0u);
  return keys;
}

struct Case {
  const char* name;
  std::string input;
  Keys keys;  // after the input and expire()
};

std::string repeated(std::size_t count, char c) {
  return std::string(count, c);
}

const std::vector<Case>& cases() {
  static const std::vector<Case> all = {
      // Plain bytes and the control bytes.
      {"printable ASCII", "aZ ~0", {k('a'), k('Z'), k(' '), k('~'), k('0')}},
      {"Enter is CR", "\r", {kKeyEnter}},
      {"line feed passes through", "\n", {k(10)}},
      {"Backspace as DEL", "\x7f", {kKeyBackspace}},
      {"Backspace as BS", "\b", {kKeyBackspace}},
      {"Tab", "\t", {kKeyTab}},
      {"Ctrl+letters", "\x01\x02\x03\x05\x1a", {k(1), k(2), kKeyBreak, k(5), k(26)}},
      {"NUL", std::string(1, '\0'), {k(0)}},
      {"control bytes 28 to 31", "\x1c\x1d\x1e\x1f", {k(28), k(29), k(30), k(31)}},
      // Cursor keys, both cursor modes.
      {"arrows CSI", "\x1b[A\x1b[B\x1b[C\x1b[D", {kKeyUp, kKeyDown, kKeyRight, kKeyLeft}},
      {"arrows SS3", "\x1bOA\x1bOB\x1bOC\x1bOD", {kKeyUp, kKeyDown, kKeyRight, kKeyLeft}},
      {"Home, all forms", "\x1b[H\x1b[1~\x1b[7~\x1bOH", {kKeyHome, kKeyHome, kKeyHome, kKeyHome}},
      {"End, all forms", "\x1b[F\x1b[4~\x1b[8~\x1bOF", {kKeyEnd, kKeyEnd, kKeyEnd, kKeyEnd}},
      {"Ins Del PgUp PgDn",
       "\x1b[2~\x1b[3~\x1b[5~\x1b[6~",
       {kKeyInsert, kKeyDelete, kKeyPageUp, kKeyPageDown}},
      {"modifier 1 is none", "\x1b[1;1A\x1b[3;1~\x1b[;C", {kKeyUp, kKeyDelete, kKeyRight}},
      // Ctrl forms.
      {"Ctrl+Right xterm, rxvt, older xterm",
       "\x1b[1;5C\x1bOc\x1b[5C\x1bO5C",
       {kKeyCtrlRight, kKeyCtrlRight, kKeyCtrlRight, kKeyCtrlRight}},
      {"Ctrl+Left xterm, rxvt", "\x1b[1;5D\x1bOd", {kKeyCtrlLeft, kKeyCtrlLeft}},
      {"Ctrl+Home xterm, rxvt", "\x1b[1;5H\x1b[7^", {kKeyCtrlHome, kKeyCtrlHome}},
      {"Ctrl+End xterm, rxvt", "\x1b[1;5F\x1b[8^", {kKeyCtrlEnd, kKeyCtrlEnd}},
      // Function keys.
      {"F1 to F4 SS3", "\x1bOP\x1bOQ\x1bOR\x1bOS", {kKeyF1, kKeyF2, kKeyF3, kKeyF4}},
      {"F1 to F5 Linux console",
       "\x1b[[A\x1b[[B\x1b[[C\x1b[[D\x1b[[E",
       {kKeyF1, kKeyF2, kKeyF3, kKeyF4, kKeyF5}},
      {"F1 to F4 VT220", "\x1b[11~\x1b[12~\x1b[13~\x1b[14~", {kKeyF1, kKeyF2, kKeyF3, kKeyF4}},
      {"F5 to F12",
       "\x1b[15~\x1b[17~\x1b[18~\x1b[19~\x1b[20~\x1b[21~\x1b[23~\x1b[24~",
       {kKeyF5, kKeyF6, kKeyF7, kKeyF8, kKeyF9, kKeyF10, kKeyF11, kKeyF12}},
      // Modified and unknown keys: one refused key each, nothing left over.
      {"Shift+F5", "\x1b[15;2~x", {kKeyOther, k('x')}},
      {"Ctrl+Up", "\x1b[1;5A", {kKeyOther}},
      {"Shift+Right", "\x1b[1;2C", {kKeyOther}},
      {"Alt+Left", "\x1b[1;3D", {kKeyOther}},
      {"Ctrl+Del", "\x1b[3;5~", {kKeyOther}},
      {"Ctrl+PgUp", "\x1b[5;5~", {kKeyOther}},
      {"Shift+F1 xterm", "\x1b[1;2P", {kKeyOther}},
      {"Ctrl+F1 older konsole", "\x1bO5P", {kKeyOther}},
      {"Shift+Tab", "\x1b[Z", {kKeyOther}},
      {"rxvt Ctrl+Up", "\x1bOa", {kKeyOther}},
      {"rxvt Shift+Up", "\x1b[a", {kKeyOther}},
      {"rxvt Shift+Home ends at $", "\x1b[7$x", {kKeyOther, k('x')}},
      {"rxvt Ctrl+Shift+Home", "\x1b[7@", {kKeyOther}},
      {"rxvt Ctrl+Del", "\x1b[3^", {kKeyOther}},
      {"keypad 5", "\x1b[E\x1b[G\x1bOu", {kKeyOther, kKeyOther, kKeyOther}},
      {"keypad Enter, application mode", "\x1bOM", {kKeyEnter}},
      {"Shift with keypad Enter", "\x1bO2M\x1b[1;2M", {kKeyOther, kKeyOther}},
      {"CSI M is no Enter", "\x1b[Mx", {kKeyOther, k('x')}},
      {"tilde code without a key", "\x1b[16~\x1b[99~\x1b[0~", {kKeyOther, kKeyOther, kKeyOther}},
      {"Ctrl+Enter, modifyOtherKeys and CSI u",
       "\x1b[27;5;13~\x1b[13;5u",
       {kKeyCtrlEnter, kKeyCtrlEnter}},
      {"other modified keys",
       "\x1b[27;2;13~\x1b[27;5;9~\x1b[13;2u\x1b[97;5u\x1b[1;2;3A",
       {kKeyOther, kKeyOther, kKeyOther, kKeyOther, kKeyOther}},
      // Bracketed paste.
      {"paste marks", "\x1b[200~a\x1b[201~", {kKeyPasteBegin, k('a'), kKeyPasteEnd}},
      {"a paste keeps control bytes and sequences out",
       "\x1b[200~a\rb\x03\x1b[Ac\x7f\x1b\x1b[201~\r",
       {kKeyPasteBegin, k('a'), k('b'), k('['), k('A'), k('c'), kKeyPasteEnd, kKeyEnter}},
      {"a paste decodes UTF-8 as typed text",
       "\x1b[200~\xc3\xa9\xe2\x82\xac\xc3x\x1b[201~",
       {kKeyPasteBegin, k(130), kKeyOther, kKeyOther, k('x'), kKeyPasteEnd}},
      {"a paste's own start mark is text",
       "\x1b[200~\x1b[200~\x1b[201~",
       {kKeyPasteBegin, k('['), k('2'), k('0'), k('0'), k('~'), kKeyPasteEnd}},
      {"a paste whose end mark is cut off",
       "\x1b[200~ab\x1b[20",
       {kKeyPasteBegin, k('a'), k('b'), k('['), k('2'), k('0')}},
      {"an end mark without a paste", "\x1b[201~x", {kKeyPasteEnd, k('x')}},
      {"a private marker makes an answer, no key",
       "\x1b[?1Ax\x1b[>1;2m",
       {kKeyReport, k('x'), kKeyReport}},
      {"unknown sequence swallowed whole", "\x1b[99;9Zx", {kKeyOther, k('x')}},
      {"sequence with intermediate bytes", "\x1b[1 q\x1b[!p", {kKeyOther, kKeyOther}},
      {"Linux console prefix with another letter", "\x1b[[Zx", {kKeyOther, k('x')}},
      {"ESC with intermediates", "\x1b(Bx\x1b#8", {kKeyOther, k('x'), kKeyOther}},
      // Alt.
      {"Alt+letter", "\x1bxy", {kKeyOther, k('y')}},
      {"Alt+Enter", "\x1b\r", {kKeyOther}},
      {"Alt+Backspace", "\x1b\x7f", {kKeyOther}},
      {"Alt+P is no string sequence", "\x1bPx", {kKeyOther, k('x')}},
      {"Alt+UTF-8 character", "\x1b\xc3\xa9x", {kKeyOther, k('x')}},
      {"Alt+malformed UTF-8", "\x1b\xc3x", {kKeyOther, k('x')}},
      {"Alt+Esc", "\x1b\x1b", {kKeyOther}},
      {"Alt+Up", "\x1b\x1b[Ax", {kKeyOther, k('x')}},
      {"Alt+Esc then Esc", "\x1b\x1b\x1b", {kKeyOther, kKeyEscape}},
      {"Alt+Esc then letter", "\x1b\x1bx", {kKeyOther, k('x')}},
      // Ended by expire().
      {"lone ESC", "\x1b", {kKeyEscape}},
      {"ESC [ alone", "\x1b[", {kKeyOther}},
      {"ESC O alone", "\x1bO", {kKeyOther}},
      {"CSI cut short", "\x1b[1;5", {kKeyOther}},
      {"Linux prefix cut short", "\x1b[[", {kKeyOther}},
      {"ESC intermediate cut short", "\x1b(", {kKeyOther}},
      // A byte that cannot continue a sequence starts the next key.
      {"CR in CSI", "\x1b[1\r", {kKeyOther, kKeyEnter}},
      {"ESC in CSI", "\x1b[\x1b[A", {kKeyOther, kKeyUp}},
      {"DEL in SS3", "\x1bO\x7f", {kKeyOther, kKeyBackspace}},
      {"UTF-8 in CSI", "\x1b[1\xc3\xa9", {kKeyOther, k(130)}},
      {"CR after Linux prefix", "\x1b[[\r", {kKeyOther, kKeyEnter}},
      {"CR after ESC intermediate", "\x1b \r", {kKeyOther, kKeyEnter}},
      // Length guard: past kMaxSequenceBytes a sequence is still one key.
      {"sequence as long as the bound decodes",
       "\x1b[" + repeated(KeyDecoder::kMaxSequenceBytes - 6, '0') + "1;5C",
       {kKeyCtrlRight}},
      {"sequence longer than the bound is refused",
       "\x1b[" + repeated(KeyDecoder::kMaxSequenceBytes - 5, '0') + "1;5C",
       {kKeyOther}},
      {"long CSI swallowed whole", "\x1b[" + repeated(1000, '1') + "~x", {kKeyOther, k('x')}},
      {"long CSI ending at [ just past the bound",
       "\x1b[" + repeated(KeyDecoder::kMaxSequenceBytes - 2, ';') + "[Ax",
       {kKeyOther, k('A'), k('x')}},
      {"long CSI cut by CR", "\x1b[" + repeated(100, '1') + "\r", {kKeyOther, kKeyEnter}},
      {"long SS3 swallowed whole", "\x1bO" + repeated(170, '2') + "Px", {kKeyOther, k('x')}},
      {"long ESC intermediates", "\x1b" + repeated(150, ' ') + "Fx", {kKeyOther, k('x')}},
      {"long Alt+CSI", "\x1b\x1b[" + repeated(150, '1') + "~x", {kKeyOther, k('x')}},
      {"long CSI ended by expire", "\x1b[" + repeated(150, '1'), {kKeyOther}},
      {"long answer is one answer", "\x1b[?" + repeated(300, '1') + "cx", {kKeyReport, k('x')}},
      // UTF-8 text.
      {"e acute", "\xc3\xa9", {k(130)}},
      {"u umlaut", "\xc3\xbc", {k(129)}},
      {"light shade", "\xe2\x96\x91", {k(176)}},
      {"sharp s, pi, square", "\xc3\x9f\xcf\x80\xe2\x96\xa0", {k(225), k(227), k(254)}},
      {"no-break space", "\xc2\xa0", {k(255)}},
      {"house", "\xe2\x8c\x82", {k(127)}},
      {"euro sign has no byte", "\xe2\x82\xac", {kKeyOther}},
      {"smiley does not act as Ctrl+A", "\xe2\x98\xba", {kKeyOther}},
      {"four-byte character", "\xf0\x9f\x98\x80", {kKeyOther}},
      {"encoded C1 control", "\xc2\x9b", {kKeyOther}},
      // Malformed UTF-8.
      {"stray continuation bytes",
       "\x80\xbf"
       "a",
       {kKeyOther, kKeyOther, k('a')}},
      {"lead cut short by ASCII",
       "\xc3"
       "a",
       {kKeyOther, k('a')}},
      {"three-byte lead cut short", "\xe2\x82z", {kKeyOther, k('z')}},
      {"lead cut short by lead", "\xc3\xc3\xa9", {kKeyOther, k(130)}},
      {"lead cut short by ESC", "\xc3\x1b[A", {kKeyOther, kKeyUp}},
      {"overlong two bytes", "\xc0\xaf", {kKeyOther}},
      {"overlong three bytes", "\xe0\x80\xaf", {kKeyOther}},
      {"overlong four bytes", "\xf0\x80\x80\xaf", {kKeyOther}},
      {"surrogate", "\xed\xa0\x80", {kKeyOther}},
      {"past U+10FFFF", "\xf4\x90\x80\x80", {kKeyOther}},
      {"bytes F8 to FF", "\xf8\xff", {kKeyOther, kKeyOther}},
      {"character cut short at the end", "\xe2\x82", {kKeyOther}},
  };
  return all;
}

TEST(KeyDecoderTest, SequencesInOneRead) {
  for (const Case& c : cases()) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(decodeInPieces(c.input, c.input.size()), c.keys);
  }
}

TEST(KeyDecoderTest, SequencesOneByteAtATime) {
  for (const Case& c : cases()) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(decodeInPieces(c.input, 1), c.keys);
  }
}

TEST(KeyDecoderTest, SequencesInThreeByteReads) {
  for (const Case& c : cases()) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(decodeInPieces(c.input, 3), c.keys);
  }
}

TEST(KeyDecoderTest, LoneEscapeWaitsUntilExpired) {
  KeyDecoder decoder;
  decoder.feed("\x1b");
  EXPECT_EQ(decoder.next(), std::nullopt);
  EXPECT_TRUE(decoder.waiting());
  decoder.expire();
  EXPECT_FALSE(decoder.waiting());
  EXPECT_EQ(decoder.next(), kKeyEscape);
  EXPECT_EQ(decoder.next(), std::nullopt);
  EXPECT_FALSE(decoder.waiting());
}

TEST(KeyDecoderTest, SequenceGoesOnInALaterReadBeforeExpiry) {
  KeyDecoder decoder;
  decoder.feed("\x1b");
  EXPECT_EQ(decoder.next(), std::nullopt);
  decoder.feed("[");
  EXPECT_EQ(decoder.next(), std::nullopt);
  EXPECT_TRUE(decoder.waiting());
  decoder.feed("A");
  EXPECT_EQ(decoder.next(), kKeyUp);
  EXPECT_FALSE(decoder.waiting());
}

TEST(KeyDecoderTest, BytesAfterExpiryStartNewKeys) {
  KeyDecoder decoder;
  decoder.feed("\x1b");
  decoder.expire();
  decoder.feed("[A");
  Keys keys;
  drain(decoder, keys);
  EXPECT_EQ(keys, (Keys{kKeyEscape, k('['), k('A')}));
}

TEST(KeyDecoderTest, ExpiryKeepsTheOrderOfKeysNotYetTaken) {
  KeyDecoder decoder;
  decoder.feed("a\x1b[Bb\x1b");
  decoder.expire();
  decoder.feed("c");
  Keys keys;
  drain(decoder, keys);
  EXPECT_EQ(keys, (Keys{k('a'), kKeyDown, k('b'), kKeyEscape, k('c')}));
}

TEST(KeyDecoderTest, ExpiryWithNothingHeldDoesNothing) {
  KeyDecoder decoder;
  decoder.expire();
  EXPECT_EQ(decoder.next(), std::nullopt);
  decoder.feed("x");
  EXPECT_EQ(decoder.next(), k('x'));
  decoder.expire();
  EXPECT_EQ(decoder.next(), std::nullopt);
}

TEST(KeyDecoderTest, PartialCharacterWaits) {
  KeyDecoder decoder;
  decoder.feed("\xe2\x96");
  EXPECT_EQ(decoder.next(), std::nullopt);
  EXPECT_TRUE(decoder.waiting());
  decoder.feed("\x91");
  EXPECT_EQ(decoder.next(), k(176));
  EXPECT_FALSE(decoder.waiting());
}

TEST(KeyDecoderTest, EndlessSequenceHoldsBoundedBytes) {
  KeyDecoder decoder;
  decoder.feed("\x1b[");
  for (int i = 0; i < 1000; ++i) {
    decoder.feed("1;1;1;1;1;");
    ASSERT_EQ(decoder.next(), std::nullopt);
    ASSERT_TRUE(decoder.waiting());
    ASSERT_LT(decoder.heldBytes(), KeyDecoder::kMaxSequenceBytes);
  }
  decoder.feed("~\r");
  EXPECT_EQ(decoder.next(), kKeyOther);
  EXPECT_EQ(decoder.next(), kKeyEnter);
  EXPECT_EQ(decoder.next(), std::nullopt);
  EXPECT_EQ(decoder.heldBytes(), 0u);
}

// The terminal's answers are no keys, however long: control sequences with
// a private marker always, control strings while answers are awaited.
TEST(KeyDecoderTest, TheTerminalsAnswersAreReports) {
  const std::string kXtermAttributes = "\x1b[?64;1;2;6;9;15;16;17;18;21;22;28c";
  std::string kBoundAttributes = "\x1b[?";
  while (kBoundAttributes.size() < KeyDecoder::kMaxSequenceBytes - 3) kBoundAttributes += "1;";
  kBoundAttributes += "1c";
  struct AnswerCase {
    const char* name;
    bool awaited;
    std::string input;
    Keys keys;
    std::string lastReport;
  };
  const AnswerCase cases[] = {
      {"a DECRQSS answer",
       true,
       "a\x1bP1$r2 q\x1b\\b",
       {k('a'), kKeyReport, k('b')},
       "\x1bP1$r2 q\x1b\\"},
      {"the device attributes", false, "\x1b[?62;22cx", {kKeyReport, k('x')}, "\x1b[?62;22c"},
      {"xterm's device attributes, 35 bytes",
       true,
       kXtermAttributes + "x",
       {kKeyReport, k('x')},
       kXtermAttributes},
      {"device attributes as long as the bound",
       true,
       kBoundAttributes,
       {kKeyReport},
       kBoundAttributes},
      {"device attributes past the bound: only the kind is kept",
       true,
       "\x1b[?" + repeated(500, '1') + "c\r",
       {kKeyReport, kKeyEnter},
       "\x1b[?c"},
      {"the modifyOtherKeys level", false, "\x1b[>4;2mx", {kKeyReport, k('x')}, "\x1b[>4;2m"},
      {"a DECRQM answer is no rxvt Shift key",
       false,
       "\x1b[?25;2$yx",
       {kKeyReport, k('x')},
       "\x1b[?25;2$y"},
      {"an OSC answer ended by BEL",
       true,
       "\x1b]11;rgb:0000/0000/0000\ax",
       {kKeyReport, k('x')},
       "\x1b]11;rgb:0000/0000/0000\a"},
      {"an APC answer", true, "\x1b_Gi=1;OK\x1b\\", {kKeyReport}, "\x1b_Gi=1;OK\x1b\\"},
      {"a string past the bound",
       true,
       "\x1bP" + repeated(300, 'q') + "\x1b\\x",
       {kKeyReport, k('x')},
       "\x1bP\x1b\\"},
      {"a string past the bound cut short by Enter",
       true,
       "\x1bP" + repeated(300, 'q') + "\r",
       {kKeyOther, kKeyEnter},
       ""},
      {"a string cut short by Enter", true, "\x1bP1$r\r", {kKeyOther, kKeyEnter}, ""},
      {"a string cut short by another ESC", true, "\x1bP1\x1b[A", {kKeyOther, kKeyUp}, ""},
      {"Alt+P while no answer is awaited",
       false,
       "\x1bP1$r2 q\x1b\\",
       {kKeyOther, k('1'), k('$'), k('r'), k('2'), k(' '), k('q'), kKeyOther},
       ""},
  };
  for (const AnswerCase& c : cases) {
    SCOPED_TRACE(c.name);
    for (const std::size_t piece : {c.input.size(), std::size_t{1}}) {
      KeyDecoder decoder;
      decoder.awaitAnswers(c.awaited);
      Keys keys;
      std::string lastReport;
      for (std::size_t at = 0; at < c.input.size(); at += piece) {
        decoder.feed(std::string_view(c.input).substr(at, piece));
        while (const std::optional<Key> key = decoder.next()) {
          keys.push_back(*key);
          if (*key == kKeyReport) lastReport = decoder.report();
        }
      }
      decoder.expire();
      while (const std::optional<Key> key = decoder.next()) keys.push_back(*key);
      EXPECT_EQ(keys, c.keys) << "in pieces of " << piece;
      EXPECT_EQ(lastReport, c.lastReport);
    }
  }
}

}  // namespace
}  // namespace quavrix
