#include "platform/posix_terminal.h"

#include <fcntl.h>
#include <linux/kd.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>

namespace quavrix {
namespace {

// The signals caught while the terminal is taken, so that the screen is
// handed back before the program ends or stops.
constexpr int kCaughtSignals[] = {SIGTERM, SIGHUP, SIGINT, SIGQUIT, SIGTSTP, SIGCONT, SIGWINCH};
constexpr std::size_t kSignals = std::size(kCaughtSignals);

// What the signal handlers need, kept where a handler may reach it without
// locks: the terminal's own settings, the raw ones, and the bytes that hand
// the screen back. The hand-back bytes have two slots so that a handler never
// reads one half-written.
struct SignalState {
  int screenFd = -1;
  int keyboardFd = -1;  // the terminal whose settings raw mode changes
  bool raw = false;
  termios saved{};
  termios rawSettings{};
  char handBack[2][128]{};
  std::size_t handBackLength[2]{};
  std::atomic<int> handBackSlot{0};
  std::atomic<bool> active{false};
  volatile sig_atomic_t resized = 0;
  volatile sig_atomic_t continued = 0;
  // The actions the signals had before, put back at the hand-back.
  struct sigaction previous[kSignals] {};
  bool installed[kSignals]{};
};

SignalState signalState;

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
  const int slot = signalState.handBackSlot.load();
  if (signalState.screenFd >= 0) {
    writeAll(signalState.screenFd, signalState.handBack[slot], signalState.handBackLength[slot]);
  }
  if (signalState.raw) tcsetattr(signalState.keyboardFd, TCSANOW, &signalState.saved);
}

void onDeadlySignal(int number) {
  const int savedErrno = errno;
  handBackScreen();
  signal(number, SIG_DFL);
  raise(number);
  errno = savedErrno;
}

void catchSignal(int number, void (*handler)(int));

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
  catchSignal(SIGTSTP, onStop);
  errno = savedErrno;
}

void onContinue(int) {
  const int savedErrno = errno;
  if (signalState.active.load() && signalState.raw) {
    tcsetattr(signalState.keyboardFd, TCSANOW, &signalState.rawSettings);
  }
  signalState.continued = 1;
  errno = savedErrno;
}

void onResize(int) {
  signalState.resized = 1;
}

void catchSignal(int number, void (*handler)(int)) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  // No SA_RESTART: a signal ends the wait for a key, so that the console can
  // set the screen up again.
  action.sa_flags = 0;
  sigaction(number, &action, nullptr);
}

void (*handlerFor(int number))(int) {
  if (number == SIGTSTP) return onStop;
  if (number == SIGCONT) return onContinue;
  if (number == SIGWINCH) return onResize;
  return onDeadlySignal;
}

// A closed standard stream keeps its number taken by a descriptor opened for
// the other direction only, so that every read or write on it fails as it
// would on the closed one.
void guardStandardStream(int fd) {
  if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) return;
  const int guard = open("/dev/null", (fd == STDIN_FILENO ? O_WRONLY : O_RDONLY) | O_NOCTTY);
  if (guard >= 0 && guard != fd) {
    dup2(guard, fd);
    close(guard);
  }
}

bool readWindowSize(int fd, TerminalSize& size) {
  winsize window{};
  if (ioctl(fd, TIOCGWINSZ, &window) != 0 || window.ws_col == 0 || window.ws_row == 0) {
    return false;
  }
  size = TerminalSize{window.ws_col, window.ws_row};
  return true;
}

}  // namespace

PosixTerminal::PosixTerminal() {
  for (const int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) guardStandardStream(fd);
  inputIsTerminal_ = isatty(STDIN_FILENO) == 1;
  outputIsTerminal_ = isatty(STDOUT_FILENO) == 1;
  if (outputIsTerminal_) {
    screenFd_ = STDOUT_FILENO;
  } else {
    const int tty = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (tty >= 0) {
      // Above the standard streams, whatever happened to them.
      screenFd_ = tty > STDERR_FILENO ? tty : fcntl(tty, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
      if (screenFd_ != tty) close(tty);
      ownsScreenFd_ = screenFd_ >= 0;
    }
    if (screenFd_ < 0 && inputIsTerminal_) screenFd_ = STDIN_FILENO;
  }
  if (screenFd_ >= 0) {
    (void)readWindowSize(screenFd_, size_);
    char keyboardType = 0;
    linuxConsole_ = ioctl(screenFd_, KDGKBTYPE, &keyboardType) == 0;
  }
}

PosixTerminal::~PosixTerminal() {
  handBack();
  if (ownsScreenFd_) close(screenFd_);
}

TerminalSize PosixTerminal::screenSize() const {
  if (screenFd_ >= 0) (void)readWindowSize(screenFd_, size_);
  return size_;
}

void PosixTerminal::takeOver() {
  if (takenOver_ || screenFd_ < 0) return;
  signalState.screenFd = screenFd_;
  // The keyboard is the terminal's also when standard input is not: keys
  // typed there then neither show nor interrupt, and wait for the shell.
  signalState.keyboardFd = inputIsTerminal_ ? STDIN_FILENO : screenFd_;
  signalState.raw = false;
  if (tcgetattr(signalState.keyboardFd, &signalState.saved) == 0) {
    termios raw = signalState.saved;
    // Ctrl+C, Ctrl+Z, Ctrl+S, Ctrl+Q, Ctrl+\, Ctrl+V and Ctrl+O arrive as
    // bytes; carriage return stays a carriage return; output goes out
    // untranslated.
    raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ISIG | IEXTEN);
    raw.c_iflag &= ~static_cast<tcflag_t>(IXON | ICRNL | INLCR | IGNCR);
    raw.c_oflag &= ~static_cast<tcflag_t>(OPOST);
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    signalState.rawSettings = raw;
    signalState.raw = true;
  }
  signalState.active.store(true);
  for (std::size_t i = 0; i < kSignals; ++i) {
    const int number = kCaughtSignals[i];
    struct sigaction& previous = signalState.previous[i];
    signalState.installed[i] = false;
    if (sigaction(number, nullptr, &previous) != 0) continue;
    // A signal the caller chose to ignore (nohup, trap '' INT) stays ignored.
    const bool ignorable = number != SIGCONT && number != SIGWINCH;
    if (ignorable && previous.sa_handler == SIG_IGN) continue;
    catchSignal(number, handlerFor(number));
    signalState.installed[i] = true;
  }
  // TCSANOW keeps the keys typed ahead: they are the reply's first keys.
  if (signalState.raw &&
      tcsetattr(signalState.keyboardFd, TCSANOW, &signalState.rawSettings) != 0) {
    signalState.raw = false;
  }
  // Keys typed before the terminal was raw have been through its own input
  // processing: what it counts now (a whole line or not) was typed then.
  int waiting = 0;
  if (signalState.raw && inputIsTerminal_ && ioctl(STDIN_FILENO, FIONREAD, &waiting) == 0) {
    typedBefore_ = waiting;
    const tcflag_t input = signalState.saved.c_iflag;
    linefeedsToTurn_ = (input & ICRNL) != 0 && (input & IGNCR) == 0 ? waiting : 0;
  }
  takenOver_ = true;
}

void PosixTerminal::handBack() {
  if (!takenOver_) return;
  if (signalState.raw) tcsetattr(signalState.keyboardFd, TCSANOW, &signalState.saved);
  signalState.active.store(false);
  for (std::size_t i = 0; i < kSignals; ++i) {
    if (signalState.installed[i]) sigaction(kCaughtSignals[i], &signalState.previous[i], nullptr);
    signalState.installed[i] = false;
  }
  signalState.raw = false;
  takenOver_ = false;
}

void PosixTerminal::handBackAtOnce() {
  handBackScreen();
  signalState.active.store(false);
}

void PosixTerminal::setHandBackBytes(std::string_view bytes) {
  const int next = 1 - signalState.handBackSlot.load();
  const std::size_t length = std::min(bytes.size(), sizeof signalState.handBack[next]);
  std::memcpy(signalState.handBack[next], bytes.data(), length);
  signalState.handBackLength[next] = length;
  signalState.handBackSlot.store(next);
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
  // Enter typed before the program took the terminal reached it as the
  // line feed that the terminal's settings made of it then.
  for (ssize_t i = 0; i < count && linefeedsToTurn_ > 0; ++i, --linefeedsToTurn_) {
    if (buffer[i] == '\n') buffer[i] = '\r';
  }
  return count;
}

long PosixTerminal::readKeysOrReady(std::span<char> keys, int timeoutMs,
                                    std::span<PollDescriptor> others) {
  if (signalState.resized || signalState.continued) return 0;
  // The keyboard first, then the others: a handful, so on the stack.
  constexpr std::size_t kMost = 16;
  pollfd fds[kMost + 1];
  std::size_t count = 0;
  if (inputIsTerminal_ && !keys.empty()) fds[count++] = {STDIN_FILENO, POLLIN, 0};
  const std::size_t first = count;
  for (const PollDescriptor& other : others.first(std::min(others.size(), kMost))) {
    fds[count++] = {other.fd, other.events, 0};
  }
  const int ready = poll(fds, count, timeoutMs);
  for (std::size_t i = first; i < count; ++i) others[i - first].revents = fds[i].revents;
  if (ready == 0 || (ready < 0 && errno == EINTR)) return 0;
  if (ready < 0) return -1;
  if (first == 0 || fds[0].revents == 0) return 0;
  return readKeys(keys.data(), keys.size(), 0);
}

void PosixTerminal::discardKeys() {
  linefeedsToTurn_ = 0;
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
    if (count < 0 && errno == EINTR) {
      if (signalState.resized || signalState.continued) return kInputInterrupted;
      continue;
    }
    return kInputEnded;
  }
}

}  // namespace quavrix
