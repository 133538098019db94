// The system calls of the POSIX platform layer's file system, as plain function pointers:
// a test replaces one to make the system answer as it rarely does (an entry of unknown type, a
// short read, a listing that fails half-way, a file that turns out to be no regular file once
// open) and checks that nothing is lost or left open.
#ifndef FONTSCAN_POSIX_CALLS_H
#define FONTSCAN_POSIX_CALLS_H

#include <dirent.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>

namespace fontscan {

struct PosixCalls {
  DIR* (*openDirectory)(const char* path);
  struct dirent* (*readDirectory)(DIR* directory);
  int (*closeDirectory)(DIR* directory);
  int (*statAt)(int directoryFd, const char* name, struct stat* status, int flags);
  int (*openFile)(const char* path, int flags);
  int (*statFile)(int fd, struct stat* status);
  ssize_t (*readFile)(int fd, void* buffer, std::size_t count);
  int (*closeFile)(int fd);
};

// The calls in use: the system's own unless a test has put others in their place.
PosixCalls& posixCalls();

}  // namespace fontscan

#endif  // FONTSCAN_POSIX_CALLS_H
