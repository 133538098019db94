#include "glenva/ordered_list.h"

#include <new>
#include <utility>

#include "fontscan/bounded_text.h"
#include "fontscan/platform.h"

namespace glenva {

namespace {

// The run-time error for memory running out, made at the first call, while memory is still
// there: throwing a copy then needs none, as the copy shares the report's text.
const fontscan::RuntimeError& heapOverflow() {
  static const fontscan::RuntimeError error(fontscan::kHeapOverflow, "new list entry");
  return error;
}

}  // namespace

std::string_view keepDirectory(OrderedFontList& list, std::string_view directory) {
  const fontscan::RuntimeError& overflow = heapOverflow();
  try {
    return list.directories.emplace_back(directory);
  } catch (const std::bad_alloc&) {
    throw overflow;
  }
}

void insertOrdered(OrderedFontList& list, std::string_view foundName, std::string_view directory) {
  const fontscan::RuntimeError& overflow = heapOverflow();
  try {
    // The file system distinguishes letter case: the entry is opened under the name as found,
    // and shown and compared lower-cased.
    FontEntry newEntry{fontscan::lowerAscii(foundName), std::string(foundName), directory};
    // Names compare through char_traits<char>, which orders bytes as unsigned values: 0x5F '_'
    // sorts before the lower-case letters, bytes from 0x80 after them.
    const auto sameOrLarger = list.firstOfName.lower_bound(newEntry.fileName);
    const bool nameListed =
        sameOrLarger != list.firstOfName.end() && sameOrLarger->first == newEntry.fileName;
    const auto before =
        sameOrLarger == list.firstOfName.end() ? list.entries.end() : sameOrLarger->second;
    const auto entry = list.entries.insert(before, std::move(newEntry));
    if (nameListed) {
      sameOrLarger->second = entry;  // the newest entry of a name comes first
      return;
    }
    try {
      list.firstOfName.emplace_hint(sameOrLarger, entry->fileName, entry);
    } catch (const std::bad_alloc&) {
      list.entries.erase(entry);
      throw;
    }
  } catch (const std::bad_alloc&) {
    throw overflow;
  }
}

}  // namespace glenva
