#include "fontscan/front_end.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>

#include "fontscan/bounded_text.h"
#include "fontscan/json_lines.h"
#include "fontscan/read_ahead.h"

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

void printBanner(OutputChannel& console, std::string_view title) {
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

Progress::Progress(OutputChannel& console, bool shown, Clock::time_point start)
    : console_(console), shown_(shown), start_(start) {}

void Progress::gathered(std::size_t count) {
  if (shown_) show(count, 0, false);
}

void Progress::done(std::size_t count, std::size_t total) {
  if (shown_) show(count, total, true);
}

void Progress::show(std::size_t count, std::size_t total, bool ofTotal) {
  using namespace std::chrono_literals;
  const Clock::time_point at = now();
  if (at - start_ < 500ms || (everShown_ && at - lastShown_ < 100ms)) return;
  lastShown_ = at;
  everShown_ = true;
  std::string text = std::to_string(count);
  if (ofTotal) text += " of " + std::to_string(total);
  text += " files";
  console_.showStatus(text);
}

namespace {

// Writes "Runtime error NNN at PLACE." and a line end, its subject as outside text, without
// needing memory.
void writeReport(OutputChannel& channel, int code, std::string_view place,
                 std::size_t subjectAt) {
  channel.write("Runtime error ");
  channel.write(ReportedCode(code).view());
  channel.write(" at ");
  channel.write(place.substr(0, subjectAt));
  channel.writeName(place.substr(std::min(subjectAt, place.size())));
  channel.writeLine(".");
}

// Reports a run-time error on standard output, in the form of the run's output, and again on
// the console when that is a terminal and standard output is not; returns code, the exit
// status. The report is written even when standard output is what failed; then it is lost.
int reportRuntimeError(const Channels& channels, bool json, int code, std::string_view place,
                       std::size_t subjectAt) {
  try {
    if (json) {
      writeJsonRuntimeError(channels.out, code, place);
    } else {
      writeReport(channels.out, code, place, subjectAt);
    }
    channels.out.flush();
  } catch (const RuntimeError&) {
  } catch (const std::bad_alloc&) {  // a failed flush that found no memory for its report
  }
  if (channels.console.isTerminal() && !channels.out.isTerminal()) {
    writeReport(channels.console, code, place, subjectAt);
  }
  return code;
}

constexpr std::string_view kHeapOverflowPlace = "allocate memory";

// Writes the description and usage lines of the usage screen.
void writeUsage(OutputChannel& channel, const ProgramTexts& texts) {
  channel.writeLine(texts.description1);
  channel.writeLine(texts.description2);
  channel.writeLine("");
  channel.writeLine(texts.usage);
  channel.writeLine("Where: mask = a valid DOS wildcard filemask (e.g. *.PFB)");
}

// Writes --help's text: the description, the synopsis, one line per option and where the
// manual page is.
void writeHelp(OutputChannel& channel, const ProgramTexts& texts) {
  channel.writeLine(texts.description1);
  channel.writeLine(texts.description2);
  channel.writeLine("");
  channel.write("Usage: ");
  channel.write(texts.name);
  channel.writeLine(" [OPTION]... [--] MASK...");
  channel.writeLine("  -h, --help       show this text and exit");
  if (!platformHelpOption().empty()) {
    channel.write("  ");
    channel.write(platformHelpOption());
    channel.writeLine("               the same as --help");
  }
  channel.writeLine("  -V, --version    show the version and exit");
  channel.writeLine("  -r, --recursive  search each mask's folder and every folder below it");
  channel.writeLine(
      "  -j, --jobs=N      read and list up to N files and folders at once (1 to 256, default 16)");
  channel.writeLine("      --json       write one JSON object per file (JSON Lines)");
  channel.writeLine("      --utf8       write UTF-8 text with LF line ends, as a terminal shows it");
  channel.writeLine("      --           end the options: every argument after it is a mask");
  channel.write("See ");
  channel.write(manualPageReference(texts.name));
  channel.writeLine(".");
}

}  // namespace

void queueRunMasks(Run& run, FoundFileQueue& queue) {
  MaskSearch search(run.fs, run.line.recursive);
  search.listingsInFlight = run.line.jobs;
  OutputChannel& console = run.console;
  // What the walk meets is decided here: the mask's own directory that cannot be listed stops
  // the run; one below it (-r) is passed over with a note, a record and the run's status.
  search.events.directory = [&run](const DirectoryOutcome& outcome) {
    if (outcome.kind == DirectoryOutcome::Kind::Listed) run.progress.gathered(outcome.queued);
    if (outcome.kind != DirectoryOutcome::Kind::Failed) return;
    if (outcome.maskDirectory) throw RuntimeError(outcome.code, "search", outcome.shown);
    run.console.write("cannot search ");
    run.console.writeName(outcome.shown);
    run.console.write(" (error ");
    run.console.write(ReportedCode(outcome.code).view());
    run.console.writeLine(")");
    run.console.flush();
    if (run.status == 0) run.status = outcome.code;
    if (run.line.json) {
      writeJsonSearchError(run.out, outcome.code, "search " + std::string(outcome.shown));
    }
  };
  search.events.maskSearched = [&run, &console, &queue](std::string_view mask,
                                                         std::size_t matches) {
    if (matches == 0 && console.isTerminal()) {
      console.write("no file matches ");
      console.writeName(mask);
      console.writeLine();
      console.flush();
    }
    run.progress.gathered(queue.records.size());
  };
  queueMasks(queue, search, run.line.masks);
}

void reportFiles(Run& run, const FoundFileQueue& queue, std::size_t count,
                 const std::function<std::size_t(std::size_t)>& fileAt, const FileReport& report) {
  ReadAhead reader(
      run.fs, count,
      [&](std::size_t at, std::string& path) {
        setOpenPath(queue, queue.records[fileAt(at)], path);
      },
      run.line.jobs);
  FontHeader header;
  for (std::size_t at = 0; at < count; ++at) {
    const FoundFile& file = queue.records[fileAt(at)];
    if (!run.line.json && report.beforeRead) report.beforeRead(file);
    const ReadResult result = reader.read(at, header.data.data());
    acceptHeader(header, result, result.error == 0 ? std::string() : shownPath(queue, file));
    if (run.line.json) {
      writeJsonFileRecord(run.out, run.fs.pathSyntax(), openPath(queue, file), header);
    } else {
      report.fromHeader(file, header);
    }
    run.out.endOfFile();
    run.progress.done(at + 1, count);
  }
}

namespace {

// The number a --jobs value gives, from 1 to kMostJobs; 0 when it is no such number.
std::size_t jobsValue(std::string_view text) {
  if (text.empty()) return 0;
  std::size_t value = 0;
  for (const char digit : text) {
    if (digit < '0' || digit > '9') return 0;
    value = value * 10 + static_cast<std::size_t>(digit - '0');
    if (value > kMostJobs) return 0;
  }
  return value;
}

}  // namespace

CommandLine parseCommandLine(const std::vector<std::string>& arguments,
                             std::string_view helpOption) {
  CommandLine line;
  bool optionsEnded = false;
  bool help = false;
  bool version = false;
  Request wrong = Request::Report;  // the first wrong option's request
  for (std::size_t at = 0; at < arguments.size(); ++at) {
    const std::string& argument = arguments[at];
    const std::string_view text = argument;
    const bool jobsWithValue = text.size() > 2 && text.substr(0, 2) == "-j";
    const bool jobsJoined = text.substr(0, 7) == "--jobs=";
    if (optionsEnded) {
      line.masks.push_back(argument);
    } else if (argument == "--") {
      optionsEnded = true;
    } else if (!helpOption.empty() && argument == helpOption) {
      help = true;
    } else if (argument.size() < 2 || argument.front() != '-') {
      line.masks.push_back(argument);
    } else if (argument == "--help" || argument == "-h") {
      help = true;
    } else if (argument == "--version" || argument == "-V") {
      version = true;
    } else if (argument == "--utf8") {
      line.utf8 = true;
    } else if (argument == "-r" || argument == "--recursive") {
      line.recursive = true;
    } else if (argument == "--json") {
      line.json = true;
    } else if (argument == "-j" || argument == "--jobs" || jobsWithValue || jobsJoined) {
      std::string_view value;
      if (jobsWithValue) {
        value = text.substr(2);
      } else if (jobsJoined) {
        value = text.substr(7);
      } else if (at + 1 < arguments.size()) {
        value = arguments[++at];
      }
      line.jobs = jobsValue(value);
      if (line.jobs == 0 && wrong == Request::Report) {
        wrong = Request::InvalidJobs;
        line.invalidJobs = std::string(value);
      }
    } else if (wrong == Request::Report) {
      wrong = Request::UnknownOption;
      line.unknownOption = argument;
    }
  }
  if (wrong != Request::Report) {
    line.request = wrong;
  } else if (help) {
    line.request = Request::Help;
  } else if (version) {
    line.request = Request::Version;
  }
  if (line.request != Request::Report) line.masks.clear();
  return line;
}

std::string_view libraryVersion() { return FONTSCAN_VERSION; }

int runProgram(const ProgramTexts& texts, const std::vector<std::string>& arguments,
               FileSystem& fs, const Channels& channels, const ProgramBody& body) {
  const Progress::Clock::time_point start = Progress::Clock::now();
  OutputChannel& console = channels.console;
  OutputChannel& out = channels.out;
  bool json = false;
  int status;
  try {
    setBannerWidth(72);
    printBanner(console, texts.title);
    console.writeLine("");
    const CommandLine line = parseCommandLine(arguments, platformHelpOption());
    json = line.json;
    // --help and --version take the form --utf8 asks for; --json is for the report alone.
    if (line.utf8) out.setForm(OutputForm::Utf8Text);
    switch (line.request) {
      case Request::UnknownOption:
        writeUsage(console, texts);
        console.flush();
        channels.error.write("unknown option ");
        channels.error.writeName(line.unknownOption);
        channels.error.writeLine(" (a mask that begins with - goes after --)");
        channels.error.flush();
        return 1;
      case Request::InvalidJobs:
        writeUsage(console, texts);
        console.flush();
        channels.error.write("invalid value for --jobs: ");
        if (line.invalidJobs.empty()) {
          channels.error.write("(none)");
        } else {
          channels.error.writeName(line.invalidJobs);
        }
        channels.error.writeLine(" (a number from 1 to 256)");
        channels.error.flush();
        return 1;
      case Request::Help:
        console.flush();
        writeHelp(out, texts);
        out.flush();
        return 0;
      case Request::Version:
        console.flush();
        out.write(texts.name);
        out.write(" ");
        out.write(texts.version);
        out.write(" (fontscan ");
        out.write(libraryVersion());
        out.writeLine(")");
        out.flush();
        return 0;
      case Request::Report:
        break;
    }
    if (line.masks.empty()) {
      writeUsage(console, texts);
      console.flush();
      return 1;
    }
    console.flush();
    out.setForm(line.json ? OutputForm::Verbatim
                          : line.utf8 ? OutputForm::Utf8Text : OutputForm::AsTarget);
    Progress progress(console, out.isRegularFile() && console.isTerminal(), start);
    Run run{fs, out, console, line, progress};
    body(run);
    out.flush();
    status = run.status;
  } catch (const RuntimeError& error) {
    status = reportRuntimeError(channels, json, error.code, error.place, error.subjectAt);
  } catch (const HeapOverflow& error) {
    const std::string_view place = error.place();
    status = reportRuntimeError(channels, json, kHeapOverflow, place, place.size());
  } catch (const std::bad_alloc&) {
    // Memory ran out where no quieter way out is designed: a heap overflow, not a crash.
    status = reportRuntimeError(channels, json, kHeapOverflow, kHeapOverflowPlace,
                                kHeapOverflowPlace.size());
  }
  console.clearStatus();
  console.flush();
  return status;
}

namespace {

// More than the C++ run-time sets aside at start-up for throwing exceptions when memory has
// run out.
constexpr std::size_t kThrowReserve = 128 * 1024;

}  // namespace

int runMain(const ProgramTexts& texts, int argc, char** argv, const ProgramBody& body) {
  // The channels are static objects: reaching them needs no memory.
  const Channels channels{console(), standardOutput(), standardError()};
  // Throwing std::bad_alloc takes memory that the C++ run-time sets aside before main; with
  // memory so short that not even this block can be had now, that may have failed as well,
  // and the first failed allocation would abort the program. The run ends here instead.
  // (malloc, as the nothrow operator new itself throws and catches inside.)
  void* const probe = std::malloc(kThrowReserve);
  if (probe == nullptr) {
    return reportRuntimeError(channels, false, kHeapOverflow, kHeapOverflowPlace,
                              kHeapOverflowPlace.size());
  }
  std::free(probe);
  try {
    return runProgram(texts, commandLineArguments(argc, argv), systemFileSystem(), channels, body);
  } catch (const std::bad_alloc&) {
    return reportRuntimeError(channels, false, kHeapOverflow, kHeapOverflowPlace,
                              kHeapOverflowPlace.size());
  }
}

}  // namespace fontscan
