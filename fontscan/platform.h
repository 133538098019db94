// The platform layer: the few operating-system services fontscan uses, behind one seam so
// that tests can stand in for the disk, the console and standard output.
#ifndef FONTSCAN_PLATFORM_H
#define FONTSCAN_PLATFORM_H

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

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

// A failed input/output operation. Thrown where it happens, caught once by the program entry,
// which prints the report and exits with the code.
struct RuntimeError {
  int code;
  std::string place;  // the failed operation and its object, e.g. "open /srv/fonts/a.pfb"
};

// The file system services, in the form the front end and the header reader need them.
class FileSystem {
 public:
  virtual ~FileSystem() = default;

  // Absolute path of the current directory, or empty text when it cannot be read.
  virtual std::string currentDirectory() = 0;

  // True when path names an existing directory (links followed).
  virtual bool isDirectory(const std::string& path) = 0;

  // Names of the regular files matched by searchPath (directory up to its last '/', then a
  // pattern), in ascending byte order; empty when nothing matches or the directory is unreadable.
  virtual std::vector<std::string> findFiles(const std::string& searchPath) = 0;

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

// The console: the terminal (/dev/tty) when it opens for writing, else standard error.
std::unique_ptr<Output> openConsole();

// The process's standard output.
std::unique_ptr<Output> openStandardOutput();

}  // namespace fontscan

#endif  // FONTSCAN_PLATFORM_H
