// Reading ahead on slow storage: the same bytes, results and reports as reading serially, a
// read ahead that failed read again at its turn, and nothing started on fast storage.
#include "fontscan/read_ahead.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "glenva/lister.h"
#include "test_support.h"
#include "torvisk/info_report.h"

namespace {

// A file system whose every read takes a while, as on a share; safe to read from many
// threads. Reads can be made to fail, always or only the first time.
class SlowFileSystem : public fontscan_test::FakeFileSystem {
 public:
  std::chrono::microseconds delay{1000};
  std::set<std::string> failAlways;
  std::set<std::string> failFirstTime;

  fontscan::ReadResult readStart(const std::string& path, unsigned char* data,
                                 std::size_t capacity) override {
    const int inFlight = ++inFlight_;
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      mostInFlight = std::max(mostInFlight, inFlight);
      readsOf[path].push_back(inFlight);
    }
    if (delay.count() != 0) std::this_thread::sleep_for(delay);
    fontscan::ReadResult result;
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      if (failAlways.count(path) != 0 || failFirstTime.erase(path) != 0) {
        result = {0, fontscan::kTooManyOpenFiles, "open"};
      } else if (const auto file = files.find(path); file == files.end()) {
        result = {0, fontscan::kFileNotFound, "open"};
      } else {
        result.count = std::min(capacity, file->second.size());
        std::memcpy(data, file->second.data(), result.count);
      }
    }
    --inFlight_;
    return result;
  }

  int mostInFlight = 0;
  std::map<std::string, std::vector<int>> readsOf;  // the reads in flight at each read's start

 private:
  std::mutex mutex_;
  std::atomic<int> inFlight_{0};
};

std::string pathOf(std::size_t index) { return "/f/" + std::to_string(index) + ".pfa"; }

void setPath(std::size_t index, std::string& path) { path = pathOf(index); }

// What reading files 0 to count - 1 in turn gives: each result's code, and its bytes.
std::vector<std::string> readAll(fontscan::FileSystem& fs, std::size_t count,
                                 std::size_t readsInFlight, bool* readAhead = nullptr) {
  fontscan::ReadAhead reader(fs, count, setPath, readsInFlight);
  std::vector<std::string> results;
  std::vector<unsigned char> data(fontscan::kHeaderCapacity);
  for (std::size_t i = 0; i < count; ++i) {
    const fontscan::ReadResult result = reader.read(i, data.data());
    results.push_back(std::to_string(result.error) + ":" +
                      std::string(data.begin(), data.begin() + static_cast<long>(result.count)));
  }
  if (readAhead != nullptr) *readAhead = reader.readingAhead();
  return results;
}

TEST(ReadAhead, OnSlowStorageReadsAheadAndGivesWhatSerialReadsGive) {
  SlowFileSystem fs;
  for (std::size_t i = 0; i < 60; ++i) fs.files[pathOf(i)] = "font " + std::to_string(i);
  fs.failAlways = {pathOf(30)};
  fs.failFirstTime = {pathOf(40)};
  bool readAhead = false;
  const std::vector<std::string> ahead = readAll(fs, 60, fontscan::kReadsInFlight, &readAhead);
  EXPECT_TRUE(readAhead);
  EXPECT_GT(fs.mostInFlight, 1);
  EXPECT_LE(fs.mostInFlight, static_cast<int>(fontscan::kReadsInFlight));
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
  EXPECT_EQ(ahead[40], "0:font 40");
}

TEST(ReadAhead, NothingIsStartedOnFastStorageAndAReadNeverReachedIsDropped) {
  SlowFileSystem fast;
  fast.delay = std::chrono::microseconds(0);
  for (std::size_t i = 0; i < 40; ++i) fast.files[pathOf(i)] = "x";
  bool readAhead = true;
  readAll(fast, 40, fontscan::kReadsInFlight, &readAhead);
  EXPECT_FALSE(readAhead);

  SlowFileSystem slow;
  slow.files = fast.files;
  {
    fontscan::ReadAhead reader(slow, 40, setPath);
    std::vector<unsigned char> data(fontscan::kHeaderCapacity);
    for (std::size_t i = 0; i < 10; ++i) reader.read(i, data.data());
    EXPECT_TRUE(reader.readingAhead());
  }  // the run stops here: the threads are joined, the reads ahead dropped
  EXPECT_LT(slow.readsOf.size(), 40u);
}

// What a program prints on the file system, and its exit status.
std::pair<std::string, int> report(const fontscan::ProgramBody& body, fontscan::FileSystem& fs,
                                   const std::vector<std::string>& arguments) {
  fontscan_test::CapturedOutput console(fontscan::TargetKind::File,
                                        fontscan::WriteFailure::IsDropped);
  fontscan_test::CapturedOutput out;
  fontscan_test::CapturedOutput error(fontscan::TargetKind::File,
                                      fontscan::WriteFailure::IsDropped);
  const int status = fontscan::runProgram(torvisk::kTorviskTexts, arguments, fs,
                                          {console.channel, out.channel, error.channel}, body);
  return {out.text(), status};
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
  for (const auto& body : {fontscan::ProgramBody(torvisk::torviskBody),
                           fontscan::ProgramBody(glenva::glenvaBody)}) {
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
      EXPECT_EQ(stopped, report(body, fast, arguments));
      EXPECT_EQ(stopped.second, fontscan::kTooManyOpenFiles);
    }
  }
  EXPECT_GT(slow.mostInFlight, 1);
}

}  // namespace
