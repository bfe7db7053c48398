/*
 * Probes the heap with one malloc and free, and writes the refusal straight from a constant array.
 */
#include "app/run_memory.h"

#include <unistd.h>

#include <cstdlib>

namespace quavrix {

bool claimRunMemory() {
  void* reserve = std::malloc(kRunMemory);
  if (reserve == nullptr) return false;
  std::free(reserve);
  return true;
}

void sayOutOfMemory() {
  // sizeof counts the terminating null: 18 less 1 sends 17 bytes.
  constexpr char kText[] = "\r\nOut of memory\r\n";
  // Errors writing standard output are ignored.
  if (::write(STDOUT_FILENO, kText, sizeof kText - 1) < 0) return;
}

}  // namespace quavrix
