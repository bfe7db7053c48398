// Where a rendered file's bytes go: a file on disk that can be gone back
// into, or a stream (a pipe, a device) that takes them in order. What the
// sound file writer draws on, so that it knows nothing of descriptors.
#ifndef QUAVRIX_PLATFORM_OUTPUT_FILE_H_
#define QUAVRIX_PLATFORM_OUTPUT_FILE_H_

#include <cstdint>
#include <span>
#include <string>

namespace quavrix {

class OutputFile {
 public:
  virtual ~OutputFile() = default;

  // Returns whether bytes already written can be written again or read
  // back; when not, they go out in order, once.
  virtual bool seekable() const = 0;
  // Writes all of `bytes` at `offset`. Returns false with error() set when
  // it cannot. REQUIRES: seekable(), or `offset` is the count written so far.
  [[nodiscard]] virtual bool writeAt(std::uint64_t offset, std::span<const std::uint8_t> bytes) = 0;
  // Reads into `bytes` from `offset`. Returns how many it read (0 at the
  // end), or -1 with error() set. REQUIRES: seekable().
  [[nodiscard]] virtual std::int64_t readAt(std::uint64_t offset,
                                            std::span<std::uint8_t> bytes) = 0;
  // Returns the host's reason for the last failure.
  virtual const std::string& error() const = 0;
};

}  // namespace quavrix

#endif  // QUAVRIX_PLATFORM_OUTPUT_FILE_H_
