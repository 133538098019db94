// The run-time errors of fontscan: their codes, the three digits a report shows, and the two
// exceptions that carry them from where they happen to the one place that reports them. Below
// both the platform layer and the output channel, which throw them.
#ifndef FONTSCAN_ERROR_MODEL_H
#define FONTSCAN_ERROR_MODEL_H

#include <cstddef>
#include <new>
#include <stdexcept>
#include <string>
#include <string_view>

namespace fontscan {

// Which exceptions may leave a module, and who catches them:
// - RuntimeError: a failed operation (the platform, the output channel, the front end's own
//   run-time errors). It passes through every module unchanged; runProgram alone reports it,
//   and a report that itself cannot be written is dropped there.
// - HeapOverflow: memory running out where a program reports it at a place of its own; and
//   std::bad_alloc: memory running out anywhere else. Both pass through; runProgram and
//   runMain report them as run-time error 203. Caught on the way only where the run can go on
//   without what was being made (a handle or identity kept for later, threads and buffers for
//   reading or listing ahead, folders expected ahead), by the walk where it ends a mask's search
//   quietly, and to undo a half-made state before throwing on.
// - std::system_error from starting a thread: caught where threads start; the work goes on
//   serially.
// - Whatever a callback throws (a listing's check, filter or visitor, further reads, a search
//   event) passes through the module that called it, its resources released. No thread of the
//   library lets an exception out: a read or listing ahead that throws is made again at its
//   turn on the calling thread, where what it throws is that thread's.

// Run-time error codes reported by "Runtime error NNN at PLACE.". 2 to 6 are Windows's own
// error numbers; on POSIX the errno values noted map onto them.
enum ErrorCode : int {
  kFileNotFound = 2,      // ENOENT; on Windows also a file that opens as no disk file
  kPathNotFound = 3,      // ENOTDIR, ENAMETOOLONG, ELOOP; on Windows also invalid names
  kTooManyOpenFiles = 4,  // EMFILE, ENFILE
  kAccessDenied = 5,      // EACCES, EPERM, EISDIR; on Windows also sharing and lock violations
  kInvalidHandle = 6,     // EBADF
  kDiskReadError = 100,   // any other failure to open, read, close or list
  kDiskWriteError = 101,  // a write to standard output that fails or stores fewer bytes
  kHeapOverflow = 203,    // memory running out
};

// A run-time error code as the reports show it: its last three decimal digits, leading zeros
// included ("005"). Made without memory, so that a report of memory running out can use it.
struct ReportedCode {
  explicit ReportedCode(int code);
  std::string_view view() const { return std::string_view(digits, sizeof digits); }
  char digits[3];
};

// A failed input/output operation. Thrown where it happens, caught once by the program entry,
// which prints the report and exits with the code. A std::runtime_error, so that any caller of
// the library can catch it as one; what() is the report line, "Runtime error NNN at PLACE."
// (NNN the code's last three decimal digits).
class RuntimeError : public std::runtime_error {
 public:
  // operation is a text of the program's ("open", "write standard output"); subject, the path
  // it failed on, comes from outside and is shown as such ("" when there is none); askedPath
  // is that path as the system was asked for it, when it is shown otherwise.
  RuntimeError(int errorCode, std::string_view operation, std::string_view subject = {});
  RuntimeError(int errorCode, std::string_view operation, std::string_view subject,
               std::string_view askedPath);

  int code;
  std::string place;      // operation, a space and subject: "open /srv/fonts/a.pfb"
  std::size_t subjectAt;  // where subject starts in place (place.size() when there is none)
  std::string path;       // the path as asked for ("" when there is none)
};

// Memory running out where a program reports it as a heap overflow of its own, at a fixed
// place. Holding nothing but a pointer to a constant text, it is thrown, caught and reported
// without needing memory.
class HeapOverflow : public std::bad_alloc {
 public:
  explicit HeapOverflow(const char* place) noexcept : place_(place) {}
  const char* what() const noexcept override { return "heap overflow"; }
  const char* place() const noexcept { return place_; }

 private:
  const char* place_;
};

}  // namespace fontscan

#endif  // FONTSCAN_ERROR_MODEL_H
