#include "platform/host_io.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace quavrix {

int writeAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t count = ::write(fd, bytes.data(), bytes.size());
    if (count < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    bytes.remove_prefix(static_cast<std::size_t>(count));
  }
  return 0;
}

std::string hostReason(int error) {
  return std::strerror(error);
}

bool isTerminal(int fd) {
  return ::isatty(fd) == 1;
}

void sayOnStandardError(std::string_view program, std::string_view text) {
  std::string line(program);
  line += ": ";
  line += text;
  line += '\n';
  // Nothing is left to tell a failure to.
  (void)writeAll(kStandardError, line);
}

}  // namespace quavrix
