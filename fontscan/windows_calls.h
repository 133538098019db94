// The system calls of the Windows platform layer's file system that a test replaces, as plain
// function pointers: to make the system answer as it rarely does (a share or a mapped drive
// that no longer answers).
#ifndef FONTSCAN_WINDOWS_CALLS_H
#define FONTSCAN_WINDOWS_CALLS_H

#include <windows.h>

namespace fontscan {

struct WindowsCalls {
  // GetFileAttributesW: a path's attributes, or INVALID_FILE_ATTRIBUTES with the last error set.
  DWORD (WINAPI* fileAttributes)(LPCWSTR path);
};

// The calls in use: the system's own unless a test has put others in their place.
WindowsCalls& windowsCalls();

}  // namespace fontscan

#endif  // FONTSCAN_WINDOWS_CALLS_H
