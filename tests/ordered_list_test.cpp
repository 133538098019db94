#include "glenva/ordered_list.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "allocation_failure.h"
#include "fontscan/front_end.h"
#include "fontscan/platform.h"

namespace {

// A queue of the names, in this order, all in one directory.
fontscan::FoundFileQueue queueOf(const std::vector<std::string>& names) {
  fontscan::FoundFileQueue queue;
  queue.directories.push_back({"/d/", "/d/"});
  for (const std::string& name : names) {
    const std::string_view kept = queue.names.keep(name);
    queue.records.push_back({kept.data(), static_cast<std::uint32_t>(kept.size()), 0});
  }
  return queue;
}

// The names of the queue in the list's order, as found.
std::vector<std::string> ordered(const std::vector<std::string>& names,
                                 const fontscan::PathSyntax& paths = fontscan::posixPathSyntax()) {
  const fontscan::FoundFileQueue queue = queueOf(names);
  std::vector<std::string> result;
  for (const std::uint32_t index : glenva::orderFiles(queue, paths).order) {
    result.emplace_back(queue.records[index].nameView());
  }
  return result;
}

TEST(OrderFiles, AscendingUnsignedByteOrderOfTheListedName) {
  // '_' (0x5F) before the lower-case letters, a prefix before the longer name, 0xE4 last.
  EXPECT_EQ(ordered({"tir.pfb", "abc.pfb", "\xE4x.pfb", "A_B.pfb", "ab", "zz.pfb", "a"}),
            (std::vector<std::string>{"a", "A_B.pfb", "ab", "abc.pfb", "tir.pfb", "zz.pfb",
                                      "\xE4x.pfb"}));
}

TEST(OrderFiles, AmongEqualListedNamesTheOneFoundLastComesFirst) {
  EXPECT_EQ(ordered({"TIR.PFB", "cour.pfb", "tir.pfb", "ZAP.pfb", "Tir.pfb"}),
            (std::vector<std::string>{"cour.pfb", "Tir.pfb", "tir.pfb", "TIR.PFB", "ZAP.pfb"}));
  // On Windows every letter's case is lowered, and the separator counts as '/'.
  EXPECT_EQ(ordered({"\xC3\x84.pfb", "\xC3\xA4.pfb", "b\\x.pfb", "b-x.pfb"},
                    fontscan::windowsPathSyntax()),
            (std::vector<std::string>{"b-x.pfb", "b\\x.pfb", "\xC3\xA4.pfb", "\xC3\x84.pfb"}));
}

TEST(OrderFiles, MemoryRunningOutIsAHeapOverflowAtANewListEntry) {
  const fontscan::FoundFileQueue queue = queueOf({"a.pfb", "b.pfb"});
  fontscan_test::failAllocationsAfter(0);
  try {
    glenva::orderFiles(queue, fontscan::posixPathSyntax());
    fontscan_test::stopFailingAllocations();
    ADD_FAILURE() << "no heap overflow";
  } catch (const fontscan::HeapOverflow& overflow) {
    fontscan_test::stopFailingAllocations();
    EXPECT_STREQ(overflow.place(), "new list entry");
  }
}

}  // namespace
