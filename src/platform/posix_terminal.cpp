#include "platform/posix_terminal.h"

#include <fcntl.h>
#include <linux/kd.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>

namespace quavrix {
namespace {

// What the signal handlers need, kept where a handler may reach it without
// locks: the terminal's own settings, the raw ones, and the bytes that hand
// the screen back. The leave sequence has two slots so that a handler never
// reads one half-written.
struct SignalState {
  int modeFd = -1;
  int screenFd = -1;
  termios saved{};
  termios raw{};
  char leave[2][128]{};
  std::size_t leaveLength[2]{};
  std::atomic<int> leaveSlot{0};
  std::atomic<bool> active{false};
  volatile sig_atomic_t resized = 0;
  volatile sig_atomic_t continued = 0;
};

SignalState signalState;

constexpr int kDeadlySignals[] = {SIGTERM, SIGHUP, SIGINT, SIGQUIT};

void writeAll(int fd, const char* bytes, std::size_t length) {
  while (length > 0) {
    const ssize_t written = write(fd, bytes, length);
    if (written < 0) {
      if (errno == EINTR) continue;
      return;
    }
    bytes += written;
    length -= static_cast<std::size_t>(written);
  }
}

// Async-signal-safe: write and tcsetattr only.
void handBackScreen() {
  if (!signalState.active.load()) return;
  const int slot = signalState.leaveSlot.load();
  if (signalState.screenFd >= 0) {
    writeAll(signalState.screenFd, signalState.leave[slot], signalState.leaveLength[slot]);
  }
  if (signalState.modeFd >= 0) tcsetattr(signalState.modeFd, TCSANOW, &signalState.saved);
}

void onDeadlySignal(int number) {
  const int savedErrno = errno;
  handBackScreen();
  signal(number, SIG_DFL);
  raise(number);
  errno = savedErrno;
}

void install(int number, void (*handler)(int));

void onStop(int) {
  const int savedErrno = errno;
  handBackScreen();
  signal(SIGTSTP, SIG_DFL);
  sigset_t stop;
  sigemptyset(&stop);
  sigaddset(&stop, SIGTSTP);
  sigprocmask(SIG_UNBLOCK, &stop, nullptr);
  raise(SIGTSTP);
  // Continued: the program goes on where it was.
  install(SIGTSTP, onStop);
  errno = savedErrno;
}

void onContinue(int) {
  const int savedErrno = errno;
  if (signalState.active.load() && signalState.modeFd >= 0) {
    tcsetattr(signalState.modeFd, TCSANOW, &signalState.raw);
  }
  signalState.continued = 1;
  errno = savedErrno;
}

void onResize(int) {
  signalState.resized = 1;
}

void install(int number, void (*handler)(int)) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  // No SA_RESTART: a signal ends the wait for a key, so that the console can
  // set the screen up again.
  action.sa_flags = 0;
  sigaction(number, &action, nullptr);
}

}  // namespace

PosixTerminal::PosixTerminal() {
  inputIsTerminal_ = isatty(STDIN_FILENO) == 1;
  outputIsTerminal_ = isatty(STDOUT_FILENO) == 1;
  if (outputIsTerminal_) {
    screenFd_ = STDOUT_FILENO;
  } else {
    screenFd_ = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    ownsScreenFd_ = screenFd_ >= 0;
    if (screenFd_ < 0 && inputIsTerminal_) screenFd_ = STDIN_FILENO;
  }
  modeFd_ = inputIsTerminal_ ? STDIN_FILENO : screenFd_;
  if (screenFd_ >= 0) {
    winsize window{};
    if (ioctl(screenFd_, TIOCGWINSZ, &window) == 0 && window.ws_col > 0 && window.ws_row > 0) {
      size_ = TerminalSize{window.ws_col, window.ws_row};
    }
    char keyboardType = 0;
    linuxConsole_ = ioctl(screenFd_, KDGKBTYPE, &keyboardType) == 0;
  }
}

PosixTerminal::~PosixTerminal() {
  leaveRawMode();
  if (ownsScreenFd_) close(screenFd_);
}

void PosixTerminal::enterRawMode() {
  if (raw_ || modeFd_ < 0) return;
  termios saved{};
  if (tcgetattr(modeFd_, &saved) != 0) return;
  termios raw = saved;
  // Ctrl+C, Ctrl+Z, Ctrl+S, Ctrl+Q, Ctrl+\, Ctrl+V and Ctrl+O arrive as bytes;
  // carriage return stays a carriage return; output goes out untranslated.
  raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ISIG | IEXTEN);
  raw.c_iflag &= ~static_cast<tcflag_t>(IXON | ICRNL | INLCR | IGNCR);
  raw.c_oflag &= ~static_cast<tcflag_t>(OPOST);
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  signalState.modeFd = modeFd_;
  signalState.screenFd = screenFd_;
  signalState.saved = saved;
  signalState.raw = raw;
  signalState.active.store(true);
  for (int number : kDeadlySignals) install(number, onDeadlySignal);
  install(SIGTSTP, onStop);
  install(SIGCONT, onContinue);
  install(SIGWINCH, onResize);
  // TCSANOW keeps the keys typed ahead: they are the reply's first keys.
  if (tcsetattr(modeFd_, TCSANOW, &raw) != 0) {
    signalState.active.store(false);
    return;
  }
  raw_ = true;
}

void PosixTerminal::leaveRawMode() {
  if (!raw_) return;
  tcsetattr(modeFd_, TCSANOW, &signalState.saved);
  signalState.active.store(false);
  for (int number : kDeadlySignals) signal(number, SIG_DFL);
  signal(SIGTSTP, SIG_DFL);
  signal(SIGCONT, SIG_DFL);
  signal(SIGWINCH, SIG_DFL);
  raw_ = false;
}

void PosixTerminal::setLeaveSequence(std::string_view bytes) {
  const int next = 1 - signalState.leaveSlot.load();
  const std::size_t length = std::min(bytes.size(), sizeof signalState.leave[next]);
  std::memcpy(signalState.leave[next], bytes.data(), length);
  signalState.leaveLength[next] = length;
  signalState.leaveSlot.store(next);
}

void PosixTerminal::writeScreen(std::string_view bytes) {
  if (screenFd_ >= 0) writeAll(screenFd_, bytes.data(), bytes.size());
}

void PosixTerminal::writeOutput(std::string_view bytes) {
  writeAll(STDOUT_FILENO, bytes.data(), bytes.size());
}

long PosixTerminal::readKeys(char* buffer, std::size_t capacity, int timeoutMs) {
  if (signalState.resized || signalState.continued) return 0;
  pollfd input{STDIN_FILENO, POLLIN, 0};
  const int ready = poll(&input, 1, timeoutMs);
  if (ready == 0 || (ready < 0 && errno == EINTR)) return 0;
  if (ready < 0) return -1;
  const ssize_t count = read(STDIN_FILENO, buffer, capacity);
  if (count < 0 && (errno == EINTR || errno == EAGAIN)) return 0;
  if (count <= 0) return -1;
  return count;
}

bool PosixTerminal::keysWaiting() {
  pollfd input{STDIN_FILENO, POLLIN, 0};
  return poll(&input, 1, 0) == 1;
}

void PosixTerminal::discardKeys() {
  if (inputIsTerminal_) tcflush(STDIN_FILENO, TCIFLUSH);
}

TerminalEvents PosixTerminal::takeEvents() {
  TerminalEvents events;
  events.resized = signalState.resized != 0;
  events.continued = signalState.continued != 0;
  signalState.resized = 0;
  signalState.continued = 0;
  return events;
}

int PosixTerminal::readInputByte() {
  unsigned char byte = 0;
  for (;;) {
    const ssize_t count = read(STDIN_FILENO, &byte, 1);
    if (count == 1) return byte;
    if (count < 0 && errno == EINTR) continue;
    return -1;
  }
}

}  // namespace quavrix
