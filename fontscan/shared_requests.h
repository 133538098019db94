// The limits that the listings and reads of one run share, made from several threads at once (a
// walk that lists folders while the report reads files): how many are in flight at once (-j N),
// and the limit of open files.
//
// At most N are in flight at once, the walk's and the report's together: a request waits for a
// place before it is made, and the places go to the requests waiting in the order they came, so
// that neither the listings nor the reads of the next files can be kept waiting by the others.
// A request holds its place only while it is made, never while it waits for anything else, so
// no wait of the run's can close on itself. A listing or read that finds too many files open may
// have found them held by the others in flight, so it is made again alone, once none is in
// flight and none starting until it ends: the result a run that makes one request at a time
// gets.
#ifndef FONTSCAN_SHARED_REQUESTS_H
#define FONTSCAN_SHARED_REQUESTS_H

#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <string>
#include <string_view>

#include "fontscan/file_system.h"

namespace fontscan {

// A file system that hands every request on to another, its listings and reads within the
// limits above, at most mostInFlight (1 or more) of them in flight at once. The other requests
// (looking at a path, reading a path list, which may wait for a pipe as long as it is open) and
// the walk's word on the opens to come are handed on as they come. Safe to use from several threads at once, as FileSystem asks.
class SharedRequests final : public FileSystem {
 public:
  SharedRequests(FileSystem& fs, std::size_t mostInFlight);

  const PathSyntax& pathSyntax() override { return fs_.pathSyntax(); }
  std::string currentDirectory(std::string_view drive) override {
    return fs_.currentDirectory(drive);
  }
  PathLook pathKind(const std::string& path) override { return fs_.pathKind(path); }
  std::string regularFileName(const std::string& path) override {
    return fs_.regularFileName(path);
  }
  ListingOutcome listDirectory(const ListedDirectory& directory, const DirectoryCheck& check,
                               const EntryFilter& filter, const EntryVisitor& visit) override;
  void opensToCome(const std::string& directory, std::size_t opens) override {
    fs_.opensToCome(directory, opens);
  }
  using FileSystem::readStart;
  ReadResult readStart(const std::string& path, unsigned char* data, std::size_t capacity,
                       const FurtherReads& further) override;
  int readPathList(const std::string& path, const ListBlockVisitor& take) override {
    return fs_.readPathList(path, take);
  }

 private:
  // A request waiting for its place, on its own thread's stack.
  struct Waiting {
    std::condition_variable placed;
    bool hasPlace = false;
    Waiting* next = nullptr;
  };

  // Makes request once it has a place, and again alone when tooMany says of what it gave that
  // it found too many files open.
  template <typename Request, typename TooMany>
  auto shared(const Request& request, const TooMany& tooMany) -> decltype(request());

  // Waits for a place among those in flight; the lock held.
  void takePlace(std::unique_lock<std::mutex>& lock);
  // Gives up a place (or the run alone), handing on what it frees; the lock held.
  void leave(bool alone);
  // True when one more request may start now; the lock held.
  bool placeFree() const {
    return !alone_ && waitingAlone_ == 0 && inFlight_ < mostInFlight_;
  }

  FileSystem& fs_;
  const std::size_t mostInFlight_;
  std::mutex mutex_;
  std::condition_variable noneInFlight_;  // for the requests waiting to be made alone
  Waiting* first_ = nullptr;  // the requests waiting for a place, the first come first
  Waiting* last_ = nullptr;
  std::size_t inFlight_ = 0;
  std::size_t waitingAlone_ = 0;  // requests waiting to be made alone
  bool alone_ = false;            // a request is made alone
};

}  // namespace fontscan

#endif  // FONTSCAN_SHARED_REQUESTS_H
