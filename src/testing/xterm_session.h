// A real xterm for whole-program tests: an X server of the test's own
// (Xvfb, on a display it picks itself), one xterm in it running one shell
// command, keys typed as X key events (xdotool), and every byte written to
// the terminal read back from xterm's log. Nothing here sleeps for a fixed
// time: a test waits for what it expects.
#ifndef QUAVRIX_TESTING_XTERM_SESSION_H_
#define QUAVRIX_TESTING_XTERM_SESSION_H_

#include <sys/types.h>

#include <functional>
#include <string>
#include <vector>

namespace quavrix::testsupport {

class XtermSession {
 public:
  // Starts an X server and, in it, an xterm of `columns` by `rows` running
  // `command` (a shell command line), and gives it the keyboard. Throws
  // std::runtime_error naming what is missing or failed.
  explicit XtermSession(const std::string& command, int columns = 80, int rows = 25);
  ~XtermSession();
  XtermSession(const XtermSession&) = delete;
  XtermSession& operator=(const XtermSession&) = delete;

  // Presses keys by their X names with modifiers, as xdotool names them
  // ("Return", "ctrl+Return", "alt+x"), in order.
  void sendKeys(const std::vector<std::string>& keys);
  // Types `text` as key presses.
  void type(const std::string& text);
  // Returns every byte written to the terminal since the command started.
  std::string output() const;
  // Waits up to 20 seconds (longer in the sanitizer build) for `ready`.
  // Returns whether it held.
  static bool waitFor(const std::function<bool()>& ready);
  // Waits until the terminal's output holds `text`.
  bool waitForOutput(const std::string& text);

 private:
  // Runs xdotool on the session's display with `arguments`.
  void xdotool(const std::string& arguments) const;

  pid_t server_ = -1;
  pid_t xterm_ = -1;
  std::string display_;
  std::string log_;
};

}  // namespace quavrix::testsupport

#endif  // QUAVRIX_TESTING_XTERM_SESSION_H_
