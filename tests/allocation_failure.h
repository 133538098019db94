// A test program that links allocation_failure.cpp gets global allocation functions that can
// be told to make memory run out; until then they behave as usual. They count the bytes asked
// for and not yet freed.
#ifndef FONTSCAN_TESTS_ALLOCATION_FAILURE_H
#define FONTSCAN_TESTS_ALLOCATION_FAILURE_H

#include <cstddef>

namespace fontscan_test {

// Lets the next `allowed` allocations succeed and makes every later one throw std::bad_alloc.
void failAllocationsAfter(long allowed);

// Lets every allocation succeed again.
void stopFailingAllocations();

// The bytes that operator new has handed out and operator delete not yet taken back.
std::size_t allocatedBytesHeld();

}  // namespace fontscan_test

#endif  // FONTSCAN_TESTS_ALLOCATION_FAILURE_H
