// The host's real file system through POSIX calls, with no buffering of its
// own: one write() per block. Each call's errno is read right after it and
// becomes a reason through posixError, the one table of what errno values
// mean. The terminal reads errno only to retry an interrupted call and to
// tell a read with nothing waiting and a closed standard stream, never for
// a reason to report.
#ifndef QUAVRIX_PLATFORM_POSIX_FILE_SYSTEM_H_
#define QUAVRIX_PLATFORM_POSIX_FILE_SYSTEM_H_

#include <termios.h>

#include <map>

#include "platform/file_system.h"

namespace quavrix {

class PosixFileSystem : public FileSystem {
 public:
  PosixFileSystem() = default;
  PosixFileSystem(const PosixFileSystem&) = delete;
  PosixFileSystem& operator=(const PosixFileSystem&) = delete;

  DirectoryListing listDirectory(const std::string& path) override;
  // A link that leads nowhere is kOther: the name is taken.
  EntryKind entryKind(const std::string& path) override;
  // Never blocks on a FIFO without a reader and never makes a terminal the
  // controlling one. A regular file gets both of Linux's exclusive advisory
  // locks, flock's and an open file description's POSIX lock, taken without
  // waiting; a file system that keeps no locks leaves it unlocked. A socket
  // is connected to, as a stream.
  OpenResult openForWriting(const std::string& path) override;
  // Mode 0666, less the umask.
  OpenResult createEmpty(const std::string& path) override;
  FileStatus truncateAtPosition(FileHandle handle) override;
  WriteResult write(FileHandle handle, std::string_view bytes) override;
  // Puts back a terminal's settings changed by setRawOutput. EINTR counts
  // as closed: Linux releases the descriptor before it reports it.
  FileStatus close(FileHandle handle) override;
  // The own terminal is the controlling terminal, or the terminal that
  // standard input, output or error is.
  HandleKind handleKind(FileHandle handle) override;
  // A terminal stops post-processing output (no LF to CR LF); any other
  // device, such as /dev/null or a FIFO, needs nothing.
  FileStatus setRawOutput(FileHandle handle) override;

 private:
  std::map<FileHandle, termios> savedTerminals_;
};

// Makes a write past the file-size limit (ulimit -f) fail with EFBIG, which
// the song file reports as a full disk, instead of ending the process with
// SIGXFSZ. The program calls it once at its start.
void ignoreFileSizeSignal();

}  // namespace quavrix

#endif  // QUAVRIX_PLATFORM_POSIX_FILE_SYSTEM_H_
