// For the POSIX platform layer: the handles of the folders it opens, kept in a small cache, and
// the step-by-step opening of a folder from the nearest one kept above it, name by name, so
// that a tree of any depth is reached and no link below a mask's folder is followed.
#ifndef FONTSCAN_POSIX_FOLDERS_H
#define FONTSCAN_POSIX_FOLDERS_H

#include <fcntl.h>
#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "fontscan/file_system.h"
#include "fontscan/platform_listed_folders.h"
#include "fontscan/posix_calls.h"

namespace fontscan {

// An open directory's descriptor, closed when the last user lets it go.
struct DirectoryHandle {
  explicit DirectoryHandle(int descriptor) : fd(descriptor) {}
  ~DirectoryHandle() { posixCalls().closeFile(fd); }
  DirectoryHandle(const DirectoryHandle&) = delete;
  DirectoryHandle& operator=(const DirectoryHandle&) = delete;

  int fd;
};

using SharedHandle = std::shared_ptr<const DirectoryHandle>;

// How a directory handle is opened: where the system can, only to open names below it (and to
// look at it), which costs no request to the storage of its own; a listing opens "." from it.
#if defined(O_PATH)
constexpr int kLookupOnly = O_PATH;
#else
constexpr int kLookupOnly = O_RDONLY;
#endif
constexpr int kDirectoryFlags = O_DIRECTORY | O_CLOEXEC | O_NOCTTY;

// The directories opened last, by full path (ending in '/'): a folder's entries and files are
// then opened relative to it, each by its own name, and its subfolders from it. A few at most,
// so that the descriptors they hold stay few; a handle in use lives on after it leaves.
// Safe from several threads.
class HandleCache {
 public:
  static constexpr std::size_t kCapacity = 8;

  // The handle kept for path, null when none is (or while another thread opens it).
  SharedHandle find(std::string_view path) {
    const std::lock_guard<std::mutex> lock(mutex_);
    const auto entry = lookUp(path);
    return entry == entries_.end() ? nullptr : entry->handle;
  }

  // The handle kept for path; while another thread opens it, once it is open. Null when none
  // is kept: the caller is then the one to open it and to settle the claim, so that threads
  // reading files of one folder open the folder once.
  SharedHandle claim(std::string_view path) {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      if (const auto entry = lookUp(path); entry != entries_.end()) return entry->handle;
      if (std::find(opening_.begin(), opening_.end(), path) == opening_.end()) {
        opening_.emplace_back(path);
        return nullptr;
      }
      opened_.wait(lock);
    }
  }

  // Ends the claim on path, if any, and keeps handle (unless null) for it, as keep does.
  void settle(std::string_view path, const SharedHandle& handle) {
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      unclaim(path);
      if (handle) keepLocked(path, handle);
    }
    opened_.notify_all();
  }

  // Keeps handle for path, the most recently used, letting the least recently used go when the
  // cache is full. Where memory for the entry runs out it is not kept: the handle lives as
  // long as its users, and path is opened again when next asked for.
  void keep(std::string_view path, const SharedHandle& handle) {
    const std::lock_guard<std::mutex> lock(mutex_);
    keepLocked(path, handle);
  }

  // Lets every handle go, for a descriptor that could not be had; true when any was kept.
  bool clear() {
    std::list<Entry> dropped;
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      dropped.swap(entries_);
    }
    return !dropped.empty();
  }

 private:
  struct Entry {
    std::string path;
    SharedHandle handle;
  };

  // The entry for path, made the most recently used; entries_.end() when there is none.
  std::list<Entry>::iterator lookUp(std::string_view path) {
    for (auto entry = entries_.begin(); entry != entries_.end(); ++entry) {
      if (entry->path == path) {
        entries_.splice(entries_.begin(), entries_, entry);
        return entries_.begin();
      }
    }
    return entries_.end();
  }

  void keepLocked(std::string_view path, const SharedHandle& handle) {
    if (const auto entry = lookUp(path); entry != entries_.end()) entries_.erase(entry);
    try {
      std::string kept(path);
      if (entries_.size() >= kCapacity) entries_.pop_back();
      entries_.push_front({std::move(kept), handle});
    } catch (const std::bad_alloc&) {
    }
  }

  void unclaim(std::string_view path) {
    const auto claimed = std::find(opening_.begin(), opening_.end(), path);
    if (claimed != opening_.end()) opening_.erase(claimed);
  }

  std::mutex mutex_;
  std::condition_variable opened_;  // a claimed path was kept or dropped
  std::list<Entry> entries_;
  std::vector<std::string> opening_;  // paths claimed and being opened
};

// The identity of the folder an open descriptor holds, as a listing's check is given it (proc
// and sysfs not told).
DirectoryIdentity identityOfOpen(int fd);

// The folders a file system opens, by full path (ending in '/'), their handles kept in a
// HandleCache; a folder listed through links is opened again only as the one listed
// (listed). A folder listed is kept besides, with its handle, until the opens the walk says
// are to come from it (its files and subfolders) have been made, so that each folder of a
// walk is opened once, from its parent; as many as the descriptor budget allows: the soft
// limit of open files, less those of the requests in flight and a margin. Safe from several
// threads.
class FolderHandles {
 public:
  // Descriptors left out of the budget beside those of the requests: the standard streams,
  // the console, a path list, the cache's handles and the folders on the way to one, with room
  // to spare.
  static constexpr std::size_t kDescriptorsBeside = 32;
  // Descriptors each request in flight may hold at once: a listing its folder's handle, its
  // own and a folder on the way; a read its file and its folder's handle.
  static constexpr std::size_t kDescriptorsPerRequest = 3;

  explicit FolderHandles(ListedFolders& listed) : listed_(listed) {}

  // A handle on the directory path (ending in '/'): a kept folder's, or one kept in the cache,
  // or opened from the nearest folder above it whose handle is kept, name by name; else by its
  // path (with belowNoLinks, its first maskLength bytes by path and the rest name by name), or
  // past the system's path limit by the longest leading part within it and then name by name;
  // the folder above it is kept in the cache too once reached. Only folders at least
  // maskLength bytes long serve as a start, the first maskLength bytes being opened by path;
  // with belowNoLinks, no name past them is followed through a link. Null, errno set, when it
  // cannot be opened.
  SharedHandle open(std::string_view path, std::size_t maskLength, bool belowNoLinks);

  // An open of path relative to at, tried again with every kept handle let go (and fewer
  // folders kept from then on) when no descriptor is left; -1 with errno set on failure.
  int openAt(int at, const char* path, int flags);

  // Keeps handle, that of the folder path just listed, until opensToCome and openedFrom have
  // counted its opens to come down to none; not when the budget is spent (or memory short).
  void keepListed(std::string_view path, const SharedHandle& handle);

  // The walk's word: opens more are to come from the folder path. Opens counted before it (a
  // subfolder listed ahead of the walk) count against it.
  void opensToCome(std::string_view path, std::size_t opens);

  // One open has been made from the folder path: a file in it, or a subfolder.
  void openedFrom(std::string_view path);

  // A listing or a read in flight, counted while it lives: the most ever in flight at once
  // sets the descriptors the budget leaves for them.
  class Request {
   public:
    explicit Request(FolderHandles& folders);
    ~Request() { --folders_.inFlight_; }
    Request(const Request&) = delete;
    Request& operator=(const Request&) = delete;

   private:
    FolderHandles& folders_;
  };

 private:
  // A folder kept for the opens to come from it.
  struct KeptFolder {
    SharedHandle handle;
    std::int64_t opensLeft = 0;  // of those the walk told, less those made; below 0 before it told
    bool told = false;           // the walk's word has come
  };
  using KeptFolders = std::map<std::string, KeptFolder, std::less<>>;

  // open's work, once path is claimed.
  SharedHandle openClaimed(std::string_view path, std::size_t maskLength, bool belowNoLinks);
  // The handle of the folder path when it is kept for opens to come, else null.
  SharedHandle keptFolder(std::string_view path);
  // The most folders kept: the descriptor budget; the lock held.
  std::size_t budget() const;
  // Hands a kept folder whose opens are all made over to the cache; the lock held.
  void letGoWhenDone(KeptFolders::iterator folder);

  HandleCache handles_;
  ListedFolders& listed_;
  std::mutex keptMutex_;
  KeptFolders kept_;
  std::size_t ceiling_ = std::numeric_limits<std::size_t>::max();  // lowered to half of those kept when descriptors ran out
  std::atomic<std::size_t> inFlight_{0};
  std::atomic<std::size_t> mostInFlight_{0};
};

}  // namespace fontscan

#endif  // FONTSCAN_POSIX_FOLDERS_H
