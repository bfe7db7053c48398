// The terminal of a POSIX process: termios raw mode, the window size, key
// reads with poll, and signal handlers that hand the screen back before the
// process dies or stops.
#ifndef QUAVRIX_PLATFORM_POSIX_TERMINAL_H_
#define QUAVRIX_PLATFORM_POSIX_TERMINAL_H_

#include <termios.h>

#include "platform/terminal.h"

namespace quavrix {

class PosixTerminal : public Terminal {
 public:
  // Looks at standard input and output and finds the screen: standard
  // output when it is a terminal, else the process's controlling terminal,
  // else standard input when it is one.
  PosixTerminal();
  ~PosixTerminal() override;
  PosixTerminal(const PosixTerminal&) = delete;
  PosixTerminal& operator=(const PosixTerminal&) = delete;

  bool inputIsTerminal() const override { return inputIsTerminal_; }
  bool outputIsTerminal() const override { return outputIsTerminal_; }
  bool hasScreen() const override { return screenFd_ >= 0; }
  TerminalSize screenSize() const override { return size_; }
  bool isLinuxConsole() const override { return linuxConsole_; }

  void enterRawMode() override;
  void leaveRawMode() override;
  void setLeaveSequence(std::string_view bytes) override;

  void writeScreen(std::string_view bytes) override;
  void writeOutput(std::string_view bytes) override;

  [[nodiscard]] long readKeys(char* buffer, std::size_t capacity, int timeoutMs) override;
  [[nodiscard]] bool keysWaiting() override;
  void discardKeys() override;
  [[nodiscard]] TerminalEvents takeEvents() override;

  [[nodiscard]] int readInputByte() override;

 private:
  bool inputIsTerminal_ = false;
  bool outputIsTerminal_ = false;
  bool linuxConsole_ = false;
  int screenFd_ = -1;
  bool ownsScreenFd_ = false;
  int modeFd_ = -1;  // where the termios settings live
  TerminalSize size_;
  bool raw_ = false;
};

}  // namespace quavrix

#endif  // QUAVRIX_PLATFORM_POSIX_TERMINAL_H_
