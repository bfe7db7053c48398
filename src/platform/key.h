// The keys of the PC keyboard, as the reply editor sees them. A key that
// gives a byte on the PC (a character, Enter 13, Backspace 8, Tab 9, Esc 27,
// Ctrl+letter 1 to 26) is that byte, 0 to 255; the keys that give no byte lie
// above 255.
#ifndef QUAVRIX_PLATFORM_KEY_H_
#define QUAVRIX_PLATFORM_KEY_H_

namespace quavrix {

enum Key : int {
  kKeyEnter = 13,
  kKeyBackspace = 8,
  kKeyTab = 9,
  kKeyEscape = 27,
  kKeyBreak = 3,  // Ctrl+C and Ctrl+Break

  kKeyLeft = 256,
  kKeyRight,
  kKeyUp,
  kKeyDown,
  kKeyHome,
  kKeyEnd,
  kKeyInsert,
  kKeyDelete,
  kKeyPageUp,
  kKeyPageDown,
  kKeyCtrlLeft,
  kKeyCtrlRight,
  kKeyCtrlHome,
  kKeyCtrlEnd,
  kKeyCtrlEnter,
  kKeyF1,
  kKeyF2,
  kKeyF3,
  kKeyF4,
  kKeyF5,
  kKeyF6,
  kKeyF7,
  kKeyF8,
  kKeyF9,
  kKeyF10,
  kKeyF11,
  kKeyF12,
  // Any other key: a shifted or controlled function key, an Alt combination,
  // a sequence the decoder does not know, a character code page 437 lacks.
  kKeyOther,

  // The terminal's answer to a question the program asked it (a device
  // control string, or the primary device attributes, CSI ? ... c): no key
  // at all. KeyDecoder::report() holds its bytes.
  kKeyReport,

  // The marks around a bracketed paste. They are not keys of the line; the
  // reading takes the text between them as a paste.
  kKeyPasteBegin,
  kKeyPasteEnd,
};

}  // namespace quavrix

#endif  // QUAVRIX_PLATFORM_KEY_H_
