#include "testing/no_memory.h"

#include <cstdlib>
#include <new>

// The program's operators new and delete, replaced for the whole test
// program once it uses NoMemory. Every form that a sanitizer runtime would
// otherwise supply is replaced, so that memory is always given back by the
// family that handed it out.
namespace {

int scopes = 0;
long failures = 0;

void* allocate(std::size_t size) {
  if (scopes > 0) {
    ++failures;
    throw std::bad_alloc();
  }
  if (void* memory = std::malloc(size == 0 ? 1 : size)) return memory;
  throw std::bad_alloc();
}

void* allocateOrNull(std::size_t size) noexcept {
  try {
    return allocate(size);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

}  // namespace

void* operator new(std::size_t size) {
  return allocate(size);
}
void* operator new[](std::size_t size) {
  return allocate(size);
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  return allocateOrNull(size);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  return allocateOrNull(size);
}
void operator delete(void* memory) noexcept {
  std::free(memory);
}
void operator delete[](void* memory) noexcept {
  std::free(memory);
}
void operator delete(void* memory, std::size_t) noexcept {
  std::free(memory);
}
void operator delete[](void* memory, std::size_t) noexcept {
  std::free(memory);
}
void operator delete(void* memory, const std::nothrow_t&) noexcept {
  std::free(memory);
}
void operator delete[](void* memory, const std::nothrow_t&) noexcept {
  std::free(memory);
}

namespace quavrix::testsupport {

NoMemory::NoMemory() {
  ++scopes;
}
NoMemory::~NoMemory() {
  --scopes;
}

long NoMemory::failedAllocations() {
  return failures;
}

}  // namespace quavrix::testsupport
