#include "run_failure.h"

#include <cstdint>

// Set by the linker at the first byte of the program image.
extern "C" const char __executable_start;

namespace quavrix {

StepLocation stepLocationOf(const void* returnAddress) {
  // Like a segment and an offset: the image's load address moves from run to
  // run, the distance of a call site from it is fixed by the build.
  const auto base = reinterpret_cast<std::uintptr_t>(&__executable_start);
  const auto point = reinterpret_cast<std::uintptr_t>(returnAddress);
  return StepLocation{static_cast<std::uint16_t>(base >> 12),
                      static_cast<std::uint16_t>(point - base)};
}

}  // namespace quavrix
