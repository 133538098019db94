/*
 * Passes listings and reads through one gate, which admits them together and repeats by itself one
 * whose result reports too many open files. The mutex is held only while the gate's counters
 * change, never during a request, so first attempts can overlap.
 */
#include "fontscan/open_file_limit.h"

namespace fontscan {

template <typename Request, typename TooMany>
auto SharedOpenFileLimit::shared(const Request& request, const TooMany& tooMany)
    -> decltype(request()) {
  {
    std::unique_lock<std::mutex> lock(mutex_);
    // Waiting repeats also hold back newcomers; otherwise a steady stream of requests could keep
    // inFlight_ above zero forever.
    changed_.wait(lock, [&] { return !alone_ && waitingAlone_ == 0; });
    ++inFlight_;
  }
  // The count goes down however the request ends, a throw included.
  struct Leave {
    SharedOpenFileLimit& limit;
    bool alone;
    ~Leave() {
      {
        const std::lock_guard<std::mutex> lock(limit.mutex_);
        if (alone) {
          limit.alone_ = false;
        } else {
          --limit.inFlight_;
        }
      }
      // Wakes all, because newcomers and repeats wait on the same variable for different
      // conditions.
      limit.changed_.notify_all();
    }
  };
  {
    // This scope must end before the wait below, or the request would wait for its own count to
    // drop.
    const Leave leave{*this, false};
    auto result = request();
    if (!tooMany(result)) return result;
  }
  {
    std::unique_lock<std::mutex> lock(mutex_);
    ++waitingAlone_;
    changed_.wait(lock, [&] { return inFlight_ == 0 && !alone_; });
    // Changed under one lock with alone_, so no newcomer slips in between.
    --waitingAlone_;
    alone_ = true;
  }
  const Leave leave{*this, true};
  return request();
}

ListingOutcome SharedOpenFileLimit::listDirectory(const ListedDirectory& directory,
                                                  const DirectoryCheck& check,
                                                  const EntryFilter& filter,
                                                  const EntryVisitor& visit) {
  return shared([&] { return fs_.listDirectory(directory, check, filter, visit); },
                [](const ListingOutcome& outcome) {
                  return outcome.kind == ListingOutcome::Failed &&
                         outcome.code == kTooManyOpenFiles;
                });
}

ReadResult SharedOpenFileLimit::readStart(const std::string& path, unsigned char* data,
                                          std::size_t capacity, const FurtherReads& further) {
  return shared([&] { return fs_.readStart(path, data, capacity, further); },
                [](const ReadResult& result) { return result.error == kTooManyOpenFiles; });
}

}  // namespace fontscan
