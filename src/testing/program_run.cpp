/*
 * Starts programs for tests and inspects processes and terminals from outside. runProgram() builds
 * a command line and environment, forks, and then moves bytes through three pipes until both
 * outputs reach end of file or time runs out; only then does it reap the child and translate its
 * status. startInBackground() shares the way of preparing arguments but returns at once and leaves
 * the child to the caller. The remaining functions prepare or clean text, find tools, or read what
 * the kernel tells about a process or a terminal.
 */
#include "testing/program_run.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace quavrix::testsupport {
namespace {

void closeOnExec(int fd) {
  fcntl(fd, F_SETFD, FD_CLOEXEC);
}

// Returns the fields of /proc/PID/stat after the command's name, the state
// letter first; empty when there is no such process. The name is cut off by
// its last ')': it may hold spaces and parentheses of its own.
std::string statAfterName(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  const std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const std::size_t name = stat.rfind(')');
  // Skips the parenthesis and the space after it: "12 (a) b) S 7" gives "S 7".
  if (name == std::string::npos || name + 2 >= stat.size()) return "";
  return stat.substr(name + 2);
}

}  // namespace

std::string programPath() {
  return QUAVRIX_PROGRAM;
}

std::string playerPath() {
  return QUAVRIX_PLAYER;
}

// Empty entries in PATH are passed over rather than taken as the current directory. The result has
// its directory in front, which execve needs since it does not search PATH.
std::string requireTool(const std::string& tool) {
  const char* path = std::getenv("PATH");
  std::string paths = path != nullptr ? path : "/usr/bin:/bin";
  std::size_t start = 0;
  while (start <= paths.size()) {
    const std::size_t end = paths.find(':', start);
    const std::string directory =
        paths.substr(start, end == std::string::npos ? std::string::npos : end - start);
    const std::string candidate = directory + "/" + tool;
    if (!directory.empty() && access(candidate.c_str(), X_OK) == 0) return candidate;
    if (end == std::string::npos) break;
    start = end + 1;
  }
  // A missing tool fails the test that needs it; it never skips.
  throw std::runtime_error("this test needs " + tool + " (Debian package " + tool + ")");
}

// A location counts only if a colon is its fifth character: " at address 1A2B:0042" becomes " at
// address XXXX:XXXX". The replacement is as long as what it replaces, so the positions after it
// hold.
std::string maskLocations(std::string text) {
  const std::string marker = " at address ";
  for (std::size_t at = text.find(marker); at != std::string::npos;
       at = text.find(marker, at + 1)) {
    const std::size_t digits = at + marker.size();
    if (text.size() >= digits + 9 && text[digits + 4] == ':') text.replace(digits, 9, "XXXX:XXXX");
  }
  return text;
}

// A command that cannot be started gives an empty text, just like one that prints nothing; its
// exit status is dropped.
std::string commandOutput(const std::string& command) {
  std::string output;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return output;
  char buffer[4096];
  std::size_t count;
  while ((count = fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, count);
  pclose(pipe);
  return output;
}

std::vector<char*> execWords(std::vector<std::string>& words) {
  std::vector<char*> result;
  for (std::string& word : words) result.push_back(word.data());
  result.push_back(nullptr);
  return result;
}

// A single quote cannot stand inside single quotes, so each one closes the word, adds an escaped
// quote and opens it again: it's becomes 'it'\''s'.
std::string shellQuote(const std::string& text) {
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

std::vector<std::string> environmentWith(const std::vector<std::string>& changes) {
  std::vector<std::string> environment;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string variable = *entry;
    const std::string name = variable.substr(0, variable.find('='));
    bool changed = false;
    // The "=" makes the whole name match: a change to PATH=/x replaces PATH but leaves a variable
    // named PATHS alone.
    for (const std::string& change : changes) changed = changed || change.starts_with(name + "=");
    if (!changed) environment.push_back(variable);
  }
  environment.insert(environment.end(), changes.begin(), changes.end());
  return environment;
}

// The caller has to end and reap the child. A failing execve does not throw here; it shows only as
// exit status 127.
pid_t startInBackground(std::vector<std::string> argv, std::vector<std::string> environment,
                        int keepFd) {
  const std::vector<char*> args = execWords(argv);
  const std::vector<char*> envp = execWords(environment);
  const pid_t child = fork();
  if (child < 0) throw std::runtime_error("fork failed");
  if (child == 0) {
    setsid();
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    const int null = open("/dev/null", O_RDWR);
    for (const int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) dup2(null, fd);
    unsigned closedFrom = 3;
    // Closes the descriptors on both sides of keepFd: for 7 that is 3 to 6, then 8 and up. Its
    // close-on-exec flag is cleared, or execve would close it after all.
    if (keepFd >= 3) {
      fcntl(keepFd, F_SETFD, 0);
      if (keepFd > 3) close_range(3, static_cast<unsigned>(keepFd) - 1, 0);
      closedFrom = static_cast<unsigned>(keepFd) + 1;
    }
    close_range(closedFrom, ~0U, 0);
    execve(args[0], args.data(), envp.data());
    _exit(127);
  }
  return child;
}

ProgramResult runProgram(const ProgramRun& run) {
  std::vector<std::string> command;
  std::vector<std::string> environment = {"PATH=/usr/bin:/bin", "TZ=" + run.timeZone, "LC_ALL=C"};
  // faketime preloads its library ahead of the sanitizer build's runtime,
  // which that runtime refuses unless told; other builds ignore the option.
  std::string sanitizerOptions = "verify_asan_link_order=0";
  if (const char* options = std::getenv("ASAN_OPTIONS")) {
    sanitizerOptions = std::string(options) + ":" + sanitizerOptions;
  }
  environment.push_back("ASAN_OPTIONS=" + sanitizerOptions);
  environment.insert(environment.end(), run.environment.begin(), run.environment.end());
  // faketime sets up a shared memory file of its own before it starts the
  // program, which a small file-size limit would stop; prlimit sets the
  // limit after that, for the program alone.
  const bool pinned = !run.clock.empty() || run.epochSeconds >= 0;
  // With a pinned clock the command becomes faketime, then prlimit, then the program, each
  // starting the next. Without one the child sets the limit itself before execve.
  const bool limitAfterClock = pinned && run.fileSizeLimit >= 0;
  if (!run.clock.empty()) {
    command = {requireTool("faketime"), "-f", "2026-12-22 " + run.clock};
  } else if (run.epochSeconds >= 0) {
    // The same moment in every zone: faketime reads the date in the zone
    // it is given, but seconds since the epoch have no zone.
    command = {requireTool("faketime"), "-f", std::to_string(run.epochSeconds)};
    environment.push_back("FAKETIME_FMT=%s");
  }
  if (limitAfterClock) {
    const std::string limit = std::to_string(run.fileSizeLimit);
    command.insert(command.end(), {requireTool("prlimit"), "--fsize=" + limit + ":" + limit});
  }
  command.push_back(run.program.empty() ? programPath() : run.program);
  command.insert(command.end(), run.arguments.begin(), run.arguments.end());

  int input[2], output[2], error[2];
  if (pipe(input) != 0 || pipe(output) != 0 || pipe(error) != 0) {
    throw std::runtime_error("pipe failed");
  }
  const pid_t child = fork();
  if (child == 0) {
    // From here to execve the child sets itself up. It must leave through _exit, or it would go on
    // running the test's own code.
    setsid();
    if (run.closeInput) {
      close(STDIN_FILENO);
    } else {
      dup2(input[0], STDIN_FILENO);
    }
    dup2(output[1], STDOUT_FILENO);
    dup2(error[1], STDERR_FILENO);
    // The child must not keep its copy of input[1]: while a write end is open, standard input
    // never reaches end of file.
    for (int fd : {input[0], input[1], output[0], output[1], error[0], error[1]}) close(fd);
    // With its read end closed, the pipe raises SIGPIPE at the first write. The captured output
    // then stays empty, as nothing holds output[1] any more.
    if (run.outputClosedPipe) {
      int closed[2];
      if (pipe(closed) == 0) {
        dup2(closed[1], STDOUT_FILENO);
        close(closed[0]);
        close(closed[1]);
      }
    }
    if (run.fileSizeLimit >= 0 && !limitAfterClock) {
      const rlimit limit{static_cast<rlim_t>(run.fileSizeLimit),
                         static_cast<rlim_t>(run.fileSizeLimit)};
      setrlimit(RLIMIT_FSIZE, &limit);
    }
    if (!run.directory.empty() && chdir(run.directory.c_str()) != 0) _exit(126);
    // An ignored signal stays ignored across execve, so the default is restored for the program.
    signal(SIGPIPE, SIG_DFL);
    std::vector<char*> argv = execWords(command);
    std::vector<char*> envp = execWords(environment);
    // Last, so that nothing before the program itself runs short.
    if (run.addressSpaceLimit >= 0) {
      const rlimit limit{static_cast<rlim_t>(run.addressSpaceLimit),
                         static_cast<rlim_t>(run.addressSpaceLimit)};
      setrlimit(RLIMIT_AS, &limit);
    }
    execve(argv[0], argv.data(), envp.data());
    _exit(127);
  }
  // The parent gives up the child's ends; holding output[1] or error[1] would keep the loop below
  // from ever seeing end of file.
  close(input[0]);
  close(output[1]);
  close(error[1]);
  closeOnExec(input[1]);

  ProgramResult result;
  std::size_t written = 0;
  int inputFd = input[1];
  if (run.input.empty()) {
    close(inputFd);
    inputFd = -1;
  } else {
    // A program that does not read its input must not block the test in write() while its output
    // waits to be read.
    fcntl(inputFd, F_SETFL, O_NONBLOCK);
  }
  // The limit is 60 seconds for the plain build and 300 for the sanitizer build, where kSlowdown
  // is 5.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60 * kSlowdown);
  bool outputOpen = true, errorOpen = true;
  // Writing to a program that has closed its input would otherwise kill the test; ignored, the
  // signal turns into a failed write that ends the input.
  void (*previous)(int) = signal(SIGPIPE, SIG_IGN);
  // Runs until both outputs are closed, not until the child ends, so a process that inherited them
  // keeps the loop going.
  while (outputOpen || errorOpen) {
    if (std::chrono::steady_clock::now() > deadline) {
      result.timedOut = true;
      kill(child, SIGKILL);
      break;
    }
    pollfd fds[3] = {{output[0], static_cast<short>(outputOpen ? POLLIN : 0), 0},
                     {error[0], static_cast<short>(errorOpen ? POLLIN : 0), 0},
                     {inputFd, POLLOUT, 0}};
    // Waking every 100 ms lets the deadline be checked even when the program is silent.
    if (poll(fds, inputFd >= 0 ? 3 : 2, 100) < 0 && errno != EINTR) break;
    char buffer[4096];
    // Any event leads to a read, a hang-up included: read() hands over what is left first, then
    // returns 0, which marks the end.
    if (fds[0].revents != 0) {
      const ssize_t count = read(output[0], buffer, sizeof buffer);
      if (count <= 0)
        outputOpen = false;
      else
        result.output.append(buffer, static_cast<std::size_t>(count));
    }
    if (fds[1].revents != 0) {
      const ssize_t count = read(error[0], buffer, sizeof buffer);
      if (count <= 0)
        errorOpen = false;
      else
        result.error.append(buffer, static_cast<std::size_t>(count));
    }
    if (inputFd >= 0 && fds[2].revents != 0) {
      const ssize_t count = write(inputFd, run.input.data() + written, run.input.size() - written);
      if (count > 0) written += static_cast<std::size_t>(count);
      // The pipe is closed once all is written, which gives the program its end of file.
      if (count < 0 || written == run.input.size()) {
        close(inputFd);
        inputFd = -1;
      }
    }
  }
  if (inputFd >= 0) close(inputFd);
  signal(SIGPIPE, previous);
  close(output[0]);
  close(error[0]);
  int status = 0;
  waitpid(child, &status, 0);
  // An exit with 3 gives 3; death by SIGKILL, signal 9, gives 137, as after a timeout.
  result.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return result;
}

// The 0 for a missing process is the null character, not the digit.
char processState(pid_t pid) {
  const std::string fields = statAfterName(pid);
  return fields.empty() ? 0 : fields[0];
}

pid_t parentProcess(pid_t pid) {
  const std::string fields = statAfterName(pid);
  // state ppid ...
  if (fields.size() < 3) return -1;
  // The state letter and a space come first, so "S 1234 ..." is read from its third character and
  // atoi stops after 1234.
  return static_cast<pid_t>(std::atoi(fields.c_str() + 2));
}

long unreadBytes(const std::string& terminal) {
  // O_NOCTTY keeps the terminal from becoming the test's controlling one. Nothing is read, so the
  // waiting bytes stay for the program.
  const int fd = open(terminal.c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return -1;
  int count = 0;
  const bool told = ioctl(fd, FIONREAD, &count) == 0;
  close(fd);
  return told ? count : -1;
}

}  // namespace quavrix::testsupport
