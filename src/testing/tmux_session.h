// A real terminal emulator for whole-program tests: a private tmux server
// running one command in a pane of a given size, with keys sent by name, as
// bytes or as a paste, the window resized, and the screen and every byte the
// pane got read back. Nothing here sleeps for a fixed time: a test waits for
// what it expects to see.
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
  // that tmux sends its own sequences for them, in order.
  void sendKeys(const std::vector<std::string>& keys);
  // Sends `text` as typed characters.
  void type(const std::string& text);
  // Sends `bytes` as they are (send-keys -H).
  void sendBytes(const std::string& bytes);
  // Pastes `text` as a terminal pastes it: marked as a paste when the
  // program asked for bracketed paste (paste-buffer -p).
  void paste(const std::string& text);
  // Gives the window `columns` by `rows`.
  void resize(int columns, int rows);
  // Returns the pane's rows as text, trailing blanks removed.
  std::vector<std::string> rows();
  // Returns the cursor's row and column, counted from 1.
  std::pair<int, int> cursor();
  // Returns whether the cursor is shown.
  bool cursorVisible();
  // Waits until the program has handed the terminal back (the bytes that
  // reset the scrolling region have reached the pane), then returns how
  // many bells it rang before: the count can no longer change. Returns -1
  // when the hand-back never comes.
  int bellsRung();
  // Waits up to 10 seconds (longer in the sanitizer build, see
  // kSlowdown) for `ready` to hold of the rows. Returns whether it did.
  bool waitFor(const std::function<bool(const std::vector<std::string>&)>& ready);
  // Waits until the program shows the key prompt and waits for its key:
  // keys pressed during the prompt's pause are thrown away, so a test sends
  // its answer only once the program sleeps in the wait that follows.
  // Returns whether it came to that.
  bool awaitKeyPrompt(const std::string& programName = "quavrix");
  // Returns how many bytes wait unread in the pane's terminal, typed and
  // not yet taken by any program; -1 when it cannot tell.
  long unreadBytes();
  // Waits until some row holds `text`.
  bool waitForText(const std::string& text);
  // Waits until row `row` (counted from 1) is `text` and the cursor stands
  // at `cursor`. Returns whether it came to that.
  bool waitForRow(int row, const std::string& text, std::pair<int, int> cursor);
  // Returns whether `programName`, run in the pane, sleeps (waits for
  // input) rather than runs.
  bool programSleeps(const std::string& programName);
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
  std::string outputFile_;
};

}  // namespace quavrix::testsupport

#endif  // QUAVRIX_TESTING_TMUX_SESSION_H_
