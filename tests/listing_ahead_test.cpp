// Listing ahead of a -r walk on slow storage: the same files, outcomes and order as a serial
// walk, a listing ahead that failed listed again at its turn and alone, what is held ahead
// bounded, and nothing started on fast storage.
#include "fontscan/listing_ahead.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <new>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "fontscan/file_search.h"
#include "test_support.h"

namespace {

using namespace std::chrono_literals;

// A file system whose every listing takes a while, as on a share; safe to list from many
// threads. A listing can be made to fail, or to run out of memory, the first time only; and
// one started while another is in flight to find too many files open, as where those in
// flight hold every descriptor left.
class SlowTree : public fontscan_test::FakeFileSystem {
 public:
  std::chrono::microseconds delay{1000};
  std::map<std::string, int> failFirstTime;  // directory -> the code of its first listing
  std::set<std::string> memoryFirstTime;     // directories whose first listing throws
  std::map<std::string, int> failHalfWay;    // directory -> code after its first entry
  bool crowdedFails = false;    // a listing started beside another finds too many files open,
  bool crowdedHalfWay = false;  // after its first entry
  std::string heldUntilCrowded;  // a directory whose listing ends once a crowded one failed
  int crowdedFailures = 0;
  std::set<std::string> heldUntilReleased;  // directories whose listings end once released

  fontscan::ListingOutcome listDirectory(const fontscan::ListedDirectory& directory,
                                         const fontscan::DirectoryCheck& check,
                                         const fontscan::EntryFilter& filter,
                                         const fontscan::EntryVisitor& visit) override {
    const int inFlight = ++inFlight_;
    {
      const std::lock_guard<std::mutex> lock(mutex);
      mostInFlight = std::max(mostInFlight, inFlight);
      listingsOf[directory.path].push_back(inFlight);
      ++listings;
    }
    if (delay.count() != 0) std::this_thread::sleep_for(delay);
    struct Leave {
      std::atomic<int>& inFlight;
      ~Leave() { --inFlight; }
    } leave{inFlight_};
    std::unique_lock<std::mutex> lock(mutex);
    if (directory.path == heldUntilCrowded) {
      gate_.wait_for(lock, 10s, [this] { return crowdedFailures > 0; });
    }
    if (heldUntilReleased.count(directory.path) != 0) {
      gate_.wait_for(lock, 10s, [this] { return released_; });
    }
    if (crowdedFails && inFlight > 1) {
      ++crowdedFailures;
      gate_.notify_all();
      if (!crowdedHalfWay) return fontscan_test::failedWith(fontscan::kTooManyOpenFiles);
      bool first = true;
      FakeFileSystem::listDirectory(directory, check, filter,
                                    [&](std::string_view name, fontscan::EntryKind kind) {
                                      if (first) visit(name, kind);
                                      first = false;
                                    });
      return fontscan_test::failedWith(fontscan::kTooManyOpenFiles);
    }
    if (const auto failure = failFirstTime.find(directory.path); failure != failFirstTime.end()) {
      const int code = failure->second;
      failFirstTime.erase(failure);
      return fontscan_test::failedWith(code);
    }
    if (memoryFirstTime.erase(directory.path) != 0) throw std::bad_alloc();
    if (const auto failure = failHalfWay.find(directory.path); failure != failHalfWay.end()) {
      bool first = true;
      const fontscan::ListingOutcome outcome = FakeFileSystem::listDirectory(
          directory, check, filter, [&](std::string_view name, fontscan::EntryKind kind) {
            if (first) visit(name, kind);
            first = false;
          });
      if (outcome.kind != fontscan::ListingOutcome::Listed) return outcome;
      return fontscan_test::failedWith(failure->second);
    }
    return FakeFileSystem::listDirectory(directory, check, filter, visit);
  }

  // Lets the listings held until released end.
  void release() {
    const std::lock_guard<std::mutex> lock(mutex);
    released_ = true;
    gate_.notify_all();
  }

  int mostInFlight = 0;
  std::atomic<int> listings{0};  // read while other threads list
  std::map<std::string, std::vector<int>> listingsOf;  // listings in flight at each one's start
  std::mutex mutex;  // held while listingsOf changes

 private:
  std::atomic<int> inFlight_{0};
  std::condition_variable gate_;  // a crowded listing failed, or the held ones are released
  bool released_ = false;
};

// A tree /t/ of 6 folders a to f with 10 folders 0 to 9 each, a font and another file in each
// folder; /t/c/3/ cannot be listed, /t/d/2/ is /t/ again and /t/e/ lies on proc.
void makeTree(SlowTree& fs) {
  fs.directories.insert("/t");
  for (const char top : std::string("abcdef")) {
    const std::string folder = std::string("/t/") + top;
    fs.directories.insert(folder);
    fs.files[folder + "/f.pfb"] = "x";
    for (int sub = 0; sub < 10; ++sub) {
      const std::string below = folder + "/" + std::to_string(sub);
      fs.directories.insert(below);
      fs.files[below + "/f.pfb"] = "x";
      fs.files[below + "/g.afm"] = "x";
    }
  }
  fs.unlistable["/t/c/3/"] = fontscan::kAccessDenied;
  fs.sameDirectoryAs["/t/d/2/"] = "/t/";
  fs.pseudoDirectories.insert("/t/e/");
}

// What a -r search of masks meets: each file queued and each directory's outcome, in order.
std::vector<std::string> walk(SlowTree& fs, std::size_t listingsInFlight,
                              const std::vector<std::string>& masks = {"/t/*.pfb"},
                              bool recursive = true, const fontscan::WalkRules& rules = {}) {
  fontscan::FoundFileQueue queue;
  fontscan::MaskSearch search(fs, recursive);
  search.listingsInFlight = listingsInFlight;
  search.rules = rules;
  std::vector<std::string> met;
  search.events.directory = [&](const fontscan::DirectoryOutcome& outcome) {
    met.push_back("dir " + std::string(outcome.shown) + " " +
                  std::to_string(static_cast<int>(outcome.listing.kind)) + " " +
                  std::to_string(outcome.listing.code) + " " + std::to_string(outcome.queued));
  };
  fontscan::queueMasks(queue, search, masks);
  for (const fontscan::FoundFile& file : queue.records) {
    met.push_back("file " + fontscan::shownPath(fs, queue, file));
  }
  return met;
}

// Lists folders 0 to 9 of two top folders through ahead one by one, as a walk lists them, so
// that its listings are seen to wait and its threads start.
void listOneByOne(fontscan::ListingAhead& ahead, const char* first, const char* second) {
  for (int sub = 0; sub < 10; ++sub) {
    for (const char* top : {first, second}) {
      ahead.list(fontscan::maskDirectory(top + std::to_string(sub) + "/"), {},
                 [](std::string_view) { return true; }, [](std::string_view, fontscan::EntryKind) {});
    }
  }
}

// True once each of folders has been listed, false when half a minute goes by first.
bool listedSoon(SlowTree& fs, const std::vector<std::string>& folders) {
  const auto giveUp = std::chrono::steady_clock::now() + 30s;
  for (;; std::this_thread::sleep_for(1ms)) {
    {
      const std::lock_guard<std::mutex> lock(fs.mutex);
      if (std::all_of(folders.begin(), folders.end(),
                      [&](const std::string& folder) { return fs.listingsOf.count(folder) != 0; })) {
        return true;
      }
    }
    if (std::chrono::steady_clock::now() > giveUp) return false;
  }
}

// The listings made once those ahead stop, however loaded the machine: the count the same
// 300 ms on, past the listings made before the wait, or half a minute gone.
int listingsOnceStopped(const SlowTree& fs, int before) {
  const auto giveUp = std::chrono::steady_clock::now() + 30s;
  int last = -1;
  for (;;) {
    std::this_thread::sleep_for(300ms);
    const int now = fs.listings;
    if ((now == last && now > before) || std::chrono::steady_clock::now() > giveUp) return now;
    last = now;
  }
}

TEST(ListingAhead, ASlowWalkMeetsWhatASerialWalkMeets) {
  SlowTree serial;
  makeTree(serial);
  const std::vector<std::string> expected = walk(serial, 1);
  EXPECT_EQ(serial.mostInFlight, 1);
  ASSERT_GT(expected.size(), 100u);

  SlowTree ahead;
  makeTree(ahead);
  EXPECT_EQ(walk(ahead, 16), expected);
  EXPECT_GT(ahead.mostInFlight, 1);
  EXPECT_LE(ahead.mostInFlight, 16);
  // Nothing is listed twice but what failed, nor what the walk does not enter.
  EXPECT_EQ(ahead.listingsOf["/t/b/4/"].size(), 1u);
  EXPECT_EQ(ahead.listingsOf.count("/t/e/0/"), 0u);
  EXPECT_EQ(ahead.listingsOf.count("/t/d/2/a/"), 0u);

  // Two masks, each walking its tree afresh.
  SlowTree twiceSerial;
  makeTree(twiceSerial);
  SlowTree twiceAhead;
  makeTree(twiceAhead);
  EXPECT_EQ(walk(twiceAhead, 4, {"/t/a/*.pfb", "/t/*.afm"}),
            walk(twiceSerial, 1, {"/t/a/*.pfb", "/t/*.afm"}));
  EXPECT_LE(twiceAhead.mostInFlight, 4);
}

// Each rule of a walk, ahead as in the walk: what is excluded, too deep, on another device or a
// link not followed is never listed, and what is met is what a serial walk meets.
TEST(ListingAhead, AheadTheRulesOfTheWalkHoldAsInTheWalk) {
  struct Case {
    const char* what;
    fontscan::WalkRules rules;
    std::vector<std::string> listed;    // among others
    std::vector<std::string> unlisted;  // never, not even ahead
  };
  fontscan::WalkRules excluding;
  excluding.excluded = {"3", "B"};
  fontscan::WalkRules shallow;
  shallow.maxDepth = 3;
  fontscan::WalkRules oneDevice;
  oneDevice.oneFileSystem = true;
  fontscan::WalkRules following;
  following.followLinks = true;
  const Case cases[] = {
      {"excluded", excluding, {"/t/a/", "/t/c/4/"}, {"/t/b/", "/t/b/0/", "/t/a/3/", "/t/f/3/"}},
      {"three deep", shallow, {"/t/a/0/", "/t/f/9/"}, {"/t/a/0/z/", "/t/f/9/z/"}},
      // /t/c/ is looked at, on its device, and not entered.
      {"one device", oneDevice, {"/t/c/", "/t/a/9/"}, {"/t/c/0/", "/t/c/9/"}},
      {"links not followed", {}, {"/t/f/4/"}, {"/t/f/5/", "/t/f/5/x/"}},
      {"links followed", following, {"/t/f/5/", "/t/f/5/x/"}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto shapedTree = [](SlowTree& fs) {
      makeTree(fs);
      fs.devices["/t/c/"] = 2;
      fs.directoryLinks.insert("/t/f/5");
      fs.directories.insert("/t/f/5/x");
      fs.files["/t/f/5/x/h.pfb"] = "x";
      for (const char top : std::string("abcdef")) {
        for (int sub = 0; sub < 10; ++sub) {
          fs.directories.insert(std::string("/t/") + top + "/" + std::to_string(sub) + "/z");
        }
      }
    };
    SlowTree serial;
    shapedTree(serial);
    const std::vector<std::string> expected = walk(serial, 1, {"/t/*.pfb"}, true, c.rules);
    SlowTree ahead;
    shapedTree(ahead);
    EXPECT_EQ(walk(ahead, 16, {"/t/*.pfb"}, true, c.rules), expected);
    EXPECT_GT(ahead.mostInFlight, 1);
    for (const std::string& folder : c.listed) {
      EXPECT_EQ(ahead.listingsOf.count(folder), 1u) << folder;
    }
    for (const std::string& folder : c.unlisted) {
      EXPECT_EQ(serial.listingsOf.count(folder), 0u) << folder;
      EXPECT_EQ(ahead.listingsOf.count(folder), 0u) << folder;
    }
  }
}

// The directories listed by the time the listings ahead stop while a -r walk of /t/*.pfb on 16
// threads waits in folder, which it reaches after listing before directories.
std::set<std::string> listedWhileTheWalkWaitsIn(SlowTree& fs, const std::string& folder,
                                                int before) {
  fontscan::FoundFileQueue queue;
  fontscan::MaskSearch search(fs, true);
  search.listingsInFlight = 16;
  std::set<std::string> listed;
  search.events.directory = [&](const fontscan::DirectoryOutcome& outcome) {
    if (outcome.shown != folder) return;
    listingsOnceStopped(fs, before);
    const std::lock_guard<std::mutex> lock(fs.mutex);
    for (const auto& [path, starts] : fs.listingsOf) listed.insert(path);
  };
  fontscan::queueMasks(queue, search, {"/t/*.pfb"});
  return listed;
}

// The threads go on below what they list ahead, in the order the walk reaches the folders: by
// the time the walk is in the first folder, the next ones are listed, and what lies in them.
TEST(ListingAhead, TheThreadsGoOnBelowWhatTheyListAhead) {
  SlowTree fs;
  makeTree(fs);
  const std::set<std::string> listedWhileWaiting = listedWhileTheWalkWaitsIn(fs, "/t/a/9/", 12);
  for (const char* below : {"/t/b/0/", "/t/b/9/", "/t/c/5/", "/t/f/9/"}) {
    EXPECT_EQ(listedWhileWaiting.count(below), 1u) << below;
  }
  // Not into a folder the walk does not enter.
  EXPECT_EQ(listedWhileWaiting.count("/t/e/0/"), 0u);
}

TEST(ListingAhead, AListingThatFailsAheadIsListedAgainAtItsTurnAlone) {
  SlowTree serial;
  makeTree(serial);
  const std::vector<std::string> expected = walk(serial, 1);

  SlowTree ahead;
  makeTree(ahead);
  ahead.failFirstTime["/t/f/7/"] = fontscan::kTooManyOpenFiles;
  ahead.memoryFirstTime.insert("/t/f/8/");
  ahead.failFirstTime["/t/c/3/"] = fontscan::kTooManyOpenFiles;  // then as it always fails
  EXPECT_EQ(walk(ahead, 16), expected);
  for (const std::string directory : {"/t/f/7/", "/t/f/8/", "/t/c/3/"}) {
    ASSERT_EQ(ahead.listingsOf[directory].size(), 2u) << directory;
    EXPECT_EQ(ahead.listingsOf[directory][1], 1) << directory;  // nothing else in flight
  }
}

// The walk's own listing, made at its turn beside a listing ahead, finds too many files open:
// no failure of its folder. It is listed again once the other has ended, alone, and its
// entries are handed on once, whether the failure came at its start or half-way.
TEST(ListingAhead, TooManyOpenFilesBesideAListingAheadIsListedAgainAlone) {
  const auto all = [](std::string_view) { return true; };
  const auto none = [](std::string_view, fontscan::EntryKind) {};
  for (const bool halfWay : {false, true}) {
    SCOPED_TRACE(halfWay ? "half-way" : "at its start");
    SlowTree fs;
    makeTree(fs);
    std::vector<std::string> serial;
    fs.FakeFileSystem::listDirectory(
        fontscan::maskDirectory("/t/c/"), {}, all,
        [&](std::string_view name, fontscan::EntryKind) { serial.emplace_back(name); });
    ASSERT_EQ(serial.size(), 11u);
    fs.crowdedFails = true;
    fs.crowdedHalfWay = halfWay;
    fs.heldUntilCrowded = "/t/a/";
    fontscan::ListingAhead ahead(fs, 16);
    listOneByOne(ahead, "/t/b/", "/t/f/");
    // Listed ahead by the threads, which have started.
    ahead.expect(fontscan::maskDirectory("/t/a/"));
    ASSERT_TRUE(listedSoon(fs, {"/t/a/"}));
    std::vector<std::string> names;
    const auto keep = [&](std::string_view name, fontscan::EntryKind) {
      names.emplace_back(name);
    };
    EXPECT_EQ(ahead.list(fontscan::maskDirectory("/t/c/"), {}, all, keep), fontscan_test::kListed);
    EXPECT_EQ(names, serial);
    EXPECT_EQ(fs.listingsOf["/t/c/"], (std::vector<int>{2, 1}));  // beside /t/a/, then alone
    EXPECT_EQ(ahead.list(fontscan::maskDirectory("/t/a/"), {}, all, none), fontscan_test::kListed);
    EXPECT_EQ(fs.crowdedFailures, 1);
  }
}

// The walk's own listing at its turn counts with the listings ahead: with as many in flight as
// allowed, it waits until one has ended.
TEST(ListingAhead, TheWalksOwnListingWaitsForRoomBesideTheListingsAhead) {
  const auto all = [](std::string_view) { return true; };
  const auto none = [](std::string_view, fontscan::EntryKind) {};
  SlowTree fs;
  makeTree(fs);
  fs.heldUntilReleased = {"/t/a/", "/t/b/"};
  fontscan::ListingAhead ahead(fs, 2);
  listOneByOne(ahead, "/t/c/", "/t/f/");
  ahead.expect(fontscan::maskDirectory("/t/b/"));
  ahead.expect(fontscan::maskDirectory("/t/a/"));
  ASSERT_TRUE(listedSoon(fs, {"/t/a/", "/t/b/"}));
  fontscan::ListingOutcome outcome = fontscan_test::failedWith(-100);
  std::thread walk([&] { outcome = ahead.list(fontscan::maskDirectory("/t/d/"), {}, all, none); });
  std::this_thread::sleep_for(100ms);
  {
    const std::lock_guard<std::mutex> lock(fs.mutex);
    EXPECT_EQ(fs.listingsOf.count("/t/d/"), 0u);
  }
  fs.release();
  walk.join();
  EXPECT_EQ(outcome, fontscan_test::kListed);
  EXPECT_EQ(fs.mostInFlight, 2);
}

// The walk's own listing beside a listing ahead that fails for another reason than too many
// open files is that folder's failure: it is neither listed again nor held up by the other.
TEST(ListingAhead, AnotherFailureBesideAListingAheadIsTheFoldersOwn) {
  SlowTree fs;
  makeTree(fs);
  fs.heldUntilReleased = {"/t/a/"};
  fontscan::ListingAhead ahead(fs, 2);
  listOneByOne(ahead, "/t/b/", "/t/f/");
  ahead.expect(fontscan::maskDirectory("/t/a/"));
  ASSERT_TRUE(listedSoon(fs, {"/t/a/"}));
  std::atomic<bool> done{false};
  fontscan::ListingOutcome outcome;
  std::thread walk([&] {
    outcome = ahead.list(fontscan::maskDirectory("/t/c/3/"), {},
                         [](std::string_view) { return true; },
                         [](std::string_view, fontscan::EntryKind) {});
    done = true;
  });
  const auto giveUp = std::chrono::steady_clock::now() + 5s;
  while (!done && std::chrono::steady_clock::now() < giveUp) std::this_thread::sleep_for(1ms);
  EXPECT_TRUE(done) << "held up by the listing ahead";
  fs.release();
  walk.join();
  EXPECT_EQ(outcome, fontscan_test::failedWith(fontscan::kAccessDenied));
  const std::lock_guard<std::mutex> lock(fs.mutex);
  EXPECT_EQ(fs.listingsOf["/t/c/3/"], (std::vector<int>{2}));  // once, beside /t/a/
}

// Where every listing started beside another finds too many files open, a walk on threads meets
// what a serial walk meets.
TEST(ListingAhead, AWalkWhoseListingsBesideOthersFindTooManyFilesOpenMeetsWhatASerialOneMeets) {
  SlowTree serial;
  makeTree(serial);
  const std::vector<std::string> expected = walk(serial, 1);
  for (const bool halfWay : {false, true}) {
    SlowTree crowded;
    makeTree(crowded);
    crowded.crowdedFails = true;
    crowded.crowdedHalfWay = halfWay;
    EXPECT_EQ(walk(crowded, 16), expected);
    EXPECT_GT(crowded.crowdedFailures, 0);
  }
}

TEST(ListingAhead, AListingThatFailsHalfWayGivesWhatItGivesSerially) {
  SlowTree serial;
  makeTree(serial);
  serial.failHalfWay["/t/b/"] = fontscan::kDiskReadError;
  const std::vector<std::string> expected = walk(serial, 1);
  EXPECT_TRUE(std::any_of(expected.begin(), expected.end(), [](const std::string& met) {
    return met.rfind("dir /t/b/ 2 100 ", 0) == 0;
  }));

  SlowTree ahead;
  makeTree(ahead);
  ahead.failHalfWay["/t/b/"] = fontscan::kDiskReadError;
  EXPECT_EQ(walk(ahead, 16), expected);
  EXPECT_EQ(ahead.listingsOf["/t/b/"].size(), 2u);
}

TEST(ListingAhead, WithoutRecursionTheLaterMasksDirectoriesAreListedAhead) {
  std::vector<std::string> masks;
  for (const char top : std::string("abcdef")) {
    for (int sub = 0; sub < 10; ++sub) {
      masks.push_back(std::string("/t/") + top + "/" + std::to_string(sub) + "/*.afm");
    }
  }
  masks.push_back("/t/a/missing/*.pfb");
  masks.push_back("/t/a/1/f.pfb");   // found without a listing
  masks.push_back("/t/b/5/*.pfb");   // a directory listed before
  masks.push_back("/t/c/*.pfb");     // one holding folders, which are not gone into
  SlowTree serial;
  makeTree(serial);
  const std::vector<std::string> expected = walk(serial, 1, masks, false);
  SlowTree ahead;
  makeTree(ahead);
  ahead.failFirstTime["/t/e/4/"] = fontscan::kTooManyOpenFiles;
  EXPECT_EQ(walk(ahead, 16, masks, false), expected);
  EXPECT_GT(ahead.mostInFlight, 1);
  EXPECT_EQ(ahead.listingsOf["/t/e/4/"].size(), 2u);
  EXPECT_EQ(ahead.listingsOf["/t/a/missing/"].size(), 1u);
  EXPECT_EQ(ahead.listingsOf["/t/c/0/"].size(), 1u);
}

// The place of a folder in the order a -r walk reaches it: its path, each separator as a zero
// byte, so that a folder's subfolders come before the next folder ("a/99" before "a.b").
std::string walkOrderOf(const std::string& path) {
  std::string key = path;
  std::replace(key.begin(), key.end(), '/', '\0');
  return key;
}

// A tree whose listings, once the walk's own first ones are made, each wait until the test lets
// it end, so that the test sees which are in flight at once, whatever the machine's speed: a
// listing of a folder the walk reaches is known to come once its parent is listed.
class GatedTree : public fontscan_test::FakeFileSystem {
 public:
  // The first listings end after 2 ms each, so that the walk sees its listings wait for storage
  // and starts its threads; every later one waits for the test.
  std::size_t ungated = 8;

  fontscan::ListingOutcome listDirectory(const fontscan::ListedDirectory& directory,
                                         const fontscan::DirectoryCheck& check,
                                         const fontscan::EntryFilter& filter,
                                         const fontscan::EntryVisitor& visit) override {
    std::unique_lock<std::mutex> lock(mutex_);
    const std::string& path = directory.path;
    started.push_back(path);
    if (startedOnes_.insert(walkOrderOf(path)).second && known_.count(walkOrderOf(path)) != 0) {
      --knownNotStarted_;
    }
    if (started.size() <= ungated) {
      lock.unlock();
      std::this_thread::sleep_for(2ms);
      lock.lock();
    } else {
      inFlight_.emplace(walkOrderOf(path), path);
      changed_.notify_all();
      changed_.wait(lock, [&] { return released_.erase(path) != 0 || open_; });
      inFlight_.erase(walkOrderOf(path));
    }
    const fontscan::ListingOutcome outcome =
        FakeFileSystem::listDirectory(directory, check, filter, visit);
    if (outcome == fontscan_test::kListed) {
      for (const std::string& folder : directories) {
        if (folder.size() > path.size() && folder.compare(0, path.size(), path) == 0 &&
            folder.find('/', path.size()) == std::string::npos) {
          know(folder + "/");
        }
      }
    }
    changed_.notify_all();
    return outcome;
  }

  // Lets the listings end one at a time until walkDone, each time once as many are in flight
  // as can be: mostInFlight, or every folder known and not yet listed. False, every listing
  // then let go, when ten seconds pass with fewer in flight.
  bool letListingsEndInTurn(std::size_t mostInFlight, const std::atomic<bool>& walkDone,
                            std::string& stuckAt) {
    std::unique_lock<std::mutex> lock(mutex_);
    bool inTurn = true;
    bool lastNext = false;
    while (!walkDone) {
      const bool full = changed_.wait_for(lock, 10s, [&] {
        if (walkDone) return true;
        return !inFlight_.empty() &&
               inFlight_.size() == std::min(mostInFlight, inFlight_.size() + knownNotStarted_);
      });
      if (walkDone) break;
      if (!full) {
        stuckAt = std::to_string(inFlight_.size()) + " in flight after " +
                  std::to_string(started.size()) + " listings";
        inTurn = false;
        open_ = true;
        changed_.notify_all();
        break;
      }
      // By turns the last and the first: listings end in any order, not only in the walk's.
      lastNext = !lastNext;
      released_.insert(lastNext ? inFlight_.rbegin()->second : inFlight_.begin()->second);
      changed_.notify_all();
      // Until that listing has ended, so that what is in flight is counted anew.
      changed_.wait(lock, [&] { return released_.empty(); });
    }
    return inTurn;
  }

  // A folder known to come before any listing: that of a mask.
  void know(const std::string& folder) {
    const std::string key = walkOrderOf(folder);
    if (known_.insert(key).second && startedOnes_.count(key) == 0) ++knownNotStarted_;
  }

  // Wakes the test once the walk is done.
  void walkEnded() {
    const std::lock_guard<std::mutex> lock(mutex_);
    changed_.notify_all();
  }

  std::vector<std::string> started;  // every listing, in the order they started

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::map<std::string, std::string> inFlight_;  // walk order -> path, of those held
  std::set<std::string> known_;                  // walk order of the folders known to come
  std::set<std::string> startedOnes_;            // walk order of those started
  std::size_t knownNotStarted_ = 0;
  std::set<std::string> released_;
  bool open_ = false;  // every listing let go
};

// A walk of masks (by default a -r walk of /t/*.pfb) on mostInFlight threads over fs, whose
// listings end in turn: false, with where, when fewer were ever in flight than could be.
bool walkInTurn(GatedTree& fs, std::size_t mostInFlight, std::string& stuckAt,
                const std::vector<std::string>& masks = {"/t/*.pfb"}, bool recursive = true) {
  std::atomic<bool> walkDone{false};
  std::thread walk([&] {
    fontscan::FoundFileQueue queue;
    fontscan::MaskSearch search(fs, recursive);
    search.listingsInFlight = mostInFlight;
    fontscan::queueMasks(queue, search, masks);
    walkDone = true;
    fs.walkEnded();
  });
  const bool inTurn = fs.letListingsEndInTurn(mostInFlight, walkDone, stuckAt);
  walk.join();
  return inTurn;
}

// How far the listings started strayed from the walk's order: threads that start at once may
// begin their listings in any order among them, so with N in flight at most N - 1 places.
std::size_t farthestOutOfOrder(const std::vector<std::string>& started) {
  std::vector<std::string> inWalkOrder = started;
  std::sort(inWalkOrder.begin(), inWalkOrder.end(), [](const std::string& a, const std::string& b) {
    return walkOrderOf(a) < walkOrderOf(b);
  });
  std::size_t farthest = 0;
  for (std::size_t at = 0; at < started.size(); ++at) {
    const auto place = static_cast<std::size_t>(
        std::find(inWalkOrder.begin(), inWalkOrder.end(), started[at]) - inWalkOrder.begin());
    farthest = std::max(farthest, place > at ? place - at : at - place);
  }
  return farthest;
}

// The folders below /t: for each count of a level, that many folders in each folder of the
// level above, named by number.
void makeLevels(GatedTree& fs, const std::vector<int>& counts) {
  fs.directories.insert("/t");
  std::vector<std::string> level{"/t"};
  for (const int count : counts) {
    std::vector<std::string> below;
    for (const std::string& folder : level) {
      for (int i = 0; i < count; ++i) below.push_back(folder + "/" + std::to_string(100 + i));
    }
    for (const std::string& folder : below) fs.directories.insert(folder);
    level = std::move(below);
  }
}

// Wherever the tree has as many folders known and not yet listed, the threads keep as many
// listings in flight as the requests in flight allow, also deep inside the first of many
// folders; every folder is listed once.
TEST(ListingAhead, TheThreadsKeepAsManyListingsInFlightAsTheTreeAllows) {
  struct Shape {
    const char* what;
    std::vector<int> levels;  // folders in each folder, level by level
    std::vector<std::size_t> inFlight;
  };
  const Shape shapes[] = {
      {"wide", {100, 10}, {4, 16, 64}},
      {"first of many folders holding many", {70, 1, 12}, {4, 16, 64}},
      {"narrow and deep", {2, 2, 2, 2, 2, 2, 2, 2}, {4, 16, 64}},
      // More folders expected below listings ahead, all told, than 4 MiB of them: once the walk
      // expects them itself, they are held no longer.
      {"wider than what is held", {120, 140}, {16}},
  };
  for (const Shape& shape : shapes) {
    for (const std::size_t mostInFlight : shape.inFlight) {
      SCOPED_TRACE(std::string(shape.what) + " at " + std::to_string(mostInFlight));
      GatedTree fs;
      makeLevels(fs, shape.levels);
      std::string stuckAt;
      EXPECT_TRUE(walkInTurn(fs, mostInFlight, stuckAt)) << stuckAt;
      std::set<std::string> listed(fs.started.begin(), fs.started.end());
      EXPECT_EQ(listed.size(), fs.started.size());
      EXPECT_EQ(listed.size(), fs.directories.size());
    }
  }
}

// The threads list what the walk reaches first: a folder's subfolders, each whole, before the
// next folder, even where the next one's name sorts before the separator ("a.b" after "a/99").
TEST(ListingAhead, TheThreadsListInTheOrderTheWalkReachesTheFolders) {
  GatedTree fs;
  for (const char* folder : {"/t", "/t/a", "/t/a.b", "/t/a.b/c"}) fs.directories.insert(folder);
  for (int sub = 0; sub < 100; ++sub) {
    fs.directories.insert("/t/a/" + std::string(sub < 10 ? "0" : "") + std::to_string(sub));
  }
  std::string stuckAt;
  EXPECT_TRUE(walkInTurn(fs, 4, stuckAt)) << stuckAt;
  EXPECT_LE(farthestOutOfOrder(fs.started), 3u);
  EXPECT_EQ(fs.started.size(), 104u);
}

// Without recursion the threads list the directories of the masks to come in the masks' order,
// as many at once as the requests in flight allow.
TEST(ListingAhead, WithoutRecursionTheNextMasksDirectoriesComeFirst) {
  GatedTree fs;
  fs.directories.insert("/t");
  std::vector<std::string> masks;
  for (int sub = 0; sub < 130; ++sub) {
    const std::string folder = "/t/" + std::to_string(1000 + sub);
    fs.directories.insert(folder);
    fs.know(folder + "/");
    masks.push_back(folder + "/*.pfb");
  }
  std::string stuckAt;
  EXPECT_TRUE(walkInTurn(fs, 16, stuckAt, masks, false)) << stuckAt;
  EXPECT_EQ(fs.started.size(), masks.size());
  EXPECT_LE(farthestOutOfOrder(fs.started), 15u);
}

// A tree of slow listings that counts the bytes of names held ahead of a walk waiting in one
// folder: those of the listings ended of the folders the walk reaches after it.
class HeldAheadTree : public SlowTree {
 public:
  explicit HeldAheadTree(std::string folder) : waitsIn_(std::move(folder)) {}

  fontscan::ListingOutcome listDirectory(const fontscan::ListedDirectory& directory,
                                         const fontscan::DirectoryCheck& check,
                                         const fontscan::EntryFilter& filter,
                                         const fontscan::EntryVisitor& visit) override {
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      // Until the walk goes on, no listing ahead is taken: all of them are held.
      if (!goneOn_ && heldAhead_ >= fontscan::kListedBytesHeld) startedBeyond = true;
      ++inFlight_;
    }
    std::size_t bytes = 0;
    const fontscan::ListingOutcome outcome = SlowTree::listDirectory(
        directory, check, filter, [&](std::string_view name, fontscan::EntryKind kind) {
          bytes += name.size() + 2;  // as a listing holds it: its kind, its name, a zero byte
          visit(name, kind);
        });
    const std::lock_guard<std::mutex> lock(mutex_);
    --inFlight_;
    if (walkOrderOf(directory.path) > walkOrderOf(waitsIn_)) heldAhead_ += bytes;
    changed_.notify_all();
    return outcome;
  }

  // Called by the walk in its folder: waits until the listings ahead hold nearly 4 MiB (the
  // bookkeeping of a few folders short) with none in flight; false after half a minute.
  bool waitUntilFilled() {
    std::unique_lock<std::mutex> lock(mutex_);
    const bool filled = changed_.wait_for(lock, 30s, [&] {
      return inFlight_ == 0 && heldAhead_ + 64 * 1024 >= fontscan::kListedBytesHeld;
    });
    goneOn_ = true;
    return filled;
  }

  std::size_t heldAhead() {
    const std::lock_guard<std::mutex> lock(mutex_);
    return heldAhead_;
  }

  bool startedBeyond = false;  // a listing started while 4 MiB were held ahead

 private:
  const std::string waitsIn_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::size_t heldAhead_ = 0;
  int inFlight_ = 0;
  bool goneOn_ = false;
};

// While the walk waits at one folder, the threads list ahead of it until what they hold comes to
// 4 MiB, however few folders that is, and start no listing beyond: those under way are finished.
TEST(ListingAhead, WhatIsHeldAheadIsBoundedByItsBytes) {
  HeldAheadTree fs("/t/1030/");
  // Long enough for a listing of 800 long names to count as waiting rather than working,
  // even where the processor time of a thread is counted in ticks of 10 ms or more (Wine).
  fs.delay = 20ms;
  fs.directories.insert("/t");
  constexpr std::size_t kNameLength = 250;
  for (int sub = 0; sub < 130; ++sub) {
    const std::string folder = "/t/" + std::to_string(1000 + sub);
    fs.directories.insert(folder);
    for (int i = 0; i < 800; ++i) {
      const std::string number = std::to_string(i);
      fs.files[folder + "/" + std::string(kNameLength - number.size(), 'n') + number] = "";
    }
  }
  bool filled = false;
  fontscan::FoundFileQueue queue;
  fontscan::MaskSearch search(fs, true);
  search.listingsInFlight = 16;
  search.events.directory = [&](const fontscan::DirectoryOutcome& outcome) {
    if (outcome.shown == "/t/1030/") filled = fs.waitUntilFilled();
  };
  fontscan::queueMasks(queue, search, {"/t/*.pfb"});
  EXPECT_TRUE(filled) << fs.heldAhead() << " bytes held ahead";
  EXPECT_FALSE(fs.startedBeyond);
  EXPECT_EQ(fs.listings.load(), 131);
}

TEST(ListingAhead, NothingIsStartedOnFastStorage) {
  SlowTree fs;
  fs.delay = 0us;
  makeTree(fs);
  fontscan::ListingAhead ahead(fs, 16);
  for (int round = 0; round < 3; ++round) {
    for (const std::string& directory : fs.directories) {
      const std::string path = directory + "/";
      ahead.expectBelow({path, 3}, {});
      ahead.list({path, 3}, {}, [](std::string_view) { return true; },
                 [](std::string_view, fontscan::EntryKind) {});
    }
  }
  EXPECT_EQ(fs.mostInFlight, 1);
}

}  // namespace
