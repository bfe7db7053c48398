#include "console/key_source.h"

#include <algorithm>
#include <string_view>

#include "platform/cp437.h"
#include "platform/terminal_controls.h"

namespace quavrix {

KeySource::KeySource(Terminal& terminal) : terminal_(terminal), size_(terminal.screenSize()) {}

TerminalEvents KeySource::takeTerminalEvents() {
  const TerminalEvents events = terminal_.takeEvents();
  events_.resized = events_.resized || events.resized;
  events_.continued = events_.continued || events.continued;
  return events;
}

std::optional<InputEvent> KeySource::terminalEvent() {
  (void)takeTerminalEvents();
  // A size that changed counts even when no signal told of it.
  const TerminalSize size = terminal_.screenSize();
  if (size != size_) {
    size_ = size;
    // A continue that came with it (the window resized while the program
    // was stopped) still comes, next: it takes the terminal again.
    events_.resized = false;
    return InputEvent::resize(size);
  }
  if (events_.continued) {
    events_ = TerminalEvents{};
    return InputEvent::resume();
  }
  events_ = TerminalEvents{};
  return std::nullopt;
}

void KeySource::discard() {
  terminal_.discardKeys();
  decoder_.clear();
  held_.reset();
  earlyBegin_ = earlyEnd_ = 0;
  paste_.end();
  inputHeld_ = 0;
}

void KeySource::awaitAnswers(int timeoutMs) {
  decoder_.awaitAnswers(true);
  awaiting_ = true;
  while (!attributesCame_ && earlyEnd_ < early_.size()) {
    Key key = kKeyOther;
    const Read read = readKey(timeoutMs, key);
    if (read == Read::kKey) {
      early_[earlyEnd_++] = key;
    } else if (read != Read::kAnswer && read != Read::kEvent) {
      break;  // nothing came in time, or the terminal has gone
    }
  }
  awaiting_ = false;
}

void KeySource::takeAnswer() {
  const std::string_view report = decoder_.report();
  // The start's answers end with the device attributes; a report after
  // them tells nothing the start asked.
  if (attributesCame_) return;
  if (report.starts_with("\x1b[?") && report.ends_with('c')) {
    // The device attributes: the last answer.
    attributesCame_ = true;
    decoder_.awaitAnswers(false);
    return;
  }
  if (answerCount_ == answers_.size()) return;
  std::copy(report.begin(), report.end(), answers_[answerCount_].begin());
  answerLengths_[answerCount_++] = report.size();
}

KeySource::Read KeySource::readKey(int waitMs, Key& key) {
  if (held_) {
    key = *held_;
    held_.reset();
    return Read::kKey;
  }
  if (!awaiting_ && earlyBegin_ < earlyEnd_) {
    key = early_[earlyBegin_++];
    return Read::kKey;
  }
  for (;;) {
    if (const std::optional<Key> decoded = decoder_.next()) {
      if (*decoded == kKeyReport) {
        takeAnswer();
        return Read::kAnswer;
      }
      key = *decoded;
      return Read::kKey;
    }
    // One byte at a time: a byte read is gone from the terminal, and the
    // bytes after the key that ends a reading are not the dialogue's.
    const bool inSequence = decoder_.waiting();
    char byte = 0;
    const long count =
        terminal_.readKeys(&byte, 1, inSequence ? terminal_controls::kEscapeWaitMs : waitMs);
    if (count > 0) {
      decoder_.feed(std::string_view(&byte, 1));
      continue;
    }
    const TerminalEvents events = count == 0 ? takeTerminalEvents() : TerminalEvents{};
    if (inSequence && !events.any()) {
      // The rest of a sequence comes at once or not at all.
      decoder_.expire();
      continue;
    }
    if (inSequence) continue;
    if (count < 0) return Read::kEnd;
    return events.any() ? Read::kEvent : Read::kNothing;
  }
}

InputEvent KeySource::next() {
  if (!keyboard_) return nextFromInput();
  for (;;) {
    if (const std::optional<InputEvent> event = terminalEvent()) return *event;
    Key key = kKeyOther;
    const Read read = readKey(-1, key);
    if (read == Read::kEnd) return InputEvent::end();
    if (read != Read::kKey) continue;
    if (key == kKeyPasteBegin) {
      paste_.begin();
    } else if (key == kKeyPasteEnd) {
      paste_.end();
    } else if (paste_.inside()) {
      if (const std::optional<InputEvent> piece = pastePiece(key)) return *piece;
    } else if (isCharacter(key)) {
      return group(key);
    } else {
      return InputEvent::keyEvent(key);
    }
  }
}

InputEvent KeySource::nextKey() {
  for (;;) {
    if (const std::optional<InputEvent> event = terminalEvent()) return *event;
    if (!keyboard_) {
      const int byte = terminal_.readInputByte();
      if (byte == Terminal::kInputInterrupted) continue;
      return byte < 0 ? InputEvent::end() : InputEvent::keyEvent(byte);
    }
    Key key = kKeyOther;
    const Read read = readKey(-1, key);
    if (read == Read::kEnd) return InputEvent::end();
    if (read == Read::kKey) return InputEvent::keyEvent(key);
  }
}

InputEvent KeySource::group(Key first) {
  std::size_t count = 0;
  characters_[count++] = static_cast<char>(first);
  while (count < kMaxGroup) {
    Key key = kKeyOther;
    if (readKey(0, key) != Read::kKey) break;
    if (!isCharacter(key)) {
      held_ = key;
      break;
    }
    characters_[count++] = static_cast<char>(key);
  }
  if (count == 1) return InputEvent::keyEvent(first);
  return InputEvent::typedAhead(std::string_view(characters_.data(), count));
}

std::optional<InputEvent> KeySource::pastePiece(Key first) {
  std::size_t count = 0;
  bool lacked = false;
  Key key = first;
  for (;;) {
    // Inside a paste the decoder gives only characters and kKeyOther, a
    // character that code page 437 lacks.
    if (key == kKeyOther) {
      lacked = true;
    } else {
      characters_[count++] = static_cast<char>(key);
    }
    if (count == characters_.size() || readKey(0, key) != Read::kKey) break;
    if (key == kKeyPasteEnd) {
      paste_.end();
      break;
    }
  }
  if (count == 0 && !lacked) return std::nullopt;
  return InputEvent::paste(std::string_view(characters_.data(), count), paste_.takeBegins(),
                           lacked);
}

Utf8Character KeySource::decodeHeldInput() const {
  return decodeUtf8(std::string_view(reinterpret_cast<const char*>(input_.data()), inputHeld_));
}

InputEvent KeySource::nextFromInput() {
  for (;;) {
    if (const std::optional<InputEvent> event = terminalEvent()) return *event;
    // Bytes are read one at a time until they begin with a whole character
    // or with bytes that form none: a byte read ahead belongs to the next
    // key, never to what follows the line.
    if (inputHeld_ == 0 ||
        (!inputEnded_ && decodeHeldInput().status == Utf8Character::Status::kIncomplete)) {
      const int byte = terminal_.readInputByte();
      if (byte == Terminal::kInputInterrupted) continue;
      if (byte >= 0) {
        input_[inputHeld_++] = static_cast<unsigned char>(byte);
        continue;
      }
      inputEnded_ = true;
      if (inputHeld_ == 0) return InputEvent::end();
    }
    const Utf8Character c = decodeHeldInput();
    int key = input_[0];
    std::size_t taken = 1;
    if (c.status == Utf8Character::Status::kComplete && c.length > 1) {
      const int byte = cp437FromUnicode(c.character);
      key = byte < 0 ? kKeyOther : byte;
      taken = c.length;
    }
    // Bytes that form no UTF-8 are taken as they are, one by one.
    std::copy(input_.begin() + static_cast<std::ptrdiff_t>(taken),
              input_.begin() + static_cast<std::ptrdiff_t>(inputHeld_), input_.begin());
    inputHeld_ -= taken;
    return InputEvent::keyEvent(key);
  }
}

}  // namespace quavrix
