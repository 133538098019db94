#include "fontscan/front_end.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <exception>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <utility>

#include "fontscan/bounded_text.h"
#include "fontscan/companion_files.h"
#include "fontscan/found_file_stream.h"
#include "fontscan/json_lines.h"
#include "fontscan/read_ahead.h"
#include "fontscan/shared_requests.h"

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

void Progress::gathered(std::size_t folders, std::size_t files) {
  if (due()) show(std::to_string(folders) + " folders listed, " + std::to_string(files) + " files found");
}

void Progress::reported(std::size_t folders, std::size_t files) {
  if (due()) {
    show(std::to_string(folders) + " folders listed, " + std::to_string(files) + " files reported");
  }
}

void Progress::done(std::size_t count, std::size_t total) {
  if (due()) show(std::to_string(count) + " of " + std::to_string(total) + " files");
}

bool Progress::due() {
  using namespace std::chrono_literals;
  if (!shown_) return false;
  const Clock::time_point at = now();
  if (at - start_ < 500ms || (everShown_ && at - lastShown_ < 100ms)) return false;
  lastShown_ = at;
  everShown_ = true;
  return true;
}

void Progress::show(const std::string& text) { console_.showStatus(text); }

namespace {

// The report of a failure that names no file.
RunError reportOf(int code, std::string_view place) { return {code, place, place.size(), {}}; }

// Reports a run-time error on standard output, by the run's printer when there is one, else
// as a JSON record when json is set, else as text, and again on the console when that is a
// terminal and standard output is not; returns the code, the exit status. The report is written
// even when standard output is what failed; then it is lost.
int reportRuntimeError(const Channels& channels, ReportPrinter* printer, bool json,
                       const RunError& error) {
  try {
    if (printer != nullptr) {
      printer->runtimeError(error);
    } else if (json) {
      writeRuntimeErrorRecord(channels.out, error);
    } else {
      writeRuntimeErrorText(channels.out, error);
    }
    channels.out.flush();
  } catch (const RuntimeError&) {
  } catch (const std::bad_alloc&) {  // a failed flush that found no memory for its report
  }
  if (channels.console.isTerminal() && !channels.out.isTerminal()) {
    writeRuntimeErrorLine(channels.console, error);
  }
  return error.code;
}

constexpr std::string_view kHeapOverflowPlace = "allocate memory";

// True when an argument "--json" stands before any "--": the form of a report of memory
// running out before the options are read, found without needing memory.
template <typename Argument>
bool asksForJson(const Argument* first, const Argument* last) {
  for (; first != last; ++first) {
    const std::string_view argument(*first);
    if (argument == "--") return false;
    if (argument == "--json") return true;
  }
  return false;
}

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
  channel.writeLine("  -r, --recursive  search each mask's folder and every folder below it; files");
  channel.writeLine("                   are read as the walk finds them (glenva --json: after it)");
  channel.writeLine("  -j, --jobs=N     read and list up to N files and folders at once (1 to 256,");
  channel.writeLine("                   default 16)");
  channel.writeLine("      --json       write one JSON object per file (JSON Lines)");
  channel.writeLine("      --companions");
  channel.writeLine("                   with --json, read each .pfm and .afm beside a file for the");
  channel.writeLine("                   names they give it");
  channel.writeLine("      --utf8       write UTF-8 text with LF line ends, as a terminal shows it");
  channel.writeLine("      --files-from FILE");
  channel.writeLine("                   also report each file FILE names, one path a line, taken");
  channel.writeLine("                   as written: no wildcards, no folder searched (- is");
  channel.writeLine("                   standard input, read as it comes)");
  channel.writeLine("  -0, --null       paths in the --files-from list end in NUL bytes, not lines");
  channel.writeLine("      --exclude NAME");
  channel.writeLine("                   leave out every file and folder named NAME (* and ?)");
  channel.writeLine("      --max-depth N");
  channel.writeLine("                   with -r, search N levels deep (1: the mask's folder alone)");
  channel.writeLine("      --one-file-system");
  channel.writeLine("                   with -r, enter no folder on another file system");
  channel.writeLine("  -L, --follow     with -r, follow links to folders");
  channel.writeLine("      --fonts-only report no file that is not a font");
  channel.writeLine("      --no-banner  write no title banner and no progress line");
  channel.writeLine("      --           end the options: every argument after it is a mask");
  channel.write("See ");
  channel.write(manualPageReference(texts.name));
  channel.writeLine(".");
}

// Writes the line that says what is wrong with the options of a command line the start-up
// sequence refuses.
void writeRefusal(OutputChannel& error, const CommandLine& line) {
  switch (line.request) {
    case Request::UnknownOption:
      error.write("unknown option ");
      error.writeName(line.unknownOption);
      error.writeLine(" (a mask that begins with - goes after --)");
      return;
    case Request::InvalidValue:
      error.write("invalid value for ");
      error.write(line.invalidOption);
      error.write(": ");
      if (line.invalidValue.empty()) {
        error.write("(none)");
      } else {
        error.writeName(line.invalidValue);
      }
      error.write(" (a number from 1 to ");
      error.write(std::to_string(line.invalidOption == "--jobs" ? kMostJobs : kMostDepth));
      error.writeLine(")");
      return;
    default:
      error.writeLine(line.misuse);
      return;
  }
}

}  // namespace

namespace {

// What a directory the walk met means, its note written to the console: the code of a folder
// passed over, or 0 for one listed or not entered. Without -r the mask's own directory that
// cannot be listed stops the run. A survey (-r) passes over every directory it cannot list
// with a note, a record and the run's status, and the mask's own directory also when it does
// not exist, so that a mistyped or locked folder among several masks neither ends the survey
// nor goes unmentioned; one below it that went away during the walk is passed over silently.
// A loop is not entered, with a note alone: the tree is searched whole all the same.
// Too many open files, met by a listing with no other in flight, stops a survey too: the
// whole run has met it, not that directory.
int folderPassedOver(const DirectoryOutcome& outcome, bool recursive, OutputChannel& console) {
  int code = outcome.listing.code;
  switch (outcome.listing.kind) {
    case ListingOutcome::Listed:
      return 0;
    case ListingOutcome::NotEntered:  // a loop
      console.write("cannot search ");
      console.writeName(outcome.shown);
      console.writeLine(" (loop)");
      console.flush();
      return 0;
    case ListingOutcome::Missing:
      if (!(recursive && outcome.maskDirectory)) return 0;
      code = kPathNotFound;
      break;
    case ListingOutcome::Failed:
      if (!recursive || code == kTooManyOpenFiles) {
        throw RuntimeError(code, "search", outcome.shown, outcome.path);
      }
      break;
  }
  console.write("cannot search ");
  console.writeName(outcome.shown);
  console.write(" (error ");
  console.write(ReportedCode(code).view());
  console.writeLine(")");
  console.flush();
  return code;
}

// Writes "no file matches MASK" on the console.
void writeNoMatch(OutputChannel& console, std::string_view mask) {
  console.write("no file matches ");
  console.writeName(mask);
  console.writeLine();
  console.flush();
}

// Queues the paths of the run's list (--files-from) as they come (queuePathList), calling
// blockQueued after each block that queued any; throws RuntimeError at "read LIST" when the
// list cannot be read to its end.
void queueRunList(FileSystem& fs, const CommandLine& line, FoundFileQueue& queue,
                  const std::function<void()>& blockQueued = {}) {
  const int code = queuePathList(queue, fs, *line.filesFrom, line.nullSeparated, blockQueued);
  if (code != 0) throw RuntimeError(code, "read", *line.filesFrom);
}

}  // namespace

void queueRunMasks(Run& run, FoundFileQueue& queue) {
  MaskSearch search(run.fs, run.line.recursive);
  search.listingsInFlight = run.line.jobs;
  search.rules = run.line.walk;
  std::size_t foldersListed = 0;
  search.events.directory = [&run, &foldersListed](const DirectoryOutcome& outcome) {
    if (outcome.listing.kind == ListingOutcome::Listed) {
      run.progress.gathered(++foldersListed, outcome.queued);
      return;
    }
    const int code = folderPassedOver(outcome, run.line.recursive, run.console);
    if (code == 0) return;
    if (run.status == 0) run.status = code;
    ++run.counts.foldersPassedOver;
    if (run.printer != nullptr) run.printer->folderPassedOver(code, outcome.path);
  };
  search.events.maskSearched = [&run, &queue, &foldersListed](std::string_view mask,
                                                               std::size_t matches) {
    if (matches == 0 && run.console.isTerminal()) writeNoMatch(run.console, mask);
    run.progress.gathered(foldersListed, queue.records.size());
  };
  queueMasks(queue, search, run.line.masks);
  if (run.line.filesFrom) {
    queueRunList(run.fs, run.line, queue);
    run.progress.gathered(foldersListed, queue.records.size());
  }
}

namespace {

// True when a file that could not be read is passed over, reported in its place, rather than
// stopping the run: in a survey (-r) or when a list names it, unless the run has run out of
// open files, a condition of the whole run.
bool passesOver(const Run& run, const FoundFileQueue& queue, const FoundFile& file,
                const ReadResult& result) {
  return result.error != 0 && result.error != kTooManyOpenFiles &&
         (run.line.recursive || queue.directories[file.directory].fromPathList);
}

// What a JSON record says of the companions of file: their names and, with --companions, what
// each PFM and AFM among them gives, its first bytes read into data (made kCompanionCapacity
// bytes long at the first read) beside the reads ahead of reader. A companion that cannot be
// read adds nothing.
CompanionReport companionReport(Run& run, const FoundFileQueue& queue, std::size_t record,
                                ReadAhead& reader, std::vector<unsigned char>& data) {
  const FoundFile& file = queue.records[record];
  CompanionReport report;
  report.names = companionNames(queue, record);
  if (!run.line.companions || report.names.empty()) return report;
  const PathSyntax& paths = run.fs.pathSyntax();
  std::string path;
  setOpenPath(run.fs, queue, file, path);
  const std::string folder(path, 0, path.size() - paths.fileNamePart(path).size());
  for (const std::string_view name : report.names) {
    const bool pfm = isPfmName(paths, name);
    if (!pfm && !isAfmName(paths, name)) continue;
    if (data.empty()) data.resize(kCompanionCapacity);
    const ReadResult result =
        reader.readBeside(folder + std::string(name), data.data(), data.size());
    if (result.error != 0) continue;
    const std::string_view bytes(reinterpret_cast<const char*>(data.data()),
                                 std::min(result.count, data.size()));
    if (pfm) {
      const PfmNames names = readPfmNames(bytes);
      if (report.windowsName.empty()) report.windowsName = names.windowsName;
      if (!names.postScriptName.empty()) {
        report.postScriptNames.push_back({name, std::string(names.postScriptName)});
      }
    } else if (const std::string_view fontName = readAfmFontName(bytes); !fontName.empty()) {
      report.postScriptNames.push_back({name, std::string(fontName)});
    }
  }
  return report;
}

// The kind of record a file read makes.
FileRecordKind fileRecordKind(const FontRecord& record) {
  switch (recordKind(record)) {
    case RecordKind::NotAFont: return FileRecordKind::NotAFont;
    case RecordKind::NoFontInfo: return FileRecordKind::NoFontInfo;
    case RecordKind::Font: break;
  }
  return FileRecordKind::Font;
}

// Reads the files of a run one by one and tells the run's printer of each; one data area
// serves every file.
class FileReporter {
 public:
  FileReporter(Run& run, ReadAhead& reader)
      : run_(run), reader_(reader), companions_([this] {
          return companionReport(run_, *queue_, record_, reader_, companionData_);
        }) {}

  // Reports queue.records[record], the file at of the reader; returns the code of the file
  // when it was passed over, else 0.
  int report(const FoundFileQueue& queue, std::size_t record, std::size_t at);

 private:
  Run& run_;
  ReadAhead& reader_;
  FontHeader header_;
  std::vector<unsigned char> companionData_;
  const FoundFileQueue* queue_ = nullptr;  // of the file being reported
  std::size_t record_ = 0;
  const std::function<CompanionReport()> companions_;
};

int FileReporter::report(const FoundFileQueue& queue, std::size_t record, std::size_t at) {
  ReportPrinter& printer = *run_.printer;
  queue_ = &queue;
  record_ = record;
  const FoundFile& file = queue.records[record];
  const ReportedFile reported{run_.fs, queue, file, companions_};
  // With --fonts-only, a file's report begins once it is read and kept.
  const bool beginsBeforeRead = !run_.line.fontsOnly;
  if (beginsBeforeRead) printer.aboutToRead(reported);
  const FontRead read = reader_.read(at, header_.data.data());
  const ReadResult& failure = read.result;
  int passedOverCode = 0;
  if (failure.error != 0) {
    if (!beginsBeforeRead) printer.aboutToRead(reported);
    // A failed read stops the run with its run-time error, or is passed over in its place.
    if (!passesOver(run_, queue, file, failure)) {
      throw RuntimeError(failure.error, failure.operation, shownPath(run_.fs, queue, file),
                         recordPath(queue, file));
    }
    passedOverCode = failure.error;
    countFileRecord(run_.counts, FileRecordKind::PassedOver);
    printer.passedOver(reported, failure);
  } else {
    acceptHeader(header_, read, {}, {});
    const FontRecord font = readRecord(header_, printer.reading());
    const FileRecordKind kind = fileRecordKind(font);
    countFileRecord(run_.counts, kind);
    // Left out by --fonts-only, a file that is no font still counts.
    if (!(run_.line.fontsOnly && font.signature == HeaderKind::None)) {
      if (!beginsBeforeRead) printer.aboutToRead(reported);
      printer.read(reported, font, failure.facts);
    }
  }
  run_.out.endOfFile();
  return passedOverCode;
}

}  // namespace

void reportFiles(Run& run, const FoundFileQueue& queue, const std::vector<std::uint32_t>& order) {
  // The reads ahead, a file read again at its turn and the reads beside a file share the run's
  // requests in flight and its open files.
  const auto fs = std::make_shared<SharedRequests>(run.fs, run.line.jobs);
  ReadAhead reader(
      *fs, order.size(),
      [&](std::size_t at, std::string& path) {
        setOpenPath(run.fs, queue, queue.records[order[at]], path);
      },
      run.line.jobs);
  reader.longWait = [&run] { run.out.flushLines(); };
  FileReporter reporter(run, reader);
  try {
    for (std::size_t at = 0; at < order.size(); ++at) {
      const int code = reporter.report(queue, order[at], at);
      if (run.status == 0) run.status = code;
      run.progress.done(at + 1, order.size());
    }
  } catch (...) {
    // A stopped run ends at once, without waiting for reads in flight (one may hang on a
    // share that no longer answers).
    reader.abandon(fs);
    throw;
  }
}

std::unique_ptr<ReportPrinter> runPrinter(const CommandLine& line, OutputChannel& out,
                                          const PathSyntax& paths, const ProgramReport& program) {
  if (line.json) return jsonLinesPrinter(out);
  if (line.recursive && program.surveyTextPrinter) return program.surveyTextPrinter(out, paths);
  return program.textPrinter(out, paths);
}

namespace {

// The files queue holds, as a step in a queue of their own, which the report frees once they
// are reported; queue keeps its folders, its names start afresh.
WalkStep filesTaken(FoundFileQueue& queue) {
  auto files = std::make_shared<FoundFileQueue>(takeRecords(queue));
  queue.names = NameStore();
  WalkStep step;
  step.count = files->records.size();
  step.bytes = heldBytes(*files);
  step.queue = std::move(files);
  return step;
}

// The walk of a run reported while it goes on, on a thread of its own: hands the run's files
// to stream, each folder's once its listing has ended whole, the folders it passes over at
// their places, then the files of the run's list; writes the notes of what it meets to the
// console as it meets them, unless the report has stopped. Without -r the report takes
// nothing before every mask is searched. Whatever stops the walk ends the stream.
void walkInto(FileSystem& fs, const CommandLine& line, OutputChannel& console,
              FoundFileStream& stream) {
  const bool consoleIsTerminal = console.isTerminal();
  try {
    auto queue = std::make_shared<FoundFileQueue>();
    MaskSearch search(fs, line.recursive);
    search.listingsInFlight = line.jobs;
    search.rules = line.walk;
    // Without -r the steps wait for the last mask, all in one queue that no later mask
    // changes, so that its files are handed on as they were found, never copied.
    std::vector<WalkStep> masksSteps;
    if (line.recursive) stream.open();
    std::size_t handed = 0;  // the records of queue handed on so far
    std::size_t handedOfMask = 0;  // the files of the mask being searched handed on so far
    const auto hand = [&](WalkStep step) {
      if (line.recursive) {
        stream.put(std::move(step));
      } else {
        masksSteps.push_back(std::move(step));
      }
    };
    const auto handOn = [&] {
      if (queue->records.size() == handed) return;
      WalkStep step;
      step.first = handed;
      step.count = queue->records.size() - handed;
      handedOfMask += step.count;
      if (line.recursive) {
        // A walk below the masks keeps no listing for a later mask.
        step = filesTaken(*queue);
      } else {
        handed = queue->records.size();
      }
      hand(std::move(step));
    };
    const auto note = [&](WalkStep::Kind kind, int code, std::string_view text) {
      WalkStep step;
      step.kind = kind;
      step.code = code;
      step.text = text;
      step.bytes = sizeof(WalkStep) + text.size();
      hand(std::move(step));
    };
    search.events.directory = [&](const DirectoryOutcome& outcome) {
      handOn();
      if (outcome.listing.kind == ListingOutcome::Listed) {
        stream.folderListed(outcome.listedOnThreads);
        return;
      }
      int code;
      {
        const std::lock_guard<std::mutex> lock(stream.consoleLock);
        if (stream.stopped()) throw WalkStopped();
        code = folderPassedOver(outcome, line.recursive, console);
      }
      if (code != 0) note(WalkStep::Kind::FolderPassedOver, code, outcome.path);
    };
    search.events.maskSearched = [&](std::string_view mask, std::size_t) {
      handOn();
      if (handedOfMask == 0 && consoleIsTerminal) {
        note(WalkStep::Kind::MaskMatchedNothing, 0, mask);
      }
      handedOfMask = 0;
    };
    queueMasks(*queue, search, line.masks);
    for (WalkStep& step : masksSteps) {
      if (step.kind == WalkStep::Kind::Files) step.queue = queue;
      stream.put(std::move(step));
    }
    stream.open();
    if (line.filesFrom) {
      // The list's files handed on block by block, as the list comes.
      stream.readingList();
      FoundFileQueue listed;
      queueRunList(fs, line, listed, [&] { stream.put(filesTaken(listed)); });
    }
    stream.end(nullptr);
  } catch (const WalkStopped&) {
    stream.end(nullptr);
  } catch (...) {
    stream.end(std::current_exception());
  }
}

// A step taken from the walk and not yet reported, and the number over the run of its first
// file.
struct TakenStep {
  WalkStep step;
  std::size_t firstFile;
};

// The taken step that holds the file numbered at over the run.
const TakenStep& stepHolding(const std::deque<TakenStep>& taken, std::size_t at) {
  // The last step whose first file is at or before at: the files' own (the others hold none).
  const auto after = std::upper_bound(
      taken.begin(), taken.end(), at,
      [](std::size_t file, const TakenStep& step) { return file < step.firstFile; });
  return *(after - 1);
}

// The files of a run read and told to its printer while the walk goes on (walkInto), each in
// the walk's order as soon as it and every one before it are read, the folders passed over
// and the masks that matched nothing at their places; reportsAsRead: the printer writes each
// file as it is told (else it keeps them for the end, and the progress says files found). The
// status is the code of the first folder passed over in the walk's order, else of the first
// file passed over in the report's (ReportPrinter::firstPassedOver). When the report has waited kLongWait for the walk while
// it lists on threads, or for a read ahead, it writes out the whole lines it holds.
void reportWhileWalking(Run& run, bool reportsAsRead) {
  auto stream = std::make_shared<FoundFileStream>();
  // The walk's listings and the report's reads share the run's requests in flight and its
  // open files.
  const auto fs = std::make_shared<SharedRequests>(run.fs, run.line.jobs);
  std::thread walker;
  try {
    walker = std::thread([stream, fs, line = run.line, &console = run.console] {
      walkInto(*fs, line, console, *stream);
    });
  } catch (const std::system_error&) {
    // Without a thread to spare, the walk goes first, whole.
    stream = std::make_shared<FoundFileStream>(SIZE_MAX);
    walkInto(*fs, run.line, run.console, *stream);
  }
  // A stopped run ends at once: the walk, told to stop, ends on its own, as the reads in
  // flight do (one may hang on a share that no longer answers).
  struct LeftToEnd {
    std::thread& walker;
    FoundFileStream& stream;
    ~LeftToEnd() {
      if (!walker.joinable()) return;
      stream.stop();
      walker.detach();
    }
  } const leftToEnd{walker, *stream};
  std::deque<TakenStep> taken;
  std::size_t known = 0;  // the files taken so far
  ReadAhead reader(
      *fs, 0,
      [&run, &taken](std::size_t at, std::string& path) {
        const TakenStep& holding = stepHolding(taken, at);
        const FoundFileQueue& files = *holding.step.queue;
        setOpenPath(run.fs, files, files.records[holding.step.first + at - holding.firstFile],
                    path);
      },
      run.line.jobs);
  reader.longWait = [&run] { run.out.flushLines(); };
  FileReporter reporter(run, reader);
  int folderCode = 0;
  int fileCode = 0;
  std::size_t at = 0;  // the next file to report
  std::size_t knownToReader = 0;
  try {
    for (;;) {
      for (WalkStep step; stream->tryTake(step);) {
        const std::size_t files = step.count;
        taken.push_back({std::move(step), known});
        known += files;
      }
      if (known != knownToReader) reader.extend(knownToReader = known);
      if (taken.empty()) {
        if (stream->ended()) break;
        if (!stream->waitFor(ReadAhead::kLongWait) && stream->waitsOnOthers()) {
          run.out.flushLines();
        }
        while (!stream->waitFor(std::chrono::hours(1))) {
        }
        continue;
      }
      TakenStep& front = taken.front();
      WalkStep& step = front.step;
      if (step.kind == WalkStep::Kind::Files) {
        const int code = reporter.report(*step.queue, step.first + at - front.firstFile, at);
        if (fileCode == 0) fileCode = code;
        ++at;
        {
          const std::lock_guard<std::mutex> lock(stream->consoleLock);
          if (stream->ended()) {
            run.progress.done(at, known);
          } else if (reportsAsRead) {
            run.progress.reported(stream->foldersListed(), at);
          } else {
            run.progress.gathered(stream->foldersListed(), at);
          }
        }
        if (at < front.firstFile + step.count) continue;
      } else if (step.kind == WalkStep::Kind::FolderPassedOver) {
        if (folderCode == 0) folderCode = step.code;
        ++run.counts.foldersPassedOver;
        run.printer->folderPassedOver(step.code, step.text);
      } else {
        const std::lock_guard<std::mutex> lock(stream->consoleLock);
        writeNoMatch(run.console, step.text);
      }
      stream->release(step.bytes);
      taken.pop_front();
    }
  } catch (...) {
    reader.abandon(fs);
    throw;
  }
  if (walker.joinable()) walker.join();
  if (const std::exception_ptr failure = stream->failure()) std::rethrow_exception(failure);
  run.status = folderCode != 0 ? folderCode : run.printer->firstPassedOver(fileCode);
}

}  // namespace

void reportRun(Run& run, const ProgramReport& program) {
  // A program that orders its report reads while it walks only by a printer that orders it.
  const bool ordersAtTheEnd =
      run.line.recursive && !run.line.json && static_cast<bool>(program.surveyTextPrinter);
  if (!program.order || ordersAtTheEnd) {
    reportWhileWalking(run, !ordersAtTheEnd);
    return;
  }
  FoundFileQueue queue;
  queueRunMasks(run, queue);
  const std::vector<std::uint32_t> order = program.order(run, queue);
  run.printer->begin(queue, order);
  reportFiles(run, queue, order);
}

namespace {

// The number an option's value gives, from 1 to most; 0 when it is no such number.
std::size_t numberValue(std::string_view text, std::size_t most) {
  if (text.empty()) return 0;
  std::size_t value = 0;
  for (const char digit : text) {
    if (digit < '0' || digit > '9') return 0;
    value = value * 10 + static_cast<std::size_t>(digit - '0');
    if (value > most) return 0;
  }
  return value;
}

// The value of the option spelled option at arguments[at] (the argument is option itself, or
// it joined to its value: after '=' for a long option, at once for a short one): the joined
// value, else the next argument, taken; none when no argument follows.
std::optional<std::string_view> optionValue(const std::vector<std::string>& arguments,
                                            std::size_t& at, std::string_view option) {
  const std::string_view argument = arguments[at];
  if (argument.size() > option.size()) {
    return argument.substr(option.size() + (option.substr(0, 2) == "--" ? 1 : 0));
  }
  if (at + 1 < arguments.size()) return std::string_view(arguments[++at]);
  return std::nullopt;
}

}  // namespace

CommandLine parseCommandLine(const std::vector<std::string>& arguments,
                             std::string_view helpOption, const PathSyntax& paths) {
  CommandLine line;
  bool optionsEnded = false;
  bool help = false;
  bool version = false;
  std::string_view needsRecursive;  // the first option given that only a survey takes
  const auto misused = [&line](std::string_view what) {
    if (line.misuse.empty()) line.misuse = what;
  };
  const auto startsWith = [](std::string_view text, std::string_view start) {
    return text.substr(0, start.size()) == start;
  };
  Request wrong = Request::Report;  // the first unknown option's or invalid value's
  const auto numberOption = [&](std::string_view option, std::optional<std::string_view> value,
                                std::size_t most) {
    const std::size_t number = numberValue(value.value_or(std::string_view()), most);
    if (number == 0 && wrong == Request::Report) {
      wrong = Request::InvalidValue;
      line.invalidOption = option;
      line.invalidValue = std::string(value.value_or(std::string_view()));
    }
    return number;
  };
  for (std::size_t at = 0; at < arguments.size(); ++at) {
    const std::string& argument = arguments[at];
    const std::string_view text = argument;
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
    } else if (argument == "--files-from" || startsWith(text, "--files-from=")) {
      const std::optional<std::string_view> file = optionValue(arguments, at, "--files-from");
      if (!file) {
        misused("--files-from needs a file name");
      } else if (line.filesFrom) {
        misused("--files-from given twice");
      } else {
        line.filesFrom = std::string(*file);
      }
    } else if (argument == "--null" || argument == "-0") {
      line.nullSeparated = true;
    } else if (startsWith(text, "-j") || argument == "--jobs" || startsWith(text, "--jobs=")) {
      const std::string_view option = startsWith(text, "-j") ? "-j" : "--jobs";
      line.jobs = numberOption("--jobs", optionValue(arguments, at, option), kMostJobs);
    } else if (argument == "--exclude" || startsWith(text, "--exclude=")) {
      const std::optional<std::string_view> name = optionValue(arguments, at, "--exclude");
      if (!name || name->empty()) {
        misused("--exclude needs a name");
      } else if (paths.fileNamePart(*name).size() != name->size()) {
        misused("--exclude takes a name, not a path");
      } else {
        line.walk.excluded.emplace_back(*name);
      }
    } else if (argument == "--companions") {
      line.companions = true;
    } else if (argument == "--max-depth" || startsWith(text, "--max-depth=")) {
      line.walk.maxDepth =
          numberOption("--max-depth", optionValue(arguments, at, "--max-depth"), kMostDepth);
      if (needsRecursive.empty()) needsRecursive = "--max-depth";
    } else if (argument == "--one-file-system") {
      line.walk.oneFileSystem = true;
      if (needsRecursive.empty()) needsRecursive = "--one-file-system";
    } else if (argument == "-L" || argument == "--follow") {
      line.walk.followLinks = true;
      if (needsRecursive.empty()) needsRecursive = "--follow";
    } else if (argument == "--fonts-only") {
      line.fontsOnly = true;
    } else if (argument == "--no-banner") {
      line.noBanner = true;
    } else if (wrong == Request::Report) {
      wrong = Request::UnknownOption;
      line.unknownOption = argument;
    }
  }
  if (line.nullSeparated && !line.filesFrom) misused("--null needs --files-from");
  if (!needsRecursive.empty() && !line.recursive) {
    misused(std::string(needsRecursive) + " needs -r");
  }
  if (line.companions && !line.json) misused("--companions needs --json");
  if (wrong != Request::Report) {
    line.request = wrong;
  } else if (!line.misuse.empty()) {
    line.request = Request::MisusedOption;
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
               FileSystem& fs, const Channels& channels, const ProgramReport& program) {
  const Progress::Clock::time_point start = Progress::Clock::now();
  OutputChannel& console = channels.console;
  OutputChannel& out = channels.out;
  // With --json, run-time errors are records, also one met before the options are read.
  const bool json = asksForJson(arguments.data(), arguments.data() + arguments.size());
  int status;
  std::unique_ptr<ReportPrinter> printer;  // once the options are read
  try {
    const CommandLine line = parseCommandLine(arguments, platformHelpOption(), fs.pathSyntax());
    // A console that is no terminal (standard error into a log) takes the form of standard
    // output's text with --utf8 and --json.
    if (line.utf8 || line.json) {
      if (!console.isTerminal()) console.setForm(OutputForm::Utf8Text);
      if (!channels.error.isTerminal()) channels.error.setForm(OutputForm::Utf8Text);
    }
    if (!line.noBanner) {
      setBannerWidth(72);
      printBanner(console, texts.title);
      console.writeLine("");
    }
    // --help and --version take the form --utf8 asks for; --json is for the report alone.
    if (line.utf8) out.setForm(OutputForm::Utf8Text);
    switch (line.request) {
      case Request::UnknownOption:
      case Request::InvalidValue:
      case Request::MisusedOption:
        writeUsage(console, texts);
        console.flush();
        writeRefusal(channels.error, line);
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
    if (line.masks.empty() && !line.filesFrom) {
      writeUsage(console, texts);
      console.flush();
      return 1;
    }
    console.flush();
    out.setForm(line.json ? OutputForm::Verbatim
                          : line.utf8 ? OutputForm::Utf8Text : OutputForm::AsTarget);
    Progress progress(console, !line.noBanner && out.isRegularFile() && console.isTerminal(),
                      start);
    printer = runPrinter(line, out, fs.pathSyntax(), program);
    Run run{fs, out, console, line, progress, printer.get()};
    reportRun(run, program);
    printer->end(run.counts, run.status);
    out.flush();
    status = run.status;
  } catch (const RuntimeError& error) {
    status = reportRuntimeError(channels, printer.get(), json,
                                {error.code, error.place, error.subjectAt, error.path});
  } catch (const HeapOverflow& error) {
    status = reportRuntimeError(channels, printer.get(), json, reportOf(kHeapOverflow, error.place()));
  } catch (const std::bad_alloc&) {
    // Memory ran out where no quieter way out is designed: a heap overflow, not a crash.
    status = reportRuntimeError(channels, printer.get(), json, reportOf(kHeapOverflow, kHeapOverflowPlace));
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

int runMain(const ProgramTexts& texts, int argc, char** argv, const ProgramReport& program) {
  // The channels are static objects: reaching them needs no memory.
  const Channels channels{console(), standardOutput(), standardError()};
  // Throwing std::bad_alloc takes memory that the C++ run-time sets aside before main; with
  // memory so short that not even this block can be had now, that may have failed as well,
  // and the first failed allocation would abort the program. The run ends here instead.
  // (malloc, as the nothrow operator new itself throws and catches inside.)
  const bool json = argc > 1 && asksForJson(argv + 1, argv + argc);
  void* const probe = std::malloc(kThrowReserve);
  if (probe == nullptr) {
    return reportRuntimeError(channels, nullptr, json, reportOf(kHeapOverflow, kHeapOverflowPlace));
  }
  std::free(probe);
  allocateFromOneHeap();
  try {
    return runProgram(texts, commandLineArguments(argc, argv), systemFileSystem(), channels, program);
  } catch (const std::bad_alloc&) {
    return reportRuntimeError(channels, nullptr, json, reportOf(kHeapOverflow, kHeapOverflowPlace));
  }
}

}  // namespace fontscan
