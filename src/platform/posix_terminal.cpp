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

#include "platform/host_io.h"

namespace quavrix {
namespace {

// The signals caught while the terminal is taken, so that the screen is
// handed back before the program ends or stops.
constexpr int kCaughtSignals[] = {SIGTERM, SIGHUP, SIGINT, SIGQUIT, SIGTSTP, SIGCONT, SIGWINCH};
constexpr std::size_t kSignals = std::size(kCaughtSignals);
// The signals that only set a flag for the program to look at: blocked but
// in the waits, so that none comes between the look and the wait. Those
// that end or stop the program act wherever it is.
constexpr int kEventSignals[] = {SIGWINCH, SIGCONT};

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
  char handBack[2][Terminal::kMaxHandBackBytes]{};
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

// Whatever the hand-back bytes the program builds, the handlers' slots hold
// them whole.
static_assert(Terminal::HandBack::kCapacity <= sizeof signalState.handBack[0]);

// Async-signal-safe: write and tcsetattr only.
void handBackScreen() {
  if (!signalState.active.load()) return;
  const int slot = signalState.handBackSlot.load();
  if (signalState.screenFd >= 0) {
    // A screen that takes nothing more has nothing more to be handed back.
    (void)writeAll(signalState.screenFd,
                   std::string_view(signalState.handBack[slot], signalState.handBackLength[slot]));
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
  // Continued: the program goes on where it was. A continue that waits
  // blocked for the next wait has its raw keyboard now; where the stop was
  // not made (an orphaned process group), the terminal stays handed back.
  sigset_t pending;
  if (sigpending(&pending) == 0 && sigismember(&pending, SIGCONT) == 1 &&
      signalState.active.load() && signalState.raw) {
    tcsetattr(signalState.keyboardFd, TCSANOW, &signalState.rawSettings);
  }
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

// Returns the process's controlling terminal opened for reading and
// writing, above the standard streams whatever happened to them; -1 when
// there is none.
int openControllingTerminal() {
  const int tty = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (tty < 0 || tty > STDERR_FILENO) return tty;
  const int above = fcntl(tty, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
  close(tty);
  return above;
}

sigset_t eventSignals() {
  sigset_t set;
  sigemptyset(&set);
  for (const int number : kEventSignals) sigaddset(&set, number);
  return set;
}

// Lets the events' signals that came outside a wait run their handlers now.
void takePendingSignals(const sigset_t& waitMask) {
  sigset_t pending;
  if (sigpending(&pending) != 0) return;
  bool any = false;
  for (const int number : kEventSignals) any = any || sigismember(&pending, number) == 1;
  if (!any) return;
  sigset_t blocked;
  // A pending signal that a change of the mask lets in runs before the
  // change returns.
  pthread_sigmask(SIG_SETMASK, &waitMask, &blocked);
  pthread_sigmask(SIG_SETMASK, &blocked, nullptr);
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

PosixTerminal::PosixTerminal(Keys keys) {
  const sigset_t events = eventSignals();
  pthread_sigmask(SIG_BLOCK, &events, &blockedBefore_);
  waitMask_ = blockedBefore_;
  for (const int number : kEventSignals) sigdelset(&waitMask_, number);

  for (const int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) guardStandardStream(fd);
  inputIsTerminal_ = isatty(STDIN_FILENO) == 1;
  outputIsTerminal_ = isatty(STDOUT_FILENO) == 1;
  if (outputIsTerminal_) {
    screenFd_ = STDOUT_FILENO;
  } else {
    screenFd_ = openControllingTerminal();
    ownsScreenFd_ = screenFd_ >= 0;
    if (screenFd_ < 0 && inputIsTerminal_) screenFd_ = STDIN_FILENO;
  }
  if (inputIsTerminal_) {
    keyboardFd_ = STDIN_FILENO;
  } else if (keys == Keys::kControllingTerminal) {
    keyboardFd_ = ownsScreenFd_ ? screenFd_ : openControllingTerminal();
    ownsKeyboardFd_ = keyboardFd_ >= 0 && keyboardFd_ != screenFd_;
    // A job in the background (`... < file > log &`) leaves the keyboard to
    // the shell's foreground: taking it would stop the job.
    if (keyboardFd_ >= 0 && tcgetpgrp(keyboardFd_) != getpgrp()) {
      if (ownsKeyboardFd_) close(keyboardFd_);
      keyboardFd_ = -1;
      ownsKeyboardFd_ = false;
    }
  }
  if (screenFd_ >= 0) {
    (void)readWindowSize(screenFd_, size_);
    char keyboardType = 0;
    linuxConsole_ = ioctl(screenFd_, KDGKBTYPE, &keyboardType) == 0;
  }
}

PosixTerminal::~PosixTerminal() {
  handBack();
  if (ownsKeyboardFd_) close(keyboardFd_);
  if (ownsScreenFd_) close(screenFd_);
  pthread_sigmask(SIG_SETMASK, &blockedBefore_, nullptr);
}

TerminalSize PosixTerminal::screenSize() const {
  if (screenFd_ >= 0) (void)readWindowSize(screenFd_, size_);
  return size_;
}

void PosixTerminal::takeOver() {
  if (takenOver_ || screenFd_ < 0) return;
  signalState.screenFd = screenFd_;
  // The keyboard is the terminal's also when no keys are read: keys typed
  // there then neither show nor interrupt, and wait for the shell.
  signalState.keyboardFd = keyboardFd_ >= 0 ? keyboardFd_ : screenFd_;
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
  if (signalState.raw && keyboardFd_ >= 0 && ioctl(keyboardFd_, FIONREAD, &waiting) == 0) {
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

void PosixTerminal::setHandBackBytes(const HandBack& bytes) {
  const int next = 1 - signalState.handBackSlot.load();
  std::memcpy(signalState.handBack[next], bytes.bytes().data(), bytes.bytes().size());
  signalState.handBackLength[next] = bytes.bytes().size();
  signalState.handBackSlot.store(next);
}

void PosixTerminal::writeScreen(std::string_view bytes) {
  if (screenFd_ >= 0) (void)writeAll(screenFd_, bytes);
}

void PosixTerminal::writeOutput(std::string_view bytes) {
  (void)writeAll(STDOUT_FILENO, bytes);
}

int PosixTerminal::waitReady(std::span<pollfd> descriptors, int timeoutMs) {
  // The events' signals are blocked here, so a flag that is clear now stays
  // clear until ppoll lets them in, and one that comes then ends the wait.
  if (signalState.resized || signalState.continued) return 0;
  timespec limit{};
  if (timeoutMs >= 0) {
    limit.tv_sec = timeoutMs / 1000;
    limit.tv_nsec = static_cast<long>(timeoutMs % 1000) * 1000000L;
  }
  const int ready =
      ppoll(descriptors.data(), descriptors.size(), timeoutMs >= 0 ? &limit : nullptr, &waitMask_);
  if (ready < 0 && errno == EINTR) return 0;
  return ready;
}

long PosixTerminal::readKeys(char* buffer, std::size_t capacity, int timeoutMs) {
  pollfd input{keyboardFd_, POLLIN, 0};
  const int ready = waitReady(std::span<pollfd>(&input, 1), timeoutMs);
  if (ready == 0) return 0;
  if (ready < 0) return -1;
  const ssize_t count = read(keyboardFd_, buffer, capacity);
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
  // The keyboard first, then the others: a handful, so on the stack.
  constexpr std::size_t kMost = 16;
  pollfd fds[kMost + 1];
  std::size_t count = 0;
  if (keyboardFd_ >= 0 && !keys.empty()) fds[count++] = {keyboardFd_, POLLIN, 0};
  const std::size_t first = count;
  for (const PollDescriptor& other : others.first(std::min(others.size(), kMost))) {
    fds[count++] = {other.fd, other.events, 0};
  }
  const int ready = waitReady(std::span<pollfd>(fds, count), timeoutMs);
  for (std::size_t i = first; i < count; ++i) others[i - first].revents = fds[i].revents;
  if (ready < 0) return -1;
  if (ready == 0 || first == 0 || fds[0].revents == 0) return 0;
  return readKeys(keys.data(), keys.size(), 0);
}

void PosixTerminal::discardKeys() {
  linefeedsToTurn_ = 0;
  if (keyboardFd_ >= 0) tcflush(keyboardFd_, TCIFLUSH);
}

TerminalEvents PosixTerminal::takeEvents() {
  takePendingSignals(waitMask_);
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
    // Waited for first, so that a resize while nothing comes is followed;
    // whatever the wait finds, the read tells what there is.
    pollfd input{STDIN_FILENO, POLLIN, 0};
    if (waitReady(std::span<pollfd>(&input, 1), -1) == 0) {
      if (signalState.resized || signalState.continued) return kInputInterrupted;
      continue;
    }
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
