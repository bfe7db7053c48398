/*
 * Keeps the typed line, the editing position and insert mode, and changes them one key at a time.
 * A character key goes straight to enterBytes; any other key is first mapped by keyOf to an
 * action, may switch insert mode off, and is then carried out by the switch in pressKey. The
 * outcome tells the caller whether to redraw, ring the bell or end the line. The position stays
 * between 0 and the line's length, which the index arithmetic relies on.
 */
#include "app/line_editor.h"

#include <cassert>
#include <string>

#include "ascii.h"
#include "platform/key.h"

namespace quavrix {

namespace {

using Outcome = LineEditor::Outcome;

// Keys that do nothing at all (bytes 10 and 20, F1 to F12).
constexpr int kKeyNothing = -1;

// Returns the key that `key` stands for: a control byte becomes the key
// that gives it on the PC; the refused keys all become kKeyOther.
int keyOf(int key) {
  // Only keys that are not characters get here. Bytes 3, 8, 9, 13 and 27 match no case and come
  // back as they are.
  switch (key) {
    case 2:
      return kKeyCtrlLeft;
    case 5:
      return kKeyCtrlEnd;
    case 6:
      return kKeyCtrlRight;
    case 11:
      return kKeyHome;
    case 14:
      return kKeyEnd;
    case 18:
      return kKeyInsert;
    case 21:
      return kKeyEscape;
    case 28:
      return kKeyRight;
    case 29:
      return kKeyLeft;
    case 10:
    case 20:
      return kKeyNothing;
    case 0:
    case 7:
    case 12:
    case 30:
    case 31:
      return kKeyOther;
    default:
      break;
  }
  if (key >= kKeyF1 && key <= kKeyF12) return kKeyNothing;
  // A key of -1 from outside becomes kKeyOther here and rings the bell, so it is never taken for
  // kKeyNothing, which has the same value.
  if (key < 0 || key > kKeyOther) return kKeyOther;
  return key;
}

// Returns whether `key` (as keyOf gives it) switches insert mode off
// before it acts.
bool switchesInsertOff(int key) {
  // kKeyInsert must stay out of this list: the mode would be off before toggleInsert runs, and a
  // second press would switch it on again.
  switch (key) {
    case kKeyEnter:
    case kKeyCtrlEnter:
    case kKeyBreak:
    case kKeyLeft:
    case kKeyRight:
    case kKeyCtrlLeft:
    case kKeyCtrlRight:
    case kKeyHome:
    case kKeyEnd:
    case kKeyCtrlEnd:
    case kKeyEscape:
      return true;
    default:
      return false;
  }
}

}  // namespace

void LineEditor::reset() {
  line_.clear();
  position_ = 0;
  insert_ = false;
}

bool LineEditor::isCharacter(int key) {
  if (key >= 32 && key <= 255) return true;
  switch (key) {
    case 1:
    case 4:
    case 15:
    case 16:
    case 17:
    case 19:
    case 22:
    case 23:
    case 24:
    case 25:
    case 26:
      return true;
    default:
      return false;
  }
}

Outcome LineEditor::pressKey(int key) {
  if (isCharacter(key)) {
    const char byte = static_cast<char>(static_cast<unsigned char>(key));
    return enterBytes(std::string_view(&byte, 1));
  }
  const int action = keyOf(key);
  // Home at position 0 moves nothing, but when it switches insert mode off the outcome must still
  // be kChanged; the value kept here shows that below.
  const bool insertBefore = insert_;
  if (switchesInsertOff(action)) insert_ = false;
  Outcome outcome = Outcome::kUnchanged;
  switch (action) {
    case kKeyEnter:
      return Outcome::kEnter;
    case kKeyBreak:
      position_ = line_.size();
      return Outcome::kBreak;
    case kKeyBackspace:
      outcome = backspace();
      break;
    case kKeyDelete:
      outcome = deleteAtPosition();
      break;
    case kKeyLeft:
      outcome = left();
      break;
    case kKeyRight:
      outcome = right();
      break;
    case kKeyCtrlLeft:
      outcome = wordLeft();
      break;
    case kKeyCtrlRight:
      outcome = wordRight();
      break;
    case kKeyHome:
      outcome = home();
      break;
    case kKeyEnd:
      outcome = end();
      break;
    case kKeyCtrlEnd:
      outcome = deleteToEnd();
      break;
    case kKeyEscape:
      outcome = deleteLine();
      break;
    case kKeyInsert:
      outcome = toggleInsert();
      break;
    case kKeyTab:
      outcome = tab();
      break;
    case kKeyCtrlEnter:
    case kKeyNothing:
      break;
    default:  // up, down, the page keys, Ctrl+Home and every refused key
      outcome = Outcome::kBell;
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

Outcome LineEditor::enterBytes(std::string_view bytes) {
  if (bytes.empty()) return Outcome::kUnchanged;
  const std::size_t after = line_.size() - position_;
  // Overwriting adds only what runs past the end. With 254 bytes and the position at 250, six
  // blanks cover four bytes and add two; 256 is over the limit of 255, so the whole group is
  // refused and nothing changes.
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
  // Right at the end types a blank and so rings the bell on a full line.
  if (position_ == line_.size()) return enterBytes(" ");
  return moveTo(position_ + 1);
}

Outcome LineEditor::wordLeft() {
  // Where letters are word bytes and blanks are not, the end of "ab  cd" leads to 4; from 4 the
  // two blanks and then the word are passed, which gives 0.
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
  // One to eight blanks: position 3 gets five and lands on 8, position 8 gets eight and lands on
  // 16. In overwrite mode they replace the characters there.
  const std::size_t blanks = 8 - position_ % 8;
  return enterBytes(std::string(blanks, ' '));
}

Outcome LineEditor::moveTo(std::size_t position) {
  if (position == position_) return Outcome::kUnchanged;
  position_ = position;
  return Outcome::kChanged;
}

}  // namespace quavrix
