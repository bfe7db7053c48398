// A program run on a pseudo-terminal of the test's own, the test playing
// the terminal emulator: the pty is the program's controlling terminal and
// all three of its standard streams; the test reads every byte the program
// writes and sends what the terminal would send, keys and answers alike (or
// has the answers sent for it once the program asks). Nothing here sleeps
// for a fixed time: a test waits for what it expects to see.
#ifndef QUAVRIX_TESTING_PTY_PROGRAM_H_
#define QUAVRIX_TESTING_PTY_PROGRAM_H_

#include <sys/types.h>

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quavrix::testsupport {

// Returns whether process `pid` sleeps waiting for a key with no time
// limit, as the reading of the reply and the key prompt wait, rather than
// runs or waits a while for the terminal's answers or the rest of a
// sequence.
bool waitsForKeys(pid_t pid);

class PtyProgram {
 public:
  // Starts the built program in `directory` on a new 80 by 25
  // pseudo-terminal, its controlling terminal. Once the program has asked
  // for the device attributes (CSI c), the terminal sends `answers`, all
  // of them: the answers of the terminal played, the attributes last.
  PtyProgram(const std::string& directory, std::string answers);
  // Starts `command` (the program's path first, then its arguments) in
  // `directory` with only `environment` on a new 80 by 25 pseudo-terminal,
  // its controlling terminal. The terminal sends nothing of itself: the
  // test sends the answers with type().
  PtyProgram(const std::vector<std::string>& command, const std::string& directory,
             const std::vector<std::string>& environment);
  // Kills the program if it still runs (it ends with the session's
  // leader, which is what is killed).
  ~PtyProgram();
  PtyProgram(const PtyProgram&) = delete;
  PtyProgram& operator=(const PtyProgram&) = delete;

  // Sends `bytes` as the terminal's keys.
  void type(std::string_view bytes);
  // Reads what the program writes until `ready` holds of all it wrote so
  // far, for up to 20 seconds (longer in the sanitizer build). Returns
  // whether it held.
  bool waitFor(const std::function<bool(const std::string&)>& ready);
  // Waits until the program writes `text` after all it wrote before the call
  // of type() last made, or from the start. Returns whether it came.
  bool waitForOutput(std::string_view text);
  // Waits until the program's output from offset `from` on holds `text`.
  // Returns whether it came.
  bool waitForOutput(std::string_view text, std::size_t from);
  // Returns every byte the program wrote so far.
  const std::string& output() const { return output_; }
  // Reads what the program writes until it waits for a key (waitsForKeys).
  // Returns whether it came to that.
  bool waitUntilWaitingForKeys();
  // Gives the terminal `columns` by `rows`, as a window resized does.
  void resize(int columns, int rows);
  // Stops the program with SIGTSTP, as Ctrl+Z at a shell does, waits until
  // it has stopped, and lets it go on with SIGCONT. Returns whether it
  // stopped.
  bool stopAndContinue();
  // Sends `signal` to the program.
  void signal(int signal);
  // Reads until the program has ended. Returns its status, 128 + the
  // signal that ended it, or -1 when it did not end in time.
  int waitForEnd();

 private:
  PtyProgram(const std::vector<std::string>& command, const std::string& directory,
             const std::vector<std::string>& environment, std::optional<std::string> answers);
  // Reads what is there within `waitMs` milliseconds; false once the
  // program has closed the terminal.
  bool readSome(int waitMs);

  int master_ = -1;
  pid_t child_ = -1;    // the session's leader, which waits for the program
  pid_t program_ = -1;  // the program, in a process group of its own
  int status_ = -1;
  std::string output_;
  std::size_t typedAt_ = 0;             // output_.size() when type() was last called
  std::optional<std::string> answers_;  // sent once CSI c is asked, then none
};

}  // namespace quavrix::testsupport

#endif  // QUAVRIX_TESTING_PTY_PROGRAM_H_
