// The process's streams and command line: the console, standard output and standard error
// as output channels, the arguments as UTF-8 text, and the help conventions of the platform.
#ifndef FONTSCAN_PROCESS_STREAMS_H
#define FONTSCAN_PROCESS_STREAMS_H

#include <string>
#include <string_view>
#include <vector>

namespace fontscan {

class OutputChannel;

// The program's arguments, argv[1] onwards, as UTF-8 text: on POSIX argv as it is; on Windows
// taken from the wide command line, so that any name can be given.
std::vector<std::string> commandLineArguments(int argc, char** argv);

// Has every thread of the process allocate from one heap. The threads that list folders and
// read files hand what they allocate to the report, which frees it; with a heap of its own
// per thread (glibc's arenas) each keeps what is freed to it, together several MiB over a
// large survey. On Windows the process has one heap already.
void allocateFromOneHeap();

// The console: on POSIX the terminal (/dev/tty, never on descriptors 0 to 2) when it opens
// for writing, on Windows the console's screen buffer (CONOUT$) when there is a console; else
// standard error. A failed write to it is dropped, with every later one. Opened at the first
// call; its buffer is static, so that reaching it never allocates.
OutputChannel& console();

// The process's standard output, with a static buffer like the console's; a failed write
// stops the run with run-time error 101, as does every write when it was closed at start-up.
OutputChannel& standardOutput();

// The process's standard error, where a wrong command line is reported; its failures are
// dropped as the console's are.
OutputChannel& standardError();

// The option that asks for help in this platform's own form, besides --help: "/?" on
// Windows; empty on POSIX, where "/?" is a path.
std::string_view platformHelpOption();

// Where the manual page of a program lies, as --help names it: "torvisk(1)" on POSIX,
// "torvisk.html" on Windows.
std::string manualPageReference(std::string_view program);

}  // namespace fontscan

#endif  // FONTSCAN_PROCESS_STREAMS_H
