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

std::string quote(const std::string& text) {
  std::string quoted = "'";
  for (const char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

// Starts `argv` with DISPLAY `display` (none when empty); `keepFd` stays
// open in the child. Returns its process id.
pid_t start(const std::vector<std::string>& argv, const std::string& display, int keepFd = -1) {
  std::vector<char*> pointers;
  for (const std::string& argument : argv) pointers.push_back(const_cast<char*>(argument.c_str()));
  pointers.push_back(nullptr);
  const pid_t child = fork();
  if (child == 0) {
    setpgid(0, 0);
    if (!display.empty()) setenv("DISPLAY", display.c_str(), 1);
    const int null = open("/dev/null", O_RDWR);
    for (int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) dup2(null, fd);
    for (int fd = 3; fd < 1024; ++fd) {
      if (fd != keepFd) close(fd);
    }
    execv(pointers[0], pointers.data());
    _exit(127);
  }
  return child;
}

void stop(pid_t& pid) {
  if (pid <= 0) return;
  kill(-pid, SIGKILL);
  waitpid(pid, nullptr, 0);
  pid = -1;
}

}  // namespace

XTerminalSession::XTerminalSession(const std::vector<std::string>& emulator,
                                   const std::string& directory, const std::string& program) {
  const std::string server = requireTool("Xvfb");
  requireTool("xdotool");
  int pipeFds[2];
  if (pipe(pipeFds) != 0) throw std::runtime_error("pipe failed");
  // The server picks a free display itself and writes its number once it
  // takes connections.
  server_ = start({server, "-displayfd", std::to_string(pipeFds[1]), "-screen", "0", "800x600x24",
                   "-nolisten", "tcp"},
                  "", pipeFds[1]);
  close(pipeFds[1]);
  std::string number;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20 * kSlowdown);
  while (number.empty() || number.back() != '\n') {
    pollfd ready{pipeFds[0], POLLIN, 0};
    char c = 0;
    if (std::chrono::steady_clock::now() > deadline || poll(&ready, 1, 100) < 0 ||
        (ready.revents != 0 && read(pipeFds[0], &c, 1) != 1)) {
      close(pipeFds[0]);
      stop(server_);
      throw std::runtime_error("Xvfb did not start");
    }
    if (c != 0) number += c;
  }
  close(pipeFds[0]);
  display_ = ":" + number.substr(0, number.size() - 1);

  std::vector<std::string> argv = emulator;
  argv[0] = requireTool(argv[0]);
  argv.insert(argv.end(), {"/bin/sh", "-c",
                           "echo $$ > " + quote(work_ / "pid") + " && cd " + quote(directory) +
                               " && exec " + quote(program)});
  emulator_ = start(argv, display_);
  // The only window of the server is the emulator's.
  const bool shown = waitFor([&] {
    window_ = xdotool("search --onlyvisible --name ''");
    window_ = window_.substr(0, window_.find('\n'));
    return !window_.empty();
  });
  if (!shown) {
    stop(emulator_);
    stop(server_);
    throw std::runtime_error("the emulator's window never showed");
  }
  xdotool("windowfocus --sync " + window_);
}

XTerminalSession::~XTerminalSession() {
  stop(emulator_);
  stop(server_);
}

std::string XTerminalSession::xdotool(const std::string& arguments) const {
  return commandOutput("DISPLAY=" + display_ + " xdotool " + arguments + " 2>/dev/null");
}

void XTerminalSession::type(const std::string& text) {
  xdotool("type --delay 20 " + quote(text));
}

void XTerminalSession::keys(const std::vector<std::string>& names) {
  for (const std::string& name : names) xdotool("key " + quote(name));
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
    std::string stat = commandOutput("cat /proc/" + std::to_string(pid) + "/stat 2>/dev/null");
    const std::size_t name = stat.rfind(')');
    return stat.empty() ||
           (name != std::string::npos && name + 2 < stat.size() && stat[name + 2] == 'Z');
  });
}

bool XTerminalSession::waitFor(const std::function<bool()>& ready) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10 * kSlowdown);
  while (!ready()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

}  // namespace quavrix::testsupport
