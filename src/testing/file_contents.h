// For tests: a whole host file read or written at once.
#ifndef QUAVRIX_TESTING_FILE_CONTENTS_H_
#define QUAVRIX_TESTING_FILE_CONTENTS_H_

#include <fcntl.h>
#include <unistd.h>

#include <optional>
#include <string>
#include <string_view>

namespace quavrix {

// Returns all that `fd` gives until its end, or nothing when a read fails,
// and closes it.
inline std::optional<std::string> readToEnd(int fd) {
  std::string bytes;
  char block[4096];
  ssize_t got = 0;
  while ((got = ::read(fd, block, sizeof block)) > 0)
    bytes.append(block, static_cast<std::size_t>(got));
  ::close(fd);
  if (got < 0) return std::nullopt;
  return bytes;
}

// Returns the bytes of file `path`, or nothing when it cannot be read.
inline std::optional<std::string> readFile(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  return readToEnd(fd);
}

// Makes `path` a file holding exactly `bytes`. Returns whether it worked.
inline bool writeFile(const std::string& path, std::string_view bytes) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return false;
  const bool written =
      ::write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
  return ::close(fd) == 0 && written;
}

}  // namespace quavrix

#endif  // QUAVRIX_TESTING_FILE_CONTENTS_H_
