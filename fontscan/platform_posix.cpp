// The platform layer on POSIX: directory search with case-blind wildcards, reading the start
// of a file, and the two output channels with code page 437 shown as UTF-8 on a terminal.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "fontscan/platform.h"

namespace fontscan {

namespace {

// Unicode code points of the code page 437 characters 0x80 to 0xFF.
constexpr std::uint16_t kCodePage437High[128] = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,  // 0x80
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,  // 0x88
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,  // 0x90
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,  // 0x98
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,  // 0xA0
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,  // 0xA8
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,  // 0xB0
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,  // 0xB8
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,  // 0xC0
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,  // 0xC8
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,  // 0xD0
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,  // 0xD8
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,  // 0xE0
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,  // 0xE8
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,  // 0xF0
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,  // 0xF8
};

// Writes the UTF-8 form of a code page 437 byte into out and returns its length (1 to 3).
std::size_t encodeAsUtf8(unsigned char byte, char* out) {
  if (byte < 0x80) {
    out[0] = static_cast<char>(byte);
    return 1;
  }
  const unsigned code = kCodePage437High[byte - 0x80];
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

char foldCase(char byte) {
  return byte >= 'A' && byte <= 'Z' ? static_cast<char>(byte - 'A' + 'a') : byte;
}

bool equalIgnoringCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(),
                    [](char x, char y) { return foldCase(x) == foldCase(y); });
}

// '*' and '?' matching with one backtrack point: linear in practice, never recursive.
bool globMatches(std::string_view pattern, std::string_view name) {
  std::size_t p = 0, n = 0;
  std::size_t starAt = std::string_view::npos, resumeAt = 0;
  while (n < name.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      starAt = p++;
      resumeAt = n;
    } else if (p < pattern.size() &&
               (pattern[p] == '?' || foldCase(pattern[p]) == foldCase(name[n]))) {
      ++p;
      ++n;
    } else if (starAt != std::string_view::npos) {
      p = starAt + 1;
      n = ++resumeAt;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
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

// Names in directory (ending in '/') that are regular files and satisfy accept, in byte order.
template <typename Accept>
std::vector<std::string> listRegularFiles(const std::string& directory, Accept accept) {
  std::vector<std::string> names;
  DIR* stream = opendir(directory.c_str());
  if (stream == nullptr) return names;
  const int directoryFd = dirfd(stream);
  while (const struct dirent* entry = readdir(stream)) {
    const std::string_view name = entry->d_name;
    if (name == "." || name == "..") continue;
    if (accept(name) && isRegularEntry(directoryFd, *entry)) names.emplace_back(name);
  }
  closedir(stream);
  std::sort(names.begin(), names.end());
  return names;
}

class PosixFileSystem final : public FileSystem {
 public:
  std::string currentDirectory() override {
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

  std::vector<std::string> findFiles(const std::string& searchPath) override {
    const std::size_t slash = searchPath.rfind('/');
    const std::string directory =
        slash == std::string::npos ? std::string("./") : searchPath.substr(0, slash + 1);
    const std::string pattern =
        slash == std::string::npos ? searchPath : searchPath.substr(slash + 1);
    if (!hasWildcard(pattern)) {
      struct stat status;
      if (stat(searchPath.c_str(), &status) == 0 && isRegularFile(status)) return {pattern};
      return listRegularFiles(
          directory, [&](std::string_view name) { return equalIgnoringCase(name, pattern); });
    }
    return listRegularFiles(
        directory, [&](std::string_view name) { return wildcardMatches(pattern, name); });
  }

  std::size_t readStart(const std::string& path, unsigned char* data,
                        std::size_t capacity) override {
    // O_NONBLOCK: should a fifo take a found file's place, open and read return at once.
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) throw RuntimeError{errorCodeFor(errno), "open " + path};
    std::size_t count = 0;
    while (count < capacity) {
      const ssize_t got = read(fd, data + count, capacity - count);
      if (got < 0 && errno == EINTR) continue;
      if (got < 0) {
        const int error = errno;
        close(fd);
        throw RuntimeError{errorCodeFor(error), "read " + path};
      }
      if (got == 0) break;
      count += static_cast<std::size_t>(got);
    }
    // Linux closes the descriptor even when close reports EINTR.
    if (close(fd) != 0 && errno != EINTR) {
      throw RuntimeError{errorCodeFor(errno), "close " + path};
    }
    return count;
  }

  std::size_t largestFreeBlock() override {
    // Memory is overcommitted on POSIX, so there is no useful measure; a failed allocation
    // is caught where the queue grows instead.
    return std::numeric_limits<std::size_t>::max();
  }
};

// An output channel on a file descriptor, buffered; code page 437 is shown as UTF-8 when the
// descriptor is a terminal.
class DescriptorOutput final : public Output {
 public:
  DescriptorOutput(int fd, bool ownsFd, std::string name)
      : fd_(fd), ownsFd_(ownsFd), toTerminal_(isatty(fd) == 1), name_(std::move(name)) {}
  ~DescriptorOutput() override {
    if (ownsFd_) close(fd_);
  }
  DescriptorOutput(const DescriptorOutput&) = delete;
  DescriptorOutput& operator=(const DescriptorOutput&) = delete;

  void write(std::string_view bytes) override {
    if (!toTerminal_) {
      append(bytes.data(), bytes.size());
      return;
    }
    for (const char byte : bytes) {
      char utf8[3];
      append(utf8, encodeAsUtf8(static_cast<unsigned char>(byte), utf8));
    }
  }

  void flush() override {
    std::size_t written = 0;
    while (written < used_) {
      const ssize_t stored = ::write(fd_, buffer_.data() + written, used_ - written);
      if (stored < 0 && errno == EINTR) continue;
      if (stored <= 0) {
        used_ = 0;
        throw RuntimeError{kDiskWriteError, "write " + name_};
      }
      written += static_cast<std::size_t>(stored);
    }
    used_ = 0;
  }

 private:
  // Copies bytes into the buffer, writing it out whenever it fills.
  void append(const char* bytes, std::size_t size) {
    while (size > 0) {
      if (used_ == buffer_.size()) flush();
      const std::size_t taken = std::min(size, buffer_.size() - used_);
      std::memcpy(buffer_.data() + used_, bytes, taken);
      used_ += taken;
      bytes += taken;
      size -= taken;
    }
  }

  int fd_;
  bool ownsFd_;
  bool toTerminal_;
  std::string name_;
  std::array<char, 1 << 16> buffer_;
  std::size_t used_ = 0;
};

}  // namespace

bool wildcardMatches(std::string_view pattern, std::string_view name) {
  if (globMatches(pattern, name)) return true;
  // "NAME.*" also matches a name without any dot, so "*.*" matches every name.
  const bool endsInDotStar = pattern.size() >= 2 && pattern.substr(pattern.size() - 2) == ".*";
  return endsInDotStar && name.find('.') == std::string_view::npos &&
         globMatches(pattern.substr(0, pattern.size() - 2), name);
}

FileSystem& systemFileSystem() {
  static PosixFileSystem fileSystem;
  return fileSystem;
}

std::unique_ptr<Output> openConsole() {
  const int tty = open("/dev/tty", O_WRONLY | O_NOCTTY | O_CLOEXEC);
  if (tty >= 0) return std::make_unique<DescriptorOutput>(tty, true, "console");
  return std::make_unique<DescriptorOutput>(STDERR_FILENO, false, "console");
}

std::unique_ptr<Output> openStandardOutput() {
  return std::make_unique<DescriptorOutput>(STDOUT_FILENO, false, "standard output");
}

}  // namespace fontscan
