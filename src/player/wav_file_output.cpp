#include "player/wav_file_output.h"

#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <vector>

namespace quavrix {
namespace {

// The unfinished file, for the signal handler: a fixed buffer, set only with
// the signals blocked.
char pendingPath[PATH_MAX + 1];
volatile std::sig_atomic_t pending = 0;

constexpr int kCleanupSignals[] = {SIGINT, SIGTERM, SIGHUP};

void removePendingAndDie(int signal) {
  if (pending) ::unlink(pendingPath);
  pending = 0;
  // The default action, so that the shell sees the signal as the end.
  ::signal(signal, SIG_DFL);
  ::raise(signal);
}

sigset_t cleanupSet() {
  sigset_t set;
  sigemptyset(&set);
  for (const int signal : kCleanupSignals) sigaddset(&set, signal);
  return set;
}

// Sets the pending file (empty: none) with the signals held off.
void setPending(const std::string& path) {
  const sigset_t set = cleanupSet();
  sigset_t previous;
  sigprocmask(SIG_BLOCK, &set, &previous);
  if (path.empty()) {
    pending = 0;
  } else {
    std::memcpy(pendingPath, path.c_str(), path.size() + 1);
    pending = 1;
    for (const int signal : kCleanupSignals) {
      struct sigaction action {};
      sigaction(signal, nullptr, &action);
      // A signal the caller's parent had ignored stays ignored.
      if (action.sa_handler == SIG_IGN) continue;
      action.sa_handler = removePendingAndDie;
      sigemptyset(&action.sa_mask);
      action.sa_flags = 0;
      sigaction(signal, &action, nullptr);
    }
  }
  sigprocmask(SIG_SETMASK, &previous, nullptr);
}

std::string directoryOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::string baseName(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

WavFileOutput::~WavFileOutput() {
  abandon();
}

bool WavFileOutput::fail(int error) {
  error_ = std::strerror(error);
  abandon();
  return false;
}

bool WavFileOutput::open(const std::string& target) {
  target_ = target;
  if (target == "-") {
    if (::isatty(STDOUT_FILENO)) {
      error_ = "is a terminal; redirect it to a file or a program";
      return false;
    }
    fd_ = STDOUT_FILENO;
    return true;
  }
  // A device or FIFO that exists takes the bytes as they come.
  struct stat status {};
  if (::stat(target.c_str(), &status) == 0) {
    if (S_ISDIR(status.st_mode)) return fail(EISDIR);
    if (!S_ISREG(status.st_mode)) {
      fd_ = ::open(target.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
      if (fd_ < 0) return fail(errno);
      ownsFd_ = true;
      return true;
    }
  }
  const std::string path = directoryOf(target) + "/." + baseName(target) + ".XXXXXX";
  if (path.size() > PATH_MAX) return fail(ENAMETOOLONG);
  std::vector<char> name(path.begin(), path.end());
  name.push_back('\0');
  // Signals held off until the handler knows the file, so none can leave it.
  const sigset_t set = cleanupSet();
  sigset_t previous;
  sigprocmask(SIG_BLOCK, &set, &previous);
  fd_ = ::mkostemp(name.data(), O_CLOEXEC);
  const int error = errno;
  if (fd_ >= 0) {
    temporary_ = name.data();
    setPending(temporary_);
  }
  sigprocmask(SIG_SETMASK, &previous, nullptr);
  if (fd_ < 0) return fail(error);
  ownsFd_ = true;
  // As a file the program created by name would be.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  if (::fchmod(fd_, 0666 & ~mask) != 0) return fail(errno);
  return true;
}

bool WavFileOutput::write(std::span<const std::uint8_t> bytes) {
  while (!bytes.empty()) {
    const ssize_t count = ::write(fd_, bytes.data(), bytes.size());
    if (count < 0) {
      if (errno == EINTR) continue;
      return fail(errno);
    }
    bytes = bytes.subspan(static_cast<std::size_t>(count));
  }
  return true;
}

bool WavFileOutput::finish() {
  if (temporary_.empty()) {
    if (ownsFd_ && ::close(fd_) != 0) {
      fd_ = -1;
      return fail(errno);
    }
    fd_ = -1;
    return true;
  }
  if (::fsync(fd_) != 0) return fail(errno);
  const int fd = fd_;
  fd_ = -1;
  if (::close(fd) != 0) return fail(errno);
  // Named and forgotten with the signals held off: the file is either still
  // the unfinished one, which a signal removes, or complete.
  const sigset_t set = cleanupSet();
  sigset_t previous;
  sigprocmask(SIG_BLOCK, &set, &previous);
  const bool renamed = ::rename(temporary_.c_str(), target_.c_str()) == 0;
  const int error = errno;
  if (renamed) {
    temporary_.clear();
    setPending("");
  }
  sigprocmask(SIG_SETMASK, &previous, nullptr);
  if (!renamed) return fail(error);
  return true;
}

void WavFileOutput::abandon() {
  if (fd_ >= 0 && ownsFd_) ::close(fd_);
  fd_ = -1;
  if (!temporary_.empty()) {
    ::unlink(temporary_.c_str());
    temporary_.clear();
    setPending("");
  }
}

}  // namespace quavrix
