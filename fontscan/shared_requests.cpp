#include "fontscan/shared_requests.h"

#include <algorithm>

namespace fontscan {

SharedRequests::SharedRequests(FileSystem& fs, std::size_t mostInFlight)
    : fs_(fs), mostInFlight_(std::max<std::size_t>(mostInFlight, 1)) {}

void SharedRequests::takePlace(std::unique_lock<std::mutex>& lock) {
  // A place free goes to the first waiting, not to one that came later.
  if (first_ == nullptr && placeFree()) {
    ++inFlight_;
    return;
  }
  Waiting waiting;
  (last_ == nullptr ? first_ : last_->next) = &waiting;
  last_ = &waiting;
  // The one that gives the place counts it, so that none comes between.
  waiting.placed.wait(lock, [&] { return waiting.hasPlace; });
}

void SharedRequests::leave(bool alone) {
  if (alone) {
    alone_ = false;
  } else {
    --inFlight_;
  }
  if (waitingAlone_ != 0) {
    if (inFlight_ == 0 && !alone_) noneInFlight_.notify_all();
    return;
  }
  while (first_ != nullptr && placeFree()) {
    Waiting& placed = *first_;
    first_ = placed.next;
    if (first_ == nullptr) last_ = nullptr;
    ++inFlight_;
    placed.hasPlace = true;
    // Told with the lock held: once it holds the lock again, its stack may be gone.
    placed.placed.notify_one();
  }
}

template <typename Request, typename TooMany>
auto SharedRequests::shared(const Request& request, const TooMany& tooMany)
    -> decltype(request()) {
  // The place is given up however the request ends, a throw included.
  struct Leave {
    SharedRequests& requests;
    bool alone;
    ~Leave() {
      const std::lock_guard<std::mutex> lock(requests.mutex_);
      requests.leave(alone);
    }
  };
  {
    std::unique_lock<std::mutex> lock(mutex_);
    takePlace(lock);
  }
  {
    const Leave leave{*this, false};
    auto result = request();
    if (!tooMany(result)) return result;
  }
  {
    std::unique_lock<std::mutex> lock(mutex_);
    ++waitingAlone_;
    noneInFlight_.wait(lock, [&] { return inFlight_ == 0 && !alone_; });
    --waitingAlone_;
    alone_ = true;
  }
  const Leave leave{*this, true};
  return request();
}

ListingOutcome SharedRequests::listDirectory(const ListedDirectory& directory,
                                             const DirectoryCheck& check,
                                             const EntryFilter& filter,
                                             const EntryVisitor& visit) {
  return shared([&] { return fs_.listDirectory(directory, check, filter, visit); },
                [](const ListingOutcome& outcome) {
                  return outcome.kind == ListingOutcome::Failed &&
                         outcome.code == kTooManyOpenFiles;
                });
}

ReadResult SharedRequests::readStart(const std::string& path, unsigned char* data,
                                     std::size_t capacity, const FurtherReads& further) {
  return shared([&] { return fs_.readStart(path, data, capacity, further); },
                [](const ReadResult& result) { return result.error == kTooManyOpenFiles; });
}

}  // namespace fontscan
