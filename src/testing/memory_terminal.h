// A terminal kept in memory, for tests: scripted keys and standard input,
// and a record of everything sent to the screen and to standard output.
#ifndef QUAVRIX_TESTING_MEMORY_TERMINAL_H_
#define QUAVRIX_TESTING_MEMORY_TERMINAL_H_

#include <deque>
#include <string>

#include "platform/terminal.h"

namespace quavrix {

class MemoryTerminal : public Terminal {
 public:
  struct Setup {
    bool inputIsTerminal = true;
    bool outputIsTerminal = true;
    bool hasScreen = true;
    TerminalSize size;
    bool linuxConsole = false;
  };

  explicit MemoryTerminal(Setup setup) : setup_(setup) {}

  // Queues `bytes` as one read of the keyboard: all of them arrive together,
  // as typed-ahead keys do. A short wait for more keys (a timed readKeys)
  // finds none: they were typed later.
  void typeKeys(std::string bytes) { keyReads_.push_back({std::move(bytes), false}); }
  // Queues `bytes` as a read that follows the one before at once, as the
  // rest of an escape sequence does: a short wait finds them.
  void typeKeysSoon(std::string bytes) { keyReads_.push_back({std::move(bytes), true}); }
  // Queues `bytes` as standard input; it ends after the last one.
  void setInput(std::string bytes) { input_ = std::move(bytes); }
  // Makes the next wait for a key end with these events.
  void raiseEvents(TerminalEvents events) { pendingEvents_ = events; }

  // Everything sent to the screen, and to standard output, so far.
  const std::string& screenBytes() const { return screen_; }
  const std::string& outputBytes() const { return output_; }
  bool raw() const { return raw_; }
  int rawModeEntries() const { return rawEntries_; }
  const std::string& leaveSequence() const { return leave_; }
  int discards() const { return discards_; }

  bool inputIsTerminal() const override { return setup_.inputIsTerminal; }
  bool outputIsTerminal() const override { return setup_.outputIsTerminal; }
  bool hasScreen() const override { return setup_.hasScreen; }
  TerminalSize screenSize() const override { return setup_.size; }
  bool isLinuxConsole() const override { return setup_.linuxConsole; }

  void enterRawMode() override;
  void leaveRawMode() override { raw_ = false; }
  void setLeaveSequence(std::string_view bytes) override { leave_ = bytes; }

  void writeScreen(std::string_view bytes) override { screen_ += bytes; }
  void writeOutput(std::string_view bytes) override;

  // Returns the next queued read; -1 when none is left (the terminal has
  // gone, which a test takes as the end of its script).
  [[nodiscard]] long readKeys(char* buffer, std::size_t capacity, int timeoutMs) override;
  [[nodiscard]] bool keysWaiting() override { return !keyReads_.empty(); }
  void discardKeys() override;
  [[nodiscard]] TerminalEvents takeEvents() override;

  [[nodiscard]] int readInputByte() override;

 private:
  Setup setup_;
  struct KeyRead {
    std::string bytes;
    bool soon;
  };
  std::deque<KeyRead> keyReads_;
  std::string input_;
  std::size_t inputRead_ = 0;
  std::string screen_;
  std::string output_;
  std::string leave_;
  TerminalEvents pendingEvents_;
  bool raw_ = false;
  int rawEntries_ = 0;
  int discards_ = 0;
};

}  // namespace quavrix

#endif  // QUAVRIX_TESTING_MEMORY_TERMINAL_H_
