// What a key does to the reply line, as the PC's line input has it: one table
// for the control bytes, so that the editor and whoever groups characters
// typed ahead agree on which keys are characters.
#ifndef QUAVRIX_CONSOLE_KEY_ACTION_H_
#define QUAVRIX_CONSOLE_KEY_ACTION_H_

#include <cstddef>

namespace quavrix {

// Characters typed ahead are entered in groups of at most this many.
inline constexpr std::size_t kMaxGroup = 16;

// What a key does to the line.
enum class KeyAction : unsigned char {
  kCharacter,
  kEnter,
  kBreak,
  kBackspace,
  kDelete,
  kLeft,
  kRight,
  kWordLeft,
  kWordRight,
  kHome,
  kEnd,
  kDeleteToEnd,
  kDeleteLine,
  kToggleInsert,
  kTab,
  kCtrlEnter,  // nothing, once insert mode is off
  kNothing,
  kBell,
};

// What a key, a group of characters or a piece of a paste did to the line.
enum class EditOutcome {
  kChanged,    // the line, the editing position or the insert flag changed
  kUnchanged,  // nothing changed, nothing to signal
  kBell,       // refused: ring the bell (insert mode may have gone off)
  kEnter,      // the line is complete; insert mode is off
  kBreak,      // the break key: the position is at the end, insert mode off
};

// Returns what `key` (a Key value above 255 or a byte 0 to 255) does to the
// line. The control bytes act as the keys that give them on the PC: 2
// Ctrl+Left, 3 break, 5 Ctrl+End, 6 Ctrl+Right, 8 Backspace, 9 Tab, 11
// Home, 13 Enter, 14 End, 18 Ins, 21 and 27 Esc, 28 Right, 29 Left; 10 and
// 20 do nothing; 7, 12, 30 and 31 ring the bell, and so does 0; the other
// bytes (1, 4, 15 to 17, 19, 22 to 26, 32 to 255, 127 included) are
// characters.
KeyAction actionOf(int key);

// Returns whether `key` is entered into the line as a byte of its own,
// so that it may join a group of characters typed ahead.
inline bool isCharacter(int key) {
  return actionOf(key) == KeyAction::kCharacter;
}

}  // namespace quavrix

#endif  // QUAVRIX_CONSOLE_KEY_ACTION_H_
