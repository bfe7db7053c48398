// Reads the file the player is given, or its standard input, whole, up to a
// limit, and tells which file it was, so that no output replaces it.
#ifndef QUAVRIX_PLATFORM_INPUT_FILE_H_
#define QUAVRIX_PLATFORM_INPUT_FILE_H_

#include <cstddef>
#include <cstdint>
#include <string>

namespace quavrix {

// Which file on the host a name or descriptor reaches.
struct FileIdentity {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  bool known = false;  // false: nothing to compare (a read that failed)

  friend bool operator==(const FileIdentity&, const FileIdentity&) = default;
};

struct [[nodiscard]] InputFileResult {
  std::string bytes;  // at most limit + 1 bytes: one more tells it is too large
  std::string error;  // the host's reason; empty when read
  FileIdentity identity;

  bool ok() const { return error.empty(); }
};

// Returns the bytes of `path` ("-": standard input), at most `limit` + 1.
InputFileResult readInputFile(const std::string& path, std::size_t limit);

}  // namespace quavrix

#endif  // QUAVRIX_PLATFORM_INPUT_FILE_H_
