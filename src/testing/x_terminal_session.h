// A real X terminal emulator for whole-program tests: an X server of the
// test's own (Xvfb, on a display number it picks itself), one emulator
// window running one shell command, and keys typed at that window through
// the X server's XTEST extension (xdotool), as a user types them. Generic
// over the emulator: xterm, st, mlterm. Nothing here sleeps for a fixed
// time: a test waits for what it expects.
#ifndef QUAVRIX_TESTING_X_TERMINAL_SESSION_H_
#define QUAVRIX_TESTING_X_TERMINAL_SESSION_H_

#include <sys/types.h>

#include <functional>
#include <string>
#include <vector>

#include "testing/temp_dir.h"

namespace quavrix::testsupport {

// The emulators a session can start, each with its own defaults, as a user
// who never changed them has them.
enum class XEmulator {
  kXterm,   // 80 by 25; Alt sends the eighth bit, modifyOtherKeys is off; its
            // log holds every byte written to the terminal
  kSt,      // st
  kMlterm,  // mlterm
};

class XTerminalSession {
 public:
  // Starts the X server and in it `emulator` running `command` (a shell
  // command line), and gives its window the keyboard. Throws
  // std::runtime_error when a tool is missing or the window never shows.
  XTerminalSession(XEmulator emulator, const std::string& command);
  // Starts `emulator` running `program` in `directory`.
  XTerminalSession(XEmulator emulator, const std::string& directory, const std::string& program);
  ~XTerminalSession();
  XTerminalSession(const XTerminalSession&) = delete;
  XTerminalSession& operator=(const XTerminalSession&) = delete;

  // Types `text` as characters, Shift included where they need it.
  void type(const std::string& text);
  // Presses keys by their X names with modifiers ("Home", "ctrl+Return",
  // "alt+x", "KP_Enter"), in order.
  void keys(const std::vector<std::string>& names);
  // Returns every byte written to the terminal since the command started.
  // REQUIRES: the emulator is xterm, the one that logs them.
  std::string output() const;
  // Waits until the terminal's output holds `text`. REQUIRES: as output().
  bool waitForOutput(const std::string& text);
  // The program below is the command's process: the program itself where
  // the command ends by running it with exec, as the directory's one does.
  //
  // Waits until the program waits for a key with no time limit (see
  // waitsForKeys): the reading has begun, after the terminal's answers.
  bool waitUntilProgramWaitsForKeys();
  // Returns what is known of the program's process, for a failure's
  // message: its id and the system call it sleeps in.
  std::string programState() const;
  // Waits until the program has ended.
  bool waitUntilProgramEnds();
  // Waits up to 20 seconds (longer in the sanitizer build) for `ready` to
  // hold. Returns whether it did.
  static bool waitFor(const std::function<bool()>& ready);

 private:
  // Returns the program's process id, or -1 before it is known.
  pid_t programPid() const;
  std::string xdotool(const std::string& arguments) const;

  TempDir work_;  // the program's process id, and xterm's log
  std::string display_;
  pid_t server_ = -1;
  pid_t emulator_ = -1;
  std::string window_;
};

}  // namespace quavrix::testsupport

#endif  // QUAVRIX_TESTING_X_TERMINAL_SESSION_H_
