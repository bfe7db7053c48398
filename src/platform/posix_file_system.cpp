#include "platform/posix_file_system.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "platform/posix_error.h"

namespace quavrix {
namespace {

bool isDeviceMode(mode_t mode) {
  return S_ISCHR(mode) || S_ISFIFO(mode) || S_ISSOCK(mode);
}

Medium mediumOf(int fd) {
  struct stat status {};
  return ::fstat(fd, &status) == 0 && isDeviceMode(status.st_mode) ? Medium::kDevice
                                                                   : Medium::kDisk;
}

OpenResult failed(int error, HostCall call) {
  return OpenResult{-1, posixError(error, call, Medium::kDisk)};
}

OpenResult closeAndFail(int fd, FileError error) {
  ::close(fd);
  return OpenResult{-1, error};
}

int openRetrying(const char* path, int flags, mode_t mode = 0) {
  for (;;) {
    const int fd = ::open(path, flags, mode);
    if (fd >= 0 || errno != EINTR) return fd;
  }
}

// Takes both exclusive advisory locks that Linux keeps apart, without
// waiting: flock's, and an open file description's POSIX lock on the whole
// file, which also meets the locks that lockf and fcntl take. Returns
// kSharingConflict when another program holds either. A file system that
// keeps no locks (ENOLCK, EINVAL, EOPNOTSUPP) leaves the file unlocked.
FileError lockExclusively(int fd) {
  int result = 0;
  while ((result = ::flock(fd, LOCK_EX | LOCK_NB)) != 0 && errno == EINTR) {
  }
  if (result != 0) {
    if (const FileError error = posixError(errno, HostCall::kLock, Medium::kDisk);
        error != FileError::kNone) {
      return error;
    }
  }
  struct flock whole {};
  whole.l_type = F_WRLCK;
  whole.l_whence = SEEK_SET;
  while ((result = ::fcntl(fd, F_OFD_SETLK, &whole)) != 0 && errno == EINTR) {
  }
  return result != 0 ? posixError(errno, HostCall::kLock, Medium::kDisk) : FileError::kNone;
}

// Finishes the opening of `fd`: writes wait again as writes do (the open was
// non-blocking only so as not to wait for a FIFO's reader), and a regular
// file is locked when `lock`. Closes `fd` when that fails.
OpenResult finishOpen(int fd, bool lock) {
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) < 0) {
    return closeAndFail(fd, posixError(errno, HostCall::kOpen, Medium::kDisk));
  }
  struct stat status {};
  if (lock && ::fstat(fd, &status) == 0 && S_ISREG(status.st_mode)) {
    if (const FileError error = lockExclusively(fd); error != FileError::kNone) {
      return closeAndFail(fd, error);
    }
  }
  return OpenResult{fd, FileError::kNone};
}

// Connects to the socket `path` names, as a stream or as whatever type it
// is of. The address names it through /proc, which puts no limit of its own
// on the path's length.
OpenResult connectSocket(const std::string& path) {
  const int target = openRetrying(path.c_str(), O_PATH | O_CLOEXEC);
  if (target < 0) return failed(errno, HostCall::kOpen);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::snprintf(address.sun_path, sizeof address.sun_path, "/proc/self/fd/%d", target);
  OpenResult result{-1, FileError::kNoSuchUnit};
  for (const int type : {SOCK_STREAM, SOCK_SEQPACKET, SOCK_DGRAM}) {
    // Non-blocking, so that a listener whose queue is full is not waited for.
    const int fd = ::socket(AF_UNIX, type | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) {
      result = failed(errno, HostCall::kOpen);
      break;
    }
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) {
      result = finishOpen(fd, false);
      break;
    }
    const int error = errno;
    ::close(fd);
    result.error = posixError(error, HostCall::kConnect, Medium::kDisk);
    if (error != EPROTOTYPE) break;
  }
  ::close(target);
  return result;
}

bool isSocket(const std::string& path) {
  struct stat status {};
  return ::stat(path.c_str(), &status) == 0 && S_ISSOCK(status.st_mode);
}

// Returns the device of terminal `fd` (for /dev/tty or /dev/console, the
// terminal behind it), or 0 when `fd` is no terminal.
unsigned int terminalDevice(int fd) {
  unsigned int device = 0;
  if (::isatty(fd) != 1 || ::ioctl(fd, TIOCGDEV, &device) != 0) return 0;
  return device;
}

bool isOwnTerminal(int fd) {
  const unsigned int device = terminalDevice(fd);
  if (device == 0) return false;
  for (const int own : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
    if (terminalDevice(own) == device) return true;
  }
  const int controlling = openRetrying("/dev/tty", O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (controlling < 0) return false;
  const bool same = terminalDevice(controlling) == device;
  ::close(controlling);
  return same;
}

}  // namespace

DirectoryListing PosixFileSystem::listDirectory(const std::string& path) {
  DirectoryListing listing;
  DIR* dir = ::opendir(path.c_str());
  if (dir == nullptr) {
    listing.error = posixError(errno, HostCall::kList, Medium::kDisk);
    return listing;
  }
  for (;;) {
    errno = 0;
    const dirent* entry = ::readdir(dir);
    if (entry == nullptr) {
      if (errno != 0) listing.error = posixError(errno, HostCall::kList, Medium::kDisk);
      break;
    }
    const std::string_view name = entry->d_name;
    if (name != "." && name != "..") listing.names.emplace_back(name);
  }
  ::closedir(dir);
  return listing;
}

EntryKind PosixFileSystem::entryKind(const std::string& path) {
  struct stat status {};
  if (::stat(path.c_str(), &status) != 0) {
    return ::lstat(path.c_str(), &status) == 0 ? EntryKind::kOther : EntryKind::kMissing;
  }
  if (S_ISDIR(status.st_mode)) return EntryKind::kDirectory;
  if (S_ISREG(status.st_mode)) return EntryKind::kFile;
  if (S_ISCHR(status.st_mode)) return EntryKind::kCharacterDevice;
  return EntryKind::kOther;
}

OpenResult PosixFileSystem::openForWriting(const std::string& path) {
  const int fd = openRetrying(path.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd >= 0) return finishOpen(fd, true);
  const int error = errno;
  if (error == ENXIO && isSocket(path)) return connectSocket(path);
  return failed(error, HostCall::kOpen);
}

OpenResult PosixFileSystem::createEmpty(const std::string& path) {
  // No O_EXCL: a link that leads nowhere is followed, as the shell's ">"
  // follows it, and a file that appeared meanwhile is opened unchanged.
  const int fd =
      openRetrying(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0666);
  if (fd < 0) return failed(errno, HostCall::kCreate);
  return finishOpen(fd, false);
}

FileStatus PosixFileSystem::truncateAtPosition(FileHandle handle) {
  const off_t position = ::lseek(handle, 0, SEEK_CUR);
  if (position < 0) return FileStatus{posixError(errno, HostCall::kCut, Medium::kDisk)};
  for (;;) {
    if (::ftruncate(handle, position) == 0) return FileStatus{};
    if (errno != EINTR) return FileStatus{posixError(errno, HostCall::kCut, Medium::kDisk)};
  }
}

WriteResult PosixFileSystem::write(FileHandle handle, std::string_view bytes) {
  for (;;) {
    const ssize_t written = ::write(handle, bytes.data(), bytes.size());
    if (written >= 0) return WriteResult{static_cast<std::size_t>(written)};
    if (errno != EINTR) {
      const int error = errno;
      return WriteResult{0, posixError(error, HostCall::kWrite, mediumOf(handle))};
    }
  }
}

FileStatus PosixFileSystem::close(FileHandle handle) {
  if (const auto saved = savedTerminals_.find(handle); saved != savedTerminals_.end()) {
    // Best effort: the terminal goes back as it was even if the close fails.
    (void)::tcsetattr(handle, TCSADRAIN, &saved->second);
    savedTerminals_.erase(saved);
  }
  const Medium medium = mediumOf(handle);
  if (::close(handle) != 0 && errno != EINTR) {
    return FileStatus{posixError(errno, HostCall::kClose, medium)};
  }
  return FileStatus{};
}

HandleKind PosixFileSystem::handleKind(FileHandle handle) {
  struct stat status {};
  if (::fstat(handle, &status) != 0 || !isDeviceMode(status.st_mode)) return HandleKind::kDiskFile;
  return isOwnTerminal(handle) ? HandleKind::kOwnTerminal : HandleKind::kDevice;
}

FileStatus PosixFileSystem::setRawOutput(FileHandle handle) {
  if (::isatty(handle) == 0) return FileStatus{};
  termios settings{};
  if (::tcgetattr(handle, &settings) != 0) {
    return FileStatus{posixError(errno, HostCall::kOpen, Medium::kDevice)};
  }
  termios raw = settings;
  raw.c_oflag &= ~static_cast<tcflag_t>(OPOST);
  if (::tcsetattr(handle, TCSADRAIN, &raw) != 0) {
    return FileStatus{posixError(errno, HostCall::kOpen, Medium::kDevice)};
  }
  savedTerminals_.emplace(handle, settings);
  return FileStatus{};
}

void ignoreFileSizeSignal() {
  struct sigaction action {};
  action.sa_handler = SIG_IGN;
  sigemptyset(&action.sa_mask);
  ::sigaction(SIGXFSZ, &action, nullptr);
}

}  // namespace quavrix
