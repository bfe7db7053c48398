// Reads the file the player is given, or its standard input, whole, up to a
// limit.
#ifndef QUAVRIX_PLAYER_INPUT_FILE_H_
#define QUAVRIX_PLAYER_INPUT_FILE_H_

#include <cstddef>
#include <string>

namespace quavrix {

struct [[nodiscard]] InputFileResult {
  std::string bytes;  // at most limit + 1 bytes: one more tells it is too large
  std::string error;  // the host's reason; empty when read

  bool ok() const { return error.empty(); }
};

// Returns the bytes of `path` ("-": standard input), at most `limit` + 1.
InputFileResult readInputFile(const std::string& path, std::size_t limit);

}  // namespace quavrix

#endif  // QUAVRIX_PLAYER_INPUT_FILE_H_
