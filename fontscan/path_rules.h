// The path and name rules of a platform: how a mask becomes a full path, which paths are
// roots, how names are matched, shown, compared and sorted, and how a path list's bytes become
// names. Plain functions of their arguments, below the file-system seam.
#ifndef FONTSCAN_PATH_RULES_H
#define FONTSCAN_PATH_RULES_H

#include <functional>
#include <string>
#include <string_view>

namespace fontscan {

// The current directory of a drive ("" for the current drive, the only one on POSIX), or
// empty text when it cannot be read.
using CurrentDirectory = std::function<std::string(std::string_view drive)>;

// What the text of a path list has decided and held back so far, block by block
// (PathSyntax::pathListText).
struct PathListText {
  bool begun = false;  // the list's start has been looked at for a byte-order mark
  bool utf16 = false;  // the mark said UTF-16LE
  std::string held;    // the last block's bytes left for the next one
};

// The path and name rules of a platform: how a mask becomes a full path, which full paths are
// roots, how names are matched, shown and compared. Plain functions of their arguments, so that
// the rules of every platform are tested on every build.
struct PathSyntax {
  char separator;  // between components: '/' on POSIX, backslash on Windows

  // The absolute, normalised form of path, letter case as given: joined to the current
  // directory when relative, "." components dropped, ".." removing the one before it but
  // never going above the root (or share), a trailing separator kept. Empty text when path
  // names nothing: a relative path where the current directory cannot be read, or, on
  // Windows, a device path or a server or share named "." or "..".
  std::string (*fullPath)(std::string_view path, const CurrentDirectory& currentDirectory);

  // True when a full path is a root, searched whole: "/" on POSIX; on Windows a drive's
  // C:\ or a share's \\server\share\ (with its trailing backslash).
  bool (*isRoot)(std::string_view full);

  // The bytes after the last separator (or drive colon); the whole path when it holds none.
  std::string_view (*fileNamePart)(std::string_view path);

  // A directory of a full path as the programs show it: as it stands on POSIX, its ASCII
  // letters upper-cased on Windows.
  std::string (*shownDirectory)(std::string_view directory);

  // True when a name matches a search pattern: '*' any run of characters (dots included), '?'
  // exactly one, letter case ignored, and a pattern ending in ".*" also matching a name
  // without a dot. On POSIX a character is a byte and only ASCII letters have a case; on
  // Windows a character is a code point and every letter's simple upper-case mapping counts.
  bool (*matches)(std::string_view pattern, std::string_view name);

  // Negative, zero or positive as a is smaller than, equal to or larger than b with letter
  // case ignored by the rules of matches: the order in which names equal but for case are
  // looked up.
  int (*compareIgnoringCase)(std::string_view a, std::string_view b);

  // Sets sorted to the sort name of name, which glenva shows and orders by: lower case, ASCII
  // letters only on POSIX, every character's simple lower-case mapping on Windows (sorted's
  // memory is used again).
  void (*sortName)(std::string_view name, std::string& sorted);

  // Negative, zero or positive as the sort name of a is smaller than, equal to or larger
  // than that of b in byte order, the separator counting as '/': glenva's order, worked out
  // without making the sort names.
  int (*compareSortNames)(std::string_view a, std::string_view b);

  // The path the system is asked for to open a path read from a path list (--files-from): on
  // POSIX the path as given, which the system resolves from the current directory; on Windows
  // its fullPath, as the system is asked for full paths only, or the path as given where that
  // is empty (a device path), which opens nothing.
  std::string (*pathFromList)(std::string_view path, const CurrentDirectory& currentDirectory);

  // The path torvisk shows for a path read from a path list: on POSIX the path as given, joined
  // to the current directory when it is relative and that directory is known; on Windows its
  // pathFromList, the full path it is opened under.
  std::string (*shownPathFromList)(std::string_view path, const CurrentDirectory& currentDirectory);

  // Appends to names the names that the next block of a path list's bytes makes, as the
  // blocks come: on POSIX the bytes as they stand; on Windows UTF-8, a byte-order mark at the
  // list's start dropped, or UTF-16LE when it begins with its byte-order mark FF FE, turned
  // into UTF-8. What a block leaves undecided (a start that may still be a mark, a UTF-16 unit
  // cut short, a high surrogate the next unit may pair with) is held in text for the next;
  // with ended (the list's end, block then empty) it is made whole, an odd last byte as
  // U+FFFD. The names are the same however the bytes are cut into blocks.
  void (*pathListText)(PathListText& text, std::string_view block, bool ended, std::string& names);
};

// The rules of POSIX: '/' separates, no drives, letter case kept.
const PathSyntax& posixPathSyntax();

// The rules of Windows: drive letters and shares, a backslash separates ('/' counts as one).
const PathSyntax& windowsPathSyntax();

// True when a pattern holds a wildcard, '*' or '?'.
bool hasWildcard(std::string_view pattern);

}  // namespace fontscan

#endif  // FONTSCAN_PATH_RULES_H
