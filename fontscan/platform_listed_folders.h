// For the platform layers: the folders a walk listed through links (-L), remembered so that a
// folder opened again by the same path is known to be the one listed.
#ifndef FONTSCAN_PLATFORM_LISTED_FOLDERS_H
#define FONTSCAN_PLATFORM_LISTED_FOLDERS_H

#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <string_view>

#include "fontscan/file_system.h"

namespace fontscan {

// The folders listed through links, by full path, with the identity each was listed as. A
// link may be pointed elsewhere once its folder is listed, so a folder opened again by such a
// path (to read its files, or to list it again) is taken for the one listed only when it is
// that one. Safe from several threads.
class ListedFolders {
 public:
  // Keeps what path was listed as, when that is known; where memory runs out it is not kept,
  // and path is then opened again unchecked.
  void keep(std::string_view path, const DirectoryIdentity& identity);

  // False when path was listed as another folder than the one identityNow tells (asked only
  // for a path kept), or one that it cannot tell.
  bool isAsListed(std::string_view path, const std::function<DirectoryIdentity()>& identityNow);

 private:
  std::mutex mutex_;
  std::map<std::string, DirectoryIdentity, std::less<>> listed_;
};

}  // namespace fontscan

#endif  // FONTSCAN_PLATFORM_LISTED_FOLDERS_H
