// The path rules of POSIX and of Windows. Both are plain text functions, built and tested on
// every system; each platform layer hands out the rules of its own system.
#include <string>
#include <string_view>
#include <vector>

#include "fontscan/bounded_text.h"
#include "fontscan/platform.h"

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

// ---- POSIX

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

std::string_view posixDirectoryPart(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string_view::npos) return {};
  return path.substr(0, slash == 0 ? 1 : slash);
}

std::string posixWithTrailingSeparator(std::string_view text) {
  std::string result(text);
  if (!result.empty() && result.back() != '/') result += '/';
  return result;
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
  bool valid = true;  // false for a device path, or a share path without its share
};

bool startsWithTwoSeparators(std::string_view path) {
  return path.size() >= 2 && path[0] == kBackslash && path[1] == kBackslash;
}

// Splits a path whose '/' have become backslashes.
RootedPath splitRoot(std::string_view path) {
  RootedPath split;
  if (startsWithTwoSeparators(path)) {
    // \\.\ and \\?\ reach devices and the raw name space, not files of a directory.
    const std::string_view afterPrefix = path.substr(2);
    const std::size_t serverEnd = afterPrefix.find(kBackslash);
    const std::string_view server = afterPrefix.substr(0, serverEnd);
    if (server.empty() || server == "." || server == "?" || serverEnd == std::string_view::npos) {
      split.valid = false;
      return split;
    }
    const std::string_view afterServer = afterPrefix.substr(serverEnd + 1);
    const std::size_t shareEnd = afterServer.find(kBackslash);
    const std::string_view share = afterServer.substr(0, shareEnd);
    if (share.empty()) {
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
// never goes above the drive or share; ASCII letters become upper case; "C:" becomes "C:\".
std::string windowsFullPath(std::string_view path, const CurrentDirectory& currentDirectory) {
  const std::string converted = backslashed(std::string(path));
  const RootedPath given = splitRoot(converted);
  if (!given.valid) return {};

  std::string root = given.root;
  std::vector<std::string_view> components;
  if (isAbsoluteRoot(root)) {
    addComponents(components, given.rest, kBackslash);
    return upperAscii(joinComponents(root, components, kBackslash, endsInSeparator(converted)));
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
  return upperAscii(joinComponents(root, components, kBackslash, endsInSeparator(converted)));
}

bool windowsIsRoot(std::string_view full) {
  const RootedPath split = splitRoot(full);
  return split.valid && isAbsoluteRoot(split.root) && split.rest.empty();
}

// Position after the last backslash or colon, 0 when there is neither.
std::size_t afterLastSeparatorOrColon(std::string_view path) {
  const std::size_t last = path.find_last_of("\\:");
  return last == std::string_view::npos ? 0 : last + 1;
}

std::string_view windowsFileNamePart(std::string_view path) {
  return path.substr(afterLastSeparatorOrColon(path));
}

std::string_view windowsDirectoryPart(std::string_view path) {
  const std::size_t i = afterLastSeparatorOrColon(path);  // 1-based position of the last one
  if (i == 0) return {};
  if (i == 1) return path.substr(0, 1);
  // A backslash not right after the drive's colon goes; the drive's own stays.
  if (path[i - 1] == kBackslash && path[i - 2] != ':') return path.substr(0, i - 1);
  return path.substr(0, i);
}

std::string windowsWithTrailingSeparator(std::string_view text) {
  std::string result(text);
  if (!result.empty() && result.back() != kBackslash && result.back() != ':') result += kBackslash;
  return result;
}

}  // namespace

const PathSyntax& posixPathSyntax() {
  static const PathSyntax syntax{'/', posixFullPath, posixIsRoot, posixFileNamePart,
                                 posixDirectoryPart, posixWithTrailingSeparator};
  return syntax;
}

const PathSyntax& windowsPathSyntax() {
  static const PathSyntax syntax{kBackslash, windowsFullPath, windowsIsRoot, windowsFileNamePart,
                                 windowsDirectoryPart, windowsWithTrailingSeparator};
  return syntax;
}

}  // namespace fontscan
