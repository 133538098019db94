// torvisk's report while the walk goes on: on a slowed fake file system, where reads overlap
// the walk and listings ahead end out of order, the report keeps the walk's order, tells each
// folder passed over at its place and ends with the statuses and errors a serial run gives;
// records reach the output while the run waits for storage; the hand-over between walk and
// report holds what it may and no more.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "fontscan/found_file_stream.h"
#include "expected_output.h"
#include "fontscan/front_end.h"
#include "glenva/lister.h"
#include "test_support.h"
#include "torvisk/info_report.h"

namespace {

using namespace std::chrono_literals;
using fontscan_test::FakeFileSystem;

std::string fontNamed(const std::string& name) {
  return "%!FontType1-1.0: F\n/FontInfo\n/FullName (" + name + ") def\nend def\n";
}

// A fake file system whose listings and reads wait, each listing as long as its folder says,
// so that listings made ahead on threads end out of order; the read of one file may be held
// until released. Safe to use from several threads.
class WaitingFileSystem : public FakeFileSystem {
 public:
  std::map<std::string, std::chrono::microseconds> listingWaits;  // folder -> its wait
  std::chrono::microseconds readWait{300};
  std::string held;  // the file whose read, or the folder whose listing, waits for release()

  fontscan::ListingOutcome listDirectory(const fontscan::ListedDirectory& directory,
                                         const fontscan::DirectoryCheck& check,
                                         const fontscan::EntryFilter& filter,
                                         const fontscan::EntryVisitor& visit) override {
    const auto wait = listingWaits.find(directory.path);
    std::this_thread::sleep_for(wait == listingWaits.end() ? 300us : wait->second);
    if (directory.path == held) waitForRelease();
    const std::lock_guard<std::mutex> lock(listing_);
    return FakeFileSystem::listDirectory(directory, check, filter, visit);
  }

  using fontscan::FileSystem::readStart;
  fontscan::ReadResult readStart(const std::string& path, unsigned char* data,
                                 std::size_t capacity,
                                 const fontscan::FurtherReads& further) override {
    std::this_thread::sleep_for(readWait);
    ++reads_;
    if (path == held) waitForRelease();
    return FakeFileSystem::readStart(path, data, capacity, further);
  }

  // Reads of files so far, from any thread.
  int reads() const { return reads_.load(); }

  // A list (--files-from) whose blocks from the first one that starts listHeldAt bytes or
  // more into it come only once released, as from a pipe whose writer is still to write them.
  std::size_t listHeldAt = 0;
  int readPathList(const std::string& path, const fontscan::ListBlockVisitor& take) override {
    std::size_t handed = 0;
    bool waited = false;
    return FakeFileSystem::readPathList(path, [&](std::string_view block) {
      if (!waited && handed >= listHeldAt) {
        waitForRelease();
        waited = true;
      }
      handed += block.size();
      take(block);
    });
  }

  void release() {
    {
      const std::lock_guard<std::mutex> lock(latch_);
      open_ = true;
    }
    released_.notify_all();
  }

 private:
  // Ten seconds at most, should a test fail before it releases what waits.
  void waitForRelease() {
    std::unique_lock<std::mutex> lock(latch_);
    released_.wait_for(lock, 10s, [this] { return open_; });
  }

  std::atomic<int> reads_{0};
  std::mutex listing_;
  std::mutex latch_;
  std::condition_variable released_;
  bool open_ = false;
};

// The tree /t: two files of its own, then folders d0 to d9 with three fonts each and a folder
// below each; /t/a.pfa, reported first, is missing once listed (2), /t/d3 cannot be listed
// (access denied, 5), nor can /t/d6/f1.pfa be opened (2). The first folders are listed
// slowest, so that listings ahead end in the opposite order of the walk's.
void makeTree(WaitingFileSystem& fs) {
  fs.directories = {"/t"};
  fs.files["/t/a.pfa"] = fontNamed("A");
  fs.files["/t/b.pfa"] = fontNamed("B");
  fs.unreadable["/t/a.pfa"] = {0, fontscan::kFileNotFound, "open"};
  for (int folder = 0; folder < 10; ++folder) {
    const std::string top = "/t/d" + std::to_string(folder);
    fs.directories.insert(top);
    fs.directories.insert(top + "/in");
    fs.listingWaits[top + "/"] = std::chrono::microseconds(3000 - 300 * folder);
    for (int i = 0; i < 3; ++i) {
      fs.files[top + "/f" + std::to_string(i) + ".pfa"] = fontNamed(top + " " + std::to_string(i));
    }
    fs.files[top + "/in/g.pfa"] = fontNamed(top + " in");
  }
  fs.unlistable["/t/d3/"] = fontscan::kAccessDenied;
  fs.unreadable["/t/d6/f1.pfa"] = {0, fontscan::kFileNotFound, "open"};
}

// What a run of torvisk gives: its standard output and its status.
std::pair<std::string, int> torviskRun(fontscan::FileSystem& fs,
                                       const std::vector<std::string>& arguments) {
  fontscan_test::RunChannels channels;
  const int status =
      fontscan::runProgram(torvisk::kTorviskTexts, arguments, fs, channels.channels(),
                           torvisk::kTorviskReport);
  return {channels.out.text(), status};
}

// The JSON Lines a walk of makeTree's tree gives, in the walk's order: each folder's files,
// then each folder below it whole, in byte order of names; the folder passed over in its
// place.
std::string treeRecords() {
  const auto font = [](const std::string& path, const std::string& name) {
    return R"({"type":"file","path":")" + path + R"(","format":"pfa","signature":"FontType",)"
           R"("FullName":")" + name + R"("})" "\n";
  };
  const auto unread = [](const std::string& path, int code) {
    return R"({"type":"file","path":")" + path + R"(","error":"cannot read","code":)" +
           std::to_string(code) + R"(,"operation":"open"})" "\n";
  };
  std::string records = unread("/t/a.pfa", 2) + font("/t/b.pfa", "B");
  for (int folder = 0; folder < 10; ++folder) {
    const std::string top = "/t/d" + std::to_string(folder);
    if (folder == 3) {
      records += R"({"type":"searchError","code":5,"operation":"search","path":"/t/d3/"})" "\n";
      continue;
    }
    for (int i = 0; i < 3; ++i) {
      const std::string path = top + "/f" + std::to_string(i) + ".pfa";
      records += folder == 6 && i == 1 ? unread(path, 2) : font(path, top + " " + std::to_string(i));
    }
    records += font(top + "/in/g.pfa", top + " in");
  }
  return records + R"({"type":"summary","files":38,"fonts":36,"notFonts":0,"noFontInfo":0,)"
                   R"("filesPassedOver":2,"foldersPassedOver":1,"status":5})" "\n";
}

// Reads overlap the walk and listings ahead end out of order: the report is the walk's order
// all the same, the folder passed over at its place, and the status the code of that folder
// (5), though a file passed over before it in the report has another (2).
TEST(ReportWhileWalking, TheWalksOrderFoldersPassedOverInPlaceAndTheFirstFoldersCode) {
  WaitingFileSystem fs;
  makeTree(fs);
  const std::string expected = treeRecords();
  for (const char* jobs : {"1", "4", "16", "64"}) {
    SCOPED_TRACE(jobs);
    const auto [text, status] = torviskRun(fs, {"--no-banner", "--json", "-r", "-j", jobs, "/t"});
    EXPECT_EQ(status, 5);
    EXPECT_EQ(text, expected);
  }
}

// A walk that fails late (too many open files in a folder met after the first reports): the
// records before it come first, its runtimeError record last, whenever the walk met it.
TEST(ReportWhileWalking, AWalkThatFailsLateEndsWithItsErrorAfterTheRecordsBeforeIt) {
  WaitingFileSystem fs;
  makeTree(fs);
  fs.unlistable["/t/d8/"] = fontscan::kTooManyOpenFiles;
  std::string before = treeRecords();
  before.resize(before.find(R"({"type":"file","path":"/t/d8/)"));
  for (const char* jobs : {"1", "16"}) {
    SCOPED_TRACE(jobs);
    const auto [text, status] = torviskRun(fs, {"--no-banner", "--json", "-r", "-j", jobs, "/t"});
    EXPECT_EQ(status, fontscan::kTooManyOpenFiles);
    EXPECT_EQ(text, before + R"({"type":"runtimeError","code":4,"operation":"search","path":"/t/d8/"})"
                             "\n");
  }
}

// A write target that keeps what it is written with the time of each write, safe to look at
// from another thread than the run's.
class TimedTarget : public fontscan::WriteTarget {
 public:
  fontscan::TargetKind kind() override { return fontscan::TargetKind::File; }
  bool isRegularFile() override { return false; }  // a pipe
  fontscan::WriteOutcome writeBytes(const char* data, std::size_t count) override {
    const std::lock_guard<std::mutex> lock(mutex_);
    bytes_.append(data, count);
    ++writes_;
    return {fontscan::WriteOutcome::Written, count};
  }
  fontscan::WriteOutcome writeUnits(const char16_t*, std::size_t) override {
    return {fontscan::WriteOutcome::Failed};
  }
  void waitUntilWritable() override {}

  std::string bytes() {
    const std::lock_guard<std::mutex> lock(mutex_);
    return bytes_;
  }
  int writes() {
    const std::lock_guard<std::mutex> lock(mutex_);
    return writes_;
  }

  // Waits up to wait for what was written to hold text; true when it does.
  bool waitFor(const std::string& text, std::chrono::milliseconds wait) {
    const auto until = std::chrono::steady_clock::now() + wait;
    while (bytes().find(text) == std::string::npos) {
      if (std::chrono::steady_clock::now() >= until) return false;
      std::this_thread::sleep_for(5ms);
    }
    return true;
  }

 private:
  std::mutex mutex_;
  std::string bytes_;
  int writes_ = 0;
};

// Runs torvisk with arguments on fs, standard output into target, on a thread of its own.
std::thread startTorvisk(fontscan::FileSystem& fs, fontscan::WriteTarget& target,
                         std::vector<std::string> arguments, int& status) {
  return std::thread([&fs, &target, arguments = std::move(arguments), &status] {
    fontscan::OutputChannel out(target, "standard output", fontscan::WriteFailure::Stops, false);
    fontscan_test::CapturedOutput console(fontscan::TargetKind::File,
                                          fontscan::WriteFailure::IsDropped);
    fontscan_test::CapturedOutput error(fontscan::TargetKind::File,
                                        fontscan::WriteFailure::IsDropped);
    status = fontscan::runProgram(torvisk::kTorviskTexts, arguments, fs,
                                  {console.channel, out, error.channel}, torvisk::kTorviskReport);
  });
}

// The read of file 40 of 60 hangs until released: once the report has waited for it on the
// threads, the records before it reach the pipe (within 2 s), with and without -r and in both
// forms; read one at a time (-j 1), they wait for the next 64 KiB block, or the end.
TEST(ReportWhileWalking, RecordsReachAPipeWhileTheRunWaitsForARead) {
  struct Case {
    std::vector<std::string> options;
    std::string lastBefore;  // what the report of file 39 holds
    bool arrives;
  };
  const Case cases[] = {
      {{"--json", "-r"}, R"("FullName":"Font 39")", true},
      {{"--json"}, R"("FullName":"Font 39")", true},
      {{"-r"}, "Full name: Font 39\r\n", true},
      {{"--json", "-r", "-j", "1"}, R"("FullName":"Font 39")", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.options));
    WaitingFileSystem fs;
    fs.readWait = 1ms;
    fs.directories = {"/p"};
    for (int i = 0; i < 60; ++i) {
      char name[16];
      std::snprintf(name, sizeof name, "/p/f%02d.pfa", i);
      fs.files[name] = fontNamed("Font " + std::to_string(i));
    }
    fs.held = "/p/f40.pfa";
    TimedTarget target;
    std::vector<std::string> arguments = {"--no-banner", "/p/*.pfa"};
    arguments.insert(arguments.end(), c.options.begin(), c.options.end());
    int status = -1;
    std::thread run = startTorvisk(fs, target, arguments, status);
    if (c.arrives) {
      EXPECT_TRUE(target.waitFor(c.lastBefore, 2000ms)) << target.bytes();
    } else {
      std::this_thread::sleep_for(300ms);
      EXPECT_EQ(target.bytes(), "");
    }
    EXPECT_EQ(target.bytes().find("Font 40"), std::string::npos);
    fs.release();
    run.join();
    EXPECT_EQ(status, 0);
    EXPECT_NE(target.bytes().find("Font 59"), std::string::npos);
  }
}

// The listing of folder d10 of 20 hangs until released: once the report has waited for the
// walk listing ahead on threads, the records of the folders before it reach the pipe (within
// 2 s); listed one at a time (-j 1), they wait for the next 64 KiB block, or the end.
TEST(ReportWhileWalking, RecordsReachAPipeWhileTheRunWaitsForAListing) {
  for (const bool threads : {true, false}) {
    SCOPED_TRACE(threads);
    WaitingFileSystem fs;
    fs.directories = {"/w"};
    for (int folder = 10; folder < 30; ++folder) {
      const std::string top = "/w/d" + std::to_string(folder);
      fs.directories.insert(top);
      fs.listingWaits[top + "/"] = 1ms;
      for (int i = 0; i < 2; ++i) {
        fs.files[top + "/f" + std::to_string(i) + ".pfa"] = fontNamed(top + " " + std::to_string(i));
      }
    }
    fs.held = "/w/d20/";
    TimedTarget target;
    int status = -1;
    std::thread run = startTorvisk(fs, target,
                                   {"--no-banner", "--json", "-r", "-j", threads ? "16" : "1", "/w"},
                                   status);
    if (threads) {
      EXPECT_TRUE(target.waitFor(R"("FullName":"/w/d19 1")", 2000ms)) << target.bytes();
    } else {
      std::this_thread::sleep_for(300ms);
      EXPECT_EQ(target.bytes(), "");
    }
    EXPECT_EQ(target.bytes().find("/w/d20/"), std::string::npos);
    fs.release();
    run.join();
    EXPECT_EQ(status, 0);
    EXPECT_NE(target.bytes().find(R"("FullName":"/w/d29 1")"), std::string::npos);
  }
}

// The masks' files are read while the list (--files-from) is still to come, and the listed
// files reported after them.
TEST(ReportWhileWalking, TheMasksFilesAreReadWhileTheListIsToCome) {
  WaitingFileSystem fs;
  fs.directories = {"/m"};
  for (const char* name : {"/m/a.pfa", "/m/b.pfa", "/m/c.pfa", "/l/x.pfa"}) {
    fs.files[name] = fontNamed(name);
  }
  fs.lists["list"] = "/l/x.pfa\n";
  TimedTarget target;
  int status = -1;
  std::thread run =
      startTorvisk(fs, target, {"--no-banner", "--json", "--files-from", "list", "/m/*.pfa"}, status);
  const auto until = std::chrono::steady_clock::now() + 2s;
  while (fs.reads() < 3 && std::chrono::steady_clock::now() < until) {
    std::this_thread::sleep_for(5ms);
  }
  EXPECT_EQ(fs.reads(), 3);
  fs.release();
  run.join();
  EXPECT_EQ(status, 0);
  const std::string out = target.bytes();
  EXPECT_LT(out.find("/m/c.pfa"), out.find("/l/x.pfa"));
}

// A list of 20 paths whose second half is still to come: once the report has waited for it,
// the records of the first ten paths, read from blocks that cut paths in two, reach the pipe
// (within 2 s), in both forms, with masks before them, and at -j 1 too: the list comes as
// fast as its writer writes it, whatever the reads in flight.
TEST(ReportWhileWalking, RecordsOfAListReachAPipeBeforeTheRestOfTheListHasCome) {
  struct Case {
    std::vector<std::string> options;
    std::string lastBefore;  // what the report of path 9 holds
  };
  const Case cases[] = {
      {{"--json"}, R"("FullName":"Listed 09")"},
      {{}, "Full name: Listed 09\r\n"},
      {{"--json", "-j", "1", "/m/*.pfa"}, R"("FullName":"Listed 09")"},
      {{"-r", "/m"}, "Full name: Listed 09\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.options));
    WaitingFileSystem fs;
    fs.directories = {"/m"};
    fs.files["/m/a.pfa"] = fontNamed("Mask A");
    std::string list;
    for (int i = 0; i < 20; ++i) {
      char path[16];
      std::snprintf(path, sizeof path, "/l/f%02d.pfa", i);
      fs.files[path] = fontNamed("Listed " + std::string(path + 4, 2));
      list += path + std::string("\n");
    }
    fs.lists["-"] = list;
    fs.listBlockBytes = 7;  // paths of 11 bytes: most cut across two blocks
    fs.listHeldAt = 10 * 11;
    TimedTarget target;
    std::vector<std::string> arguments = {"--no-banner", "--files-from", "-"};
    arguments.insert(arguments.end(), c.options.begin(), c.options.end());
    int status = -1;
    std::thread run = startTorvisk(fs, target, arguments, status);
    EXPECT_TRUE(target.waitFor(c.lastBefore, 2000ms)) << target.bytes();
    EXPECT_EQ(target.bytes().find("Listed 10"), std::string::npos);
    fs.release();
    run.join();
    EXPECT_EQ(status, 0);
    const std::string out = target.bytes();
    EXPECT_NE(out.find("Listed 19"), std::string::npos);
    if (c.options.size() > 1) {
      EXPECT_LT(out.find("Mask A"), out.find("Listed 00"));
    }
  }
}

// A list that fails half-way: torvisk reports the files of the paths read whole before the
// failure, then its run-time error, after the last whole line, the runtimeError record last;
// glenva's report is its error alone, with or without -r.
TEST(ReportWhileWalking, AListThatFailsHalfWayEndsWithItsErrorAfterTheRecordsOfThePathsBefore) {
  WaitingFileSystem fs;
  fs.directories = {"/l"};
  fs.files["/l/a.pfa"] = fontNamed("A");
  fs.files["/l/b.pfa"] = fontNamed("B");
  fs.lists["list"] = "/l/a.pfa\n/l/b.pfa\n/l/c";
  fs.listBlockBytes = 5;
  fs.listsCutShort["list"] = fontscan::kDiskReadError;
  fs.release();  // nothing held
  const auto [json, jsonStatus] = torviskRun(fs, {"--no-banner", "--json", "--files-from", "list"});
  EXPECT_EQ(jsonStatus, fontscan::kDiskReadError);
  EXPECT_EQ(json,
            R"({"type":"file","path":"/l/a.pfa","format":"pfa","signature":"FontType","FullName":"A"})" "\n"
            R"({"type":"file","path":"/l/b.pfa","format":"pfa","signature":"FontType","FullName":"B"})" "\n"
            R"({"type":"runtimeError","code":100,"operation":"read","path":"list"})" "\n");
  const auto [text, textStatus] = torviskRun(fs, {"--no-banner", "--files-from", "list"});
  EXPECT_EQ(textStatus, fontscan::kDiskReadError);
  EXPECT_EQ(text,
            "\r\nFont File: /l/a.pfa\r\nFont type: FontType\r\nFull name: A\r\n\r\n"
            "\r\nFont File: /l/b.pfa\r\nFont type: FontType\r\nFull name: B\r\n\r\n"
            "Runtime error 100 at read list.\r\n");
  for (const bool recursive : {false, true}) {
    SCOPED_TRACE(recursive);
    std::vector<std::string> arguments = {"--no-banner", "--files-from", "list"};
    if (recursive) arguments.insert(arguments.end(), {"-r", "/l"});
    fontscan_test::RunChannels channels;
    EXPECT_EQ(fontscan::runProgram(glenva::kGlenvaTexts, arguments, fs, channels.channels(),
                                   glenva::kGlenvaReport),
              fontscan::kDiskReadError);
    EXPECT_EQ(channels.out.text(), "Runtime error 100 at read list.\r\n");
  }
}

// On a fast file system nothing waits: the report goes out in 64 KiB blocks, at most one write
// more than its bytes need.
TEST(ReportWhileWalking, AFastRunWritesInWholeBlocks) {
  FakeFileSystem fs;
  fs.directories = {"/w"};
  for (int folder = 0; folder < 20; ++folder) {
    const std::string top = "/w/d" + std::to_string(folder);
    fs.directories.insert(top);
    for (int i = 0; i < 150; ++i) {
      fs.files[top + "/font" + std::to_string(i) + ".pfa"] = fontNamed("Fast " + std::to_string(i));
    }
  }
  for (const bool json : {false, true}) {
    SCOPED_TRACE(json);
    TimedTarget target;
    int status = -1;
    std::vector<std::string> arguments = {"--no-banner", "-r", "/w"};
    if (json) arguments.push_back("--json");
    startTorvisk(fs, target, arguments, status).join();
    EXPECT_EQ(status, 0);
    const std::size_t bytes = target.bytes().size();
    ASSERT_GT(bytes, 3u * 65536u);
    EXPECT_LE(static_cast<std::size_t>(target.writes()), (bytes + 65535) / 65536 + 1);
  }
}

// glenva's table of a survey is read while the walk goes on and sorted at the end: the same
// table as ever, and the status the code of the first file passed over in the table's order,
// not in the order the files were read (z.pfa, read first, sorts after a/b.pfa).
TEST(ReportWhileWalking, GlenvasSurveyTableIsSortedAtTheEndWithTheFirstCodeInItsOrder) {
  WaitingFileSystem fs;
  fs.directories = {"/s", "/s/a", "/s/m"};
  fs.files["/s/z.pfa"] = fontNamed("Z");
  fs.files["/s/c.pfa"] = fontNamed("C");
  fs.files["/s/a/b.pfa"] = fontNamed("B");
  fs.files["/s/m/x.pfa"] = "no font";
  fs.unreadable["/s/z.pfa"] = {0, fontscan::kAccessDenied, "open"};
  fs.unreadable["/s/a/b.pfa"] = {0, fontscan::kFileNotFound, "open"};
  fs.listingWaits["/s/a/"] = 3ms;  // listed ahead, it ends after /s/m/
  for (const char* jobs : {"1", "16"}) {
    SCOPED_TRACE(jobs);
    fontscan_test::RunChannels channels;
    const int status = fontscan::runProgram(glenva::kGlenvaTexts,
                                            {"--no-banner", "-r", "-j", jobs, "/s"}, fs,
                                            channels.channels(), glenva::kGlenvaReport);
    EXPECT_EQ(status, fontscan::kFileNotFound);
    EXPECT_EQ(channels.out.text(),
              fontscan_test::kGlenvaHeadings +
                  "a/b.pfa       could not be read (error 002)\r\n"
                  "c.pfa         C                              ??unk?? ??weight?? 0 false\r\n"
                  "m/x.pfa       does not appear to be a Type 1 font outline\r\n"
                  "z.pfa         could not be read (error 005)\r\n");
  }
}

// A step of files holding bytes.
fontscan::WalkStep stepOf(std::size_t bytes) {
  fontscan::WalkStep step;
  step.bytes = bytes;
  return step;
}

// The walk waits while the report holds what it may, and goes on once it frees some; a step
// larger than the bound goes alone. Before the report may take anything, nothing waits.
TEST(FoundFileStream, TheWalkWaitsWhenFullAndGoesOnWhenTheReportFreesSome) {
  fontscan::FoundFileStream stream(100);
  for (int i = 0; i < 3; ++i) stream.put(stepOf(60));  // not yet open: no bound
  stream.open();
  fontscan::WalkStep taken;
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(stream.tryTake(taken));
  stream.release(120);
  std::atomic<int> put{0};
  std::thread walk([&] {
    stream.put(stepOf(30));  // 60 + 30 fit
    ++put;
    stream.put(stepOf(30));  // 120 would not
    ++put;
    stream.put(stepOf(500));  // alone
    ++put;
  });
  // Waits for the walk to get as far as it can (a slow machine may take long), then a while
  // more, in which it must not get further.
  const auto reaches = [&put](int count) {
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (put.load() < count && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(5ms);
    }
    std::this_thread::sleep_for(100ms);
    return put.load();
  };
  EXPECT_EQ(reaches(1), 1);
  stream.release(60);  // 30 held: the next 30 fits
  EXPECT_EQ(reaches(2), 2);
  stream.release(60);  // nothing held: the large one goes
  walk.join();
  EXPECT_EQ(put.load(), 3);
  // Once the report stops, the walk's next step throws.
  stream.stop();
  EXPECT_THROW(stream.put(stepOf(1)), fontscan::WalkStopped);
}

}  // namespace
