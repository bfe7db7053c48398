#include "platform/posix_file_system.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace quavrix {
namespace {

OpenResult openRetrying(const char* path, int flags, mode_t mode = 0) {
  for (;;) {
    const int fd = ::open(path, flags, mode);
    if (fd >= 0) return OpenResult{fd, 0};
    if (errno != EINTR) return OpenResult{-1, errno};
  }
}

}  // namespace

DirectoryListing PosixFileSystem::listDirectory(const std::string& path) {
  DirectoryListing listing;
  DIR* dir = ::opendir(path.c_str());
  if (dir == nullptr) {
    listing.error = errno;
    return listing;
  }
  for (;;) {
    errno = 0;
    const dirent* entry = ::readdir(dir);
    if (entry == nullptr) {
      listing.error = errno;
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
  if (::stat(path.c_str(), &status) != 0) return EntryKind::kMissing;
  if (S_ISDIR(status.st_mode)) return EntryKind::kDirectory;
  if (S_ISREG(status.st_mode)) return EntryKind::kFile;
  if (S_ISCHR(status.st_mode)) return EntryKind::kCharacterDevice;
  return EntryKind::kOther;
}

OpenResult PosixFileSystem::openForWriting(const std::string& path) {
  const OpenResult opened =
      openRetrying(path.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (!opened.ok()) return opened;
  // Non-blocking was only for the open; the writes wait as writes do.
  const int flags = ::fcntl(opened.handle, F_GETFL);
  if (flags < 0 || ::fcntl(opened.handle, F_SETFL, flags & ~O_NONBLOCK) < 0) {
    const int error = errno;
    ::close(opened.handle);
    return OpenResult{-1, error};
  }
  return opened;
}

OpenResult PosixFileSystem::createEmpty(const std::string& path) {
  return openRetrying(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666);
}

FileStatus PosixFileSystem::truncateAtPosition(FileHandle handle) {
  const off_t position = ::lseek(handle, 0, SEEK_CUR);
  if (position < 0) return FileStatus{errno};
  for (;;) {
    if (::ftruncate(handle, position) == 0) return FileStatus{};
    if (errno != EINTR) return FileStatus{errno};
  }
}

WriteResult PosixFileSystem::write(FileHandle handle, std::string_view bytes) {
  for (;;) {
    const ssize_t written = ::write(handle, bytes.data(), bytes.size());
    if (written >= 0) return WriteResult{static_cast<std::size_t>(written), 0};
    if (errno != EINTR) return WriteResult{0, errno};
  }
}

FileStatus PosixFileSystem::close(FileHandle handle) {
  if (const auto saved = savedTerminals_.find(handle); saved != savedTerminals_.end()) {
    // Best effort: the terminal goes back as it was even if the close fails.
    (void)::tcsetattr(handle, TCSADRAIN, &saved->second);
    savedTerminals_.erase(saved);
  }
  if (::close(handle) != 0 && errno != EINTR) return FileStatus{errno};
  return FileStatus{};
}

bool PosixFileSystem::isCharacterDevice(FileHandle handle) {
  struct stat status {};
  return ::fstat(handle, &status) == 0 && S_ISCHR(status.st_mode);
}

FileStatus PosixFileSystem::setRawOutput(FileHandle handle) {
  if (::isatty(handle) == 0) return FileStatus{};
  termios settings{};
  if (::tcgetattr(handle, &settings) != 0) return FileStatus{errno};
  termios raw = settings;
  raw.c_oflag &= ~static_cast<tcflag_t>(OPOST);
  if (::tcsetattr(handle, TCSADRAIN, &raw) != 0) return FileStatus{errno};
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
