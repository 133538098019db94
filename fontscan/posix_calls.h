// The system calls of the POSIX platform layer's file system, as plain function pointers:
// a test replaces one to make the system answer as it rarely does (an entry of unknown type, a
// short read, a listing that fails half-way, a file that turns out to be no regular file once
// open) and checks that nothing is lost or left open.
#ifndef FONTSCAN_POSIX_CALLS_H
#define FONTSCAN_POSIX_CALLS_H

#include <dirent.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>
#include <cstdint>

namespace fontscan {

// The listing of an open directory: read with getdents64 on Linux, through a DIR stream
// elsewhere.
struct DirectoryEntries;

struct PosixCalls {
  // A listing of an open directory's descriptor, which it then owns and closes; null, errno
  // set, when it cannot be had. On Linux it asks the system nothing more, where a DIR stream
  // would look at the directory again (on a share, a request).
  DirectoryEntries* (*openDirectory)(int fd);
  // The next entry, valid until the next call; null at the end, or with errno set when the
  // listing fails.
  struct dirent* (*readDirectory)(DirectoryEntries* directory);
  int (*closeDirectory)(DirectoryEntries* directory);
  int (*statAt)(int directoryFd, const char* name, struct stat* status, int flags);
  // The type, device, inode and size of an open file or directory, as the system holds them (no
  // request to the storage where it can), and on what file system a directory lies (fstatfs;
  // Linux only).
  int (*statOpen)(int fd, struct stat* status);
  long (*fileSystemTypeOf)(int fd);
  // The mount an open directory lies on, by an id the system never gives another mount while
  // it runs; 0 where it cannot tell (Linux before 6.8, other systems).
  std::uint64_t (*uniqueMountOf)(int fd);
  // Opens path, relative to directoryFd (AT_FDCWD: the current directory) unless absolute;
  // files and directories alike.
  int (*openAt)(int directoryFd, const char* path, int flags);
  ssize_t (*readFile)(int fd, void* buffer, std::size_t count);
  // A read from offset on, the file's position left as it is (pread).
  ssize_t (*readFileAt)(int fd, void* buffer, std::size_t count, off_t offset);
  int (*closeFile)(int fd);
  // The process's limit of open files (getrlimit of RLIMIT_NOFILE): the soft limit, which an
  // open past it fails at, and the hard one.
  int (*openFileLimit)(struct rlimit* limit);
};

// The calls in use: the system's own unless a test has put others in their place.
PosixCalls& posixCalls();

}  // namespace fontscan

#endif  // FONTSCAN_POSIX_CALLS_H
