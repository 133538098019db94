#include "glenva/ordered_list.h"

#include <gtest/gtest.h>

#include <iterator>
#include <memory>
#include <type_traits>
#include <string>
#include <utility>
#include <vector>

#include "allocation_failure.h"
#include "fontscan/platform.h"

namespace {

using Listed = std::vector<std::pair<std::string, std::string>>;  // name, directory

Listed listed(const glenva::OrderedFontList& list) {
  Listed result;
  for (const glenva::FontEntry& entry : list.entries) {
    result.emplace_back(entry.fileName, entry.directory);
  }
  return result;
}

TEST(InsertOrdered, AscendingUnsignedByteOrderOfTheName) {
  glenva::OrderedFontList list;
  for (const char* name : {"tir.pfb", "abc.pfb", "\xE4x.pfb", "a_b.pfb", "ab", "zz.pfb", "a"}) {
    glenva::insertOrdered(list, name, "/d/");
  }
  // '_' (0x5F) before the lower-case letters, a prefix before the longer name, 0xE4 last.
  const Listed expected = {{"a", "/d/"},       {"a_b.pfb", "/d/"}, {"ab", "/d/"},
                           {"abc.pfb", "/d/"}, {"tir.pfb", "/d/"}, {"zz.pfb", "/d/"},
                           {"\xE4x.pfb", "/d/"}};
  EXPECT_EQ(listed(list), expected);
}

TEST(InsertOrdered, AmongEqualLowerCasedNamesTheLastInsertedComesFirst) {
  glenva::OrderedFontList list;
  glenva::insertOrdered(list, "TIR.PFB", "/b/");
  glenva::insertOrdered(list, "cour.pfb", "/b/");
  glenva::insertOrdered(list, "tir.pfb", "/a/");
  glenva::insertOrdered(list, "ZAP.pfb", "/a/");
  glenva::insertOrdered(list, "Tir.pfb", "/c/");  // the directory is never compared
  const Listed expected = {{"cour.pfb", "/b/"}, {"tir.pfb", "/c/"}, {"tir.pfb", "/a/"},
                           {"tir.pfb", "/b/"}, {"zap.pfb", "/a/"}};
  EXPECT_EQ(listed(list), expected);
  std::vector<std::string> found;
  for (const glenva::FontEntry& entry : list.entries) found.push_back(entry.foundName);
  EXPECT_EQ(found, (std::vector<std::string>{"cour.pfb", "Tir.pfb", "tir.pfb", "TIR.PFB",
                                             "ZAP.pfb"}));
}

// Its entries and index view into the list itself, so it is never copied, only moved.
static_assert(!std::is_copy_constructible_v<glenva::OrderedFontList> &&
              !std::is_copy_assignable_v<glenva::OrderedFontList>);

TEST(OrderedFontList, AMovedListOutlivesTheOriginal) {
  auto original = std::make_unique<glenva::OrderedFontList>();
  // One directory short enough to be held inside its string, one not.
  const std::string_view shortDirectory = glenva::keepDirectory(*original, "/d/");
  const std::string_view longDirectory =
      glenva::keepDirectory(*original, "/a/directory/too/long/for/the/string/itself/");
  glenva::insertOrdered(*original, "b.pfb", shortDirectory);
  glenva::insertOrdered(*original, "d-a-name-too-long-for-the-string-itself.pfb", longDirectory);
  glenva::OrderedFontList moved(std::move(*original));
  original.reset();

  glenva::insertOrdered(moved, "B.PFB", longDirectory);
  glenva::insertOrdered(moved, "c.pfb", shortDirectory);
  const Listed expected = {{"b.pfb", std::string(longDirectory)},
                           {"b.pfb", "/d/"},
                           {"c.pfb", "/d/"},
                           {"d-a-name-too-long-for-the-string-itself.pfb", std::string(longDirectory)}};
  EXPECT_EQ(listed(moved), expected);
}

TEST(InsertOrdered, MemoryRunningOutIsAHeapOverflowAndLeavesTheListAsItWas) {
  // Names too long to be stored inside the string objects, so that every part of an insertion
  // allocates; each step lets one more allocation succeed.
  const std::string directory = "/fonts/";
  const std::string listedName = "an-already-listed-font.pfb";
  const std::string newName = "a-font-name-not-yet-listed.pfb";
  for (const std::string& name : {newName, listedName}) {
    bool inserted = false;
    for (long allowed = 0; !inserted && allowed < 16; ++allowed) {
      glenva::OrderedFontList list;
      glenva::insertOrdered(list, listedName, directory);
      glenva::insertOrdered(list, "zz.pfb", directory);
      const Listed before = listed(list);
      int code = 0;
      fontscan_test::failAllocationsAfter(allowed);
      try {
        glenva::insertOrdered(list, name, directory);
        inserted = true;
      } catch (const fontscan::RuntimeError& error) {
        code = error.code;
      }
      fontscan_test::stopFailingAllocations();
      if (inserted) {
        EXPECT_EQ(list.entries.size(), 3u);
        EXPECT_EQ(list.entries.front().fileName, name) << "after " << allowed << " allocations";
      } else {
        EXPECT_EQ(code, fontscan::kHeapOverflow) << name << ", " << allowed << " allocations";
        EXPECT_EQ(listed(list), before) << name << ", " << allowed << " allocations";
        EXPECT_EQ(list.firstOfName.size(), 2u) << name << ", " << allowed << " allocations";
      }
      // The index still finds every name's first entry: a further insertion lands correctly.
      glenva::insertOrdered(list, "ZZ.pfb", directory);
      EXPECT_EQ(std::prev(list.entries.end(), 2)->foundName, "ZZ.pfb");
    }
    EXPECT_TRUE(inserted) << name;
  }
}

TEST(KeepDirectory, MemoryRunningOutIsAHeapOverflow) {
  glenva::OrderedFontList list;
  const std::string_view kept = glenva::keepDirectory(list, "/a/directory/that/needs/memory/");
  int code = 0;
  fontscan_test::failAllocationsAfter(0);
  try {
    glenva::keepDirectory(list, "/another/directory/that/needs/memory/");
  } catch (const fontscan::RuntimeError& error) {
    code = error.code;
  }
  fontscan_test::stopFailingAllocations();
  EXPECT_EQ(code, fontscan::kHeapOverflow);
  EXPECT_EQ(kept, "/a/directory/that/needs/memory/");
}

}  // namespace
