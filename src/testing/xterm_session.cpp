/*
 * Runs a shell command in an xterm on a private Xvfb server and drives it with xdotool. The
 * constructor starts the server, learns its display number through a pipe, starts xterm there and
 * focuses its window, so keys can be sent once it returns. Input goes through xdotool to the X
 * server; what the command prints comes back through xterm's log, which output() reads and
 * waitForOutput() polls. Both child processes lead their own process groups, which the destructor
 * kills before it removes the log.
 */
#include "testing/xterm_session.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <thread>

#include "testing/program_run.h"

namespace quavrix::testsupport {
namespace {

// Makes `text` one shell word: a quote inside closes the string, adds an escaped quote and reopens
// it, so it's becomes 'it'\''s'.
std::string quote(const std::string& text) {
  std::string quoted = "'";
  for (const char c : text) {
    if (c == '\'') {
      quoted += "'\\''";
    } else {
      quoted += c;
    }
  }
  return quoted + "'";
}

// Starts `argv` with `extra` added to the environment; `keep` stays open
// in the child. Returns its process id.
pid_t start(std::vector<std::string> argv, const std::vector<std::string>& extra, int keep = -1) {
  const pid_t child = fork();
  if (child < 0) throw std::runtime_error("fork failed");
  if (child == 0) {
    // A new session makes the child a group leader, so that stop() can reach its descendants
    // through the negative process id.
    setsid();
    for (const std::string& variable : extra) putenv(const_cast<char*>(variable.c_str()));
    const int null = open("/dev/null", O_RDWR);
    dup2(null, STDIN_FILENO);
    dup2(null, STDOUT_FILENO);
    dup2(null, STDERR_FILENO);
    // The pipe is close-on-exec; clearing the flag in this child alone lets the server inherit the
    // write end.
    if (keep >= 0) fcntl(keep, F_SETFD, 0);
    std::vector<char*> args;
    for (std::string& word : argv) args.push_back(word.data());
    args.push_back(nullptr);
    execv(args[0], args.data());
    // _exit keeps a child whose execv failed from running the parent's exit handlers or flushing
    // its copied buffers.
    _exit(127);
  }
  return child;
}

void stop(pid_t process) {
  if (process <= 0) return;
  kill(-process, SIGKILL);
  // Reaches the child even when it has not yet made its own group in setsid().
  kill(process, SIGKILL);
  waitpid(process, nullptr, 0);
}

int sessionCounter = 0;

}  // namespace

XtermSession::XtermSession(const std::string& command, int columns, int rows) {
  const std::string server = requireTool("Xvfb");
  const std::string xterm = requireTool("xterm");
  requireTool("xdotool");

  // The server writes the number of the display it found free once it
  // takes connections.
  int ready[2];
  if (pipe2(ready, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  server_ = start({server, "-displayfd", std::to_string(ready[1]), "-screen", "0", "1024x768x24",
                   "-nolisten", "tcp"},
                  {}, ready[1]);
  // With the parent's copy closed, a server that dies gives end of file, and the loop below ends
  // before the deadline.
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
    stop(server_);
    throw std::runtime_error("Xvfb did not start");
  }
  number.pop_back();
  display_ = ":" + number;

  log_ = "/tmp/quavrix-xterm-" + std::to_string(getpid()) + "-" + std::to_string(++sessionCounter) +
         ".log";
  std::remove(log_.c_str());
  // xterm's own defaults otherwise, as a user who never changed them has
  // them: Alt sends the eighth bit, modifyOtherKeys is off.
  xterm_ = start({xterm, "-geometry", std::to_string(columns) + "x" + std::to_string(rows), "-l",
                  "-lf", log_, "-e", "/bin/sh", "-c", command},
                 {"DISPLAY=" + display_, "LC_ALL=C.UTF-8", "TERM=xterm"});
  // Only a window that is shown can be given the keyboard.
  std::string window;
  const bool shown = waitFor([&] {
    window = commandOutput("DISPLAY=" + display_ +
                           " xdotool search --onlyvisible --class xterm 2>/dev/null");
    return !window.empty();
  });
  if (!shown) {
    // The destructor does not run for a constructor that throws, so both processes are ended here.
    stop(xterm_);
    stop(server_);
    throw std::runtime_error("xterm did not start");
  }
  // The search prints one window id per line; the first is used.
  window = window.substr(0, window.find('\n'));
  xdotool("windowfocus --sync " + window);
}

XtermSession::~XtermSession() {
  stop(xterm_);
  stop(server_);
  std::remove(log_.c_str());
}

void XtermSession::xdotool(const std::string& arguments) const {
  (void)commandOutput("DISPLAY=" + display_ + " xdotool " + arguments + " 2>/dev/null");
}

void XtermSession::sendKeys(const std::vector<std::string>& keys) {
  std::string names;
  for (const std::string& key : keys) names += " " + quote(key);
  xdotool("key --delay 30" + names);
}

void XtermSession::type(const std::string& text) {
  xdotool("type --delay 30 -- " + quote(text));
}

std::string XtermSession::output() const {
  std::ifstream in(log_, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool XtermSession::waitFor(const std::function<bool()>& ready) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20 * kSlowdown);
  while (std::chrono::steady_clock::now() < deadline) {
    if (ready()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  // A last check counts what came true during the final sleep.
  return ready();
}

// Searches the whole log, so text printed before the call counts too.
bool XtermSession::waitForOutput(const std::string& text) {
  return waitFor([&] { return output().find(text) != std::string::npos; });
}

}  // namespace quavrix::testsupport
