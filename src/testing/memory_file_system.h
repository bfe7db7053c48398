// An in-memory file tree for tests: directories, files with their bytes and
// devices that discard what they get, and what other programs do to them: a
// file that another program holds, a directory that may be searched but not
// listed. It answers as the host's file system does; FaultInjectingFileSystem
// makes calls fail on top of it.
#ifndef QUAVRIX_TESTING_MEMORY_FILE_SYSTEM_H_
#define QUAVRIX_TESTING_MEMORY_FILE_SYSTEM_H_

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/file_system.h"

namespace quavrix {

class MemoryFileSystem : public FileSystem {
 public:
  // Starts with the empty working directory ".".
  MemoryFileSystem();

  // REQUIRES: the parent directory exists. Paths as FileSystem takes them,
  // "A/B" below ".".
  void addDirectory(const std::string& path);
  // A directory whose entries can be reached by name, but not listed.
  void addUnlistableDirectory(const std::string& path);
  void addFile(const std::string& path, std::string bytes);
  void addCharacterDevice(const std::string& path);
  // The terminal that the program runs on.
  void addOwnTerminal(const std::string& path);
  // Makes another program hold file `path`, as by a lock.
  // REQUIRES: `path` is a file.
  void holdElsewhere(const std::string& path);

  // Returns the bytes of file `path`, or nothing when it is not a file.
  std::optional<std::string> fileContent(const std::string& path) const;

  // Returns every path below "." in byte order, directories with a "/" at
  // the end.
  std::vector<std::string> paths() const;

  // Returns the number of handles open now.
  std::size_t openHandleCount() const { return handles_.size(); }

  DirectoryListing listDirectory(const std::string& path) override;
  EntryKind entryKind(const std::string& path) override;
  OpenResult openForWriting(const std::string& path) override;
  OpenResult createEmpty(const std::string& path) override;
  FileStatus truncateAtPosition(FileHandle handle) override;
  WriteResult write(FileHandle handle, std::string_view bytes) override;
  FileStatus close(FileHandle handle) override;
  HandleKind handleKind(FileHandle handle) override;
  FileStatus setRawOutput(FileHandle handle) override;

 private:
  struct Node {
    EntryKind kind = EntryKind::kFile;
    std::string bytes;
    bool unlistable = false;
    bool heldElsewhere = false;
    bool ownTerminal = false;
  };
  struct OpenFile {
    std::string path;
    std::size_t position = 0;
  };

  // Returns whether `path`'s parent is a directory.
  bool parentIsDirectory(const std::string& path) const;
  // Returns whether the nearest existing entry above `path` is no directory.
  bool fileOnTheWay(const std::string& path) const;
  OpenResult openNode(const std::string& path);
  Node* nodeOf(FileHandle handle);

  std::map<std::string, Node> nodes_;
  std::map<FileHandle, OpenFile> handles_;
  FileHandle nextHandle_ = 3;
};

}  // namespace quavrix

#endif  // QUAVRIX_TESTING_MEMORY_FILE_SYSTEM_H_
