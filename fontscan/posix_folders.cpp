#include "fontscan/posix_folders.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <memory>

namespace fontscan {

DirectoryIdentity identityOfOpen(int fd) {
  DirectoryIdentity identity;
  struct stat status;
  if (posixCalls().statOpen(fd, &status) == 0) {
    identity.known = true;
    identity.volume = static_cast<std::uint64_t>(status.st_dev);
    identity.file = static_cast<std::uint64_t>(status.st_ino);
  }
  return identity;
}

FolderHandles::Request::Request(FolderHandles& folders) : folders_(folders) {
  const std::size_t now = ++folders_.inFlight_;
  std::size_t most = folders_.mostInFlight_.load();
  while (now > most && !folders_.mostInFlight_.compare_exchange_weak(most, now)) {
  }
}

int FolderHandles::openAt(int at, const char* path, int flags) {
  const int fd = posixCalls().openAt(at, path, flags);
  if (fd >= 0 || (errno != EMFILE && errno != ENFILE)) return fd;
  const int error = errno;
  KeptFolders folders;
  {
    const std::lock_guard<std::mutex> lock(keptMutex_);
    folders.swap(kept_);
    // The budget was too much for what the process holds besides: half as many from now on.
    if (!folders.empty()) ceiling_ = std::min(ceiling_, folders.size() / 2);
  }
  const bool cached = handles_.clear();
  if (folders.empty() && !cached) {
    errno = error;
    return fd;
  }
  folders.clear();  // their descriptors closed, but for those in use
  return posixCalls().openAt(at, path, flags);
}

SharedHandle FolderHandles::keptFolder(std::string_view path) {
  const std::lock_guard<std::mutex> lock(keptMutex_);
  const auto folder = kept_.find(path);
  return folder == kept_.end() ? nullptr : folder->second.handle;
}

std::size_t FolderHandles::budget() const {
  struct rlimit limit;
  if (posixCalls().openFileLimit(&limit) != 0) return 0;
  // An unlimited soft limit, or one past this, keeps no more: a walk has seldom more folders
  // with files still to read.
  constexpr rlim_t kMostKept = 1 << 16;
  const rlim_t soft = std::min<rlim_t>(limit.rlim_cur, kMostKept);
  const rlim_t reserved =
      kDescriptorsBeside + kDescriptorsPerRequest * std::max<std::size_t>(mostInFlight_, 1);
  return soft > reserved ? std::min<std::size_t>(soft - reserved, ceiling_) : 0;
}

void FolderHandles::keepListed(std::string_view path, const SharedHandle& handle) {
  const std::lock_guard<std::mutex> lock(keptMutex_);
  if (kept_.find(path) != kept_.end() || kept_.size() >= budget()) return;
  try {
    kept_.emplace(std::string(path), KeptFolder{handle});
  } catch (const std::bad_alloc&) {
  }
}

void FolderHandles::letGoWhenDone(KeptFolders::iterator folder) {
  if (!folder->second.told || folder->second.opensLeft > 0) return;
  // Kept in the cache a while yet: a file beside the last one (a companion) is read soon.
  handles_.keep(folder->first, folder->second.handle);
  kept_.erase(folder);
}

void FolderHandles::opensToCome(std::string_view path, std::size_t opens) {
  const std::lock_guard<std::mutex> lock(keptMutex_);
  const auto folder = kept_.find(path);
  if (folder == kept_.end()) return;
  folder->second.told = true;
  folder->second.opensLeft += static_cast<std::int64_t>(opens);
  letGoWhenDone(folder);
}

void FolderHandles::openedFrom(std::string_view path) {
  const std::lock_guard<std::mutex> lock(keptMutex_);
  const auto folder = kept_.find(path);
  if (folder == kept_.end()) return;
  --folder->second.opensLeft;
  letGoWhenDone(folder);
}

SharedHandle FolderHandles::open(std::string_view path, std::size_t maskLength,
                                 bool belowNoLinks) {
  if (SharedHandle kept = keptFolder(path)) return kept;
  if (SharedHandle cached = handles_.claim(path)) return cached;
  // The claim ends however the open does, memory running out included.
  struct Claim {
    HandleCache& handles;
    std::string_view path;
    SharedHandle opened;
    ~Claim() {
      const int error = errno;
      handles.settle(path, opened);
      errno = error;
    }
  } claim{handles_, path, nullptr};
  claim.opened = openClaimed(path, maskLength, belowNoLinks);
  if (claim.opened &&
      !listed_.isAsListed(path, [&] { return identityOfOpen(claim.opened->fd); })) {
    // Not the folder listed under this path: the one listed is gone from it.
    claim.opened = nullptr;
    errno = ENOENT;
  }
  return claim.opened;
}

SharedHandle FolderHandles::openClaimed(std::string_view path, std::size_t maskLength,
                                      bool belowNoLinks) {
  const auto flagsFor = [&](std::size_t end) {
    return kLookupOnly | kDirectoryFlags | (belowNoLinks && end > maskLength ? O_NOFOLLOW : 0);
  };
  // The folder that holds path, kept once reached, so that the other folders in it open by
  // one name each: the files of a survey are read folder by folder, long after the walk's
  // own handles were let go.
  // None for a relative path's first folder, whose parent is the current directory; the
  // root "/" holds itself.
  const std::size_t parentLength = path.rfind('/', path.size() - 2) + 1;
  const bool keepsParent = parentLength > 0 && parentLength >= maskLength;
  // Kept only as the folder listed there, if one was: a cached handle is never checked again.
  const auto keepParent = [&](const SharedHandle& parent) {
    const std::string_view parentPath = path.substr(0, parentLength);
    if (listed_.isAsListed(parentPath, [&] { return identityOfOpen(parent->fd); })) {
      handles_.settle(parentPath, parent);
    }
  };
  std::size_t from = 0;
  SharedHandle base;
  for (std::size_t end = path.size() - 1; end > 0 && end >= maskLength;) {
    end = path.rfind('/', end - 1);
    if (end == std::string::npos || end + 1 < maskLength) break;
    const std::string_view above = path.substr(0, end + 1);
    base = keptFolder(above);
    if (!base) base = handles_.find(above);
    if (base) {
      from = end + 1;
      break;
    }
  }
  if (!base) {
    if (belowNoLinks) {
      // The mask's own directory by its path, then name by name: a path would have any link
      // on the way followed.
      from = maskLength;
    } else {
      constexpr std::size_t kLongest = PATH_MAX - 1;  // bytes of a path the system takes
      from = path.size() <= kLongest ? path.size() : path.rfind('/', kLongest - 1) + 1;
      if (keepsParent) from = std::min(from, parentLength);
    }
    from = std::max(from, maskLength);
    // Without its trailing '/', which would have a link followed after all; "/" stays.
    const std::string leading(path.substr(0, from > 1 ? from - 1 : from));
    const int fd = openAt(AT_FDCWD, leading.c_str(), flagsFor(from));
    if (fd < 0) return nullptr;
    base = std::make_shared<const DirectoryHandle>(fd);
    if (keepsParent && from == parentLength) keepParent(base);
  }
  while (from < path.size()) {
    const std::size_t end = path.find('/', from);
    // An empty name between two separators is no name, as for the system ("a//b" is "a/b").
    if (end == from) {
      ++from;
      continue;
    }
    const std::string name(path.substr(from, end - from));
    const int fd = openAt(base->fd, name.c_str(), flagsFor(end + 1));
    if (fd < 0) return nullptr;
    base = std::make_shared<const DirectoryHandle>(fd);
    from = end + 1;
    if (keepsParent && from == parentLength) keepParent(base);
  }
  return base;
}

}  // namespace fontscan
