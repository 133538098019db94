// The platform layer: the few operating-system services fontscan uses, behind one seam so
// that tests can stand in for the disk, the console and standard output.
#ifndef FONTSCAN_PLATFORM_H
#define FONTSCAN_PLATFORM_H

#include <cstddef>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace fontscan {

// Run-time error codes reported by "Runtime error NNN at PLACE.".
enum ErrorCode : int {
  kFileNotFound = 2,      // ENOENT
  kPathNotFound = 3,      // ENOTDIR, ENAMETOOLONG, ELOOP
  kTooManyOpenFiles = 4,  // EMFILE, ENFILE
  kAccessDenied = 5,      // EACCES, EPERM, EISDIR
  kInvalidHandle = 6,     // EBADF
  kDiskReadError = 100,   // EIO and any other open or read failure
  kDiskWriteError = 101,  // a write to an output channel that fails or stores fewer bytes
  kHeapOverflow = 203,    // no memory left for a list entry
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

// Takes one name a directory search found; returns false to end the search.
using FoundName = std::function<bool(std::string_view name)>;

// The file system services, in the form the front end and the header reader need them.
class FileSystem {
 public:
  virtual ~FileSystem() = default;

  // Absolute path of the current directory, or empty text when it cannot be read.
  virtual std::string currentDirectory() = 0;

  // True when path names an existing directory (links followed).
  virtual bool isDirectory(const std::string& path) = 0;

  // Calls found with the name of every regular file that searchPath (directory up to its last
  // '/', then a pattern) matches, in the directory's own order, until found returns false;
  // never when nothing matches or the directory cannot be read. What found throws passes
  // through, the directory closed.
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

// The process's real file system.
FileSystem& systemFileSystem();

// The console: the terminal (/dev/tty) when it opens for writing, else standard error. Opened
// at the first call; its buffer is static, so that reaching it never allocates.
Output& console();

// The process's standard output, with a static buffer like the console's.
Output& standardOutput();

}  // namespace fontscan

#endif  // FONTSCAN_PLATFORM_H
