// Stand-ins for the platform layer: an in-memory file system, and a write target that collects
// what an output channel writes.
#ifndef FONTSCAN_TESTS_TEST_SUPPORT_H
#define FONTSCAN_TESTS_TEST_SUPPORT_H

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "fontscan/front_end.h"
#include "fontscan/output_channel.h"
#include "fontscan/platform.h"

namespace fontscan_test {

// What listings give, as the tests expect them.
inline const fontscan::ListingOutcome kListed{fontscan::ListingOutcome::Listed};
inline const fontscan::ListingOutcome kMissing{fontscan::ListingOutcome::Missing};
inline const fontscan::ListingOutcome kNotEntered{fontscan::ListingOutcome::NotEntered};
inline fontscan::ListingOutcome failedWith(int code) {
  return {fontscan::ListingOutcome::Failed, code};
}

// A file's bytes served as an open file: positioned reads of them, their size, and the streams
// a Windows server keeps beside a file (its resource fork, its AFP_AfpInfo), when given.
// Each read is noted in reads (offset, capacity).
class StringFile : public fontscan::OpenFile {
 public:
  StringFile(const std::string& bytes, std::vector<std::pair<std::uint64_t, std::size_t>>& reads,
             const std::string* stream = nullptr, const std::string* afpInfo = nullptr)
      : bytes_(bytes), reads_(reads), stream_(stream), afpInfo_(afpInfo) {}

  int failure = 0;  // when set, every read fails with this code at "read"

  fontscan::ReadResult readAt(std::uint64_t offset, unsigned char* data,
                              std::size_t capacity) override {
    reads_.emplace_back(offset, capacity);
    if (failure != 0) return {0, failure, "read"};
    if (offset >= bytes_.size()) return {0, 0, {}};
    const std::size_t count =
        std::min<std::size_t>(capacity, bytes_.size() - static_cast<std::size_t>(offset));
    std::memcpy(data, bytes_.data() + offset, count);
    return {count, 0, {}};
  }

  std::uint64_t size() override { return bytes_.size(); }

  std::unique_ptr<fontscan::OpenFile> macStream(fontscan::MacStream which) override {
    const std::string* const stream = which == fontscan::MacStream::ResourceFork ? stream_ : afpInfo_;
    if (stream == nullptr) return nullptr;
    return std::make_unique<StringFile>(*stream, reads_);
  }

 private:
  const std::string& bytes_;
  std::vector<std::pair<std::uint64_t, std::size_t>>& reads_;
  const std::string* stream_;
  const std::string* afpInfo_;
};

// Files and directories held in maps; paths are absolute.
class FakeFileSystem : public fontscan::FileSystem {
 public:
  std::string cwd = "/work";
  std::map<std::string, std::string> files;            // path -> contents
  std::set<std::string> directories;                   // paths without a trailing separator
  std::map<std::string, fontscan::ReadResult> unreadable;  // path -> what reading it gives
  std::map<std::string, int> unlistable;  // directory with separator -> the code it fails with
  std::set<std::string> vanished;  // directories with separator listed as no directory there
  // The names every listing hands on first, in this order; the rest follow in descending byte
  // order, the opposite of the order the front end queues them in.
  std::vector<std::string> listedFirst;
  std::map<std::string, int> unknowable;  // path that cannot be looked at -> pathKind's code,
                                          // whatever else the maps say of it
  std::map<std::string, std::string> lists;            // what readPathList gives for a path ("-" too)
  std::map<std::string, int> unreadableLists;          // path -> the code readPathList gives
  std::map<std::string, int> listsCutShort;  // path -> the code readPathList gives once the
                                             // list's bytes have been handed on
  std::size_t listBlockBytes = 0;  // the bytes of each block a list is handed in; 0: one block
  std::map<std::string, int> cutShort;  // directory -> the code its listing fails with once
                                        // every entry has been handed on
  std::map<std::string, std::string> sameDirectoryAs;  // directory -> the one it is (a loop)
  std::set<std::string> pseudoDirectories;             // directories on proc or sysfs
  std::set<std::string> directoryLinks;  // directories (without a separator) that are links
  std::map<std::string, std::uint64_t> devices;  // directory -> its device; 1 when not given
  long namesBeforeMemoryRunsOut = -1;  // listings then fail to allocate; -1: never
  std::map<std::string, std::string> resourceStreams;  // path -> its NAME:AFP_Resource stream
  std::map<std::string, std::string> afpInfos;         // path -> its NAME:AFP_AfpInfo stream
  std::vector<std::string> opened;
  std::vector<std::string> listedDirectories;
  std::vector<std::pair<std::uint64_t, std::size_t>> readsAt;  // every further read
  int furtherReadFailure = 0;  // when set, every further read fails with this code

  const fontscan::PathSyntax* paths = &fontscan::posixPathSyntax();
  std::map<std::string, std::string, std::less<>> driveDirectories;  // Windows: drive -> cwd

  const fontscan::PathSyntax& pathSyntax() override { return *paths; }

  std::string currentDirectory(std::string_view drive) override {
    if (drive.empty()) return cwd;
    const auto found = driveDirectories.find(drive);
    return found == driveDirectories.end() ? std::string() : found->second;
  }

  fontscan::PathLook pathKind(const std::string& path) override {
    if (const auto failure = unknowable.find(path); failure != unknowable.end()) {
      return {fontscan::EntryKind::Missing, failure->second};
    }
    if (directories.count(path) != 0) return {fontscan::EntryKind::Directory};
    if (files.count(path) != 0) return {fontscan::EntryKind::RegularFile};
    return {};
  }

  std::string regularFileName(const std::string& path) override {
    return files.count(path) != 0 ? std::string(paths->fileNamePart(path)) : std::string();
  }

  // Entries in the order listedFirst chooses.
  fontscan::ListingOutcome listDirectory(const fontscan::ListedDirectory& listed,
                                         const fontscan::DirectoryCheck& check,
                                         const fontscan::EntryFilter& filter,
                                         const fontscan::EntryVisitor& visit) override {
    const std::string& directory = listed.path;
    if (check && !check(directoryIdentity(directory))) return kNotEntered;
    listedDirectories.push_back(directory);
    if (const auto failure = unlistable.find(directory); failure != unlistable.end()) {
      return failedWith(failure->second);
    }
    const std::string withoutSeparator = directory.substr(0, directory.size() - 1);
    if ((directories.count(withoutSeparator) == 0 && !paths->isRoot(directory)) ||
        vanished.count(directory) != 0) {
      return kMissing;
    }
    std::map<std::string, fontscan::EntryKind, std::greater<>> entries;
    for (const auto& [path, contents] : files) entryBelow(directory, path, fontscan::EntryKind::RegularFile, entries);
    for (const std::string& path : directories) {
      entryBelow(directory, path,
                 directoryLinks.count(path) != 0 ? fontscan::EntryKind::DirectoryLink
                                                 : fontscan::EntryKind::Directory,
                 entries);
    }
    std::vector<std::pair<std::string, fontscan::EntryKind>> inOrder(entries.begin(), entries.end());
    if (!listedFirst.empty()) {
      std::stable_sort(inOrder.begin(), inOrder.end(), [&](const auto& a, const auto& b) {
        return placeInOrder(a.first) < placeInOrder(b.first);
      });
    }
    for (const auto& [name, kind] : inOrder) {
      if (!filter(name)) continue;
      if (namesBeforeMemoryRunsOut == 0) throw std::bad_alloc();
      if (namesBeforeMemoryRunsOut > 0) --namesBeforeMemoryRunsOut;
      visit(name, kind);
    }
    if (const auto failure = cutShort.find(directory); failure != cutShort.end()) {
      return failedWith(failure->second);
    }
    return kListed;
  }

  // Where name comes in a listing by listedFirst: its place there, or after every one of them.
  std::size_t placeInOrder(const std::string& name) const {
    return static_cast<std::size_t>(
        std::find(listedFirst.begin(), listedFirst.end(), name) - listedFirst.begin());
  }

  fontscan::DirectoryIdentity directoryIdentity(const std::string& directory) const {
    std::string which = directory;
    if (const auto same = sameDirectoryAs.find(directory); same != sameDirectoryAs.end()) {
      which = same->second;
    }
    fontscan::DirectoryIdentity identity;
    identity.known = true;
    const auto device = devices.find(directory);
    identity.volume = device == devices.end() ? 1 : device->second;
    identity.file = std::hash<std::string>()(which);
    identity.pseudoFileSystem = pseudoDirectories.count(directory) != 0;
    return identity;
  }

  // A list's contents in blocks of listBlockBytes; a path in neither map is a missing file.
  int readPathList(const std::string& path, const fontscan::ListBlockVisitor& take) override {
    if (const auto failure = unreadableLists.find(path); failure != unreadableLists.end()) {
      return failure->second;
    }
    const auto list = lists.find(path);
    if (list == lists.end()) return fontscan::kFileNotFound;
    const std::string_view bytes = list->second;
    const std::size_t block = listBlockBytes == 0 ? bytes.size() : listBlockBytes;
    for (std::size_t at = 0; at < bytes.size(); at += block) take(bytes.substr(at, block));
    const auto cut = listsCutShort.find(path);
    return cut == listsCutShort.end() ? 0 : cut->second;
  }

  // Safe from several threads, as the contract asks, should a run read ahead.
  using fontscan::FileSystem::readStart;
  fontscan::ReadResult readStart(const std::string& path, unsigned char* data,
                                 std::size_t capacity,
                                 const fontscan::FurtherReads& further) override {
    const std::lock_guard<std::mutex> lock(readLock_.mutex);
    opened.push_back(path);
    if (const auto failure = unreadable.find(path); failure != unreadable.end()) {
      return failure->second;
    }
    const auto file = files.find(path);
    if (file == files.end()) return {0, fontscan::kFileNotFound, "open"};
    const std::size_t count = std::min(capacity, file->second.size());
    std::memcpy(data, file->second.data(), count);
    const fontscan::ReadResult first{count, 0, {}};
    if (!further) return first;
    const auto stream = resourceStreams.find(path);
    const auto afpInfo = afpInfos.find(path);
    StringFile open(file->second, readsAt, stream == resourceStreams.end() ? nullptr : &stream->second,
                    afpInfo == afpInfos.end() ? nullptr : &afpInfo->second);
    open.failure = furtherReadFailure;
    return further(first, open);
  }

 private:
  // A lock a copy of the file system gets afresh.
  struct Lock {
    Lock() = default;
    Lock(const Lock&) {}
    Lock& operator=(const Lock&) { return *this; }
    std::mutex mutex;
  } readLock_;

  // Adds path's last component to entries when path lies directly in directory.
  void entryBelow(const std::string& directory, const std::string& path, fontscan::EntryKind kind,
                  std::map<std::string, fontscan::EntryKind, std::greater<>>& entries) const {
    if (path.size() <= directory.size() || path.compare(0, directory.size(), directory) != 0) return;
    const std::string name = path.substr(directory.size());
    if (name.find(paths->separator) == std::string::npos) entries.emplace(name, kind);
  }
};

// A write target that keeps what it is given; the outcomes of its next writes can be scripted.
class FakeTarget : public fontscan::WriteTarget {
 public:
  explicit FakeTarget(fontscan::TargetKind kind = fontscan::TargetKind::File,
                      bool regularFile = false)
      : kind_(kind), regularFile_(regularFile) {}

  std::string bytes;           // what File and Terminal writes took
  std::u16string units;        // what Console writes took
  std::deque<fontscan::WriteOutcome> script;  // a Written outcome takes at most its count
  bool failing = false;        // every write past the script fails
  int writes = 0;
  int waits = 0;

  fontscan::TargetKind kind() override { return kind_; }
  bool isRegularFile() override { return regularFile_; }

  fontscan::WriteOutcome writeBytes(const char* data, std::size_t count) override {
    const std::size_t taken = take(count);
    if (taken != kNotTaken) bytes.append(data, taken);
    return last_;
  }

  fontscan::WriteOutcome writeUnits(const char16_t* data, std::size_t count) override {
    const std::size_t taken = take(count);
    if (taken != kNotTaken) units.append(data, taken);
    return last_;
  }

  void waitUntilWritable() override { ++waits; }

 private:
  static constexpr std::size_t kNotTaken = static_cast<std::size_t>(-1);

  // How much of count the next write takes, kNotTaken when it takes nothing.
  std::size_t take(std::size_t count) {
    ++writes;
    if (!script.empty()) {
      last_ = script.front();
      script.pop_front();
    } else {
      last_ = failing ? fontscan::WriteOutcome{fontscan::WriteOutcome::Failed}
                      : fontscan::WriteOutcome{fontscan::WriteOutcome::Written, count};
    }
    if (last_.status != fontscan::WriteOutcome::Written) return kNotTaken;
    last_.count = std::min(last_.count, count);
    return last_.count;
  }

  fontscan::TargetKind kind_;
  bool regularFile_;
  fontscan::WriteOutcome last_{fontscan::WriteOutcome::Failed};
};

// An output channel on a fake target, and what reached the target once flushed.
struct CapturedOutput {
  explicit CapturedOutput(fontscan::TargetKind kind = fontscan::TargetKind::File,
                          fontscan::WriteFailure failure = fontscan::WriteFailure::Stops,
                          bool namesInCodePage437 = false, bool regularFile = false)
      : target(kind, regularFile), channel(target, "test output", failure, namesInCodePage437) {}

  // Everything written so far, flushed.
  const std::string& text() {
    channel.flush();
    return target.bytes;
  }

  FakeTarget target;
  fontscan::OutputChannel channel;
};

// The three channels runProgram writes to, captured: the console and standard error drop a
// failed write, standard output stops at one.
struct RunChannels {
  explicit RunChannels(fontscan::TargetKind consoleKind = fontscan::TargetKind::File,
                       fontscan::TargetKind outKind = fontscan::TargetKind::File)
      : console(consoleKind, fontscan::WriteFailure::IsDropped),
        out(outKind),
        error(fontscan::TargetKind::File, fontscan::WriteFailure::IsDropped) {}
  fontscan::Channels channels() { return {console.channel, out.channel, error.channel}; }
  // Has each target hold room for bytes beforehand, as a real target needs no memory: for runs
  // whose allocations are made to fail.
  void reserve(std::size_t bytes) {
    for (CapturedOutput* captured : {&console, &out, &error}) captured->target.bytes.reserve(bytes);
  }
  CapturedOutput console, out, error;
};

// A run of a program's report on a file system of the test's, standard output and the console
// captured; the command line's options may be set before the report runs (reportBy).
struct TestRun {
  TestRun(fontscan::FileSystem& fs, std::vector<std::string> masks,
          fontscan::TargetKind outKind = fontscan::TargetKind::File)
      : out(outKind),
        console(fontscan::TargetKind::File, fontscan::WriteFailure::IsDropped),
        progress(console.channel, false, {}),
        run{fs, out.channel, console.channel, line, progress} {
    line.masks = std::move(masks);
  }

  CapturedOutput out;
  CapturedOutput console;
  fontscan::CommandLine line;
  fontscan::Progress progress;
  fontscan::Run run;
  std::unique_ptr<fontscan::ReportPrinter> printer;
};

// The report of a test's run by program, as runProgram makes it up to its end: the printer the
// command line asks for, then reportRun.
inline void reportBy(TestRun& test, const fontscan::ProgramReport& program) {
  test.printer = fontscan::runPrinter(test.line, test.out.channel, test.run.fs.pathSyntax(), program);
  test.run.printer = test.printer.get();
  fontscan::reportRun(test.run, program);
}

// A printer that writes nothing of the files it is told of.
class SilentPrinter final : public fontscan::ReportPrinter {
 public:
  using ReportPrinter::ReportPrinter;
  const fontscan::Reading& reading() const override { return fontscan::kJsonReading; }
  void read(const fontscan::ReportedFile&, const fontscan::FontRecord&,
            const fontscan::FileFacts&) override {}
  void passedOver(const fontscan::ReportedFile&, const fontscan::ReadResult&) override {}
};

// The printer a front end's test of the walk uses: with --json the JSON Lines printer, else
// one that writes nothing.
inline std::unique_ptr<fontscan::ReportPrinter> walkPrinter(const fontscan::CommandLine& line,
                                                            fontscan::OutputChannel& out) {
  if (line.json) return fontscan::jsonLinesPrinter(out);
  return std::make_unique<SilentPrinter>(out);
}

// A program for the front end's own tests: body runs once the run's files are queued, where
// the report's order is chosen, and no file is reported; its text printer writes nothing.
inline fontscan::ProgramReport bodyReport(
    std::function<void(fontscan::Run& run, const fontscan::FoundFileQueue& queue)> body) {
  return {[](fontscan::OutputChannel& out,
             const fontscan::PathSyntax&) -> std::unique_ptr<fontscan::ReportPrinter> {
            return std::make_unique<SilentPrinter>(out);
          },
          [body = std::move(body)](fontscan::Run& run, const fontscan::FoundFileQueue& queue) {
            body(run, queue);
            return std::vector<std::uint32_t>();
          }};
}

// A PFM's first bytes: the header and its extension (147 bytes), with the fields the reader
// looks at set (every other byte 0x01), then tail.
inline std::string pfm(std::uint32_t version, std::uint32_t sizeFields, std::uint32_t face,
                       std::uint32_t driverInfo, const std::string& tail) {
  std::string bytes(147, '\x01');
  const auto put = [&bytes](std::size_t at, std::uint32_t value, std::size_t width) {
    for (std::size_t i = 0; i < width; ++i) bytes[at + i] = static_cast<char>(value >> (8 * i));
  };
  put(0, version, 2);
  put(105, face, 4);
  put(117, sizeFields, 2);
  put(139, driverInfo, 4);
  return bytes + tail;
}

}  // namespace fontscan_test

#endif  // FONTSCAN_TESTS_TEST_SUPPORT_H
