// An output file in memory for the tests: a file that can be gone back
// into, or a stream that takes bytes only in order, and can be told to
// refuse past a size, as a full disk does.
#ifndef QUAVRIX_TESTING_MEMORY_OUTPUT_FILE_H_
#define QUAVRIX_TESTING_MEMORY_OUTPUT_FILE_H_

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/output_file.h"

namespace quavrix::testsupport {

class MemoryOutputFile : public OutputFile {
 public:
  explicit MemoryOutputFile(bool seekable = true, std::size_t limit = SIZE_MAX)
      : seekable_(seekable), limit_(limit) {}

  bool seekable() const override { return seekable_; }
  bool writeAt(std::uint64_t offset, std::span<const std::uint8_t> bytes) override;
  std::int64_t readAt(std::uint64_t offset, std::span<std::uint8_t> bytes) override;
  const std::string& error() const override { return error_; }

  const std::string& bytes() const { return bytes_; }
  // Returns whether a stream was ever written out of order.
  bool outOfOrder() const { return outOfOrder_; }

 private:
  bool seekable_;
  std::size_t limit_;
  bool outOfOrder_ = false;
  std::string bytes_;
  std::string error_;
};

}  // namespace quavrix::testsupport

#endif  // QUAVRIX_TESTING_MEMORY_OUTPUT_FILE_H_
