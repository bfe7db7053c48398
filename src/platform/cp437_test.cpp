#include "platform/cp437.h"

#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <string>

namespace quavrix {
namespace {

// Returns the one character that `text` encodes in UTF-8, or nullopt when it
// is not exactly one well-formed character (shortest form, no surrogate).
std::optional<char32_t> decodeOneCharacter(std::string_view text) {
  if (text.empty()) return std::nullopt;
  const auto lead = static_cast<unsigned char>(text[0]);
  std::size_t length = 0;
  char32_t c = 0;
  char32_t smallest = 0;
  if (lead < 0x80) {
    length = 1, c = lead;
  } else if (lead >= 0xC0 && lead < 0xE0) {
    length = 2, c = lead & 0x1Fu, smallest = 0x80;
  } else if (lead >= 0xE0 && lead < 0xF0) {
    length = 3, c = lead & 0x0Fu, smallest = 0x800;
  } else if (lead >= 0xF0 && lead < 0xF8) {
    length = 4, c = lead & 0x07u, smallest = 0x10000;
  } else {
    return std::nullopt;
  }
  if (text.size() != length) return std::nullopt;
  for (std::size_t i = 1; i < length; ++i) {
    const auto next = static_cast<unsigned char>(text[i]);
    if ((next & 0xC0u) != 0x80u) return std::nullopt;
    c = (c << 6) | (next & 0x3Fu);
  }
  if (c < smallest || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return std::nullopt;
  return c;
}

TEST(Cp437Test, EveryGlyphIsOneCharacterWithoutAControlByte) {
  for (int byte = 0; byte < 256; ++byte) {
    SCOPED_TRACE("byte " + std::to_string(byte));
    const std::string_view glyph = cp437Glyph(static_cast<unsigned char>(byte));
    EXPECT_TRUE(decodeOneCharacter(glyph).has_value());
    for (const char c : glyph) {
      const auto b = static_cast<unsigned char>(c);
      EXPECT_TRUE(b >= 32 && b != 127) << "glyph byte " << int{b};
    }
  }
}

TEST(Cp437Test, GlyphsOfDifferentBytesDiffer) {
  // Bytes 0 and 255 show as the blank, as 32 does; all others are distinct,
  // which catches a character entered twice in the table.
  std::set<std::string_view> seen;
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
    EXPECT_EQ(decodeOneCharacter(cp437Glyph(c.byte)), c.unicode);
  }
}

TEST(Cp437Test, TypedCharacterOfEachGlyphFrom32To254IsItsByte) {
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
