#include "console/key_action.h"

#include "platform/key.h"

namespace quavrix {
namespace {

// The control bytes as the PC keys that give them. No PC key gives the byte
// 0 as a character, so it rings the bell.
constexpr KeyAction kControlBytes[32] = {
    KeyAction::kBell,          // 0
    KeyAction::kCharacter,     // 1
    KeyAction::kWordLeft,      // 2 Ctrl+Left
    KeyAction::kBreak,         // 3 Ctrl+C
    KeyAction::kCharacter,     // 4
    KeyAction::kDeleteToEnd,   // 5 Ctrl+End
    KeyAction::kWordRight,     // 6 Ctrl+Right
    KeyAction::kBell,          // 7
    KeyAction::kBackspace,     // 8
    KeyAction::kTab,           // 9
    KeyAction::kNothing,       // 10
    KeyAction::kHome,          // 11
    KeyAction::kBell,          // 12
    KeyAction::kEnter,         // 13
    KeyAction::kEnd,           // 14
    KeyAction::kCharacter,     // 15
    KeyAction::kCharacter,     // 16
    KeyAction::kCharacter,     // 17
    KeyAction::kToggleInsert,  // 18 Ins
    KeyAction::kCharacter,     // 19
    KeyAction::kNothing,       // 20
    KeyAction::kDeleteLine,    // 21 Esc
    KeyAction::kCharacter,     // 22
    KeyAction::kCharacter,     // 23
    KeyAction::kCharacter,     // 24
    KeyAction::kCharacter,     // 25
    KeyAction::kCharacter,     // 26
    KeyAction::kDeleteLine,    // 27 Esc
    KeyAction::kRight,         // 28
    KeyAction::kLeft,          // 29
    KeyAction::kBell,          // 30
    KeyAction::kBell,          // 31
};

// Returns what the key above 255 does: F1 to F12 nothing, the keys the
// table names their action, every other the bell.
constexpr KeyAction namedKeyAction(int key) {
  if (key >= kKeyF1 && key <= kKeyF12) return KeyAction::kNothing;
  switch (key) {
    case kKeyLeft:
      return KeyAction::kLeft;
    case kKeyRight:
      return KeyAction::kRight;
    case kKeyHome:
      return KeyAction::kHome;
    case kKeyEnd:
      return KeyAction::kEnd;
    case kKeyInsert:
      return KeyAction::kToggleInsert;
    case kKeyDelete:
      return KeyAction::kDelete;
    case kKeyCtrlLeft:
      return KeyAction::kWordLeft;
    case kKeyCtrlRight:
      return KeyAction::kWordRight;
    case kKeyCtrlEnd:
      return KeyAction::kDeleteToEnd;
    case kKeyCtrlEnter:
      return KeyAction::kCtrlEnter;
    default:  // up, down, the page keys, Ctrl+Home and every refused key
      return KeyAction::kBell;
  }
}

}  // namespace

KeyAction actionOf(int key) {
  if (key >= 32 && key <= 255) return KeyAction::kCharacter;
  if (key >= 0 && key < 32) return kControlBytes[key];
  return namedKeyAction(key);
}

}  // namespace quavrix
