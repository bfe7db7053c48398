// The host's file operations, as few as the song file's channel needs, behind
// one interface: PosixFileSystem is the real one, MemoryFileSystem an
// in-memory tree for tests that can fail on demand.
#ifndef QUAVRIX_PLATFORM_FILE_SYSTEM_H_
#define QUAVRIX_PLATFORM_FILE_SYSTEM_H_

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace quavrix {

// An open file or device.
using FileHandle = int;

enum class EntryKind { kMissing, kDirectory, kFile, kCharacterDevice, kOther };

// The outcome of an operation: 0, or the errno value that the host reported.
struct [[nodiscard]] FileStatus {
  int error = 0;

  bool ok() const { return error == 0; }
};

struct [[nodiscard]] OpenResult {
  FileHandle handle = -1;
  int error = 0;  // 0 when `handle` is open

  bool ok() const { return error == 0; }
};

struct [[nodiscard]] WriteResult {
  std::size_t written = 0;  // bytes stored; meaningful when error is 0
  int error = 0;
};

struct [[nodiscard]] DirectoryListing {
  std::vector<std::string> names;  // every entry but "." and "..", in no particular order
  int error = 0;
};

// Paths are host paths relative to the working directory; "." is the working
// directory itself.
class FileSystem {
 public:
  virtual ~FileSystem() = default;

  // Returns the names of the entries of directory `path`.
  virtual DirectoryListing listDirectory(const std::string& path) = 0;

  // Returns what `path` is, following symbolic links; kMissing when it cannot
  // be reached.
  [[nodiscard]] virtual EntryKind entryKind(const std::string& path) = 0;

  // Opens the existing file or device `path` for writing only, at its start,
  // without changing its content. ENOENT when there is none.
  virtual OpenResult openForWriting(const std::string& path) = 0;

  // Creates `path` as a new empty file (never an existing one: EEXIST) and
  // opens it for writing.
  virtual OpenResult createEmpty(const std::string& path) = 0;

  // Cuts the file of `handle` at its current position.
  virtual FileStatus truncateAtPosition(FileHandle handle) = 0;

  // Writes `bytes` at the current position with one host write (retried
  // only when interrupted before storing anything). Returns the count
  // stored, which may be less than asked.
  virtual WriteResult write(FileHandle handle, std::string_view bytes) = 0;

  // Closes `handle`; it is released even when an error is reported.
  virtual FileStatus close(FileHandle handle) = 0;

  // Returns whether `handle` is a character device rather than a file.
  [[nodiscard]] virtual bool isCharacterDevice(FileHandle handle) = 0;

  // Switches character device `handle` to raw, untranslated output for as
  // long as it stays open.
  virtual FileStatus setRawOutput(FileHandle handle) = 0;
};

}  // namespace quavrix

#endif  // QUAVRIX_PLATFORM_FILE_SYSTEM_H_
