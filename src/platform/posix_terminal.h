// The terminal of a POSIX process: termios raw mode, the window size, key
// reads with poll, and signal handlers that hand the screen back before the
// process dies or stops.
#ifndef QUAVRIX_PLATFORM_POSIX_TERMINAL_H_
#define QUAVRIX_PLATFORM_POSIX_TERMINAL_H_

#include "platform/terminal.h"

namespace quavrix {

class PosixTerminal : public Terminal {
 public:
  // Looks at standard input and output and finds the screen: standard
  // output when it is a terminal, else the process's controlling terminal,
  // else standard input when it is one. A standard stream that is closed
  // stays closed: a descriptor that can do neither reading nor writing takes
  // its number, so that nothing the program opens lands there, and the
  // terminal it opens itself lies above 2.
  PosixTerminal();
  ~PosixTerminal() override;
  PosixTerminal(const PosixTerminal&) = delete;
  PosixTerminal& operator=(const PosixTerminal&) = delete;

  bool inputIsTerminal() const override { return inputIsTerminal_; }
  bool outputIsTerminal() const override { return outputIsTerminal_; }
  bool hasScreen() const override { return screenFd_ >= 0; }
  TerminalSize screenSize() const override;
  bool isLinuxConsole() const override { return linuxConsole_; }

  // The signals are SIGTERM, SIGHUP, SIGINT, SIGQUIT and SIGTSTP (each left
  // alone if it was ignored), SIGCONT and SIGWINCH; raw mode is taken on
  // standard input when it is the terminal, else on the screen's terminal.
  void takeOver() override;
  bool keysTypedBefore() const override { return typedBefore_ > 0; }
  void handBack() override;
  void setHandBackBytes(std::string_view bytes) override;

  void writeScreen(std::string_view bytes) override;
  void writeOutput(std::string_view bytes) override;

  [[nodiscard]] long readKeys(char* buffer, std::size_t capacity, int timeoutMs) override;
  [[nodiscard]] long readKeysOrReady(std::span<char> keys, int timeoutMs,
                                     std::span<PollDescriptor> others) override;
  void discardKeys() override;
  [[nodiscard]] TerminalEvents takeEvents() override;

  [[nodiscard]] int readInputByte() override;

  // Hands the terminal back at once, as the signal handlers do before the
  // process dies: the last hand-back bytes told and the terminal's settings
  // put back. For an end that cannot go through the console; does nothing
  // when no terminal is taken. Async-signal-safe; allocates nothing.
  static void handBackAtOnce();

 private:
  bool inputIsTerminal_ = false;
  bool outputIsTerminal_ = false;
  bool linuxConsole_ = false;
  int screenFd_ = -1;
  bool ownsScreenFd_ = false;
  mutable TerminalSize size_;
  bool takenOver_ = false;
  // Bytes that waited on the keyboard when it was taken over, and how many
  // of them are still to be read with their line feeds turned back into
  // carriage returns.
  long typedBefore_ = 0;
  long linefeedsToTurn_ = 0;
};

}  // namespace quavrix

#endif  // QUAVRIX_PLATFORM_POSIX_TERMINAL_H_
