#include "run_failure.h"

#include <cstdint>
#include <string_view>

// Set by the linker at the first byte of the program image.
extern "C" const char __executable_start;

namespace quavrix {

StepLocation stepLocationOf(const CallSite& call) {
  // Like a segment: the image's load address moves from run to run.
  const auto base = reinterpret_cast<std::uintptr_t>(&__executable_start);
  // The file's own name, not the path the build gave it, so that a call
  // site names itself alike in every build; FNV-1a, folded to 16 bits.
  std::string_view file = call.file();
  file.remove_prefix(file.find_last_of('/') + 1);
  std::uint32_t hash = 2166136261U;
  const auto mix = [&hash](std::uint32_t byte) { hash = (hash ^ byte) * 16777619U; };
  for (const char c : file) mix(static_cast<unsigned char>(c));
  for (int shift = 0; shift < 32; shift += 8) mix((call.line() >> shift) & 0xFF);
  return StepLocation{static_cast<std::uint16_t>(base >> 12),
                      static_cast<std::uint16_t>((hash >> 16) ^ (hash & 0xFFFF))};
}

}  // namespace quavrix
