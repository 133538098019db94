// The parts of the platform layer that every system shares: the run-time error and the
// folders listed through links.
#include "fontscan/platform.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <stdexcept>
#include <string>

#include "fontscan/platform_listed_folders.h"

namespace {

TEST(RuntimeError, IsAStandardRuntimeErrorWhoseTextIsTheReportLine) {
  const fontscan::RuntimeError error(fontscan::kAccessDenied, "open", "/srv/fonts/a.pfb");
  const std::runtime_error& standard = error;
  EXPECT_STREQ(standard.what(), "Runtime error 005 at open /srv/fonts/a.pfb.");
  EXPECT_EQ(error.code, 5);
  EXPECT_EQ(error.place, "open /srv/fonts/a.pfb");
  // The place is the operation, a space and the subject, so subjectAt is 5 here, just past "open
  // ".
  EXPECT_EQ(error.place.substr(error.subjectAt), "/srv/fonts/a.pfb");
  const fontscan::RuntimeError write(fontscan::kDiskWriteError, "write standard output");
  EXPECT_STREQ(write.what(), "Runtime error 101 at write standard output.");
  EXPECT_EQ(write.subjectAt, write.place.size());  // nothing in it comes from outside
  // A code of more than three digits keeps its last three in the text: 1203 shows as 203.
  EXPECT_STREQ(fontscan::RuntimeError(1203, "x").what(), "Runtime error 203 at x.");
}

TEST(HeapOverflow, ABadAllocWithAFixedPlace) {
  try {
    throw fontscan::HeapOverflow("new list entry");
  } catch (const std::bad_alloc& error) {
    // The handler catches the standard base class, so the place is reached through a cast; a
    // reference cast throws std::bad_cast if the object is of another type.
    EXPECT_STREQ(dynamic_cast<const fontscan::HeapOverflow&>(error).place(), "new list entry");
  }
}

TEST(ListedFolders, AFolderOpenedAgainIsAsListedOnlyWhenItIsTheSameOne) {
  fontscan::ListedFolders listed;
  const auto identity = [](bool known, std::uint64_t volume, std::uint64_t file) {
    fontscan::DirectoryIdentity made;
    made.known = known;
    made.volume = volume;
    made.file = file;
    return made;
  };
  int asked = 0;
  const auto now = [&](fontscan::DirectoryIdentity answer) {
    // The answer is captured by copy because the parameter is gone once now returns; asked is
    // shared by reference, so it counts the lookups of every callback.
    return [&asked, answer] {
      ++asked;
      return answer;
    };
  };
  // A path never listed through links is not looked at.
  EXPECT_TRUE(listed.isAsListed("/t/a/", now(identity(true, 1, 2))));
  EXPECT_EQ(asked, 0);
  listed.keep("/t/a/", identity(true, 1, 2));
  listed.keep("/t/unknown/", identity(false, 0, 0));  // nothing to check it by: not kept
  EXPECT_TRUE(listed.isAsListed("/t/a/", now(identity(true, 1, 2))));
  EXPECT_FALSE(listed.isAsListed("/t/a/", now(identity(true, 1, 3))));
  EXPECT_FALSE(listed.isAsListed("/t/a/", now(identity(true, 2, 2))));
  // The numbers equal the kept ones, but an identity that is not known never counts as the same
  // folder.
  EXPECT_FALSE(listed.isAsListed("/t/a/", now(identity(false, 1, 2))));
  EXPECT_EQ(asked, 4);
  EXPECT_TRUE(listed.isAsListed("/t/unknown/", now(identity(true, 9, 9))));
  // Without its final slash the path is another key, so it counts as never listed and the callback
  // is not run.
  EXPECT_TRUE(listed.isAsListed("/t/a", now(identity(true, 9, 9))));
  EXPECT_EQ(asked, 4);
  listed.keep("/t/a/", identity(true, 1, 3));  // listed again, as another folder
  // Identity 1, 3 was refused above, so this passes only if the second keep replaced the first.
  EXPECT_TRUE(listed.isAsListed("/t/a/", now(identity(true, 1, 3))));
}

}  // namespace
