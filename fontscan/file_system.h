// The file-system seam: what the front end and the header reader ask of the disk (looking at
// paths, listing folders, reading the start of a file, reading a path list) and the values
// that come back, behind one interface that tests can stand in for.
#ifndef FONTSCAN_FILE_SYSTEM_H
#define FONTSCAN_FILE_SYSTEM_H

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "fontscan/error_model.h"
#include "fontscan/path_rules.h"

namespace fontscan {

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

// Takes the next block of a path list's bytes as read (valid for the call only).
using ListBlockVisitor = std::function<void(std::string_view block)>;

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

  // The walk's word on a listing it took: opens more are to come from directory (its path as
  // listed), its files to read and its subfolders to list, each counted once. A file system
  // that keeps the directories it lists open may let this one go once as many opens have been
  // made from it. Given for every listing the walk takes, whatever it gave (0 then); a file
  // system that keeps nothing open takes no notice.
  virtual void opensToCome(const std::string& directory, std::size_t opens) {
    static_cast<void>(directory);
    static_cast<void>(opens);
  }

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

  // Hands the bytes of a path list (--files-from) to take block by block, each as soon as it
  // is read: the file at path, or standard input when path is "-", waiting for more as long
  // as more may come (a pipe, a fifo, a terminal). Returns 0 at the list's end, or the
  // run-time error code of a file that cannot be opened or read to its end, the blocks read
  // before the failure handed on. What take throws passes through, the file closed.
  virtual int readPathList(const std::string& path, const ListBlockVisitor& take) = 0;
};

// The processor time the calling thread has used so far (user and system), so that a wait for
// storage can be told from work: a read that took long but used little of it waited.
std::chrono::nanoseconds threadProcessorTime();

// The process's real file system.
FileSystem& systemFileSystem();

}  // namespace fontscan

#endif  // FONTSCAN_FILE_SYSTEM_H
