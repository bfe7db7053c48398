// PosixTerminal on a real pseudo-terminal: a program runs in a session of its
// own whose controlling terminal is the pseudo-terminal's, in the foreground
// process group as a shell's job is; the test is the terminal's other end.
// Waits that resizes and continues end, also those that come just before
// the wait; the hand-back on each signal; the keys of the controlling
// terminal with standard input piped.

#include "platform/posix_terminal.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <fstream>
#include <functional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "testing/program_run.h"

namespace quavrix {
namespace {

// What the program sends to hand the screen back: as many bytes as the
// terminal keeps for its signal handlers, so that a cut shows.
std::string handBackText() {
  std::string text = "\x1b[r";
  while (text.size() < Terminal::kMaxHandBackBytes - 1)
    text += static_cast<char>('a' + text.size() % 26);
  return text + "!";
}

Terminal::HandBack handBackOf(const std::string& text) {
  Terminal::HandBack bytes;
  bytes.append(text);
  return bytes;
}

// One program on a new pseudo-terminal. A session leader stands in for the
// shell: it makes the pseudo-terminal its controlling terminal, starts the
// program in a process group of its own in the foreground, and tells how the
// program stops, goes on and ends. Both write their reports, one line each,
// to a pipe that the test reads.
class PtyProgram {
 public:
  using Body = std::function<void(PtyProgram&)>;

  // Runs `body` as the program, with its standard streams on the
  // pseudo-terminal (standard input a pipe that stays empty when
  // `inputPiped`), on a screen of 80 by 25.
  explicit PtyProgram(const Body& body, bool inputPiped = false) {
    winsize size{};
    size.ws_col = 80;
    size.ws_row = 25;
    if (openpty(&master_, &slave_, nullptr, nullptr, &size) != 0)
      throw std::runtime_error("openpty");
    tcgetattr(slave_, &original_);
    int reports[2] = {-1, -1};
    int input[2] = {-1, -1};
    int words[2] = {-1, -1};
    if (pipe(reports) != 0 || (inputPiped && pipe(input) != 0) || pipe(words) != 0) {
      for (const int fd : {reports[0], reports[1], input[0], input[1], words[0], words[1]}) {
        if (fd >= 0) close(fd);
      }
      end();
      throw std::runtime_error("pipe");
    }
    leader_ = fork();
    if (leader_ == 0) {
      close(reports[0]);
      close(words[1]);
      reportFd_ = reports[1];
      wordFd_ = words[0];
      lead(body, input[0]);
    }
    close(reports[1]);
    close(words[0]);
    wordWriter_ = words[1];
    if (input[0] >= 0) close(input[0]);
    inputWriter_ = input[1];
    reports_ = reports[0];
    const std::string first = leader_ > 0 ? nextReport() : "fork failed";
    if (first.rfind("pid ", 0) != 0) {
      // A constructor that throws runs no destructor.
      end();
      throw std::runtime_error("no program: " + first);
    }
    pid_ = std::stoi(first.substr(4));
  }
  // Kills the leader, and with it the program (see lead()).
  ~PtyProgram() { end(); }
  PtyProgram(const PtyProgram&) = delete;
  PtyProgram& operator=(const PtyProgram&) = delete;

  // In the program: writes `line` as a report.
  void report(const std::string& line) {
    const std::string text = line + "\n";
    if (write(reportFd_, text.data(), text.size()) < 0) _exit(3);
  }

  // In the program: waits for the test's word, a plain blocking read that
  // no terminal knows of. Returns what read returned.
  long awaitWord() {
    char byte = 0;
    return read(wordFd_, &byte, 1);
  }
  // Gives the program its word.
  void giveWord() {
    if (write(wordWriter_, "w", 1) != 1) throw std::runtime_error("no word given");
  }

  // Returns the next report, or "(none)" when none comes within 10 seconds.
  std::string nextReport() {
    for (;;) {
      const std::size_t end = pending_.find('\n');
      if (end != std::string::npos) {
        const std::string line = pending_.substr(0, end);
        pending_.erase(0, end + 1);
        return line;
      }
      if (!readInto(reports_, pending_)) return "(none)";
    }
  }
  // Returns the bytes the program sent to the screen once they end with
  // `tail` (all sent so far when they do not within 10 seconds).
  std::string screenUntil(const std::string& tail) {
    while (!screen_.ends_with(tail) && readInto(master_, screen_)) {
    }
    return screen_;
  }
  // Waits until the program sleeps (in the wait it said it goes into).
  bool sleeping() const {
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::seconds(10 * testsupport::kSlowdown);
    while (std::chrono::steady_clock::now() < deadline) {
      if (testsupport::processState(pid_) == 'S') return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
  }
  // Waits until `signal` sent to the program is dealt with: no longer
  // pending, taken or ignored, or pending while the program blocks it.
  // Returns whether it came to that.
  bool signalSettled(int signal) const {
    const unsigned long long bit = 1ULL << (signal - 1);
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::seconds(10 * testsupport::kSlowdown);
    while (std::chrono::steady_clock::now() < deadline) {
      std::ifstream status("/proc/" + std::to_string(pid_) + "/status");
      unsigned long long pending = 0, blocked = 0;
      int fields = 0;
      for (std::string line; std::getline(status, line);) {
        // Masks in hexadecimal: SigPnd for the thread, ShdPnd for the
        // process, as a signal to the process group comes.
        const std::size_t colon = line.find(':');
        if (colon == std::string::npos) continue;
        const std::string name = line.substr(0, colon);
        if (name != "SigPnd" && name != "ShdPnd" && name != "SigBlk") continue;
        const unsigned long long mask = std::stoull(line.substr(colon + 1), nullptr, 16);
        (name == "SigBlk" ? blocked : pending) |= mask;
        ++fields;
      }
      if (fields == 3 && ((pending & bit) == 0 || (blocked & bit) != 0)) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
  }
  // Returns the terminal's settings as they stand.
  termios settings() const {
    termios now{};
    tcgetattr(slave_, &now);
    return now;
  }
  // Returns whether the settings are those the terminal had before the
  // program, or raw as PosixTerminal makes them.
  bool asBefore() const {
    const termios now = settings();
    return now.c_lflag == original_.c_lflag && now.c_iflag == original_.c_iflag &&
           now.c_oflag == original_.c_oflag;
  }
  bool raw() const {
    const termios now = settings();
    return (now.c_lflag & (ICANON | ECHO | ISIG)) == 0 && (now.c_oflag & OPOST) == 0;
  }

  pid_t pid() const { return pid_; }
  int master() const { return master_; }

 private:
  // Reads what `fd` has into `text`, waiting up to 10 seconds. Returns
  // whether anything came.
  static bool readInto(int fd, std::string& text) {
    pollfd ready{fd, POLLIN, 0};
    if (poll(&ready, 1, 10000 * testsupport::kSlowdown) <= 0) return false;
    char bytes[512];
    const ssize_t count = read(fd, bytes, sizeof bytes);
    if (count <= 0) return false;
    text.append(bytes, static_cast<std::size_t>(count));
    return true;
  }

  // Kills and reaps the leader, and closes the test's ends. Only the
  // leader is killed by its id: it is the test's own child, so its id
  // stays its own until it is reaped, while the program is the leader's
  // child, whose id the leader may have reaped and the system given to
  // another process.
  void end() {
    if (leader_ > 0) {
      kill(leader_, SIGKILL);
      waitpid(leader_, nullptr, 0);
      leader_ = -1;
    }
    for (int* fd : {&master_, &slave_, &reports_, &inputWriter_, &wordWriter_}) {
      if (*fd >= 0) close(*fd);
      *fd = -1;
    }
  }

  // The session leader, in the child. Never returns.
  [[noreturn]] void lead(const Body& body, int input) {
    close(master_);
    setsid();
    const int tty = open(ttyname(slave_), O_RDWR);
    if (tty < 0) _exit(2);
    close(slave_);
    rlimit noCore{0, 0};
    setrlimit(RLIMIT_CORE, &noCore);
    const pid_t leader = getpid();
    const pid_t program = fork();
    if (program == 0) {
      // The program ends with its leader, which is all the test kills; a
      // leader gone before this call would never send the signal.
      prctl(PR_SET_PDEATHSIG, SIGKILL);
      if (getppid() != leader) _exit(2);
      setpgid(0, 0);
      // The foreground, as a shell puts its job there.
      const auto deadline =
          std::chrono::steady_clock::now() + std::chrono::seconds(10 * testsupport::kSlowdown);
      while (tcgetpgrp(tty) != getpid()) {
        if (std::chrono::steady_clock::now() > deadline) _exit(2);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
      dup2(input >= 0 ? input : tty, STDIN_FILENO);
      dup2(tty, STDOUT_FILENO);
      dup2(tty, STDERR_FILENO);
      if (input >= 0) close(input);
      close(tty);
      report("pid " + std::to_string(getpid()));
      body(*this);
      _exit(0);
    }
    setpgid(program, program);
    signal(SIGTTOU, SIG_IGN);
    tcsetpgrp(tty, program);
    for (;;) {
      int status = 0;
      if (waitpid(program, &status, WUNTRACED | WCONTINUED) < 0) _exit(1);
      if (WIFSTOPPED(status)) {
        report("stopped");
      } else if (WIFCONTINUED(status)) {
        report("went on");
      } else if (WIFSIGNALED(status)) {
        report("ended by signal " + std::to_string(WTERMSIG(status)));
        _exit(0);
      } else {
        report("exited " + std::to_string(WEXITSTATUS(status)));
        _exit(0);
      }
    }
  }

  int master_ = -1;
  int slave_ = -1;
  termios original_{};
  pid_t leader_ = -1;
  pid_t pid_ = -1;
  int reports_ = -1;
  int reportFd_ = -1;
  int inputWriter_ = -1;
  int wordFd_ = -1;
  int wordWriter_ = -1;
  std::string pending_;
  std::string screen_;
};

// In the program: waits for keys without end and reports what ended the
// wait: "read N resized R continued C size WxH".
std::string waitOnce(PosixTerminal& terminal) {
  char bytes[16];
  const long count = terminal.readKeys(bytes, sizeof bytes, -1);
  const TerminalEvents events = terminal.takeEvents();
  const TerminalSize size = terminal.screenSize();
  return "read " + std::to_string(count) + " resized " + std::to_string(events.resized) +
         " continued " + std::to_string(events.continued) + " size " +
         std::to_string(size.columns) + "x" + std::to_string(size.rows);
}

TEST(PosixTerminalTest, AResizeAContinueAndAKeyEachEndAWait) {
  PtyProgram program([](PtyProgram& self) {
    PosixTerminal terminal;
    terminal.takeOver();
    for (int i = 0; i < 3; ++i) {
      self.report("waiting");
      self.report(waitOnce(terminal));
    }
    terminal.handBack();
  });
  ASSERT_EQ(program.nextReport(), "waiting");
  ASSERT_TRUE(program.sleeping());
  EXPECT_TRUE(program.raw());
  // The kernel tells the foreground of a new size with SIGWINCH.
  winsize size{};
  size.ws_col = 100;
  size.ws_row = 30;
  ASSERT_EQ(ioctl(program.master(), TIOCSWINSZ, &size), 0);
  EXPECT_EQ(program.nextReport(), "read 0 resized 1 continued 0 size 100x30");

  ASSERT_EQ(program.nextReport(), "waiting");
  ASSERT_TRUE(program.sleeping());
  kill(program.pid(), SIGCONT);
  EXPECT_EQ(program.nextReport(), "read 0 resized 0 continued 1 size 100x30");

  ASSERT_EQ(program.nextReport(), "waiting");
  ASSERT_TRUE(program.sleeping());
  ASSERT_EQ(write(program.master(), "q", 1), 1);
  EXPECT_EQ(program.nextReport(), "read 1 resized 0 continued 0 size 100x30");
  EXPECT_EQ(program.nextReport(), "exited 0");
  EXPECT_TRUE(program.asBefore());
}

// A resize that comes while the program does something else interrupts none
// of its calls, and the next wait ends at once for it.
TEST(PosixTerminalTest, AResizeOutsideAWaitInterruptsNothingAndEndsTheNextWait) {
  PtyProgram program([](PtyProgram& self) {
    PosixTerminal terminal;
    terminal.takeOver();
    self.report("busy");
    self.report("word read: " + std::to_string(self.awaitWord()));
    self.report(waitOnce(terminal));
  });
  ASSERT_EQ(program.nextReport(), "busy");
  ASSERT_TRUE(program.sleeping());
  winsize size{};
  size.ws_col = 60;
  size.ws_row = 20;
  ASSERT_EQ(ioctl(program.master(), TIOCSWINSZ, &size), 0);
  // A terminal that let the signal in here would end the read at once
  // with -1; a word given before the signal is dealt with could end it
  // first. PosixTerminal blocks the signal outside its waits, so it stays
  // pending.
  ASSERT_TRUE(program.signalSettled(SIGWINCH));
  program.giveWord();
  EXPECT_EQ(program.nextReport(), "word read: 1");
  EXPECT_EQ(program.nextReport(), "read 0 resized 1 continued 0 size 60x20");
  EXPECT_EQ(program.nextReport(), "exited 0");
}

// A signal sent the moment the program is done with the last one lands
// anywhere in its way to the next wait, also between the look at what came
// and the wait itself: none may be lost, or the program waits for ever.
TEST(PosixTerminalTest, NoResizeIsLostOnTheWayIntoAWait) {
  constexpr int kRounds = 3000;
  PtyProgram program([](PtyProgram& self) {
    PosixTerminal terminal;
    terminal.takeOver();
    int seen = 0;
    for (int i = 0; i < kRounds; ++i) {
      self.report("ready");
      char byte = 0;
      // Each signal ends one wait or, come before it, the next one at once.
      while (terminal.readKeys(&byte, 1, -1) == 0 && !terminal.takeEvents().resized) {
      }
      ++seen;
    }
    self.report("seen " + std::to_string(seen));
  });
  for (int i = 0; i < kRounds; ++i) {
    ASSERT_EQ(program.nextReport(), "ready") << "round " << i;
    kill(program.pid(), SIGWINCH);
  }
  EXPECT_EQ(program.nextReport(), "seen " + std::to_string(kRounds));
  EXPECT_EQ(program.nextReport(), "exited 0");
}

TEST(PosixTerminalTest, EachSignalHandsTheTerminalBackWithTheLastBytesTold) {
  for (const int number : {SIGTERM, SIGHUP, SIGINT, SIGQUIT}) {
    SCOPED_TRACE(strsignal(number));
    PtyProgram program([](PtyProgram& self) {
      PosixTerminal terminal;
      terminal.takeOver();
      terminal.setHandBackBytes(handBackOf("not these"));
      terminal.setHandBackBytes(handBackOf(handBackText()));
      self.report("ready");
      for (;;) (void)waitOnce(terminal);
    });
    ASSERT_EQ(program.nextReport(), "ready");
    ASSERT_TRUE(program.sleeping());
    EXPECT_TRUE(program.raw());
    kill(program.pid(), number);
    EXPECT_EQ(program.nextReport(), "ended by signal " + std::to_string(number));
    const std::string screen = program.screenUntil(handBackText());
    EXPECT_EQ(screen, handBackText());
    EXPECT_TRUE(program.asBefore());
  }
}

// A stop hands the terminal back; going on takes it again, raw at once,
// and the program hears of it.
TEST(PosixTerminalTest, AStopHandsTheTerminalBackAndGoingOnTakesItAgain) {
  PtyProgram program([](PtyProgram& self) {
    PosixTerminal terminal;
    terminal.takeOver();
    terminal.setHandBackBytes(handBackOf(handBackText()));
    self.report("ready");
    self.report(waitOnce(terminal));
    terminal.handBack();
  });
  ASSERT_EQ(program.nextReport(), "ready");
  ASSERT_TRUE(program.sleeping());
  kill(program.pid(), SIGTSTP);
  EXPECT_EQ(program.nextReport(), "stopped");
  EXPECT_EQ(program.screenUntil(handBackText()), handBackText());
  EXPECT_TRUE(program.asBefore());
  kill(program.pid(), SIGCONT);
  // The shell may hear of the going on before the program ends, or not.
  std::vector<std::string> reports;
  while (reports.empty() || (reports.back() != "exited 0" && reports.back() != "(none)")) {
    reports.push_back(program.nextReport());
    if (reports.back() == "went on") reports.pop_back();
  }
  EXPECT_EQ(reports,
            (std::vector<std::string>{"read 0 resized 0 continued 1 size 80x25", "exited 0"}));
  EXPECT_TRUE(program.asBefore());
}

TEST(PosixTerminalTest, WithStandardInputPipedKeysComeFromTheControllingTerminalWhenAsked) {
  PtyProgram program(
      [](PtyProgram& self) {
        {
          PosixTerminal terminal;
          self.report(std::string("standard input: keyboard ") +
                      (terminal.hasKeyboard() ? "yes" : "no"));
        }
        const pid_t job = fork();
        if (job == 0) {
          // A job of its own, in the background.
          setpgid(0, 0);
          PosixTerminal terminal(PosixTerminal::Keys::kControllingTerminal);
          self.report(std::string("in the background: keyboard ") +
                      (terminal.hasKeyboard() ? "yes" : "no"));
          _exit(0);
        }
        waitpid(job, nullptr, 0);
        PosixTerminal terminal(PosixTerminal::Keys::kControllingTerminal);
        self.report(std::string("controlling terminal: keyboard ") +
                    (terminal.hasKeyboard() ? "yes" : "no"));
        terminal.takeOver();
        self.report("waiting");
        char bytes[8];
        const long count = terminal.readKeys(bytes, sizeof bytes, -1);
        self.report("keys " + std::string(bytes, static_cast<std::size_t>(std::max(count, 0L))));
        terminal.handBack();
      },
      true);
  EXPECT_EQ(program.nextReport(), "standard input: keyboard no");
  EXPECT_EQ(program.nextReport(), "in the background: keyboard no");
  EXPECT_EQ(program.nextReport(), "controlling terminal: keyboard yes");
  ASSERT_EQ(program.nextReport(), "waiting");
  ASSERT_TRUE(program.sleeping());
  EXPECT_TRUE(program.raw());
  ASSERT_EQ(write(program.master(), "q\x03", 2), 2);
  EXPECT_EQ(program.nextReport(), "keys q\x03");
  EXPECT_EQ(program.nextReport(), "exited 0");
  EXPECT_TRUE(program.asBefore());
}

}  // namespace
}  // namespace quavrix
