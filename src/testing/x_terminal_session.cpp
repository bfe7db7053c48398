#include "testing/x_terminal_session.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <stdexcept>
#include <thread>

#include "testing/program_run.h"
#include "testing/pty_program.h"

namespace quavrix::testsupport {
namespace {

// What is particular to each emulator.
struct EmulatorTraits {
  std::string tool;
  std::vector<std::string> options;      // before the command it runs
  std::vector<std::string> environment;  // given besides DISPLAY
};

// Returns the traits of `emulator`, `log` the file xterm logs to.
EmulatorTraits traitsOf(XEmulator emulator, const std::string& log) {
  switch (emulator) {
    case XEmulator::kXterm:
      return {"xterm",
              {"-geometry", "80x25", "-l", "-lf", log, "-e"},
              {"LC_ALL=C.UTF-8", "TERM=xterm"}};
    case XEmulator::kSt:
      return {"st", {"-e"}, {}};
    case XEmulator::kMlterm:
      return {"mlterm", {"-e"}, {}};
  }
  throw std::logic_error("no such emulator");
}

// Ends `pid` and its process group with SIGTERM, so that an X server
// removes its lock and socket for the next one to take the display, and with
// SIGKILL where it has not ended within a few seconds.
void stop(pid_t& pid) {
  if (pid <= 0) return;
  kill(-pid, SIGTERM);
  kill(pid, SIGTERM);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (waitpid(pid, nullptr, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      kill(-pid, SIGKILL);
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  pid = -1;
}

// Starts an X server on a display it finds free. Returns its process id and
// sets `display`.
pid_t startServer(std::string& display) {
  const std::string server = requireTool("Xvfb");
  int ready[2];
  if (pipe2(ready, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  // The server writes the number of the display it found free once it
  // takes connections.
  pid_t pid = startInBackground({server, "-displayfd", std::to_string(ready[1]), "-screen", "0",
                                 "1024x768x24", "-nolisten", "tcp"},
                                environmentWith({}), ready[1]);
  close(ready[1]);
  std::string number;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30 * kSlowdown);
  while (number.find('\n') == std::string::npos && std::chrono::steady_clock::now() < deadline) {
    pollfd input{ready[0], POLLIN, 0};
    if (poll(&input, 1, 100) <= 0) continue;
    char buffer[16];
    const ssize_t count = read(ready[0], buffer, sizeof buffer);
    if (count <= 0) break;
    number.append(buffer, static_cast<std::size_t>(count));
  }
  close(ready[0]);
  if (number.find('\n') == std::string::npos) {
    stop(pid);
    throw std::runtime_error("Xvfb did not start");
  }
  display = ":" + number.substr(0, number.find('\n'));
  return pid;
}

}  // namespace

XTerminalSession::XTerminalSession(XEmulator emulator, const std::string& command) {
  const EmulatorTraits traits = traitsOf(emulator, work_ / "log");
  std::vector<std::string> argv = {requireTool(traits.tool)};
  requireTool("xdotool");
  server_ = startServer(display_);
  // When many servers start at once, one may name its display a moment
  // before a client can connect; st tries once and ends.
  if (!waitFor([&] { return !xdotool("getdisplaygeometry").empty(); })) {
    stop(server_);
    throw std::runtime_error("Xvfb on " + display_ + " takes no client");
  }
  argv.insert(argv.end(), traits.options.begin(), traits.options.end());
  // The shell notes its process id, which stays the program's where the
  // command runs it with exec.
  argv.insert(argv.end(), {"/bin/sh", "-c",
                           "echo $$ > " + shellQuote(work_ / "pid") + " && exec /bin/sh -c " +
                               shellQuote(command)});
  std::vector<std::string> environment = traits.environment;
  environment.push_back("DISPLAY=" + display_);
  emulator_ = startInBackground(argv, environmentWith(environment));
  // Only a window that is shown can be given the keyboard. Each emulator's
  // window class is its tool's name.
  const bool shown = waitFor([&] {
    window_ = xdotool("search --onlyvisible --class " + shellQuote(traits.tool));
    window_ = window_.substr(0, window_.find('\n'));
    return !window_.empty();
  });
  if (!shown) {
    int status = 0;
    std::string state = " (it runs)";
    if (waitpid(emulator_, &status, WNOHANG) == emulator_) {
      state = " (it ended with status " + std::to_string(WEXITSTATUS(status)) + ")";
      emulator_ = -1;
    }
    stop(emulator_);
    stop(server_);
    throw std::runtime_error(traits.tool + "'s window never showed on display " + display_ + state);
  }
  xdotool("windowfocus --sync " + window_);
}

XTerminalSession::XTerminalSession(XEmulator emulator, const std::string& directory,
                                   const std::string& program)
    : XTerminalSession(emulator,
                       "cd " + shellQuote(directory) + " && exec " + shellQuote(program)) {}

XTerminalSession::~XTerminalSession() {
  // The program and what it started may outlive the hang-up that ending
  // the emulator sends them (a shell that ignores it, and what it runs),
  // so their process group, the emulator's terminal's, is ended first. The
  // id is the program's only while its parent is the emulator, which has
  // not reaped it.
  const pid_t program = programPid();
  if (program > 0 && emulator_ > 0 && parentProcess(program) == emulator_) kill(-program, SIGKILL);
  stop(emulator_);
  stop(server_);
}

std::string XTerminalSession::xdotool(const std::string& arguments) const {
  return commandOutput("DISPLAY=" + display_ + " xdotool " + arguments + " 2>/dev/null");
}

void XTerminalSession::type(const std::string& text) {
  xdotool("type --delay 30 -- " + shellQuote(text));
}

void XTerminalSession::keys(const std::vector<std::string>& names) {
  std::string words;
  for (const std::string& name : names) words += " " + shellQuote(name);
  xdotool("key --delay 30" + words);
}

std::string XTerminalSession::output() const {
  return work_.exists("log") ? work_.read("log") : "";
}

bool XTerminalSession::waitForOutput(const std::string& text) {
  return waitFor([&] { return output().find(text) != std::string::npos; });
}

pid_t XTerminalSession::programPid() const {
  if (!work_.exists("pid")) return -1;
  const std::string pid = work_.read("pid");
  return pid.ends_with('\n') ? std::atoi(pid.c_str()) : -1;
}

bool XTerminalSession::waitUntilProgramWaitsForKeys() {
  return waitFor([&] {
    const pid_t pid = programPid();
    return pid > 0 && waitsForKeys(pid);
  });
}

std::string XTerminalSession::programState() const {
  const pid_t pid = programPid();
  if (pid <= 0) return "the program never started (display " + display_ + ")";
  return "program " + std::to_string(pid) + " on display " + display_ + ", system call " +
         commandOutput("cat /proc/" + std::to_string(pid) + "/syscall 2>&1");
}

bool XTerminalSession::waitUntilProgramEnds() {
  return waitFor([&] {
    const pid_t pid = programPid();
    if (pid <= 0) return false;
    // Ended, or a zombie that the emulator has not reaped yet.
    const char state = processState(pid);
    return state == 0 || state == 'Z';
  });
}

bool XTerminalSession::waitFor(const std::function<bool()>& ready) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20 * kSlowdown);
  while (!ready()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

}  // namespace quavrix::testsupport
