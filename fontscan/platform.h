// The platform layer: the few operating-system services fontscan uses, behind one seam so
// that tests can stand in for the disk, the console and standard output.
#ifndef FONTSCAN_PLATFORM_H
#define FONTSCAN_PLATFORM_H

#include <cstddef>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace fontscan {

// Run-time error codes reported by "Runtime error NNN at PLACE.". 2 to 6 are Windows's own
// error numbers; on POSIX the errno values noted map onto them.
enum ErrorCode : int {
  kFileNotFound = 2,      // ENOENT; on Windows also a file that opens as no disk file
  kPathNotFound = 3,      // ENOTDIR, ENAMETOOLONG, ELOOP; on Windows also invalid names
  kTooManyOpenFiles = 4,  // EMFILE, ENFILE
  kAccessDenied = 5,      // EACCES, EPERM, EISDIR; on Windows also sharing and lock violations
  kInvalidHandle = 6,     // EBADF
  kDiskReadError = 100,   // any other failure to open, read or close
  kDiskWriteError = 101,  // a write to an output channel that fails or stores fewer bytes
  kHeapOverflow = 203,    // memory running out
};

// A failed input/output operation, or memory running out. Thrown where it happens, caught once
// by the program entry, which prints the report and exits with the code. A std::runtime_error,
// so that any caller of the library can catch it as one; what() is the report line,
// "Runtime error NNN at PLACE." (NNN the code's last three decimal digits).
class RuntimeError : public std::runtime_error {
 public:
  RuntimeError(int errorCode, std::string_view failedPlace);

  int code;
  std::string place;  // the failed operation and its object, e.g. "open /srv/fonts/a.pfb"
};

// The current directory of a drive ("" for the current drive, the only one on POSIX), or
// empty text when it cannot be read.
using CurrentDirectory = std::function<std::string(std::string_view drive)>;

// The path rules of a platform: how a mask becomes a full path, which full paths are roots,
// and how a full name splits into its directory and its file name. Plain functions of their
// arguments, so that the rules of every platform are tested on every build.
struct PathSyntax {
  char separator;  // between components: '/' on POSIX, backslash on Windows

  // The absolute, normalised form of path: joined to the current directory when relative,
  // "." components dropped, ".." removing the one before it but never going above the root, a
  // trailing separator kept. Empty text when path names nothing: a relative path where the
  // current directory cannot be read, or, on Windows, a device path.
  std::string (*fullPath)(std::string_view path, const CurrentDirectory& currentDirectory);

  // True when a full path is a root, searched whole: "/" on POSIX; on Windows a drive's
  // C:\ or a share's \\SERVER\SHARE\ (with its trailing backslash).
  bool (*isRoot)(std::string_view full);

  // The bytes after the last separator (or drive colon); the whole path when it holds none.
  std::string_view (*fileNamePart)(std::string_view path);

  // The path without its last separator and what follows, except that a root keeps its own:
  // /a.pfb lies in /, C:\A.PFB in C:\ and C:A.PFB in C:, C:\FONTS\A.PFB in C:\FONTS; empty
  // when there is no separator.
  std::string_view (*directoryPart)(std::string_view path);

  // The text with a separator appended, unless it is empty or already ends in one (or, on
  // Windows, in a drive colon).
  std::string (*withTrailingSeparator)(std::string_view text);
};

// The rules of POSIX: '/' separates, no drives, letter case kept.
const PathSyntax& posixPathSyntax();

// The rules of Windows: drive letters and shares, a backslash separates ('/' counts as one),
// ASCII letters upper-cased in full paths.
const PathSyntax& windowsPathSyntax();

// Takes one name a directory search found; returns false to end the search.
using FoundName = std::function<bool(std::string_view name)>;

// The file system services, in the form the front end and the header reader need them.
class FileSystem {
 public:
  virtual ~FileSystem() = default;

  // The path rules of this file system.
  virtual const PathSyntax& pathSyntax() = 0;

  // Absolute path of the current directory of drive ("" for the current drive), or empty
  // text when it cannot be read.
  virtual std::string currentDirectory(std::string_view drive) = 0;

  // True when path names an existing directory (links followed).
  virtual bool isDirectory(const std::string& path) = 0;

  // Calls found with the name of every regular file that searchPath (directory up to its last
  // separator, then a pattern) matches, in the directory's own order, until found returns
  // false; never when nothing matches or the directory cannot be read. What found throws
  // passes through, the directory closed.
  virtual void findFiles(const std::string& searchPath, const FoundName& found) = 0;

  // Reads up to capacity bytes from the start of the file into data and returns the count;
  // throws RuntimeError when opening, reading or closing fails.
  virtual std::size_t readStart(const std::string& path, unsigned char* data,
                                std::size_t capacity) = 0;

  // Size in bytes of the largest block that can still be allocated.
  virtual std::size_t largestFreeBlock() = 0;
};

// An output channel that writes code page 437 bytes. Writes may be buffered until flush();
// a failed write throws RuntimeError with kDiskWriteError.
class Output {
 public:
  virtual ~Output() = default;
  virtual void write(std::string_view bytes) = 0;
  virtual void flush() = 0;

  // Writes the bytes followed by the line end CR LF.
  void writeLine(std::string_view bytes) {
    write(bytes);
    write("\r\n");
  }
};

// True when name matches the search pattern: ASCII case ignored, '*' any run of bytes (dots
// included), '?' exactly one byte, and a pattern ending in ".*" also matches a name without a
// dot.
bool wildcardMatches(std::string_view pattern, std::string_view name);

// The program's arguments, argv[1] onwards, as UTF-8 text: on POSIX argv as it is; on Windows
// taken from the wide command line, so that any name can be given.
std::vector<std::string> commandLineArguments(int argc, char** argv);

// The process's real file system.
FileSystem& systemFileSystem();

// The console: on POSIX the terminal (/dev/tty) when it opens for writing, on Windows the
// console's screen buffer (CONOUT$) when there is a console; else standard error. Opened at the
// first call; its buffer is static, so that reaching it never allocates.
Output& console();

// The process's standard output, with a static buffer like the console's.
Output& standardOutput();

}  // namespace fontscan

#endif  // FONTSCAN_PLATFORM_H
