/*
 * Keeps the reply line, the editing position and the insert mode, and changes them key by key.
 * pressKey() turns a key into an action and runs the matching method, whose Outcome says whether
 * something changed, the bell is due or the reading ends. Typed characters, groups, pasted text,
 * tabs and the blank of the right arrow all go through enterBytes(), the one place where the line
 * grows and its limit is checked. The position stays between 0 and the line's length.
 */
#include "console/line_editor.h"

#include <algorithm>
#include <cassert>
#include <string>

#include "ascii.h"
#include "console/key_action.h"
#include "platform/key.h"

namespace quavrix {

namespace {

using Outcome = LineEditor::Outcome;
using Action = KeyAction;

// Returns whether `action` switches insert mode off before it acts: Enter,
// Ctrl+Enter, the break key, the keys that move and Ctrl+End and Esc do.
constexpr bool switchesInsertOff(Action action) {
  // kToggleInsert must stay out of this list: with the mode cleared first, the toggle could only
  // switch it on.
  switch (action) {
    case Action::kEnter:
    case Action::kCtrlEnter:
    case Action::kBreak:
    case Action::kLeft:
    case Action::kRight:
    case Action::kWordLeft:
    case Action::kWordRight:
    case Action::kHome:
    case Action::kEnd:
    case Action::kDeleteToEnd:
    case Action::kDeleteLine:
      return true;
    default:
      return false;
  }
}

}  // namespace

Outcome LineEditor::pressKey(int key) {
  const Action action = actionOf(key);
  if (action == Action::kCharacter) {
    const char byte = static_cast<char>(static_cast<unsigned char>(key));
    return enterBytes(std::string_view(&byte, 1));
  }
  // Remembered because a key may do nothing but end insert mode: the left arrow at position 0
  // leaves line and position alone, yet must report a change.
  const bool insertBefore = insert_;
  if (switchesInsertOff(action)) insert_ = false;
  Outcome outcome = Outcome::kUnchanged;
  switch (action) {
    case Action::kEnter:
      return Outcome::kEnter;
    case Action::kBreak:
      // The break key moves the position to the line's end, while Enter leaves it where it was
      // pressed.
      position_ = line_.size();
      return Outcome::kBreak;
    case Action::kBackspace:
      outcome = backspace();
      break;
    case Action::kDelete:
      outcome = deleteAtPosition();
      break;
    case Action::kLeft:
      outcome = left();
      break;
    case Action::kRight:
      outcome = right();
      break;
    case Action::kWordLeft:
      outcome = wordLeft();
      break;
    case Action::kWordRight:
      outcome = wordRight();
      break;
    case Action::kHome:
      outcome = home();
      break;
    case Action::kEnd:
      outcome = end();
      break;
    case Action::kDeleteToEnd:
      outcome = deleteToEnd();
      break;
    case Action::kDeleteLine:
      outcome = deleteLine();
      break;
    case Action::kToggleInsert:
      outcome = toggleInsert();
      break;
    case Action::kTab:
      outcome = tab();
      break;
    case Action::kBell:
      outcome = Outcome::kBell;
      break;
    case Action::kCharacter:
    // Characters returned above and are listed only for completeness; Ctrl+Enter does no more than
    // end insert mode.
    case Action::kCtrlEnter:
    case Action::kNothing:
      break;
  }
  if (outcome == Outcome::kUnchanged && insert_ != insertBefore) outcome = Outcome::kChanged;
  return outcome;
}

Outcome LineEditor::typeCharacters(std::string_view group) {
#ifndef NDEBUG
  for (const char c : group) assert(isCharacter(static_cast<unsigned char>(c)));
#endif
  assert(group.size() <= kMaxGroup);
  // A group that does not fit is refused whole, with the bell.
  return enterBytes(group);
}

std::size_t LineEditor::enterAsManyAs(std::string_view text) {
  // Overwriting, the characters up to the end of the line take no room.
  const std::size_t room = insert_ ? kMaxLength - line_.size() : kMaxLength - position_;
  const std::size_t count = std::min(text.size(), room);
  // Never refused: `count` is within the room, so the result can be dropped. The caller learns
  // from the count how much of the text was cut off.
  static_cast<void>(enterBytes(text.substr(0, count)));
  return count;
}

Outcome LineEditor::enterBytes(std::string_view bytes) {
  if (bytes.empty()) return Outcome::kUnchanged;
  const std::size_t after = line_.size() - position_;
  // Overwriting lengthens the line only by what runs past its end: 4 bytes at position 3 of a
  // 5-byte line replace 2 and add 2, giving 7.
  const std::size_t added =
      insert_ ? bytes.size() : (bytes.size() > after ? bytes.size() - after : 0);
  // Checked before anything is touched, so a refusal leaves line and position as they were.
  if (line_.size() + added > kMaxLength) return Outcome::kBell;
  if (insert_) {
    line_.insert(position_, bytes);
  } else {
    line_.replace(position_, std::min(bytes.size(), after), bytes);
  }
  position_ += bytes.size();
  return Outcome::kChanged;
}

Outcome LineEditor::backspace() {
  if (line_.empty()) return Outcome::kUnchanged;
  // At position 0 the character under the cursor goes, as on the PC.
  if (position_ > 0) --position_;
  // The line is not empty and the position has stepped back from the end, so there is always a
  // byte here to erase.
  line_.erase(position_, 1);
  return Outcome::kChanged;
}

Outcome LineEditor::deleteAtPosition() {
  if (position_ == line_.size()) return Outcome::kUnchanged;
  line_.erase(position_, 1);
  return Outcome::kChanged;
}

Outcome LineEditor::left() {
  if (position_ == 0) return Outcome::kUnchanged;
  return moveTo(position_ - 1);
}

Outcome LineEditor::right() {
  // At the end of the line the right arrow types a blank, and so rings the bell when the line is
  // full.
  if (position_ == line_.size()) return enterBytes(" ");
  return moveTo(position_ + 1);
}

Outcome LineEditor::wordLeft() {
  // Skips what lies before the position up to a word, then the word itself: in "ab  cd" from 4 to
  // 2, then to 0.
  std::size_t p = position_;
  while (p > 0 && !isWordByte(static_cast<unsigned char>(line_[p - 1]))) --p;
  while (p > 0 && isWordByte(static_cast<unsigned char>(line_[p - 1]))) --p;
  return moveTo(p);
}

Outcome LineEditor::wordRight() {
  // The other way round, first the rest of the word and then the gap: in "ab  cd" from 0 to 2,
  // then to 4, the start of the next word.
  std::size_t p = position_;
  while (p < line_.size() && isWordByte(static_cast<unsigned char>(line_[p]))) ++p;
  while (p < line_.size() && !isWordByte(static_cast<unsigned char>(line_[p]))) ++p;
  return moveTo(p);
}

Outcome LineEditor::home() {
  return moveTo(0);
}

Outcome LineEditor::end() {
  return moveTo(line_.size());
}

Outcome LineEditor::deleteToEnd() {
  if (position_ == line_.size()) return Outcome::kUnchanged;
  line_.erase(position_);
  return Outcome::kChanged;
}

Outcome LineEditor::deleteLine() {
  if (line_.empty()) return Outcome::kUnchanged;
  line_.clear();
  position_ = 0;
  return Outcome::kChanged;
}

Outcome LineEditor::toggleInsert() {
  insert_ = !insert_;
  return Outcome::kChanged;
}

Outcome LineEditor::tab() {
  // Always 1 to 8 blanks: 3 at position 5, and a full 8 at position 8. When overwriting they
  // replace the characters there, and if they do not all fit none is entered.
  const std::size_t blanks = 8 - position_ % 8;
  return enterBytes(std::string(blanks, ' '));
}

// Does not check the range, so callers must pass at most line_.size().
Outcome LineEditor::moveTo(std::size_t position) {
  if (position == position_) return Outcome::kUnchanged;
  position_ = position;
  return Outcome::kChanged;
}

}  // namespace quavrix
