#include "fontscan/file_search.h"

#include "fontscan/companion_files.h"
#include "fontscan/listing_ahead.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <optional>
#include <utility>

namespace fontscan {

std::string withDefaultExtension(std::string_view mask) {
  std::string result(mask);
  if (result.find('.') == std::string::npos) result += ".pfb";
  return result;
}

SearchPath expandMask(FileSystem& fs, std::string_view mask) {
  const PathSyntax& paths = fs.pathSyntax();
  const CurrentDirectory currentDirectory = [&fs](std::string_view drive) {
    return fs.currentDirectory(drive);
  };
  std::string full = paths.fullPath(mask, currentDirectory);
  if (full.empty()) return {};
  if (paths.isRoot(full)) return {full + "*.*"};
  if (full.back() == paths.separator) full.pop_back();
  // A folder named is searched whole, with or without a dot in its name; every leading part
  // of an existing directory is a directory too, so one look at the whole path tells.
  const PathLook look = fs.pathKind(full);
  // A path that cannot be looked at may be a folder that no longer answers (a dead mount): it
  // is never taken for a name in the folder above it. One with a wildcard in its last name is
  // a pattern in its folder, whose listing then tells what that folder gives.
  if (look.error != 0 && !hasWildcard(paths.fileNamePart(full))) {
    return {full + paths.separator, look.error};
  }
  if (look.kind == EntryKind::Directory) return {full + paths.separator + "*.*"};
  if (mask.find('.') != std::string_view::npos) return {full};
  std::string extended = paths.fullPath(withDefaultExtension(mask), currentDirectory);
  if (!extended.empty() && extended.back() == paths.separator) extended.pop_back();
  return {extended};
}

std::string_view NameStore::keep(std::string_view name) {
  if (name.size() > left_) {
    const std::size_t size = std::max(blockSize_, name.size());
    // Owned before the list grows, so that a list that cannot grow frees it.
    std::unique_ptr<char[]> block(new char[size]);
    blocks_.push_back(std::move(block));
    next_ = blocks_.back().get();
    left_ = size;
    size_ += size;
  }
  char* const kept = next_;
  if (!name.empty()) std::memcpy(kept, name.data(), name.size());
  next_ += name.size();
  left_ -= name.size();
  return std::string_view(kept, name.size());
}

std::string recordPath(const FoundFileQueue& queue, const FoundFile& file) {
  std::string path;
  path.assign(queue.directories[file.directory].path).append(file.nameView());
  return path;
}

std::uint64_t namePrefix(std::string_view name) {
  std::uint64_t prefix = 0;
  for (std::size_t i = 0; i < 8; ++i) {
    prefix = (prefix << 8) | (i < name.size() ? static_cast<unsigned char>(name[i]) : 0u);
  }
  return prefix;
}

namespace {

// The current directories a path of a path list is joined to: the current drive's as read when the list
// was queued, another drive's as the file system gives it.
CurrentDirectory currentDirectoryOfList(FileSystem& fs, const SearchDirectory& list) {
  return [&fs, &list](std::string_view drive) {
    return drive.empty() ? list.shown : fs.currentDirectory(drive);
  };
}

}  // namespace

std::vector<std::string_view> companionNames(const FoundFileQueue& queue, std::size_t record) {
  const auto found = std::lower_bound(
      queue.companionsOfRecords.begin(), queue.companionsOfRecords.end(), record,
      [](const FileCompanions& file, std::size_t wanted) { return file.record < wanted; });
  if (found == queue.companionsOfRecords.end() || found->record != record) return {};
  const auto first = queue.companions.begin() + static_cast<std::ptrdiff_t>(found->first);
  return std::vector<std::string_view>(first, first + static_cast<std::ptrdiff_t>(found->count));
}

void setOpenPath(FileSystem& fs, const FoundFileQueue& queue, const FoundFile& file,
                 std::string& path) {
  const SearchDirectory& directory = queue.directories[file.directory];
  if (directory.fromPathList) {
    path = fs.pathSyntax().pathFromList(file.nameView(), currentDirectoryOfList(fs, directory));
  } else {
    path.assign(directory.path).append(file.nameView());
  }
}

std::string shownPath(FileSystem& fs, const FoundFileQueue& queue, const FoundFile& file) {
  const SearchDirectory& directory = queue.directories[file.directory];
  if (directory.fromPathList) {
    return fs.pathSyntax().shownPathFromList(file.nameView(), currentDirectoryOfList(fs, directory));
  }
  std::string path;
  path.reserve(directory.shown.size() + file.nameLength);
  path.append(directory.shown).append(file.nameView());
  return path;
}

void ListingCache::expect(const std::string& directory) { ++masksToCome_[directory]; }

void ListingCache::pass(const std::string& directory) {
  if (--masksToCome_[directory] == 0) listings_.erase(directory);
}

namespace {

// Sorts a kept listing's names ignoring case, once, for the look-ups of names without
// wildcards.
void indexByFoldedName(DirectoryListing& listing, const PathSyntax& paths) {
  if (!listing.byFoldedName.empty() || listing.files.empty()) return;
  listing.byFoldedName.resize(listing.files.size());
  for (std::uint32_t i = 0; i < listing.byFoldedName.size(); ++i) listing.byFoldedName[i] = i;
  std::sort(listing.byFoldedName.begin(), listing.byFoldedName.end(),
            [&](std::uint32_t a, std::uint32_t b) {
              return paths.compareIgnoringCase(listing.files[a], listing.files[b]) < 0;
            });
}

// Hands take the names of a kept listing that pattern matches.
void matchesInListing(DirectoryListing& listing, const PathSyntax& paths, std::string_view pattern,
                      const std::function<void(std::string_view kept)>& take) {
  if (hasWildcard(pattern)) {
    for (const std::string_view name : listing.files) {
      if (paths.matches(pattern, name)) take(name);
    }
    return;
  }
  // A name without wildcards matches the names equal to it ignoring case: looked up, so that
  // many such masks cost one listing and a look-up each.
  indexByFoldedName(listing, paths);
  const auto first = std::lower_bound(
      listing.byFoldedName.begin(), listing.byFoldedName.end(), pattern,
      [&](std::uint32_t at, std::string_view name) {
        return paths.compareIgnoringCase(listing.files[at], name) < 0;
      });
  const auto last = std::upper_bound(
      first, listing.byFoldedName.end(), pattern, [&](std::string_view name, std::uint32_t at) {
        return paths.compareIgnoringCase(name, listing.files[at]) < 0;
      });
  for (auto at = first; at != last; ++at) take(listing.files[*at]);
}

}  // namespace

ListingOutcome ListingCache::matches(const std::string& directory, std::string_view pattern,
                          NameStore& names, ListingAhead& ahead,
                          const std::function<void(std::string_view kept)>& take,
                          std::vector<std::string>& companions) {
  const PathSyntax& paths = fs_.pathSyntax();
  std::size_t& masksToCome = masksToCome_[directory];
  --masksToCome;
  ListingOutcome outcome;
  try {
    const auto kept = listings_.find(directory);
    if (kept != listings_.end()) {
      matchesInListing(kept->second, paths, pattern, take);
      companions.assign(kept->second.companionNames.begin(), kept->second.companionNames.end());
    } else if (masksToCome > 0) {
      // A later mask names this directory too: its listing is kept for it.
      DirectoryListing& listing = listings_[directory];
      outcome = ahead.list(
          maskDirectory(directory), {}, [](std::string_view) { return true; },
          [&](std::string_view name, EntryKind kind) {
            const bool companion = isCompanionName(paths, name);
            if (kind != EntryKind::RegularFile && !companion) return;
            const std::string_view keptName = names.keep(name);
            if (kind == EntryKind::RegularFile) listing.files.push_back(keptName);
            if (companion) listing.companionNames.push_back(keptName);
          });
      if (outcome.kind == ListingOutcome::Listed) {
        matchesInListing(listing, paths, pattern, take);
        companions.assign(listing.companionNames.begin(), listing.companionNames.end());
      } else {
        listings_.erase(directory);
      }
    } else {
      outcome = ahead.list(
          maskDirectory(directory), {},
          [&](std::string_view name) {
            return paths.matches(pattern, name) || isCompanionName(paths, name);
          },
          [&](std::string_view name, EntryKind kind) {
            if (kind == EntryKind::RegularFile && paths.matches(pattern, name)) {
              take(names.keep(name));
            }
            if (isCompanionName(paths, name)) companions.emplace_back(name);
          });
    }
  } catch (const std::bad_alloc&) {
    // A listing cut short is no listing to keep.
    listings_.erase(directory);
    if (masksToCome == 0) masksToCome_.erase(directory);
    throw;
  }
  if (masksToCome == 0) {
    listings_.erase(directory);
    masksToCome_.erase(directory);
  }
  return outcome;
}

namespace {

// The index of the SearchDirectory for directory, the last one again when it is the same.
std::uint32_t directoryIndex(FoundFileQueue& queue, const PathSyntax& paths,
                             std::string_view directory) {
  if (queue.directories.empty() || queue.directories.back().path != directory) {
    queue.directories.push_back({std::string(directory), paths.shownDirectory(directory), false});
  }
  return static_cast<std::uint32_t>(queue.directories.size() - 1);
}

// Queues a name already kept by the queue's store.
void queueKeptName(FoundFileQueue& queue, std::uint32_t directory, std::string_view kept) {
  queue.records.push_back(FoundFile{kept.data(), static_cast<std::uint32_t>(kept.size()),
                                    directory});
}

// Gives each record queued from first on (the last records) its companions among the names
// of its folder that may be companions, kept by the queue's store; companions is left sorted
// by stem.
void attachCompanions(FoundFileQueue& queue, std::size_t first, const PathSyntax& paths,
                      std::vector<std::string>& companions) {
  if (companions.empty()) return;
  const auto byStem = [&](std::string_view a, std::string_view b) {
    return paths.compareIgnoringCase(nameStem(a), nameStem(b)) < 0;
  };
  std::sort(companions.begin(), companions.end(), byStem);
  std::vector<std::string_view> found;
  for (std::size_t record = first; record < queue.records.size(); ++record) {
    const std::string_view name = paths.fileNamePart(queue.records[record].nameView());
    const auto range = std::equal_range(companions.begin(), companions.end(), name,
                                        [&](std::string_view a, std::string_view b) {
                                          return byStem(a, b);
                                        });
    found.clear();
    for (auto companion = range.first; companion != range.second; ++companion) {
      if (*companion != name) found.push_back(*companion);
    }
    if (found.empty()) continue;
    std::sort(found.begin(), found.end());
    queue.companionsOfRecords.push_back({record, queue.companions.size(), found.size()});
    for (const std::string_view companion : found) {
      queue.companions.push_back(queue.names.keep(companion));
    }
  }
}

// The records queued from first on, in ascending byte order of name: the same order on every
// file system, whatever order its directories keep. Sorted in a vector, each name's first
// bytes as a number beside it, which sorts several times faster than the queue itself.
void sortNewRecords(FoundFileQueue& queue, std::size_t first) {
  const auto from = queue.records.begin() + static_cast<std::ptrdiff_t>(first);
  if (queue.records.end() - from < 2) return;
  struct Sorted {
    std::uint64_t prefix;
    FoundFile file;
  };
  std::vector<Sorted> sorted;
  sorted.reserve(static_cast<std::size_t>(queue.records.end() - from));
  for (auto file = from; file != queue.records.end(); ++file) {
    sorted.push_back({namePrefix(file->nameView()), *file});
  }
  std::sort(sorted.begin(), sorted.end(), [](const Sorted& a, const Sorted& b) {
    if (a.prefix != b.prefix) return a.prefix < b.prefix;
    return a.file.nameView() < b.file.nameView();
  });
  auto to = from;
  for (const Sorted& entry : sorted) *to++ = entry.file;
}

// A search path split into its directory (with its separator) and the pattern after it.
struct SplitSearchPath {
  std::string_view directory;
  std::string_view pattern;
};

SplitSearchPath splitSearchPath(std::string_view searchPath, char separator) {
  const std::size_t at = searchPath.rfind(separator) + 1;
  return {searchPath.substr(0, at), searchPath.substr(at)};
}

// A directory the walk is still to search: its path below the mask's directory (empty, or
// ending in the separator) and its depth there.
struct PendingDirectory {
  std::string below;
  std::size_t depth;
};

// Queues the files one mask names in its directory, and with -r in every directory below it;
// without -r its directory is listed through masksAhead.
void walkMask(FoundFileQueue& queue, MaskSearch& search, ListingAhead* masksAhead,
              const std::string& searchPath) {
  FileSystem& fs = search.fs;
  const PathSyntax& paths = fs.pathSyntax();
  const SplitSearchPath split = splitSearchPath(searchPath, paths.separator);
  const std::string start(split.directory);
  const std::uint32_t directoryAt = directoryIndex(queue, paths, start);

  // A name without wildcards that exists as written is that file, found without a listing.
  if (!search.recursive && !hasWildcard(split.pattern)) {
    const std::string name = fs.regularFileName(searchPath);
    if (!name.empty()) {
      queueKeptName(queue, directoryAt, queue.names.keep(name));
      search.listings.pass(start);
      return;
    }
  }

  const WalkRules& rules = search.rules;
  // The mask's own path: a name the mask gives without wildcards, in the mask's own directory.
  const bool namesItsFile = !hasWildcard(split.pattern);
  const auto leftOut = [&](std::string_view name, std::size_t depth) {
    return isExcluded(rules, paths, name) &&
           !(namesItsFile && depth == 0 && paths.matches(split.pattern, name));
  };
  std::optional<ListingAhead> ahead;  // with -r, for the directories below
  if (search.recursive) ahead.emplace(fs, search.listingsInFlight, rules);
  std::vector<PendingDirectory> pending{{std::string(), 0}};
  Ancestors above;  // the directories from the start down to the current
  Subfolders subfolders(rules, paths);
  std::vector<std::string> companions;  // the current directory's names a companion may have
  while (!pending.empty()) {
    PendingDirectory current = std::move(pending.back());
    pending.pop_back();
    const std::string directory = start + current.below;
    bool loop = false;
    const DirectoryCheck check = [&](const DirectoryIdentity& identity) {
      above.resize(current.depth);
      loop = metAbove(above, identity);
      if (!entered(rules, above, identity)) return false;
      descend(above, current.depth, identity);
      return true;
    };

    // The directory is read whole and closed before the walk goes below it.
    const std::size_t first = queue.records.size();
    subfolders.start(current.depth);
    companions.clear();
    ListingOutcome outcome;
    try {
      if (search.recursive) {
        outcome = ahead->list(
            {directory, start.size(), rules.followLinks}, check,
            [&](std::string_view name) { return !leftOut(name, current.depth); },
            [&](std::string_view name, EntryKind kind) {
              if (isCompanionName(paths, name)) companions.emplace_back(name);
              if (!subfolders.offer(name, kind) && kind == EntryKind::RegularFile &&
                  paths.matches(split.pattern, name)) {
                std::string below = current.below;
                below += name;
                queueKeptName(queue, directoryAt, queue.names.keep(below));
              }
            });
      } else {
        outcome = search.listings.matches(
            directory, split.pattern, queue.names, *masksAhead,
            [&](std::string_view kept) {
              if (!leftOut(kept, 0)) queueKeptName(queue, directoryAt, kept);
            },
            companions);
        // A name left out is nobody's companion.
        companions.erase(std::remove_if(companions.begin(), companions.end(),
                                        [&](const std::string& name) { return leftOut(name, 0); }),
                         companions.end());
      }
    } catch (const std::bad_alloc&) {
      // With nothing queued, a quiet stop would read as a mask that matched nothing; with -r,
      // a survey cut short would read as a whole one.
      if (queue.records.empty() || search.recursive) throw;
      sortNewRecords(queue, first);
      return;
    }
    // A listing cut short passes its directory over whole: none of its files is reported.
    const bool listed = outcome.kind == ListingOutcome::Listed;
    if (!listed) {
      queue.records.erase(queue.records.begin() + static_cast<std::ptrdiff_t>(first),
                          queue.records.end());
    }
    sortNewRecords(queue, first);
    if (listed) attachCompanions(queue, first, paths, companions);
    // What is to be opened from the directory: the files queued, and the subfolders gone into.
    fs.opensToCome(directory, queue.records.size() - first +
                                  (listed ? subfolders.inWalkOrder().size() : 0));
    // A directory not entered for any other reason than a loop is left out silently.
    if (outcome.kind == ListingOutcome::NotEntered && !loop) continue;
    const std::string shown = paths.shownDirectory(start) + current.below;
    if (search.events.directory) {
      search.events.directory(
          {outcome, directory, shown, current.depth == 0, queue.records.size(),
           search.recursive && ahead->listingAhead()});
    }
    if (!listed) continue;
    const std::vector<std::string>& inWalkOrder = subfolders.inWalkOrder();
    for (auto name = inWalkOrder.rbegin(); name != inWalkOrder.rend(); ++name) {
      pending.push_back({current.below + *name + paths.separator, current.depth + 1});
      ahead->expectBelow({start + pending.back().below, start.size(), rules.followLinks}, above);
    }
  }
}

}  // namespace

void queueMasks(FoundFileQueue& queue, MaskSearch& search, const std::vector<std::string>& masks) {
  const PathSyntax& paths = search.fs.pathSyntax();
  std::vector<SearchPath> searchPaths;
  searchPaths.reserve(masks.size());
  // True for a search path whose directory is listed.
  const auto searched = [](const SearchPath& searchPath) {
    return !searchPath.path.empty() && searchPath.error == 0;
  };
  for (const std::string& mask : masks) {
    searchPaths.push_back(expandMask(search.fs, mask));
    if (!search.recursive && searched(searchPaths.back())) {
      search.listings.expect(
          std::string(splitSearchPath(searchPaths.back().path, paths.separator).directory));
    }
  }
  // Without -r, the directories of the masks to come, the next one first; a name without
  // wildcards is mostly found without a listing.
  std::optional<ListingAhead> masksAhead;
  if (!search.recursive) masksAhead.emplace(search.fs, search.listingsInFlight);
  for (std::size_t i = masks.size(); masksAhead && i-- > 0;) {
    if (!searched(searchPaths[i])) continue;
    const SplitSearchPath split = splitSearchPath(searchPaths[i].path, paths.separator);
    if (hasWildcard(split.pattern)) masksAhead->expect(maskDirectory(std::string(split.directory)));
  }
  for (std::size_t i = 0; i < masks.size(); ++i) {
    const std::size_t before = queue.records.size();
    const SearchPath& searchPath = searchPaths[i];
    if (searchPath.error != 0) {
      // What the mask names cannot be told: a directory of its own that cannot be searched.
      if (search.events.directory) {
        const std::string shown = paths.shownDirectory(searchPath.path);
        search.events.directory({{ListingOutcome::Failed, searchPath.error}, searchPath.path,
                                 shown, true, queue.records.size(), false});
      }
    } else if (!searchPath.path.empty()) {
      walkMask(queue, search, masksAhead ? &*masksAhead : nullptr, searchPath.path);
    }
    if (search.events.maskSearched) search.events.maskSearched(masks[i], queue.records.size() - before);
  }
}

int queuePathList(FoundFileQueue& queue, FileSystem& fs, const std::string& listPath,
                  bool nullSeparated, const std::function<void()>& blockQueued) {
  const PathSyntax& paths = fs.pathSyntax();
  const auto listedAt = static_cast<std::uint32_t>(queue.directories.size());
  queue.directories.push_back({std::string(), fs.currentDirectory(""), true});
  const char end = nullSeparated ? '\0' : '\n';
  PathListText text;
  std::string names;  // the list's names not yet cut into paths: at most a path begun
  std::size_t queuedBefore = queue.records.size();
  // Queues each path that names, as far as they are given (with ended, the last one may end
  // without its end), and hands on what that queued.
  const auto cut = [&](std::size_t searchedUpTo, bool ended) {
    std::size_t at = 0;
    for (std::size_t next = names.find(end, searchedUpTo);; next = names.find(end, at)) {
      if (next == std::string::npos) {
        if (!ended || at >= names.size()) break;
        next = names.size();
      }
      std::string_view entry(names.data() + at, next - at);
      at = next + 1;
      if (!nullSeparated && !entry.empty() && entry.back() == '\r') entry.remove_suffix(1);
      if (!entry.empty()) queueKeptName(queue, listedAt, queue.names.keep(entry));
    }
    names.erase(0, std::min(at, names.size()));
    if (queue.records.size() != queuedBefore && blockQueued) blockQueued();
    queuedBefore = queue.records.size();
  };
  const int code = fs.readPathList(listPath, [&](std::string_view block) {
    const std::size_t searched = names.size();
    paths.pathListText(text, block, false, names);
    cut(searched, false);
  });
  if (code != 0) return code;
  const std::size_t searched = names.size();
  paths.pathListText(text, {}, true, names);
  cut(searched, true);
  return 0;
}

}  // namespace fontscan
