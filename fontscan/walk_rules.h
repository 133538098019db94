// The rules of a walk: the names it leaves out, and with -r which folders it goes into, in
// which order, and below which ancestors. The walk and the threads that list ahead of it both
// decide by them.
#ifndef FONTSCAN_WALK_RULES_H
#define FONTSCAN_WALK_RULES_H

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "fontscan/file_system.h"
#include "fontscan/path_rules.h"

namespace fontscan {

// The identities of the directories above one in a -r walk, from the mask's own directory
// down to its parent; empty for the mask's own.
using Ancestors = std::vector<DirectoryIdentity>;

// How a walk shapes its survey: the names it leaves out (also without -r), and with -r how
// deep it goes, whether it stays on one device and whether it follows links to folders.
struct WalkRules {
  std::vector<std::string> excluded;  // --exclude: names matched as masks match them
  std::size_t maxDepth = 0;    // --max-depth: the deepest files, the mask folder's at 1; 0: any
  bool oneFileSystem = false;  // --one-file-system: no folder on another device than the mask's
  bool followLinks = false;    // -L: links to folders are entered, shown by the link's path
};

// True when name matches one of the excluded names of rules by the rules of paths.
bool isExcluded(const WalkRules& rules, const PathSyntax& paths, std::string_view name);

// True when a -r walk lists the entry name of kind found in a folder at depth (the mask's own
// folder 0): a folder, or with followLinks a link to one, not excluded, whose files lie no
// deeper than maxDepth.
bool goesBelow(const WalkRules& rules, const PathSyntax& paths, std::size_t depth,
               std::string_view name, EntryKind kind);

// True when identity is known and that of one of ancestors: a loop.
bool metAbove(const Ancestors& ancestors, const DirectoryIdentity& identity);

// True when a -r walk enters the directory of identity below ancestors: always the mask's own;
// below it, none met above, none on proc or sysfs and, with oneFileSystem, none whose device is
// not the mask folder's.
bool entered(const WalkRules& rules, const Ancestors& ancestors,
             const DirectoryIdentity& identity);

// Makes chain, whose first depth entries are the ancestors of a folder at depth entered as
// identity, the ancestors of that folder's subfolders: those entries, then identity.
void descend(Ancestors& chain, std::size_t depth, const DirectoryIdentity& identity);

// The subfolders a -r walk goes into from one folder, chosen from the folder's listing: the
// entries goesBelow takes, in byte order of their names, the order the walk searches them in.
class Subfolders {
 public:
  Subfolders(const WalkRules& rules, const PathSyntax& paths) : rules_(rules), paths_(paths) {}

  // Starts the choice for a folder at depth, none taken yet (the memory of the last choice used
  // again).
  void start(std::size_t depth);

  // True when the walk goes into the entry name of kind, which is then taken.
  bool offer(std::string_view name, EntryKind kind);

  // The subfolders taken, in the order the walk searches them.
  const std::vector<std::string>& inWalkOrder();

 private:
  const WalkRules& rules_;
  const PathSyntax& paths_;
  std::size_t depth_ = 0;
  std::vector<std::string> names_;
  bool sorted_ = true;
};

}  // namespace fontscan

#endif  // FONTSCAN_WALK_RULES_H
