// Runs a built program the way a user's shell would, for the end-to-end tests: chosen
// arguments and working directory, standard input from /dev/null or a file, standard output to a pipe,
// a file, a full device or nowhere, and no controlling terminal (on Windows, no console)
// unless a pseudo-terminal is asked for; standard error collected unless another target is
// asked for. One implementation for POSIX (program_runner.cpp), one for Windows
// (program_runner_windows.cpp), which has no pseudo-terminal, other user, address space or open
// file limit, other standard error target or other pipe reader.
#ifndef TESTS_PROGRAM_RUNNER_H
#define TESTS_PROGRAM_RUNNER_H

#include <cstddef>
#include <string>
#include <vector>

namespace program_runner {

// Where the child's standard output goes.
enum class StdoutTarget {
  Pipe,     // collected into RunResult::stdoutBytes
  File,     // written to RunRequest::stdoutFile, then read back into RunResult::stdoutBytes
  DevFull,  // /dev/full (under Wine, Z:\dev\full): every write fails, the disk being full
  Closed,   // no standard output at all: every write fails
  Terminal,  // runInTerminal only: the pseudo-terminal, collected into RunResult::terminalBytes
};

// How the test reads a standard output pipe (StdoutTarget::Pipe).
enum class PipeReader {
  Prompt,           // as fast as the program writes
  SlowNonBlocking,  // its write end set O_NONBLOCK, as a parent such as node may leave it, and
                    // read 4 KiB a millisecond, so that the program meets a full pipe
  Gone,             // its read end closed before the program starts: a write raises SIGPIPE
};

// Where the child's standard error goes.
enum class StderrTarget {
  Pipe,        // collected into RunResult::stderrBytes
  Closed,      // no standard error at all
  DevFull,     // /dev/full: every write fails
  ReaderGone,  // a pipe whose read end is closed before the program starts
  Stdout,      // standard output's own open file (2>&1): with StdoutTarget::File both streams
               // land in RunResult::stdoutBytes, in the order they were written
};

struct RunRequest {
  std::string program;                 // path of the executable
  std::vector<std::string> arguments;  // argv[1] onwards
  std::string workingDirectory;        // empty: the caller's own
  bool unprivileged = false;           // when run as root, run the child as nobody (65534)
  std::size_t addressSpaceLimit = 0;   // bytes of address space the child may map; 0: no limit
  StdoutTarget stdoutTarget = StdoutTarget::Pipe;
  std::string stdoutFile;  // used with StdoutTarget::File; created or truncated
  PipeReader stdoutReader = PipeReader::Prompt;
  StderrTarget stderrTarget = StderrTarget::Pipe;
  std::size_t openFileLimit = 0;  // RLIMIT_NOFILE of the child; 0: the caller's
  std::string stdinFile;  // what standard input reads (runProgram only); empty: /dev/null (NUL)
};

struct RunResult {
  std::string stdoutBytes;
  std::string stderrBytes;    // what a StderrTarget::Pipe received
  std::string terminalBytes;  // what the pseudo-terminal received (runInTerminal only)
  int exitStatus = -1;        // the exit code, or 128 + the signal number when killed
};

// Runs the program in a new session without a controlling terminal (setsid), so that
// /dev/tty cannot be opened there, with descriptors 0 to 2 only and SIGPIPE at its default
// action. A child still running after 60 seconds is killed, so a hang shows as status 137
// instead of blocking the test run.
// Throws std::runtime_error naming the step and its reason when the program cannot be started
// (the working directory or the program out of the user's reach, for example). On Windows a
// child that ends without writing a byte on either stream is such a failed start too: both
// programs write their banner first, there on standard error.
RunResult runProgram(const RunRequest& request);

// Runs the program with a new pseudo-terminal in raw mode as its controlling terminal and
// standard input; standard output and standard error go to their targets as for runProgram
// (StdoutTarget::Closed leaves the terminal off standard output too), with the same time limit
// and the same exception for a failed start.
RunResult runInTerminal(const RunRequest& request);

}  // namespace program_runner

#endif  // TESTS_PROGRAM_RUNNER_H
