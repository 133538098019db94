// The command-line front end shared by torvisk and glenva: the start-up sequence with its
// console and standard output channels, the title banner, default extension, mask expansion
// and the queue of found files.
#ifndef FONTSCAN_FRONT_END_H
#define FONTSCAN_FRONT_END_H

#include <cstddef>
#include <deque>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "fontscan/platform.h"

namespace fontscan {

// Below this many bytes of free memory the queue stops growing.
constexpr std::size_t kQueueReserve = 223;

// The texts a program shows at start-up, on its usage screen and for --version.
struct ProgramTexts {
  std::string_view title;
  std::string_view description1;
  std::string_view description2;
  std::string_view usage;
  std::string_view name;     // as the program is called: "torvisk"
  std::string_view version;  // the program's own: "1.0"
};

// What a command line asks for: a report on its masks, or the text of one of the two options.
enum class Request { Report, Help, Version };

struct CommandLine {
  Request request = Request::Report;
  std::vector<std::string> masks;
};

// The request of the arguments: --help, or else --version, when either stands before any "--";
// every other argument, and every one after the first "--", is a mask (even one that begins
// with '-'); that "--" itself is none.
CommandLine parseCommandLine(const std::vector<std::string>& arguments);

// The version of the fontscan library, such as "1.0.0".
std::string_view libraryVersion();

// One queued file: the directory of the expanded mask followed by the name the search found.
struct FoundFile {
  std::string fullName;
};

// First-in first-out list of found files; it owns its records.
struct FoundFileQueue {
  std::deque<FoundFile> records;
};

// The notice the banner shows after the title; the banner is laid out for 43 characters.
inline constexpr std::string_view kNotice = "Type 1 font header survey, fontscan edition";
static_assert(kNotice.size() == 43, "the banner is laid out for a 43-character notice");

// Sets the width that the next printBanner uses.
void setBannerWidth(int width);

// Writes the three banner lines for title to the console.
void printBanner(Output& console, std::string_view title);

// The mask with ".pfb" appended when it holds no dot anywhere.
std::string withDefaultExtension(std::string_view mask);

// The search path for a mask, after the file system's path rules: its full path; an existing
// directory D searched as D/*.* (D\*.* on Windows), a root R as R*.*. Empty, matching nothing,
// when the mask names no path: a relative mask where the current directory cannot be read, or
// a device path on Windows.
std::string expandMask(FileSystem& fs, std::string_view mask);

// Expands the mask and queues every regular file that matches it (hidden files included), in
// ascending byte order of name, behind the existing records when append is true, into an
// emptied queue otherwise. Memory running out ends the search quietly, the files found until
// then queued; with the queue still empty it throws std::bad_alloc, a heap overflow.
void buildQueue(FoundFileQueue& queue, FileSystem& fs, std::string_view mask, bool append);

// The full name of the first queued file, or empty text when the queue is empty; valid until
// the record is popped.
const std::string& queueFront(const FoundFileQueue& queue);

// Removes the first record, if any.
void queuePop(FoundFileQueue& queue);

// Pops until the queue is empty.
void clearQueue(FoundFileQueue& queue);

// What a program does with its masks once the start-up sequence has handed it standard output.
using ProgramBody = std::function<void(FileSystem& fs, Output& out,
                                       const std::vector<std::string>& masks)>;

// The start-up sequence: banner on the console; for --help the usage text and for --version
// the version line on standard output, status 0; the usage screen on the console and status 1
// without masks; otherwise the body on standard output and status 0, or a run-time error's
// code after its report.
int runProgram(const ProgramTexts& texts, const std::vector<std::string>& arguments,
               FileSystem& fs, Output& console, Output& out, const ProgramBody& body);

// runProgram on the real console, standard output and file system, for a program's main().
int runMain(const ProgramTexts& texts, int argc, char** argv, const ProgramBody& body);

}  // namespace fontscan

#endif  // FONTSCAN_FRONT_END_H
