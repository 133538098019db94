#include "glenva/ordered_list.h"

#include <new>

#include "fontscan/platform.h"

namespace glenva {

void insertOrdered(OrderedFontList& list, std::string_view fileName, std::string_view foundName,
                   std::string_view directory) {
  // Names compare through char_traits<char>, which orders bytes as unsigned values: 0x5F '_'
  // sorts before the lower-case letters, bytes from 0x80 after them.
  const auto sameOrLarger = list.firstOfName.lower_bound(fileName);
  const bool nameListed = sameOrLarger != list.firstOfName.end() && sameOrLarger->first == fileName;
  const auto before =
      sameOrLarger == list.firstOfName.end() ? list.entries.end() : sameOrLarger->second;
  try {
    const auto entry = list.entries.insert(
        before, FontEntry{std::string(fileName), std::string(foundName), std::string(directory)});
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
    // A short place text fits in the string itself, so the report needs no memory of its own.
    throw fontscan::RuntimeError{fontscan::kHeapOverflow, "new list entry"};
  }
}

std::string_view fileNamePart(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

std::string_view directoryPart(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string_view::npos) return {};
  // The root keeps its slash: "/a.pfb" lies in "/".
  return path.substr(0, slash == 0 ? 1 : slash);
}

std::string withTrailingBackslash(std::string_view text) {
  std::string result(text);
  if (!result.empty() && result.back() != '/') result += '/';
  return result;
}

}  // namespace glenva
