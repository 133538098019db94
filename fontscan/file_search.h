// File search: how a mask becomes a search path, the walk that finds the files a run's masks
// match (in the mask's directory, and with -r in every directory below it), the listings kept
// for masks that share a directory, and the queue of found files with the store of their names.
#ifndef FONTSCAN_FILE_SEARCH_H
#define FONTSCAN_FILE_SEARCH_H

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "fontscan/listing_ahead.h"
#include "fontscan/file_system.h"

namespace fontscan {

// Names kept for as long as the store lives, in large blocks: a name never moves, and each
// costs its own bytes and little more.
class NameStore {
 public:
  // blockSize: the bytes of each block, or of the name when that is longer.
  explicit NameStore(std::size_t blockSize = 64 * 1024) : blockSize_(blockSize) {}

  // A copy of name, valid while the store lives.
  std::string_view keep(std::string_view name);

  // The bytes of its blocks.
  std::size_t size() const { return size_; }

 private:
  std::size_t blockSize_;
  std::size_t size_ = 0;
  std::vector<std::unique_ptr<char[]>> blocks_;
  std::size_t left_ = 0;  // bytes free at the end of the last block
  char* next_ = nullptr;
};

// A directory the files of a mask were found in, ending in its separator; or, for the paths of
// a path list (fromPathList), kept as the list gives them, the current directory they are read
// from.
struct SearchDirectory {
  std::string path;   // as the system is asked for it; empty for a list
  std::string shown;  // as the programs show it (upper-cased on Windows); for a list the
                      // current directory (empty when it cannot be read)
  bool fromPathList = false;  // its files are the paths of a path list, each the file it names
};

// One queued file: the directory of its mask and its name there, as found (with -r the path
// below that directory). Its name is kept by the queue's NameStore.
struct FoundFile {
  const char* name;
  std::uint32_t nameLength;
  std::uint32_t directory;  // index into FoundFileQueue::directories

  std::string_view nameView() const { return std::string_view(name, nameLength); }
};

// The companions of one queued file: the index of its record, and where its names lie in
// FoundFileQueue::companions.
struct FileCompanions {
  std::size_t record;
  std::size_t first;
  std::size_t count;
};

// The files the masks found, in the order they were queued; it owns its records and their
// names. A deque: it grows without moving what it holds, so a large run never holds it twice.
// The companions of the few files that have any are kept beside the records, which stay as
// small as they are for the many that have none.
struct FoundFileQueue {
  std::vector<SearchDirectory> directories;
  NameStore names;
  std::deque<FoundFile> records;
  std::vector<FileCompanions> companionsOfRecords;  // by record, ascending
  std::vector<std::string_view> companions;  // names kept by names, each file's in byte order
};

// The names in the folder of the queued file records[record], found by a listing, whose part
// before the last dot equals the file's, compared as masks compare names, and whose extension
// is .afm, .pfm, .inf or .mmm (the file's own name left out), in byte order: found by name
// alone, at listing time.
std::vector<std::string_view> companionNames(const FoundFileQueue& queue, std::size_t record);

// A name's first eight bytes as one number, the first byte highest (zeros after a shorter
// name): names whose numbers differ are in the order of their numbers, so that a sort compares
// numbers and looks at the names only where those are equal. Names hold no zero byte.
std::uint64_t namePrefix(std::string_view name);

// The path a queued file's records name (JSON, a run-time error's path): its directory as the
// system is asked for it, then its name; for a file of a path list the path as the list gives
// it.
std::string recordPath(const FoundFileQueue& queue, const FoundFile& file);

// Sets path to the path to open a queued file under, using path's memory again: its
// recordPath, but for a file of a path list the platform's pathFromList of it.
void setOpenPath(FileSystem& fs, const FoundFileQueue& queue, const FoundFile& file,
                 std::string& path);

// The path a program shows for a queued file: its directory as shown, then its name; for a
// file of a path list the platform's shownPathFromList of it.
std::string shownPath(FileSystem& fs, const FoundFileQueue& queue, const FoundFile& file);

// The mask with ".pfb" appended when it holds no dot anywhere.
std::string withDefaultExtension(std::string_view mask);

// The search path of a mask, or why there is none to search.
struct SearchPath {
  std::string path;
  int error = 0;  // 0, or the run-time error code of a mask whose full path cannot be looked at
};

// The search path for a mask: its full path when that, wildcards read as ordinary characters,
// is an existing directory D, searched as D/*.* (D\*.* on Windows), or a root R, searched as
// R*.*; otherwise the full path of withDefaultExtension(mask), without a trailing separator.
// Empty, matching nothing, when the mask names no path: a relative mask where the current
// directory cannot be read, or a device path on Windows. When the full path, its last name
// without wildcards, cannot be looked at for another reason than its not being there
// (PathLook::error), it may be a directory that does not answer: never taken for a name in its
// parent, it is that error, the path being the full path with its separator, a directory that
// cannot be searched.
SearchPath expandMask(FileSystem& fs, std::string_view mask);

// What a walk met in one directory it listed, or tried to. Of the directories not entered only
// a loop is handed on (one that is a directory above it, its device and inode); the others
// (proc, sysfs, another device with oneFileSystem) are left out silently.
struct DirectoryOutcome {
  ListingOutcome listing;  // NotEntered only for a loop
  std::string_view path;   // the directory as the system is asked for it, with its separator
  std::string_view shown;  // the directory as the programs show it, ending in its separator
  bool maskDirectory;      // the mask's own directory, not one below it
  std::size_t queued;      // the files the whole search has queued so far
  bool listedOnThreads;    // the walk lists ahead on threads (with -r)
};

// What a search meets besides the files it queues, handed to its caller as it goes: what each
// means (a run-time error, a note, a record, the exit status) is the caller's to decide. What a
// handler throws ends the search there.
struct SearchEvents {
  std::function<void(const DirectoryOutcome& outcome)> directory;
  // A mask searched, as typed, and the number of files it queued.
  std::function<void(std::string_view mask, std::size_t matches)> maskSearched;
};

// A directory's regular files, listed once for every mask that names that directory.
struct DirectoryListing {
  std::vector<std::string_view> files;  // in the directory's own order
  std::vector<std::string_view> companionNames;  // every name a file's companion may have
  std::vector<std::uint32_t> byFoldedName;  // indexes into files ordered ignoring case; made
                                            // at the first look-up of a name
};

// Listings of the directories that several masks of a run name, over the file system: each
// such directory is listed once, and each mask gets the matches a listing of its own would
// give. A listing is kept only while a later mask is still to search its directory.
class ListingCache {
 public:
  explicit ListingCache(FileSystem& fs) : fs_(fs) {}

  // Counts one more mask that is to search directory (a full path with its separator).
  void expect(const std::string& directory);

  // One of the masks expected for directory is done with it without a listing.
  void pass(const std::string& directory);

  // One of the masks expected for directory searches it: hands take each regular file there
  // that pattern matches, in the directory's own order, its name kept by names, listing the
  // directory through ahead when it holds no listing of it, and adds to companions every name
  // there with the extension of a companion. Returns what listing the directory gave
  // (Listed, Missing or Failed).
  ListingOutcome matches(const std::string& directory, std::string_view pattern, NameStore& names,
              ListingAhead& ahead, const std::function<void(std::string_view kept)>& take,
              std::vector<std::string>& companions);

  // True when no listing is kept.
  bool empty() const { return listings_.empty(); }

 private:
  FileSystem& fs_;
  std::map<std::string, std::size_t> masksToCome_;  // directory -> masks still to search it
  std::map<std::string, DirectoryListing> listings_;
};

// The search of one run's masks.
struct MaskSearch {
  MaskSearch(FileSystem& fileSystem, bool walkBelow)
      : fs(fileSystem), recursive(walkBelow), listings(fileSystem) {}

  FileSystem& fs;
  bool recursive;  // each mask's directory and every one below it
  std::size_t listingsInFlight = 1;  // with recursive, on slow storage (fontscan/listing_ahead.h)
  WalkRules rules;  // the names left out, and with recursive how deep and where the walk goes
  SearchEvents events;
  ListingCache listings;  // without recursive: one listing for the masks of a directory
};

// Queues every regular file that the masks match (hidden files included), mask after mask,
// behind the existing records, each found by a listing with its companions. Within a mask, names come in ascending byte order; with -r,
// each directory's own matches first, then its subdirectories one by one in byte order of
// their names, each searched whole before the next: those goesBelow takes by search.rules
// (links to directories only with followLinks), and those entered() enters (directories met
// above, proc or sysfs file systems and with oneFileSystem other devices are not). A file or
// folder whose name search.rules excludes is left out unlisted, unless the mask names it
// without wildcards in the mask's own directory. A directory listed once for several masks
// gives each the matches a listing of its own would. Each directory listed or tried is handed
// to events.directory, and one not entered as a loop, each mask once searched to
// events.maskSearched; a directory that cannot be listed to its end queues none of its files. On slow storage the directories still to be
// searched (with -r those below, else those of the later masks with wildcards) are listed
// ahead, up to search.listingsInFlight at once, the walk taking each listing at its turn.
// Memory running out while a mask's files are gathered ends that mask's search quietly, the
// files found until then queued; with the queue still empty, or with -r, it throws
// std::bad_alloc. A mask whose path cannot be looked at (expandMask) is handed to
// events.directory at its turn as its own directory that failed, with that error.
void queueMasks(FoundFileQueue& queue, MaskSearch& search, const std::vector<std::string>& masks);

// Reads the path list at listPath (FileSystem::readPathList: "-" is standard input) and
// queues each of its paths, in the list's order, behind the existing records, as the file it
// names as written: no wildcards, no default extension, no directory searched; each path as
// soon as the list has given it whole, and after each block of the list that queued any,
// calls blockQueued (when set), which may take the records queued so far (takeRecords). The
// list's bytes (made names by the platform's pathListText) hold paths that each end in a
// line feed, a carriage return before it dropped, or with nullSeparated in a zero byte; the
// last may end without; empty ones are skipped. A path is kept as the list gives it, which
// glenva lists and the records name; it is opened under the platform's pathFromList and shown
// under its shownPathFromList, from the current directory as read here. Returns 0, or the
// code of a list that cannot be opened or read to its end: the paths read whole before the
// failure stay queued, one the failure cut short is not.
int queuePathList(FoundFileQueue& queue, FileSystem& fs, const std::string& listPath,
                  bool nullSeparated, const std::function<void()>& blockQueued = {});

}  // namespace fontscan

#endif  // FONTSCAN_FILE_SEARCH_H
