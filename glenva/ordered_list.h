// Glenva's list of found files, kept in order of lower-cased file name.
#ifndef GLENVA_ORDERED_LIST_H
#define GLENVA_ORDERED_LIST_H

#include <deque>
#include <list>
#include <map>
#include <string>
#include <string_view>

namespace glenva {

// One listed file.
struct FontEntry {
  std::string fileName;   // lower-cased: shown in the table and compared for the order
  std::string foundName;  // as the directory search found it: used to open the file
  std::string_view directory;  // one of the list's directories: empty, or ending in a separator
};

// The entries in ascending byte order of file name, among equal names the one inserted last
// first. The list owns the entries; the index maps each name to the first entry of that name,
// so that an insertion finds its place without walking the list. Entries are never removed,
// so the index keys can view the names the entries hold. A directory is kept once for all the
// entries of a mask.
struct OrderedFontList {
  OrderedFontList() = default;
  // The index and the entries view into the list's own nodes and directories, so a copy would
  // view the original's. A move keeps them valid: list nodes, map nodes and deque elements stay
  // where they are.
  OrderedFontList(const OrderedFontList&) = delete;
  OrderedFontList& operator=(const OrderedFontList&) = delete;
  OrderedFontList(OrderedFontList&&) = default;
  OrderedFontList& operator=(OrderedFontList&&) = default;

  std::list<FontEntry> entries;
  std::map<std::string_view, std::list<FontEntry>::iterator> firstOfName;
  std::deque<std::string> directories;  // a deque never moves what it holds
};

// A copy of directory kept by the list for as long as it lives; throws RuntimeError with
// kHeapOverflow when memory runs out.
std::string_view keepDirectory(OrderedFontList& list, std::string_view directory);

// Adds an entry for the file found as foundName in directory, listed under its lower-cased
// name in front of every entry whose name is not smaller; directory must outlive the list (see
// keepDirectory). Throws RuntimeError with kHeapOverflow, leaving the list as it was, when
// memory runs out.
void insertOrdered(OrderedFontList& list, std::string_view foundName, std::string_view directory);

}  // namespace glenva

#endif  // GLENVA_ORDERED_LIST_H
