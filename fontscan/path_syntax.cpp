// The path and name rules of POSIX and of Windows. Both are plain text functions, built and
// tested on every system; each platform layer hands out the rules of its own system.
#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "fontscan/bounded_text.h"
#include "fontscan/path_rules.h"
#include "fontscan/unicode_text.h"

namespace fontscan {

namespace {

// Appends the components of relative to components: "." and empty ones dropped, ".." removing
// the last one kept so far, never more than there are.
void addComponents(std::vector<std::string_view>& components, std::string_view relative,
                   char separator) {
  while (!relative.empty()) {
    const std::size_t end = relative.find(separator);
    const std::string_view component = relative.substr(0, end);
    relative = end == std::string_view::npos ? std::string_view() : relative.substr(end + 1);
    if (component.empty() || component == ".") continue;
    if (component == "..") {
      if (!components.empty()) components.pop_back();
      continue;
    }
    components.push_back(component);
  }
}

// root followed by the components, separated; a trailing separator when keepTrailing holds and
// there is a component (a root always ends in its separator).
std::string joinComponents(std::string root, const std::vector<std::string_view>& components,
                           char separator, bool keepTrailing) {
  std::string full = std::move(root);
  for (std::size_t i = 0; i < components.size(); ++i) {
    if (i != 0) full += separator;
    full += components[i];
  }
  if (keepTrailing && !components.empty()) full += separator;
  return full;
}

// '*' and '?' matching over the characters of Text (a byte, or a code point), compared through
// Text::fold, with one backtrack point: linear in practice, never recursive.
template <typename Text>
bool globMatches(std::string_view pattern, std::string_view name) {
  std::size_t p = 0, n = 0;
  std::size_t starAt = std::string_view::npos, resumeAt = 0;
  while (n < name.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      starAt = p++;
      resumeAt = n;
      continue;
    }
    if (p < pattern.size()) {
      const DecodedCharacter wanted = Text::next(pattern, p);
      const DecodedCharacter given = Text::next(name, n);
      if (pattern[p] == '?' || Text::fold(wanted.code) == Text::fold(given.code)) {
        p += wanted.length;
        n += given.length;
        continue;
      }
    }
    if (starAt == std::string_view::npos) return false;
    // The star takes one more character and the rest of the pattern is tried again after it.
    p = starAt + 1;
    resumeAt += Text::next(name, resumeAt).length;
    n = resumeAt;
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

// A pattern ending in ".*" also matches a name without any dot, so "*.*" matches every name.
template <typename Text>
bool wildcardMatches(std::string_view pattern, std::string_view name) {
  if (globMatches<Text>(pattern, name)) return true;
  const bool endsInDotStar = pattern.size() >= 2 && pattern.substr(pattern.size() - 2) == ".*";
  return endsInDotStar && name.find('.') == std::string_view::npos &&
         globMatches<Text>(pattern.substr(0, pattern.size() - 2), name);
}

// Negative, zero or positive as a is smaller than, equal to or larger than b, character by
// character through Text::fold.
template <typename Text>
int compareFolded(std::string_view a, std::string_view b) {
  std::size_t i = 0, k = 0;
  while (i < a.size() && k < b.size()) {
    const DecodedCharacter x = Text::next(a, i);
    const DecodedCharacter y = Text::next(b, k);
    const char32_t foldedX = Text::fold(x.code), foldedY = Text::fold(y.code);
    if (foldedX != foldedY) return foldedX < foldedY ? -1 : 1;
    i += x.length;
    k += y.length;
  }
  return i < a.size() ? 1 : k < b.size() ? -1 : 0;
}

// ---- POSIX

// A POSIX name's characters are its bytes; only ASCII letters have a case.
struct PosixText {
  static DecodedCharacter next(std::string_view text, std::size_t at) {
    return {static_cast<unsigned char>(text[at]), 1};
  }
  static char32_t fold(char32_t byte) {
    return byte >= 'A' && byte <= 'Z' ? byte - 'A' + 'a' : byte;
  }
};

// The byte with an ASCII capital turned into its small letter, as one look-up.
struct FoldedBytes {
  unsigned char folded[256];
  constexpr FoldedBytes() : folded() {
    for (int byte = 0; byte < 256; ++byte) {
      folded[byte] = static_cast<unsigned char>(byte >= 'A' && byte <= 'Z' ? byte - 'A' + 'a' : byte);
    }
  }
  unsigned char operator()(char byte) const { return folded[static_cast<unsigned char>(byte)]; }
};
constexpr FoldedBytes kFolded;

bool posixEqualIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (kFolded(a[i]) != kFolded(b[i])) return false;
  }
  return true;
}

std::string posixFullPath(std::string_view path, const CurrentDirectory& currentDirectory) {
  std::vector<std::string_view> components;
  std::string base;
  if (path.empty() || path.front() != '/') {
    // Without a readable current directory a relative path names nothing; the root in its
    // place would list files that were never asked for.
    base = currentDirectory("");
    if (base.empty()) return {};
    addComponents(components, base, '/');
  }
  addComponents(components, path, '/');
  return joinComponents("/", components, '/', !path.empty() && path.back() == '/');
}

bool posixIsRoot(std::string_view full) { return full == "/"; }

std::string_view posixFileNamePart(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

std::string posixShownDirectory(std::string_view directory) { return std::string(directory); }

bool posixMatches(std::string_view pattern, std::string_view name) {
  // The masks met most, whole folders and extensions, need no general matching.
  if (pattern == "*" || pattern == "*.*") return true;
  if (pattern.size() > 1 && pattern[0] == '*' &&
      pattern.find_first_of("*?", 1) == std::string_view::npos) {
    const std::string_view ending = pattern.substr(1);
    return name.size() >= ending.size() &&
           posixEqualIgnoringCase(name.substr(name.size() - ending.size()), ending);
  }
  return wildcardMatches<PosixText>(pattern, name);
}

int posixCompareIgnoringCase(std::string_view a, std::string_view b) {
  const std::size_t common = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < common; ++i) {
    const unsigned char x = kFolded(a[i]), y = kFolded(b[i]);
    if (x != y) return x < y ? -1 : 1;
  }
  return a.size() < b.size() ? -1 : a.size() > b.size() ? 1 : 0;
}

void posixSortName(std::string_view name, std::string& listed) {
  listed.resize(name.size());
  for (std::size_t i = 0; i < name.size(); ++i) listed[i] = static_cast<char>(kFolded(name[i]));
}

// The separator is '/' already.
int posixCompareSortNames(std::string_view a, std::string_view b) {
  return posixCompareIgnoringCase(a, b);
}

std::string posixPathFromList(std::string_view path, const CurrentDirectory&) {
  return std::string(path);
}

std::string posixShownPathFromList(std::string_view path,
                                   const CurrentDirectory& currentDirectory) {
  if (!path.empty() && path.front() == '/') return std::string(path);
  std::string shown = currentDirectory("");
  if (shown.empty()) return std::string(path);
  if (shown.back() != '/') shown += '/';
  return shown.append(path);
}

void posixPathListText(PathListText&, std::string_view block, bool, std::string& names) {
  names.append(block);
}

// ---- Windows

constexpr char kBackslash = '\\';

bool isAsciiLetter(char byte) {
  return (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z');
}

// A path split into its root and the rest: "C:\" (drive root), "C:" (drive, relative rest),
// "\\server\share\" (share root), "\" (the current drive's root) or "" (relative).
struct RootedPath {
  std::string root;
  std::string_view rest;
  bool valid = true;  // false for a device path, or a share path without a proper share
};

bool startsWithTwoSeparators(std::string_view path) {
  return path.size() >= 2 && path[0] == kBackslash && path[1] == kBackslash;
}

// "." and ".." name no server and no share: as one they would let ".." climb out of a share
// ("\\a\.." is no root of anything).
bool isDotComponent(std::string_view component) { return component == "." || component == ".."; }

// Splits a path whose '/' have become backslashes.
RootedPath splitRoot(std::string_view path) {
  RootedPath split;
  if (startsWithTwoSeparators(path)) {
    // \\.\ and \\?\ reach devices and the raw name space, not files of a directory.
    const std::string_view afterPrefix = path.substr(2);
    const std::size_t serverEnd = afterPrefix.find(kBackslash);
    const std::string_view server = afterPrefix.substr(0, serverEnd);
    if (server.empty() || isDotComponent(server) || server == "?" ||
        serverEnd == std::string_view::npos) {
      split.valid = false;
      return split;
    }
    const std::string_view afterServer = afterPrefix.substr(serverEnd + 1);
    const std::size_t shareEnd = afterServer.find(kBackslash);
    const std::string_view share = afterServer.substr(0, shareEnd);
    if (share.empty() || isDotComponent(share)) {
      split.valid = false;
      return split;
    }
    split.root = "\\\\" + std::string(server) + kBackslash + std::string(share) + kBackslash;
    split.rest = shareEnd == std::string_view::npos ? std::string_view()
                                                    : afterServer.substr(shareEnd + 1);
    return split;
  }
  if (path.size() >= 2 && isAsciiLetter(path[0]) && path[1] == ':') {
    split.root = upperAscii(path.substr(0, 2));
    split.rest = path.substr(2);
    if (!split.rest.empty() && split.rest.front() == kBackslash) {
      split.root += kBackslash;
      split.rest.remove_prefix(1);
    }
    return split;
  }
  if (!path.empty() && path.front() == kBackslash) {
    split.root = std::string(1, kBackslash);
    split.rest = path.substr(1);
    return split;
  }
  split.rest = path;
  return split;
}

// A drive's or a share's root, as opposed to "C:", "\" and "".
bool isAbsoluteRoot(const std::string& root) {
  return root.size() > 1 && root.back() == kBackslash;
}

// The text with every '/' turned into a backslash, which it counts as.
std::string backslashed(std::string text) {
  for (char& byte : text) {
    if (byte == '/') byte = kBackslash;
  }
  return text;
}

bool endsInSeparator(std::string_view path) { return !path.empty() && path.back() == kBackslash; }

// Steps of expansion: a missing drive is the current drive (or the share of the current
// directory); a drive letter is upper-cased; a path not starting at its drive's root joins the
// current directory of that drive, its root when that cannot be read; "." is dropped and ".."
// never goes above the drive or share; "C:" becomes "C:\". Every other letter keeps its case:
// the system is asked for the path as typed, which a case-sensitive folder needs.
std::string windowsFullPath(std::string_view path, const CurrentDirectory& currentDirectory) {
  const std::string converted = backslashed(std::string(path));
  const RootedPath given = splitRoot(converted);
  if (!given.valid) return {};

  std::string root = given.root;
  std::vector<std::string_view> components;
  if (isAbsoluteRoot(root)) {
    addComponents(components, given.rest, kBackslash);
    return joinComponents(root, components, kBackslash, endsInSeparator(converted));
  }
  // The current directory the path joins (kept here, as the components view into it).
  const bool namesDrive = root.size() == 2;  // "C:" followed by a relative path
  std::string base = backslashed(currentDirectory(""));
  RootedPath current = splitRoot(base);
  if (namesDrive && current.root.compare(0, 2, root) != 0) {
    base = backslashed(currentDirectory(root));  // the directory that drive was left in
    current = splitRoot(base);
  }
  if (!current.valid || !isAbsoluteRoot(current.root)) {
    if (!namesDrive) return {};  // no current drive: a path without a drive names nothing
    root += kBackslash;          // that drive's current directory is unknown: its root
  } else {
    // A path starting at the root ("\fonts") keeps only the current drive or share.
    if (root.empty() || namesDrive) addComponents(components, current.rest, kBackslash);
    root = current.root;
  }
  addComponents(components, given.rest, kBackslash);
  return joinComponents(root, components, kBackslash, endsInSeparator(converted));
}

bool windowsIsRoot(std::string_view full) {
  const RootedPath split = splitRoot(full);
  return split.valid && isAbsoluteRoot(split.root) && split.rest.empty();
}

std::string_view windowsFileNamePart(std::string_view path) {
  const std::size_t last = path.find_last_of("\\/:");
  return last == std::string_view::npos ? path : path.substr(last + 1);
}

std::string windowsShownDirectory(std::string_view directory) { return upperAscii(directory); }

// A Windows name's characters are its code points (an unpaired surrogate among them); a
// byte of no sequence, which no listed name holds, is a character of its own. Case is ignored
// through every character's simple upper-case mapping, as the system's own comparison does.
struct WindowsText {
  static constexpr char32_t kStrayByte = 0x110000;  // above every code point
  static DecodedCharacter next(std::string_view text, std::size_t at) {
    const DecodedCharacter character = decodeUtf8(text, at, true);
    if (character.length != 0) return character;
    return {kStrayByte + static_cast<unsigned char>(text[at]), 1};
  }
  static char32_t fold(char32_t code) { return code < kStrayByte ? simpleUpperCase(code) : code; }
};

bool windowsMatches(std::string_view pattern, std::string_view name) {
  return wildcardMatches<WindowsText>(pattern, name);
}

int windowsCompareIgnoringCase(std::string_view a, std::string_view b) {
  return compareFolded<WindowsText>(a, b);
}

// A Windows name's characters as glenva lists and orders them: lower case, a backslash as '/'.
struct WindowsSortText {
  static DecodedCharacter next(std::string_view text, std::size_t at) {
    return WindowsText::next(text, at);
  }
  static char32_t fold(char32_t code) {
    if (code == kBackslash) return '/';
    return code < WindowsText::kStrayByte ? simpleLowerCase(code) : code;
  }
};

int windowsCompareSortNames(std::string_view a, std::string_view b) {
  return compareFolded<WindowsSortText>(a, b);
}

// Every character by its simple lower-case mapping: one code point for one, the same in every
// locale.
void windowsSortName(std::string_view name, std::string& listed) {
  listed.clear();
  for (std::size_t at = 0; at < name.size();) {
    const DecodedCharacter character = decodeUtf8(name, at, true);
    if (character.length == 0) {
      listed += name[at++];
      continue;
    }
    appendUtf8(listed, simpleLowerCase(character.code));
    at += character.length;
  }
}

std::string windowsPathFromList(std::string_view path, const CurrentDirectory& currentDirectory) {
  std::string full = windowsFullPath(path, currentDirectory);
  return full.empty() ? std::string(path) : full;
}

void windowsPathListText(PathListText& text, std::string_view block, bool ended,
                         std::string& names) {
  std::string joined;
  std::string_view bytes = block;
  if (!text.held.empty()) {
    joined = text.held;
    joined += block;
    bytes = joined;
    text.held.clear();
  }
  if (!text.begun) {
    const std::string_view utf8Mark = "\xEF\xBB\xBF";
    const std::string_view utf16Mark = "\xFF\xFE";
    const auto mayYetBe = [bytes](std::string_view mark) {
      return bytes.size() < mark.size() && mark.substr(0, bytes.size()) == bytes;
    };
    if (!ended && (mayYetBe(utf8Mark) || mayYetBe(utf16Mark))) {
      text.held.assign(bytes);
      return;
    }
    text.begun = true;
    if (bytes.substr(0, utf8Mark.size()) == utf8Mark) {
      bytes.remove_prefix(utf8Mark.size());
    } else if (bytes.substr(0, utf16Mark.size()) == utf16Mark) {
      text.utf16 = true;
      bytes.remove_prefix(utf16Mark.size());
    }
  }
  if (!text.utf16) {
    names.append(bytes);
    return;
  }
  std::u16string units;
  units.reserve(bytes.size() / 2);
  for (std::size_t at = 0; at + 1 < bytes.size(); at += 2) {
    units += static_cast<char16_t>(static_cast<unsigned char>(bytes[at]) |
                                   static_cast<unsigned char>(bytes[at + 1]) << 8);
  }
  std::size_t decided = units.size() * 2;
  if (!ended) {
    // A high surrogate waits for the unit after it, which may make a pair with it.
    if (!units.empty() && units.back() >= 0xD800 && units.back() <= 0xDBFF) {
      units.pop_back();
      decided -= 2;
    }
    text.held.assign(bytes.substr(decided));
  }
  names += utf8FromUtf16(units);
  if (ended && bytes.size() % 2 != 0) names += "\xEF\xBF\xBD";  // a unit cut short
}

}  // namespace

const PathSyntax& posixPathSyntax() {
  static const PathSyntax syntax{'/',
                                 posixFullPath,
                                 posixIsRoot,
                                 posixFileNamePart,
                                 posixShownDirectory,
                                 posixMatches,
                                 posixCompareIgnoringCase,
                                 posixSortName,
                                 posixCompareSortNames,
                                 posixPathFromList,
                                 posixShownPathFromList,
                                 posixPathListText};
  return syntax;
}

const PathSyntax& windowsPathSyntax() {
  static const PathSyntax syntax{kBackslash,
                                 windowsFullPath,
                                 windowsIsRoot,
                                 windowsFileNamePart,
                                 windowsShownDirectory,
                                 windowsMatches,
                                 windowsCompareIgnoringCase,
                                 windowsSortName,
                                 windowsCompareSortNames,
                                 windowsPathFromList,
                                 windowsPathFromList,
                                 windowsPathListText};
  return syntax;
}

}  // namespace fontscan
