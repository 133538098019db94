#include "glenva/ordered_list.h"

#include <algorithm>
#include <new>
#include <string>
#include <string_view>
#include <vector>

namespace glenva {

namespace {

// A file as the sort sees it: the first bytes of its sort name (separators as '/') as a
// number, its name, and its place in the queue.
struct SortedName {
  std::uint64_t prefix;
  std::string_view name;
  std::uint32_t index;
};

}  // namespace

OrderedFontList orderFiles(const fontscan::FoundFileQueue& queue, const fontscan::PathSyntax& paths,
                           const std::function<void(std::string_view sortName)>& eachSortName) {
  OrderedFontList list;
  try {
    std::vector<SortedName> names;
    names.reserve(queue.records.size());
    std::string sorted;
    for (const fontscan::FoundFile& file : queue.records) {
      paths.sortName(file.nameView(), sorted);
      if (eachSortName) eachSortName(sorted);
      for (char& byte : sorted) {
        if (byte == paths.separator) byte = '/';
      }
      names.push_back({fontscan::namePrefix(sorted), file.nameView(),
                       static_cast<std::uint32_t>(names.size())});
    }
    // An index found later is larger, so among equal names the larger index comes first.
    std::sort(names.begin(), names.end(), [&paths](const SortedName& a, const SortedName& b) {
      if (a.prefix != b.prefix) return a.prefix < b.prefix;
      const int order = paths.compareSortNames(a.name, b.name);
      return order < 0 || (order == 0 && a.index > b.index);
    });
    list.order.reserve(names.size());
    for (const SortedName& name : names) list.order.push_back(name.index);
  } catch (const std::bad_alloc&) {
    throw fontscan::HeapOverflow("new list entry");
  }
  return list;
}

}  // namespace glenva
