/*
 * Fills one buffer, sized up front, from a descriptor and trims it to what came; a failed open or
 * read comes back as the host's error text.
 */
#include "player/input_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace quavrix {

InputFileResult readInputFile(const std::string& path, std::size_t limit) {
  InputFileResult result;
  const bool standardInput = path == "-";
  const int fd = standardInput ? STDIN_FILENO : ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    result.error = std::strerror(errno);
    return result;
  }
  struct stat status {};
  if (::fstat(fd, &status) == 0 && S_ISDIR(status.st_mode)) {
    result.error = std::strerror(EISDIR);
  } else {
    const std::size_t wanted = limit + 1;
    result.bytes.resize(wanted);
    std::size_t have = 0;
    // A pipe or terminal may hand over less than asked, so only a count of zero means the end.
    while (have < wanted) {
      const ssize_t count = ::read(fd, result.bytes.data() + have, wanted - have);
      if (count < 0 && errno == EINTR) continue;
      if (count < 0) {
        result.error = std::strerror(errno);
        break;
      }
      if (count == 0) break;
      have += static_cast<std::size_t>(count);
    }
    // Cuts the unfilled tail; after a failed read, the bytes that came before it stay beside the
    // error.
    result.bytes.resize(have);
  }
  if (!standardInput) ::close(fd);
  return result;
}

}  // namespace quavrix
