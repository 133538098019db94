/*
 * Decides which folders a recursive walk goes into. goesBelow judges an entry by its name, kind
 * and depth, and entered judges a folder by its identity against the chain that descend maintains.
 * Subfolders collects one folder's accepted entries, so start must come before each folder's
 * offers.
 */
#include "fontscan/walk_rules.h"

#include <algorithm>

namespace fontscan {

bool isExcluded(const WalkRules& rules, const PathSyntax& paths, std::string_view name) {
  return std::any_of(rules.excluded.begin(), rules.excluded.end(),
                     [&](const std::string& excluded) { return paths.matches(excluded, name); });
}

bool goesBelow(const WalkRules& rules, const PathSyntax& paths, std::size_t depth,
               std::string_view name, EntryKind kind) {
  // With maxDepth 2, a folder found at depth 0 passes (0 + 2), but one found at depth 1 does not
  // (1 + 2).
  const bool folder =
      kind == EntryKind::Directory || (rules.followLinks && kind == EntryKind::DirectoryLink);
  // The folder lies at depth + 1 and its files at depth + 2.
  return folder && (rules.maxDepth == 0 || depth + 2 <= rules.maxDepth) &&
         !isExcluded(rules, paths, name);
}

bool metAbove(const Ancestors& ancestors, const DirectoryIdentity& identity) {
  return std::any_of(ancestors.begin(), ancestors.end(), [&](const auto& other) {
    return other.known && identity.known && other.volume == identity.volume &&
           other.file == identity.file;
  });
}

bool entered(const WalkRules& rules, const Ancestors& ancestors,
             const DirectoryIdentity& identity) {
  // Returning here also keeps front() below from being called on an empty vector.
  if (ancestors.empty()) return true;
  // A device that cannot be told is no device known to be the mask folder's.
  const bool otherDevice = rules.oneFileSystem &&
                           !(identity.known && ancestors.front().known &&
                             identity.volume == ancestors.front().volume);
  return !identity.pseudoFileSystem && !otherDevice && !metAbove(ancestors, identity);
}

void descend(Ancestors& chain, std::size_t depth, const DirectoryIdentity& identity) {
  // Drops what a deeper branch left: at depth 1, a chain of three becomes its first entry plus
  // identity.
  chain.resize(depth);
  chain.push_back(identity);
}

void Subfolders::start(std::size_t depth) {
  depth_ = depth;
  names_.clear();
  sorted_ = true;
}

bool Subfolders::offer(std::string_view name, EntryKind kind) {
  if (!goesBelow(rules_, paths_, depth_, name, kind)) return false;
  names_.emplace_back(name);
  sorted_ = false;
  return true;
}

const std::vector<std::string>& Subfolders::inWalkOrder() {
  // Sorting waits for the first call after an offer; the next start or offer changes the returned
  // list.
  if (!sorted_) std::sort(names_.begin(), names_.end());
  sorted_ = true;
  return names_;
}

}  // namespace fontscan
