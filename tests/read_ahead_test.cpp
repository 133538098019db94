// Reading ahead on slow storage: the same bytes, results and reports as reading serially, a
// read ahead that failed read again at its turn, nothing started on fast storage, and no
// read in flight waited for once the reading is abandoned.
#include "fontscan/read_ahead.h"

#include <gtest/gtest.h>

#include <atomic>
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <map>
#include <new>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "glenva/lister.h"
#include "mac_wrapper_maker.h"
#include "test_support.h"
#include "torvisk/info_report.h"

namespace {

// The reads in flight of a run without -j.
constexpr std::size_t kReadsInFlight = 16;

// A file system whose every read takes a while, as on a share; safe to read from many
// threads. Reads can be made to fail, always or only the first time.
class SlowFileSystem : public fontscan_test::FakeFileSystem {
 public:
  std::chrono::microseconds delay{1000};
  std::set<std::string> failAlways;
  std::set<std::string> failFirstTime;
  std::set<std::string> denied;  // opened by nobody

  using fontscan::FileSystem::readStart;
  fontscan::ReadResult readStart(const std::string& path, unsigned char* data,
                                 std::size_t capacity,
                                 const fontscan::FurtherReads& further) override {
    const int inFlight = ++inFlight_;
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      mostInFlight = std::max(mostInFlight, inFlight);
      readsOf[path].push_back(inFlight);
    }
    if (delay.count() != 0) std::this_thread::sleep_for(delay);
    if (path == hanging) {
      // As a share that stopped answering: held until released, for ten seconds at most.
      std::unique_lock<std::mutex> lock(mutex_);
      hangingEntered_ = true;
      gate_.notify_all();
      gate_.wait_for(lock, std::chrono::seconds(10), [this] { return released_; });
      hangingEnded_ = true;
    }
    fontscan::ReadResult result;
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      if (failAlways.count(path) != 0 || failFirstTime.erase(path) != 0) {
        result = {0, fontscan::kTooManyOpenFiles, "open"};
      } else if (denied.count(path) != 0) {
        result = {0, fontscan::kAccessDenied, "open"};
      } else if (const auto file = files.find(path); file == files.end()) {
        result = {0, fontscan::kFileNotFound, "open"};
      } else {
        result.count = std::min(capacity, file->second.size());
        std::memcpy(data, file->second.data(), result.count);
        if (further) {
          fontscan_test::StringFile open(file->second, readsAt);
          result = further(result, open);
        }
      }
    }
    --inFlight_;
    return result;
  }

  // Waits until no read is in flight: a run that stopped left its reads ahead to end on
  // their own, and they use the file system until they do.
  void waitUntilNoReadInFlight() const {
    while (inFlight_ != 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }

  // Waits until the read of the hanging file has begun.
  void waitUntilHanging() {
    std::unique_lock<std::mutex> lock(mutex_);
    gate_.wait_for(lock, std::chrono::seconds(10), [this] { return hangingEntered_; });
  }

  // True while the read of the hanging file has begun and not ended.
  bool hangs() {
    const std::lock_guard<std::mutex> lock(mutex_);
    return hangingEntered_ && !hangingEnded_;
  }

  // Lets the hanging read end.
  void release() {
    const std::lock_guard<std::mutex> lock(mutex_);
    released_ = true;
    gate_.notify_all();
  }

  // The files whose reads have begun so far.
  std::size_t filesRead() {
    const std::lock_guard<std::mutex> lock(mutex_);
    return readsOf.size();
  }

  int mostInFlight = 0;
  std::map<std::string, std::vector<int>> readsOf;  // the reads in flight at each read's start
  std::string hanging;  // the file whose read waits until released

 private:
  std::condition_variable gate_;
  bool hangingEntered_ = false;
  bool hangingEnded_ = false;
  bool released_ = false;
  std::mutex mutex_;
  std::atomic<int> inFlight_{0};
};

std::string pathOf(std::size_t index) { return "/f/" + std::to_string(index) + ".pfa"; }

void setPath(std::size_t index, std::string& path) { path = pathOf(index); }

// What reading files 0 to count - 1 in turn gives: each result's code, its container's format,
// and its bytes.
std::vector<std::string> readAll(fontscan::FileSystem& fs, std::size_t count,
                                 std::size_t readsInFlight, bool* readAhead = nullptr) {
  fontscan::ReadAhead reader(fs, count, setPath, readsInFlight);
  std::vector<std::string> results;
  std::vector<unsigned char> data(fontscan::kHeaderCapacity);
  for (std::size_t i = 0; i < count; ++i) {
    const fontscan::FontRead read = reader.read(i, data.data());
    const fontscan::ReadResult& result = read.result;
    results.push_back(std::to_string(result.error) + ":" +
                      (result.error == 0 ? std::to_string(static_cast<int>(read.container.format)) + ":" : "") +
                      std::string(data.begin(), data.begin() + static_cast<long>(result.count)));
  }
  if (readAhead != nullptr) *readAhead = reader.readingAhead();
  return results;
}

// While one read waits, the threads read on past it, as far as the window: four times as many
// files as are in flight, the waiting one among them.
TEST(ReadAhead, WhileOneReadWaitsTheOthersReadOnAsFarAsTheWindow) {
  SlowFileSystem fs;
  for (std::size_t i = 0; i < 100; ++i) fs.files[pathOf(i)] = "font";
  fs.hanging = pathOf(20);
  std::thread reading([&fs] { readAll(fs, 100, 4); });
  fs.waitUntilHanging();
  std::size_t read = 0;
  for (std::size_t before = 0;; before = read) {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    read = fs.filesRead();
    if (read == before) break;
  }
  fs.release();
  reading.join();
  EXPECT_EQ(read, 20u + fontscan::readAheadWindow(4));
  EXPECT_EQ(fontscan::readAheadWindow(4), 16u);
  EXPECT_EQ(fontscan::readAheadWindow(60), 240u);
  EXPECT_EQ(fontscan::readAheadWindow(64), 256u);
  EXPECT_EQ(fontscan::readAheadWindow(256), 256u);
}

TEST(ReadAhead, OnSlowStorageReadsAheadAndGivesWhatSerialReadsGive) {
  SlowFileSystem fs;
  for (std::size_t i = 0; i < 60; ++i) fs.files[pathOf(i)] = "font " + std::to_string(i);
  // Mac wrappers among them: their further reads are made on the threads too.
  for (std::size_t i = 3; i < 60; i += 7) {
    fs.files[pathOf(i)] = fontscan_test::appleDouble(
        fontscan_test::resourceFork(fontscan_test::postResources(
            "%!FontType1-1.0: W" + std::to_string(i) + "\n/FontInfo 1 dict dup begin\nend\n", 5)),
        "LWFNT1UT", 20000);
  }
  fs.failAlways = {pathOf(30)};
  fs.failFirstTime = {pathOf(40)};
  bool readAhead = false;
  const std::vector<std::string> ahead = readAll(fs, 60, kReadsInFlight, &readAhead);
  EXPECT_TRUE(readAhead);
  EXPECT_GT(fs.mostInFlight, 1);
  EXPECT_LE(fs.mostInFlight, static_cast<int>(kReadsInFlight));
  // The read ahead of file 40 failed; read again at its turn it succeeded, and alone.
  ASSERT_EQ(fs.readsOf[pathOf(40)].size(), 2u);
  EXPECT_EQ(fs.readsOf[pathOf(40)][1], 1);
  EXPECT_EQ(fs.readsOf[pathOf(30)].back(), 1);

  SlowFileSystem serialFs;
  serialFs.files = fs.files;
  serialFs.failAlways = {pathOf(30)};
  const std::vector<std::string> serial = readAll(serialFs, 60, 1, &readAhead);  // -j 1
  EXPECT_FALSE(readAhead);
  EXPECT_EQ(serialFs.mostInFlight, 1);
  EXPECT_EQ(ahead, serial);

  // -j 2: two reads in flight, on threads.
  SlowFileSystem twoFs;
  twoFs.files = fs.files;
  twoFs.failAlways = {pathOf(30)};
  EXPECT_EQ(readAll(twoFs, 60, 2, &readAhead), serial);
  EXPECT_TRUE(readAhead);
  EXPECT_EQ(twoFs.mostInFlight, 2);
  EXPECT_EQ(ahead[30], "4:");
  EXPECT_EQ(ahead[40], "0:0:font 40");
  EXPECT_EQ(ahead[10], "0:2:%!FontType1-1.0: W10\r/FontInfo 1 dict dup begin\rend\r");
}

TEST(ReadAhead, NothingIsStartedOnFastStorageAndAReadNeverReachedIsDropped) {
  SlowFileSystem fast;
  fast.delay = std::chrono::microseconds(0);
  for (std::size_t i = 0; i < 40; ++i) fast.files[pathOf(i)] = "x";
  bool readAhead = true;
  readAll(fast, 40, kReadsInFlight, &readAhead);
  EXPECT_FALSE(readAhead);

  // More files than the ten read and the window after them.
  const std::size_t window = fontscan::readAheadWindow(kReadsInFlight);
  SlowFileSystem slow;
  for (std::size_t i = 0; i < 10 + window + 10; ++i) slow.files[pathOf(i)] = "x";
  {
    fontscan::ReadAhead reader(slow, slow.files.size(), setPath, kReadsInFlight);
    std::vector<unsigned char> data(fontscan::kHeaderCapacity);
    for (std::size_t i = 0; i < 10; ++i) reader.read(i, data.data());
    EXPECT_TRUE(reader.readingAhead());
  }  // the run stops here: the threads are joined, the reads ahead dropped
  EXPECT_LE(slow.readsOf.size(), 10 + window);
}

TEST(ReadAhead, WithFewerFilesThanReadsInFlightNothingIsReadPastTheLast) {
  // Reading ahead starts after the eighth slow read, with room for more reads than the files
  // left.
  for (const std::size_t count : {9u, 12u, 20u}) {
    SCOPED_TRACE(std::to_string(count) + " files");
    SlowFileSystem fs;
    // Long enough for every one of the first eight reads to count as slow, even where the
    // processor time of a thread is counted in ticks of 10 ms or more (Wine).
    fs.delay = std::chrono::milliseconds(20);
    for (std::size_t i = 0; i < count; ++i) fs.files[pathOf(i)] = "font " + std::to_string(i);
    std::vector<std::size_t> asked;
    bool readAhead = false;
    {
      fontscan::ReadAhead reader(
          fs, count,
          [&](std::size_t index, std::string& path) {
            asked.push_back(index);
            setPath(index, path);
          },
          kReadsInFlight);
      std::vector<unsigned char> data(fontscan::kHeaderCapacity);
      for (std::size_t i = 0; i < count; ++i) {
        const fontscan::ReadResult result = reader.read(i, data.data()).result;
        EXPECT_EQ(result.error, 0);
        EXPECT_EQ(std::string(data.begin(), data.begin() + static_cast<long>(result.count)),
                  "font " + std::to_string(i));
      }
      readAhead = reader.readingAhead();
    }
    EXPECT_TRUE(readAhead) << "no reading ahead: nothing tested";
    EXPECT_EQ(*std::max_element(asked.begin(), asked.end()), count - 1);
    EXPECT_EQ(fs.readsOf.size(), count);
  }
}

// A slow file system whose reads of one file throw std::bad_alloc, as converting its path may
// on Windows: only on the threads that read ahead, or on every thread.
class ThrowingFileSystem : public SlowFileSystem {
 public:
  std::string throwsAt;
  bool onEveryThread = false;
  std::thread::id reportingThread = std::this_thread::get_id();

  using fontscan::FileSystem::readStart;
  fontscan::ReadResult readStart(const std::string& path, unsigned char* data,
                                 std::size_t capacity,
                                 const fontscan::FurtherReads& further) override {
    if (path == throwsAt && (onEveryThread || std::this_thread::get_id() != reportingThread)) {
      throw std::bad_alloc();
    }
    return SlowFileSystem::readStart(path, data, capacity, further);
  }
};

// A read beside the reads ahead (a companion's) that finds too many files open is made again
// once none is in flight; then the threads go on, to the last file.
TEST(ReadAhead, AReadBesideThatFindsTooManyFilesOpenIsMadeAgainAloneAndTheReadsGoOn) {
  SlowFileSystem fs;
  // Long enough for a read to count as waiting even where the processor time of a thread is
  // counted in ticks of 10 ms or more (Wine), and for reads ahead to be left once it is made.
  fs.delay = std::chrono::milliseconds(20);
  for (std::size_t i = 0; i < 16; ++i) fs.files[pathOf(i)] = "font " + std::to_string(i);
  const std::string beside = "/f/beside.afm";
  fs.files[beside] = "afm";
  fs.failFirstTime = {beside};
  fontscan::ReadAhead reader(fs, 16, setPath, 2);
  std::vector<unsigned char> data(fontscan::kHeaderCapacity);
  std::size_t next = 0;
  // Once the threads start, the files left are within the window: no later read adds one.
  while (next < 13 && !reader.readingAhead()) reader.read(next++, data.data());
  ASSERT_TRUE(reader.readingAhead());
  const fontscan::ReadResult result = reader.readBeside(beside, data.data(), data.size());
  EXPECT_EQ(result.error, 0);
  EXPECT_EQ(std::string(data.begin(), data.begin() + static_cast<long>(result.count)), "afm");
  ASSERT_EQ(fs.readsOf[beside].size(), 2u);
  EXPECT_EQ(fs.readsOf[beside][1], 1);  // alone
  for (; next < 16; ++next) {
    const fontscan::FontRead read = reader.read(next, data.data());
    EXPECT_EQ(std::string(data.begin(), data.begin() + static_cast<long>(read.result.count)),
              "font " + std::to_string(next));
  }
}

TEST(ReadAhead, AFailedReadAndAnAbandonedReaderWaitForNoHangingRead) {
  SlowFileSystem slow;
  for (std::size_t i = 0; i < 40; ++i) slow.files[pathOf(i)] = "x";
  slow.hanging = pathOf(14);
  slow.denied = {pathOf(12)};
  {
    fontscan::ReadAhead reader(slow, 40, setPath, kReadsInFlight);
    std::vector<unsigned char> data(fontscan::kHeaderCapacity);
    for (std::size_t i = 0; i < 12; ++i) reader.read(i, data.data());
    ASSERT_TRUE(reader.readingAhead());
    slow.waitUntilHanging();
    // Read again at its turn, the denied file waits for no other read: it is denied alone too.
    EXPECT_EQ(reader.read(12, data.data()).result.error, fontscan::kAccessDenied);
    EXPECT_TRUE(slow.hangs());
    reader.abandon();
  }  // gone, one of its threads still reading
  EXPECT_TRUE(slow.hangs());
  slow.release();
  slow.waitUntilNoReadInFlight();
}

// What a program prints on the file system, and its exit status.
std::pair<std::string, int> report(const fontscan::ProgramReport& body, fontscan::FileSystem& fs,
                                   const std::vector<std::string>& arguments) {
  fontscan_test::RunChannels channels;
  const int status =
      fontscan::runProgram(torvisk::kTorviskTexts, arguments, fs, channels.channels(), body);
  return {channels.out.text(), status};
}

TEST(ReadAhead, BothProgramsReportTheSameWithReadAheadOnAndOff) {
  SlowFileSystem slow;
  slow.directories = {"/f"};
  for (std::size_t i = 0; i < 50; ++i) {
    slow.files[pathOf(i)] = "%!FontType1-1.0: F\n/FontInfo\n/FullName (Font " +
                            std::to_string(i) + ") def\nend def\n";
  }
  slow.failFirstTime = {pathOf(20)};
  SlowFileSystem fast;
  fast.delay = std::chrono::microseconds(0);
  fast.directories = slow.directories;
  fast.files = slow.files;
  for (const auto& body : {torvisk::kTorviskReport, glenva::kGlenvaReport}) {
    for (const char* json : {"", "--json"}) {
      std::vector<std::string> arguments = {"/f/*.pfa"};
      if (*json != '\0') arguments.push_back(json);
      slow.failFirstTime = {pathOf(20)};
      slow.failAlways = {};
      fast.failAlways = {};
      EXPECT_EQ(report(body, slow, arguments), report(body, fast, arguments));
      // A failing file in the middle stops both at the same place.
      slow.failAlways = {pathOf(35)};
      fast.failAlways = {pathOf(35)};
      const auto stopped = report(body, slow, arguments);
      slow.waitUntilNoReadInFlight();
      EXPECT_EQ(stopped, report(body, fast, arguments));
      EXPECT_EQ(stopped.second, fontscan::kTooManyOpenFiles);
    }
  }
  EXPECT_GT(slow.mostInFlight, 1);
}

// A slow file system on which a read or listing started while another is in flight finds too
// many files open, as where those in flight hold every descriptor left; safe to use from many
// threads.
class CrowdedFileSystem : public fontscan_test::FakeFileSystem {
 public:
  fontscan::ListingOutcome listDirectory(const fontscan::ListedDirectory& directory,
                                         const fontscan::DirectoryCheck& check,
                                         const fontscan::EntryFilter& filter,
                                         const fontscan::EntryVisitor& visit) override {
    const InFlight entered(*this);
    if (entered.crowded) {
      ++crowdedListings;
      return fontscan_test::failedWith(fontscan::kTooManyOpenFiles);
    }
    const std::lock_guard<std::mutex> lock(listing_);
    return FakeFileSystem::listDirectory(directory, check, filter, visit);
  }

  using fontscan::FileSystem::readStart;
  fontscan::ReadResult readStart(const std::string& path, unsigned char* data,
                                 std::size_t capacity,
                                 const fontscan::FurtherReads& further) override {
    const InFlight entered(*this);
    if (entered.crowded) {
      ++crowdedReads;
      return {0, fontscan::kTooManyOpenFiles, "open"};
    }
    return FakeFileSystem::readStart(path, data, capacity, further);
  }

  std::atomic<int> crowdedListings{0};
  std::atomic<int> crowdedReads{0};

 private:
  // One read or listing in flight, each answered after a millisecond.
  struct InFlight {
    explicit InFlight(CrowdedFileSystem& fs) : inFlight(fs.inFlight_), crowded(++inFlight > 1) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ~InFlight() { --inFlight; }
    std::atomic<int>& inFlight;
    const bool crowded;
  };

  std::atomic<int> inFlight_{0};
  std::mutex listing_;
};

TEST(ReadAhead, WhereReadsAndListingsBesideOthersFindTooManyFilesOpenBothReportAsSerially) {
  CrowdedFileSystem fs;
  fs.directories = {"/c"};
  for (int folder = 10; folder < 30; ++folder) {
    const std::string top = "/c/d" + std::to_string(folder);
    fs.directories.insert(top);
    fs.directories.insert(top + "/sub");
    for (int i = 0; i < 6; ++i) {
      fs.files[top + "/f" + std::to_string(i) + ".pfa"] =
          "%!FontType1-1.0: F\n/FontInfo\n/FullName (Font " + std::to_string(folder * 10 + i) +
          ") def\nend def\n";
    }
    // A companion read beside the reads ahead, for the names it gives.
    fs.files[top + "/f0.afm"] =
        "StartFontMetrics 4.1\nFontName Other" + std::to_string(folder) + "\n";
    fs.files[top + "/sub/s.pfa"] = "no font";
  }
  for (const auto& body : {torvisk::kTorviskReport, glenva::kGlenvaReport}) {
    for (const bool json : {false, true}) {
      std::vector<std::string> serial = {"-r", "-j", "1", "/c"};
      std::vector<std::string> threads = {"-r", "/c"};
      if (json) {
        for (const char* option : {"--json", "--companions"}) {
          serial.push_back(option);
          threads.push_back(option);
        }
      }
      const auto expected = report(body, fs, serial);
      EXPECT_EQ(expected.second, 0);
      if (json) {
        EXPECT_NE(expected.first.find(R"("name":"Other29")"), std::string::npos);
      }
      EXPECT_EQ(report(body, fs, threads), expected);
    }
  }
  EXPECT_GT(fs.crowdedListings.load(), 0);
  EXPECT_GT(fs.crowdedReads.load(), 0);
}

TEST(ReadAhead, AReadThatThrowsOnAThreadEndsAsTheReportingThreadsOwn) {
  // Files 0 to 39, the throwing one well after reading ahead has started. The run that memory
  // stops leaves its reads in flight to end on their own, so the file system outlives the test.
  static ThrowingFileSystem* const kept = new ThrowingFileSystem;
  ThrowingFileSystem& fs = *kept;
  fs.directories = {"/f"};
  for (std::size_t i = 0; i < 40; ++i) {
    fs.files[pathOf(i)] = "%!FontType1-1.0: F\n/FontInfo\n/FullName (Font " +
                          std::to_string(i) + ") def\nend def\n";
  }
  fs.throwsAt = pathOf(30);
  SlowFileSystem fast;
  fast.delay = std::chrono::microseconds(0);
  fast.directories = fs.directories;
  fast.files = fs.files;
  for (const auto& body : {torvisk::kTorviskReport, glenva::kGlenvaReport}) {
    // Thrown on a thread only: read again at its turn, the file reads as ever.
    fs.onEveryThread = false;
    EXPECT_EQ(report(body, fs, {"/f/*.pfa"}), report(body, fast, {"/f/*.pfa"}));
    // Thrown wherever it is read: the run's own report of memory running out.
    fs.onEveryThread = true;
    const auto [text, status] = report(body, fs, {"/f/*.pfa"});
    EXPECT_EQ(status, fontscan::kHeapOverflow);
    const std::string last = "Runtime error 203 at allocate memory.\r\n";
    ASSERT_GE(text.size(), last.size());
    EXPECT_EQ(text.substr(text.size() - last.size()), last);
  }
  EXPECT_GT(fs.mostInFlight, 1);
}

}  // namespace
