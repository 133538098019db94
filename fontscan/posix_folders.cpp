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

int FolderHandles::openAt(int at, const char* path, int flags) {
  const int fd = posixCalls().openAt(at, path, flags);
  if (fd >= 0 || (errno != EMFILE && errno != ENFILE) || !handles_.clear()) return fd;
  return posixCalls().openAt(at, path, flags);
}

SharedHandle FolderHandles::open(std::string_view path, std::size_t maskLength,
                                 bool belowNoLinks) {
  if (SharedHandle kept = handles_.claim(path)) return kept;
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
    base = handles_.find(path.substr(0, end + 1));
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
