/*
 * Opens, identifies and reads through one descriptor, so the identity and the bytes belong to the
 * same file even if the path is renamed meanwhile.
 */
#include "platform/input_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "platform/host_io.h"

namespace quavrix {

InputFileResult readInputFile(const std::string& path, std::size_t limit) {
  InputFileResult result;
  const bool standardInput = path == "-";
  const int fd = standardInput ? kStandardInput : ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    result.error = hostReason(errno);
    return result;
  }
  // Zeroed, so that after a failed fstat the directory test below is false and reading still goes
  // ahead, with the identity left unknown.
  struct stat status {};
  if (::fstat(fd, &status) == 0) {
    result.identity = {static_cast<std::uint64_t>(status.st_dev),
                       static_cast<std::uint64_t>(status.st_ino), S_ISREG(status.st_mode)};
  }
  if (S_ISDIR(status.st_mode)) {
    result.error = hostReason(EISDIR);
  } else {
    // Read in blocks, so that the memory taken follows the file's size.
    const std::size_t wanted = limit + 1;
    char block[65536];
    while (result.bytes.size() < wanted) {
      // With a limit of 100000, a first read of 65536 bytes leaves room for 34465, so the total
      // stops at 100001.
      const std::size_t room = std::min(sizeof block, wanted - result.bytes.size());
      const ssize_t count = ::read(fd, block, room);
      if (count < 0 && errno == EINTR) continue;
      if (count < 0) {
        // Bytes read before the failure stay in the result, so ok() decides whether they count.
        result.error = hostReason(errno);
        break;
      }
      if (count == 0) break;
      result.bytes.append(block, static_cast<std::size_t>(count));
    }
  }
  // Descriptor 0 was not opened here, so it stays open.
  if (!standardInput) ::close(fd);
  return result;
}

}  // namespace quavrix
