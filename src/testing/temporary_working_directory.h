// For tests: makes a new empty directory the working directory for the
// test's lifetime, then goes back and removes it with everything in it.
#ifndef QUAVRIX_TESTING_TEMPORARY_WORKING_DIRECTORY_H_
#define QUAVRIX_TESTING_TEMPORARY_WORKING_DIRECTORY_H_

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "testing/temp_dir.h"

namespace quavrix {

class TemporaryWorkingDirectory {
 public:
  TemporaryWorkingDirectory() : path_(dir_.path()) {
    previous_ = ::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (previous_ < 0 || ::chdir(dir_.path().c_str()) != 0) std::abort();
  }
  TemporaryWorkingDirectory(const TemporaryWorkingDirectory&) = delete;
  TemporaryWorkingDirectory& operator=(const TemporaryWorkingDirectory&) = delete;
  ~TemporaryWorkingDirectory() {
    // Back out before the directory goes.
    if (::fchdir(previous_) != 0) std::abort();
    ::close(previous_);
  }

  const std::filesystem::path& path() const { return path_; }

 private:
  testsupport::TempDir dir_;
  std::filesystem::path path_;
  int previous_ = -1;
};

}  // namespace quavrix

#endif  // QUAVRIX_TESTING_TEMPORARY_WORKING_DIRECTORY_H_
