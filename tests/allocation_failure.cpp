#include "allocation_failure.h"

#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <new>

namespace {

long allocationsBeforeFailure = -1;  // -1: never fail
std::atomic<std::size_t> bytesHeld{0};  // the walk allocates on a thread of its own

// Each block begins with its size, kept in room that leaves what follows aligned as malloc's.
constexpr std::size_t kSizeRoom = alignof(std::max_align_t);

}  // namespace

namespace fontscan_test {

void failAllocationsAfter(long allowed) { allocationsBeforeFailure = allowed; }

void stopFailingAllocations() { allocationsBeforeFailure = -1; }

std::size_t allocatedBytesHeld() { return bytesHeld; }

}  // namespace fontscan_test

// Kept in a file of their own so that the compiler never sees a new-expression next to the
// free() below and mistakes the pairing for a mismatch.
void* operator new(std::size_t size) {
  if (allocationsBeforeFailure == 0) throw std::bad_alloc();
  if (allocationsBeforeFailure > 0) --allocationsBeforeFailure;
  if (void* block = std::malloc(kSizeRoom + (size == 0 ? 1 : size))) {
    *static_cast<std::size_t*>(block) = size;
    bytesHeld += size;
    return static_cast<char*>(block) + kSizeRoom;
  }
  throw std::bad_alloc();
}

void operator delete(void* block) noexcept {
  if (block == nullptr) return;
  char* const start = static_cast<char*>(block) - kSizeRoom;
  bytesHeld -= *reinterpret_cast<std::size_t*>(start);
  std::free(start);
}

void operator delete(void* block, std::size_t) noexcept { operator delete(block); }
