// The platform layer on POSIX: directory search with case-blind wildcards, reading the start
// of a file, and the two output channels with code page 437 shown as UTF-8 on a terminal.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <limits>
#include <string>
#include <vector>

#include "fontscan/buffered_output.h"
#include "fontscan/code_page_437.h"
#include "fontscan/platform.h"

namespace fontscan {

namespace {

// Writes the UTF-8 form of a code page 437 byte as a terminal shows it into out and returns
// its length (1 to 3).
std::size_t encodeAsUtf8(unsigned char byte, char* out) {
  const char32_t code = displayedCharacter(byte);
  if (code < 0x80) {
    out[0] = static_cast<char>(code);
    return 1;
  }
  if (code < 0x800) {
    out[0] = static_cast<char>(0xC0 | (code >> 6));
    out[1] = static_cast<char>(0x80 | (code & 0x3F));
    return 2;
  }
  out[0] = static_cast<char>(0xE0 | (code >> 12));
  out[1] = static_cast<char>(0x80 | ((code >> 6) & 0x3F));
  out[2] = static_cast<char>(0x80 | (code & 0x3F));
  return 3;
}

// The run-time error code for an errno value of a failed open, read or close.
int errorCodeFor(int error) {
  switch (error) {
    case ENOENT:
      return kFileNotFound;
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP:
      return kPathNotFound;
    case EMFILE:
    case ENFILE:
      return kTooManyOpenFiles;
    case EACCES:
    case EPERM:
    case EISDIR:
      return kAccessDenied;
    case EBADF:
      return kInvalidHandle;
    default:
      return kDiskReadError;
  }
}

bool hasWildcard(std::string_view pattern) {
  return pattern.find_first_of("*?") != std::string_view::npos;
}

bool isRegularFile(const struct stat& status) { return S_ISREG(status.st_mode); }

// A regular file, links followed; fifos, sockets, devices and directories are never matched
// (reading a fifo would hang).
bool isRegularEntry(int directoryFd, const struct dirent& entry) {
  if (entry.d_type == DT_REG) return true;
  if (entry.d_type != DT_LNK && entry.d_type != DT_UNKNOWN) return false;
  struct stat status;
  return fstatat(directoryFd, entry.d_name, &status, 0) == 0 && isRegularFile(status);
}

// An open directory stream, closed when it goes out of scope, also when a handler throws.
class DirectoryStream {
 public:
  explicit DirectoryStream(const std::string& directory) : stream_(opendir(directory.c_str())) {}
  ~DirectoryStream() {
    if (stream_ != nullptr) closedir(stream_);
  }
  DirectoryStream(const DirectoryStream&) = delete;
  DirectoryStream& operator=(const DirectoryStream&) = delete;

  bool isOpen() const { return stream_ != nullptr; }
  int fd() const { return dirfd(stream_); }
  const struct dirent* next() { return readdir(stream_); }

 private:
  DIR* stream_;
};

class PosixFileSystem final : public FileSystem {
 public:
  const PathSyntax& pathSyntax() override { return posixPathSyntax(); }

  // There are no drives: every path has the one current directory.
  std::string currentDirectory(std::string_view) override {
    std::string buffer(256, '\0');
    for (;;) {
      if (getcwd(buffer.data(), buffer.size()) != nullptr) return buffer.c_str();
      if (errno != ERANGE) return {};
      buffer.resize(buffer.size() * 2);
    }
  }

  bool isDirectory(const std::string& path) override {
    struct stat status;
    return stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
  }

  void findFiles(const std::string& searchPath, const FoundName& found) override {
    const std::size_t slash = searchPath.rfind('/');
    const std::string directory =
        slash == std::string::npos ? std::string("./") : searchPath.substr(0, slash + 1);
    const std::string_view pattern =
        std::string_view(searchPath).substr(slash == std::string::npos ? 0 : slash + 1);
    // A name without wildcards is that file when it is a regular file; otherwise the listing
    // finds the names that equal it ignoring case.
    if (!hasWildcard(pattern)) {
      struct stat status;
      if (stat(searchPath.c_str(), &status) == 0 && isRegularFile(status)) {
        found(pattern);
        return;
      }
    }
    DirectoryStream stream(directory);
    if (!stream.isOpen()) return;
    while (const struct dirent* entry = stream.next()) {
      const std::string_view name = entry->d_name;
      if (name == "." || name == "..") continue;
      if (wildcardMatches(pattern, name) && isRegularEntry(stream.fd(), *entry) && !found(name)) {
        return;
      }
    }
  }

  std::size_t readStart(const std::string& path, unsigned char* data,
                        std::size_t capacity) override {
    // O_NONBLOCK: should a fifo take a found file's place, open and read return at once.
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) throw RuntimeError(errorCodeFor(errno), "open " + path);
    // Only the first bytes are read: without this hint the kernel's read-ahead would bring
    // several times as much from storage. A file system that ignores it reads as before.
    posix_fadvise(fd, 0, 0, POSIX_FADV_RANDOM);
    std::size_t count = 0;
    while (count < capacity) {
      const ssize_t got = read(fd, data + count, capacity - count);
      if (got < 0 && errno == EINTR) continue;
      if (got < 0) {
        const int error = errno;
        close(fd);
        throw RuntimeError(errorCodeFor(error), "read " + path);
      }
      if (got == 0) break;
      count += static_cast<std::size_t>(got);
    }
    // Linux closes the descriptor even when close reports EINTR.
    if (close(fd) != 0 && errno != EINTR) {
      throw RuntimeError(errorCodeFor(errno), "close " + path);
    }
    return count;
  }

  std::size_t largestFreeBlock() override {
    // Memory is overcommitted on POSIX, so there is no useful measure; a failed allocation
    // is caught where the queue grows instead.
    return std::numeric_limits<std::size_t>::max();
  }
};

// An output channel on a file descriptor; code page 437 is shown as UTF-8 when the descriptor
// is a terminal, and written as it stands otherwise.
class DescriptorOutput final : public BufferedOutput {
 public:
  DescriptorOutput(int fd, bool ownsFd, std::string_view name)
      : BufferedOutput(name), fd_(fd), ownsFd_(ownsFd), toTerminal_(isatty(fd) == 1) {}
  ~DescriptorOutput() override {
    if (ownsFd_) close(fd_);
  }

 private:
  bool writeOut(std::string_view bytes) override {
    if (!toTerminal_) return writeAll(bytes);
    // In pieces: each byte takes at most three in UTF-8.
    char utf8[3 * 1024];
    while (!bytes.empty()) {
      const std::string_view piece = bytes.substr(0, 1024);
      std::size_t length = 0;
      for (const char byte : piece) {
        length += encodeAsUtf8(static_cast<unsigned char>(byte), utf8 + length);
      }
      if (!writeAll(std::string_view(utf8, length))) return false;
      bytes.remove_prefix(piece.size());
    }
    return true;
  }

  // Partial writes and interruptions are carried on; false when the descriptor takes nothing.
  bool writeAll(std::string_view bytes) {
    while (!bytes.empty()) {
      const ssize_t stored = ::write(fd_, bytes.data(), bytes.size());
      if (stored < 0 && errno == EINTR) continue;
      if (stored <= 0) return false;
      bytes.remove_prefix(static_cast<std::size_t>(stored));
    }
    return true;
  }

  int fd_;
  bool ownsFd_;
  bool toTerminal_;
};

// The terminal when /dev/tty opens for writing, else standard error.
DescriptorOutput openConsole() {
  const int tty = open("/dev/tty", O_WRONLY | O_NOCTTY | O_CLOEXEC);
  if (tty >= 0) return DescriptorOutput(tty, true, "console");
  return DescriptorOutput(STDERR_FILENO, false, "console");
}

}  // namespace

std::vector<std::string> commandLineArguments(int argc, char** argv) {
  return std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc);
}

FileSystem& systemFileSystem() {
  static PosixFileSystem fileSystem;
  return fileSystem;
}

Output& console() {
  static DescriptorOutput channel = openConsole();
  return channel;
}

Output& standardOutput() {
  static DescriptorOutput channel(STDOUT_FILENO, false, "standard output");
  return channel;
}

}  // namespace fontscan
