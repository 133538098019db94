// One limit of open files for the requests that a run makes at once from several threads: a
// walk that lists folders while the report reads files. A listing or read that finds too many
// files open may have found them held by the others in flight, so it is made again alone,
// once none is in flight and none starting until it ends: the result a run that makes one
// request at a time gets.
#ifndef FONTSCAN_OPEN_FILE_LIMIT_H
#define FONTSCAN_OPEN_FILE_LIMIT_H

#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <string>
#include <string_view>

#include "fontscan/file_system.h"

namespace fontscan {

// A file system that hands every request on to another, listings and reads sharing its limit
// of open files as above. Safe to use from several threads at once, as FileSystem asks.
class SharedOpenFileLimit final : public FileSystem {
 public:
  explicit SharedOpenFileLimit(FileSystem& fs) : fs_(fs) {}

  const PathSyntax& pathSyntax() override { return fs_.pathSyntax(); }
  std::string currentDirectory(std::string_view drive) override {
    return fs_.currentDirectory(drive);
  }
  PathLook pathKind(const std::string& path) override { return fs_.pathKind(path); }
  std::string regularFileName(const std::string& path) override {
    return fs_.regularFileName(path);
  }
  ListingOutcome listDirectory(const ListedDirectory& directory, const DirectoryCheck& check,
                               const EntryFilter& filter, const EntryVisitor& visit) override;
  using FileSystem::readStart;
  ReadResult readStart(const std::string& path, unsigned char* data, std::size_t capacity,
                       const FurtherReads& further) override;
  int readPathList(const std::string& path, const ListBlockVisitor& take) override {
    return fs_.readPathList(path, take);
  }

 private:
  // Makes request among the others in flight, and again alone when tooMany says of what it
  // gave that it found too many files open.
  template <typename Request, typename TooMany>
  auto shared(const Request& request, const TooMany& tooMany) -> decltype(request());

  FileSystem& fs_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::size_t inFlight_ = 0;
  std::size_t waitingAlone_ = 0;  // requests waiting to be made alone
  bool alone_ = false;            // a request is made alone
};

}  // namespace fontscan

#endif  // FONTSCAN_OPEN_FILE_LIMIT_H
