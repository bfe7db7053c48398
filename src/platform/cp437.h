// Code page 437, the console's character set: the glyph each byte shows and
// the byte each Unicode character is typed as.
#ifndef QUAVRIX_PLATFORM_CP437_H_
#define QUAVRIX_PLATFORM_CP437_H_

#include <cstddef>
#include <string_view>

namespace quavrix {

// Returns the UTF-8 text of the glyph that `byte` shows on the PC screen
// (IBM graphics for 0 to 31 and 127, so never a control character; a blank
// for 0 and 255).
std::string_view cp437Glyph(unsigned char byte);

// Returns the code page 437 byte, 32 to 255, that Unicode character `c` is
// typed as, or -1 when there is none. ASCII from 32 to 126 maps to itself,
// U+2302 to 127, U+00A0 to 255. The glyphs of the control bytes 1 to 31 map
// to -1: typing one must not act as a control key.
int cp437FromUnicode(char32_t c);

// Returns the UTF-8 text that `byte` stands for where the host takes text
// (standard output that is not the terminal): bytes below 128 unchanged,
// 128 to 254 as their characters, 255 as U+00A0 (no-break space), which is
// also what typing U+00A0 gives.
std::string_view cp437Text(unsigned char byte);

// What the bytes at the start of a text form as UTF-8.
struct Utf8Character {
  enum class Status {
    kComplete,    // `character`, taking `length` bytes
    kIncomplete,  // a character that the bytes so far begin; more may follow
    kInvalid,     // `length` bytes that form no character (see below)
  };
  Status status;
  std::size_t length;
  char32_t character;
};

// Decodes the character at the start of `bytes`. A byte below 128 is that
// character. A lead byte with the continuation bytes it announces is one
// unit: overlong, a surrogate or past U+10FFFF it is invalid as a whole; cut
// short by a byte that is no continuation, the bytes before that one are
// invalid. A continuation byte without a lead, and a byte from 0xF8, is
// invalid on its own. REQUIRES: !bytes.empty().
Utf8Character decodeUtf8(std::string_view bytes);

}  // namespace quavrix

#endif  // QUAVRIX_PLATFORM_CP437_H_
