// The platform layer: the few operating-system services fontscan uses, behind one seam so
// that tests can stand in for the disk, the console and standard output.
#ifndef FONTSCAN_PLATFORM_H
#define FONTSCAN_PLATFORM_H

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "fontscan/error_model.h"

namespace fontscan {

class OutputChannel;

// The current directory of a drive ("" for the current drive, the only one on POSIX), or
// empty text when it cannot be read.
using CurrentDirectory = std::function<std::string(std::string_view drive)>;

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

  // Turns the bytes of a path list into names, in place: on POSIX they are names as they
  // stand; on Windows UTF-8, a byte-order mark at its start dropped, or UTF-16LE when it
  // begins with its byte-order mark FF FE, turned into UTF-8 (an odd last byte as U+FFFD).
  void (*pathListText)(std::string& list);
};

// The rules of POSIX: '/' separates, no drives, letter case kept.
const PathSyntax& posixPathSyntax();

// The rules of Windows: drive letters and shares, a backslash separates ('/' counts as one).
const PathSyntax& windowsPathSyntax();

// True when a pattern holds a wildcard, '*' or '?'.
bool hasWildcard(std::string_view pattern);

// What a path or a directory entry names, links followed.
enum class EntryKind : std::uint8_t {
  Missing,        // nothing, or nothing the caller may reach
  RegularFile,    // a file, or a link to one
  Directory,      // a directory
  DirectoryLink,  // a link to a directory (on Windows a directory symbolic link, a junction
                  // or a volume mount point)
  Other,          // a fifo, socket, device, dangling link
};

// What looking at a path gave, links followed.
struct PathLook {
  EntryKind kind = EntryKind::Missing;
  // 0, or, for a path that cannot be looked at for another reason than its not being there (no
  // such file, or a component that is no directory), the run-time error code of that failure:
  // kind is then Missing, and what the path names is unknown.
  int error = 0;
};

// What listing a directory gave.
struct ListingOutcome {
  enum Kind : std::uint8_t {
    Listed,      // every entry was handed on
    Missing,     // the directory does not exist or a component is no directory
    Failed,      // it exists but cannot be listed to its end
    NotEntered,  // the caller's check of the directory's identity turned it down, unlisted
  };
  Kind kind = Listed;
  int code = 0;  // the run-time error code, when Failed; else 0

  bool operator==(const ListingOutcome& other) const {
    return kind == other.kind && code == other.code;
  }
  bool operator!=(const ListingOutcome& other) const { return !(*this == other); }
};

// Takes one entry of a directory listing: its name (valid for the call only) and kind.
using EntryVisitor = std::function<void(std::string_view name, EntryKind kind)>;

// Takes a directory entry's name; true when the entry's kind is wanted.
using EntryFilter = std::function<bool(std::string_view name)>;

// Where a directory lies, to tell a directory met twice in a walk.
struct DirectoryIdentity {
  bool known = false;           // false when the directory cannot be looked at
  std::uint64_t volume = 0;     // device (Windows: volume serial number)
  std::uint64_t file = 0;       // inode (Windows: file index)
  bool pseudoFileSystem = false;  // proc or sysfs, whose files are no fonts and may block
};

// Takes the identity of a directory about to be listed, looked at on the very directory that
// is then listed; false leaves it unlisted (not entered).
using DirectoryCheck = std::function<bool(const DirectoryIdentity& identity)>;

// A directory to list: its full path, ending in its separator, and how many leading bytes of it
// are the mask's own directory. That part is opened by its path, links followed; a directory
// below it is reached from its parent by name, so that a tree of any depth can be listed, never
// through a link unless followLinks (-L) is set.
struct ListedDirectory {
  const std::string& path;
  std::size_t maskLength;
  bool followLinks = false;
};

// A ListedDirectory that is a mask's own directory, with nothing below it.
inline ListedDirectory maskDirectory(const std::string& path) { return {path, path.size()}; }

// What the system holds about a file, asked on the handle its start was read through, without
// a request of its own (on a network file system possibly its cached values). Two names of one
// file share its identity; two files never do while the system runs (on POSIX device and inode;
// on Windows the volume serial number and the 128-bit file id, or the 64-bit file index where
// the system gives no such id, which is the same id on NTFS).
struct FileFacts {
  bool known = false;         // false where the system told nothing
  std::uint64_t size = 0;     // bytes
  std::int64_t modified = 0;  // the last modification, seconds since 1970-01-01 UTC, rounded down
  std::uint64_t volume = 0;
  std::uint64_t fileHigh = 0;  // the high half of a 128-bit file id (Windows), else 0
  std::uint64_t file = 0;      // inode, or the low half of the file id
};

// The identity of facts as text, the same for two names of one file: "DEV:INODE" in decimal
// on POSIX, "VVVVVVVVVVVVVVVV:IIIIIIIIIIIIIIIIIIIIIIIIIIIIIIII" in upper-case hex on Windows.
std::string fileIdText(const FileFacts& facts);

// What reading the start of a file gave.
struct ReadResult {
  std::size_t count = 0;           // bytes read
  int error = 0;                   // 0, or the run-time error code of the failure
  std::string_view operation;      // "open", "read" or "close" for a failure
  FileFacts facts{};               // of the file read, when it was read
};

// The streams beside a file that a Windows file server keeps for Mac clients.
enum class MacStream { ResourceFork, AfpInfo };

// A file that readStart holds open, for the reads its first bytes call for.
class OpenFile {
 public:
  virtual ~OpenFile() = default;

  // Reads up to capacity bytes from offset on into data (fewer at the end of the file): the
  // count read, or the error code at "read".
  virtual ReadResult readAt(std::uint64_t offset, unsigned char* data, std::size_t capacity) = 0;

  // A stream that a Windows file server keeps beside a file for Mac clients, opened: the
  // resource fork (NAME:AFP_Resource) or the Finder info's 60 bytes (NAME:AFP_AfpInfo); null
  // where the system keeps no such streams or the file has none.
  virtual std::unique_ptr<OpenFile> macStream(MacStream which) {
    static_cast<void>(which);
    return nullptr;
  }

  // The size of this file.
  virtual std::uint64_t size() = 0;
};

// Looks at the first bytes readStart read into data (result.count of them, result.facts the
// file's) with the file still open, and reads more of it where they call for it: what the
// read then gives, data's bytes replaced where it says so.
using FurtherReads = std::function<ReadResult(const ReadResult& result, OpenFile& file)>;

// The file system services, in the form the front end and the header reader need them.
// listDirectory and readStart may be called from several threads at once; everything else
// from one.
class FileSystem {
 public:
  virtual ~FileSystem() = default;

  // The path rules of this file system.
  virtual const PathSyntax& pathSyntax() = 0;

  // Absolute path of the current directory of drive ("" for the current drive), or empty
  // text when it cannot be read.
  virtual std::string currentDirectory(std::string_view drive) = 0;

  // What path names, links followed, or why that cannot be told.
  virtual PathLook pathKind(const std::string& path) = 0;

  // The name under which the directory holds the regular file at path when that name is the
  // last component of path byte for byte; empty text otherwise (no such file, or one found
  // only under another spelling, which a file system that ignores letter case may give).
  virtual std::string regularFileName(const std::string& path) = 0;

  // Opens directory; when check is set, hands it the directory's identity and leaves the
  // directory unlisted (NotEntered) when it says so; otherwise hands every entry, "." and ".."
  // left out, to visit in the directory's own order, with its kind when filter wants it (and
  // EntryKind::Other otherwise), until the listing ends. Returns Listed, Missing, NotEntered,
  // or Failed with the error code of a directory that cannot be opened or read to its end.
  // What check, visit or filter throws passes through, the directory closed. Safe to call
  // from several threads at once; the callbacks run on the calling thread.
  virtual ListingOutcome listDirectory(const ListedDirectory& directory, const DirectoryCheck& check,
                            const EntryFilter& filter, const EntryVisitor& visit) = 0;

  // Reads up to capacity bytes from the start of the file into data: opens it for reading
  // only (from its directory's open handle where one is at hand, so that only its own name is
  // looked up; without waiting, and never as a controlling terminal), reads, closes. What is no
  // regular file once open (a directory, fifo, socket or device) is never read: access denied
  // at "open"; a path holding a zero byte names no file (path not found at "open"). The facts
  // of a file read are asked on the handle it was read through. Safe to call from several
  // threads at once.
  // When further is set, it is handed the file still open and what was read, and its answer
  // is the read's (the file closed after it); a throw from it passes through, the file closed.
  virtual ReadResult readStart(const std::string& path, unsigned char* data,
                               std::size_t capacity, const FurtherReads& further) = 0;

  // readStart without further reads.
  ReadResult readStart(const std::string& path, unsigned char* data, std::size_t capacity) {
    return readStart(path, data, capacity, {});
  }

  // Sets contents to a path list (--files-from): the whole of the file at path, or of standard
  // input when path is "-", waiting for more as long as more may come (a pipe, a fifo, a
  // terminal). Returns 0, or the run-time error code of a file that cannot be opened or read to
  // its end.
  virtual int readPathList(const std::string& path, std::string& contents) = 0;
};

// The processor time the calling thread has used so far (user and system), so that a wait for
// storage can be told from work: a read that took long but used little of it waited.
std::chrono::nanoseconds threadProcessorTime();

// The program's arguments, argv[1] onwards, as UTF-8 text: on POSIX argv as it is; on Windows
// taken from the wide command line, so that any name can be given.
std::vector<std::string> commandLineArguments(int argc, char** argv);

// The process's real file system.
FileSystem& systemFileSystem();

// The console: on POSIX the terminal (/dev/tty, never on descriptors 0 to 2) when it opens
// for writing, on Windows the console's screen buffer (CONOUT$) when there is a console; else
// standard error. A failed write to it is dropped, with every later one. Opened at the first
// call; its buffer is static, so that reaching it never allocates.
OutputChannel& console();

// The process's standard output, with a static buffer like the console's; a failed write
// stops the run with run-time error 101, as does every write when it was closed at start-up.
OutputChannel& standardOutput();

// The process's standard error, where a wrong command line is reported; its failures are
// dropped as the console's are.
OutputChannel& standardError();

// The option that asks for help in this platform's own form, besides --help: "/?" on
// Windows; empty on POSIX, where "/?" is a path.
std::string_view platformHelpOption();

// Where the manual page of a program lies, as --help names it: "torvisk(1)" on POSIX,
// "torvisk.html" on Windows.
std::string manualPageReference(std::string_view program);

}  // namespace fontscan

#endif  // FONTSCAN_PLATFORM_H
