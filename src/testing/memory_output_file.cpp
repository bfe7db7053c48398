/*
 * Backs an output file with one string that writes overwrite or extend and reads copy from; a
 * write that would end past the limit is refused whole.
 */
#include "testing/memory_output_file.h"

#include <algorithm>

namespace quavrix::testsupport {

bool MemoryOutputFile::writeAt(std::uint64_t offset, std::span<const std::uint8_t> bytes) {
  if (!seekable_ && offset != bytes_.size()) outOfOrder_ = true;
  const std::uint64_t end = offset + bytes.size();
  if (end > limit_) {
    error_ = "No space left on device";
    return false;
  }
  // Growing fills a gap with zeros: 2 bytes at offset 5 of a 3-byte file give 7 bytes, with zeros
  // at 3 and 4.
  if (end > bytes_.size()) bytes_.resize(static_cast<std::size_t>(end));
  std::copy(bytes.begin(), bytes.end(), bytes_.begin() + static_cast<std::ptrdiff_t>(offset));
  return true;
}

std::int64_t MemoryOutputFile::readAt(std::uint64_t offset, std::span<std::uint8_t> bytes) {
  if (offset >= bytes_.size()) return 0;
  const std::size_t count = std::min<std::size_t>(bytes.size(), bytes_.size() - offset);
  std::copy_n(bytes_.begin() + static_cast<std::ptrdiff_t>(offset), count, bytes.begin());
  return static_cast<std::int64_t>(count);
}

}  // namespace quavrix::testsupport
