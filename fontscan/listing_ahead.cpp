#include "fontscan/listing_ahead.h"

#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <map>
#include <mutex>
#include <new>
#include <system_error>
#include <unordered_map>
#include <utility>

namespace fontscan {

namespace {

// Adds one entry to the entries of a listing held: its kind in one byte, its name and a zero
// byte (which no name holds).
void holdEntry(std::string& entries, std::string_view name, EntryKind kind) {
  entries += static_cast<char>(kind);
  entries.append(name);
  entries += '\0';
}

// Hands each entry of a listing held to take, in the listing's order.
template <typename Take>
void forEachEntry(const std::string& entries, const Take& take) {
  for (std::size_t from = 0; from < entries.size();) {
    const std::size_t end = entries.find('\0', from);
    take(std::string_view(entries.data() + from + 1, end - from - 1),
         static_cast<EntryKind>(entries[from]));
    from = end + 1;
  }
}

}  // namespace

// What the walk and the threads share; the threads hold it too, so that threads left to end by
// themselves never reach a state that is gone.
struct ListingAhead::Shared {
  // One directory expected by the walk.
  struct Listing {
    enum class State { Wanted, Listing, Done };
    State state = State::Wanted;
    std::string path;
    std::size_t maskLength = 0;
    bool followLinks = false;
    // Expected below ancestors by a -r walk (null otherwise): checked when listed, and its
    // subdirectories expected once it is entered.
    std::shared_ptr<const Ancestors> ancestors;
    // Expected by the threads below a listing held ahead, not yet by the walk: held ahead too.
    bool belowHeld = false;
    DirectoryIdentity identity;  // as the check was given it
    ListingOutcome outcome;
    std::string entries;  // each entry as its kind in one byte, its name and a zero byte
  };
  using Listings = std::map<std::string, Listing>;

  Shared(FileSystem& fileSystem, std::size_t most, WalkRules walkRules)
      : fs(fileSystem), mostInFlight(most), rules(std::move(walkRules)) {}

  // The work of one thread: the directory the walk reaches first, while what is held stays
  // within its bounds.
  void work();

  // Expects directory as the walk will reach it, unless it is expected already (belowHeld:
  // by the threads, below a listing held ahead); the lock held.
  void add(const ListedDirectory& directory, std::shared_ptr<const Ancestors> ancestors,
           bool belowHeld);

  // Forgets the listing at, wherever it stands; the lock held.
  void remove(Listings::iterator at);

  // Counts listing as held ahead (or no longer held), its entries as they stand; the lock held.
  void hold(const Listing& listing) { heldBytes += bytesOf(listing); }
  void letGo(const Listing& listing) { heldBytes -= bytesOf(listing); }

  // Expects the subdirectories of a directory listed ahead and entered; the lock held. What
  // memory or kListedBytesHeld does not allow is left for the walk to expect at its turn.
  void addSubdirectories(const Listing& listing);

  // The memory one listing takes: its entries, its path (kept three times: its own, the key
  // it is ordered by and the key it is found by) and the bookkeeping of the three tables.
  static std::size_t bytesOf(const Listing& listing) {
    constexpr std::size_t kNodes = 4 * sizeof(void*) * 4;  // a tree node, a hash node, links
    return sizeof(Listing) + kNodes + 3 * listing.path.size() + listing.entries.capacity();
  }

  FileSystem& fs;
  std::size_t mostInFlight;
  const WalkRules rules;
  std::mutex mutex;
  std::condition_variable wanted;  // a directory is expected or room is made, or stop
  std::condition_variable done;    // a listing ahead has ended
  // In the order the walk reaches them: keyed by path, each separator as a zero byte (which no
  // name holds), for a -r walk; by the count expected so far, the last first, otherwise.
  Listings listings;
  std::unordered_map<std::string, Listings::iterator> byPath;
  // Those not started, in the same order: the next one the walk reaches is the first.
  std::map<std::string_view, Listings::iterator> notStarted;
  std::uint64_t expectedSoFar = 0;
  std::size_t inFlight = 0;
  // Of the listings under way or done and not yet taken, and of the directories expected
  // below them by the threads alone.
  std::size_t heldBytes = 0;
  bool paused = false;        // a directory is listed again alone: no listing starts
  bool stopping = false;
};

void ListingAhead::Shared::add(const ListedDirectory& directory,
                               std::shared_ptr<const Ancestors> ancestors, bool belowHeld) {
  std::string key;
  if (ancestors) {
    key = directory.path;
    std::replace(key.begin(), key.end(), fs.pathSyntax().separator, '\0');
  } else {
    const std::uint64_t order = ~expectedSoFar++;
    for (int shift = 56; shift >= 0; shift -= 8) key += static_cast<char>(order >> shift);
  }
  Listing listing;
  listing.path = directory.path;
  listing.maskLength = directory.maskLength;
  listing.followLinks = directory.followLinks;
  listing.ancestors = std::move(ancestors);
  listing.belowHeld = belowHeld;
  const auto at = listings.emplace(std::move(key), std::move(listing)).first;
  try {
    byPath.emplace(directory.path, at);
    notStarted.emplace(at->first, at);
  } catch (...) {
    byPath.erase(directory.path);
    listings.erase(at);
    throw;
  }
  if (belowHeld) hold(at->second);
}

void ListingAhead::Shared::remove(Listings::iterator at) {
  Listing& listing = at->second;
  if (listing.state != Listing::State::Wanted || listing.belowHeld) letGo(listing);
  if (listing.state == Listing::State::Wanted) notStarted.erase(at->first);
  byPath.erase(listing.path);
  listings.erase(at);
}

void ListingAhead::Shared::addSubdirectories(const Listing& listing) {
  try {
    Subfolders subfolders(rules, fs.pathSyntax());
    subfolders.start(listing.ancestors->size());
    forEachEntry(listing.entries,
                 [&](std::string_view name, EntryKind kind) { subfolders.offer(name, kind); });
    std::shared_ptr<const Ancestors> below;
    std::string path;
    for (const std::string& name : subfolders.inWalkOrder()) {
      // Those the walk reaches first, as many as what is held allows.
      if (heldBytes >= kListedBytesHeld) break;
      path.assign(listing.path).append(name) += fs.pathSyntax().separator;
      if (byPath.count(path) != 0) continue;
      if (!below) {
        Ancestors ancestors = *listing.ancestors;
        descend(ancestors, ancestors.size(), listing.identity);
        below = std::make_shared<const Ancestors>(std::move(ancestors));
      }
      add({path, listing.maskLength, listing.followLinks}, below, true);
    }
  } catch (const std::bad_alloc&) {
  }
}

void ListingAhead::Shared::work() {
  std::unique_lock<std::mutex> lock(mutex);
  for (;;) {
    wanted.wait(lock, [&] {
      return stopping || (!paused && inFlight < mostInFlight && heldBytes < kListedBytesHeld &&
                          !notStarted.empty());
    });
    if (stopping) return;
    Listing* const next = &notStarted.begin()->second->second;
    notStarted.erase(notStarted.begin());
    if (!next->belowHeld) hold(*next);
    next->state = Listing::State::Listing;
    ++inFlight;
    lock.unlock();
    // The walk leaves a listing under way alone: its path and ancestors stay as they are.
    std::string entries;
    DirectoryIdentity identity;
    ListingOutcome outcome;
    try {
      DirectoryCheck check;
      if (next->ancestors) {
        check = [&](const DirectoryIdentity& seen) {
          identity = seen;
          return entered(rules, *next->ancestors, seen);
        };
      }
      // Every entry: the walk's own filter takes from them at its turn.
      outcome = fs.listDirectory(
          {next->path, next->maskLength, next->followLinks}, check,
          [](std::string_view) { return true; },
          [&](std::string_view name, EntryKind kind) { holdEntry(entries, name, kind); });
    } catch (...) {
      // Listed again at its turn, where a failure is the walk's to meet.
      outcome = {ListingOutcome::Failed, kDiskReadError};
      entries.clear();
    }
    lock.lock();
    --inFlight;
    next->state = Listing::State::Done;
    next->outcome = outcome;
    next->identity = identity;
    letGo(*next);
    // Held at the size it has: a listing's string grows by doubling, and would hold up to
    // twice what it counts.
    entries.shrink_to_fit();
    next->entries = std::move(entries);
    hold(*next);
    const bool goesBelow = next->ancestors && outcome.kind == ListingOutcome::Listed;
    if (goesBelow) addSubdirectories(*next);
    done.notify_all();
    if (goesBelow) wanted.notify_all();
  }
}

ListingAhead::ListingAhead(FileSystem& fs, std::size_t listingsInFlight, WalkRules rules)
    : fs_(fs),
      listingsInFlight_(listingsInFlight),
      shared_(std::make_shared<Shared>(fs, listingsInFlight, std::move(rules))),
      exceptionsAtStart_(std::uncaught_exceptions()) {}

ListingAhead::~ListingAhead() {
  {
    const std::lock_guard<std::mutex> lock(shared_->mutex);
    shared_->stopping = true;
  }
  shared_->wanted.notify_all();
  const bool leftByException = std::uncaught_exceptions() > exceptionsAtStart_;
  for (std::thread& thread : threads_) {
    if (leftByException) {
      thread.detach();
    } else {
      thread.join();
    }
  }
}

void ListingAhead::expect(const ListedDirectory& directory) {
  {
    const std::lock_guard<std::mutex> lock(shared_->mutex);
    const auto found = shared_->byPath.find(directory.path);
    if (found != shared_->byPath.end()) {
      if (found->second->second.state != Shared::Listing::State::Wanted) return;
      shared_->remove(found->second);
    }
    shared_->add(directory, nullptr, false);
  }
  if (!threads_.empty()) shared_->wanted.notify_one();
}

void ListingAhead::expectBelow(const ListedDirectory& directory, Ancestors ancestors) {
  {
    const std::lock_guard<std::mutex> lock(shared_->mutex);
    const auto found = shared_->byPath.find(directory.path);
    if (found != shared_->byPath.end()) {
      // Expected already by the threads, below the same directories: now the walk's, held
      // ahead only once listed.
      Shared::Listing& listing = found->second->second;
      if (listing.belowHeld && listing.state == Shared::Listing::State::Wanted) {
        shared_->letGo(listing);
      }
      listing.belowHeld = false;
      return;
    }
    shared_->add(directory, std::make_shared<const Ancestors>(std::move(ancestors)), false);
  }
  if (!threads_.empty()) shared_->wanted.notify_one();
}

ListingOutcome ListingAhead::list(const ListedDirectory& directory, const DirectoryCheck& check,
                       const EntryFilter& filter, const EntryVisitor& visit) {
  std::unique_lock<std::mutex> lock(shared_->mutex);
  const auto found = shared_->byPath.find(directory.path);
  if (found == shared_->byPath.end()) {
    lock.unlock();
    return listSerially(directory, check, filter, visit);
  }
  const auto at = found->second;
  if (at->second.state == Shared::Listing::State::Wanted) {
    // Not started: listed here, as it would be without threads.
    shared_->remove(at);
    lock.unlock();
    return listSerially(directory, check, filter, visit);
  }
  shared_->done.wait(lock, [&] { return at->second.state == Shared::Listing::State::Done; });
  const bool wasFull = shared_->heldBytes >= kListedBytesHeld;
  shared_->letGo(at->second);
  Shared::Listing taken = std::move(at->second);
  // Found again: the walk's wait let the threads expect more, which moves what byPath holds.
  shared_->byPath.erase(directory.path);
  shared_->listings.erase(at);
  lock.unlock();
  // Room for more listings, as many as it makes room for, when what is held was full; else no
  // thread waits for what taking it changes.
  if (wasFull) shared_->wanted.notify_all();

  // No directory there is what a listing at its turn would most likely find too.
  if (taken.outcome.kind == ListingOutcome::Missing) return taken.outcome;
  if (taken.outcome.kind != ListingOutcome::Failed) {
    // The walk's own check decides, on the identity the listing was made on.
    if (check && !check(taken.identity)) return {ListingOutcome::NotEntered};
    if (taken.outcome.kind == ListingOutcome::Listed) {
      forEachEntry(taken.entries, [&](std::string_view name, EntryKind kind) {
        if (filter(name)) visit(name, kind);
      });
      return taken.outcome;
    }
  }
  return listAlone(directory, check, filter, visit);
}

ListingOutcome ListingAhead::listAlone(const ListedDirectory& directory,
                                       const DirectoryCheck& check, const EntryFilter& filter,
                                       const EntryVisitor& visit) {
  {
    std::unique_lock<std::mutex> lock(shared_->mutex);
    shared_->paused = true;
    shared_->done.wait(lock, [&] { return shared_->inFlight == 0; });
  }
  struct Resume {
    Shared& shared;
    ~Resume() {
      {
        const std::lock_guard<std::mutex> resumed(shared.mutex);
        shared.paused = false;
      }
      shared.wanted.notify_all();
    }
  } resume{*shared_};
  return fs_.listDirectory(directory, check, filter, visit);
}

ListingOutcome ListingAhead::listSerially(const ListedDirectory& directory,
                                          const DirectoryCheck& check, const EntryFilter& filter,
                                          const EntryVisitor& visit) {
  if (!threads_.empty()) {
    // Counted with the listings ahead: no more than listingsInFlight at once. Too many open
    // files may come of the listings beside it, not of the directory: then it is listed again
    // alone. So its entries are held until it ends, and handed on from the listing that
    // counts, once.
    std::string entries;
    ListingOutcome outcome;
    {
      {
        std::unique_lock<std::mutex> lock(shared_->mutex);
        shared_->done.wait(lock, [&] { return shared_->inFlight < shared_->mostInFlight; });
        ++shared_->inFlight;
      }
      struct Leave {
        Shared& shared;
        ~Leave() {
          {
            const std::lock_guard<std::mutex> lock(shared.mutex);
            --shared.inFlight;
          }
          shared.wanted.notify_one();
        }
      } leave{*shared_};
      outcome = fs_.listDirectory(
          directory, check, filter,
          [&](std::string_view name, EntryKind kind) { holdEntry(entries, name, kind); });
    }
    if (outcome == ListingOutcome{ListingOutcome::Failed, kTooManyOpenFiles}) {
      return listAlone(directory, check, filter, visit);
    }
    forEachEntry(entries, visit);
    return outcome;
  }
  const ListingOutcome outcome =
      listings_.timed([&] { return fs_.listDirectory(directory, check, filter, visit); });
  if (listings_.slow() && listingsInFlight_ > 1) startThreads();
  return outcome;
}

void ListingAhead::startThreads() {
  // Without threads to spare, the walk goes on listing serially.
  const std::shared_ptr<Shared> shared = shared_;
  for (std::size_t i = 0; i < listingsInFlight_; ++i) {
    try {
      threads_.emplace_back([shared] { shared->work(); });
    } catch (const std::system_error&) {
      break;
    } catch (const std::bad_alloc&) {
      break;
    }
  }
  // Once started, they are not started again: a failed start leaves none.
  listingsInFlight_ = threads_.empty() ? 1 : listingsInFlight_;
  if (!threads_.empty()) shared_->wanted.notify_all();
}

}  // namespace fontscan
