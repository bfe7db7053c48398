#include "console/line_editor.h"

#include <algorithm>
#include <cassert>
#include <string>

#include "ascii.h"
#include "platform/key.h"

namespace quavrix {

namespace {

using Outcome = LineEditor::Outcome;

// What a key does to the line.
enum class Action : unsigned char {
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

// Returns whether `action` switches insert mode off before it acts: Enter,
// Ctrl+Enter, the break key, the keys that move and Ctrl+End and Esc do.
constexpr bool switchesInsertOff(Action action) {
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

// The control bytes as the PC keys that give them. No PC key gives the byte
// 0 as a character, so it rings the bell.
constexpr Action kControlBytes[32] = {
    Action::kBell,          // 0
    Action::kCharacter,     // 1
    Action::kWordLeft,      // 2 Ctrl+Left
    Action::kBreak,         // 3 Ctrl+C
    Action::kCharacter,     // 4
    Action::kDeleteToEnd,   // 5 Ctrl+End
    Action::kWordRight,     // 6 Ctrl+Right
    Action::kBell,          // 7
    Action::kBackspace,     // 8
    Action::kTab,           // 9
    Action::kNothing,       // 10
    Action::kHome,          // 11
    Action::kBell,          // 12
    Action::kEnter,         // 13
    Action::kEnd,           // 14
    Action::kCharacter,     // 15
    Action::kCharacter,     // 16
    Action::kCharacter,     // 17
    Action::kToggleInsert,  // 18 Ins
    Action::kCharacter,     // 19
    Action::kNothing,       // 20
    Action::kDeleteLine,    // 21 Esc
    Action::kCharacter,     // 22
    Action::kCharacter,     // 23
    Action::kCharacter,     // 24
    Action::kCharacter,     // 25
    Action::kCharacter,     // 26
    Action::kDeleteLine,    // 27 Esc
    Action::kRight,         // 28
    Action::kLeft,          // 29
    Action::kBell,          // 30
    Action::kBell,          // 31
};

// Returns what the key above 255 does: F1 to F12 nothing, the keys the
// table names their action, every other the bell.
constexpr Action namedKeyAction(int key) {
  if (key >= kKeyF1 && key <= kKeyF12) return Action::kNothing;
  switch (key) {
    case kKeyLeft:
      return Action::kLeft;
    case kKeyRight:
      return Action::kRight;
    case kKeyHome:
      return Action::kHome;
    case kKeyEnd:
      return Action::kEnd;
    case kKeyInsert:
      return Action::kToggleInsert;
    case kKeyDelete:
      return Action::kDelete;
    case kKeyCtrlLeft:
      return Action::kWordLeft;
    case kKeyCtrlRight:
      return Action::kWordRight;
    case kKeyCtrlEnd:
      return Action::kDeleteToEnd;
    case kKeyCtrlEnter:
      return Action::kCtrlEnter;
    default:  // up, down, the page keys, Ctrl+Home and every refused key
      return Action::kBell;
  }
}

Action actionOf(int key) {
  if (key >= 32 && key <= 255) return Action::kCharacter;
  if (key >= 0 && key < 32) return kControlBytes[key];
  return namedKeyAction(key);
}

}  // namespace

void LineEditor::reset() {
  line_.clear();
  position_ = 0;
  insert_ = false;
}

bool LineEditor::isCharacter(int key) {
  return actionOf(key) == Action::kCharacter;
}

Outcome LineEditor::pressKey(int key) {
  const Action action = actionOf(key);
  if (action == Action::kCharacter) {
    const char byte = static_cast<char>(static_cast<unsigned char>(key));
    return enterBytes(std::string_view(&byte, 1));
  }
  const bool insertBefore = insert_;
  if (switchesInsertOff(action)) insert_ = false;
  Outcome outcome = Outcome::kUnchanged;
  switch (action) {
    case Action::kEnter:
      return Outcome::kEnter;
    case Action::kBreak:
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
  return enterBytes(group);
}

std::size_t LineEditor::enterAsManyAs(std::string_view text) {
  // Overwriting, the characters up to the end of the line take no room.
  const std::size_t room = insert_ ? kMaxLength - line_.size() : kMaxLength - position_;
  const std::size_t count = std::min(text.size(), room);
  static_cast<void>(enterBytes(text.substr(0, count)));
  return count;
}

Outcome LineEditor::enterBytes(std::string_view bytes) {
  if (bytes.empty()) return Outcome::kUnchanged;
  const std::size_t after = line_.size() - position_;
  const std::size_t added =
      insert_ ? bytes.size() : (bytes.size() > after ? bytes.size() - after : 0);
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
  if (position_ == line_.size()) return enterBytes(" ");
  return moveTo(position_ + 1);
}

Outcome LineEditor::wordLeft() {
  std::size_t p = position_;
  while (p > 0 && !isWordByte(static_cast<unsigned char>(line_[p - 1]))) --p;
  while (p > 0 && isWordByte(static_cast<unsigned char>(line_[p - 1]))) --p;
  return moveTo(p);
}

Outcome LineEditor::wordRight() {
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
  const std::size_t blanks = 8 - position_ % 8;
  return enterBytes(std::string(blanks, ' '));
}

Outcome LineEditor::moveTo(std::size_t position) {
  if (position == position_) return Outcome::kUnchanged;
  position_ = position;
  return Outcome::kChanged;
}

}  // namespace quavrix
