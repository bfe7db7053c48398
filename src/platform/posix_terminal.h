// The terminal of a POSIX process: termios raw mode, the window size, key
// reads with ppoll, and signal handlers that hand the screen back before the
// process dies or stops. The signals that tell of a resize or a continue
// reach the process only inside its waits, so that none arrives unseen
// between a look at what came and the wait.
#ifndef QUAVRIX_PLATFORM_POSIX_TERMINAL_H_
#define QUAVRIX_PLATFORM_POSIX_TERMINAL_H_

#include <poll.h>
#include <signal.h>

#include <span>

#include "platform/terminal.h"

namespace quavrix {

class PosixTerminal : public Terminal {
 public:
  // Where the keys come from.
  enum class Keys {
    // Standard input when it is the terminal, else none: keys typed at the
    // terminal while the input is piped are left for the shell (quavrix).
    kStandardInput,
    // Also the controlling terminal (/dev/tty) when standard input is not
    // the terminal and the process is in its foreground, as a pager reads
    // them (quavrix-play).
    kControllingTerminal,
  };

  // Looks at standard input and output and finds the screen: standard
  // output when it is a terminal, else the process's controlling terminal,
  // else standard input when it is one; and the keyboard as `keys` says. A
  // standard stream that is closed stays closed: a descriptor that can do
  // neither reading nor writing takes its number, so that nothing the
  // program opens lands there, and the terminals it opens itself lie above
  // 2. Blocks SIGWINCH and SIGCONT from here on, in this thread and the
  // threads made after it (a sound server's client), until the terminal
  // goes: they arrive in the terminal's waits and takeEvents.
  explicit PosixTerminal(Keys keys = Keys::kStandardInput);
  ~PosixTerminal() override;
  PosixTerminal(const PosixTerminal&) = delete;
  PosixTerminal& operator=(const PosixTerminal&) = delete;

  bool inputIsTerminal() const override { return inputIsTerminal_; }
  bool outputIsTerminal() const override { return outputIsTerminal_; }
  bool hasScreen() const override { return screenFd_ >= 0; }
  TerminalSize screenSize() const override;
  bool isLinuxConsole() const override { return linuxConsole_; }
  bool hasKeyboard() const override { return keyboardFd_ >= 0; }

  // The signals are SIGTERM, SIGHUP, SIGINT, SIGQUIT and SIGTSTP (each left
  // alone if it was ignored), SIGCONT and SIGWINCH; raw mode is taken on
  // standard input when it is the terminal, else on the screen's terminal.
  void takeOver() override;
  bool keysTypedBefore() const override { return typedBefore_ > 0; }
  void handBack() override;
  void setHandBackBytes(const HandBack& bytes) override;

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
  // Waits until one of `descriptors` is ready, a resize or continue has come
  // (see takeEvents), or `timeoutMs` milliseconds have passed (-1: no
  // limit). The signals that tell of those are let in only during the wait
  // itself (ppoll), so that one that came before the wait ends it at once.
  // Returns the number of descriptors ready; 0 when the time ran out or an
  // event came; -1 when the wait failed.
  [[nodiscard]] int waitReady(std::span<pollfd> descriptors, int timeoutMs);

  bool inputIsTerminal_ = false;
  bool outputIsTerminal_ = false;
  bool linuxConsole_ = false;
  int screenFd_ = -1;
  bool ownsScreenFd_ = false;
  int keyboardFd_ = -1;  // what readKeys reads; -1: no keyboard
  bool ownsKeyboardFd_ = false;
  sigset_t blockedBefore_{};  // the signal mask the terminal was made under
  sigset_t waitMask_{};       // the mask during a wait: the events' signals let in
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
