// A test program that links allocation_failure.cpp gets global allocation functions that can
// be told to make memory run out; until then they behave as usual.
#ifndef FONTSCAN_TESTS_ALLOCATION_FAILURE_H
#define FONTSCAN_TESTS_ALLOCATION_FAILURE_H

namespace fontscan_test {

// Lets the next `allowed` allocations succeed and makes every later one throw std::bad_alloc.
void failAllocationsAfter(long allowed);

// Lets every allocation succeed again.
void stopFailingAllocations();

}  // namespace fontscan_test

#endif  // FONTSCAN_TESTS_ALLOCATION_FAILURE_H
