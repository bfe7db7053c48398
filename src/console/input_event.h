// What the reading of a reply is fed, one at a time: a key, characters typed
// ahead together, a piece of a paste, a new size of the terminal, the
// program continued after a stop, or the end of the input.
#ifndef QUAVRIX_CONSOLE_INPUT_EVENT_H_
#define QUAVRIX_CONSOLE_INPUT_EVENT_H_

#include <string_view>

#include "platform/terminal.h"

namespace quavrix {

struct InputEvent {
  enum class Kind { kKey, kTypedAhead, kPaste, kResize, kContinue, kEnd };

  Kind kind = Kind::kKey;
  // kKey: a key (see platform/key.h): a byte, or a Key above 255.
  int key = 0;
  // kTypedAhead: 2 to kMaxGroup characters that were waiting
  // together. kPaste: the next characters of a paste, bytes from 32 up. The
  // bytes belong to whoever made the event and last until the next one.
  std::string_view characters;
  // kPaste: these characters begin a new paste.
  bool pasteBegins = false;
  // kPaste: characters of the paste that code page 437 lacks were left out.
  bool pasteLacked = false;
  // kResize: the terminal's new size.
  TerminalSize size;

  static InputEvent keyEvent(int key) { return {.kind = Kind::kKey, .key = key}; }
  static InputEvent typedAhead(std::string_view characters) {
    return {.kind = Kind::kTypedAhead, .characters = characters};
  }
  static InputEvent paste(std::string_view characters, bool begins, bool lacked = false) {
    return {.kind = Kind::kPaste,
            .characters = characters,
            .pasteBegins = begins,
            .pasteLacked = lacked};
  }
  static InputEvent resize(TerminalSize size) { return {.kind = Kind::kResize, .size = size}; }
  static InputEvent resume() { return {.kind = Kind::kContinue}; }
  static InputEvent end() { return {.kind = Kind::kEnd}; }
};

}  // namespace quavrix

#endif  // QUAVRIX_CONSOLE_INPUT_EVENT_H_
