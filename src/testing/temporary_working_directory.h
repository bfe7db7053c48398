// For tests: makes a new empty directory the working directory for the
// test's lifetime, then goes back and removes it with everything in it.
#ifndef QUAVRIX_TESTING_TEMPORARY_WORKING_DIRECTORY_H_
#define QUAVRIX_TESTING_TEMPORARY_WORKING_DIRECTORY_H_

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

namespace quavrix {

class TemporaryWorkingDirectory {
 public:
  TemporaryWorkingDirectory() {
    const char* base = std::getenv("TMPDIR");
    std::string pattern =
        std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/quavrix-test-XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr) std::abort();
    path_ = pattern;
    previous_ = ::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (previous_ < 0 || ::chdir(path_.c_str()) != 0) std::abort();
  }
  TemporaryWorkingDirectory(const TemporaryWorkingDirectory&) = delete;
  TemporaryWorkingDirectory& operator=(const TemporaryWorkingDirectory&) = delete;
  ~TemporaryWorkingDirectory() {
    if (::fchdir(previous_) != 0) std::abort();
    ::close(previous_);
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }

  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
  int previous_ = -1;
};

}  // namespace quavrix

#endif  // QUAVRIX_TESTING_TEMPORARY_WORKING_DIRECTORY_H_
