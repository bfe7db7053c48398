// The host's file operations, as few as the song file's channel needs, behind
// one interface: PosixFileSystem is the real one, MemoryFileSystem an
// in-memory tree for tests. The host's refusals cross it as the reasons that
// the song file's failures are told by, never as errno values.
#ifndef QUAVRIX_PLATFORM_FILE_SYSTEM_H_
#define QUAVRIX_PLATFORM_FILE_SYSTEM_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace quavrix {

// An open file or device.
using FileHandle = int;

enum class EntryKind {
  kMissing,
  kDirectory,
  kFile,
  kCharacterDevice,
  kOther,  // a FIFO, a socket, a block device, a link that leads nowhere
};

// What an open handle writes to.
enum class HandleKind {
  kDiskFile,     // stored on a disk: cut, written in blocks
  kDevice,       // a character device, a FIFO or a socket: a stream of bytes
  kOwnTerminal,  // the terminal the program itself runs on
};

// Why the host refused an operation.
enum class FileError : std::uint8_t {
  kNone,
  kNotFound,         // no file of that name
  kPathNotFound,     // a directory on the way is missing or is no directory
  kAccessRefused,    // no permission, or a directory where a file belongs
  kSharingConflict,  // another program holds the file: a lock, a running program
  kWriteProtected,   // the file system is read-only
  kNoRoom,           // the disk, the quota or the file-size limit is reached
  kNoMoreFiles,      // the process or the system has no handle left
  kNoMemory,         // the host found no memory for the call
  kNoSuchUnit,       // no device behind the name, or no reader at its other end
  kOutOfPaper,       // the printer behind a device has no paper
  kWriteFault,       // the disk or device failed to store what was written
  kDriveNotReady,    // no medium in the drive, or the disk does not answer
  kUnknownMedium,    // the medium is of a kind the drive cannot read
  kDeviceNotReady,   // a device does not answer
  kDeviceError,      // any other fault that the disk or device reports
  kOther,            // anything else (a name too long, a bad argument)
};

struct [[nodiscard]] FileStatus {
  FileError error = FileError::kNone;

  bool ok() const { return error == FileError::kNone; }
};

struct [[nodiscard]] OpenResult {
  FileHandle handle = -1;
  FileError error = FileError::kNone;  // kNone when `handle` is open

  bool ok() const { return error == FileError::kNone; }
};

struct [[nodiscard]] WriteResult {
  std::size_t written = 0;  // bytes stored; meaningful when error is kNone
  FileError error = FileError::kNone;
};

struct [[nodiscard]] DirectoryListing {
  std::vector<std::string> names;  // every entry but "." and "..", in no particular order
  FileError error = FileError::kNone;
};

// Paths are host paths relative to the working directory; "." is the working
// directory itself.
class FileSystem {
 public:
  virtual ~FileSystem() = default;

  // Returns the names of the entries of directory `path`. kAccessRefused
  // when it may be searched but not listed.
  virtual DirectoryListing listDirectory(const std::string& path) = 0;

  // Returns what `path` is, following symbolic links; kMissing when there is
  // no entry of that name.
  [[nodiscard]] virtual EntryKind entryKind(const std::string& path) = 0;

  // Opens the existing file or device `path` for writing only, at its start,
  // without changing its content. A disk file is held against every other
  // program until it is closed: kSharingConflict when another program holds
  // it already. kNotFound when there is nothing of that name (or a link
  // that leads nowhere); kNoSuchUnit for a FIFO without a reader.
  virtual OpenResult openForWriting(const std::string& path) = 0;

  // Creates `path` as an empty file when there is none, through a symbolic
  // link that leads nowhere yet as well, and opens it for writing; an entry
  // that exists is opened without any change. kPathNotFound when a
  // directory on the way (the link's way included) is missing.
  virtual OpenResult createEmpty(const std::string& path) = 0;

  // Cuts the file of `handle` at its current position.
  virtual FileStatus truncateAtPosition(FileHandle handle) = 0;

  // Writes `bytes` at the current position with one host write (retried
  // only when interrupted before storing anything). Returns the count
  // stored, which may be less than asked.
  virtual WriteResult write(FileHandle handle, std::string_view bytes) = 0;

  // Closes `handle`; it is released even when an error is reported.
  virtual FileStatus close(FileHandle handle) = 0;

  // Returns what `handle` writes to.
  [[nodiscard]] virtual HandleKind handleKind(FileHandle handle) = 0;

  // Switches device `handle` to raw, untranslated output for as long as it
  // stays open.
  virtual FileStatus setRawOutput(FileHandle handle) = 0;
};

}  // namespace quavrix

#endif  // QUAVRIX_PLATFORM_FILE_SYSTEM_H_
