#include "allocation_failure.h"

#include <cstdlib>
#include <new>

namespace {

long allocationsBeforeFailure = -1;  // -1: never fail

}  // namespace

namespace fontscan_test {

void failAllocationsAfter(long allowed) { allocationsBeforeFailure = allowed; }

void stopFailingAllocations() { allocationsBeforeFailure = -1; }

}  // namespace fontscan_test

// Kept in a file of their own so that the compiler never sees a new-expression next to the
// free() below and mistakes the pairing for a mismatch.
void* operator new(std::size_t size) {
  if (allocationsBeforeFailure == 0) throw std::bad_alloc();
  if (allocationsBeforeFailure > 0) --allocationsBeforeFailure;
  if (void* block = std::malloc(size == 0 ? 1 : size)) return block;
  throw std::bad_alloc();
}

void operator delete(void* block) noexcept { std::free(block); }

void operator delete(void* block, std::size_t) noexcept { std::free(block); }
