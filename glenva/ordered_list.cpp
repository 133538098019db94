/*
 * Orders a queue's files by building one key per record, sorting the keys with listedBefore and
 * keeping only their indexes. The keys hold views of the names, so the queue must not change
 * meanwhile.
 */
#include "glenva/ordered_list.h"

#include <algorithm>
#include <new>
#include <string>
#include <string_view>
#include <vector>

namespace glenva {

SortedName sortedName(const fontscan::PathSyntax& paths, std::string_view name,
                      std::uint32_t index, std::string& sorted) {
  paths.sortName(name, sorted);
  for (char& byte : sorted) {
    if (byte == paths.separator) byte = '/';
  }
  return {fontscan::namePrefix(sorted), name, index};
}

bool listedBefore(const fontscan::PathSyntax& paths, const SortedName& a, const SortedName& b) {
  // Differing prefixes settle the order cheaply; equal ones prove only that the first bytes agree,
  // so the names are then compared in full.
  if (a.prefix != b.prefix) return a.prefix < b.prefix;
  // An index found later is larger, so among equal names the larger index comes first.
  const int order = paths.compareSortNames(a.name, b.name);
  return order < 0 || (order == 0 && a.index > b.index);
}

OrderedFontList orderFiles(const fontscan::FoundFileQueue& queue, const fontscan::PathSyntax& paths,
                           const std::function<void(std::string_view sortName)>& eachSortName) {
  OrderedFontList list;
  try {
    std::vector<SortedName> names;
    names.reserve(queue.records.size());
    std::string sorted;
    for (const fontscan::FoundFile& file : queue.records) {
      names.push_back(
          sortedName(paths, file.nameView(), static_cast<std::uint32_t>(names.size()), sorted));
      // Must run before the next pass overwrites sorted.
      if (eachSortName) eachSortName(sorted);
    }
    // Each key has its own index, so no two tie and the unstable std::sort has only one possible
    // result.
    std::sort(names.begin(), names.end(), [&paths](const SortedName& a, const SortedName& b) {
      return listedBefore(paths, a, b);
    });
    list.order.reserve(names.size());
    for (const SortedName& name : names) list.order.push_back(name.index);
  } catch (const std::bad_alloc&) {
    throw fontscan::HeapOverflow("new list entry");
  }
  return list;
}

}  // namespace glenva
