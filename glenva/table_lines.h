// The lines of glenva's survey table (-r), kept from the walk to the table's end: what each line
// shows and its sort key, packed, so that a line costs its name and texts and little more.
#ifndef GLENVA_TABLE_LINES_H
#define GLENVA_TABLE_LINES_H

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>

#include "fontscan/file_search.h"
#include "fontscan/path_rules.h"
#include "glenva/ordered_list.h"
#include "glenva/summary_line.h"

namespace glenva {

// One kept line as the table writes it.
struct TableLine {
  std::string_view name;  // the file's name as found
  LineKind kind;
  int code;         // non-zero: the file could not be read, with this code
  LineTexts texts;  // for a Fields line that was read
};

// The kept lines, in the order kept until sort() puts them in glenva's order.
class TableLines {
 public:
  explicit TableLines(const fontscan::PathSyntax& paths) : paths_(paths) {}

  // Keeps the line of the file found as name: a file read, its kind and (Fields) its texts,
  // each at most 255 bytes; or, with a code other than 0, a file that could not be read. Throws
  // std::bad_alloc when memory runs out, keeping nothing of the line.
  void keep(std::string_view name, LineKind kind, const LineTexts& texts, int code);

  // Puts the lines in glenva's order (listedBefore); again it changes nothing.
  void sort();

  std::size_t size() const { return keys_.size(); }

  // The line at place at, valid while the lines live.
  TableLine line(std::size_t at) const;

 private:
  // A line's sort key: its sort name's first bytes (namePrefix), and its packed record in the
  // store: the line's number (4 bytes), its kind with a bit for could not be read, then its code
  // (2 bytes) when it could not be read, its name's length (7 bits a byte, the last below 128)
  // and name, and for a Fields line that was read its five texts' lengths and texts.
  struct Key {
    std::uint64_t prefix;
    const unsigned char* record;
  };

  const fontscan::PathSyntax& paths_;
  fontscan::NameStore store_;
  std::deque<Key> keys_;  // grows without moving or copying what it holds
  bool sorted_ = false;
  std::string record_;  // one buffer to pack each record in
  std::string sortName_;  // one buffer for each sort name
};

}  // namespace glenva

#endif  // GLENVA_TABLE_LINES_H
