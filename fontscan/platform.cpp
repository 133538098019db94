// The part of the platform layer that is the same on every system: the wildcard test and the
// folders listed through links.
#include "fontscan/platform.h"

#include <new>

#include "fontscan/platform_listed_folders.h"

namespace fontscan {

bool hasWildcard(std::string_view pattern) {
  return pattern.find_first_of("*?") != std::string_view::npos;
}

void ListedFolders::keep(std::string_view path, const DirectoryIdentity& identity) {
  if (!identity.known) return;
  const std::lock_guard<std::mutex> lock(mutex_);
  try {
    listed_[std::string(path)] = identity;
  } catch (const std::bad_alloc&) {
  }
}

bool ListedFolders::isAsListed(std::string_view path,
                               const std::function<DirectoryIdentity()>& identityNow) {
  DirectoryIdentity listed;
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    const auto found = listed_.find(path);
    if (found == listed_.end()) return true;
    listed = found->second;
  }
  const DirectoryIdentity now = identityNow();
  return now.known && now.volume == listed.volume && now.file == listed.file;
}

}  // namespace fontscan
