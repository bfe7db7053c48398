// For fuzz targets: a property that must hold. A broken one names itself on
// standard error and aborts, which the fuzzer reports as a crash with the
// input that broke it.
#ifndef QUAVRIX_FUZZ_FUZZ_CHECK_H_
#define QUAVRIX_FUZZ_FUZZ_CHECK_H_

#include <cstdio>
#include <cstdlib>

namespace quavrix {

inline void fuzzCheck(bool condition, const char* what) {
  if (!condition) {
    std::fprintf(stderr, "check failed: %s\n", what);
    std::abort();
  }
}

}  // namespace quavrix

#endif  // QUAVRIX_FUZZ_FUZZ_CHECK_H_
