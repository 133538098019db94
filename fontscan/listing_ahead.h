// Listing the directories a walk will reach ahead of it on slow storage. A share answers each
// listing after a while, and a walk that lists one directory at a time pays for every wait in
// turn, though nothing it decides depends on when a listing was made. So once listings are
// seen to wait for storage, a few threads list the directories the walk has still to reach,
// and the walk takes each listing at its turn, in its own order; on a warm cache no thread is
// started.
#ifndef FONTSCAN_LISTING_AHEAD_H
#define FONTSCAN_LISTING_AHEAD_H

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "fontscan/file_system.h"
#include "fontscan/storage_waits.h"
#include "fontscan/walk_rules.h"

namespace fontscan {

// The most bytes the listings held ahead of the walk may take (those under way or done and not
// yet taken, and the folders expected below them), their names, paths and bookkeeping
// together, whatever the folders hold: no new listing starts beyond it, and a listing under
// way is always finished. Within it, the listings in flight are bounded by the requests in
// flight alone.
constexpr std::size_t kListedBytesHeld = 4 * 1024 * 1024;

// Lists directories for one walk, as FileSystem::listDirectory does: serially at first, and
// from the point where listings are seen to wait for storage (as StorageWaits tells), up to
// listingsInFlight of the expected directories at once on threads of its own (none when
// listingsInFlight is 1 or less, or when they cannot be started), the walk's own listing
// counted with them. Wherever that many are expected and not yet listed, that many are in
// flight, within kListedBytesHeld: those the walk reaches first first, so that its next
// folders come soon, whatever order the listings end in. A directory whose listing ahead
// failed (other than by not being there), and one the walk lists at its turn beside listings
// ahead that finds too many files open, is listed again with no other listing in flight, so
// that a limit the threads share gives no error a serial walk would not. A walk expects
// directories one way only: the directories of later masks with expect, or those of a -r walk
// with expectBelow, by the walk's rules.
class ListingAhead {
 public:
  ListingAhead(FileSystem& fs, std::size_t listingsInFlight, WalkRules rules = {});
  ListingAhead(const ListingAhead&) = delete;
  ListingAhead& operator=(const ListingAhead&) = delete;

  // Drops the listings never taken; joins the threads, or, when the walk is being left by an
  // exception, leaves them to end by themselves, so that a run stopped by an error does not
  // wait for storage.
  ~ListingAhead();

  // The walk will list directory later, after the directories expected since (the last one
  // expected first), unless it stops before. A directory expected again before it is listed
  // moves to the front.
  void expect(const ListedDirectory& directory);

  // A -r walk will list directory later, below ancestors, unless it stops before; it reaches
  // directories in the order of their paths, component by component, each directory's
  // subdirectories in byte order of their names. Listed ahead, the directory is entered when
  // entered(rules, ancestors, identity) says so, as the walk's own check will, and the
  // subdirectories goesBelow takes are then expected below it in turn, so that the threads go
  // on ahead of the walk from one folder into the next.
  void expectBelow(const ListedDirectory& directory, Ancestors ancestors);

  // True once threads list ahead.
  bool listingAhead() const { return !threads_.empty(); }

  // FileSystem::listDirectory of directory, from its listing made ahead when there is one.
  ListingOutcome list(const ListedDirectory& directory, const DirectoryCheck& check,
                      const EntryFilter& filter, const EntryVisitor& visit);

 private:
  struct Shared;

  ListingOutcome listSerially(const ListedDirectory& directory, const DirectoryCheck& check,
                              const EntryFilter& filter, const EntryVisitor& visit);
  // Lists directory once no other listing is in flight, none starting until it ends: the
  // result a serial walk gets.
  ListingOutcome listAlone(const ListedDirectory& directory, const DirectoryCheck& check,
                           const EntryFilter& filter, const EntryVisitor& visit);
  void startThreads();

  FileSystem& fs_;
  std::size_t listingsInFlight_;
  StorageWaits listings_;
  std::shared_ptr<Shared> shared_;  // with the threads, which may outlive this object
  std::vector<std::thread> threads_;
  int exceptionsAtStart_;
};

}  // namespace fontscan

#endif  // FONTSCAN_LISTING_AHEAD_H
