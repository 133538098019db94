// The platform layer on POSIX: directory listings, reading the start of a file, and the write
// hooks of the output channels on file descriptors.
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>
#if defined(__GLIBC__)
#include <malloc.h>
#endif
#if defined(__linux__)
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <sys/vfs.h>
#endif

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "fontscan/output_channel.h"
#include "fontscan/platform.h"
#include "fontscan/platform_listed_folders.h"
#include "fontscan/posix_calls.h"
#include "fontscan/posix_folders.h"

namespace fontscan {

namespace {

// The type of the file system an open descriptor lies on, or -1 when it cannot be told.
long fileSystemTypeOf(int fd) {
#if defined(__linux__)
  struct statfs fileSystem;
  return fstatfs(fd, &fileSystem) == 0 ? static_cast<long>(fileSystem.f_type) : -1;
#else
  (void)fd;
  return -1;
#endif
}

// The type, device, inode, size and modification time of an open file or directory. The first
// three never change for the object a descriptor holds, and the last two are taken as the
// system holds them, so on Linux its cached answer is asked for (statx with
// AT_STATX_DONT_SYNC): on a network or user-space file system no request to the storage, where
// fstat asks it again whenever its attributes have expired. A file system that does not give
// them all that way is asked with fstat.
int statusOfOpen(int fd, struct stat* status) {
#if defined(__linux__) && defined(STATX_TYPE)
  constexpr unsigned kWanted = STATX_TYPE | STATX_INO | STATX_SIZE | STATX_MTIME;
  struct statx figures;
  if (statx(fd, "", AT_EMPTY_PATH | AT_STATX_DONT_SYNC, kWanted, &figures) == 0) {
    if ((figures.stx_mask & kWanted) != kWanted) return fstat(fd, status);
    *status = {};
    status->st_mode = figures.stx_mode;
    status->st_ino = figures.stx_ino;
    status->st_dev = makedev(figures.stx_dev_major, figures.stx_dev_minor);
    status->st_size = static_cast<off_t>(figures.stx_size);
    status->st_mtim.tv_sec = static_cast<time_t>(figures.stx_mtime.tv_sec);
    status->st_mtim.tv_nsec = figures.stx_mtime.tv_nsec;
    return 0;
  }
  if (errno != ENOSYS) return -1;
#endif
  return fstat(fd, status);
}

// The unique id of the mount an open directory lies on (statx's STATX_MNT_ID_UNIQUE, Linux
// 6.8), 0 where the system gives none.
std::uint64_t uniqueMountOf(int fd) {
#if defined(__linux__) && defined(STATX_TYPE)
  constexpr unsigned kUniqueMountId = 0x4000;
  // The id's place in the kernel's record, after the device numbers, which the C library may
  // not name yet.
  constexpr std::size_t kMountIdAt = 144;
  static_assert(sizeof(struct statx) == 256 && offsetof(struct statx, stx_dev_minor) + 4 == kMountIdAt);
  struct statx figures;
  if (statx(fd, "", AT_EMPTY_PATH | AT_STATX_DONT_SYNC, kUniqueMountId, &figures) != 0 ||
      (figures.stx_mask & kUniqueMountId) == 0) {
    return 0;
  }
  std::uint64_t id;
  std::memcpy(&id, reinterpret_cast<const unsigned char*>(&figures) + kMountIdAt, sizeof id);
  return id;
#else
  (void)fd;
  return 0;
#endif
}

}  // namespace

struct DirectoryEntries {
  int fd;
#if defined(__linux__)
  std::size_t used = 0;    // bytes of buffer handed out
  std::size_t filled = 0;  // bytes of buffer the last read gave
  struct dirent entry;     // the entry handed out last
  alignas(8) unsigned char buffer[32 * 1024];  // as much as a DIR stream reads at once
#else
  DIR* stream;
#endif
};

namespace {

DirectoryEntries* openEntries(int fd) {
  DirectoryEntries* const entries = new (std::nothrow) DirectoryEntries;
  if (entries == nullptr) {
    errno = ENOMEM;
    return nullptr;
  }
  entries->fd = fd;
#if !defined(__linux__)
  entries->stream = fdopendir(fd);
  if (entries->stream == nullptr) {
    const int error = errno;
    delete entries;
    errno = error;
    return nullptr;
  }
#endif
  return entries;
}

struct dirent* readEntry(DirectoryEntries* entries) {
#if defined(__linux__)
  if (entries->used == entries->filled) {
    ssize_t got;
    do {
      got = syscall(SYS_getdents64, entries->fd, entries->buffer, sizeof entries->buffer);
    } while (got < 0 && errno == EINTR);
    if (got <= 0) return nullptr;  // errno as the read left it, untouched at the end
    entries->filled = static_cast<std::size_t>(got);
    entries->used = 0;
  }
  // The system's record: inode (8 bytes), offset (8), record length (2), type (1), name and
  // its zero byte, padded.
  const unsigned char* const record = entries->buffer + entries->used;
  const std::size_t left = entries->filled - entries->used;
  std::uint16_t length = 0;
  if (left >= 20) std::memcpy(&length, record + 16, sizeof length);
  if (length < 20 || length > left) {
    errno = EIO;  // no record the system writes
    return nullptr;
  }
  entries->used += length;
  struct dirent& entry = entries->entry;
  std::uint64_t inode;
  std::memcpy(&inode, record, sizeof inode);
  entry.d_ino = static_cast<ino_t>(inode);
  entry.d_type = record[18];
  const char* const name = reinterpret_cast<const char*>(record + 19);
  const std::size_t nameLength =
      strnlen(name, std::min<std::size_t>(length - 19, sizeof entry.d_name - 1));
  std::memcpy(entry.d_name, name, nameLength);
  entry.d_name[nameLength] = '\0';
  return &entry;
#else
  return readdir(entries->stream);
#endif
}

int closeEntries(DirectoryEntries* entries) {
#if defined(__linux__)
  const int result = close(entries->fd);
#else
  const int result = closedir(entries->stream);
#endif
  delete entries;
  return result;
}

}  // namespace

PosixCalls& posixCalls() {
  static PosixCalls calls{
      openEntries,
      readEntry,
      closeEntries,
      fstatat,
      statusOfOpen,
      fileSystemTypeOf,
      uniqueMountOf,
      [](int directoryFd, const char* path, int flags) { return openat(directoryFd, path, flags); },
      read,
      pread,
      close,
      [](struct rlimit* limit) { return getrlimit(RLIMIT_NOFILE, limit); },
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

// Reads up to capacity bytes of fd, short reads and interruptions gone over: from its position
// on, or with positioned from offset on, the position left as it is. The count read, or the
// error at "read".
ReadResult readFully(int fd, unsigned char* data, std::size_t capacity, bool positioned,
                     std::uint64_t offset) {
  PosixCalls& calls = posixCalls();
  std::size_t count = 0;
  while (count < capacity) {
    const ssize_t got =
        positioned ? calls.readFileAt(fd, data + count, capacity - count,
                                      static_cast<off_t>(offset + count))
                   : calls.readFile(fd, data + count, capacity - count);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return {count, errorCodeFor(errno), "read"};
    if (got == 0) break;
    count += static_cast<std::size_t>(got);
  }
  return {count, 0, {}};
}

// True for the errors that mean a path is not there: nothing of that name, or a file where a
// directory should be.
bool isNotThere(int error) { return error == ENOENT || error == ENOTDIR; }

// A directory that is not there holds nothing to match; every other failure to open a listing
// is an error of its own.
ListingOutcome listingOutcomeFor(int error) {
  if (isNotThere(error)) return {ListingOutcome::Missing};
  return {ListingOutcome::Failed, errorCodeFor(error)};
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

// An open listing, closed when it goes out of scope, also when a visitor throws.
class DirectoryStream {
 public:
  explicit DirectoryStream(DirectoryEntries* entries) : entries_(entries) {}
  ~DirectoryStream() { posixCalls().closeDirectory(entries_); }
  DirectoryStream(const DirectoryStream&) = delete;
  DirectoryStream& operator=(const DirectoryStream&) = delete;

 private:
  DirectoryEntries* entries_;
};

// The file system types of the mounts met, by their unique ids: a mount's type never changes,
// so it is asked once, not at every folder (on a share, each time a request). A few at most;
// a directory on a mount without an id, or met once the table is full, is asked each time.
// Safe from several threads.
class FileSystemTypes {
 public:
  long of(int fd) {
    PosixCalls& calls = posixCalls();
    const std::uint64_t mount = calls.uniqueMountOf(fd);
    if (mount != 0) {
      const std::lock_guard<std::mutex> lock(mutex_);
      for (std::size_t i = 0; i < count_; ++i) {
        if (known_[i].mount == mount) return known_[i].type;
      }
    }
    const long type = calls.fileSystemTypeOf(fd);
    if (mount != 0 && type != -1) {
      const std::lock_guard<std::mutex> lock(mutex_);
      if (count_ < known_.size()) known_[count_++] = {mount, type};
    }
    return type;
  }

 private:
  struct Known {
    std::uint64_t mount;
    long type;
  };
  std::mutex mutex_;
  std::array<Known, 64> known_{};
  std::size_t count_ = 0;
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

  PathLook pathKind(const std::string& path) override {
    struct stat status;
    if (posixCalls().statAt(AT_FDCWD, path.c_str(), &status, 0) != 0) {
      // Nothing there, or a file where a folder should be. Any other failure (a mount that no
      // longer answers, an I/O error, a link loop, a name too long, a folder on the way that
      // may not be searched) leaves what the path names unknown.
      if (isNotThere(errno)) return {};
      throwWhenOutOfMemory(errno);
      return {EntryKind::Missing, errorCodeFor(errno)};
    }
    if (S_ISDIR(status.st_mode)) return {EntryKind::Directory};
    if (S_ISREG(status.st_mode)) return {EntryKind::RegularFile};
    return {EntryKind::Other};
  }

  std::string regularFileName(const std::string& path) override {
    if (pathKind(path).kind != EntryKind::RegularFile) return {};
    return std::string(posixPathSyntax().fileNamePart(path));
  }

  ListingOutcome listDirectory(const ListedDirectory& directory, const DirectoryCheck& check,
                               const EntryFilter& filter, const EntryVisitor& visit) override {
    PosixCalls& calls = posixCalls();
    const FolderHandles::Request request(folders_);
    const SharedHandle handle =
        folders_.open(directory.path, directory.maskLength, !directory.followLinks);
    // Below the mask's own folder, one of the opens to come from the folder above.
    if (directory.path.size() > directory.maskLength) {
      const std::string_view path = directory.path;
      folders_.openedFrom(path.substr(0, path.rfind('/', path.size() - 2) + 1));
    }
    if (!handle) {
      throwWhenOutOfMemory(errno);
      return listingOutcomeFor(errno);
    }
    if (check) {
      // Looked at on the handle that is listed: what is checked is what is listed.
      DirectoryIdentity identity = identityOfOpen(handle->fd);
      // proc and sysfs hold no fonts, and some of their files wait for ever when read.
      constexpr long kProcMagic = 0x9fa0;
      constexpr long kSysfsMagic = 0x62656572;
      const long type = fileSystemTypes_.of(handle->fd);
      identity.pseudoFileSystem = type == kProcMagic || type == kSysfsMagic;
      if (!check(identity)) return {ListingOutcome::NotEntered};
      if (directory.followLinks) listed_.keep(directory.path, identity);
    }
    // The stream owns a descriptor of its own; the handle stays for the folder's files and
    // subfolders.
    const int own = folders_.openAt(handle->fd, ".", O_RDONLY | kDirectoryFlags);
    if (own < 0) {
      throwWhenOutOfMemory(errno);
      return listingOutcomeFor(errno);
    }
    DirectoryEntries* const opened = calls.openDirectory(own);
    if (opened == nullptr) {
      const int error = errno;
      calls.closeFile(own);
      throwWhenOutOfMemory(error);
      return listingOutcomeFor(error);
    }
    const DirectoryStream stream(opened);
    for (;;) {
      errno = 0;
      const struct dirent* const entry = calls.readDirectory(opened);
      if (entry == nullptr) {
        // The end of the listing, or a listing that failed half-way, which no caller may take
        // for the end.
        throwWhenOutOfMemory(errno);
        if (errno != 0) return {ListingOutcome::Failed, errorCodeFor(errno)};
        // Kept for the files and subfolders the walk takes from the listing.
        folders_.keepListed(directory.path, handle);
        return {ListingOutcome::Listed};
      }
      const std::string_view name = entry->d_name;
      if (name == "." || name == ".." || !filter(name)) continue;
      visit(name, entryKind(own, *entry));
    }
  }

  void opensToCome(const std::string& directory, std::size_t opens) override {
    folders_.opensToCome(directory, opens);
  }

  ReadResult readStart(const std::string& path, unsigned char* data, std::size_t capacity,
                       const FurtherReads& further) override {
    PosixCalls& calls = posixCalls();
    // A name holding a zero byte names no file: the system would read it cut short.
    if (path.find('\0') != std::string::npos) return {0, kPathNotFound, "open"};
    // O_NONBLOCK and O_NOCTTY: a fifo or a terminal named in a found file's place neither
    // waits for a writer nor becomes the controlling terminal.
    constexpr int kFileFlags = O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
    // The file's name alone is looked up, from its folder's handle; the folder's path follows
    // links, as an open of the whole path does. A path ending in '/' asks for the folder
    // itself, as the system reads it: "." from that folder's handle.
    const std::size_t nameAt = path.rfind('/') + 1;
    const FolderHandles::Request request(folders_);
    int fd;
    if (nameAt == 0) {
      fd = folders_.openAt(AT_FDCWD, path.c_str(), kFileFlags);
    } else {
      const std::string_view folder = std::string_view(path).substr(0, nameAt);
      const SharedHandle handle = folders_.open(folder, 0, false);
      folders_.openedFrom(folder);
      if (!handle) return {0, errorCodeFor(errno), "open"};
      const char* const name = nameAt == path.size() ? "." : path.c_str() + nameAt;
      fd = folders_.openAt(handle->fd, name, kFileFlags);
    }
    if (fd < 0) return {0, errorCodeFor(errno), "open"};
    // Only a regular file is read: a directory, fifo, socket or device is never a font, and
    // reading one may wait for ever or take what another program waits for.
    struct stat status;
    const int code = calls.statOpen(fd, &status) != 0 ? errorCodeFor(errno)
                     : S_ISREG(status.st_mode)         ? 0
                                                       : kAccessDenied;
    if (code != 0) {
      calls.closeFile(fd);
      return {0, code, "open"};
    }
    FileFacts facts;
    facts.known = true;
    facts.size = static_cast<std::uint64_t>(status.st_size);
    facts.modified = static_cast<std::int64_t>(status.st_mtim.tv_sec);
    facts.volume = static_cast<std::uint64_t>(status.st_dev);
    facts.file = static_cast<std::uint64_t>(status.st_ino);
    // Only the first bytes are read: without this hint the kernel's read-ahead would bring
    // several times as much from storage. A file system that ignores it reads as before.
    posix_fadvise(fd, 0, 0, POSIX_FADV_RANDOM);
    // Closed on every way out, a throw from the further reads included.
    struct ReadFile final : OpenFile {
      ReadFile(int descriptor, std::uint64_t fileSize) : fd(descriptor), bytes(fileSize) {}
      ~ReadFile() override {
        if (fd >= 0) posixCalls().closeFile(fd);
      }
      ReadResult readAt(std::uint64_t offset, unsigned char* buffer,
                        std::size_t capacity) override {
        return readFully(fd, buffer, capacity, true, offset);
      }
      std::uint64_t size() override { return bytes; }
      int fd;
      std::uint64_t bytes;
    } file(fd, facts.size);
    ReadResult result = readFully(fd, data, capacity, false, 0);
    if (result.error == 0) result.facts = facts;
    if (result.error == 0 && further) result = further(result, file);
    file.fd = -1;
    // Linux closes the descriptor even when close reports EINTR.
    if (calls.closeFile(fd) != 0 && errno != EINTR && result.error == 0) {
      return {result.count, errorCodeFor(errno), "close"};
    }
    return result;
  }

  int readPathList(const std::string& path, const ListBlockVisitor& take) override {
    PosixCalls& calls = posixCalls();
    const bool standardInput = path == "-";
    // Blocking: a list comes from a pipe or a fifo as often as from a file, and is waited for.
    const int fd = standardInput ? STDIN_FILENO
                                 : folders_.openAt(AT_FDCWD, path.c_str(),
                                                   O_RDONLY | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return errorCodeFor(errno);
    // Closed on every way out, memory running out and a throw from take included; standard
    // input is left open.
    struct ListFile {
      int fd;
      bool owned;
      ~ListFile() {
        if (owned) posixCalls().closeFile(fd);
      }
    } const file{fd, !standardInput};
    constexpr std::size_t kChunk = 64 * 1024;
    const std::unique_ptr<char[]> block(new char[kChunk]);
    for (;;) {
      // Each block handed on as it comes: from a pipe, what its writer has written so far.
      const ssize_t got = calls.readFile(fd, block.get(), kChunk);
      if (got > 0) {
        take(std::string_view(block.get(), static_cast<std::size_t>(got)));
        continue;
      }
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

 private:
  FileSystemTypes fileSystemTypes_;
  ListedFolders listed_;
  FolderHandles folders_{listed_};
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

std::string fileIdText(const FileFacts& facts) {
  return std::to_string(facts.volume) + ':' + std::to_string(facts.file);
}

std::chrono::nanoseconds threadProcessorTime() {
  struct timespec used{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &used);
  return std::chrono::seconds(used.tv_sec) + std::chrono::nanoseconds(used.tv_nsec);
}

std::vector<std::string> commandLineArguments(int argc, char** argv) {
  return std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc);
}

void allocateFromOneHeap() {
#if defined(__GLIBC__)
  mallopt(M_ARENA_MAX, 1);
#endif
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
