// A directory of its own for one test, removed with everything in it when
// the test ends.
#ifndef QUAVRIX_TESTING_TEMP_DIR_H_
#define QUAVRIX_TESTING_TEMP_DIR_H_

#include <string>

namespace quavrix::testsupport {

class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return path_; }
  // Returns `name` below the directory.
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }

  // Returns the content of the file `name` below the directory, or nullopt-
  // like "" with exists false when there is none.
  bool exists(const std::string& name) const;
  std::string read(const std::string& name) const;
  void write(const std::string& name, const std::string& bytes) const;
  void makeDirectory(const std::string& name) const;
  // Returns the names of the entries below the directory, sorted.
  std::string listing() const;

 private:
  std::string path_;
};

}  // namespace quavrix::testsupport

#endif  // QUAVRIX_TESTING_TEMP_DIR_H_
