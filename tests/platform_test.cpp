// The parts of the platform layer that every system shares: the run-time error.
#include "fontscan/platform.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

namespace {

TEST(RuntimeError, IsAStandardRuntimeErrorWhoseTextIsTheReportLine) {
  const fontscan::RuntimeError error(fontscan::kAccessDenied, "open", "/srv/fonts/a.pfb");
  // Read through the base class, so the text must already be right for a handler that knows only
  // std::runtime_error.
  const std::runtime_error& standard = error;
  EXPECT_STREQ(standard.what(), "Runtime error 005 at open /srv/fonts/a.pfb.");
  EXPECT_EQ(error.code, 5);
  EXPECT_EQ(error.place, "open /srv/fonts/a.pfb");
  // subjectAt is an offset into place: 5 here, just past "open ".
  EXPECT_EQ(error.place.substr(error.subjectAt), "/srv/fonts/a.pfb");
  const fontscan::RuntimeError write(fontscan::kDiskWriteError, "write standard output");
  EXPECT_STREQ(write.what(), "Runtime error 101 at write standard output.");
  EXPECT_EQ(write.subjectAt, write.place.size());  // nothing in it comes from outside
  // Only the last three digits reach the text: 1203 prints as 203, as 5 prints padded to 005.
  EXPECT_STREQ(fontscan::RuntimeError(1203, "x").what(), "Runtime error 203 at x.");
}

TEST(HeapOverflow, ABadAllocWithAFixedPlace) {
  try {
    throw fontscan::HeapOverflow("new list entry");
  } catch (const std::bad_alloc& error) {
    // Catching by reference keeps the thrown type; any other bad_alloc would make this cast throw
    // std::bad_cast.
    EXPECT_STREQ(dynamic_cast<const fontscan::HeapOverflow&>(error).place(), "new list entry");
  }
}

}  // namespace
