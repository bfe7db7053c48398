// The process's terminal and standard streams, as the console uses them: the
// screen it draws on, the keys it reads, and standard input and output when
// they are not the terminal.
#ifndef QUAVRIX_PLATFORM_TERMINAL_H_
#define QUAVRIX_PLATFORM_TERMINAL_H_

#include <cstddef>
#include <string_view>

namespace quavrix {

struct TerminalSize {
  int columns = 80;
  int rows = 25;
};

// What happened to the terminal while the program waited for a key.
struct TerminalEvents {
  bool resized = false;    // the window changed size: the region must be set again
  bool continued = false;  // the program was stopped and continued: raw mode and region again
};

class Terminal {
 public:
  virtual ~Terminal() = default;

  // Returns whether standard input is the terminal itself (not a file, a
  // pipe or a device).
  virtual bool inputIsTerminal() const = 0;
  // Returns whether standard output is the terminal itself.
  virtual bool outputIsTerminal() const = 0;
  // Returns whether the process has a terminal to show the screen on, also
  // when both streams are redirected.
  virtual bool hasScreen() const = 0;
  // Returns the screen's size when the program started; 80 by 25 when the
  // terminal does not tell.
  virtual TerminalSize screenSize() const = 0;
  // Returns whether the screen is the Linux console, which has cursor shapes
  // of its own.
  virtual bool isLinuxConsole() const = 0;

  // Switches the terminal to raw input and output, so that no key interrupts
  // the program and every byte is read as it is typed; remembers the
  // settings it had. Nothing happens without a screen.
  virtual void enterRawMode() = 0;
  // Puts back the settings enterRawMode remembered.
  virtual void leaveRawMode() = 0;
  // Tells what a signal handler may need to restore the screen with: the
  // bytes that hand the screen back as it stands now.
  virtual void setLeaveSequence(std::string_view bytes) = 0;

  // Sends `bytes` to the screen. Errors are ignored.
  virtual void writeScreen(std::string_view bytes) = 0;
  // Writes `bytes` to standard output. Errors are ignored.
  virtual void writeOutput(std::string_view bytes) = 0;

  // Reads keyboard bytes from the terminal into `buffer`, waiting at most
  // `timeoutMs` milliseconds (-1: as long as it takes). Returns the number of
  // bytes read; 0 when the wait ran out or an event arrived (see takeEvents);
  // -1 when the terminal has gone.
  // REQUIRES: inputIsTerminal().
  [[nodiscard]] virtual long readKeys(char* buffer, std::size_t capacity, int timeoutMs) = 0;
  // Returns whether keyboard bytes are waiting to be read.
  [[nodiscard]] virtual bool keysWaiting() = 0;
  // Throws away the keyboard bytes typed and not yet read.
  virtual void discardKeys() = 0;
  // Returns the events since the last call, and forgets them.
  [[nodiscard]] virtual TerminalEvents takeEvents() = 0;

  // Reads the next byte of standard input. Returns 0 to 255, or -1 at its end.
  // REQUIRES: !inputIsTerminal().
  [[nodiscard]] virtual int readInputByte() = 0;
};

}  // namespace quavrix

#endif  // QUAVRIX_PLATFORM_TERMINAL_H_
