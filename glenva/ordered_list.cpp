#include "glenva/ordered_list.h"

#include <algorithm>
#include <new>

namespace glenva {

OrderedFontList orderFiles(const fontscan::FoundFileQueue& queue,
                           const fontscan::PathSyntax& paths) {
  OrderedFontList list;
  try {
    list.order.resize(queue.records.size());
  } catch (const std::bad_alloc&) {
    throw fontscan::HeapOverflow("new list entry");
  }
  for (std::uint32_t i = 0; i < list.order.size(); ++i) list.order[i] = i;
  // An index found later is larger, so among equal names the larger index comes first.
  std::sort(list.order.begin(), list.order.end(), [&](std::uint32_t a, std::uint32_t b) {
    const int order =
        paths.compareListedNames(queue.records[a].nameView(), queue.records[b].nameView());
    return order < 0 || (order == 0 && a > b);
  });
  return list;
}

}  // namespace glenva
