// The platform layer on POSIX: directory listings, reading the start of a file, and the write
// hooks of the output channels on file descriptors.
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>
#if defined(__linux__)
#include <sys/vfs.h>
#endif

#include <cerrno>
#include <new>
#include <string>
#include <vector>

#include "fontscan/output_channel.h"
#include "fontscan/platform.h"
#include "fontscan/posix_calls.h"

namespace fontscan {

PosixCalls& posixCalls() {
  static PosixCalls calls{
      opendir,
      readdir,
      closedir,
      fstatat,
      [](const char* path, int flags) { return open(path, flags); },
      fstat,
      read,
      close,
  };
  return calls;
}

namespace {

// The run-time error code for an errno value of a failed open, read, close or listing.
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
    case ENXIO:  // a socket, or a device without its driver
      return kAccessDenied;
    case EBADF:
      return kInvalidHandle;
    default:
      return kDiskReadError;
  }
}

// A directory that does not exist, or a path with a file where a directory should be, holds
// nothing to match; every other failure to open a listing is an error of its own.
int listingCodeFor(int error) {
  return error == ENOENT || error == ENOTDIR ? kNoDirectory : errorCodeFor(error);
}

// Memory running out in a listing (the stream's own buffer) is no fault of the directory's: it
// throws std::bad_alloc, as the program's own allocations do.
void throwWhenOutOfMemory(int error) {
  if (error == ENOMEM) throw std::bad_alloc();
}

// What a link or an entry of unknown type names, from its status, links followed.
EntryKind kindFollowed(int directoryFd, const char* name, bool isLink) {
  struct stat status;
  if (posixCalls().statAt(directoryFd, name, &status, 0) != 0) return EntryKind::Other;
  if (S_ISREG(status.st_mode)) return EntryKind::RegularFile;
  if (S_ISDIR(status.st_mode)) return isLink ? EntryKind::DirectoryLink : EntryKind::Directory;
  return EntryKind::Other;
}

// What a directory entry names. Fifos, sockets and devices are never fonts (reading a fifo
// would hang); a file system that does not say (DT_UNKNOWN) is asked with fstatat.
EntryKind entryKind(int directoryFd, const struct dirent& entry) {
  switch (entry.d_type) {
    case DT_REG:
      return EntryKind::RegularFile;
    case DT_DIR:
      return EntryKind::Directory;
    case DT_LNK:
      return kindFollowed(directoryFd, entry.d_name, true);
    case DT_UNKNOWN: {
      struct stat status;
      if (posixCalls().statAt(directoryFd, entry.d_name, &status, AT_SYMLINK_NOFOLLOW) != 0) {
        return EntryKind::Other;
      }
      if (S_ISLNK(status.st_mode)) return kindFollowed(directoryFd, entry.d_name, true);
      if (S_ISREG(status.st_mode)) return EntryKind::RegularFile;
      if (S_ISDIR(status.st_mode)) return EntryKind::Directory;
      return EntryKind::Other;
    }
    default:
      return EntryKind::Other;
  }
}

// An open directory stream, closed when it goes out of scope, also when a visitor throws.
class DirectoryStream {
 public:
  explicit DirectoryStream(DIR* stream) : stream_(stream) {}
  ~DirectoryStream() { posixCalls().closeDirectory(stream_); }
  DirectoryStream(const DirectoryStream&) = delete;
  DirectoryStream& operator=(const DirectoryStream&) = delete;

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

  EntryKind pathKind(const std::string& path) override {
    struct stat status;
    if (posixCalls().statAt(AT_FDCWD, path.c_str(), &status, 0) != 0) return EntryKind::Missing;
    if (S_ISDIR(status.st_mode)) return EntryKind::Directory;
    if (S_ISREG(status.st_mode)) return EntryKind::RegularFile;
    return EntryKind::Other;
  }

  std::string regularFileName(const std::string& path) override {
    if (pathKind(path) != EntryKind::RegularFile) return {};
    return std::string(posixPathSyntax().fileNamePart(path));
  }

  int listDirectory(const std::string& directory, const EntryFilter& filter,
                    const EntryVisitor& visit) override {
    PosixCalls& calls = posixCalls();
    DIR* const opened = calls.openDirectory(directory.c_str());
    if (opened == nullptr) {
      throwWhenOutOfMemory(errno);
      return listingCodeFor(errno);
    }
    const DirectoryStream stream(opened);
    const int fd = dirfd(opened);
    for (;;) {
      errno = 0;
      const struct dirent* const entry = calls.readDirectory(opened);
      if (entry == nullptr) {
        // The end of the listing, or a listing that failed half-way, which no caller may take
        // for the end.
        throwWhenOutOfMemory(errno);
        return errno == 0 ? kListed : errorCodeFor(errno);
      }
      const std::string_view name = entry->d_name;
      if (name == "." || name == ".." || !filter(name)) continue;
      visit(name, entryKind(fd, *entry));
    }
  }

  DirectoryIdentity directoryIdentity(const std::string& directory) override {
    DirectoryIdentity identity;
    struct stat status;
    if (posixCalls().statAt(AT_FDCWD, directory.c_str(), &status, 0) != 0) return identity;
    identity.known = true;
    identity.volume = static_cast<std::uint64_t>(status.st_dev);
    identity.file = static_cast<std::uint64_t>(status.st_ino);
#if defined(__linux__)
    // proc and sysfs hold no fonts, and some of their files wait for ever when read.
    constexpr long kProcMagic = 0x9fa0;
    constexpr long kSysfsMagic = 0x62656572;
    struct statfs fileSystem;
    if (statfs(directory.c_str(), &fileSystem) == 0) {
      const long type = static_cast<long>(fileSystem.f_type);
      identity.pseudoFileSystem = type == kProcMagic || type == kSysfsMagic;
    }
#endif
    return identity;
  }

  ReadResult readStart(const std::string& path, unsigned char* data,
                       std::size_t capacity) override {
    PosixCalls& calls = posixCalls();
    // A name holding a zero byte names no file: the system would read it cut short.
    if (path.find('\0') != std::string::npos) return {0, kPathNotFound, "open"};
    // O_NONBLOCK and O_NOCTTY: a fifo or a terminal named in a found file's place neither
    // waits for a writer nor becomes the controlling terminal.
    const int fd = calls.openFile(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) return {0, errorCodeFor(errno), "open"};
    // Only a regular file is read: a directory, fifo, socket or device is never a font, and
    // reading one may wait for ever or take what another program waits for.
    struct stat status;
    const int code = calls.statFile(fd, &status) != 0 ? errorCodeFor(errno)
                     : S_ISREG(status.st_mode)         ? 0
                                                       : kAccessDenied;
    if (code != 0) {
      calls.closeFile(fd);
      return {0, code, "open"};
    }
    // Only the first bytes are read: without this hint the kernel's read-ahead would bring
    // several times as much from storage. A file system that ignores it reads as before.
    posix_fadvise(fd, 0, 0, POSIX_FADV_RANDOM);
    std::size_t count = 0;
    while (count < capacity) {
      const ssize_t got = calls.readFile(fd, data + count, capacity - count);
      if (got < 0 && errno == EINTR) continue;
      if (got < 0) {
        const int error = errno;
        calls.closeFile(fd);
        return {count, errorCodeFor(error), "read"};
      }
      if (got == 0) break;
      count += static_cast<std::size_t>(got);
    }
    // Linux closes the descriptor even when close reports EINTR.
    if (calls.closeFile(fd) != 0 && errno != EINTR) return {count, errorCodeFor(errno), "close"};
    return {count, 0, {}};
  }

  int readList(const std::string& path, std::string& contents) override {
    PosixCalls& calls = posixCalls();
    const bool standardInput = path == "-";
    // Blocking: a list comes from a pipe or a fifo as often as from a file, and is waited for.
    const int fd = standardInput ? STDIN_FILENO
                                 : calls.openFile(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return errorCodeFor(errno);
    // Closed on every way out, memory running out included; standard input is left open.
    struct ListFile {
      int fd;
      bool owned;
      ~ListFile() {
        if (owned) posixCalls().closeFile(fd);
      }
    } const file{fd, !standardInput};
    contents.clear();
    constexpr std::size_t kChunk = 64 * 1024;
    for (;;) {
      const std::size_t used = contents.size();
      contents.resize(used + kChunk);
      const ssize_t got = calls.readFile(fd, &contents[used], kChunk);
      contents.resize(used + static_cast<std::size_t>(got > 0 ? got : 0));
      if (got > 0) continue;
      if (got == 0) return 0;
      if (errno == EINTR) continue;
      if (errno == EAGAIN || errno == EWOULDBLOCK) {
        // A standard input made non-blocking by whoever shares it: wait for more.
        struct pollfd readable{fd, POLLIN, 0};
        while (poll(&readable, 1, -1) < 0 && errno == EINTR) {
        }
        continue;
      }
      return errorCodeFor(errno);
    }
  }
};

// A write to fd that raises no SIGPIPE: a console on a closed pipe is a failed write, dropped,
// not the end of the run.
ssize_t writeWithoutBrokenPipeSignal(int fd, const char* bytes, std::size_t count) {
  sigset_t brokenPipe, before, pending;
  sigemptyset(&brokenPipe);
  sigaddset(&brokenPipe, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &brokenPipe, &before);
  sigpending(&pending);
  const bool wasPending = sigismember(&pending, SIGPIPE) == 1;
  const ssize_t written = ::write(fd, bytes, count);
  const int error = errno;
  if (written < 0 && error == EPIPE && !wasPending) {
    // The signal the write raised waits, blocked; taken here, it never arrives. Ignored
    // signals are never pending, so sigwait cannot wait.
    sigpending(&pending);
    int taken;
    if (sigismember(&pending, SIGPIPE) == 1) sigwait(&brokenPipe, &taken);
  }
  pthread_sigmask(SIG_SETMASK, &before, nullptr);
  errno = error;
  return written;
}

// The write hook of a channel on a file descriptor.
class DescriptorTarget final : public WriteTarget {
 public:
  DescriptorTarget(int fd, bool ownsFd, bool raisesBrokenPipe)
      : fd_(fd), ownsFd_(ownsFd), raisesBrokenPipe_(raisesBrokenPipe) {}
  ~DescriptorTarget() override {
    if (ownsFd_) close(fd_);
  }
  DescriptorTarget(const DescriptorTarget&) = delete;
  DescriptorTarget& operator=(const DescriptorTarget&) = delete;

  TargetKind kind() override { return isatty(fd_) == 1 ? TargetKind::Terminal : TargetKind::File; }

  bool isRegularFile() override {
    struct stat status;
    return fstat(fd_, &status) == 0 && S_ISREG(status.st_mode);
  }

  WriteOutcome writeBytes(const char* bytes, std::size_t count) override {
    const ssize_t written = raisesBrokenPipe_ ? ::write(fd_, bytes, count)
                                              : writeWithoutBrokenPipeSignal(fd_, bytes, count);
    if (written >= 0) return {WriteOutcome::Written, static_cast<std::size_t>(written)};
    if (errno == EINTR) return {WriteOutcome::Interrupted};
    // A descriptor made non-blocking by whoever shares it (a parent's pipe): wait, go on.
    if (errno == EAGAIN || errno == EWOULDBLOCK) return {WriteOutcome::WouldBlock};
    return {WriteOutcome::Failed};
  }

  WriteOutcome writeUnits(const char16_t*, std::size_t) override {
    return {WriteOutcome::Failed};
  }

  void waitUntilWritable() override {
    struct pollfd writable{fd_, POLLOUT, 0};
    while (poll(&writable, 1, -1) < 0 && errno == EINTR) {
    }
  }

 private:
  int fd_;
  bool ownsFd_;
  bool raisesBrokenPipe_;
};

// The terminal when /dev/tty opens for writing, on a descriptor above the standard ones; else
// standard error. Opened in the place of a closed standard output, it would take the report,
// raw; moved, it leaves that descriptor closed, so every write to standard output fails.
DescriptorTarget& consoleTarget() {
  static DescriptorTarget target = [] {
    int tty = open("/dev/tty", O_WRONLY | O_NOCTTY | O_CLOEXEC);
    if (tty >= 0 && tty <= 2) {
      const int moved = fcntl(tty, F_DUPFD_CLOEXEC, 3);
      close(tty);
      tty = moved;
    }
    return tty >= 0 ? DescriptorTarget(tty, true, false)
                    : DescriptorTarget(STDERR_FILENO, false, false);
  }();
  return target;
}

}  // namespace

std::chrono::nanoseconds threadProcessorTime() {
  struct timespec used{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &used);
  return std::chrono::seconds(used.tv_sec) + std::chrono::nanoseconds(used.tv_nsec);
}

std::vector<std::string> commandLineArguments(int argc, char** argv) {
  return std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc);
}

FileSystem& systemFileSystem() {
  static PosixFileSystem fileSystem;
  return fileSystem;
}

OutputChannel& console() {
  static OutputChannel channel(consoleTarget(), "console", WriteFailure::IsDropped, false);
  return channel;
}

OutputChannel& standardOutput() {
  static DescriptorTarget target(STDOUT_FILENO, false, true);
  static OutputChannel channel(target, "standard output", WriteFailure::Stops, false);
  return channel;
}

OutputChannel& standardError() {
  static DescriptorTarget target(STDERR_FILENO, false, false);
  static OutputChannel channel(target, "standard error", WriteFailure::IsDropped, false);
  return channel;
}

std::string_view platformHelpOption() { return {}; }

std::string manualPageReference(std::string_view program) {
  return std::string(program) + "(1)";
}

}  // namespace fontscan
