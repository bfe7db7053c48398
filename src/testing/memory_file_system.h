// An in-memory file tree for tests: directories, files with their bytes and
// character devices that discard what they get. It records every call and
// fails on demand, like a disk that fills up or a file that another program
// holds.
#ifndef QUAVRIX_TESTING_MEMORY_FILE_SYSTEM_H_
#define QUAVRIX_TESTING_MEMORY_FILE_SYSTEM_H_

#include <array>
#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/file_system.h"

namespace quavrix {

class MemoryFileSystem : public FileSystem {
 public:
  enum class Operation {
    kListDirectory,
    kOpenForWriting,
    kCreateEmpty,
    kTruncate,
    kWrite,
    kClose,
    kSetRawOutput,
  };

  // Starts with the empty working directory ".".
  MemoryFileSystem();

  // REQUIRES: the parent directory exists. Paths as FileSystem takes them,
  // "A/B" below ".".
  void addDirectory(const std::string& path);
  void addFile(const std::string& path, std::string bytes);
  void addCharacterDevice(const std::string& path);

  // Returns the bytes of file `path`, or nothing when it is not a file.
  std::optional<std::string> fileContent(const std::string& path) const;

  // Returns every path below "." in byte order, directories with a "/" at
  // the end.
  std::vector<std::string> paths() const;

  // Makes the `nth` call of `operation` (counted from 1 since construction)
  // fail with `error`, changing nothing.
  void failCall(Operation operation, int nth, int error);

  // Makes the `nth` write store only its first `stored` bytes.
  void shortenWrite(int nth, std::size_t stored);

  // Returns the calls made so far, one line each: "open SONG.ZZM",
  // "create SONG.ZZM", "truncate", "write 512", "close", "raw" ("list" and
  // the kind queries are left out), failed ones ending in " -> errno".
  const std::vector<std::string>& calls() const { return calls_; }

  // Returns the number of handles open now.
  std::size_t openHandleCount() const { return handles_.size(); }

  DirectoryListing listDirectory(const std::string& path) override;
  EntryKind entryKind(const std::string& path) override;
  OpenResult openForWriting(const std::string& path) override;
  OpenResult createEmpty(const std::string& path) override;
  FileStatus truncateAtPosition(FileHandle handle) override;
  WriteResult write(FileHandle handle, std::string_view bytes) override;
  FileStatus close(FileHandle handle) override;
  bool isCharacterDevice(FileHandle handle) override;
  FileStatus setRawOutput(FileHandle handle) override;

 private:
  struct Node {
    EntryKind kind = EntryKind::kFile;
    std::string bytes;
  };
  struct OpenFile {
    std::string path;
    std::size_t position = 0;
  };
  struct Fault {
    Operation operation;
    int nth;
    int error;
    std::optional<std::size_t> stored;
  };

  // Returns the injected fault of this call of `operation`, if any, after
  // counting the call.
  std::optional<Fault> nextCall(Operation operation);
  // Returns 0 when `path`'s parent is a directory, else its errno.
  int parentError(const std::string& path) const;
  void record(std::string call, int error);
  Node* nodeOf(FileHandle handle);

  std::map<std::string, Node> nodes_;
  std::map<FileHandle, OpenFile> handles_;
  FileHandle nextHandle_ = 3;
  std::vector<Fault> faults_;
  std::array<int, 7> callCounts_{};
  std::vector<std::string> calls_;
};

}  // namespace quavrix

#endif  // QUAVRIX_TESTING_MEMORY_FILE_SYSTEM_H_
