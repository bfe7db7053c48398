// For tests: another process that holds a lock on a file, as other programs
// on a shared machine do, and a look at a file's locks from outside.
#ifndef QUAVRIX_TESTING_LOCK_HOLDER_H_
#define QUAVRIX_TESTING_LOCK_HOLDER_H_

#include <sys/types.h>

#include <string>

namespace quavrix::testsupport {

class LockHolder {
 public:
  enum class Kind {
    kFlock,        // flock(LOCK_EX), as flock(1) takes it
    kSharedFlock,  // flock(LOCK_SH): a reader
    kProcessLock,  // lockf(F_LOCK): a POSIX lock owned by the process
    kOpenFileLock  // fcntl(F_OFD_SETLK): a POSIX lock owned by the open file
  };

  // Starts a process that opens `path` and takes a lock of `kind` on the
  // whole of it, and returns once it holds it. Throws std::runtime_error
  // when the process cannot.
  LockHolder(const std::string& path, Kind kind);
  // Lets the process go (it ends when its pipe closes) and waits for it.
  ~LockHolder();
  LockHolder(const LockHolder&) = delete;
  LockHolder& operator=(const LockHolder&) = delete;

 private:
  void end();

  pid_t pid_ = -1;
  int release_ = -1;  // the process ends when this closes
};

const char* kindName(LockHolder::Kind kind);

// The locks that another process finds on a file.
struct LocksSeen {
  bool flock = false;  // flock(LOCK_EX | LOCK_NB) would fail
  bool posix = false;  // fcntl(F_GETLK) finds a write lock in the way

  friend bool operator==(const LocksSeen&, const LocksSeen&) = default;
};

// Returns the locks that a new process finds on `path`. Throws
// std::runtime_error when it cannot look.
LocksSeen locksSeenFromAnotherProcess(const std::string& path);

}  // namespace quavrix::testsupport

#endif  // QUAVRIX_TESTING_LOCK_HOLDER_H_
