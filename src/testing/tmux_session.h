// A real terminal emulator for whole-program tests: a private tmux server
// running one command in a pane of a fixed size, with keys sent by name and
// the screen read back.
#ifndef QUAVRIX_TESTING_TMUX_SESSION_H_
#define QUAVRIX_TESTING_TMUX_SESSION_H_

#include <functional>
#include <string>
#include <vector>

namespace quavrix::testsupport {

class TmuxSession {
 public:
  // Starts `command` (a shell command line) in a pane of `columns` by `rows`.
  TmuxSession(const std::string& command, int columns = 80, int rows = 25);
  ~TmuxSession();
  TmuxSession(const TmuxSession&) = delete;
  TmuxSession& operator=(const TmuxSession&) = delete;

  // Sends keys by tmux's key names ("Enter", "Left", "C-c", "IC", ...), so
  // that tmux sends its own sequences for them.
  void sendKeys(const std::vector<std::string>& keys);
  // Sends `text` as typed characters.
  void type(const std::string& text);
  // Returns the pane's rows as text, trailing blanks removed.
  std::vector<std::string> rows();
  // Returns the cursor's row and column, counted from 1.
  std::pair<int, int> cursor();
  // Returns whether the cursor is shown.
  bool cursorVisible();
  // Returns how many bells the pane has rung.
  int bells();
  // Waits up to 10 seconds for `ready` to hold of the rows. Returns whether
  // it did.
  bool waitFor(const std::function<bool(const std::vector<std::string>&)>& ready);
  // Waits until some row holds `text`.
  bool waitForText(const std::string& text);
  // Sends `signal` to the process running in the pane.
  void signalProgram(int signal, const std::string& programName);
  // Returns the pane's own terminal device, e.g. /dev/pts/3.
  std::string paneTerminal();
  // Returns every byte written to the pane since the command started, for
  // what the screen does not show (such as the cursor's shape). tmux passes
  // them on a moment after it shows them.
  std::string paneOutput();

 private:
  std::string tmux(const std::string& arguments);

  std::string socket_;
  std::string bellFile_;
  std::string outputFile_;
};

}  // namespace quavrix::testsupport

#endif  // QUAVRIX_TESTING_TMUX_SESSION_H_
