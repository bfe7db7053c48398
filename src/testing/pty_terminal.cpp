/*
 * Runs a program as the leader of a new session on a pseudo-terminal, while the test holds the
 * master side. What the program writes enters output_ through readSome(), which runs only inside
 * waitForOutput() and waitForExit(); send() just writes. status_ stays -1 until waitForExit() has
 * reaped the child, and the destructor relies on that to know whether a process is left to kill.
 */
#include "testing/pty_terminal.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <stdexcept>

#include "testing/program_run.h"

namespace quavrix::testsupport {
namespace {

// The result points into `words`, which must outlive it unchanged; execve() needs the closing null
// pointer.
std::vector<char*> pointers(std::vector<std::string>& words) {
  std::vector<char*> result;
  for (std::string& word : words) result.push_back(word.data());
  result.push_back(nullptr);
  return result;
}

std::chrono::steady_clock::time_point deadlineIn(int seconds) {
  return std::chrono::steady_clock::now() + std::chrono::seconds(seconds * kSlowdown);
}

}  // namespace

PtyTerminal::PtyTerminal(const std::vector<std::string>& command, const std::string& directory,
                       const std::vector<std::string>& environment, int columns, int rows) {
  winsize size{};
  size.ws_col = static_cast<unsigned short>(columns);
  size.ws_row = static_cast<unsigned short>(rows);
  int slave = -1;
  if (openpty(&master_, &slave, nullptr, nullptr, &size) != 0) {
    throw std::runtime_error("openpty failed");
  }
  // The program must not inherit the master, or it would hold its own terminal open.
  fcntl(master_, F_SETFD, FD_CLOEXEC);
  std::vector<std::string> argv = command;
  std::vector<std::string> envp = environment;
  child_ = fork();
  if (child_ < 0) throw std::runtime_error("fork failed");
  if (child_ == 0) {
    // Only a session leader without a controlling terminal can take one with TIOCSCTTY, so
    // setsid() comes first.
    setsid();
    ioctl(slave, TIOCSCTTY, 0);
    for (int fd = 0; fd < 3; ++fd) dup2(slave, fd);
    if (slave > 2) close(slave);
    if (chdir(directory.c_str()) != 0) _exit(126);
    // An ignored signal stays ignored across execve(), so the default is put back.
    signal(SIGPIPE, SIG_DFL);
    std::vector<char*> args = pointers(argv);
    std::vector<char*> env = pointers(envp);
    execve(args[0], args.data(), env.data());
    _exit(127);
  }
  // While the test held a slave descriptor, reading the master would never report that the
  // program's side had closed.
  close(slave);
}

PtyTerminal::~PtyTerminal() {
  if (child_ > 0 && status_ < 0) {
    kill(child_, SIGKILL);
    waitpid(child_, nullptr, 0);
  }
  if (master_ >= 0) close(master_);
}

bool PtyTerminal::readSome(int timeoutMs) {
  pollfd input{master_, POLLIN, 0};
  const int ready = poll(&input, 1, timeoutMs);
  // A timeout or an interrupted poll counts as still open, so callers go on to their own deadline.
  if (ready <= 0) return ready == 0 || errno == EINTR;
  char buffer[4096];
  const ssize_t count = read(master_, buffer, sizeof buffer);
  if (count > 0) {
    output_.append(buffer, static_cast<std::size_t>(count));
    return true;
  }
  // EIO: the program and whatever it started have closed the pty.
  return count < 0 && errno == EINTR;
}

bool PtyTerminal::waitForOutput(std::string_view text, int seconds, std::size_t from) {
  const auto deadline = deadlineIn(seconds);
  for (;;) {
    if (output_.size() > from && output_.find(text, from) != std::string::npos) return true;
    if (std::chrono::steady_clock::now() > deadline || !readSome(50)) {
      return output_.size() > from && output_.find(text, from) != std::string::npos;
    }
  }
}

void PtyTerminal::send(std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t count = write(master_, bytes.data(), bytes.size());
    if (count < 0 && errno == EINTR) continue;
    if (count <= 0) return;
    bytes.remove_prefix(static_cast<std::size_t>(count));
  }
}

int PtyTerminal::waitForExit(int seconds) {
  // A child can be reaped only once, so later calls return the kept status.
  if (status_ >= 0) return status_;
  const auto deadline = deadlineIn(seconds);
  while (std::chrono::steady_clock::now() < deadline) {
    (void)readSome(50);
    int status = 0;
    if (waitpid(child_, &status, WNOHANG) == child_) {
      // What the program wrote last.
      for (;;) {
        // readSome(0) also returns true when nothing came, so this poll is what ends the loop if
        // another process still holds the pty open.
        pollfd input{master_, POLLIN, 0};
        if (poll(&input, 1, 0) <= 0 || !readSome(0)) break;
      }
      // A program ended by SIGKILL, signal 9, gives 128 + 9 = 137.
      status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      return status_;
    }
  }
  return -1;
}

}  // namespace quavrix::testsupport
