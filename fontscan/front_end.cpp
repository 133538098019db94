#include "fontscan/front_end.h"

#include <cstdio>
#include <new>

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
BannerTemplate makeTopTemplate() {
  std::string bytes;
  bytes += kTopLeft;
  bytes += kHorizontal;
  bytes += kTeeDown;
  bytes.append(73, kHorizontal);
  bytes += kTeeDown;
  bytes += kHorizontal;
  bytes += kTopRight;
  return BannerTemplate(bytes);
}

// The bottom template: the top one with its corners and tees turned upside down.
BannerTemplate makeBottomTemplate() {
  std::string bytes(makeTopTemplate().view());
  bytes[0] = kBottomLeft;
  bytes[2] = kTeeUp;
  bytes[76] = kTeeUp;
  bytes[78] = kBottomRight;
  return BannerTemplate(bytes);
}

const BannerTemplate kTopTemplate = makeTopTemplate();
const BannerTemplate kBottomTemplate = makeBottomTemplate();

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

std::string expandPath(std::string_view path, std::string_view currentDirectory) {
  std::string joined;
  if (path.empty() || path.front() != '/') {
    joined = currentDirectory.empty() ? "/" : std::string(currentDirectory);
    joined += '/';
  }
  joined += path;

  std::vector<std::string_view> components;
  std::string_view rest = joined;
  while (!rest.empty()) {
    const std::size_t slash = rest.find('/');
    const std::string_view component = rest.substr(0, slash);
    rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash + 1);
    if (component.empty() || component == ".") continue;
    if (component == "..") {
      if (!components.empty()) components.pop_back();
      continue;
    }
    components.push_back(component);
  }

  std::string full;
  for (const std::string_view component : components) {
    full += '/';
    full += component;
  }
  if (full.empty() || (!path.empty() && path.back() == '/')) full += '/';
  return full;
}

std::string expandMask(FileSystem& fs, std::string_view mask) {
  std::string full = expandPath(mask, fs.currentDirectory());
  if (full == "/") return "/*.*";
  if (full.back() == '/') full.pop_back();
  // Every leading part of an existing directory is a directory too, so one look at the whole
  // path tells whether the mask names a directory.
  if (fs.isDirectory(full)) return full + "/*.*";
  return full;
}

void buildQueue(FoundFileQueue& queue, FileSystem& fs, std::string_view mask, bool append) {
  const std::string path = expandMask(fs, mask);
  if (!append) clearQueue(queue);
  // Memory running out while the directory is searched or the queue grows stops building
  // quietly: the files queued so far are still processed.
  try {
    const std::string directory = path.substr(0, path.rfind('/') + 1);
    for (const std::string& name : fs.findFiles(path)) {
      if (fs.largestFreeBlock() < kQueueReserve) return;
      queue.records.push_back(FoundFile{directory + name});
    }
  } catch (const std::bad_alloc&) {
  }
}

std::string_view queueFront(const FoundFileQueue& queue) {
  return queue.records.empty() ? std::string_view() : queue.records.front().fullName;
}

void queuePop(FoundFileQueue& queue) {
  if (!queue.records.empty()) queue.records.pop_front();
}

void clearQueue(FoundFileQueue& queue) {
  while (!queue.records.empty()) queuePop(queue);
}

namespace {

// Writes the run-time error report to standard output and returns the error's code, the exit
// status. The report is written even when standard output is what failed; then it is lost.
int reportRuntimeError(Output& out, const RuntimeError& error) {
  char code[8];
  std::snprintf(code, sizeof code, "%03d", error.code % 1000);
  try {
    out.writeLine(std::string("Runtime error ") + code + " at " + error.place + ".");
    out.flush();
  } catch (const RuntimeError&) {
  } catch (const std::bad_alloc&) {
  }
  return error.code;
}

}  // namespace

int runProgram(const ProgramTexts& texts, const std::vector<std::string>& masks, FileSystem& fs,
               Output& console, Output& out, const ProgramBody& body) {
  try {
    setBannerWidth(72);
    printBanner(console, texts.title);
    console.writeLine("");
    if (masks.empty()) {
      console.writeLine(texts.description1);
      console.writeLine(texts.description2);
      console.writeLine("");
      console.writeLine(texts.usage);
      console.writeLine("Where: mask = a valid DOS wildcard filemask (e.g. *.PFB)");
      console.flush();
      return 1;
    }
    console.flush();
    body(fs, out, masks);
    out.flush();
    return 0;
  } catch (const RuntimeError& error) {
    return reportRuntimeError(out, error);
  } catch (const std::bad_alloc&) {
    // Memory ran out where no quieter way out is designed: a heap overflow, not a crash.
    return reportRuntimeError(out, RuntimeError{kHeapOverflow, "allocate memory"});
  }
}

int runMain(const ProgramTexts& texts, int argc, char** argv, const ProgramBody& body) {
  const std::vector<std::string> masks(argv + (argc > 0 ? 1 : 0), argv + argc);
  const std::unique_ptr<Output> console = openConsole();
  const std::unique_ptr<Output> out = openStandardOutput();
  return runProgram(texts, masks, systemFileSystem(), *console, *out, body);
}

}  // namespace fontscan
