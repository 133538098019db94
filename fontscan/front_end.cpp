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

std::string withDefaultExtension(std::string_view mask) {
  std::string result(mask);
  if (result.find('.') == std::string::npos) result += ".pfb";
  return result;
}

std::string expandMask(FileSystem& fs, std::string_view mask) {
  const PathSyntax& paths = fs.pathSyntax();
  const CurrentDirectory currentDirectory = [&fs](std::string_view drive) {
    return fs.currentDirectory(drive);
  };
  std::string full = paths.fullPath(mask, currentDirectory);
  if (full.empty()) return full;
  if (paths.isRoot(full)) return full + "*.*";
  if (full.back() == paths.separator) full.pop_back();
  // A folder named is searched whole, with or without a dot in its name; every leading part
  // of an existing directory is a directory too, so one look at the whole path tells.
  if (fs.pathKind(full) == EntryKind::Directory) return full + paths.separator + "*.*";
  if (mask.find('.') != std::string_view::npos) return full;
  std::string extended = paths.fullPath(withDefaultExtension(mask), currentDirectory);
  if (!extended.empty() && extended.back() == paths.separator) extended.pop_back();
  return extended;
}

std::string_view NameStore::keep(std::string_view name) {
  constexpr std::size_t kBlockSize = 64 * 1024;
  if (name.size() > left_) {
    const std::size_t size = std::max(kBlockSize, name.size());
    blocks_.emplace_back(new char[size]);
    next_ = blocks_.back().get();
    left_ = size;
  }
  char* const kept = next_;
  if (!name.empty()) std::memcpy(kept, name.data(), name.size());
  next_ += name.size();
  left_ -= name.size();
  return std::string_view(kept, name.size());
}

std::string openPath(const FoundFileQueue& queue, const FoundFile& file) {
  std::string path;
  setOpenPath(queue, file, path);
  return path;
}

std::uint64_t namePrefix(std::string_view name) {
  std::uint64_t prefix = 0;
  for (std::size_t i = 0; i < 8; ++i) {
    prefix = (prefix << 8) | (i < name.size() ? static_cast<unsigned char>(name[i]) : 0u);
  }
  return prefix;
}

void setOpenPath(const FoundFileQueue& queue, const FoundFile& file, std::string& path) {
  path.assign(queue.directories[file.directory].path).append(file.nameView());
}

std::string shownPath(const FoundFileQueue& queue, const FoundFile& file) {
  const std::string& directory = queue.directories[file.directory].shown;
  std::string path;
  path.reserve(directory.size() + file.nameLength);
  path.append(directory).append(file.nameView());
  return path;
}

namespace {

// The index of the SearchDirectory for directory, the last one again when it is the same.
std::uint32_t directoryIndex(FoundFileQueue& queue, const PathSyntax& paths,
                             std::string_view directory) {
  if (queue.directories.empty() || queue.directories.back().path != directory) {
    queue.directories.push_back({std::string(directory), paths.shownDirectory(directory)});
  }
  return static_cast<std::uint32_t>(queue.directories.size() - 1);
}

// Queues a name already kept by the queue's store.
void queueKeptName(FoundFileQueue& queue, std::uint32_t directory, std::string_view kept) {
  queue.records.push_back(FoundFile{kept.data(), static_cast<std::uint32_t>(kept.size()),
                                    directory});
}

// The records queued from first on, in ascending byte order of name: the same order on every
// file system, whatever order its directories keep. Sorted in a vector, each name's first
// bytes as a number beside it, which sorts several times faster than the queue itself.
void sortNewRecords(FoundFileQueue& queue, std::size_t first) {
  const auto from = queue.records.begin() + static_cast<std::ptrdiff_t>(first);
  if (queue.records.end() - from < 2) return;
  struct Sorted {
    std::uint64_t prefix;
    FoundFile file;
  };
  std::vector<Sorted> sorted;
  sorted.reserve(static_cast<std::size_t>(queue.records.end() - from));
  for (auto file = from; file != queue.records.end(); ++file) {
    sorted.push_back({namePrefix(file->nameView()), *file});
  }
  std::sort(sorted.begin(), sorted.end(), [](const Sorted& a, const Sorted& b) {
    if (a.prefix != b.prefix) return a.prefix < b.prefix;
    return a.file.nameView() < b.file.nameView();
  });
  auto to = from;
  for (const Sorted& entry : sorted) *to++ = entry.file;
}

bool isListingFailure(int code) { return code != kListed && code != kNoDirectory; }

// A search path split into its directory (with its separator) and the pattern after it.
struct SplitSearchPath {
  std::string_view directory;
  std::string_view pattern;
};

SplitSearchPath splitSearchPath(std::string_view searchPath, char separator) {
  const std::size_t at = searchPath.rfind(separator) + 1;
  return {searchPath.substr(0, at), searchPath.substr(at)};
}

// Lists directory into a listing of its regular files, their names kept by the queue.
int listInto(DirectoryListing& listing, FoundFileQueue& queue, FileSystem& fs,
             const std::string& directory) {
  return fs.listDirectory(
      directory, [](std::string_view) { return true; },
      [&](std::string_view name, EntryKind kind) {
        if (kind == EntryKind::RegularFile) listing.files.push_back(queue.names.keep(name));
      });
}

// Queues the names of a kept listing that pattern matches.
void queueFromListing(FoundFileQueue& queue, DirectoryListing& listing, const PathSyntax& paths,
                      std::uint32_t directory, std::string_view pattern) {
  if (hasWildcard(pattern)) {
    for (const std::string_view name : listing.files) {
      if (paths.matches(pattern, name)) queueKeptName(queue, directory, name);
    }
    return;
  }
  // A name without wildcards matches the names equal to it ignoring case: looked up, so that
  // many such masks cost one listing and a look-up each.
  if (listing.byFoldedName.empty() && !listing.files.empty()) {
    listing.byFoldedName.resize(listing.files.size());
    for (std::uint32_t i = 0; i < listing.byFoldedName.size(); ++i) listing.byFoldedName[i] = i;
    std::sort(listing.byFoldedName.begin(), listing.byFoldedName.end(),
              [&](std::uint32_t a, std::uint32_t b) {
                return paths.compareIgnoringCase(listing.files[a], listing.files[b]) < 0;
              });
  }
  const auto first = std::lower_bound(
      listing.byFoldedName.begin(), listing.byFoldedName.end(), pattern,
      [&](std::uint32_t at, std::string_view name) {
        return paths.compareIgnoringCase(listing.files[at], name) < 0;
      });
  const auto last = std::upper_bound(
      first, listing.byFoldedName.end(), pattern, [&](std::string_view name, std::uint32_t at) {
        return paths.compareIgnoringCase(name, listing.files[at]) < 0;
      });
  for (auto at = first; at != last; ++at) {
    queueKeptName(queue, directory, listing.files[*at]);
  }
}

// Queues the files one mask names in its own directory; throws RuntimeError when the
// directory exists but cannot be listed.
void queueDirectoryMatches(FoundFileQueue& queue, MaskSearch& search,
                           const std::string& searchPath) {
  FileSystem& fs = search.fs;
  const PathSyntax& paths = fs.pathSyntax();
  const SplitSearchPath split = splitSearchPath(searchPath, paths.separator);
  const std::string directory(split.directory);
  const std::uint32_t directoryAt = directoryIndex(queue, paths, directory);
  std::size_t& masksToCome = search.masksToCome[directory];
  --masksToCome;

  // A name without wildcards that exists as written is that file, found without a listing.
  if (!hasWildcard(split.pattern)) {
    const std::string name = fs.regularFileName(searchPath);
    if (!name.empty()) {
      queueKeptName(queue, directoryAt, queue.names.keep(name));
      if (masksToCome == 0) search.listings.erase(directory);
      return;
    }
  }

  const std::size_t first = queue.records.size();
  int code = kListed;
  try {
    const auto kept = search.listings.find(directory);
    if (kept != search.listings.end()) {
      queueFromListing(queue, kept->second, paths, directoryAt, split.pattern);
    } else if (masksToCome > 0) {
      // A later mask names this directory too: its listing is kept for it.
      DirectoryListing& listing = search.listings[directory];
      code = listInto(listing, queue, fs, directory);
      if (code == kListed) {
        queueFromListing(queue, listing, paths, directoryAt, split.pattern);
      } else {
        search.listings.erase(directory);
      }
    } else {
      code = fs.listDirectory(
          directory, [&](std::string_view name) { return paths.matches(split.pattern, name); },
          [&](std::string_view name, EntryKind kind) {
            if (kind == EntryKind::RegularFile) {
              queueKeptName(queue, directoryAt, queue.names.keep(name));
            }
          });
    }
  } catch (const std::bad_alloc&) {
    // A listing cut short is no listing to keep; with nothing queued, a quiet stop would read
    // as a mask that matched nothing.
    search.listings.erase(directory);
    if (queue.records.empty()) throw;
  }
  if (masksToCome == 0) search.listings.erase(directory);
  sortNewRecords(queue, first);
  if (isListingFailure(code)) {
    throw RuntimeError(code, "search", paths.shownDirectory(directory), directory);
  }
}

// A directory the walk of -r is still to search: its path below the mask's directory (empty,
// or ending in the separator) and its depth there.
struct PendingDirectory {
  std::string below;
  std::size_t depth;
};

bool sameDirectory(const DirectoryIdentity& a, const DirectoryIdentity& b) {
  return a.known && b.known && a.volume == b.volume && a.file == b.file;
}

// Queues the files one mask names in its directory and in every directory below it.
void queueTreeMatches(FoundFileQueue& queue, MaskSearch& search, const std::string& searchPath) {
  FileSystem& fs = search.fs;
  const PathSyntax& paths = fs.pathSyntax();
  const SplitSearchPath split = splitSearchPath(searchPath, paths.separator);
  const std::string start(split.directory);
  const std::uint32_t directoryAt = directoryIndex(queue, paths, start);

  std::vector<PendingDirectory> pending{{std::string(), 0}};
  std::vector<DirectoryIdentity> above;  // the directories from the start down to the current
  std::vector<std::string> subdirectories;
  while (!pending.empty()) {
    PendingDirectory current = std::move(pending.back());
    pending.pop_back();
    const std::string directory = start + current.below;
    above.resize(current.depth);
    const DirectoryIdentity identity = fs.directoryIdentity(directory);
    if (current.depth > 0) {
      const bool metAbove = std::any_of(above.begin(), above.end(), [&](const auto& other) {
        return sameDirectory(identity, other);
      });
      if (identity.pseudoFileSystem || metAbove) continue;
    }
    above.push_back(identity);

    // The directory is read whole and closed before the walk goes below it.
    const std::size_t first = queue.records.size();
    subdirectories.clear();
    int code = kListed;
    try {
      code = fs.listDirectory(
          directory, [](std::string_view) { return true; },
          [&](std::string_view name, EntryKind kind) {
            if (kind == EntryKind::Directory) {
              subdirectories.emplace_back(name);
            } else if (kind == EntryKind::RegularFile && paths.matches(split.pattern, name)) {
              std::string below = current.below;
              below += name;
              queueKeptName(queue, directoryAt, queue.names.keep(below));
            }
          });
    } catch (const std::bad_alloc&) {
      if (queue.records.empty()) throw;
      sortNewRecords(queue, first);
      return;
    }
    sortNewRecords(queue, first);
    if (isListingFailure(code)) {
      const std::string shown = paths.shownDirectory(start) + current.below;
      if (current.depth == 0) throw RuntimeError(code, "search", shown, directory);
      search.events.skippedDirectory(code, directory, shown);
      continue;
    }
    // A directory removed during the walk is passed over in silence.
    if (code == kNoDirectory) continue;
    if (search.events.progress) search.events.progress(queue.records.size());
    std::sort(subdirectories.begin(), subdirectories.end());
    for (auto name = subdirectories.rbegin(); name != subdirectories.rend(); ++name) {
      pending.push_back({current.below + *name + paths.separator, current.depth + 1});
    }
  }
}

}  // namespace

void queueMasks(FoundFileQueue& queue, MaskSearch& search, const std::vector<std::string>& masks) {
  const PathSyntax& paths = search.fs.pathSyntax();
  std::vector<std::string> searchPaths;
  searchPaths.reserve(masks.size());
  for (const std::string& mask : masks) {
    searchPaths.push_back(expandMask(search.fs, mask));
    if (!search.recursive && !searchPaths.back().empty()) {
      ++search.masksToCome[std::string(splitSearchPath(searchPaths.back(), paths.separator).directory)];
    }
  }
  for (std::size_t i = 0; i < masks.size(); ++i) {
    const std::size_t before = queue.records.size();
    if (!searchPaths[i].empty()) {
      if (search.recursive) {
        queueTreeMatches(queue, search, searchPaths[i]);
      } else {
        queueDirectoryMatches(queue, search, searchPaths[i]);
      }
    }
    if (queue.records.size() == before && search.events.noMatch) search.events.noMatch(masks[i]);
    if (search.events.progress) search.events.progress(queue.records.size());
  }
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

// A run-time error as it is reported: "Runtime error NNN at PLACE." in text, and in JSON its
// code, its operation (place up to its subject) and the path of the subject as asked for.
struct ErrorReport {
  int code;
  std::string_view place;
  std::size_t subjectAt;  // place.size() when there is no subject
  std::string_view path;
};

// The report of a failure that names no file.
ErrorReport reportOf(int code, std::string_view place) { return {code, place, place.size(), {}}; }

// Reports a run-time error on standard output, as a JSON record when jsonPaths (the rules of
// the paths it names) is given, else as text, and again on the console when that is a terminal
// and standard output is not; returns the code, the exit status. The report is written even
// when standard output is what failed; then it is lost.
int reportRuntimeError(const Channels& channels, const PathSyntax* jsonPaths,
                       const ErrorReport& error) {
  try {
    if (jsonPaths != nullptr) {
      const std::string_view operation =
          error.place.substr(0, error.subjectAt < error.place.size() ? error.subjectAt - 1
                                                                     : error.place.size());
      writeJsonRuntimeError(channels.out, *jsonPaths, error.code, operation, error.path);
    } else {
      writeReport(channels.out, error.code, error.place, error.subjectAt);
    }
    channels.out.flush();
  } catch (const RuntimeError&) {
  } catch (const std::bad_alloc&) {  // a failed flush that found no memory for its report
  }
  if (channels.console.isTerminal() && !channels.out.isTerminal()) {
    writeReport(channels.console, error.code, error.place, error.subjectAt);
  }
  return error.code;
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
  channel.writeLine("      --json       write one JSON object per file (JSON Lines)");
  channel.writeLine("      --utf8       write UTF-8 text with LF line ends, as a terminal shows it");
  channel.writeLine("      --           end the options: every argument after it is a mask");
  channel.write("See ");
  channel.write(manualPageReference(texts.name));
  channel.writeLine(".");
}

}  // namespace

void queueRunMasks(Run& run, FoundFileQueue& queue) {
  MaskSearch search{run.fs, run.line.recursive, {}, {}, {}};
  OutputChannel& console = run.console;
  if (console.isTerminal()) {
    search.events.noMatch = [&console](std::string_view mask) {
      console.write("no file matches ");
      console.writeName(mask);
      console.writeLine();
      console.flush();
    };
  }
  search.events.skippedDirectory = [&run](int code, std::string_view directory,
                                          std::string_view shownDirectory) {
    run.console.write("cannot search ");
    run.console.writeName(shownDirectory);
    run.console.write(" (error ");
    run.console.write(ReportedCode(code).view());
    run.console.writeLine(")");
    run.console.flush();
    if (run.status == 0) run.status = code;
    ++run.counts.foldersPassedOver;
    if (run.line.json) writeJsonSearchError(run.out, run.fs.pathSyntax(), code, directory);
  };
  search.events.progress = [&run](std::size_t queued) { run.progress.gathered(queued); };
  queueMasks(queue, search, run.line.masks);
}

void reportFiles(Run& run, const FoundFileQueue& queue, std::size_t count,
                 const std::function<std::size_t(std::size_t)>& fileAt, const FileReport& report) {
  ReadAhead reader(run.fs, count, [&](std::size_t at, std::string& path) {
    setOpenPath(queue, queue.records[fileAt(at)], path);
  });
  FontHeader header;
  for (std::size_t at = 0; at < count; ++at) {
    const FoundFile& file = queue.records[fileAt(at)];
    if (!run.line.json && report.beforeRead) report.beforeRead(file);
    const ReadResult result = reader.read(at, header.data.data());
    if (result.error == 0) {
      acceptHeader(header, result, {}, {});
    } else {
      acceptHeader(header, result, shownPath(queue, file), openPath(queue, file));
    }
    if (run.line.json) {
      const FileRecordKind kind =
          writeJsonFileRecord(run.out, run.fs.pathSyntax(), openPath(queue, file), header);
      countFileRecord(run.counts, kind);
    } else {
      report.fromHeader(file, header);
    }
    run.out.endOfFile();
    run.progress.done(at + 1, count);
  }
}

CommandLine parseCommandLine(const std::vector<std::string>& arguments,
                             std::string_view helpOption) {
  CommandLine line;
  bool optionsEnded = false;
  bool help = false;
  bool version = false;
  for (const std::string& argument : arguments) {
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
    } else if (line.unknownOption.empty()) {
      line.unknownOption = argument;
    }
  }
  if (!line.unknownOption.empty()) {
    line.request = Request::UnknownOption;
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
  const PathSyntax* jsonPaths = nullptr;  // set with --json: run-time errors as records
  int status;
  try {
    const CommandLine line = parseCommandLine(arguments, platformHelpOption());
    // A console that is no terminal (standard error into a log) takes the form of standard
    // output's text with --utf8 and --json.
    if (line.utf8 || line.json) {
      if (!console.isTerminal()) console.setForm(OutputForm::Utf8Text);
      if (!channels.error.isTerminal()) channels.error.setForm(OutputForm::Utf8Text);
    }
    setBannerWidth(72);
    printBanner(console, texts.title);
    console.writeLine("");
    if (line.json) jsonPaths = &fs.pathSyntax();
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
    if (line.json) writeJsonSummary(out, run.counts, run.status);
    out.flush();
    status = run.status;
  } catch (const RuntimeError& error) {
    status = reportRuntimeError(channels, jsonPaths,
                                {error.code, error.place, error.subjectAt, error.path});
  } catch (const HeapOverflow& error) {
    status = reportRuntimeError(channels, jsonPaths, reportOf(kHeapOverflow, error.place()));
  } catch (const std::bad_alloc&) {
    // Memory ran out where no quieter way out is designed: a heap overflow, not a crash.
    status = reportRuntimeError(channels, jsonPaths, reportOf(kHeapOverflow, kHeapOverflowPlace));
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
    return reportRuntimeError(channels, nullptr, reportOf(kHeapOverflow, kHeapOverflowPlace));
  }
  std::free(probe);
  try {
    return runProgram(texts, commandLineArguments(argc, argv), systemFileSystem(), channels, body);
  } catch (const std::bad_alloc&) {
    return reportRuntimeError(channels, nullptr, reportOf(kHeapOverflow, kHeapOverflowPlace));
  }
}

}  // namespace fontscan
