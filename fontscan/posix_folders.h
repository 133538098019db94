// For the POSIX platform layer: the handles of the folders it opens, kept in a small cache, and
// the step-by-step opening of a folder from the nearest one kept above it, name by name, so
// that a tree of any depth is reached and no link below a mask's folder is followed.
#ifndef FONTSCAN_POSIX_FOLDERS_H
#define FONTSCAN_POSIX_FOLDERS_H

#include <fcntl.h>

#include <algorithm>
#include <condition_variable>
#include <cstddef>
#include <list>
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

  // Ends the claim on path, if any, and keeps handle (unless null) for it, letting the least
  // recently used go when the cache is full. Where memory for the entry runs out it is not
  // kept: the handle lives as long as its users, and path is opened again when next asked for.
  void settle(std::string_view path, const SharedHandle& handle) {
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      unclaim(path);
      if (handle) {
        if (const auto entry = lookUp(path); entry != entries_.end()) entries_.erase(entry);
        try {
          std::string kept(path);
          if (entries_.size() >= kCapacity) entries_.pop_back();
          entries_.push_front({std::move(kept), handle});
        } catch (const std::bad_alloc&) {
        }
      }
    }
    opened_.notify_all();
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
// (listed). Safe from several threads.
class FolderHandles {
 public:
  explicit FolderHandles(ListedFolders& listed) : listed_(listed) {}

  // A handle on the directory path (ending in '/'), kept in the cache: opened from the nearest
  // folder above it whose handle is kept, name by name; else by its path (with belowNoLinks,
  // its first maskLength bytes by path and the rest name by name), or past the system's path
  // limit by the longest leading part within it and then name by name; the folder above it is
  // kept too once reached. Only folders at least maskLength bytes long serve as a start, the
  // first maskLength bytes being opened by path; with belowNoLinks, no name past them is
  // followed through a link. Null, errno set, when it cannot be opened.
  SharedHandle open(std::string_view path, std::size_t maskLength, bool belowNoLinks);

  // An open of path relative to at, tried again with the kept handles let go when no
  // descriptor is left; -1 with errno set on failure.
  int openAt(int at, const char* path, int flags);

 private:
  // open's work, once path is claimed.
  SharedHandle openClaimed(std::string_view path, std::size_t maskLength, bool belowNoLinks);

  HandleCache handles_;
  ListedFolders& listed_;
};

}  // namespace fontscan

#endif  // FONTSCAN_POSIX_FOLDERS_H
