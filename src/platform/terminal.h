// The process's terminal and standard streams, as both programs use them:
// quavrix's console draws the dialogue on its screen and reads the reply's
// keys, or standard input and output when they are not the terminal;
// quavrix-play's display draws the songs on it and reads the keys that steer
// them. Taking the terminal (raw mode, the signals caught) and handing it
// back on every end and signal are its own; what goes on the screen, from
// the reset of an earlier program's modes (terminal_controls.h) to the
// hand-back's bytes, is the program's.
#ifndef QUAVRIX_PLATFORM_TERMINAL_H_
#define QUAVRIX_PLATFORM_TERMINAL_H_

#include <cstddef>
#include <span>
#include <string_view>

#include "fixed_text.h"
#include "platform/poll_descriptor.h"

namespace quavrix {

struct TerminalSize {
  int columns = 80;
  int rows = 25;

  friend bool operator==(const TerminalSize&, const TerminalSize&) = default;
};

// What happened to the terminal while the program waited.
struct TerminalEvents {
  bool resized = false;    // the window changed size
  bool continued = false;  // the program was stopped and continued

  bool any() const { return resized || continued; }
};

class Terminal {
 public:
  // What readInputByte returns besides a byte.
  static constexpr int kInputEnded = -1;
  static constexpr int kInputInterrupted = -2;
  // The most bytes the hand-back may take: a signal handler sends them from
  // room taken beforehand.
  static constexpr std::size_t kMaxHandBackBytes = 128;
  // The bytes that hand the screen back, built without taking memory.
  using HandBack = FixedText<kMaxHandBackBytes>;

  virtual ~Terminal() = default;

  // Returns whether standard input is the terminal itself (not a file, a
  // pipe or a device).
  virtual bool inputIsTerminal() const = 0;
  // Returns whether standard output is the terminal itself.
  virtual bool outputIsTerminal() const = 0;
  // Returns whether the process has a terminal to show the screen on, also
  // when both streams are redirected.
  virtual bool hasScreen() const = 0;
  // Returns the screen's size as the terminal tells it now; the size it told
  // last (80 by 25 at first) when it does not tell.
  virtual TerminalSize screenSize() const = 0;
  // Returns whether the screen is the Linux console, which has cursor shapes
  // of its own.
  virtual bool isLinuxConsole() const = 0;
  // Returns whether readKeys reads a keyboard: standard input when it is the
  // terminal; for a terminal made to read keys as a pager does, else the
  // process's controlling terminal.
  virtual bool hasKeyboard() const = 0;

  // Takes the terminal for the run: the signals that end or stop the program
  // are caught (except those the program was started ignoring), so that the
  // screen is handed back first and taken again after a stop; and the
  // terminal's keyboard is switched to raw input, so that no key interrupts
  // the program or shows on the screen: when standard input is the
  // terminal every byte is read as it is typed, else the keys wait for
  // whoever reads the terminal next. Nothing happens without a screen.
  virtual void takeOver() = 0;
  // Returns whether keys typed before takeOver wait unread on the keyboard
  // of standard input.
  [[nodiscard]] virtual bool keysTypedBefore() const = 0;
  // Puts back everything takeOver changed.
  virtual void handBack() = 0;
  // Tells what a signal handler is to send to hand the screen back: the
  // bytes that hand it back as it stands now. They always fit: the type
  // holds no more than is kept for the handlers.
  virtual void setHandBackBytes(const HandBack& bytes) = 0;

  // Sends `bytes` to the screen. Errors are ignored.
  virtual void writeScreen(std::string_view bytes) = 0;
  // Writes `bytes` to standard output. Errors are ignored.
  virtual void writeOutput(std::string_view bytes) = 0;

  // Reads keyboard bytes from the terminal into `buffer`, waiting at most
  // `timeoutMs` milliseconds (-1: as long as it takes). Returns the number of
  // bytes read; 0 when the wait ran out or an event arrived (see takeEvents),
  // also one that arrived just before the wait; -1 when the terminal has
  // gone. A line feed that was waiting before takeOver, while the terminal
  // turned carriage returns into line feeds, comes as the carriage return
  // that was typed.
  // REQUIRES: hasKeyboard().
  [[nodiscard]] virtual long readKeys(char* buffer, std::size_t capacity, int timeoutMs) = 0;
  // Waits as readKeys does for keys to read into `keys`, and for `others`
  // besides: the wait ends too when one of them is ready for one of its
  // events, and sets each one's revents as poll() sets them. Returns as
  // readKeys does; 0 also when only `others` are ready. An empty `keys`, or
  // no keyboard (!hasKeyboard()), leaves the keyboard out: only `others`,
  // the time and the events end the wait.
  [[nodiscard]] virtual long readKeysOrReady(std::span<char> keys, int timeoutMs,
                                             std::span<PollDescriptor> others) = 0;
  // Throws away the keyboard bytes typed and not yet read.
  virtual void discardKeys() = 0;
  // Returns the events since the last call, and forgets them.
  [[nodiscard]] virtual TerminalEvents takeEvents() = 0;

  // Reads the next byte of standard input. Returns 0 to 255; kInputEnded at
  // its end; kInputInterrupted when an event (see takeEvents) came first.
  // REQUIRES: !inputIsTerminal().
  [[nodiscard]] virtual int readInputByte() = 0;
};

}  // namespace quavrix

#endif  // QUAVRIX_PLATFORM_TERMINAL_H_
