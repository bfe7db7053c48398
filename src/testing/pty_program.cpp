#include "testing/pty_program.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <sys/syscall.h>

#include <cerrno>
#include <chrono>
#include <fstream>
#include <stdexcept>
#include <vector>

#include "testing/program_run.h"

namespace quavrix::testsupport {

bool waitsForKeys(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/syscall");
  long number = -1;
  std::string fds, count, limit;
  if (!(in >> number >> fds >> count >> limit)) return false;
  // poll(fds, 1, -1), or ppoll(fds, 1, NULL, ...) as the C library may
  // make of it.
  return (number == SYS_poll && (limit == "0xffffffff" || limit == "0xffffffffffffffff")) ||
         (number == SYS_ppoll && limit == "0x0");
}

PtyProgram::PtyProgram(const std::string& directory, std::string answers)
    : PtyProgram({programPath()}, directory,
                 {"PATH=/usr/bin:/bin", "TERM=xterm-256color", "LC_ALL=C", "TZ=UTC",
                  "ASAN_OPTIONS=verify_asan_link_order=0"},
                 std::move(answers)) {}

PtyProgram::PtyProgram(const std::vector<std::string>& command, const std::string& directory,
                       const std::vector<std::string>& environment)
    : PtyProgram(command, directory, environment, std::nullopt) {}

PtyProgram::PtyProgram(const std::vector<std::string>& command, const std::string& directory,
                       const std::vector<std::string>& environment,
                       std::optional<std::string> answers)
    : answers_(std::move(answers)) {
  winsize size{};
  size.ws_row = 25;
  size.ws_col = 80;
  int slave = -1;
  if (openpty(&master_, &slave, nullptr, nullptr, &size) != 0) {
    throw std::runtime_error("openpty failed");
  }
  // No other child of the test holds the terminal open.
  fcntl(master_, F_SETFD, FD_CLOEXEC);
  std::vector<std::string> argvWords = command;
  std::vector<std::string> envpWords = environment;
  const std::vector<char*> argv = execWords(argvWords);
  const std::vector<char*> envp = execWords(envpWords);
  int told[2];
  if (pipe(told) != 0) {
    // A constructor that throws runs no destructor.
    close(slave);
    close(master_);
    throw std::runtime_error("pipe failed");
  }
  child_ = fork();
  if (child_ < 0) {
    for (const int fd : {slave, master_, told[0], told[1]}) close(fd);
    throw std::runtime_error("fork failed");
  }
  if (child_ == 0) {
    // The session's leader, as a shell with job control: the program runs
    // as the foreground job in a process group of its own, so that a stop
    // stops it (a group without a parent in the session is never stopped).
    setsid();
    ioctl(slave, TIOCSCTTY, 0);
    for (int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) dup2(slave, fd);
    close(slave);
    close(master_);
    close(told[0]);
    if (chdir(directory.c_str()) != 0) _exit(126);
    for (int caught : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE}) ::signal(caught, SIG_DFL);
    const pid_t leader = getpid();
    const pid_t job = fork();
    if (job == 0) {
      // The job ends with the leader, which is all the destructor kills;
      // the setting holds across the exec of a program that is not
      // set-user-ID. A leader gone before this call would never send it.
      prctl(PR_SET_PDEATHSIG, SIGKILL);
      if (getppid() != leader) _exit(125);
      close(told[1]);
      setpgid(0, 0);
      ::signal(SIGTTOU, SIG_IGN);
      tcsetpgrp(STDIN_FILENO, getpid());
      ::signal(SIGTTOU, SIG_DFL);
      execve(argv[0], argv.data(), envp.data());
      _exit(127);
    }
    if (job > 0) setpgid(job, job);
    (void)!write(told[1], &job, sizeof job);
    close(told[1]);
    int status = 0;
    if (job < 0 || waitpid(job, &status, 0) != job) _exit(125);
    _exit(WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status));
  }
  close(slave);
  close(told[1]);
  if (read(told[0], &program_, sizeof program_) != sizeof program_) program_ = -1;
  close(told[0]);
}

PtyProgram::~PtyProgram() {
  // Only the leader is killed by its id: it is the test's own child, whose
  // id stays its own until it is reaped, while the program is the leader's
  // child, whose id may already be reaped and given to another process.
  if (child_ > 0 && status_ < 0) {
    kill(child_, SIGKILL);
    waitpid(child_, nullptr, 0);
  }
  close(master_);
}

void PtyProgram::type(std::string_view bytes) {
  typedAt_ = output_.size();
  while (!bytes.empty()) {
    const ssize_t written = write(master_, bytes.data(), bytes.size());
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return;
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
}

bool PtyProgram::readSome(int waitMs) {
  pollfd ready{master_, POLLIN, 0};
  if (poll(&ready, 1, waitMs) <= 0) return true;
  char buffer[4096];
  const ssize_t count = read(master_, buffer, sizeof buffer);
  if (count < 0 && errno == EINTR) return true;
  // EIO: the program and whatever it started have closed the terminal.
  if (count <= 0) return false;
  output_.append(buffer, static_cast<std::size_t>(count));
  if (answers_ && output_.find("\x1b[c") != std::string::npos) {
    const std::string answers = *std::move(answers_);
    answers_.reset();
    const std::size_t typedAt = typedAt_;
    type(answers);
    typedAt_ = typedAt;
  }
  return true;
}

bool PtyProgram::waitFor(const std::function<bool(const std::string&)>& ready) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20 * kSlowdown);
  while (!ready(output_)) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    if (!readSome(50)) return ready(output_);
  }
  return true;
}

bool PtyProgram::waitForOutput(std::string_view text) {
  return waitForOutput(text, typedAt_);
}

bool PtyProgram::waitForOutput(std::string_view text, std::size_t from) {
  return waitFor(
      [&](const std::string& output) { return output.find(text, from) != std::string::npos; });
}

bool PtyProgram::waitUntilWaitingForKeys() {
  return waitFor([&](const std::string&) { return waitsForKeys(program_); });
}

void PtyProgram::resize(int columns, int rows) {
  winsize size{};
  size.ws_row = static_cast<unsigned short>(rows);
  size.ws_col = static_cast<unsigned short>(columns);
  // The kernel tells the program with SIGWINCH.
  ioctl(master_, TIOCSWINSZ, &size);
}

bool PtyProgram::stopAndContinue() {
  kill(program_, SIGTSTP);
  const bool stopped = waitFor([&](const std::string&) { return processState(program_) == 'T'; });
  kill(program_, SIGCONT);
  return stopped;
}

void PtyProgram::signal(int signal) {
  kill(program_, signal);
}

int PtyProgram::waitForEnd() {
  if (status_ >= 0) return status_;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20 * kSlowdown);
  for (;;) {
    const bool open = readSome(50);
    int status = 0;
    if (waitpid(child_, &status, open ? WNOHANG : 0) == child_) {
      // What it wrote last may still wait to be read.
      for (pollfd ready{master_, POLLIN, 0}; poll(&ready, 1, 0) > 0 && readSome(0);) {
      }
      status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      return status_;
    }
    if (std::chrono::steady_clock::now() > deadline) return -1;
  }
}

}  // namespace quavrix::testsupport
