// A terminal kept in memory, for tests: a script of keyboard reads and of the
// events between them, scripted standard input, and a record of everything
// sent to the screen and to standard output. A test that waits for a key the
// script does not hold fails at once instead of hanging.
#ifndef QUAVRIX_TESTING_MEMORY_TERMINAL_H_
#define QUAVRIX_TESTING_MEMORY_TERMINAL_H_

#include <deque>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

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
    // Keys read although standard input is not the terminal, as from the
    // controlling terminal.
    bool keyboard = false;
  };

  // What a wait for a key raises when the script holds no more keys and the
  // terminal has not hung up: the test expected a key that never comes.
  class NoMoreKeys : public std::logic_error {
   public:
    NoMoreKeys() : std::logic_error("waited for a key that the test never typed") {}
  };

  explicit MemoryTerminal(Setup setup) : setup_(setup), size_(setup.size) {}

  // Queues `bytes` as one read of the keyboard: all of them arrive together,
  // as typed-ahead keys do. A short wait for more keys (a timed readKeys)
  // before they began finds none: they were typed later.
  void typeKeys(std::string bytes) {
    if (!bytes.empty()) keys_.push_back({std::move(bytes), true, kLater});
  }
  // Queues `bytes` as a read that comes `afterMs` milliseconds after the one
  // before, as the rest of an escape sequence does: a wait of at least that
  // long finds them, a shorter one (a wait of 0 ms above all) does not.
  void typeKeysSoon(std::string bytes, int afterMs = 1) {
    if (!bytes.empty()) keys_.push_back({std::move(bytes), true, afterMs});
  }
  // Makes the terminal answer the console's questions (its device
  // attributes asked for) with `bytes`, at once; keys in front of the
  // answers were typed meanwhile.
  void answerQuestionsWith(std::string bytes) { answers_ = std::move(bytes); }
  // Returns how often the device attributes were asked for.
  int questionsAsked() const { return questionsAsked_; }
  // Queues a change of the window to `size` after the keys queued so far;
  // `signalled`: with the signal that tells of it.
  void resizeTo(TerminalSize size, bool signalled = true);
  // Queues a stop and a continue after the keys queued so far; with
  // `resizedTo`, the window was given that size while the program was
  // stopped, so that both signals come at once.
  void stopAndContinue(std::optional<TerminalSize> resizedTo = std::nullopt);
  // Makes the terminal go away once the keys queued so far are read.
  void hangUp() { hungUp_ = true; }
  // Queues `bytes` as standard input; it ends after the last one.
  void setInput(std::string bytes) {
    if (!bytes.empty()) input_.push_back({std::move(bytes), true, kLater});
  }
  // Queues a change of the window to `size` after the input queued so far.
  void resizeDuringInput(TerminalSize size);

  // Everything sent to the screen, and to standard output, so far.
  const std::string& screenBytes() const { return screen_; }
  const std::string& outputBytes() const { return output_; }
  // Returns the keyboard bytes queued and not read: what the shell gets.
  std::string unreadKeys() const;
  // Returns the bytes of standard input not read.
  std::string unreadInput() const;
  // Returns every write to the screen so far, one by one.
  const std::vector<std::string>& screenWrites() const { return screenWrites_; }
  bool raw() const { return raw_; }
  bool takenOver() const { return takenOver_; }
  const std::string& handBackBytes() const { return handBackBytes_; }
  int discards() const { return discards_; }

  bool inputIsTerminal() const override { return setup_.inputIsTerminal; }
  bool outputIsTerminal() const override { return setup_.outputIsTerminal; }
  bool hasScreen() const override { return setup_.hasScreen; }
  TerminalSize screenSize() const override { return size_; }
  bool isLinuxConsole() const override { return setup_.linuxConsole; }
  bool hasKeyboard() const override { return setup_.inputIsTerminal || setup_.keyboard; }

  void takeOver() override;
  bool keysTypedBefore() const override { return typedBefore_; }
  void handBack() override;
  void setHandBackBytes(const HandBack& bytes) override { handBackBytes_ = bytes.bytes(); }

  void writeScreen(std::string_view bytes) override;
  void writeOutput(std::string_view bytes) override;

  // Returns the next scripted read; 0 at a scripted event, or at a timed
  // wait shorter than the time before the next keys come (a wait of 0 ms
  // finds only bytes of a read already begun); -1 once the script is done
  // after hangUp(). Raises NoMoreKeys when a wait without end finds the
  // script done.
  [[nodiscard]] long readKeys(char* buffer, std::size_t capacity, int timeoutMs) override;
  // Finds every one of `others` ready at once, for all its events; the
  // keyboard then as readKeys with a wait of 0 ms does. With no `others`,
  // as readKeys; without a keyboard, a wait without end raises NoMoreKeys.
  [[nodiscard]] long readKeysOrReady(std::span<char> keys, int timeoutMs,
                                     std::span<PollDescriptor> others) override;
  void discardKeys() override;
  [[nodiscard]] TerminalEvents takeEvents() override;

  [[nodiscard]] int readInputByte() override;

 private:
  // The delay of keys typed later than any timed wait.
  static constexpr int kLater = -1;

  // One read of the script, or an event between reads (no bytes).
  struct Read {
    std::string bytes;
    bool isKeys;
    int afterMs;  // how long after the read before it the bytes come; kLater
    bool started = false;
    TerminalSize size{};
    TerminalEvents events{};
  };
  // Applies the event at the front of `reads`.
  void happen(std::deque<Read>& reads);

  Setup setup_;
  TerminalSize size_;
  std::deque<Read> keys_;
  std::deque<Read> input_;
  bool hungUp_ = false;
  std::string screen_;
  std::string output_;
  std::string handBackBytes_;
  TerminalEvents pendingEvents_;
  bool raw_ = false;
  bool takenOver_ = false;
  int discards_ = 0;
  bool typedBefore_ = false;
  std::string answers_;
  int questionsAsked_ = 0;
  std::vector<std::string> screenWrites_;
};

}  // namespace quavrix

#endif  // QUAVRIX_TESTING_MEMORY_TERMINAL_H_
