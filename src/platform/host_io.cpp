#include "platform/host_io.h"

#include <unistd.h>

#include <algorithm>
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
  // One write, so that the line stays whole beside other writers, from a
  // buffer that takes no memory: the line may tell that there is none.
  // Nothing is left to tell a failure to.
  char line[1024];
  const std::size_t length = program.size() + 2 + text.size() + 1;
  if (length > sizeof line) {
    for (const std::string_view part :
         {program, std::string_view(": "), text, std::string_view("\n")})
      (void)writeAll(kStandardError, part);
    return;
  }
  char* end = std::copy(program.begin(), program.end(), line);
  end = std::copy_n(": ", 2, end);
  end = std::copy(text.begin(), text.end(), end);
  *end = '\n';
  (void)writeAll(kStandardError, std::string_view(line, length));
}

}  // namespace quavrix
