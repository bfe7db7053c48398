// A program on a pseudo-terminal of its own, with the test as the terminal:
// the pty is the program's controlling terminal and all three of its
// standard streams; the test reads every byte the program writes and sends
// what a terminal would send, keys and answers alike. Nothing here sleeps
// for a fixed time: a test waits for the output it expects.
#ifndef QUAVRIX_TESTING_PTY_TERMINAL_H_
#define QUAVRIX_TESTING_PTY_TERMINAL_H_

#include <sys/types.h>

#include <string>
#include <string_view>
#include <vector>

namespace quavrix::testsupport {

class PtyTerminal {
 public:
  // Starts `command` (the program's path first, then its arguments) in
  // `directory` with only `environment`, in a new session on a new pty of
  // `columns` by `rows`. Throws std::runtime_error when it cannot.
  PtyTerminal(const std::vector<std::string>& command, const std::string& directory,
             const std::vector<std::string>& environment, int columns = 80, int rows = 25);
  // Kills the program if it still runs.
  ~PtyTerminal();
  PtyTerminal(const PtyTerminal&) = delete;
  PtyTerminal& operator=(const PtyTerminal&) = delete;

  // Waits up to `seconds` (times kSlowdown) until the program's output,
  // from its offset `from` on, holds `text`. Returns whether it did.
  bool waitForOutput(std::string_view text, int seconds = 20, std::size_t from = 0);
  // Returns every byte the program has written so far.
  const std::string& output() const { return output_; }
  // Sends `bytes` as the terminal's keyboard does.
  void send(std::string_view bytes);
  // Waits up to `seconds` (times kSlowdown) for the program to end, reading
  // what it writes. Returns its exit status (128 + the signal that ended
  // it), or -1 when it did not end in time.
  int waitForExit(int seconds = 20);

 private:
  // Reads what has come, waiting at most `timeoutMs`. Returns false once
  // the program's side of the pty is closed.
  bool readSome(int timeoutMs);

  int master_ = -1;
  pid_t child_ = -1;
  int status_ = -1;
  std::string output_;
};

}  // namespace quavrix::testsupport

#endif  // QUAVRIX_TESTING_PTY_TERMINAL_H_
