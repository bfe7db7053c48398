/*
 * Checks the glyph, text and typing conversions against fixed values and against one another. The
 * round trips turn a byte into UTF-8, decode that to a character through decodeOneCharacter, and
 * expect cp437FromUnicode to lead back to the byte. They rest on decodeUtf8, so a fault there can
 * fail the table tests too; its own cases help to tell the two apart.
 */
#include "platform/cp437.h"

#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <string>

namespace quavrix {
namespace {

// Returns the one character that `text` encodes in UTF-8, or nullopt when it
// is not exactly one well-formed character.
std::optional<char32_t> decodeOneCharacter(std::string_view text) {
  // decodeUtf8 requires at least one byte.
  if (text.empty()) return std::nullopt;
  const Utf8Character c = decodeUtf8(text);
  // The length check refuses trailing bytes: "\xc3\xa9x" decodes as complete with length 2, but
  // the text has 3 bytes.
  if (c.status != Utf8Character::Status::kComplete || c.length != text.size()) return std::nullopt;
  return c.character;
}

TEST(Cp437Test, DecodeUtf8) {
  using Status = Utf8Character::Status;
  struct Case {
    const char* name;
    std::string bytes;
    Status status;
    std::size_t length;
    char32_t character;
  };
  // The last three are well formed as lead and continuation bytes but carry a refused value: C0 AF
  // gives 0x2F, which fits in one byte, ED A0 80 gives 0xD800, and F4 90 80 80 gives 0x110000. An
  // x follows the hex escapes because a hex digit there would be read as part of the escape.
  const Case cases[] = {
      {"ASCII", "ab", Status::kComplete, 1, U'a'},
      {"a control byte", "\r", Status::kComplete, 1, U'\r'},
      {"two bytes", "\xc3\xa9x", Status::kComplete, 2, U'\u00e9'},
      {"three bytes", "\xe2\x8c\x82", Status::kComplete, 3, U'\u2302'},
      {"four bytes", "\xf0\x9f\x98\x80", Status::kComplete, 4, U'\U0001F600'},
      {"cut short at the end", "\xe2\x8c", Status::kIncomplete, 0, 0},
      {"cut short by ASCII", "\xe2\x8cx", Status::kInvalid, 2, 0},
      {"a continuation byte alone", "\x82x", Status::kInvalid, 1, 0},
      {"a byte from 0xF8", "\xf8\x80", Status::kInvalid, 1, 0},
      {"overlong", "\xc0\xaf", Status::kInvalid, 2, 0},
      {"surrogate", "\xed\xa0\x80", Status::kInvalid, 3, 0},
      {"past U+10FFFF", "\xf4\x90\x80\x80", Status::kInvalid, 4, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Utf8Character decoded = decodeUtf8(c.bytes);
    EXPECT_EQ(decoded.status, c.status);
    // The length of an incomplete character is not part of the contract, so the 0 in that row is
    // not compared.
    if (c.status != Status::kIncomplete) {
      EXPECT_EQ(decoded.length, c.length);
    }
    if (c.status == Status::kComplete) {
      EXPECT_EQ(decoded.character, c.character);
    }
  }
}

TEST(Cp437Test, TextForTheHostKeepsASCIIAndGivesTheCharactersAbove) {
  EXPECT_EQ(cp437Text('a'), "a");
  EXPECT_EQ(cp437Text(1), "\x01");
  EXPECT_EQ(cp437Text(127), "\x7f");
  EXPECT_EQ(cp437Text(130), "\u00e9");
  EXPECT_EQ(cp437Text(176), "\u2591");
  EXPECT_EQ(cp437Text(255), "\u00a0");
  // Starts at 128 because control bytes stay unchanged as text but cannot be typed back. 255 takes
  // part here, since its text is U+00A0 and not the blank of its glyph.
  for (int byte = 128; byte < 256; ++byte) {
    SCOPED_TRACE(byte);
    const std::optional<char32_t> c =
        decodeOneCharacter(cp437Text(static_cast<unsigned char>(byte)));
    // Stops before an empty optional is dereferenced below.
    ASSERT_TRUE(c.has_value());
    EXPECT_EQ(cp437FromUnicode(*c), byte);
  }
}

TEST(Cp437Test, EveryGlyphIsOneCharacterWithoutAControlByte) {
  for (int byte = 0; byte < 256; ++byte) {
    SCOPED_TRACE("byte " + std::to_string(byte));
    const std::string_view glyph = cp437Glyph(static_cast<unsigned char>(byte));
    EXPECT_TRUE(decodeOneCharacter(glyph).has_value());
    for (const char c : glyph) {
      // Where char is signed, a UTF-8 byte such as 0xE2 would be negative and fail the comparison
      // with 32.
      const auto b = static_cast<unsigned char>(c);
      EXPECT_TRUE(b >= 32 && b != 127) << "glyph byte " << int{b};
    }
  }
}

TEST(Cp437Test, GlyphsOfDifferentBytesDiffer) {
  // Bytes 0 and 255 show as the blank, as 32 does; all others are distinct,
  // which catches a character entered twice in the table.
  std::set<std::string_view> seen;
  // 32 stays in the range, so the blank is entered once; 0 or 255 would repeat it.
  for (int byte = 1; byte < 255; ++byte) {
    SCOPED_TRACE("byte " + std::to_string(byte));
    EXPECT_TRUE(seen.insert(cp437Glyph(static_cast<unsigned char>(byte))).second);
  }
  EXPECT_EQ(cp437Glyph(0), " ");
  EXPECT_EQ(cp437Glyph(255), " ");
}

TEST(Cp437Test, SpotValues) {
  struct Case {
    unsigned char byte;
    char32_t unicode;
  };
  const Case cases[] = {
      {1, 0x263A},   {2, 0x263B},   {3, 0x2665},   {7, 0x2022},   {8, 0x25D8},   {9, 0x25CB},
      {10, 0x25D9},  {13, 0x266A},  {20, 0x00B6},  {21, 0x00A7},  {27, 0x2190},  {31, 0x25BC},
      {32, 0x0020},  {65, 0x0041},  {126, 0x007E}, {127, 0x2302}, {128, 0x00C7}, {129, 0x00FC},
      {130, 0x00E9}, {155, 0x00A2}, {158, 0x20A7}, {159, 0x0192}, {169, 0x2310}, {176, 0x2591},
      {179, 0x2502}, {200, 0x255A}, {219, 0x2588}, {223, 0x2580}, {224, 0x03B1}, {225, 0x00DF},
      {227, 0x03C0}, {230, 0x00B5}, {249, 0x2219}, {250, 0x00B7}, {252, 0x207F}, {254, 0x25A0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("byte " + std::to_string(c.byte));
    // An empty optional equals no character, so text that does not decode fails here too.
    EXPECT_EQ(decodeOneCharacter(cp437Glyph(c.byte)), c.unicode);
  }
}

TEST(Cp437Test, TypedCharacterOfEachGlyphFrom32To254IsItsByte) {
  // Ends before 255, whose glyph is the blank and so would come back as 32.
  for (int byte = 32; byte < 255; ++byte) {
    SCOPED_TRACE("byte " + std::to_string(byte));
    const std::optional<char32_t> c =
        decodeOneCharacter(cp437Glyph(static_cast<unsigned char>(byte)));
    ASSERT_TRUE(c.has_value());
    EXPECT_EQ(cp437FromUnicode(*c), byte);
  }
}

TEST(Cp437Test, CharactersWithoutAByteFrom32Up) {
  struct Case {
    const char* name;
    char32_t unicode;
    int byte;
  };
  // A character's number is not taken for a byte: U+009B gives -1 although byte 155 exists.
  // Lookalikes are not merged either: byte 225 is U+00DF, not beta U+03B2, and byte 230 is U+00B5,
  // not mu U+03BC.
  const Case cases[] = {
      {"no-break space", 0x00A0, 255},
      {"house", 0x2302, 127},
      {"NUL", 0x0000, -1},
      {"carriage return", 0x000D, -1},
      {"escape", 0x001B, -1},
      {"DEL", 0x007F, -1},
      {"C1 control", 0x009B, -1},
      {"smiley, the glyph of 1", 0x263A, -1},
      {"eighth note, the glyph of 13", 0x266A, -1},
      {"left arrow, the glyph of 27", 0x2190, -1},
      {"pilcrow, the glyph of 20", 0x00B6, -1},
      {"section sign, the glyph of 21", 0x00A7, -1},
      {"euro sign", 0x20AC, -1},
      {"Greek small beta", 0x03B2, -1},
      {"micro sign lookalike mu", 0x03BC, -1},
      {"replacement character", 0xFFFD, -1},
      {"emoji", 0x1F600, -1},
      {"past Unicode", 0x110000, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(cp437FromUnicode(c.unicode), c.byte);
  }
}

}  // namespace
}  // namespace quavrix
