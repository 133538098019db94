#include "fontscan/front_end.h"

#include <algorithm>
#include <cstdlib>
#include <new>
#include <utility>

#include "fontscan/bounded_text.h"

namespace fontscan {

namespace {

using BannerTemplate = BoundedString<80>;

constexpr char kTopLeft = '\xDA';
constexpr char kTopRight = '\xBF';
constexpr char kBottomLeft = '\xC0';
constexpr char kBottomRight = '\xD9';
constexpr char kHorizontal = '\xC4';
constexpr char kTeeDown = '\xC2';
constexpr char kTeeUp = '\xC1';
constexpr std::string_view kSidePiece = "\xB3\xFE\xB3";

int bannerWidth = 72;

// The top template: corner, line, tee, 73 lines, tee, line, corner (79 bytes).
constexpr BannerTemplate makeTopTemplate() {
  char bytes[79] = {};
  bytes[0] = kTopLeft;
  bytes[2] = kTeeDown;
  for (int i = 3; i < 76; ++i) bytes[i] = kHorizontal;
  bytes[1] = bytes[77] = kHorizontal;
  bytes[76] = kTeeDown;
  bytes[78] = kTopRight;
  return BannerTemplate(std::string_view(bytes, sizeof bytes));
}

// Both templates are built at compile time: nothing runs before main, where memory running
// out could not be reported.
constexpr BannerTemplate kTopTemplate = makeTopTemplate();

// The bottom template: the top one with its corners and tees turned upside down.
constexpr BannerTemplate makeBottomTemplate() {
  char bytes[79] = {};
  const std::string_view top = kTopTemplate.view();
  for (std::size_t i = 0; i < top.size(); ++i) bytes[i] = top[i];
  bytes[0] = kBottomLeft;
  bytes[2] = kTeeUp;
  bytes[76] = kTeeUp;
  bytes[78] = kBottomRight;
  return BannerTemplate(std::string_view(bytes, sizeof bytes));
}

constexpr BannerTemplate kBottomTemplate = makeBottomTemplate();

// A frame line W bytes wide cut from a template: its first three bytes, W - 6 bytes from its
// fourth on, and its last three bytes.
std::string frameLine(const BannerTemplate& frame, std::size_t width) {
  const std::string_view bytes = frame.view();
  std::string line(bytes.substr(0, 3));
  line += bytes.substr(3, width > 6 ? width - 6 : 0);
  line += bytes.substr(bytes.size() - 3);
  return line;
}

}  // namespace

void setBannerWidth(int width) { bannerWidth = width; }

void printBanner(Output& console, std::string_view title) {
  std::string middle(kSidePiece);
  middle += ' ';
  middle += title;
  middle += ' ';
  middle += kNotice;
  do {
    middle += ' ';
  } while (static_cast<int>(middle.size()) < bannerWidth - 2);
  middle += kSidePiece;
  console.writeLine(frameLine(kTopTemplate, middle.size()));
  console.writeLine(middle);
  console.writeLine(frameLine(kBottomTemplate, middle.size()));
}

std::string withDefaultExtension(std::string_view mask) {
  std::string result(mask);
  if (result.find('.') == std::string::npos) result += ".pfb";
  return result;
}

std::string expandMask(FileSystem& fs, std::string_view mask) {
  const PathSyntax& paths = fs.pathSyntax();
  std::string full = paths.fullPath(
      mask, [&fs](std::string_view drive) { return fs.currentDirectory(drive); });
  if (full.empty()) return full;
  if (paths.isRoot(full)) return full + "*.*";
  if (full.back() == paths.separator) full.pop_back();
  // Every leading part of an existing directory is a directory too, so one look at the whole
  // path tells whether the mask names a directory.
  if (fs.isDirectory(full)) return full + paths.separator + "*.*";
  return full;
}

void buildQueue(FoundFileQueue& queue, FileSystem& fs, std::string_view mask, bool append) {
  const std::string path = expandMask(fs, mask);
  if (!append) clearQueue(queue);
  if (path.empty()) return;
  const std::size_t firstNew = queue.records.size();
  const std::string_view directory =
      std::string_view(path).substr(0, path.rfind(fs.pathSyntax().separator) + 1);
  // Memory running out while the queue grows stops building quietly: the files queued so far
  // are still processed.
  try {
    fs.findFiles(path, [&](std::string_view name) {
      if (fs.largestFreeBlock() < kQueueReserve) return false;
      std::string fullName;
      fullName.reserve(directory.size() + name.size());
      fullName.append(directory).append(name);
      queue.records.push_back(FoundFile{std::move(fullName)});
      return true;
    });
  } catch (const std::bad_alloc&) {
    // With nothing queued, a quiet stop would read as a mask that matched nothing.
    if (queue.records.empty()) throw;
  }
  // The matches of a mask are queued in ascending byte order of name, whatever order the
  // directory keeps them in, so that output is the same on every file system.
  std::sort(queue.records.begin() + static_cast<std::ptrdiff_t>(firstNew), queue.records.end(),
            [&directory](const FoundFile& a, const FoundFile& b) {
              return std::string_view(a.fullName).substr(directory.size()) <
                     std::string_view(b.fullName).substr(directory.size());
            });
}

const std::string& queueFront(const FoundFileQueue& queue) {
  static const std::string noName;
  return queue.records.empty() ? noName : queue.records.front().fullName;
}

void queuePop(FoundFileQueue& queue) {
  if (!queue.records.empty()) queue.records.pop_front();
}

void clearQueue(FoundFileQueue& queue) {
  while (!queue.records.empty()) queuePop(queue);
}

namespace {

// More than the C++ run-time sets aside at start-up for throwing exceptions when memory has
// run out.
constexpr std::size_t kThrowReserve = 128 * 1024;

// The report for memory running out, written as it stands: making it must not need memory.
constexpr std::string_view kHeapOverflowReport = "Runtime error 203 at allocate memory.";

// Writes a run-time error's report line to standard output and returns code, the exit status.
// The report is written even when standard output is what failed; then it is lost.
int reportRuntimeError(Output& out, int code, std::string_view report) {
  try {
    out.writeLine(report);
    out.flush();
  } catch (const RuntimeError&) {
  } catch (const std::bad_alloc&) {  // a failed flush that found no memory for its report
  }
  return code;
}

// The line that --help adds to the usage lines.
constexpr std::string_view kOptionsLine =
    "Options: --help (this text), --version, -- (the arguments after it are masks)";

// Writes the description and usage lines, as the usage screen and --help show them.
void writeUsage(Output& channel, const ProgramTexts& texts) {
  channel.writeLine(texts.description1);
  channel.writeLine(texts.description2);
  channel.writeLine("");
  channel.writeLine(texts.usage);
  channel.writeLine("Where: mask = a valid DOS wildcard filemask (e.g. *.PFB)");
}

}  // namespace

CommandLine parseCommandLine(const std::vector<std::string>& arguments) {
  CommandLine line;
  bool optionsEnded = false;
  bool help = false;
  bool version = false;
  for (const std::string& argument : arguments) {
    if (!optionsEnded && argument == "--") {
      optionsEnded = true;
    } else if (!optionsEnded && argument == "--help") {
      help = true;
    } else if (!optionsEnded && argument == "--version") {
      version = true;
    } else {
      line.masks.push_back(argument);
    }
  }
  if (help || version) {
    line.request = help ? Request::Help : Request::Version;
    line.masks.clear();
  }
  return line;
}

std::string_view libraryVersion() { return FONTSCAN_VERSION; }

int runProgram(const ProgramTexts& texts, const std::vector<std::string>& arguments,
               FileSystem& fs, Output& console, Output& out, const ProgramBody& body) {
  try {
    setBannerWidth(72);
    printBanner(console, texts.title);
    console.writeLine("");
    const CommandLine line = parseCommandLine(arguments);
    if (line.request != Request::Report) {
      console.flush();
      if (line.request == Request::Help) {
        writeUsage(out, texts);
        out.writeLine(kOptionsLine);
      } else {
        out.write(texts.name);
        out.write(" ");
        out.write(texts.version);
        out.write(" (fontscan ");
        out.write(libraryVersion());
        out.writeLine(")");
      }
      out.flush();
      return 0;
    }
    if (line.masks.empty()) {
      writeUsage(console, texts);
      console.flush();
      return 1;
    }
    console.flush();
    body(fs, out, line.masks);
    out.flush();
    return 0;
  } catch (const RuntimeError& error) {
    return reportRuntimeError(out, error.code, error.what());
  } catch (const std::bad_alloc&) {
    // Memory ran out where no quieter way out is designed: a heap overflow, not a crash.
    return reportRuntimeError(out, kHeapOverflow, kHeapOverflowReport);
  }
}

int runMain(const ProgramTexts& texts, int argc, char** argv, const ProgramBody& body) {
  // Both channels are static objects: reaching them needs no memory.
  Output& out = standardOutput();
  // Throwing std::bad_alloc takes memory that the C++ run-time sets aside before main; with
  // memory so short that not even this block can be had now, that may have failed as well,
  // and the first failed allocation would abort the program. The run ends here instead.
  // (malloc, as the nothrow operator new itself throws and catches inside.)
  void* const probe = std::malloc(kThrowReserve);
  if (probe == nullptr) return reportRuntimeError(out, kHeapOverflow, kHeapOverflowReport);
  std::free(probe);
  try {
    return runProgram(texts, commandLineArguments(argc, argv), systemFileSystem(), console(), out,
                      body);
  } catch (const std::bad_alloc&) {
    return reportRuntimeError(out, kHeapOverflow, kHeapOverflowReport);
  }
}

}  // namespace fontscan
