/*
 * Checks that KeyDecoder turns terminal bytes into the same keys however the reads happen to split
 * them. One shared table of inputs and expected keys runs through decodeInPieces() three times,
 * with reads of the whole input, one byte and three bytes. Tests that drive the decoder by hand
 * cover what the table can't show: when a key is ready, when the decoder waits, and what expire()
 * ends. Two larger tests compare it with the terminfo entries of common terminals and with the
 * answers a terminal sends to queries. The order of calls is feed(), then next() until it gives
 * nothing, then expire() and next() again for an unfinished end.
 */
#include "platform/key_decoder.h"

#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "testing/program_run.h"

namespace quavrix {
namespace {

using Keys = std::vector<Key>;

// The step through unsigned char keeps a byte above 127 from turning negative where char is
// signed. A character literal such as k('a') picks this overload.
Key k(char c) {
  return static_cast<Key>(static_cast<unsigned char>(c));
}
// For bytes written as numbers: k(130) picks this overload and so never passes through char, which
// may end at 127. Expected bytes above 127 are code page 437 positions, so e acute is 130 and the
// light shade is 176.
Key k(int byte) {
  return static_cast<Key>(byte);
}

// Takes every complete key, checking on the way that what stays held is a
// waiting sequence of bounded size.
void drain(KeyDecoder& decoder, Keys& keys) {
  while (const std::optional<Key> key = decoder.next()) keys.push_back(*key);
  // The bound is strict. next() has just said that no key is complete, so what is held is an
  // unfinished sequence, and one that has reached the limit must already have been cut down.
  EXPECT_LT(decoder.heldBytes(), KeyDecoder::kMaxSequenceBytes);
  // The two must agree both ways: a caller that sees waiting() relies on there being bytes for
  // expire() to end, and held bytes without waiting() would never be ended.
  EXPECT_EQ(decoder.waiting(), decoder.heldBytes() > 0);
}

// Returns the keys of `input` read in pieces of `piece` bytes, the last
// sequence ended by expire().
Keys decodeInPieces(std::string_view input, std::size_t piece) {
  // A new decoder for each input, so that an open paste or a half-read sequence of one case can't
  // leak into the next.
  KeyDecoder decoder;
  Keys keys;
  // `piece` must be above zero or the loop would not advance. Empty input with a piece of 0 is
  // fine, as the loop is not entered. substr() shortens the last piece: 8 bytes in threes go in as
  // 3, 3 and 2.
  for (std::size_t at = 0; at < input.size(); at += piece) {
    decoder.feed(input.substr(at, piece));
    // Draining after each piece makes the decoder stop and resume at every split. Feeding all
    // pieces first would only test one joined buffer.
    drain(decoder, keys);
  }
  // Turns an unfinished end into keys, such as a lone ESC into kKeyEscape. The second drain is
  // needed because expire() itself returns nothing; its keys come out through next().
  decoder.expire();
  drain(decoder, keys);
  // After expiry nothing may stay held, whatever the input was, or a later key would be read as
  // the rest of an old sequence.
  EXPECT_FALSE(decoder.waiting());
  EXPECT_EQ(decoder.heldBytes(), 0u);
  return keys;
}

// One row of the table. `input` is a std::string and not a character pointer because a row may
// hold a NUL byte, which would end a C string; `name` is only shown when the row fails.
struct Case {
  const char* name;
  std::string input;
  Keys keys;  // after the input and expire()
};

// Parentheses are needed here: braces would take the two arguments as a list of characters.
// Returning std::string also lets a literal stand before it with +.
std::string repeated(std::size_t count, char c) {
  return std::string(count, c);
}

// The table is built at the first call and then shared by the tests that walk it, which may only
// read it. Some literals are split in two, as in "\xc3" "a", because a hex escape takes every hex
// digit that follows and would swallow the letter.
const std::vector<Case>& cases() {
  // The number after the semicolon is 1 plus a sum of modifier bits: Shift 1, Alt 2, Ctrl 4, Caps
  // Lock 64, Num Lock 128. So 5 is Ctrl and 6 is Ctrl+Shift, while 197 is 1 + 4 + 64 + 128, which
  // counts as Ctrl because the locks are ignored. For the length guard, with a bound of 64, ESC [
  // with 58 zeros and "1;5C" is 2 + 58 + 4 = 64 bytes and still decodes; one more zero makes 65
  // and gives kKeyOther.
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
      {"Ctrl+Shift+Enter is Ctrl+Enter", "\x1b[27;6;13~\x1b[13;6u", {kKeyCtrlEnter, kKeyCtrlEnter}},
      {"Shift+Enter is Enter", "\x1b[27;2;13~\x1b[13;2u", {kKeyEnter, kKeyEnter}},
      {"key reports that give no PC key",
       "\x1b[27;5;9~\x1b[9;2u\x1b[27;5u\x1b[1;2;3A\x1b[u\x1b[10u\x1b[57427u\x1b[1;2;3u",
       {kKeyOther, kKeyOther, kKeyOther, kKeyOther, kKeyOther, kKeyOther, kKeyOther, kKeyOther}},
      // st outside keypad-transmit mode.
      {"st's Insert, Delete, Ctrl+End",
       "\x1b[4h\x1b[P\x1b[J",
       {kKeyInsert, kKeyDelete, kKeyCtrlEnd}},
      {"st's Shift and Ctrl forms of Home, End, Insert, Delete",
       "\x1b[2J\x1b[K\x1b[4l\x1b[L\x1b[M\x1b[2K",
       {kKeyOther, kKeyOther, kKeyOther, kKeyOther, kKeyOther, kKeyOther}},
      // With a private marker it is an answer, no key.
      {"other parameters of st's final bytes",
       "\x1b[4;1h\x1b[?4h\x1b[1;2P\x1b[1J",
       {kKeyOther, kKeyReport, kKeyOther, kKeyOther}},
      // Key reports, CSI u and xterm's CSI 27 ~.
      {"a report without a modifier is the key",
       "\x1b[120u\x1b[27;1;120~\x1b[13u",
       {k('x'), k('x'), kKeyEnter}},
      {"Shift with a character is that character",
       "\x1b[88;2u\x1b[120;2u\x1b[27;2;88~\x1b[33;2u\x1b[27;2;64~",
       {k('X'), k('X'), k('X'), k('!'), k('@')}},
      {"Caps Lock and Num Lock play no part",
       "\x1b[88;66u\x1b[120;129u\x1b[13;197u",
       {k('X'), k('x'), kKeyCtrlEnter}},
      {"Ctrl with a letter is its control byte",
       "\x1b[97;5u\x1b[99;5u\x1b[27;5;109~\x1b[77;6u\x1b[27;6;90~",
       {k(1), kKeyBreak, kKeyEnter, kKeyEnter, k(26)}},
      {"Ctrl with [ \\ ] ^ _ @",
       "\x1b[91;5u\x1b[92;5u\x1b[93;5u\x1b[94;5u\x1b[95;5u\x1b[64;5u",
       {kKeyEscape, k(28), k(29), k(30), k(31), k(0)}},
      {"Ctrl with a digit or a blank",
       "\x1b[50;5u\x1b[32;5u\x1b[27;5;49~",
       {kKeyOther, kKeyOther, kKeyOther}},
      {"Alt, Super, Hyper, Meta with anything",
       "\x1b[120;3u\x1b[88;4u\x1b[97;7u\x1b[13;3u\x1b[27;3u\x1b[120;9u\x1b[120;17u\x1b[120;"
       "33u\x1b[27;3;120~\x1b[27;7;13~",
       {kKeyOther, kKeyOther, kKeyOther, kKeyOther, kKeyOther, kKeyOther, kKeyOther, kKeyOther,
        kKeyOther, kKeyOther}},
      {"Esc, Tab and Backspace reported",
       "\x1b[27u\x1b[27;2u\x1b[9u\x1b[127u\x1b[127;5u\x1b[27;5;8~",
       {kKeyEscape, kKeyEscape, kKeyTab, kKeyBackspace, kKeyBackspace, kKeyBackspace}},
      {"characters beyond ASCII",
       "\x1b[233u\x1b[201;2u\x1b[8364u\x1b[1114112u",
       {k(130), k(144), kKeyOther, kKeyOther}},
      {"kitty's keypad",
       "\x1b[57399u\x1b[57408u\x1b[57409u\x1b[57413u\x1b[57414u\x1b[57414;5u\x1b[57416u",
       {k('0'), k('9'), k('.'), k('+'), kKeyEnter, kKeyCtrlEnter, k(',')}},
      {"kitty's keypad without Num Lock",
       "\x1b[57417u\x1b[57418;5u\x1b[57423u\x1b[57424;5u\x1b[57425u\x1b[57426u\x1b[57419;2u",
       {kKeyLeft, kKeyCtrlRight, kKeyHome, kKeyCtrlEnd, kKeyInsert, kKeyDelete, kKeyOther}},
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

// All bytes are there before the first next(), so one feed() must give up several keys in order,
// and a complete sequence must not swallow the text behind it.
TEST(KeyDecoderTest, SequencesInOneRead) {
  for (const Case& c : cases()) {
    // All rows fail at the same source line, so the trace is what tells which row it was.
    SCOPED_TRACE(c.name);
    EXPECT_EQ(decodeInPieces(c.input, c.input.size()), c.keys);
  }
}

// Stops the decoder after every byte, so each unfinished prefix must give no key yet. ESC [ 1 ; 5
// C takes six feeds, and only the last may bring kKeyCtrlRight; an early key would show up as an
// extra entry.
TEST(KeyDecoderTest, SequencesOneByteAtATime) {
  for (const Case& c : cases()) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(decodeInPieces(c.input, 1), c.keys);
  }
}

// Here one read can end a key and open the next. ESC [ 11 ~ ESC [ 12 ~ arrives as "ESC [ 1", "1 ~
// ESC", "[ 1 2" and "~", so the second read completes F1 and leaves an ESC waiting.
TEST(KeyDecoderTest, SequencesInThreeByteReads) {
  for (const Case& c : cases()) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(decodeInPieces(c.input, 3), c.keys);
  }
}

TEST(KeyDecoderTest, LoneEscapeWaitsUntilExpired) {
  KeyDecoder decoder;
  decoder.feed("\x1b");
  // ESC alone may be the Esc key or the start of a sequence, so no key may come until more bytes
  // or expire() settle it.
  EXPECT_EQ(decoder.next(), std::nullopt);
  EXPECT_TRUE(decoder.waiting());
  decoder.expire();
  // waiting() falls as soon as the sequence is ended, before the key is taken: it tells of bytes
  // still open, not of keys ready to fetch.
  EXPECT_FALSE(decoder.waiting());
  EXPECT_EQ(decoder.next(), kKeyEscape);
  // The expired ESC must come out once only.
  EXPECT_EQ(decoder.next(), std::nullopt);
  EXPECT_FALSE(decoder.waiting());
}

// Esc in kitty's disambiguated form is complete as it comes: no wait for
// more bytes, no expire().
TEST(KeyDecoderTest, EscapeAsAKeyReportNeedsNoWait) {
  KeyDecoder decoder;
  decoder.feed("\x1b[27u");
  EXPECT_EQ(decoder.next(), kKeyEscape);
  EXPECT_FALSE(decoder.waiting());
  // A key report seen earlier must not change how a bare ESC is read, since the same terminal may
  // still send sequences that begin with one.
  decoder.feed("\x1b");
  EXPECT_EQ(decoder.next(), std::nullopt);
  EXPECT_TRUE(decoder.waiting()) << "a lone ESC still waits";
}

TEST(KeyDecoderTest, SequenceGoesOnInALaterReadBeforeExpiry) {
  KeyDecoder decoder;
  decoder.feed("\x1b");
  // Asking for a key too early must leave the held ESC in place; only expire() may end it.
  // Otherwise the "[" and "A" that follow would come out as text.
  EXPECT_EQ(decoder.next(), std::nullopt);
  decoder.feed("[");
  EXPECT_EQ(decoder.next(), std::nullopt);
  EXPECT_TRUE(decoder.waiting());
  decoder.feed("A");
  EXPECT_EQ(decoder.next(), kKeyUp);
  EXPECT_FALSE(decoder.waiting());
}

// expire() settles the ESC for good, even though its key has not been fetched when more bytes
// arrive. Without that call the same three bytes would be kKeyUp; with it they are Esc and two
// typed characters.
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
  // Four keys go in and none is taken before expire(), which may end only the last ESC and must
  // leave the arrow before it whole. If the ESC stayed open, the later "c" would join it as Alt+c
  // and give kKeyOther.
  decoder.feed("a\x1b[Bb\x1b");
  decoder.expire();
  decoder.feed("c");
  Keys keys;
  drain(decoder, keys);
  EXPECT_EQ(keys, (Keys{k('a'), kKeyDown, k('b'), kKeyEscape, k('c')}));
}

// Expiry is tried both on a fresh decoder and after the last key was taken. It must make up no
// key, and the "x" between shows that it leaves no mark on bytes that come later.
TEST(KeyDecoderTest, ExpiryWithNothingHeldDoesNothing) {
  KeyDecoder decoder;
  decoder.expire();
  EXPECT_EQ(decoder.next(), std::nullopt);
  decoder.feed("x");
  EXPECT_EQ(decoder.next(), k('x'));
  decoder.expire();
  EXPECT_EQ(decoder.next(), std::nullopt);
}

// UTF-8 characters wait like sequences do. E2 96 are the first two of three bytes; with 91 they
// make U+2591, the light shade, which has the byte 176. Ended early, they would be a refused key
// and a stray 91.
TEST(KeyDecoderTest, PartialCharacterWaits) {
  KeyDecoder decoder;
  decoder.feed("\xe2\x96");
  EXPECT_EQ(decoder.next(), std::nullopt);
  EXPECT_TRUE(decoder.waiting());
  decoder.feed("\x91");
  EXPECT_EQ(decoder.next(), k(176));
  EXPECT_FALSE(decoder.waiting());
}

// A sequence that never ends must not make the buffer grow, yet must still be known as one
// sequence. The decoder therefore has to drop bytes while it goes on waiting for the final one.
TEST(KeyDecoderTest, EndlessSequenceHoldsBoundedBytes) {
  KeyDecoder decoder;
  decoder.feed("\x1b[");
  for (int i = 0; i < 1000; ++i) {
    decoder.feed("1;1;1;1;1;");
    // ASSERT and not EXPECT, so that a failure stops at its first round and is not repeated up to
    // a thousand times. With a bound of 64 the limit is passed in the seventh round, as 2 + 70
    // bytes have come by then.
    ASSERT_EQ(decoder.next(), std::nullopt);
    ASSERT_TRUE(decoder.waiting());
    ASSERT_LT(decoder.heldBytes(), KeyDecoder::kMaxSequenceBytes);
  }
  // The "~" closes all 10,003 bytes as a single refused key, and the CR behind it must be a key of
  // its own.
  decoder.feed("~\r");
  EXPECT_EQ(decoder.next(), kKeyOther);
  EXPECT_EQ(decoder.next(), kKeyEnter);
  EXPECT_EQ(decoder.next(), std::nullopt);
  EXPECT_EQ(decoder.heldBytes(), 0u);
}

// Returns the string capabilities of terminfo entry `name` as infocmp
// prints them, their escapes undone.
std::map<std::string, std::string> terminfoStrings(const std::string& name) {
  const std::string infocmp = testsupport::requireTool("infocmp");
  // -1 puts each capability on its own line, which the line-wise reading below depends on. -x adds
  // the extended names, among them kLFT5 and kRIT5, which the optional keys look up.
  std::istringstream lines(testsupport::commandOutput(infocmp + " -1 -x -q " + name));
  std::map<std::string, std::string> strings;
  std::string line;
  while (std::getline(lines, line)) {
    const std::size_t equals = line.find('=');
    // Capability lines start with a tab, which leaves out the entry's name line and the comment
    // line. Flags have no value and numbers are written with #, so the "=" picks out the strings.
    // The empty test comes first because line[0] is looked at next.
    if (line.empty() || line[0] != '\t' || equals == std::string::npos) continue;
    // For a tab followed by kcuu1=\EOA and a comma, the "=" is at 6 and the line has 12
    // characters, so the value is the 12 - 6 - 2 = 4 characters from 7 on.
    const std::string value = line.substr(equals + 1, line.size() - equals - 2);  // no ','
    std::string bytes;
    for (std::size_t i = 0; i < value.size(); ++i) {
      const char c = value[i];
      if (c == '^' && i + 1 < value.size()) {
        const char n = value[++i];
        // A caret form keeps the low five bits: ^M is 0x4d, which gives 0x0d. ^? must be told
        // apart first, as the mask would make it 0x1f and not DEL.
        bytes += n == '?' ? '\x7f' : static_cast<char>(n & 0x1f);
      } else if (c == '\\' && i + 1 < value.size()) {
        const char n = value[++i];
        if (n == 'E' || n == 'e') {
          bytes += '\x1b';
        } else if (n >= '0' && n <= '7') {
          // Each further digit multiplies by eight: \177 goes 1, 15, 127, which is DEL, a usual
          // value of kbs.
          int octal = n - '0';
          while (i + 1 < value.size() && value[i + 1] >= '0' && value[i + 1] <= '7') {
            octal = octal * 8 + (value[++i] - '0');
          }
          bytes += octal == 0 ? '\x80' : static_cast<char>(octal);  // \0 stands for 0x80
        } else {
          // Pairs of a letter and the byte it stands for: letters at even places, bytes at odd
          // ones. The test for an even place keeps an escaped blank, found at 11, from being taken
          // for a letter. A character that names nothing stands for itself, so an escaped comma
          // gives a comma.
          const std::string_view named = "n\nr\rt\tb\bf\fs ";
          const std::size_t at = named.find(n);
          bytes += at != std::string_view::npos && at % 2 == 0 ? named[at + 1] : n;
        }
      } else {
        bytes += c;
      }
    }
    // The name lies between the tab and the "=", hence from 1 and one shorter than the position of
    // "=".
    strings[line.substr(1, equals - 1)] = bytes;
  }
  return strings;
}

// Returns the one key that `bytes` decode to, or kKeyReport when they are
// not exactly one key.
Key oneKey(std::string_view bytes) {
  // kKeyReport can mark a failure because no key expected by the callers is a report. No key, two
  // keys and a real report all end in a mismatch, and an empty capability counts as no key.
  const Keys keys = decodeInPieces(bytes, bytes.size());
  return keys.size() == 1 ? keys[0] : kKeyReport;
}

// What the common terminals send for the PC's keys. The keypad-transmit
// forms come from each terminal's terminfo entry, as ncurses ships it; the
// forms of normal mode (the one the reply is read in), where they differ,
// and the forms of Ctrl+Enter, Alt and keypad Enter come from the
// terminals' own key tables, with the keys the program asks for while the
// reply is read (modifyOtherKeys, Alt as ESC, kitty's disambiguated keys).
TEST(KeyDecoderTest, EveryCommonTerminalsKeys) {
  // The capabilities every entry has, and the key of each.
  const std::map<std::string, Key> kKeypadTransmit = {
      {"kcuu1", kKeyUp},   {"kcud1", kKeyDown},   {"kcub1", kKeyLeft},   {"kcuf1", kKeyRight},
      {"khome", kKeyHome}, {"kend", kKeyEnd},     {"kich1", kKeyInsert}, {"kdch1", kKeyDelete},
      {"kpp", kKeyPageUp}, {"knp", kKeyPageDown}, {"kf1", kKeyF1},       {"kf2", kKeyF2},
      {"kf3", kKeyF3},     {"kf4", kKeyF4},       {"kf5", kKeyF5},       {"kf6", kKeyF6},
      {"kf7", kKeyF7},     {"kf8", kKeyF8},       {"kf9", kKeyF9},       {"kf10", kKeyF10},
      {"kf11", kKeyF11},   {"kf12", kKeyF12},     {"kbs", kKeyBackspace}};
  // Those some entries have.
  const std::map<std::string, Key> kOptional = {
      {"kent", kKeyEnter},     {"kLFT5", kKeyCtrlLeft}, {"kRIT5", kKeyCtrlRight},
      {"kHOM5", kKeyCtrlHome}, {"kEND5", kKeyCtrlEnd},  {"kb2", kKeyOther},
      {"kcbt", kKeyOther},     {"kDC", kKeyOther},      {"kIC", kKeyOther},
      {"kUP", kKeyOther},      {"kDN", kKeyOther}};
  // A key as one terminal sends it. `key` is only the label for a failure; `bytes` go through
  // oneKey() and must give `decoded`.
  struct Form {
    const char* key;
    std::string bytes;
    Key decoded;
  };
  // xterm's normal mode, which VTE, konsole, kitty, alacritty and mlterm
  // share.
  const std::vector<Form> xtermNormal = {
      {"Up", "\x1b[A", kKeyUp},          {"Down", "\x1b[B", kKeyDown},
      {"Right", "\x1b[C", kKeyRight},    {"Left", "\x1b[D", kKeyLeft},
      {"Home", "\x1b[H", kKeyHome},      {"End", "\x1b[F", kKeyEnd},
      {"keypad Enter", "\r", kKeyEnter}, {"Alt+x", "\x1bx", kKeyOther},
      {"Alt+Enter", "\x1b\r", kKeyOther}};
  // These terminals send a plain CR for Ctrl+Enter, so nothing in the bytes tells it from Enter,
  // and kKeyEnter is the right answer here.
  const Form enterForCtrlEnter = {"Ctrl+Enter", "\r", kKeyEnter};
  // `entry` names the terminfo entry to read and also labels failures. `forms` adds to what the
  // entry is checked for and does not replace it.
  struct Terminal {
    const char* entry;
    std::vector<Form> forms;
  };
  // Some expected values are worked out from the bytes. Kitty's keypad digits start at 57399 for
  // 0, so 57406 is 7. Its Ctrl+Shift+x is 120 with modifier 6, and 120 & 0x1f gives 24. The F8
  // that screen and tmux send for Alt+x is 0x78 with the eighth bit set, which can't start a UTF-8
  // character and so is refused.
  const std::vector<Terminal> terminals = {
      {"xterm-256color",
       {{"Ctrl+Enter", "\x1b[27;5;13~", kKeyCtrlEnter},
        {"Shift+x", "X", k('X')},
        {"Ctrl+Shift+Enter", "\x1b[27;6;13~", kKeyCtrlEnter},
        {"Alt+Ctrl+Enter", "\x1b[27;7;13~", kKeyOther}}},
      {"vte-256color", {enterForCtrlEnter}},
      {"konsole-256color", {enterForCtrlEnter}},
      {"xterm-kitty",
       {{"Ctrl+Enter", "\x1b[13;5u", kKeyCtrlEnter},
        {"Esc", "\x1b[27u", kKeyEscape},
        {"Alt+x", "\x1b[120;3u", kKeyOther},
        {"Ctrl+a", "\x1b[97;5u", k(1)},
        {"Ctrl+c", "\x1b[99;5u", kKeyBreak},
        {"Ctrl+Shift+x", "\x1b[120;6u", k(24)},
        {"keypad Enter", "\x1b[57414u", kKeyEnter},
        {"keypad 7", "\x1b[57406u", k('7')},
        {"Ctrl+Left", "\x1b[1;5D", kKeyCtrlLeft},
        {"F3", "\x1b[13~", kKeyF3}}},
      {"alacritty", {enterForCtrlEnter}},
      {"st-256color",
       {{"Up", "\x1b[A", kKeyUp},
        {"Home", "\x1b[H", kKeyHome},
        {"End", "\x1b[4~", kKeyEnd},
        {"Insert", "\x1b[4h", kKeyInsert},
        {"Delete", "\x1b[P", kKeyDelete},
        {"Ctrl+End", "\x1b[J", kKeyCtrlEnd},
        {"Ctrl+Home", "\x1b[2J", kKeyOther},
        {"Shift+End", "\x1b[K", kKeyOther},
        {"Ctrl+Insert", "\x1b[L", kKeyOther},
        {"Ctrl+Delete", "\x1b[M", kKeyOther},
        {"Shift+Delete", "\x1b[2K", kKeyOther},
        {"Ctrl+Left", "\x1b[1;5D", kKeyCtrlLeft},
        {"keypad Enter", "\r", kKeyEnter},
        {"Alt+x", "\x1bx", kKeyOther},
        enterForCtrlEnter}},
      {"rxvt-unicode-256color",
       {{"Up", "\x1b[A", kKeyUp},
        {"Shift+Up", "\x1b[a", kKeyOther},
        {"Ctrl+Up", "\x1bOa", kKeyOther},
        {"Shift+Home", "\x1b[7$", kKeyOther},
        {"keypad Enter", "\r", kKeyEnter},
        {"Alt+x", "\x1bx", kKeyOther},
        enterForCtrlEnter}},
      {"mlterm",
       {{"Shift+x", "\x1b[88;2u", k('X')},
        {"Ctrl+Enter", "\x1b[13;5u", kKeyCtrlEnter},
        {"Alt+x", "\x1b[120;3u", kKeyOther}}},
      // screen and tmux send their own forms whatever the terminal outside
      // sends, Ctrl+Enter as Enter and Alt with the eighth bit; tmux's
      // keypad Enter is a line feed.
      {"screen-256color",
       {{"Up", "\x1b[A", kKeyUp},
        {"Home", "\x1b[1~", kKeyHome},
        {"End", "\x1b[4~", kKeyEnd},
        {"Alt+x", "\xf8", kKeyOther},
        enterForCtrlEnter}},
      {"tmux-256color",
       {{"Up", "\x1b[A", kKeyUp},
        {"Home", "\x1b[1~", kKeyHome},
        {"End", "\x1b[4~", kKeyEnd},
        {"Alt+x", "\xf8", kKeyOther},
        {"keypad Enter", "\n", k(10)},
        enterForCtrlEnter}},
      {"linux",
       {{"F1", "\x1b[[A", kKeyF1},
        {"keypad Enter", "\r", kKeyEnter},
        {"Alt+x", "\x1bx", kKeyOther},
        enterForCtrlEnter}},
  };
  for (const Terminal& terminal : terminals) {
    SCOPED_TRACE(terminal.entry);
    const std::map<std::string, std::string> strings = terminfoStrings(terminal.entry);
    for (const auto& [capability, key] : kKeypadTransmit) {
      // ASSERT is needed because at() on the next line would throw for a missing name. It also
      // ends the test, so the terminals after this one are not tried.
      ASSERT_TRUE(strings.contains(capability)) << capability;
      EXPECT_EQ(oneKey(strings.at(capability)), key) << capability;
    }
    for (const auto& [capability, key] : kOptional) {
      // Terminals differ in which of these they describe, so a missing one is passed over and not
      // counted as a failure.
      if (strings.contains(capability)) {
        EXPECT_EQ(oneKey(strings.at(capability)), key) << capability;
      }
    }
    // Arrows and Home both sent with ESC O in keypad-transmit mode mark the terminals whose normal
    // mode is xterm's. Looking at the arrows alone would not be enough, as an entry may pair them
    // with another Home form. at() can't throw here: the loop above has asserted both names.
    const bool xtermLike = strings.at("kcuu1") == "\x1bOA" && strings.at("khome") == "\x1bOH";
    if (xtermLike) {
      for (const Form& form : xtermNormal) EXPECT_EQ(oneKey(form.bytes), form.decoded) << form.key;
    }
    for (const Form& form : terminal.forms) EXPECT_EQ(oneKey(form.bytes), form.decoded) << form.key;
  }
}

// The terminal's answers are no keys, however long: control sequences with
// a private marker always, control strings while answers are awaited.
TEST(KeyDecoderTest, TheTerminalsAnswersAreReports) {
  const std::string kXtermAttributes = "\x1b[?64;1;2;6;9;15;16;17;18;21;22;28c";
  // Device attributes exactly as long as the sequences held whole.
  const std::string kBoundAttributes =
      "\x1b[?" + std::string(KeyDecoder::kMaxSequenceBytes - 4, '1') + "c";
  // 3 bytes of introducer, 60 digits and the final "c" make 64. This ties the bound to a number,
  // so a changed kMaxSequenceBytes shows up here and not as a puzzling mismatch further down.
  ASSERT_EQ(kBoundAttributes.size(), 64u);
  // `awaited` goes to awaitAnswers(). `lastReport` is the text that report() must give for the
  // kKeyReport in `keys`, and stays empty where no report is expected.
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
    // Once in a single read and once byte by byte, since an answer may be split anywhere. The 1 is
    // written as std::size_t because both values in the list must have one type.
    for (const std::size_t piece : {c.input.size(), std::size_t{1}}) {
      KeyDecoder decoder;
      // Set before the first byte, as it decides how an ESC P is read once it arrives.
      decoder.awaitAnswers(c.awaited);
      Keys keys;
      std::string lastReport;
      for (std::size_t at = 0; at < c.input.size(); at += piece) {
        decoder.feed(std::string_view(c.input).substr(at, piece));
        while (const std::optional<Key> key = decoder.next()) {
          keys.push_back(*key);
          // report() is read right after the next() that announced it, before a further call to
          // next() can move the decoder on.
          if (*key == kKeyReport) lastReport = decoder.report();
        }
      }
      // An answer that was only partly consumed would come out here as an extra key and break the
      // comparison.
      decoder.expire();
      while (const std::optional<Key> key = decoder.next()) keys.push_back(*key);
      EXPECT_EQ(keys, c.keys) << "in pieces of " << piece;
      // For the strings that were cut short this shows that no report was handed out for the part
      // that did arrive.
      EXPECT_EQ(lastReport, c.lastReport);
    }
  }
}

}  // namespace
}  // namespace quavrix
