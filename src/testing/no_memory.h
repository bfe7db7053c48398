// For tests: a process that has run out of memory. While a NoMemory object
// lives, every allocation through operator new fails with std::bad_alloc;
// malloc itself, and so the C++ runtime's exception objects, still work.
#ifndef QUAVRIX_TESTING_NO_MEMORY_H_
#define QUAVRIX_TESTING_NO_MEMORY_H_

namespace quavrix::testsupport {

class NoMemory {
 public:
  NoMemory();
  ~NoMemory();
  NoMemory(const NoMemory&) = delete;
  NoMemory& operator=(const NoMemory&) = delete;

  // Returns how many allocations have failed since the first NoMemory was
  // made.
  static long failedAllocations();
};

}  // namespace quavrix::testsupport

#endif  // QUAVRIX_TESTING_NO_MEMORY_H_
