// For tests: a file system in front of another that makes chosen calls fail,
// as a disk that fills up or a device that breaks would, and records every
// call made through it.
#ifndef QUAVRIX_TESTING_FAULT_INJECTING_FILE_SYSTEM_H_
#define QUAVRIX_TESTING_FAULT_INJECTING_FILE_SYSTEM_H_

#include <array>
#include <cstddef>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "platform/file_system.h"
#include "testing/memory_file_system.h"

namespace quavrix {

// Returns the words for `error` that the recorded calls use ("not found").
std::string_view fileErrorName(FileError error);

// Lets test failures show the reason by its words.
inline void PrintTo(FileError error, std::ostream* out) {
  *out << fileErrorName(error);
}

class FaultInjectingFileSystem : public FileSystem {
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
  static constexpr std::size_t kOperations = 7;

  // REQUIRES: `target` outlives this object.
  explicit FaultInjectingFileSystem(FileSystem& target) : target_(target) {}

  // Makes the `nth` call of `operation` (counted from 1 since construction)
  // fail with `error`. It changes nothing, except that a failing close
  // still releases the handle.
  void failCall(Operation operation, int nth, FileError error);

  // Makes the `nth` write store only its first `stored` bytes.
  void shortenWrite(int nth, std::size_t stored);

  // Returns the calls made so far, one line each: "open SONG.ZZM",
  // "create SONG.ZZM", "truncate", "write 512", "close", "raw" ("list" and
  // the kind queries are left out), failed ones ending in " -> " and the
  // reason's words, shortened writes in " stored N".
  const std::vector<std::string>& calls() const { return calls_; }

  DirectoryListing listDirectory(const std::string& path) override;
  EntryKind entryKind(const std::string& path) override { return target_.entryKind(path); }
  OpenResult openForWriting(const std::string& path) override;
  OpenResult createEmpty(const std::string& path) override;
  FileStatus truncateAtPosition(FileHandle handle) override;
  WriteResult write(FileHandle handle, std::string_view bytes) override;
  FileStatus close(FileHandle handle) override;
  HandleKind handleKind(FileHandle handle) override { return target_.handleKind(handle); }
  FileStatus setRawOutput(FileHandle handle) override;

 private:
  struct Fault {
    Operation operation;
    int nth;
    FileError error;
    std::optional<std::size_t> stored;
  };

  // Returns the fault planned for this call of `operation`, if any, after
  // counting the call.
  std::optional<Fault> nextCall(Operation operation);
  void record(std::string call, FileError error);
  OpenResult openCall(Operation operation, const std::string& call,
                      OpenResult (FileSystem::*open)(const std::string&), const std::string& path);
  FileStatus handleCall(Operation operation, const std::string& call,
                        FileStatus (FileSystem::*run)(FileHandle), FileHandle handle);

  FileSystem& target_;
  std::vector<Fault> faults_;
  std::array<int, kOperations> callCounts_{};
  std::vector<std::string> calls_;
};

// An in-memory tree behind the wrapper, as most tests of the song file use
// them: build the tree, plan the faults, hand `files` to the code.
struct FaultyMemoryTree {
  MemoryFileSystem tree;
  FaultInjectingFileSystem files{tree};
};

}  // namespace quavrix

#endif  // QUAVRIX_TESTING_FAULT_INJECTING_FILE_SYSTEM_H_
