/*
 * Forks helper processes that take or look for file locks, since a process's own POSIX locks never
 * stand in its own way. Two pipes join a holder to its helper: a byte on the first says that the
 * lock is held, and closing the second lets the helper exit, which drops the lock. The one-time
 * look needs no pipe, because its answer comes back as the exit status.
 */
#include "testing/lock_holder.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>

namespace quavrix::testsupport {
namespace {

bool takeLock(int fd, LockHolder::Kind kind) {
  // The zeroed l_start and l_len mean the whole file, however far it grows, and F_OFD_SETLKW also
  // requires the l_pid of 0.
  struct flock whole {};
  whole.l_type = F_WRLCK;
  whole.l_whence = SEEK_SET;
  switch (kind) {
    case LockHolder::Kind::kFlock:
      return ::flock(fd, LOCK_EX) == 0;
    case LockHolder::Kind::kSharedFlock:
      return ::flock(fd, LOCK_SH) == 0;
    case LockHolder::Kind::kProcessLock:
      return ::lockf(fd, F_LOCK, 0) == 0;
    case LockHolder::Kind::kOpenFileLock:
      return ::fcntl(fd, F_OFD_SETLKW, &whole) == 0;
  }
  return false;
}

// Returns the exit status of child `pid`, or -1 when it did not exit.
int exitStatusOf(pid_t pid) {
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

const char* kindName(LockHolder::Kind kind) {
  switch (kind) {
    case LockHolder::Kind::kFlock:
      return "flock";
    case LockHolder::Kind::kSharedFlock:
      return "shared flock";
    case LockHolder::Kind::kProcessLock:
      return "lockf";
    case LockHolder::Kind::kOpenFileLock:
      return "open file description lock";
  }
  return "?";
}

LockHolder::LockHolder(const std::string& path, Kind kind) {
  int ready[2], release[2];
  if (::pipe2(ready, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  if (::pipe2(release, O_CLOEXEC) != 0) {
    ::close(ready[0]);
    ::close(ready[1]);
    throw std::runtime_error("pipe failed");
  }
  pid_ = ::fork();
  if (pid_ == 0) {
    ::close(ready[0]);
    ::close(release[1]);
    const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0 || !takeLock(fd, kind)) ::_exit(1);
    const char held = 'H';
    if (::write(ready[1], &held, 1) != 1) ::_exit(1);
    // Held until the test closes its end of the pipe.
    for (;;) {
      char ignored;
      const ssize_t got = ::read(release[0], &ignored, 1);
      if (got == 0 || (got < 0 && errno != EINTR)) ::_exit(0);
    }
  }
  ::close(ready[1]);
  ::close(release[0]);
  release_ = release[1];
  char held = 0;
  ssize_t got = 0;
  // The parent has closed its own ready[1], so a helper that exits without writing gives end of
  // file (got is 0) instead of an endless wait.
  while ((got = ::read(ready[0], &held, 1)) < 0 && errno == EINTR) {
  }
  ::close(ready[0]);
  if (pid_ < 0 || got != 1) {
    end();
    throw std::runtime_error("the helper could not lock " + path);
  }
}

LockHolder::~LockHolder() {
  end();
}

void LockHolder::end() {
  // Closing must come before the wait: the helper leaves its read only at end of file, so the
  // other order would hang.
  if (release_ >= 0) ::close(release_);
  release_ = -1;
  if (pid_ > 0) (void)exitStatusOf(pid_);
  pid_ = -1;
}

LocksSeen locksSeenFromAnotherProcess(const std::string& path) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0) ::_exit(8);
    struct flock whole {};
    whole.l_type = F_WRLCK;
    whole.l_whence = SEEK_SET;
    if (::fcntl(fd, F_GETLK, &whole) != 0) ::_exit(8);
    const bool posix = whole.l_type != F_UNLCK;
    // A shared holder refuses LOCK_EX too, so this finds both kinds of flock.
    const bool flocked = ::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    ::_exit((flocked ? 1 : 0) | (posix ? 2 : 0));
  }
  const int status = pid < 0 ? -1 : exitStatusOf(pid);
  // 0 to 3 are the two answer bits (3 is both locks); 8 is the child's own failure.
  if (status < 0 || status > 3) throw std::runtime_error("could not look at the locks of " + path);
  return LocksSeen{(status & 1) != 0, (status & 2) != 0};
}

}  // namespace quavrix::testsupport
