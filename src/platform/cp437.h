// Code page 437, the console's character set: the glyph each byte shows and
// the byte each Unicode character is typed as.
#ifndef QUAVRIX_PLATFORM_CP437_H_
#define QUAVRIX_PLATFORM_CP437_H_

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

}  // namespace quavrix

#endif  // QUAVRIX_PLATFORM_CP437_H_
