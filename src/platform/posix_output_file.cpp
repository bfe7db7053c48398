#include "platform/posix_output_file.h"

#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <vector>

#include "platform/host_io.h"

namespace quavrix {
namespace {

// The unfinished file, for the signal handler: a fixed buffer, set only with
// the signals blocked.
char pendingPath[PATH_MAX + 1];
volatile std::sig_atomic_t pending = 0;
// Whether the program's parent had SIGPIPE ignored: it then stays ignored.
bool brokenPipeIgnoredAtStart = false;

// Every signal whose default action ends the process and that a user or
// the system sends: each removes the unfinished file first. SIGXFSZ is
// ignored, so that a file-size limit is a failed write.
constexpr int kCleanupSignals[] = {SIGINT,  SIGTERM, SIGHUP,    SIGQUIT, SIGUSR1, SIGUSR2,
                                   SIGALRM, SIGPIPE, SIGVTALRM, SIGPROF, SIGXCPU};

void removePendingAndDie(int signal, siginfo_t* info, void*) {
  // A write of our own into a pipe whose reader left: the write fails with
  // EPIPE and says so.
  if (signal == SIGPIPE && info != nullptr && info->si_code == SI_USER &&
      info->si_pid == ::getpid()) {
    return;
  }
  if (pending) ::unlink(pendingPath);
  pending = 0;
  // The default action, so that the shell sees the signal as the end.
  ::signal(signal, SIG_DFL);
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, signal);
  sigprocmask(SIG_UNBLOCK, &set, nullptr);
  ::raise(signal);
}

sigset_t cleanupSet() {
  sigset_t set;
  sigemptyset(&set);
  for (const int signal : kCleanupSignals) sigaddset(&set, signal);
  return set;
}

// Sets the pending file (empty: none). REQUIRES: the signals blocked.
void setPending(const std::string& path) {
  if (path.empty()) {
    pending = 0;
    return;
  }
  std::memcpy(pendingPath, path.c_str(), path.size() + 1);
  pending = 1;
  for (const int signal : kCleanupSignals) {
    struct sigaction action {};
    sigaction(signal, nullptr, &action);
    // A signal the caller's parent had ignored stays ignored.
    const bool ignored =
        signal == SIGPIPE ? brokenPipeIgnoredAtStart : action.sa_handler == SIG_IGN;
    if (ignored) continue;
    action.sa_sigaction = removePendingAndDie;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_SIGINFO;
    sigaction(signal, &action, nullptr);
  }
}

// Holds the cleanup signals off while it lives.
class SignalsHeld {
 public:
  SignalsHeld() {
    const sigset_t set = cleanupSet();
    sigprocmask(SIG_BLOCK, &set, &previous_);
  }
  ~SignalsHeld() { sigprocmask(SIG_SETMASK, &previous_, nullptr); }
  SignalsHeld(const SignalsHeld&) = delete;
  SignalsHeld& operator=(const SignalsHeld&) = delete;

 private:
  sigset_t previous_;
};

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

// Returns the path that `path` leads to, its symbolic links followed as a
// write through them would follow them (the last one may name nothing
// yet), or "" with errno set.
std::string followLinks(std::string path) {
  for (int hops = 0; hops < 40; ++hops) {
    struct stat status {};
    if (::lstat(path.c_str(), &status) != 0 || !S_ISLNK(status.st_mode)) return path;
    std::vector<char> text(PATH_MAX + 1);
    const ssize_t length = ::readlink(path.c_str(), text.data(), PATH_MAX);
    if (length < 0) return "";
    const std::string next(text.data(), static_cast<std::size_t>(length));
    path = next.starts_with('/') ? next : directoryOf(path) + "/" + next;
  }
  errno = ELOOP;
  return "";
}

}  // namespace

void ignoreOwnBrokenPipes() {
  struct sigaction action {};
  sigaction(SIGPIPE, nullptr, &action);
  brokenPipeIgnoredAtStart = action.sa_handler == SIG_IGN;
  ::signal(SIGPIPE, SIG_IGN);
}

PosixOutputFile::~PosixOutputFile() {
  abandon();
}

bool PosixOutputFile::fail(int error) {
  return fail(hostReason(error));
}

bool PosixOutputFile::fail(std::string reason) {
  error_ = std::move(reason);
  abandon();
  return false;
}

bool PosixOutputFile::open(const std::string& target, const FileIdentity& input) {
  static constexpr char kTerminal[] = "is a terminal; redirect it to a file or a program";
  if (target == "-") {
    if (isTerminal(kStandardOutput)) return fail(kTerminal);
    fd_ = kStandardOutput;
    // A file that the shell opened for it from its start (`> FILE`) can be
    // gone back into, as the file itself could.
    struct stat status {};
    const int flags = ::fcntl(fd_, F_GETFL);
    seekable_ = ::fstat(fd_, &status) == 0 && S_ISREG(status.st_mode) && flags >= 0 &&
                (flags & O_APPEND) == 0 && ::lseek(fd_, 0, SEEK_CUR) == 0;
    return true;
  }
  target_ = followLinks(target);
  if (target_.empty()) return fail(errno);
  struct stat status {};
  const bool exists = ::stat(target_.c_str(), &status) == 0;
  if (exists) {
    if (S_ISDIR(status.st_mode)) return fail(EISDIR);
    const FileIdentity identity{static_cast<std::uint64_t>(status.st_dev),
                                static_cast<std::uint64_t>(status.st_ino), true};
    if (input.known && identity == input) {
      return fail("is the song file being read; name another file");
    }
    // A device or FIFO takes the bytes as they come.
    if (!S_ISREG(status.st_mode)) {
      fd_ = ::open(target_.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
      if (fd_ < 0) return fail(errno);
      ownsFd_ = true;
      if (isTerminal(fd_)) return fail(kTerminal);
      return true;
    }
  }
  const std::string directory = directoryOf(target_);
  const std::string path = directory + "/." + baseName(target_) + ".XXXXXX";
  if (path.size() > PATH_MAX) return fail(ENAMETOOLONG);
  std::vector<char> name(path.begin(), path.end());
  name.push_back('\0');
  int error = 0;
  {
    // Signals held off until the handler knows the file, so none can leave it.
    const SignalsHeld held;
    fd_ = ::mkostemp(name.data(), O_CLOEXEC);
    error = errno;
    if (fd_ >= 0) {
      temporary_ = name.data();
      setPending(temporary_);
    }
  }
  if (fd_ < 0) {
    // A directory that is missing reads as the file's own trouble.
    if (error == ENOENT || error == ENOTDIR) return fail(error);
    return fail("cannot make a file in the directory '" + directory + "': " + hostReason(error));
  }
  ownsFd_ = true;
  seekable_ = true;
  // An older file keeps its mode; a new one is as a file the program
  // created by name would be.
  mode_t mode = status.st_mode & 07777;
  if (!exists) {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    mode = 0666 & ~mask;
  }
  if (::fchmod(fd_, mode) != 0) return fail(errno);
  return true;
}

bool PosixOutputFile::writeAt(std::uint64_t offset, std::span<const std::uint8_t> bytes) {
  // After a failure the first reason stands.
  if (fd_ < 0) return false;
  if (!seekable_) {
    const int error =
        writeAll(fd_, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    return error == 0 || fail(error);
  }
  while (!bytes.empty()) {
    const ssize_t count = ::pwrite(fd_, bytes.data(), bytes.size(), static_cast<off_t>(offset));
    if (count < 0) {
      if (errno == EINTR) continue;
      return fail(errno);
    }
    bytes = bytes.subspan(static_cast<std::size_t>(count));
    offset += static_cast<std::uint64_t>(count);
  }
  return true;
}

std::int64_t PosixOutputFile::readAt(std::uint64_t offset, std::span<std::uint8_t> bytes) {
  if (fd_ < 0) return -1;
  for (;;) {
    const ssize_t count = ::pread(fd_, bytes.data(), bytes.size(), static_cast<off_t>(offset));
    if (count >= 0) return count;
    if (errno == EINTR) continue;
    error_ = hostReason(errno);
    return -1;
  }
}

bool PosixOutputFile::finish() {
  // What the shell writes after the program goes after the file.
  if (fd_ == kStandardOutput && seekable_) ::lseek(fd_, 0, SEEK_END);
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
  bool renamed = false;
  int error = 0;
  {
    const SignalsHeld held;
    renamed = ::rename(temporary_.c_str(), target_.c_str()) == 0;
    error = errno;
    if (renamed) {
      temporary_.clear();
      setPending("");
    }
  }
  if (!renamed) return fail(error);
  return true;
}

void PosixOutputFile::abandon() {
  if (fd_ >= 0 && ownsFd_) ::close(fd_);
  fd_ = -1;
  ownsFd_ = false;
  if (!temporary_.empty()) {
    const SignalsHeld held;
    ::unlink(temporary_.c_str());
    temporary_.clear();
    setPending("");
  }
}

}  // namespace quavrix
