#include "testing/memory_terminal.h"

#include <algorithm>
#include <cstring>

namespace quavrix {

void MemoryTerminal::enterRawMode() {
  if (!setup_.hasScreen) return;
  raw_ = true;
  ++rawEntries_;
}

void MemoryTerminal::writeOutput(std::string_view bytes) {
  // Standard output that is the terminal shows on the screen too.
  output_ += bytes;
  if (setup_.outputIsTerminal) screen_ += bytes;
}

long MemoryTerminal::readKeys(char* buffer, std::size_t capacity, int timeoutMs) {
  if (pendingEvents_.resized || pendingEvents_.continued) return 0;
  if (timeoutMs >= 0 && (keyReads_.empty() || !keyReads_.front().soon)) return 0;
  if (keyReads_.empty()) return -1;
  std::string& next = keyReads_.front().bytes;
  const std::size_t count = std::min(capacity, next.size());
  std::memcpy(buffer, next.data(), count);
  next.erase(0, count);
  if (next.empty()) keyReads_.pop_front();
  return static_cast<long>(count);
}

void MemoryTerminal::discardKeys() {
  keyReads_.clear();
  ++discards_;
}

TerminalEvents MemoryTerminal::takeEvents() {
  const TerminalEvents events = pendingEvents_;
  pendingEvents_ = TerminalEvents{};
  return events;
}

int MemoryTerminal::readInputByte() {
  if (inputRead_ >= input_.size()) return -1;
  return static_cast<unsigned char>(input_[inputRead_++]);
}

}  // namespace quavrix
