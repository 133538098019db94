// Glenva's list of found files, in order of the names it lists them under.
#ifndef GLENVA_ORDERED_LIST_H
#define GLENVA_ORDERED_LIST_H

#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

#include "fontscan/front_end.h"
#include "fontscan/path_rules.h"

namespace glenva {

// The found files of a queue as glenva lists them: indexes into the queue's records, in
// ascending byte order of sort name (lower-cased, a separator counting as '/'), among equal
// names the one found last first. Only the name is compared, never the directory.
struct OrderedFontList {
  std::vector<std::uint32_t> order;
};

// A file as the sort sees it: the first bytes of its sort name (separators as '/') as a
// number, its name as found, and its place among the files found.
struct SortedName {
  std::uint64_t prefix;
  std::string_view name;
  std::uint32_t index;
};

// The sort key of the file found index-th under name; its sort name, separators as '/', is
// left in sorted.
SortedName sortedName(const fontscan::PathSyntax& paths, std::string_view name,
                      std::uint32_t index, std::string& sorted);

// True when glenva lists a before b: ascending sort name, among equal ones the one found last
// first.
bool listedBefore(const fontscan::PathSyntax& paths, const SortedName& a, const SortedName& b);

// The list of every file the queue holds, each sort name handed to eachSortName on the
// way (valid for the call only); throws fontscan::HeapOverflow at "new list entry" when
// memory runs out.
OrderedFontList orderFiles(const fontscan::FoundFileQueue& queue, const fontscan::PathSyntax& paths,
                           const std::function<void(std::string_view sortName)>& eachSortName = {});

}  // namespace glenva

#endif  // GLENVA_ORDERED_LIST_H
