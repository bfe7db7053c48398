/*
 * Creates a uniquely named directory, resolves names against it and removes the whole tree at the
 * end. read() gives "" for a missing file as for an empty one; exists() tells them apart.
 */
#include "testing/temp_dir.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <stdexcept>

namespace quavrix::testsupport {

TempDir::TempDir() {
  const char* base = std::getenv("TMPDIR");
  std::string pattern =
      std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/quavrix-test-XXXXXX";
  // mkdtemp() replaces the six X's in place, so `pattern` then holds the real path.
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

TempDir::~TempDir() {
  // With an error code remove_all() reports failures there instead of throwing from the
  // destructor.
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

bool TempDir::exists(const std::string& name) const {
  std::error_code ignored;
  // symlink_status() does not follow links, so a dangling link counts as existing.
  return std::filesystem::exists(std::filesystem::symlink_status(*this / name, ignored));
}

std::string TempDir::read(const std::string& name) const {
  std::ifstream in(*this / name, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void TempDir::write(const std::string& name, const std::string& bytes) const {
  std::ofstream out(*this / name, std::ios::binary | std::ios::trunc);
  out << bytes;
}

void TempDir::makeDirectory(const std::string& name) const {
  std::filesystem::create_directories(*this / name);
}

std::string TempDir::listing() const {
  // Directory iteration has no fixed order; the set sorts, so "b", "a" and "a/c" give "a a/c b".
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(path_)) {
    names.insert(std::filesystem::relative(entry.path(), path_).string());
  }
  std::string joined;
  for (const std::string& name : names) {
    if (!joined.empty()) joined += ' ';
    joined += name;
  }
  return joined;
}

}  // namespace quavrix::testsupport
