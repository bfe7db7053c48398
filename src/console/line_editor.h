// The reply line while it is typed: up to 255 bytes, the editing position and
// the insert flag, changed one key at a time. It knows nothing of the screen;
// the echo shows what it holds after every key.
#ifndef QUAVRIX_CONSOLE_LINE_EDITOR_H_
#define QUAVRIX_CONSOLE_LINE_EDITOR_H_

#include <cstddef>
#include <string>
#include <string_view>

#include "console/key_action.h"

namespace quavrix {

class LineEditor {
 public:
  static constexpr std::size_t kMaxLength = 255;
  // Characters typed ahead are entered in groups of at most this many.
  static constexpr std::size_t kMaxGroup = quavrix::kMaxGroup;

  // What a key did.
  using Outcome = EditOutcome;

  // An empty line at position 0 in overwrite mode.
  LineEditor() = default;

  // Acts on one key: a Key value above 255 or a byte 0 to 255, as
  // actionOf() says.
  Outcome pressKey(int key);

  // Enters `group`, characters typed ahead together, as one: all of them,
  // or, when they would take the line past kMaxLength bytes, none (kBell).
  // In overwrite mode only the bytes that run past the end count.
  // REQUIRES: every byte of `group` isCharacter; group.size() <= kMaxGroup.
  Outcome typeCharacters(std::string_view group);

  // Enters the characters of `text` in order, each as if typed, as many as
  // the line has room for: it stops before the first that would take the
  // line past kMaxLength bytes. Returns how many were entered.
  // REQUIRES: every byte of `text` isCharacter.
  std::size_t enterAsManyAs(std::string_view text);

  const std::string& line() const { return line_; }
  std::size_t position() const { return position_; }
  bool insertMode() const { return insert_; }

 private:
  // One function per edit action; each returns its outcome.
  Outcome enterBytes(std::string_view bytes);
  Outcome backspace();
  Outcome deleteAtPosition();
  Outcome left();
  Outcome right();
  Outcome wordLeft();
  Outcome wordRight();
  Outcome home();
  Outcome end();
  Outcome deleteToEnd();
  Outcome deleteLine();
  Outcome toggleInsert();
  Outcome tab();
  Outcome moveTo(std::size_t position);

  std::string line_;
  std::size_t position_ = 0;
  bool insert_ = false;
};

}  // namespace quavrix

#endif  // QUAVRIX_CONSOLE_LINE_EDITOR_H_
