/*
 * Plays two scripts, one of keyboard reads and one of standard input, each a queue in which bytes
 * and events stand in the order they happen. An event that reaches the front moves into
 * pendingEvents_, and reads then return without bytes until takeEvents clears it. Everything
 * written is kept for the test to look at.
 */
#include "testing/memory_terminal.h"

#include <algorithm>
#include <cstring>

namespace quavrix {

void MemoryTerminal::resizeTo(TerminalSize size, bool signalled) {
  Read event{"", false, kLater};
  event.size = size;
  event.events.resized = signalled;
  keys_.push_back(event);
}

void MemoryTerminal::stopAndContinue(std::optional<TerminalSize> resizedTo) {
  Read event{"", false, kLater};
  event.size = resizedTo.value_or(TerminalSize{0, 0});  // {0, 0}: no change of size
  event.events.continued = true;
  event.events.resized = resizedTo.has_value();
  keys_.push_back(event);
}

void MemoryTerminal::resizeDuringInput(TerminalSize size) {
  Read event{"", false, kLater};
  event.size = size;
  event.events.resized = true;
  input_.push_back(event);
}

std::string MemoryTerminal::unreadKeys() const {
  std::string bytes;
  for (const Read& read : keys_) bytes += read.bytes;
  return bytes;
}

std::string MemoryTerminal::unreadInput() const {
  std::string bytes;
  for (const Read& read : input_) bytes += read.bytes;
  return bytes;
}

void MemoryTerminal::takeOver() {
  if (!setup_.hasScreen) return;
  takenOver_ = true;
  raw_ = true;
  typedBefore_ =
      std::any_of(keys_.begin(), keys_.end(), [](const Read& read) { return read.isKeys; });
}

void MemoryTerminal::handBack() {
  takenOver_ = false;
  raw_ = false;
}

void MemoryTerminal::writeScreen(std::string_view bytes) {
  screen_ += bytes;
  screenWrites_.emplace_back(bytes);
  if (bytes.find("\x1b[c") == std::string_view::npos) return;
  ++questionsAsked_;
  // The answer goes ahead of the keys still queued, with a delay of 1 ms, so a wait of 0 ms misses
  // it. It is given once: a later question is counted but gets no answer.
  if (!answers_.empty()) keys_.push_front({std::move(answers_), true, 1});
  answers_.clear();
}

void MemoryTerminal::writeOutput(std::string_view bytes) {
  // Standard output that is the terminal shows on the screen too.
  output_ += bytes;
  if (setup_.outputIsTerminal) screen_ += bytes;
}

void MemoryTerminal::happen(std::deque<Read>& reads) {
  const Read& event = reads.front();
  // A size of 0 columns marks an event that leaves the window as it is. `event` refers into the
  // queue, so the pop must come last.
  if (event.size.columns > 0) size_ = event.size;
  pendingEvents_.resized = pendingEvents_.resized || event.events.resized;
  pendingEvents_.continued = pendingEvents_.continued || event.events.continued;
  reads.pop_front();
}

long MemoryTerminal::readKeys(char* buffer, std::size_t capacity, int timeoutMs) {
  if (pendingEvents_.any()) return 0;
  if (keys_.empty()) {
    if (hungUp_) return -1;
    if (timeoutMs >= 0) return 0;
    throw NoMoreKeys();
  }
  Read& next = keys_.front();
  if (!next.isKeys) {
    happen(keys_);
    // A change that no signal tells of is found only by asking.
    return pendingEvents_.any() ? 0 : readKeys(buffer, capacity, timeoutMs);
  }
  // Keys with a delay of 1 ms are missed by a wait of 0 and found by a wait of 5; kLater keys are
  // missed by every timed wait. Once begun, a read gives its rest at once: with room for 4 of 6
  // bytes, the next call gets the other 2.
  if (timeoutMs >= 0 && !next.started && (next.afterMs == kLater || timeoutMs < next.afterMs)) {
    return 0;
  }
  const std::size_t count = std::min(capacity, next.bytes.size());
  std::memcpy(buffer, next.bytes.data(), count);
  next.bytes.erase(0, count);
  next.started = true;
  if (next.bytes.empty()) keys_.pop_front();
  return static_cast<long>(count);
}

long MemoryTerminal::readKeysOrReady(std::span<char> keys, int timeoutMs,
                                     std::span<PollDescriptor> others) {
  for (PollDescriptor& other : others) other.revents = other.events;
  // Something is ready already, so the keyboard must not make the call wait or raise NoMoreKeys.
  if (!others.empty()) timeoutMs = 0;
  if (!hasKeyboard() || keys.empty()) {
    if (pendingEvents_.any() || timeoutMs >= 0) return 0;
    throw NoMoreKeys();
  }
  return readKeys(keys.data(), keys.size(), timeoutMs);
}

void MemoryTerminal::discardKeys() {
  // Queued events stay, since discarding keys does not undo a resize or a stop.
  std::erase_if(keys_, [](const Read& read) { return read.isKeys; });
  ++discards_;
}

TerminalEvents MemoryTerminal::takeEvents() {
  const TerminalEvents events = pendingEvents_;
  pendingEvents_ = TerminalEvents{};
  return events;
}

int MemoryTerminal::readInputByte() {
  if (pendingEvents_.any()) return kInputInterrupted;
  if (input_.empty()) return kInputEnded;
  Read& next = input_.front();
  if (!next.isKeys) {
    happen(input_);
    return kInputInterrupted;
  }
  // The cast keeps bytes from 0x80 up in the range 128 to 255 instead of turning negative where
  // char is signed.
  const auto byte = static_cast<unsigned char>(next.bytes.front());
  next.bytes.erase(0, 1);
  if (next.bytes.empty()) input_.pop_front();
  return byte;
}

}  // namespace quavrix
