// The requests a run makes to storage, its listings and reads: at -j N at most N in flight at
// once, the walk's and the report's together, whatever the tree, program and form, and the
// report the same as one request at a time gives; the places go in the order requests came, a
// request that found too many files open is made again alone, and a read that hangs holds one
// place only.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "fontscan/front_end.h"
#include "fontscan/shared_requests.h"
#include "glenva/lister.h"
#include "test_support.h"
#include "torvisk/info_report.h"

namespace {

using namespace std::chrono_literals;
using fontscan_test::FakeFileSystem;

std::string fontNamed(const std::string& name) {
  return "%!FontType1-1.0: F\n/FontInfo\n/FullName (" + name + ") def\nend def\n";
}

// A fake file system whose listings and reads each take a while, so that those made at once
// overlap, and which counts how many are in flight at once at most; the listing or read of one
// path (held) waits until released. Safe to use from several threads.
class CountingFileSystem : public FakeFileSystem {
 public:
  std::chrono::microseconds listingWait{500};
  std::chrono::microseconds readWait{500};
  std::string held;

  fontscan::ListingOutcome listDirectory(const fontscan::ListedDirectory& directory,
                                         const fontscan::DirectoryCheck& check,
                                         const fontscan::EntryFilter& filter,
                                         const fontscan::EntryVisitor& visit) override {
    const InFlight inFlight(*this, directory.path, listingWait, listingsMade_);
    const std::lock_guard<std::mutex> lock(listing_);
    return FakeFileSystem::listDirectory(directory, check, filter, visit);
  }

  using fontscan::FileSystem::readStart;
  fontscan::ReadResult readStart(const std::string& path, unsigned char* data,
                                 std::size_t capacity,
                                 const fontscan::FurtherReads& further) override {
    const InFlight inFlight(*this, path, readWait, readsMade_);
    return FakeFileSystem::readStart(path, data, capacity, further);
  }

  // The most listings and reads that were in flight at once so far.
  int peak() {
    const std::lock_guard<std::mutex> lock(mutex_);
    return peak_;
  }
  int listingsMade() {
    const std::lock_guard<std::mutex> lock(mutex_);
    return listingsMade_;
  }
  int readsMade() {
    const std::lock_guard<std::mutex> lock(mutex_);
    return readsMade_;
  }
  // The paths of the listings and reads begun so far, in the order they began.
  std::vector<std::string> begun() {
    const std::lock_guard<std::mutex> lock(mutex_);
    return begun_;
  }

  // Waits up to 2 s for the held request to begin; true once it has.
  bool waitForHeld() {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, 2s, [this] { return heldBegun_; });
  }

  // Waits up to 2 s for done to say true (asked with the counts unlocked); true once it does.
  template <typename Done>
  bool waitUntil(const Done& done) {
    const auto until = std::chrono::steady_clock::now() + 2s;
    while (!done()) {
      if (std::chrono::steady_clock::now() >= until) return false;
      std::this_thread::sleep_for(2ms);
    }
    return true;
  }

  void release() {
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      released_ = true;
    }
    changed_.notify_all();
  }

 private:
  // One listing or read in flight, for as long as it waits.
  struct InFlight {
    InFlight(CountingFileSystem& counting, const std::string& path, std::chrono::microseconds wait,
             int& made)
        : fs(counting) {
      std::unique_lock<std::mutex> lock(fs.mutex_);
      fs.peak_ = std::max(fs.peak_, ++fs.now_);
      ++made;
      fs.begun_.push_back(path);
      if (path == fs.held) {
        fs.heldBegun_ = true;
        fs.changed_.notify_all();
        // Ten seconds at most, should a test fail before it releases what waits.
        fs.changed_.wait_for(lock, 10s, [&] { return fs.released_; });
        return;
      }
      lock.unlock();
      std::this_thread::sleep_for(wait);
    }
    ~InFlight() {
      const std::lock_guard<std::mutex> lock(fs.mutex_);
      --fs.now_;
    }
    CountingFileSystem& fs;
  };

  std::mutex listing_;  // the fake's listings are made one at a time, once waited for
  std::mutex mutex_;
  std::condition_variable changed_;
  int now_ = 0;
  int peak_ = 0;
  int listingsMade_ = 0;
  int readsMade_ = 0;
  std::vector<std::string> begun_;
  bool heldBegun_ = false;
  bool released_ = false;
};

// Reads path through requests on a thread of its own, once that thread runs.
std::thread readOn(fontscan::SharedRequests& requests, std::string path) {
  std::promise<void> started;
  std::future<void> running = started.get_future();
  std::thread reader([&requests, &started, path = std::move(path)] {
    started.set_value();
    unsigned char data[64];
    requests.readStart(path, data, sizeof data);
  });
  running.wait();
  return reader;
}

// With one place, requests that wait for it are made in the order they came, one at a time,
// after the one that holds it.
TEST(SharedRequests, ThePlacesGoInTheOrderTheRequestsCame) {
  CountingFileSystem fs;
  fs.readWait = 0us;
  fs.held = "/h";
  fontscan::SharedRequests requests(fs, 1);
  std::vector<std::thread> threads;
  threads.push_back(readOn(requests, "/h"));
  ASSERT_TRUE(fs.waitForHeld());
  for (const char* path : {"/a", "/b", "/c", "/d"}) {
    threads.push_back(readOn(requests, path));
    std::this_thread::sleep_for(30ms);  // waiting for its place before the next comes
  }
  EXPECT_EQ(fs.begun(), std::vector<std::string>{"/h"});
  fs.release();
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(fs.begun(), (std::vector<std::string>{"/h", "/a", "/b", "/c", "/d"}));
  EXPECT_EQ(fs.peak(), 1);
}

// A read that finds too many files open beside another in flight is made again once that one
// has ended, alone, before a read that came after it, though places are free.
TEST(SharedRequests, TooManyFilesOpenIsMadeAgainAloneBeforeTheRequestsAfterIt) {
  CountingFileSystem fs;
  fs.readWait = 0us;
  fs.held = "/h";
  fs.unreadable["/t"] = {0, fontscan::kTooManyOpenFiles, "open"};
  fontscan::SharedRequests requests(fs, 4);
  std::vector<std::thread> threads;
  threads.push_back(readOn(requests, "/h"));
  ASSERT_TRUE(fs.waitForHeld());
  threads.push_back(readOn(requests, "/t"));
  std::this_thread::sleep_for(30ms);
  threads.push_back(readOn(requests, "/a"));
  std::this_thread::sleep_for(30ms);
  EXPECT_EQ(fs.begun(), (std::vector<std::string>{"/h", "/t"}));
  fs.release();
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(fs.begun(), (std::vector<std::string>{"/h", "/t", "/t", "/a"}));
  EXPECT_EQ(fs.peak(), 2);
}

// What is no listing or read is handed on at once, beside a request that holds the one place:
// the walk's word on the opens to come from a folder, a look at a path, a path list.
TEST(SharedRequests, TheRestIsHandedOnAtOnce) {
  struct Told : CountingFileSystem {
    std::vector<std::pair<std::string, std::size_t>> opens;
    void opensToCome(const std::string& directory, std::size_t count) override {
      opens.emplace_back(directory, count);
    }
  } fs;
  fs.held = "/h";
  fs.directories = {"/d"};
  fs.lists["list"] = "/a\n";
  fontscan::SharedRequests requests(fs, 1);
  std::thread holder = readOn(requests, "/h");
  ASSERT_TRUE(fs.waitForHeld());
  requests.opensToCome("/d/", 3);
  EXPECT_EQ(requests.pathKind("/d").kind, fontscan::EntryKind::Directory);
  std::string list;
  EXPECT_EQ(requests.readPathList("list", [&](std::string_view block) { list += block; }), 0);
  EXPECT_EQ(list, "/a\n");
  fs.release();
  holder.join();
  EXPECT_EQ(fs.opens, (std::vector<std::pair<std::string, std::size_t>>{{"/d/", 3}}));
}

// The tree /t of a shape: folders of font files, some with a folder below, one file that
// cannot be opened in every seven (passed over, and read again at its turn), and beside each
// font an AFM that --companions reads.
enum class Shape { Wide, Deep };

void makeTree(CountingFileSystem& fs, Shape shape) {
  fs.directories = {"/t"};
  int made = 0;
  const auto addFonts = [&](const std::string& folder, int count) {
    for (int i = 0; i < count; ++i, ++made) {
      const std::string stem = folder + "/f" + std::to_string(i);
      fs.files[stem + ".pfa"] = fontNamed(stem);
      fs.files[stem + ".afm"] = "FontName F" + std::to_string(made) + "\n";
      if (made % 7 == 3) fs.unreadable[stem + ".pfa"] = {0, fontscan::kAccessDenied, "open"};
    }
  };
  addFonts("/t", 3);
  if (shape == Shape::Wide) {
    for (int folder = 0; folder < 40; ++folder) {
      const std::string top = "/t/d" + std::to_string(folder);
      fs.directories.insert(top);
      addFonts(top, 4);
      if (folder % 4 == 0) {
        fs.directories.insert(top + "/in");
        addFonts(top + "/in", 2);
      }
    }
  } else {
    std::string folder = "/t";
    for (int depth = 0; depth < 30; ++depth) {
      folder += "/n" + std::to_string(depth);
      fs.directories.insert(folder);
      fs.directories.insert(folder + "-side");
      addFonts(folder, 3);
      addFonts(folder + "-side", 2);
    }
  }
}

// What a run of program gives: its standard output and its status.
std::pair<std::string, int> runOf(bool glenva, fontscan::FileSystem& fs,
                                  const std::vector<std::string>& arguments) {
  fontscan_test::RunChannels channels;
  const int status =
      glenva ? fontscan::runProgram(glenva::kGlenvaTexts, arguments, fs, channels.channels(),
                                    glenva::kGlenvaReport)
             : fontscan::runProgram(torvisk::kTorviskTexts, arguments, fs, channels.channels(),
                                    torvisk::kTorviskReport);
  return {channels.out.text(), status};
}

struct Form {
  const char* name;
  bool glenva;
  std::vector<std::string> options;
};

const Form kForms[] = {
    {"torvisk", false, {}},
    {"torvisk --json --companions", false, {"--json", "--companions"}},
    {"glenva", true, {}},
    {"glenva --json --companions", true, {"--json", "--companions"}},
};

// At -j N no more than N listings and reads are in flight at once, on every shape of tree, in
// either program and form (reads while the walk goes on, or after it; a file read again at its
// turn; the companions read beside a file), and the report is the one -j 1 gives, byte for
// byte, with its status; -j 1 makes one request at a time.
TEST(RequestsInFlight, AtMostJobsAtOnceAndTheReportOfOneAtATime) {
  for (const Shape shape : {Shape::Wide, Shape::Deep}) {
    for (const Form& form : kForms) {
      SCOPED_TRACE(std::string(form.name) + (shape == Shape::Wide ? " wide" : " deep"));
      std::pair<std::string, int> serial;
      for (const int jobs : {1, 2, 4, 16}) {
        SCOPED_TRACE(jobs);
        CountingFileSystem fs;
        makeTree(fs, shape);
        std::vector<std::string> arguments = {"--no-banner", "-r", "-j", std::to_string(jobs)};
        arguments.insert(arguments.end(), form.options.begin(), form.options.end());
        arguments.push_back("/t/*.pfa");
        const auto run = runOf(form.glenva, fs, arguments);
        EXPECT_LE(fs.peak(), jobs);
        if (jobs == 1) {
          serial = run;
          EXPECT_NE(serial.second, 0);  // the files passed over
        } else {
          EXPECT_EQ(run.second, serial.second);
          EXPECT_EQ(run.first, serial.first);
        }
      }
    }
  }
}

// A read that hangs holds its one place: at -j 4 the walk lists on and the files after it are
// read ahead, no more than 4 requests in flight; at -j 1 nothing else is made until it ends. Either
// way the report is whole once it ends.
TEST(RequestsInFlight, AHangingReadHoldsOnePlaceAndTheOthersGoOn) {
  std::string serial;
  for (const int jobs : {1, 4}) {
    SCOPED_TRACE(jobs);
    CountingFileSystem fs;
    fs.listingWait = 3ms;
    fs.directories = {"/t"};
    for (int folder = 0; folder < 20; ++folder) {
      const std::string top = "/t/d" + std::to_string(folder + 10);
      fs.directories.insert(top);
      for (int i = 0; i < 5; ++i) fs.files[top + "/f" + std::to_string(i) + ".pfa"] = fontNamed(top);
    }
    // At -j 1 early, with folders left to list; at -j 4 once the reads ahead have begun.
    fs.readWait = 1ms;
    fs.held = jobs == 1 ? "/t/d12/f1.pfa" : "/t/d18/f0.pfa";
    std::pair<std::string, int> run;
    std::thread program([&] {
      run = runOf(false, fs, {"--no-banner", "--json", "-r", "-j", std::to_string(jobs), "/t"});
    });
    ASSERT_TRUE(fs.waitForHeld());
    const int listingsAtHold = fs.listingsMade();
    const int readsAtHold = fs.readsMade();
    if (jobs == 1) {
      std::this_thread::sleep_for(300ms);
      EXPECT_LT(listingsAtHold, 21);  // the walk had more to list
      EXPECT_EQ(fs.listingsMade(), listingsAtHold);
      EXPECT_EQ(fs.readsMade(), readsAtHold);
    } else {
      EXPECT_TRUE(fs.waitUntil(
          [&] { return fs.listingsMade() >= 21 && fs.readsMade() >= readsAtHold + 3; }))
          << fs.listingsMade() << " listings, " << fs.readsMade() << " reads, "
          << readsAtHold << " at the hold";
    }
    fs.release();
    program.join();
    EXPECT_LE(fs.peak(), jobs);
    EXPECT_EQ(run.second, 0);
    if (jobs == 1) serial = run.first;
    EXPECT_EQ(run.first, serial);
    EXPECT_NE(serial.find(R"("path":"/t/d29/f4.pfa")"), std::string::npos);
  }
}

}  // namespace
