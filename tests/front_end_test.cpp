/*
 * Runs the front end of the font programs against a fake file system, whose folders, files and
 * failures each test sets up, and against output channels that keep what is written. The tests go
 * from the inside out: expanding a mask, queueing the files of masks and path lists, the progress
 * line, the command line, and then whole runs with their channels, exit status and reports.
 * Helpers such as search, openedAndShown and withCompanions turn a queue into plain strings, so
 * one comparison checks both content and order. The fake also records what was listed and opened,
 * which is why tests that count such calls work on a copy or clear the record first.
 */
#include "fontscan/front_end.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <new>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "expected_output.h"
#include "test_support.h"

namespace {

using fontscan::TargetKind;
using fontscan_test::CapturedOutput;
using fontscan_test::FakeFileSystem;
using fontscan_test::RunChannels;

// The path rules the command lines are read under: '/' separates.
const fontscan::PathSyntax& posix = fontscan::posixPathSyntax();

// The function gets nothing but the text of the mask, so it cannot tell a folder from a file:
// fonts/ becomes fonts/.pfb. Looking for a folder of that name first is left to expandMask, tested
// next.
TEST(WithDefaultExtension, AddsPfbOnlyWhenThereIsNoDotAnywhere) {
  const std::pair<const char*, const char*> cases[] = {
      {"tir", "tir.pfb"},
      {"/fonts/*", "/fonts/*.pfb"},
      {"tir.pfa", "tir.pfa"},
      {"/my.dir/x", "/my.dir/x"},  // a dot in a directory name counts
      {"fonts/", "fonts/.pfb"},
      {"", ".pfb"},
  };
  for (const auto& [mask, expected] : cases) EXPECT_EQ(fontscan::withDefaultExtension(mask), expected);
  const std::string longMask(5000, 'a');
  EXPECT_EQ(fontscan::withDefaultExtension(longMask), longMask + ".pfb");  // never cut
}

// Expansion makes the mask absolute with cwd, then asks whether the result is a folder, and adds
// .pfb last. That order is why type1 gives the folder's *.* and not type1.pfb, while cmr10, which
// is no folder, gets the extension. A trailing separator after a dotted name that does not exist
// is dropped, but /srv/nothing/ has no dot and so ends up as /srv/nothing/.pfb.
TEST(ExpandMask, AFolderNamedOrARootIsSearchedWholeWithOrWithoutADot) {
  FakeFileSystem fs;
  fs.cwd = "/srv/fonts";
  // The last entry is a folder whose name is a single asterisk. It makes the mask * name an
  // existing folder, while x* beside it names none and takes the default extension.
  fs.directories = {"/srv", "/srv/fonts", "/srv/my.dir", "/srv/fonts/type1", "/srv/fonts/*"};
  fs.files = {{"/srv/fonts/type1.pfb", ""}};
  const std::pair<const char*, const char*> cases[] = {
      {"*.pfb", "/srv/fonts/*.pfb"},
      {"*", "/srv/fonts/*/*.*"},  // wildcards read as ordinary characters: that directory
      {"x*", "/srv/fonts/x*.pfb"},
      {".", "/srv/fonts/*.*"},
      {"..", "/srv/*.*"},
      {"../..", "/*.*"},
      {"/", "/*.*"},
      {"//", "/*.*"},
      {"/srv/fonts", "/srv/fonts/*.*"},
      {"/srv/fonts/", "/srv/fonts/*.*"},
      {"type1", "/srv/fonts/type1/*.*"},  // the directory wins over type1.pfb beside it
      {"/srv/my.dir/", "/srv/my.dir/*.*"},
      {"/srv/no.such/", "/srv/no.such"},  // the trailing '/' goes
      {"/srv/nothing/", "/srv/nothing/.pfb"},
      {"cmr10", "/srv/fonts/cmr10.pfb"},
      {"/srv/my.dir/X", "/srv/my.dir/X"},
  };
  for (const auto& [mask, expected] : cases) EXPECT_EQ(fontscan::expandMask(fs, mask).path, expected) << mask;
  fs.cwd = "";
  EXPECT_EQ(fontscan::expandMask(fs, "*.pfb").path, "");  // no current directory: nothing
}

TEST(ExpandMask, UnderWindowsRulesDrivesSharesAndTheirRootsLetterCaseKept) {
  FakeFileSystem fs;
  fs.paths = &fontscan::windowsPathSyntax();
  fs.cwd = "C:\\Fonts";
  // D: has a current directory of its own, so d:x.pfb lands in D:\Type1. E: has no entry here,
  // which is the case of a drive whose current directory is not known.
  fs.driveDirectories = {{"D:", "D:\\Type1"}};
  fs.directories = {"C:\\Fonts", "C:\\my.dir", "D:\\Type1", "\\\\srv\\share\\Sub",
                    "C:\\Fonts\\Type1"};
  fs.files = {{"C:\\Fonts\\Type1.pfb", ""}};
  const std::pair<const char*, const char*> cases[] = {
      {"*.pfb", "C:\\Fonts\\*.pfb"},
      {".", "C:\\Fonts\\*.*"},
      {"..", "C:\\*.*"},
      {"c:\\.", "C:\\*.*"},
      {"C:", "C:\\Fonts\\*.*"},  // the drive's current directory
      {"C:\\", "C:\\*.*"},
      {"Type1", "C:\\Fonts\\Type1\\*.*"},
      {"d:x.pfb", "D:\\Type1\\x.pfb"},
      {"e:x.pfb", "E:\\x.pfb"},  // no current directory known: the drive's root
      {"/my.dir/", "C:\\my.dir\\*.*"},  // '/' counts as a backslash
      {"C:\\NO.SUCH\\", "C:\\NO.SUCH"},
      {"\\\\srv\\share", "\\\\srv\\share\\*.*"},  // a share's root, with or without its separator
      {"\\\\srv\\share\\..\\..", "\\\\srv\\share\\*.*"},
      {"\\\\srv\\share\\Sub", "\\\\srv\\share\\Sub\\*.*"},
      {"\\\\.\\pipe\\x", ""},  // a device path names no file
      {"\\\\a\\..", ""},       // nor does a share named ".."
  };
  for (const auto& [mask, expected] : cases) EXPECT_EQ(fontscan::expandMask(fs, mask).path, expected) << mask;
}

// The full names a queue holds, as the programs show them.
std::vector<std::string> queued(FakeFileSystem& fs, const fontscan::FoundFileQueue& queue) {
  // Names come in the order of the queue's records, so comparing the vector checks the order of
  // the report as well.
  std::vector<std::string> names;
  for (const fontscan::FoundFile& file : queue.records) {
    names.push_back(fontscan::shownPath(fs, queue, file));
  }
  return names;
}

// The files that masks queue, and what the search met besides.
struct Searched {
  std::vector<std::string> files;
  // Masks as they were typed, not as expanded: nothing.* stays nothing.* here.
  std::vector<std::string> unmatched;
  std::vector<std::string> skipped;  // "CODE DIR", below a mask's own directory
  std::vector<std::string> failed;   // "CODE DIR", a mask's own directory
  std::vector<std::string> loops;    // directories not entered as met above
};

// Searches the masks from start to end and sorts the events of the search into the lists of
// Searched. Events arrive during queueMasks, in the order the walk meets things, so each list
// keeps that order. An exception from the search passes through to the test, which then gets no
// result at all.
Searched search(FakeFileSystem& fs, const std::vector<std::string>& masks, bool recursive = false,
                const fontscan::WalkRules& rules = {}) {
  // Declared before the search object, so it outlives the callbacks below, which hold a reference
  // to it.
  Searched result;
  fontscan::FoundFileQueue queue;
  fontscan::MaskSearch search(fs, recursive);
  search.rules = rules;
  // Called with the number of files the mask added. A mask whose folder could not be searched is
  // told here with zero too, so it shows up in unmatched as well as in failed.
  search.events.maskSearched = [&](std::string_view mask, std::size_t matches) {
    if (matches == 0) result.unmatched.emplace_back(mask);
  };
  search.events.directory = [&](const fontscan::DirectoryOutcome& outcome) {
    // Folders left out because of their device, and pseudo folders, do not arrive as NotEntered:
    // the tests below expect loops to hold nothing for them.
    if (outcome.listing.kind == fontscan::ListingOutcome::NotEntered) {
      result.loops.emplace_back(outcome.shown);
    }
    // Whatever is neither NotEntered nor Failed, such as a folder listed as it should be, leaves
    // no trace in the result.
    if (outcome.listing.kind != fontscan::ListingOutcome::Failed) return;
    (outcome.maskDirectory ? result.failed : result.skipped)
        .push_back(std::to_string(outcome.listing.code) + " " + std::string(outcome.shown));
  };
  fontscan::queueMasks(queue, search, masks);
  // A listing is kept when a later mask names the same folder and must be dropped after the last
  // such mask. Checking it here covers each test that searches through this helper.
  EXPECT_TRUE(search.listings.empty()) << "a listing kept past its last mask";
  result.files = queued(fs, queue);
  return result;
}

// Byte order puts B (0x42) before a (0x61). The queue does not remove duplicates: /f/a.pfb comes
// once for *.pfb and again for the mask a.pfb, each at the place of its own mask.
TEST(QueueMasks, MatchesInByteOrderMaskAfterMask) {
  FakeFileSystem fs;
  fs.cwd = "/f";
  fs.directories = {"/f", "/g"};
  fs.files = {{"/f/B.pfb", ""}, {"/f/a.pfb", ""}, {"/f/c.pfa", ""}, {"/g/z.pfb", ""},
              {"/f/sub.pfb", ""}};
  fs.directories.insert("/f/sub");  // a directory is never a match
  const Searched searched = search(fs, {"*.pfb", "nothing.*", "/g/*.pfb", "a.pfb", "/missing/*"});
  EXPECT_EQ(searched.files, (std::vector<std::string>{"/f/B.pfb", "/f/a.pfb", "/f/sub.pfb",
                                                      "/g/z.pfb", "/f/a.pfb"}));
  EXPECT_EQ(searched.unmatched, (std::vector<std::string>{"nothing.*", "/missing/*"}));
}

// Whatever order a folder lists its names in, a mask's files come in byte order of their
// names: a name before the longer names it begins.
TEST(QueueMasks, NamesComeInByteOrderWhateverTheOrderOfTheListing) {
  // a.pfa is the beginning of a.pfab, the pair a careless comparison would get wrong. The three
  // names are listed in different orders, and the last entry names none to come first.
  const std::vector<std::vector<std::string>> orders = {
      {"z.pfa", "a.pfa", "a.pfab"}, {"a.pfab", "z.pfa", "a.pfa"}, {"a.pfa", "a.pfab", "z.pfa"},
      {"z.pfa", "a.pfab", "a.pfa"}, {}};
  for (const std::vector<std::string>& order : orders) {
    FakeFileSystem fs;
    fs.directories = {"/f"};
    fs.files = {{"/f/z.pfa", ""}, {"/f/a.pfa", ""}, {"/f/a.pfab", ""}};
    fs.listedFirst = order;
    // Both ways of searching are tried, as a plain search and a walk could sort their names in
    // different places.
    for (const bool recursive : {false, true}) {
      EXPECT_EQ(search(fs, {"/f/*.*"}, recursive).files,
                (std::vector<std::string>{"/f/a.pfa", "/f/a.pfab", "/f/z.pfa"}))
          << ::testing::PrintToString(order) << recursive;
    }
  }
}

TEST(QueueMasks, ARelativeMaskInAnUnreadableDirectoryMatchesNothing) {
  FakeFileSystem fs;
  fs.cwd = "";
  fs.directories = {"/f"};
  fs.files = {{"/a.pfb", ""}, {"/f/b.pfb", ""}};
  EXPECT_EQ(search(fs, {"/f/*.pfb", "*.pfb", ".", "f/*.pfb", "../a.pfb"}).files,
            std::vector<std::string>{"/f/b.pfb"});
}

TEST(QueueMasks, ADirectoryThatCannotBeListedIsHandedOnWithItsCode) {
  FakeFileSystem fs;
  fs.directories = {"/srv", "/srv/noread"};
  fs.files = {{"/srv/noread/there.pfb", ""}};
  // The fake's tables for listing a folder (unlistable, cutShort, vanished, pseudoDirectories,
  // devices, sameDirectoryAs) are keyed by the path with its trailing separator. The tables for
  // looking at a path (directories, directoryLinks, unknowable) use the path without it. A key in
  // the wrong form would quietly set up nothing.
  fs.unlistable["/srv/noread/"] = fontscan::kAccessDenied;
  // A name that exists as written needs no listing.
  const Searched there = search(fs, {"/srv/noread/there.pfb"});
  EXPECT_EQ(there.files, std::vector<std::string>{"/srv/noread/there.pfb"});
  EXPECT_TRUE(there.failed.empty());
  // Every other mask needs the listing: a wildcard, or a name that may be there in other case.
  for (const char* mask : {"/srv/noread/*.pfb", "/srv/noread/missing.pfb", "/srv/noread/THERE.PFB",
                           "/srv/noread"}) {
    const Searched searched = search(fs, {mask});
    // The folder is the mask's own, so the refusal goes to failed and not to skipped. The number
    // is the value of kAccessDenied.
    EXPECT_EQ(searched.failed, std::vector<std::string>{"5 /srv/noread/"}) << mask;
    EXPECT_TRUE(searched.files.empty()) << mask;
  }
}

// Sharing one listing between masks must change nothing but the number of listings. The test gets
// the same files in two ways, all masks in one search and each mask in a search of its own, and
// then compares the result with a list written out by hand, so that both ways cannot be wrong
// alike.
TEST(QueueMasks, ADirectoryNamedByManyMasksIsListedOnceWithTheSameMatches) {
  FakeFileSystem fs;
  fs.directories = {"/d", "/e"};
  for (const char* name : {"FONT1.PFB", "font1.pfb", "font2.pfb", "x.pfa"}) fs.files[std::string("/d/") + name] = "";
  fs.files["/e/font1.pfb"] = "";
  const std::vector<std::string> masks = {"/d/font1.PFB", "/e/FONT1.PFB", "/d/*.pfb",
                                          "/d/FONT2.pfb", "/d/font1.pfb", "/d/none.pfb"};
  // A copy, because listing a folder is recorded in the fake itself; fs stays as it was set up for
  // the separate searches below.
  FakeFileSystem counted = fs;
  const Searched together = search(counted, masks);
  std::vector<std::string> alone;
  for (const std::string& mask : masks) {
    // A fresh copy for each mask, so nothing that one search leaves in the fake can reach the
    // next.
    FakeFileSystem copy = fs;
    const std::vector<std::string> files = search(copy, {mask}).files;
    alone.insert(alone.end(), files.begin(), files.end());
  }
  EXPECT_EQ(together.files, alone);
  // /d/font1.PFB does not exist in that spelling, so it is matched without regard to case and
  // gives both FONT1.PFB and font1.pfb. /d/font1.pfb exists as written and gives that one file.
  EXPECT_EQ(together.files,
            (std::vector<std::string>{"/d/FONT1.PFB", "/d/font1.pfb", "/e/font1.pfb",
                                      "/d/FONT1.PFB", "/d/font1.pfb", "/d/font2.pfb",
                                      "/d/font2.pfb", "/d/font1.pfb"}));
  // /d once for all its masks ("/d/font1.pfb" exists as written and needs none), /e once.
  EXPECT_EQ(counted.listedDirectories, (std::vector<std::string>{"/d/", "/e/"}));
}

// Covers the ways two masks can share a folder: two patterns, patterns with another folder between
// them, two names that need the listing, and the folder itself beside a pattern.
TEST(QueueMasks, TwoOrMoreMasksNamingOneDirectoryListItOnce) {
  FakeFileSystem fs;
  fs.directories = {"/d", "/e"};
  fs.files = {{"/d/a.pfb", ""}, {"/d/b.pfa", ""}, {"/e/c.pfb", ""}};
  struct Case {
    std::vector<std::string> masks;
    std::vector<std::string> files;
    std::vector<std::string> listed;
  };
  // In the second case /d/ has to be kept while /e/ is searched, and the third mask then uses the
  // kept listing: two listings for three masks.
  const Case cases[] = {
      {{"/d/*.pfb", "/d/*.pfa"}, {"/d/a.pfb", "/d/b.pfa"}, {"/d/"}},
      {{"/d/*.pfa", "/e/*.pfb", "/d/*.*"}, {"/d/b.pfa", "/e/c.pfb", "/d/a.pfb", "/d/b.pfa"},
       {"/d/", "/e/"}},
      // A name not found as written is looked up in the listing.
      {{"/d/A.PFB", "/d/B.PFA"}, {"/d/a.pfb", "/d/b.pfa"}, {"/d/"}},
      {{"/d", "/d/*.pfa"}, {"/d/a.pfb", "/d/b.pfa", "/d/b.pfa"}, {"/d/"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.masks));
    FakeFileSystem counted = fs;
    EXPECT_EQ(search(counted, c.masks).files, c.files);
    EXPECT_EQ(counted.listedDirectories, c.listed);
  }
}

// The names hold letters outside ASCII, written as UTF-8 bytes, and the masks give the same
// letters in the other case. Comparing bytes, or folding ASCII letters alone, would miss them.
TEST(QueueMasks, UnderWindowsRulesNamesMatchIgnoringEveryLettersCase) {
  FakeFileSystem fs;
  fs.paths = &fontscan::windowsPathSyntax();
  fs.cwd = "C:\\Fonts";
  fs.directories = {"C:\\Fonts"};
  fs.files = {{"C:\\Fonts\\Schrift-\xC3\xA4.pfb", ""}, {"C:\\Fonts\\\xCE\xA9mega.PFB", ""},
              {"C:\\Fonts\\ab.pfb", ""}};
  // Listed as typed, shown with the directory upper-cased and the name as found.
  EXPECT_EQ(search(fs, {"schrift-\xC3\x84.pfb", "\xCF\x89MEGA.pfb", "?b.pfb", "\xC3\xA4?.pfb"}).files,
            (std::vector<std::string>{"C:\\FONTS\\Schrift-\xC3\xA4.pfb",
                                      "C:\\FONTS\\\xCE\xA9mega.PFB", "C:\\FONTS\\ab.pfb"}));
  // The folder asked for keeps the case of cwd; the upper-case form belongs to the path that is
  // shown.
  EXPECT_EQ(fs.listedDirectories.front(), "C:\\Fonts\\");
}

// The walk goes depth first. A folder's own matches come first, then its subfolders in byte order,
// each with its whole subtree before the next one: .hidden, a, a/deep, b. Five kinds of folder
// interrupt it: a loop, a pseudo folder, an unreadable one, one that vanishes, and a mask folder
// that does not exist.
TEST(QueueMasks, RecursiveWalkOwnMatchesFirstThenEachSubdirectoryInByteOrder) {
  FakeFileSystem fs;
  fs.directories = {"/t", "/t/b", "/t/a", "/t/a/deep", "/t/.hidden", "/t/loop", "/t/proc",
                    "/t/noread", "/t/a/deep/gone"};
  for (const char* path : {"/t/z.pfb", "/t/A.PFB", "/t/b/x.pfb", "/t/a/y.pfb", "/t/a/deep/w.pfb",
                           "/t/.hidden/h.pfb", "/t/loop/l.pfb", "/t/proc/p.pfb", "/t/a/n.pfa"}) {
    fs.files[path] = "";
  }
  fs.sameDirectoryAs["/t/loop/"] = "/t/";  // the same directory met again below itself
  fs.pseudoDirectories = {"/t/proc/"};
  fs.unlistable["/t/noread/"] = fontscan::kAccessDenied;
  // The vanished folder turns up neither in skipped nor in loops below, unlike the one that
  // refuses to be listed.
  fs.vanished.insert("/t/a/deep/gone/");  // removed during the walk
  // The second mask starts its walk at /t/a/, which does not contain /t/noread/, so the refusal is
  // told once although two masks walk.
  const Searched searched = search(fs, {"/t/*.pfb", "/t/a/y.pfb", "/t/none/x.pfb"}, true);
  EXPECT_EQ(searched.files,
            (std::vector<std::string>{"/t/A.PFB", "/t/z.pfb", "/t/.hidden/h.pfb", "/t/a/y.pfb",
                                      "/t/a/deep/w.pfb", "/t/b/x.pfb",
                                      "/t/a/y.pfb"}));  // each mask walks afresh
  EXPECT_EQ(searched.skipped, std::vector<std::string>{"5 /t/noread/"});
  EXPECT_EQ(searched.unmatched, std::vector<std::string>{"/t/none/x.pfb"});
  EXPECT_EQ(searched.loops, std::vector<std::string>{"/t/loop/"});  // proc is passed over silently

  // The same code now meets the folder the mask itself names. That goes to failed, and nothing
  // below is reached, so /t/noread/ is not told again.
  fs.unlistable["/t/"] = fontscan::kAccessDenied;  // the mask's own directory
  const Searched own = search(fs, {"/t/*.pfb"}, true);
  EXPECT_EQ(own.failed, std::vector<std::string>{"5 /t/"});
  EXPECT_TRUE(own.skipped.empty());
}

// A tree for the rules of a walk: /t/ with files and folders "skip" at two depths.
FakeFileSystem treeToShape() {
  FakeFileSystem fs;
  // The name skip occurs as a folder at two depths and, with an extension, as the file skip.pfb,
  // so a pattern that matches a whole name can be told from one that matches a beginning. Keep
  // sorts before skip because capitals have the lower byte values.
  fs.directories = {"/t", "/t/skip", "/t/Keep", "/t/Keep/skip", "/t/Keep/deep"};
  for (const char* path : {"/t/a.pfb", "/t/n.pfa", "/t/skip.pfb", "/t/skip/x.pfb", "/t/Keep/b.pfb",
                           "/t/Keep/n.pfa", "/t/Keep/skip/y.pfb", "/t/Keep/deep/c.pfb"}) {
    fs.files[path] = "";
  }
  return fs;
}

// An exclusion applies to names the walk meets, not to what a mask spells out itself. Each case
// checks the files queued and also the folders listed, since an excluded folder must not even be
// opened.
TEST(QueueMasks, AnExcludedNameIsNeitherListedNorQueuedButTheMasksOwnPathIs) {
  struct Case {
    std::vector<std::string> masks;
    bool recursive;
    std::vector<std::string> excluded;
    std::vector<std::string> files;
    std::vector<std::string> listed;
  };
  const Case cases[] = {
      {{"/t/*.*"}, true, {"skip", "*.pfa"},
       {"/t/a.pfb", "/t/skip.pfb", "/t/Keep/b.pfb", "/t/Keep/deep/c.pfb"},
       {"/t/", "/t/Keep/", "/t/Keep/deep/"}},
      // Letter case is ignored as masks ignore it; * and ? match as in masks.
      {{"/t/*.pfb"}, true, {"SKIP*", "d??p"}, {"/t/a.pfb", "/t/Keep/b.pfb"}, {"/t/", "/t/Keep/"}},
      {{"/t/*.*"}, false, {"*.PFA"}, {"/t/a.pfb", "/t/skip.pfb"}, {"/t/"}},
      // The mask's own folder, and a name it gives without wildcards in that folder.
      {{"/t/skip/*.pfb", "/t/n.pfa", "/t/N.PFA"}, false, {"skip", "*.pfa"},
       {"/t/skip/x.pfb", "/t/n.pfa", "/t/n.pfa"}, {"/t/skip/", "/t/"}},
      {{"/t/Keep/skip"}, true, {"skip"}, {"/t/Keep/skip/y.pfb"}, {"/t/Keep/skip/"}},
      {{"/t/n.pfa"}, true, {"*.pfa"}, {"/t/n.pfa"}, {"/t/", "/t/Keep/", "/t/Keep/deep/",
                                                    "/t/Keep/skip/", "/t/skip/"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.masks) + " " + testing::PrintToString(c.excluded));
    // Built anew for each case, as the record of listed folders would otherwise run on from the
    // case before.
    FakeFileSystem fs = treeToShape();
    fontscan::WalkRules rules;
    rules.excluded = c.excluded;
    EXPECT_EQ(search(fs, c.masks, c.recursive, rules).files, c.files);
    EXPECT_EQ(fs.listedDirectories, c.listed);
  }
}

// The tree has one file in each of four nested folders, so a limit of N has to give the first N
// files and open the first N folders. With 2 these are /t/a.pfb and /t/1/b.pfb, from /t/ and
// /t/1/.
TEST(QueueMasks, MaxDepthCountsTheFilesOfTheMasksOwnFolderAsDepthOne) {
  FakeFileSystem fs;
  fs.directories = {"/t", "/t/1", "/t/1/2", "/t/1/2/3"};
  fs.files = {{"/t/a.pfb", ""}, {"/t/1/b.pfb", ""}, {"/t/1/2/c.pfb", ""}, {"/t/1/2/3/d.pfb", ""}};
  const std::vector<std::string> all = {"/t/a.pfb", "/t/1/b.pfb", "/t/1/2/c.pfb", "/t/1/2/3/d.pfb"};
  const std::vector<std::string> folders = {"/t/", "/t/1/", "/t/1/2/", "/t/1/2/3/"};
  // Begins at 1, because 0 is what a command line without the option leaves in maxDepth. It runs
  // one past the depth of the tree to show that a limit larger than needed cuts nothing.
  for (std::size_t depth = 1; depth <= 5; ++depth) {
    SCOPED_TRACE(depth);
    FakeFileSystem counted = fs;
    fontscan::WalkRules rules;
    rules.maxDepth = depth;
    // Depth 5 has to give the same as 4, and the iterators below must not pass the end of the
    // vectors.
    const std::size_t reached = std::min<std::size_t>(depth, 4);
    EXPECT_EQ(search(counted, {"/t/*.pfb"}, true, rules).files,
              std::vector<std::string>(all.begin(), all.begin() + reached));
    // No folder deeper is opened.
    EXPECT_EQ(counted.listedDirectories,
              std::vector<std::string>(folders.begin(), folders.begin() + reached));
  }
}

// The rule compares a folder's device with that of the folder the mask names and is checked before
// a folder is entered. /t/other/back/ is on the same device as /t/, but the way to it leads
// through /t/other/, so it is not reached either.
TEST(QueueMasks, OneFileSystemEntersNoFolderOnAnotherDeviceThanTheMasksFolder) {
  FakeFileSystem fs;
  fs.directories = {"/t", "/t/same", "/t/other", "/t/other/back"};
  fs.files = {{"/t/a.pfb", ""}, {"/t/same/b.pfb", ""}, {"/t/other/c.pfb", ""},
              {"/t/other/back/d.pfb", ""}};
  // The other folders keep the fake's usual device, /t/other/back/ among them.
  fs.devices["/t/other/"] = 2;
  fontscan::WalkRules rules;
  EXPECT_EQ(search(fs, {"/t/*.pfb"}, true, rules).files,
            (std::vector<std::string>{"/t/a.pfb", "/t/other/c.pfb", "/t/other/back/d.pfb",
                                      "/t/same/b.pfb"}));
  rules.oneFileSystem = true;
  const Searched searched = search(fs, {"/t/*.pfb"}, true, rules);
  EXPECT_EQ(searched.files, (std::vector<std::string>{"/t/a.pfb", "/t/same/b.pfb"}));
  // A folder left out by this rule is no loop and no failure, so it changes neither the notes nor
  // the status.
  EXPECT_TRUE(searched.loops.empty() && searched.skipped.empty());  // silently
  // The mask's own folder sets the device: from /t/other/, /t/other/back/ is another one.
  EXPECT_EQ(search(fs, {"/t/other/*.pfb"}, true, rules).files,
            std::vector<std::string>{"/t/other/c.pfb"});
}

// A loop is judged by the identity of the folders on the way down from the mask, not by all
// folders seen so far. That is why one real folder can be searched under three paths, while the
// link from inside it back to /t is not entered.
TEST(QueueMasks, LinksToFoldersAreEnteredWithFollowLinksAndALoopIsNoted) {
  FakeFileSystem fs;
  fs.directories = {"/t", "/t/real", "/t/real/up", "/t/link1", "/t/link2"};
  fs.directoryLinks = {"/t/link1", "/t/link2", "/t/real/up"};
  // Gives the links the identity of the folder they lead to. The path of the link has to be here
  // as well as in directoryLinks, or the walk could not recognise the loop.
  fs.sameDirectoryAs = {{"/t/link1/", "/t/real/"}, {"/t/link2/", "/t/real/"}, {"/t/real/up/", "/t/"}};
  // The fake does not follow links when it looks for files, so the font is entered under each path
  // by which it should be found. g.pfb lies behind the loop and must not appear in either result.
  fs.files = {{"/t/real/f.pfb", ""}, {"/t/link1/f.pfb", ""}, {"/t/link2/f.pfb", ""},
              {"/t/real/up/g.pfb", ""}};
  const Searched unfollowed = search(fs, {"/t/*.pfb"}, true);
  EXPECT_EQ(unfollowed.files, std::vector<std::string>{"/t/real/f.pfb"});
  // Without the option a link is passed over before its identity matters, so even the one leading
  // back up is not noted.
  EXPECT_TRUE(unfollowed.loops.empty());
  fontscan::WalkRules rules;
  rules.followLinks = true;
  // A folder reached by two links is searched under each; a link back up is a loop.
  const Searched followed = search(fs, {"/t/*.pfb"}, true, rules);
  EXPECT_EQ(followed.files,
            (std::vector<std::string>{"/t/link1/f.pfb", "/t/link2/f.pfb", "/t/real/f.pfb"}));
  // Noted once, under /t/real/. Through link1 and link2 the walk has no /up/ below it, as the fake
  // holds that folder under the real path alone.
  EXPECT_EQ(followed.loops, std::vector<std::string>{"/t/real/up/"});
}

// A progress line that moved only after the walk would be of no use, so the test looks at the
// running total told with each folder and not just at the end result.
TEST(QueueMasks, TheWalkTellsItsProgressAfterEveryFolder) {
  FakeFileSystem fs;
  fs.directories = {"/t"};
  for (const char* folder : {"a", "b", "c", "d", "e"}) {
    fs.directories.insert(std::string("/t/") + folder);
    fs.files[std::string("/t/") + folder + "/x.pfb"] = "";
  }
  // Uses the queue and the search directly, because the helper search does not keep the outcomes
  // of folders that were listed.
  fontscan::FoundFileQueue queue;
  fontscan::MaskSearch search(fs, true);
  std::vector<std::size_t> counts;
  // outcome.queued is the number of files queued so far in the whole search, not the number found
  // in this folder.
  search.events.directory = [&](const fontscan::DirectoryOutcome& outcome) {
    if (outcome.listing.kind == fontscan::ListingOutcome::Listed) counts.push_back(outcome.queued);
  };
  fontscan::queueMasks(queue, search, {"/t/*.pfb"});
  ASSERT_EQ(queue.records.size(), 5u);
  // Six folders listed, each told as it is done: the count grows during the one walk.
  EXPECT_GE(counts.size(), 6u);
  // Each of the five subfolders adds one font, so each total from 1 to 4 has to be told at some
  // point before the last.
  for (std::size_t found = 1; found < 5; ++found) {
    EXPECT_NE(std::find(counts.begin(), counts.end(), found), counts.end()) << found;
  }
  EXPECT_TRUE(std::is_sorted(counts.begin(), counts.end()));
}

// Names read before the failure are dropped, and so are subfolders: neither b.pfb nor d.pfb, one
// level further down, is queued. Keeping a part would make the folder look as if it had been
// searched in full. The walk then goes on with /t/next.
TEST(QueueMasks, ADirectoryWhoseListingFailsHalfWayIsPassedOverWhole) {
  FakeFileSystem fs;
  fs.directories = {"/t", "/t/cut", "/t/cut/below", "/t/next"};
  for (const char* path : {"/t/a.pfb", "/t/cut/b.pfb", "/t/cut/c.pfb", "/t/cut/below/d.pfb",
                           "/t/next/e.pfb"}) {
    fs.files[path] = "";
  }
  // Unlike unlistable, this lets the listing begin and then end with the code.
  fs.cutShort["/t/cut/"] = fontscan::kDiskReadError;
  const Searched below = search(fs, {"/t/*.pfb"}, true);
  EXPECT_EQ(below.files, (std::vector<std::string>{"/t/a.pfb", "/t/next/e.pfb"}));
  EXPECT_EQ(below.skipped, std::vector<std::string>{"100 /t/cut/"});
  // The mask's own directory, with and without -r, and a listing kept for a later mask.
  for (const bool recursive : {false, true}) {
    const Searched own = search(fs, {"/t/cut/*.pfb", "/t/cut/C.PFB"}, recursive);
    EXPECT_TRUE(own.files.empty()) << recursive;
    // Told once for each of the two masks, since each of them lost its folder. C.PFB differs in
    // case from the file and so depends on the listing as the pattern does.
    EXPECT_EQ(own.failed, (std::vector<std::string>{"100 /t/cut/", "100 /t/cut/"})) << recursive;
  }
}

// A plain search that runs out of memory may end with what it has, but only if it has something.
// With nothing queued, or in a walk, where a cut could hide whole folders, the exception has to
// reach the caller. The three cases are told apart by the number of names allowed and by the
// recursive flag.
TEST(QueueMasks, MemoryRunningOutKeepsTheFilesFoundSoFar) {
  FakeFileSystem fs;
  fs.directories = {"/f"};
  fs.files = {{"/f/a.pfb", ""}, {"/f/b.pfb", ""}, {"/f/c.pfb", ""}, {"/f/d.pfb", ""}};
  // After this many names the fake throws std::bad_alloc from its listing. What was found is still
  // put into byte order, so c.pfb comes before d.pfb.
  fs.namesBeforeMemoryRunsOut = 2;  // the fake finds d.pfb and c.pfb first
  EXPECT_EQ(search(fs, {"/f/*.pfb"}).files, (std::vector<std::string>{"/f/c.pfb", "/f/d.pfb"}));
  // Running out before anything is queued would read as no match: a heap overflow instead.
  fs.namesBeforeMemoryRunsOut = 0;
  EXPECT_THROW(search(fs, {"/f/*.pfb"}), std::bad_alloc);
  // The allowance is set right before each search, so that none depends on what the one before
  // left of it.
  fs.namesBeforeMemoryRunsOut = 0;
  EXPECT_THROW(search(fs, {"/f/*.pfb"}, true), std::bad_alloc);
  // A survey of folders cut short would read as a whole one: a heap overflow too.
  fs.namesBeforeMemoryRunsOut = 2;
  EXPECT_THROW(search(fs, {"/f/*.pfb"}, true), std::bad_alloc);
}

TEST(QueueMasks, MemoryRunningOutInAListingForSeveralMasksKeepsNoListing) {
  // The first listing of /f, kept for a later mask, runs out of memory after one name: that
  // mask's search ends quietly with nothing, the later mask gets a listing of its own, and
  // none is left kept (search checks that).
  class ShortOnce : public FakeFileSystem {
   public:
    // Passes everything on to the fake except the first listing of /f/, which it gives an
    // allowance of one name. Keyed to the folder, it lets the search of /g/ go through
    // undisturbed.
    fontscan::ListingOutcome listDirectory(const fontscan::ListedDirectory& listed,
                                           const fontscan::DirectoryCheck& check,
                                           const fontscan::EntryFilter& filter,
                                           const fontscan::EntryVisitor& visit) override {
      if (listed.path != "/f/" || ranOut_) {
        return FakeFileSystem::listDirectory(listed, check, filter, visit);
      }
      // Set before the listing starts, because the listing leaves by an exception and would not
      // come back to set it.
      ranOut_ = true;
      namesBeforeMemoryRunsOut = 1;
      try {
        return FakeFileSystem::listDirectory(listed, check, filter, visit);
      } catch (const std::bad_alloc&) {
        // Takes the limit off again; otherwise the listing made for the third mask would run out
        // as well.
        namesBeforeMemoryRunsOut = -1;
        // Passed on, since what the search does with the exception is what the test is about.
        throw;
      }
    }

   private:
    bool ranOut_ = false;
  };
  ShortOnce fs;
  fs.directories = {"/f", "/g"};
  // The mask for /g comes first so that one file is already queued when memory runs out. With an
  // empty queue the exception would be passed on instead, as the test above shows.
  fs.files = {{"/g/z.pfb", ""}, {"/f/a.pfb", ""}, {"/f/b.pfb", ""}, {"/f/c.pfb", ""}};
  EXPECT_EQ(search(fs, {"/g/*.pfb", "/f/*.pfb", "/f/*.pfb"}).files,
            (std::vector<std::string>{"/g/z.pfb", "/f/a.pfb", "/f/b.pfb", "/f/c.pfb"}));
}

// Each queued file as "OPENED | SHOWN".
std::vector<std::string> openedAndShown(FakeFileSystem& fs, const fontscan::FoundFileQueue& queue) {
  std::vector<std::string> files;
  // One buffer serves all files, so setOpenPath has to replace what the file before left in it.
  std::string opened;
  for (const fontscan::FoundFile& file : queue.records) {
    fontscan::setOpenPath(fs, queue, file, opened);
    files.push_back(opened + " | " + fontscan::shownPath(fs, queue, file));
  }
  return files;
}

// The path each queued file's records name.
std::vector<std::string> recorded(const fontscan::FoundFileQueue& queue) {
  // Needs no file system: the path a record names comes from the queue alone.
  std::vector<std::string> files;
  for (const fontscan::FoundFile& file : queue.records) {
    files.push_back(fontscan::recordPath(queue, file));
  }
  return files;
}

// Each file the masks queue, as shown, followed by its companions: "PATH: NAME NAME".
std::vector<std::string> withCompanions(FakeFileSystem& fs, const std::vector<std::string>& masks,
                                        bool recursive = false,
                                        const std::string& list = std::string()) {
  // Queues the masks and then, if there is one, the list into the same queue, so files from both
  // sources can be compared in one result.
  fontscan::FoundFileQueue queue;
  fontscan::MaskSearch search(fs, recursive);
  fontscan::queueMasks(queue, search, masks);
  if (!list.empty()) {
    fs.lists["list"] = list;
    EXPECT_EQ(fontscan::queuePathList(queue, fs, "list", false), 0);
  }
  std::vector<std::string> files;
  // Goes by index, because companionNames takes the position of a record in the queue and not the
  // record itself.
  for (std::size_t record = 0; record < queue.records.size(); ++record) {
    std::string text = fontscan::shownPath(fs, queue, queue.records[record]) + ":";
    for (const std::string_view name : fontscan::companionNames(queue, record)) {
      text += " " + std::string(name);
    }
    files.push_back(text);
  }
  return files;
}

// A companion has the stem of the font file without regard to case, and one of the extensions AFM,
// PFM, INF or MMM. TIRX.afm fails on the stem, TIR.pfb.afm has the stem TIR.pfb, and the folder
// TIR.inf.d has another extension.
TEST(QueueMasks, AListedFileGetsTheMetricFilesBesideItByNameAlone) {
  FakeFileSystem fs;
  fs.directories = {"/f", "/f/sub", "/f/TIR.inf.d"};
  for (const char* path : {"/f/TIR.PFB", "/f/TIR.AFM", "/f/tir.pfm", "/f/TIR.inf", "/f/y.pfm",
                           "/f/tir.pfb", "/f/TIR.pfb.afm", "/f/TIRX.afm", "/f/TIR.MMM",
                           "/f/sub/TIR.pfb", "/f/sub/tir.afm", "/f/nothing.pfb"}) {
    fs.files[path] = "";
  }
  fs.directories.insert("/f/TIR.mmm");  // by name alone: a folder so named counts
  // TIR.PFB and tir.pfb have the same stem once case is ignored and so share their companions.
  // These come in byte order, capitals first, as the names do in a queue.
  const std::vector<std::string> tir = {
      "/f/TIR.PFB: TIR.AFM TIR.MMM TIR.inf TIR.mmm tir.pfm",
      "/f/nothing.pfb:",
      "/f/tir.pfb: TIR.AFM TIR.MMM TIR.inf TIR.mmm tir.pfm"};
  EXPECT_EQ(withCompanions(fs, {"/f/*.pfb"}), tir);
  // Several masks of one folder share its listing; a companion found by the mask has the
  // others; a name found as it stands, without a listing, and a listed path have none.
  EXPECT_EQ(withCompanions(fs, {"/f/*.pfb", "/f/TIR.A*", "/f/TIR.PFB"}, false, "/f/TIR.PFB\n"),
            (std::vector<std::string>{tir[0], tir[1], tir[2],
                                      "/f/TIR.AFM: TIR.MMM TIR.inf TIR.mmm tir.pfm",
                                      "/f/TIR.PFB:", "/f/TIR.PFB:"}));
  // With -r each folder's own, the folder below never looked at for the one above.
  EXPECT_EQ(withCompanions(fs, {"/f/*.pfb"}, true),
            (std::vector<std::string>{tir[0], tir[1], tir[2], "/f/sub/TIR.pfb: tir.afm"}));

  // Windows' rules: every letter's case ignored, the names as found.
  FakeFileSystem windows;
  // The stems here hold a letter outside ASCII that differs in case between the font and its AFM,
  // which these rules have to treat as equal. ar.pfm has a different letter and must not be taken
  // in.
  windows.paths = &fontscan::windowsPathSyntax();
  windows.cwd = "C:\\F";
  windows.directories = {"C:\\F"};
  for (const char* path : {"C:\\F\\\xC3\x84R.PFB", "C:\\F\\\xC3\xA4r.afm", "C:\\F\\\xC3\x84R.Inf",
                           "C:\\F\\y.pfm", "C:\\F\\ar.pfm"}) {
    windows.files[path] = "";
  }
  EXPECT_EQ(withCompanions(windows, {"*.pfb"}),
            std::vector<std::string>{"C:\\F\\\xC3\x84R.PFB: \xC3\x84R.Inf \xC3\xA4r.afm"});
}

// The queue of a list read by fs in blocks of blockBytes (0: one block), each path queued
// once the block that ends it has come.
fontscan::FoundFileQueue listQueued(FakeFileSystem& fs, const std::string& list,
                                    bool nullSeparated, std::size_t blockBytes) {
  // Puts the list into fs under a fixed name and reads it back through queuePathList. Each call
  // replaces both the list and the block size, so one fake can serve several lists in turn, and a
  // test may change cwd between them.
  fontscan::FoundFileQueue queue;
  fs.lists["list"] = list;
  fs.listBlockBytes = blockBytes;
  // Any reading error would fail here, so a caller that gets a short queue knows the paths
  // themselves were at fault.
  EXPECT_EQ(fontscan::queuePathList(queue, fs, "list", nullSeparated), 0);
  return queue;
}

// The block sizes a list is read in: whole, one byte a block (every path, CR LF and zero byte
// cut across blocks), and a few in between.
constexpr std::size_t kListBlockSizes[] = {0, 1, 2, 3, 7};

// Entries are taken as they stand: no wildcard is expanded, no .. is resolved, and a space or a
// zero byte in a name stays. The same expectations are checked for each block size, since a result
// that depends on where a block ends would be wrong.
TEST(QueueListedPaths, EachEntryIsTheFileItNamesAsWrittenInListOrder) {
  // Made as a string of one byte, because a zero inside a plain literal would end it when it is
  // turned into a std::string.
  const std::string zero(1, '\0');
  for (const std::size_t blockBytes : kListBlockSizes) {
    SCOPED_TRACE(blockBytes);
    FakeFileSystem fs;
    fs.cwd = "/work";
    // Line ends LF or CR LF, the last one missing; only one CR goes; empty entries skipped.
    const fontscan::FoundFileQueue queue = listQueued(
        fs, "b.pfb\n\n/abs/*.pfb\r\n\r\n./sub/../a?\r\r\nsp ace\nn" + zero + "ul\nlast", false,
        blockBytes);
    // The path that is opened is the one written, relative or not; the path shown has cwd put in
    // front of it. After ./sub/../a? come two CRs and an LF, and just the CR next to the LF goes,
    // so the name keeps the first.
    EXPECT_EQ(openedAndShown(fs, queue),
              (std::vector<std::string>{"b.pfb | /work/b.pfb", "/abs/*.pfb | /abs/*.pfb",
                                        "./sub/../a?\r | /work/./sub/../a?\r",
                                        "sp ace | /work/sp ace", "n" + zero + "ul | /work/n" + zero + "ul",
                                        "last | /work/last"}));
    // The mark is held by the directory record that a file points to, so each of those has to
    // carry it.
    for (const fontscan::FoundFile& file : queue.records) {
      EXPECT_TRUE(queue.directories[file.directory].fromPathList);
    }
    EXPECT_EQ(recorded(queue), (std::vector<std::string>{"b.pfb", "/abs/*.pfb", "./sub/../a?\r",
                                                         "sp ace", "n" + zero + "ul", "last"}));

    // Zero bytes separate; line ends are bytes of a name.
    fs.cwd = "/";
    const fontscan::FoundFileQueue nulls =
        listQueued(fs, "a\nb\r" + zero + zero + "/c" + zero, true, blockBytes);
    // With cwd at the root a relative name gets one slash, not two. The two zero bytes in a row
    // enclose an empty entry, which is dropped, and CR and LF stay in the first name.
    EXPECT_EQ(openedAndShown(fs, nulls), (std::vector<std::string>{"a\nb\r | /a\nb\r", "/c | /c"}));

    // Without a current directory a relative path is shown as written.
    fs.cwd = "";
    const fontscan::FoundFileQueue lost = listQueued(fs, "x.pfb\n", false, blockBytes);
    EXPECT_EQ(openedAndShown(fs, lost), std::vector<std::string>{"x.pfb | x.pfb"});
  }
}

// Each path is queued, and handed on, once the block that ends it has come, not before; a
// list that fails half-way keeps the paths read whole before the failure, not one it cut
// short; one that cannot be read queues none.
TEST(QueueListedPaths, EachPathIsQueuedOnceTheBlockThatEndsItHasCome) {
  // Follows a list that arrives in blocks, with a callback that takes the paths away as they come.
  // It then reads the same list with a failure at the end and with a refusal at the start, to show
  // which paths are kept in each case.
  FakeFileSystem fs;
  fs.lists["list"] = "/a.pfb\r\n/b.pfb\r\n/c.p";
  fs.listBlockBytes = 7;  // "/a.pfb\r", "\n/b.pfb", "\r\n/c.p"
  fontscan::FoundFileQueue queue;
  std::vector<std::vector<std::string>> handed;
  // The first block ends in CR, which may or may not be part of a line end, so /a.pfb waits for
  // the LF of the second block. /b.pfb is ended by the third block, and /c.p, which has no line
  // end, by the end of the list. Nothing is handed on after the first block.
  EXPECT_EQ(fontscan::queuePathList(queue, fs, "list", false,
                                    [&] {
                                      handed.push_back(recorded(queue));
                                      // The callback empties the queue, so what it sees next time
                                      // is new, and no path is handed on twice.
                                      queue.records.clear();
                                    }),
            0);
  EXPECT_EQ(handed, (std::vector<std::vector<std::string>>{{"/a.pfb"}, {"/b.pfb"}, {"/c.p"}}));

  fs.listsCutShort["list"] = fontscan::kDiskReadError;
  fontscan::FoundFileQueue cut;
  EXPECT_EQ(fontscan::queuePathList(cut, fs, "list", false), fontscan::kDiskReadError);
  // /c.p is missing here although it was queued above: at a proper end of the list it is a whole
  // path, after a failure it may be the beginning of a longer one.
  EXPECT_EQ(recorded(cut), (std::vector<std::string>{"/a.pfb", "/b.pfb"}));
  fs.unreadableLists["list"] = fontscan::kAccessDenied;
  fontscan::FoundFileQueue none;
  EXPECT_EQ(fontscan::queuePathList(none, fs, "list", false), fontscan::kAccessDenied);
  EXPECT_TRUE(none.records.empty());
}

// Separates the three forms a listed path has here. It is opened and shown as the full path with
// .. and the drive's current directory resolved, while the records repeat it as the list has it. A
// device path is left alone, whereas as a mask it names nothing.
TEST(QueueListedPaths, UnderWindowsRulesAPathIsOpenedAndShownAsItsFullPathAndRecordedAsGiven) {
  // The two bytes that mark UTF-16 with the low byte first. Such a list is turned into UTF-8
  // before it is cut into lines.
  std::string utf16 = "\xFF\xFE";
  // Each ASCII character becomes one unit: its own byte and then a zero. With blocks of 1, 3 or 7
  // bytes these units are cut in two.
  for (const char byte : std::string("a.pfb\r\nD:y.pfb\r\n")) utf16 += std::string{byte, '\0'};
  for (const std::size_t blockBytes : kListBlockSizes) {
    SCOPED_TRACE(blockBytes);
    FakeFileSystem fs;
    fs.paths = &fontscan::windowsPathSyntax();
    fs.cwd = "C:\\Fonts";
    fs.driveDirectories["D:"] = "D:\\Other";
    // The three bytes in front mark the list as UTF-8 and must not become part of the first name.
    // The literal is split after them because the a of a.pfb is a hexadecimal digit and would be
    // read as part of the last escape.
    const fontscan::FoundFileQueue queue = listQueued(
        fs, "\xEF\xBB\xBF" "a.pfb\r\n..\\B.PFB\n\\\\.\\pipe\\x\nd:/x.pfb\nD:y.pfb\n\\z.pfb\n", false,
        blockBytes);
    EXPECT_EQ(openedAndShown(fs, queue),
              (std::vector<std::string>{"C:\\Fonts\\a.pfb | C:\\Fonts\\a.pfb", "C:\\B.PFB | C:\\B.PFB",
                                        "\\\\.\\pipe\\x | \\\\.\\pipe\\x", "D:\\x.pfb | D:\\x.pfb",
                                        "D:\\Other\\y.pfb | D:\\Other\\y.pfb",
                                        "C:\\z.pfb | C:\\z.pfb"}));
    // The records name each as the list gives it: letter case, separators and drive as written.
    EXPECT_EQ(recorded(queue), (std::vector<std::string>{"a.pfb", "..\\B.PFB", "\\\\.\\pipe\\x",
                                                         "d:/x.pfb", "D:y.pfb", "\\z.pfb"}));
    // UTF-16, its units and CR LF cut across blocks.
    EXPECT_EQ(recorded(listQueued(fs, utf16, false, blockBytes)),
              (std::vector<std::string>{"a.pfb", "D:y.pfb"}));
    // Its last path ends in a high surrogate alone, held for a unit that never came.
    EXPECT_EQ(recorded(listQueued(fs, utf16 + std::string("b\0\x3D\xD8", 4), false, blockBytes)),
              (std::vector<std::string>{"a.pfb", "D:y.pfb", "b\xED\xA0\xBD"}));
  }
}

// Moves a clock by hand to both sides of two limits. Nothing is shown up to 499 ms after the
// start, and at 500 ms it is; 99 ms after that nothing new is shown. The later calls at 700 and
// 800 ms show that a gap of exactly 100 ms is enough.
TEST(Progress, AfterHalfASecondAtMostTenTimesASecondAndErasedAtTheEnd) {
  using namespace std::chrono_literals;
  const fontscan::Progress::Clock::time_point start{};
  auto now = start;
  CapturedOutput console(TargetKind::Terminal, fontscan::WriteFailure::IsDropped);
  fontscan::Progress progress(console.channel, true, start);
  // Reads the local variable by reference, so an assignment to now takes effect at the next call
  // without touching progress.
  progress.now = [&now] { return now; };
  progress.gathered(1, 10);  // too early
  now = start + 499ms;
  progress.gathered(2, 20);
  now = start + 500ms;
  progress.gathered(3, 30);
  now = start + 599ms;
  progress.gathered(4, 40);  // too soon after the last
  now = start + 700ms;
  progress.reported(5, 7);
  now = start + 800ms;
  progress.done(8, 40);
  console.channel.clearStatus();  // as the start-up sequence does before the program ends
  // A shorter text has to cover the one before it: 8 of 40 files has 13 characters and the line
  // before it 34, so 21 spaces follow. Clearing writes 34 spaces between two CRs, which leaves the
  // cursor at the start of an empty line.
  EXPECT_EQ(console.text(), "\r3 folders listed, 30 files found"
                            "\r5 folders listed, 7 files reported"
                            "\r8 of 40 files" + std::string(21, ' ') +
                            "\r" + std::string(34, ' ') + "\r");

  CapturedOutput quiet(TargetKind::Terminal, fontscan::WriteFailure::IsDropped);
  fontscan::Progress notShown(quiet.channel, false, start);
  // Ten seconds after the start the time would allow a line, so it is the false given at
  // construction that keeps the console empty.
  notShown.now = [start] { return start + 10s; };
  notShown.gathered(1, 5);
  quiet.channel.clearStatus();
  EXPECT_EQ(quiet.text(), "");
}

// A file system whose every read moves a test clock on by 100 ms.
class ClockedFileSystem : public FakeFileSystem {
 public:
  // Holds a reference to the clock of the test, which therefore has to outlive this object.
  explicit ClockedFileSystem(fontscan::Progress::Clock::time_point& now) : now_(now) {}

  using fontscan::FileSystem::readStart;
  // The using-declaration above keeps the base's other overloads of readStart visible, which this
  // override would otherwise hide.
  fontscan::ReadResult readStart(const std::string& path, unsigned char* data,
                                 std::size_t capacity,
                                 const fontscan::FurtherReads& further) override {
    // Moved on before the file is handed back, by just the gap the progress line needs between two
    // showings. Each file read thus allows one new line.
    now_ += std::chrono::milliseconds(100);
    return FakeFileSystem::readStart(path, data, capacity, further);
  }

 private:
  fontscan::Progress::Clock::time_point& now_;
};

// With the clock driven by the reads, a line that was shown before its file was counted would lag
// by one. The expected text begins with 1 of 3 and ends with 3 of 3, so the last file is counted
// too.
TEST(Progress, TheCountShownAfterAFileIncludesThatFile) {
  using namespace std::chrono_literals;
  const fontscan::Progress::Clock::time_point start{};
  // One second on, past the half second in which nothing is shown, so the first file already
  // brings a line.
  auto now = start + 1s;
  ClockedFileSystem fs(now);
  fs.directories = {"/f"};
  fs.files = {{"/f/a.pfb", ""}, {"/f/b.pfb", ""}, {"/f/c.pfb", ""}};
  fontscan::FoundFileQueue queue;
  fontscan::MaskSearch search(fs, false);
  fontscan::queueMasks(queue, search, {"/f/*.pfb"});
  ASSERT_EQ(queue.records.size(), 3u);

  CapturedOutput console(TargetKind::Terminal, fontscan::WriteFailure::IsDropped);
  CapturedOutput out(TargetKind::File, fontscan::WriteFailure::Stops, false, true);
  fontscan::Progress progress(console.channel, true, start);
  progress.now = [&now] { return now; };
  fontscan::CommandLine line;
  line.masks = {"/f/*.pfb"};
  fontscan_test::SilentPrinter silent(out.channel);
  fontscan::Run run{fs, out.channel, console.channel, line, progress, &silent};
  // The list gives the positions of the records in the queue, in the order they are to be
  // reported.
  fontscan::reportFiles(run, queue, {0, 1, 2});
  console.channel.clearStatus();
  EXPECT_EQ(console.text(),
            "\r1 of 3 files\r2 of 3 files\r3 of 3 files\r" + std::string(12, ' ') + "\r");
}

// A run that gathers its files before it reads them counts the folders listed and the files
// found so far.
TEST(Progress, WhileTheWalkGoesOnTheFoldersListedAndTheFilesFound) {
  using namespace std::chrono_literals;
  FakeFileSystem fs;
  fs.directories = {"/f", "/f/a", "/f/b"};
  fs.files = {{"/f/x.pfb", ""}, {"/f/a/y.pfb", ""}, {"/f/b/z.pfb", ""}};
  CapturedOutput console(TargetKind::Terminal, fontscan::WriteFailure::IsDropped);
  CapturedOutput out(TargetKind::File, fontscan::WriteFailure::Stops, false, true);
  const fontscan::Progress::Clock::time_point start{};
  auto now = start;
  fontscan::Progress progress(console.channel, true, start);
  // Each look at the clock moves it on by a second, more than either limit, so no line is held
  // back for coming too soon.
  progress.now = [&now] { return now += 1s; };  // every call shows
  fontscan::CommandLine line;
  line.masks = {"/f"};
  line.recursive = true;
  // No printer is given: the test gathers files and looks at the console, without reporting any.
  fontscan::Run run{fs, out.channel, console.channel, line, progress};
  fontscan::FoundFileQueue queue;
  fontscan::queueRunMasks(run, queue);
  const std::string shown = console.text();
  // Looks at what follows the last CR, as the line is overwritten in place and not cleared here.
  // The three folders are /f and the two below it, with one font in each.
  EXPECT_EQ(shown.substr(shown.rfind('\r')), "\r3 folders listed, 3 files found");
  EXPECT_NE(shown.find("\r1 folders listed, 1 files found"), std::string::npos) << shown;
}

// Names kept back to back: one shorter than eight bytes takes none of the next one's bytes.
TEST(NamePrefix, ANameShorterThanThePrefixEndsInZeros) {
  // The prefix packs the first eight bytes of a name into one number, first byte on top, so
  // comparing two numbers compares the names in byte order. Names that agree in those eight bytes
  // still need a full comparison.
  fontscan::NameStore store;
  const std::string_view a = store.keep("a");
  const std::string_view pfa = store.keep("a.pfa");
  const std::string_view longer = store.keep("abcdefghij");
  // Without names that touch each other the test would prove nothing: the bytes after a have to
  // belong to the next name, so that reading past the end gives a wrong number.
  ASSERT_EQ(pfa.data(), a.data() + 1);  // packed back to back
  EXPECT_EQ(fontscan::namePrefix(a), 0x6100000000000000u);
  // The five bytes of a.pfa fill the top of the number and three zero bytes the rest.
  EXPECT_EQ(fontscan::namePrefix(pfa), 0x612E706661000000u);
  EXPECT_EQ(fontscan::namePrefix(longer), 0x6162636465666768u);
  EXPECT_EQ(fontscan::namePrefix(store.keep("")), 0u);
  // a.pfab has 0x62 where a.pfa has its first filling zero, which is what sorts a name before the
  // longer names it begins.
  EXPECT_LT(fontscan::namePrefix(pfa), fontscan::namePrefix(store.keep("a.pfab")));
}

// Views into the store are kept by whoever asked for them, so growth must add blocks and not move
// the old ones. Many names of changing length fill a good number of bytes, and the check comes
// after the last one.
TEST(NameStore, KeptNamesStayPutAsTheStoreGrows) {
  fontscan::NameStore store;
  std::vector<std::pair<std::string_view, std::string>> kept;
  for (int i = 0; i < 20000; ++i) {
    const std::string name = "name-" + std::to_string(i) + std::string(static_cast<std::size_t>(i % 7), 'x');
    // The view is stored beside a copy of its own. name ends with each round, so a view into name
    // and not into the store would be caught below.
    kept.emplace_back(store.keep(name), name);
  }
  // A name too long to share a block still has to be kept whole and in one piece.
  const std::string huge(200000, 'h');  // longer than a block
  kept.emplace_back(store.keep(huge), huge);
  for (const auto& [view, name] : kept) ASSERT_EQ(view, name);
}

// Fixes which request wins when several are made: an unknown option over help, help over version,
// and version over a report. In the cases here masks stay empty unless the request is a report,
// even when the arguments held some.
TEST(ParseCommandLine, OptionsBeforeDoubleDashAndMasksEverywhereElse) {
  using fontscan::Request;
  // Leaving out the last member means that no unknown option is expected.
  struct Case {
    std::vector<std::string> arguments;
    Request request;
    std::vector<std::string> masks;
    std::string unknown = "";
  };
  const Case cases[] = {
      {{"a.pfb", "-"}, Request::Report, {"a.pfb", "-"}},
      {{"a.pfb", "--help"}, Request::Help, {}},
      {{"-h"}, Request::Help, {}},
      {{"--version"}, Request::Version, {}},
      {{"-V", "x"}, Request::Version, {}},
      {{"--version", "x", "--help"}, Request::Help, {}},  // --help wins
      {{"--", "--help", "--", "-b"}, Request::Report, {"--help", "--", "-b"}},
      {{"a", "--", "--version"}, Request::Report, {"a", "--version"}},
      {{"--"}, Request::Report, {}},
      {{"--help", "-x", "--verison"}, Request::UnknownOption, {}, "-x"},  // wins over --help
      {{"--HELP"}, Request::UnknownOption, {}, "--HELP"},
      {{"-hV"}, Request::UnknownOption, {}, "-hV"},  // no bundling
      {{"--help=x"}, Request::UnknownOption, {}, "--help=x"},
      {{"--rec"}, Request::UnknownOption, {}, "--rec"},  // no abbreviations
      {{"/?"}, Request::Report, {"/?"}},  // a path where the platform has no such option
      {{}, Request::Report, {}},
  };
  for (const Case& c : cases) {
    // The second argument is the platform's own spelling of help, empty where there is none.
    // Passing it in lets one test cover both kinds of platform.
    const fontscan::CommandLine line = fontscan::parseCommandLine(c.arguments, "", posix);
    EXPECT_EQ(line.request, c.request) << testing::PrintToString(c.arguments);
    EXPECT_EQ(line.masks, c.masks) << testing::PrintToString(c.arguments);
    EXPECT_EQ(line.unknownOption, c.unknown) << testing::PrintToString(c.arguments);
  }
  const fontscan::CommandLine options =
      fontscan::parseCommandLine({"-r", "a", "--json", "--utf8", "b", "--recursive"}, "", posix);
  EXPECT_TRUE(options.recursive && options.json && options.utf8);
  EXPECT_EQ(options.masks, (std::vector<std::string>{"a", "b"}));
  // The same argument that was a mask above becomes a request for help once the platform names it
  // as such.
  EXPECT_EQ(fontscan::parseCommandLine({"/?"}, "/?", posix).request, Request::Help);
  EXPECT_EQ(fontscan::parseCommandLine({"a"}, "", posix).jobs, fontscan::kDefaultJobs);
}

// A value is accepted if it consists of digits and gives a number from 1 to 256. Signs, spaces and
// trailing letters are refused, a leading zero is not, and a number far too long for an integer is
// refused like 257. In a report without the option the value is 16.
TEST(CommandLine, JobsValuesAndTheirErrors) {
  using fontscan::Request;
  struct Case {
    std::vector<std::string> arguments;
    Request request;
    std::size_t jobs;          // for Request::Report
    std::string wrong;         // the invalid value, or the unknown option
    std::vector<std::string> masks;
  };
  // -j takes whatever argument comes next, so -- after it is a wrong value and not the end of the
  // options. A missing value and an empty one look the same in the result: both leave an empty
  // invalidValue.
  const Case cases[] = {
      {{"-j", "8", "a"}, Request::Report, 8, "", {"a"}},
      {{"-j64", "a"}, Request::Report, 64, "", {"a"}},
      {{"a", "--jobs", "1"}, Request::Report, 1, "", {"a"}},
      {{"--jobs=256", "a"}, Request::Report, 256, "", {"a"}},
      {{"--jobs=016", "a"}, Request::Report, 16, "", {"a"}},
      {{"-j", "2", "-j", "3", "a"}, Request::Report, 3, "", {"a"}},  // the last one counts
      {{"--", "-j", "8"}, Request::Report, 16, "", {"-j", "8"}},
      {{"-j", "0", "a"}, Request::InvalidValue, 0, "0", {}},
      {{"-j257", "a"}, Request::InvalidValue, 0, "257", {}},
      {{"--jobs=99999999999999999999999", "a"}, Request::InvalidValue, 0,
       "99999999999999999999999", {}},
      {{"--jobs", "+4", "a"}, Request::InvalidValue, 0, "+4", {}},
      {{"-j", " 4", "a"}, Request::InvalidValue, 0, " 4", {}},
      {{"-j", "4x"}, Request::InvalidValue, 0, "4x", {}},
      {{"-j", "--", "a"}, Request::InvalidValue, 0, "--", {}},  // the next argument, always
      {{"a", "-j"}, Request::InvalidValue, 0, "", {}},
      {{"--jobs=", "a"}, Request::InvalidValue, 0, "", {}},
      {{"--jobs", ""}, Request::InvalidValue, 0, "", {}},
      {{"--help", "-j", "x"}, Request::InvalidValue, 0, "x", {}},  // wins over --help
      {{"-j", "x", "-y"}, Request::InvalidValue, 0, "x", {}},      // the first wrong one
      {{"-y", "-j", "x"}, Request::UnknownOption, 0, "-y", {}},
      {{"--job=4", "a"}, Request::UnknownOption, 0, "--job=4", {}},
      {{"-J4", "a"}, Request::UnknownOption, 0, "-J4", {}},
  };
  for (const Case& c : cases) {
    const fontscan::CommandLine line = fontscan::parseCommandLine(c.arguments, "", posix);
    const std::string trace = testing::PrintToString(c.arguments);
    EXPECT_EQ(line.request, c.request) << trace;
    EXPECT_EQ(line.masks, c.masks) << trace;
    // Compared for reports alone; in the other cases the table's 0 merely fills the place.
    if (c.request == Request::Report) {
      EXPECT_EQ(line.jobs, c.jobs) << trace;
    }
    // One column of the table serves two members, so the request decides which is looked at. For a
    // report the empty text checks that no invalid value was left behind.
    EXPECT_EQ(c.request == Request::UnknownOption ? line.unknownOption : line.invalidValue,
              c.wrong)
        << trace;
    if (c.request == Request::InvalidValue) {
      // The long name is given even when the argument was -j, so messages have one form.
      EXPECT_EQ(line.invalidOption, "--jobs") << trace;
    }
  }
  // After -- even the platform's own help option is a mask.
  EXPECT_EQ(fontscan::parseCommandLine({"--", "/?"}, "/?", posix).masks,
            std::vector<std::string>{"/?"});
}

// Goes through the options that limit or shape a walk, in three groups: accepted, misused, and
// invalid or unknown. It also fixes the order between these groups, since one command line can be
// wrong in several ways.
TEST(ParseCommandLine, TheOptionsThatShapeASurveyTheirValuesAndTheirMisuse) {
  using fontscan::Request;
  struct Case {
    std::vector<std::string> arguments;
    Request request;
    std::string said;  // the misuse, "OPTION: VALUE" of an invalid value, or the unknown option
  };
  // An invalid value or unknown option, whichever comes first, wins over misuse, and misuse wins
  // over help. A missing -r is told last among the misuses: -L with --exclude a/b complains about
  // the path, though -L came first. -L is named by its long form.
  const Case cases[] = {
      {{"--exclude", "a", "--exclude=b*", "x"}, Request::Report, ""},
      {{"--exclude", "--help", "x"}, Request::Report, ""},  // the next argument, always
      {{"-r", "--max-depth", "1", "--max-depth=4096", "--one-file-system", "-L", "--follow", "x"},
       Request::Report, ""},
      {{"--fonts-only", "--no-banner", "x"}, Request::Report, ""},
      {{"x", "--exclude"}, Request::MisusedOption, "--exclude needs a name"},
      {{"--exclude=", "x"}, Request::MisusedOption, "--exclude needs a name"},
      {{"--exclude", "", "x"}, Request::MisusedOption, "--exclude needs a name"},
      {{"--exclude", "a/b", "--help"}, Request::MisusedOption, "--exclude takes a name, not a path"},
      {{"--exclude=/", "x"}, Request::MisusedOption, "--exclude takes a name, not a path"},
      {{"--max-depth", "2", "x"}, Request::MisusedOption, "--max-depth needs -r"},
      {{"--one-file-system", "x"}, Request::MisusedOption, "--one-file-system needs -r"},
      {{"-L", "x"}, Request::MisusedOption, "--follow needs -r"},
      {{"--follow", "--max-depth=2", "--help"}, Request::MisusedOption, "--follow needs -r"},
      {{"--one-file-system", "-0"}, Request::MisusedOption, "--null needs --files-from"},
      {{"-L", "--exclude", "a/b"}, Request::MisusedOption, "--exclude takes a name, not a path"},
      {{"-r", "--max-depth", "0", "x"}, Request::InvalidValue, "--max-depth: 0"},
      {{"-r", "--max-depth=4097", "x"}, Request::InvalidValue, "--max-depth: 4097"},
      {{"-r", "--max-depth=", "x"}, Request::InvalidValue, "--max-depth: "},
      {{"-r", "--max-depth", "2x"}, Request::InvalidValue, "--max-depth: 2x"},
      {{"-r", "x", "--max-depth"}, Request::InvalidValue, "--max-depth: "},
      {{"--max-depth", "-1", "-y"}, Request::InvalidValue, "--max-depth: -1"},  // wins over all
      {{"-y", "--max-depth", "-1"}, Request::UnknownOption, "-y"},
      {{"-j", "0", "--max-depth", "-1"}, Request::InvalidValue, "--jobs: 0"},
      {{"-x", "-r", "x"}, Request::UnknownOption, "-x"},
      {{"--maxdepth=2"}, Request::UnknownOption, "--maxdepth=2"},
      {{"--follow=yes"}, Request::UnknownOption, "--follow=yes"},
      {{"-Lr"}, Request::UnknownOption, "-Lr"},
      {{"--exclude-dir", "a"}, Request::UnknownOption, "--exclude-dir"},
      {{"--fonts"}, Request::UnknownOption, "--fonts"},
  };
  for (const Case& c : cases) {
    const fontscan::CommandLine line = fontscan::parseCommandLine(c.arguments, "", posix);
    const std::string trace = testing::PrintToString(c.arguments);
    EXPECT_EQ(line.request, c.request) << trace;
    // The request picks the member to compare. An accepted line ends up at unknownOption, which
    // has to be empty then.
    const std::string said = c.request == Request::MisusedOption ? line.misuse
                             : c.request == Request::InvalidValue
                                 ? line.invalidOption + ": " + line.invalidValue
                                 : line.unknownOption;
    EXPECT_EQ(said, c.said) << trace;
  }
  // Names to exclude add up over repeated options, while a\b on its own is a mask and does not end
  // up among them. The checks after it show that options not given stay off.
  const fontscan::CommandLine excluding =
      fontscan::parseCommandLine({"--exclude", "a", "--exclude=b*", "a\\b", "--exclude", "x"}, "", posix);
  EXPECT_EQ(excluding.walk.excluded, (std::vector<std::string>{"a", "b*", "x"}));
  EXPECT_EQ(excluding.masks, std::vector<std::string>{"a\\b"});
  EXPECT_FALSE(excluding.walk.oneFileSystem || excluding.walk.followLinks || excluding.fontsOnly ||
               excluding.noBanner);
  EXPECT_EQ(excluding.walk.maxDepth, 0u);
  const fontscan::CommandLine shaped = fontscan::parseCommandLine(
      {"--max-depth=12", "-r", "--one-file-system", "-L", "--fonts-only", "--no-banner", "x"}, "",
      posix);
  EXPECT_EQ(shaped.walk.maxDepth, 12u);
  EXPECT_TRUE(shaped.walk.oneFileSystem && shaped.walk.followLinks && shaped.fontsOnly &&
              shaped.noBanner);
  // -r comes after the option that needs it, so the need can be judged only when the whole line
  // has been read.
  EXPECT_TRUE(fontscan::parseCommandLine({"--follow", "-r", "x"}, "", posix).walk.followLinks);
  // A backslash separates only under the Windows rules, where '/' does as well.
  EXPECT_EQ(fontscan::parseCommandLine({"--exclude", "a\\b", "x"}, "", posix).walk.excluded,
            std::vector<std::string>{"a\\b"});
  // The third name has neither kind of slash: under these rules a colon makes it a path too, as it
  // follows a drive letter.
  for (const char* name : {"a\\b", "a/b", "C:b"}) {
    EXPECT_EQ(fontscan::parseCommandLine({"--exclude", name, "x"}, "", fontscan::windowsPathSyntax())
                  .misuse,
              "--exclude takes a name, not a path")
        << name;
  }
}

// The option needs --json somewhere on the line, before or after it. Without it the request is a
// misuse even if --help is there.
TEST(ParseCommandLine, CompanionsIsForJsonAlone) {
  using fontscan::Request;
  const fontscan::CommandLine both = fontscan::parseCommandLine({"--companions", "a", "--json"}, "", posix);
  EXPECT_EQ(both.request, Request::Report);
  EXPECT_TRUE(both.companions && both.json);
  EXPECT_EQ(both.masks, std::vector<std::string>{"a"});
  EXPECT_FALSE(fontscan::parseCommandLine({"--json", "a"}, "", posix).companions);
  const fontscan::CommandLine alone = fontscan::parseCommandLine({"--companions", "--help", "a"}, "", posix);
  EXPECT_EQ(alone.request, Request::MisusedOption);
  EXPECT_EQ(alone.misuse, "--companions needs --json");
  // After -- both words are masks, so no option was given and nothing is misused.
  EXPECT_EQ(fontscan::parseCommandLine({"--", "--companions", "--json"}, "", posix).misuse, "");
  EXPECT_EQ(fontscan::parseCommandLine({"-0", "--companions"}, "", posix).misuse,
            "--null needs --files-from");  // the first misuse met
}

// The value is whatever comes next, even --help or --, or else what stands after the equals sign.
// An empty value after the sign is accepted here and left to fail when the list is opened; just a
// missing argument is a misuse.
TEST(ParseCommandLine, FilesFromTakesTheNextArgumentOrWhatFollowsItsEqualsSign) {
  using fontscan::Request;
  struct Case {
    std::vector<std::string> arguments;
    Request request;
    // Being empty and being absent are different here: --files-from= gives an empty name, a line
    // without the option gives no value.
    std::optional<std::string> filesFrom;
    bool nullSeparated;
    std::vector<std::string> masks;
    std::string misuse = "";
  };
  // When the option is given twice the first name stays, and the message tells of the repetition.
  // The misuse text is kept even when an unknown option wins the request, so request and misuse
  // have to be read together.
  const Case cases[] = {
      {{"--files-from", "list"}, Request::Report, "list", false, {}},
      {{"a", "--files-from=-", "-0", "b"}, Request::Report, "-", true, {"a", "b"}},
      {{"--null", "--files-from", "--help"}, Request::Report, "--help", true, {}},  // its FILE
      {{"--files-from", "--"}, Request::Report, "--", false, {}},
      {{"--files-from="}, Request::Report, "", false, {}},
      {{"--", "--files-from", "x"}, Request::Report, std::nullopt, false, {"--files-from", "x"}},
      // Misused: the usage screen, whatever else the arguments ask for.
      {{"--files-from", "a", "--help", "--files-from=b"}, Request::MisusedOption, "a", false, {},
       "--files-from given twice"},
      {{"-0", "--help"}, Request::MisusedOption, std::nullopt, true, {}, "--null needs --files-from"},
      {{"--null", "--", "--files-from", "x"}, Request::MisusedOption, std::nullopt, true, {},
       "--null needs --files-from"},
      {{"x", "--files-from"}, Request::MisusedOption, std::nullopt, false, {},
       "--files-from needs a file name"},
      {{"--files-from=a", "--files-from=b", "-0", "--files-from"}, Request::MisusedOption, "a",
       true, {}, "--files-from given twice"},  // the first misuse met
      // An unknown option still wins.
      {{"-0", "-x"}, Request::UnknownOption, std::nullopt, true, {}, "--null needs --files-from"},
      {{"--files-from-x", "l"}, Request::UnknownOption, std::nullopt, false, {}},
      {{"--FILES-FROM", "l"}, Request::UnknownOption, std::nullopt, false, {}},
  };
  for (const Case& c : cases) {
    const fontscan::CommandLine line = fontscan::parseCommandLine(c.arguments, "", posix);
    const std::string trace = testing::PrintToString(c.arguments);
    EXPECT_EQ(line.request, c.request) << trace;
    EXPECT_EQ(line.filesFrom, c.filesFrom) << trace;
    EXPECT_EQ(line.nullSeparated, c.nullSeparated) << trace;
    EXPECT_EQ(line.masks, c.masks) << trace;
    EXPECT_EQ(line.misuse, c.misuse) << trace;
  }
}

const fontscan::ProgramTexts kTexts = {"Test vers 1.0:", "First line", "Second line",
                                       "Usage: TEST mask <mask ...>", "test", "1.0"};

// The banner for kTexts' title, as the console receives it.
const std::string kBanner =
    fontscan_test::banner(kTexts.title, fontscan::kNotice, fontscan_test::kCp437);

// The text with its CR LF line ends as LF alone.
std::string withLineFeeds(std::string text) {
  // Takes out every CR, not just those before an LF, so it suits text that has none elsewhere.
  text.erase(std::remove(text.begin(), text.end(), '\r'), text.end());
  return text;
}

// The banner and the empty line after it on a console that is no terminal with --utf8 or
// --json: UTF-8 with LF line ends.
const std::string kUtf8Banner = withLineFeeds(
    fontscan_test::banner(kTexts.title, fontscan::kNotice, fontscan_test::kUtf8) + "\r\n");

// Follows from kTexts: its two lines, an empty line and its usage line, then the line about masks,
// which kTexts does not hold.
const std::string kUsage =
    "First line\r\nSecond line\r\n\r\nUsage: TEST mask <mask ...>\r\n"
    "Where: mask = a valid DOS wildcard filemask (e.g. *.PFB)\r\n";

// The three channels of one run of runProgram.

TEST(RunProgram, UsageScreenOnTheConsoleWithoutMasks) {
  // The body records whether it was called. A run without masks or a list has to end with status 1
  // before that, with the usage on the console and nothing on standard output.
  FakeFileSystem fs;
  RunChannels run;
  bool ran = false;
  EXPECT_EQ(fontscan::runProgram(kTexts, {}, fs, run.channels(), fontscan_test::bodyReport([&](auto&, auto&) { ran = true; })), 1);
  EXPECT_FALSE(ran);
  EXPECT_EQ(run.out.text(), "");
  EXPECT_EQ(run.console.text(), kBanner + "\r\n" + kUsage);
}

// Checks what goes to which channel. Help and version are results and go to standard output with
// status 0; the usage screen belongs to a mistake and goes to the console with status 1, while the
// reason goes to the error channel.
TEST(RunProgram, HelpVersionAndUnknownOptions) {
  // The platform's own form of --help ("/?" on Windows) has a line of its own.
  const std::string help =
      "First line\r\nSecond line\r\n\r\nUsage: test [OPTION]... [--] MASK...\r\n" +
      fontscan_test::helpOptionLines(!fontscan::platformHelpOption().empty()) + "See " +
      fontscan::manualPageReference("test") + ".\r\n";
  struct Case {
    std::vector<std::string> arguments;
    int status;
    std::string console;
    std::string out;
    std::string error;
  };
  // None of the channels is a terminal here, so an escape byte in an argument is passed through as
  // it is. An empty value is told as (none). With --utf8 or --json the line ends are LF on each
  // channel, even when the command line itself was at fault.
  const Case cases[] = {
      {{"--help"}, 0, kBanner + "\r\n", help, ""},
      {{"x.pfb", "--version"}, 0, kBanner + "\r\n",
       "test 1.0 (fontscan " + std::string(fontscan::libraryVersion()) + ")\r\n", ""},
      {{"--"}, 1, kBanner + "\r\n" + kUsage, "", ""},  // no mask left: the usage screen
      {{"x.pfb", "--help", "-x\x1b"}, 1, kBanner + "\r\n" + kUsage, "",
       "unknown option -x\x1b (a mask that begins with - goes after --)\r\n"},
      {{"x.pfb", "--help", "-j", "1\x1b"}, 1, kBanner + "\r\n" + kUsage, "",
       "invalid value for --jobs: 1\x1b (a number from 1 to 256)\r\n"},
      {{"x.pfb", "--jobs="}, 1, kBanner + "\r\n" + kUsage, "",
       "invalid value for --jobs: (none) (a number from 1 to 256)\r\n"},
      // --utf8 gives the help its form: LF line ends; and the console, no terminal, UTF-8.
      {{"--utf8", "-V"}, 0, kUtf8Banner,
       "test 1.0 (fontscan " + std::string(fontscan::libraryVersion()) + ")\n", ""},
      {{"--json", "-x"}, 1, kUtf8Banner + withLineFeeds(kUsage), "",
       "unknown option -x (a mask that begins with - goes after --)\n"},
      {{"--json"}, 1, kUtf8Banner + withLineFeeds(kUsage), "", ""},
      {{"--files-from", "a", "--files-from", "b", "--help"}, 1, kBanner + "\r\n" + kUsage, "",
       "--files-from given twice\r\n"},
      {{"-V", "-0", "x.pfb"}, 1, kBanner + "\r\n" + kUsage, "", "--null needs --files-from\r\n"},
      {{"x.pfb", "--files-from"}, 1, kBanner + "\r\n" + kUsage, "",
       "--files-from needs a file name\r\n"},
      {{"x.pfb", "-r", "--max-depth", "4097"}, 1, kBanner + "\r\n" + kUsage, "",
       "invalid value for --max-depth: 4097 (a number from 1 to 4096)\r\n"},
      {{"x.pfb", "--max-depth="}, 1, kBanner + "\r\n" + kUsage, "",
       "invalid value for --max-depth: (none) (a number from 1 to 4096)\r\n"},
      {{"x.pfb", "--one-file-system"}, 1, kBanner + "\r\n" + kUsage, "",
       "--one-file-system needs -r\r\n"},
      // --no-banner leaves out the banner and its empty line, and nothing else.
      {{"--no-banner", "--help"}, 0, "", help, ""},
      {{"--no-banner"}, 1, kUsage, "", ""},
      {{"x.pfb", "-L", "--no-banner"}, 1, kUsage, "", "--follow needs -r\r\n"},
      {{"--no-banner", "-x"}, 1, kUsage, "",
       "unknown option -x (a mask that begins with - goes after --)\r\n"},
  };
  for (const Case& c : cases) {
    FakeFileSystem fs;
    RunChannels run;
    // Set by the body, which none of these command lines may reach.
    bool ran = false;
    EXPECT_EQ(fontscan::runProgram(kTexts, c.arguments, fs, run.channels(),
                                   fontscan_test::bodyReport([&](auto&, auto&) { ran = true; })),
              c.status);
    EXPECT_FALSE(ran);
    EXPECT_EQ(run.console.text(), c.console);
    EXPECT_EQ(run.out.text(), c.out);
    EXPECT_EQ(run.error.text(), c.error);
  }
}

// Checks the layout by its rule and not against a copy of the text, so an option added later is
// held to it as well. The real help is taken from a run, so lines that depend on the platform are
// included.
TEST(RunProgram, TheHelpsOptionLinesFitIn80ColumnsWithTheirDescriptionsInOneColumn) {
  // Between the usage line and the last: an option, two or more spaces and its description
  // from column 20; an option alone on its line; or a description going on from column 20.
  constexpr std::size_t kDescriptionAt = 19;
  FakeFileSystem fs;
  RunChannels run;
  EXPECT_EQ(fontscan::runProgram(kTexts, {"--help"}, fs, run.channels(), fontscan_test::bodyReport([](auto&, auto&) {})), 0);
  const std::string& help = run.out.text();
  std::vector<std::string> lines;
  // Steps over the two bytes of each line end. Text after the last CR LF would not become a line.
  for (std::size_t at = 0, end; (end = help.find("\r\n", at)) != std::string::npos; at = end + 2) {
    lines.push_back(help.substr(at, end - at));
  }
  const auto usage = std::find_if(lines.begin(), lines.end(), [](const std::string& line) {
    return line.rfind("Usage: ", 0) == 0;
  });
  ASSERT_NE(usage, lines.end());
  ASSERT_LT(usage + 2, lines.end());
  // Starts after the usage line and stops before the last, since neither of them is an option
  // line.
  for (auto line = usage + 1; line + 1 != lines.end(); ++line) {
    SCOPED_TRACE(*line);
    EXPECT_LE(line->size(), 80u);
    const std::size_t text = line->find_first_not_of(' ');
    ASSERT_GE(text, 2u);
    const std::size_t gap = line->find("  ", text);
    // Three forms pass: text that starts at the description column, an option with no gap of two
    // spaces after it, and an option whose description starts there after the gap. The text -h,
    // --help ends at 12, and 7 spaces bring the next word to 19.
    EXPECT_TRUE(text == kDescriptionAt || gap == std::string::npos ||
                line->find_first_not_of(' ', gap) == kDescriptionAt);
  }
}

// The two options change the form of the console when it is a file. On a terminal the usage has to
// keep its CR LF.
TEST(RunProgram, AConsoleThatIsATerminalKeepsItsFormWithJsonAndUtf8) {
  for (const char* option : {"--json", "--utf8"}) {
    FakeFileSystem fs;
    RunChannels onTerminal(TargetKind::Terminal);
    EXPECT_EQ(fontscan::runProgram(kTexts, {option}, fs, onTerminal.channels(), fontscan_test::bodyReport([](auto&, auto&) {})), 1);
    const std::string& shown = onTerminal.console.text();
    // Compares just the end of the console's text, so the form of the banner before it does not
    // matter here.
    EXPECT_EQ(shown.substr(shown.size() - kUsage.size()), kUsage) << option;
  }
}

// An argument may hold control bytes, which a terminal would act on. The error channel is the
// terminal in this test, and the option has to arrive there with such bytes turned into printable
// glyphs.
TEST(RunProgram, AnUnknownOptionOnATerminalShowsItsBytesAsANameDoes) {
  const std::string why = " (a mask that begins with - goes after --)\r\n";
  const std::pair<std::string, std::string> cases[] = {
      {"--caf\xC3\xA9", "--caf\xC3\xA9"},         // a printable letter as itself
      {"-a\tb\rc\nd", "-a\u25CBb\u266Ac\u25D9d"},  // tab, CR and LF as glyphs
      {"-\x1b]0;x\x07", "-\u2190]0;x\u2022"},       // no escape sequence reaches it
      {"-\xFF", "-\u00A0"},                          // a byte of no character
  };
  for (const auto& [option, shown] : cases) {
    SCOPED_TRACE(testing::PrintToString(option));
    FakeFileSystem fs;
    // The console is a file, so the message cannot be taken for something the console wrote.
    CapturedOutput console(TargetKind::File, fontscan::WriteFailure::IsDropped);
    CapturedOutput out;
    CapturedOutput error(TargetKind::Terminal, fontscan::WriteFailure::IsDropped);
    EXPECT_EQ(fontscan::runProgram(kTexts, {option}, fs,
                                   {console.channel, out.channel, error.channel}, fontscan_test::bodyReport([](auto&, auto&) {})),
              1);
    EXPECT_EQ(error.text(), "unknown option " + shown + why);
  }
}

// An ordinary run: the body gets the parsed command line and the output channel, and status 0
// comes from a run that met no trouble. The banner goes to the console, so standard output holds
// the body's line alone.
TEST(RunProgram, BodyOnStandardOutputWithTheOptionsAsked) {
  FakeFileSystem fs;
  fs.directories = {"/work"};
  RunChannels run;
  std::vector<std::string> seen;
  const int status = fontscan::runProgram(kTexts, {"a", "-r", "b"}, fs, run.channels(),
                                          fontscan_test::bodyReport([&](fontscan::Run& body, auto&) {
                                            seen = body.line.masks;
                                            EXPECT_TRUE(body.line.recursive);
                                            body.out.writeLine("result");
                                          }));
  EXPECT_EQ(status, 0);
  EXPECT_EQ(seen, (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(run.console.text(), kBanner + "\r\n");
  EXPECT_EQ(run.out.text(), "result\r\n");

  RunChannels quiet;
  EXPECT_EQ(fontscan::runProgram(kTexts, {"a", "--no-banner"}, fs, quiet.channels(),
                                 fontscan_test::bodyReport([&](fontscan::Run& body, auto&) {
                                   EXPECT_TRUE(body.line.noBanner);
                                   body.out.writeLine("result");
                                 })),
            0);
  EXPECT_EQ(quiet.console.text(), "");
}

// With a list given, a run needs no mask, even if the list turns out empty. A list that cannot be
// read ends the run before the body is called, which is why no count appears in the output.
TEST(RunProgram, AListNeedsNoMaskAndOneThatCannotBeReadStopsTheRun) {
  FakeFileSystem fs;
  fs.lists["empty"] = "";
  fs.unreadableLists["locked"] = fontscan::kAccessDenied;
  // Writes the number of queued files, so the output shows both that the body ran and what it was
  // given.
  const fontscan::ProgramReport body =
      fontscan_test::bodyReport([](fontscan::Run& run, const fontscan::FoundFileQueue& queue) {
        run.out.writeLine(std::to_string(queue.records.size()) + " queued");
      });
  struct Case {
    std::vector<std::string> arguments;
    int status;
    std::string out;
  };
  // The names - and x are set up nowhere in the fake, so reading them gives 2, file not found. The
  // code is the exit status as well as part of the message, and with --json the message becomes a
  // record with the path escaped.
  const Case cases[] = {
      {{"--files-from", "empty"}, 0, "0 queued\r\n"},
      {{"--files-from", "locked"}, 5, "Runtime error 005 at read locked.\r\n"},
      {{"--files-from=-"}, 2, "Runtime error 002 at read -.\r\n"},
      {{"--json", "--files-from", "x\x1b"}, 2,
       R"({"type":"runtimeError","code":2,"operation":"read","path":"x\u001B"})" "\n"},
  };
  for (const Case& c : cases) {
    RunChannels run;
    EXPECT_EQ(fontscan::runProgram(kTexts, c.arguments, fs, run.channels(), body), c.status)
        << testing::PrintToString(c.arguments);
    const bool json = c.arguments.front() == "--json";
    EXPECT_EQ(run.console.text(), json ? kUtf8Banner : kBanner + "\r\n");
    EXPECT_EQ(run.out.text(), c.out);
    EXPECT_EQ(run.error.text(), "");
  }
}

// A run-time error thrown by the body ends up on standard output after what was already written,
// and its code becomes the exit status. Four pairs of channels show when the console gets a copy
// of the message.
TEST(RunProgram, RunTimeErrorReportStatusAndItsCopyOnATerminal) {
  const fontscan::ProgramReport failing = fontscan_test::bodyReport([](fontscan::Run& body, auto&) {
    body.out.writeLine("before");
    // Thrown after a line has been written, to show that the line is not lost. The escape byte in
    // the path shows how each channel treats it.
    throw fontscan::RuntimeError(fontscan::kFileNotFound, "open", "/f/a\x1b.pfb");
  });
  FakeFileSystem fs;
  RunChannels redirected;
  EXPECT_EQ(fontscan::runProgram(kTexts, {"a"}, fs, redirected.channels(), failing), 2);
  EXPECT_EQ(redirected.out.text(), "before\r\nRuntime error 002 at open /f/a\x1b.pfb.\r\n");
  EXPECT_EQ(redirected.console.text(), kBanner + "\r\n");  // no terminal: nothing more

  // The person at the terminal sees why a report saved to a file stopped.
  RunChannels watched(TargetKind::Terminal, TargetKind::File);
  EXPECT_EQ(fontscan::runProgram(kTexts, {"a"}, fs, watched.channels(), failing), 2);
  EXPECT_EQ(watched.out.text(), "before\r\nRuntime error 002 at open /f/a\x1b.pfb.\r\n");
  const std::string& shown = watched.console.text();
  // After the banner and the note that the mask matched nothing.
  EXPECT_EQ(shown.substr(shown.find("\r\n\r\n") + 4),
            "no file matches a\r\nRuntime error 002 at open /f/a\u2190.pfb.\r\n");  // the name's ESC a glyph

  // Both channels are the same terminal to the person watching, so a copy on the console would
  // show the message twice.
  RunChannels onTerminal(TargetKind::Terminal, TargetKind::Terminal);  // shown once is enough
  fontscan::runProgram(kTexts, {"a"}, fs, onTerminal.channels(), failing);
  EXPECT_EQ(onTerminal.console.text().find("Runtime error"), std::string::npos);

  RunChannels json;
  EXPECT_EQ(fontscan::runProgram(kTexts, {"--json", "a"}, fs, json.channels(), failing), 2);
  // The line the body wrote itself ends in CR LF, the record in LF alone.
  EXPECT_EQ(json.out.text(), "before\r\n{\"type\":\"runtimeError\",\"code\":2,"
                             "\"operation\":\"open\",\"path\":\"/f/a\\u001B.pfb\"}\n");
}

// The body prints nothing and just changes the counts and the status of the run, so the summary
// can be seen to come from them. The status in the summary is the exit status.
TEST(RunProgram, AJsonRunThatReachesItsEndEndsWithItsSummary) {
  FakeFileSystem fs;
  RunChannels json;
  const fontscan::ProgramReport body = fontscan_test::bodyReport([](fontscan::Run& run, auto&) {
    // Adds to the number of files and to the kind given, hence files 1 and noFontInfo 1 below.
    fontscan::countFileRecord(run.counts, fontscan::FileRecordKind::NoFontInfo);
    ++run.counts.foldersPassedOver;
    run.status = fontscan::kAccessDenied;
  });
  EXPECT_EQ(fontscan::runProgram(kTexts, {"--json", "a"}, fs, json.channels(), body), 5);
  EXPECT_EQ(json.out.text(),
            "{\"type\":\"summary\",\"files\":1,\"fonts\":0,\"notFonts\":0,\"noFontInfo\":1,"
            "\"filesPassedOver\":0,\"foldersPassedOver\":1,\"status\":5}\n");
  RunChannels text;  // without --json, no summary
  EXPECT_EQ(fontscan::runProgram(kTexts, {"a"}, fs, text.channels(), body), 5);
  EXPECT_EQ(text.out.text(), "");
  // Memory running out: its record, and no summary.
  RunChannels exhausted;
  EXPECT_EQ(fontscan::runProgram(kTexts, {"--json", "a"}, fs, exhausted.channels(),
                                 fontscan_test::bodyReport([](auto&, auto&) { throw std::bad_alloc(); })),
            203);
  EXPECT_EQ(exhausted.out.text(),
            "{\"type\":\"runtimeError\",\"code\":203,\"operation\":\"allocate memory\"}\n");
}

// Two ways of running out of memory lead to status 203 but name different places: a plain
// std::bad_alloc gives the general one, a HeapOverflow the one it carries. The second half sets a
// failing standard output, which ends in 101, against a failing console, which is ignored.
TEST(RunProgram, MemoryRunningOutAndFailedWrites) {
  FakeFileSystem fs;
  RunChannels exhausted;
  EXPECT_EQ(fontscan::runProgram(kTexts, {"a"}, fs, exhausted.channels(),
                                 fontscan_test::bodyReport([](auto&, auto&) { throw std::bad_alloc(); })),
            203);
  EXPECT_EQ(exhausted.out.text(), "Runtime error 203 at allocate memory.\r\n");

  RunChannels listFull;
  EXPECT_EQ(fontscan::runProgram(kTexts, {"a"}, fs, listFull.channels(),
                                 fontscan_test::bodyReport([](auto&, auto&) { throw fontscan::HeapOverflow("new list entry"); })),
            203);
  EXPECT_EQ(listFull.out.text(), "Runtime error 203 at new list entry.\r\n");

  RunChannels full;
  // Makes the target refuse the bytes, as a full disk would.
  full.out.target.failing = true;
  EXPECT_EQ(fontscan::runProgram(kTexts, {"a"}, fs, full.channels(),
                                 fontscan_test::bodyReport([](fontscan::Run& body, auto&) { body.out.writeLine("x"); })),
            101);

  // The console is decoration: its failure changes nothing.
  RunChannels noConsole;
  noConsole.console.target.failing = true;
  EXPECT_EQ(fontscan::runProgram(kTexts, {"a"}, fs, noConsole.channels(),
                                 fontscan_test::bodyReport([](fontscan::Run& body, auto&) { body.out.writeLine("x"); })),
            0);
  EXPECT_EQ(noConsole.out.text(), "x\r\n");
  RunChannels noConsoleUsage;
  noConsoleUsage.console.target.failing = true;
  // The usage screen cannot be written at all here, and the status is still 1.
  EXPECT_EQ(fontscan::runProgram(kTexts, {}, fs, noConsoleUsage.channels(), fontscan_test::bodyReport([](auto&, auto&) {})), 1);
}

// Tries the four combinations of a terminal or not and of --json or not. A folder that cannot be
// searched is noted on the console in all four; a mask without a match is noted on a terminal
// alone; the records appear with --json alone.
TEST(QueueRunMasks, NotesOnATerminalConsoleAndSkippedDirectories) {
  FakeFileSystem fs;
  fs.directories = {"/t", "/t/noread"};
  fs.files = {{"/t/a.pfb", ""}};
  fs.unlistable["/t/noread/"] = fontscan::kAccessDenied;
  for (const bool terminal : {false, true}) {
    for (const bool json : {false, true}) {
      RunChannels channels(terminal ? TargetKind::Terminal : TargetKind::File);
      fontscan::CommandLine line;
      // Both masks walk the same tree, so the unreadable folder is met twice, told twice and
      // counted twice.
      line.masks = {"/t/*.pfa", "/t/*.pfb"};
      line.recursive = true;
      line.json = json;
      fontscan::Progress progress(channels.console.channel, false, {});
      const auto printer = fontscan_test::walkPrinter(line, channels.out.channel);
      fontscan::Run run{fs, channels.out.channel, channels.console.channel, line, progress,
                        printer.get()};
      fontscan::FoundFileQueue queue;
      fontscan::queueRunMasks(run, queue);
      EXPECT_EQ(queue.records.size(), 1u);
      EXPECT_EQ(run.status, fontscan::kAccessDenied);
      EXPECT_EQ(run.counts.foldersPassedOver, 2u);
      const std::string noMatch = terminal ? "no file matches /t/*.pfa\r\n" : "";
      const std::string skipped = "cannot search /t/noread/ (error 005)\r\n";
      // The order follows the work: the first walk meets the folder, then ends without a match,
      // and the second walk meets the folder again.
      EXPECT_EQ(channels.console.text(), skipped + noMatch + skipped);
      const std::string record =
          R"({"type":"searchError","code":5,"operation":"search","path":"/t/noread/"})" "\n";
      EXPECT_EQ(channels.out.text(), json ? record + record : "");
    }
  }
}

// Without -r a mask whose folder cannot be listed is a run-time error, and the mask after it is
// not searched. The first mask has already queued a file by then, which does not soften the error.
TEST(QueueRunMasks, AMasksOwnDirectoryThatCannotBeListedStopsTheRun) {
  FakeFileSystem fs;
  fs.directories = {"/t", "/u"};
  fs.files = {{"/u/a.pfb", ""}};
  fs.unlistable["/t/"] = fontscan::kAccessDenied;
  {
    RunChannels channels(TargetKind::File);
    fontscan::CommandLine line;
    line.masks = {"/u/*.pfb", "/t/*.pfb", "/u/*.pfb"};
    fontscan::Progress progress(channels.console.channel, false, {});
    fontscan::Run run{fs, channels.out.channel, channels.console.channel, line, progress};
    fontscan::FoundFileQueue queue;
    // Catches by hand and not with EXPECT_THROW, since the members of the error are to be looked
    // at.
    try {
      fontscan::queueRunMasks(run, queue);
      ADD_FAILURE() << "no run-time error";
    } catch (const fontscan::RuntimeError& error) {
      EXPECT_EQ(error.code, fontscan::kAccessDenied);
      EXPECT_EQ(error.place, "search /t/");
      // subjectAt is the position in place where the path begins, 7 in this case, after the word
      // search and a space.
      EXPECT_EQ(error.place.substr(error.subjectAt), "/t/");
    }
    EXPECT_EQ(channels.console.text(), "");
    // The code travels in the exception; run.status is for folders and files that were passed
    // over.
    EXPECT_EQ(run.status, 0);
  }
}

// The same two codes are tried in both orders, so a status that took the larger, the smaller or
// the last code would fail in one of them.
TEST(QueueRunMasks, TheStatusIsTheCodeOfTheFirstFolderPassedOver) {
  for (const auto& [first, second] : {std::pair{fontscan::kAccessDenied, fontscan::kPathNotFound},
                                      std::pair{fontscan::kPathNotFound, fontscan::kAccessDenied}}) {
    FakeFileSystem fs;
    fs.directories = {"/t", "/t/a", "/t/b"};
    fs.files = {{"/t/x.pfb", ""}};
    fs.unlistable["/t/a/"] = first;
    fs.unlistable["/t/b/"] = second;
    CapturedOutput console(TargetKind::File, fontscan::WriteFailure::IsDropped);
    CapturedOutput out;
    fontscan::CommandLine line;
    line.masks = {"/t/*.pfb"};
    line.recursive = true;
    fontscan::Progress progress(console.channel, false, {});
    fontscan::Run run{fs, out.channel, console.channel, line, progress};
    fontscan::FoundFileQueue queue;
    fontscan::queueRunMasks(run, queue);
    EXPECT_EQ(queue.records.size(), 1u);
    EXPECT_EQ(run.status, first);
    // The zeros are written out and one digit follows, which fits both codes used here.
    EXPECT_EQ(console.text(), "cannot search /t/a/ (error 00" + std::to_string(first) +
                                  ")\r\ncannot search /t/b/ (error 00" +
                                  std::to_string(second) + ")\r\n");
  }
}

// With -r the rule of the test before last is turned round: a mask's own folder that is missing or
// refuses is noted and passed over, and the masks after it are still searched. /u/gone/x.pfb shows
// that a mask without wildcards is treated the same.
TEST(QueueRunMasks, ASurveyPassesOverAMasksOwnDirectoryLockedOrMissing) {
  FakeFileSystem fs;
  fs.directories = {"/t", "/u"};
  fs.files = {{"/u/a.pfb", ""}};
  fs.unlistable["/t/"] = fontscan::kAccessDenied;
  for (const bool json : {false, true}) {
    fontscan_test::TestRun test(fs, {"/missing/*.pfb", "/t/*.pfb", "/u/*.pfb", "/u/gone/x.pfb"});
    test.line.recursive = true;
    test.line.json = json;
    const auto printer = fontscan_test::walkPrinter(test.line, test.out.channel);
    test.run.printer = printer.get();
    fontscan::FoundFileQueue queue;
    fontscan::queueRunMasks(test.run, queue);
    EXPECT_EQ(queued(fs, queue), std::vector<std::string>{"/u/a.pfb"});
    // Code 3 comes from /missing/, the first mask; the 5 of /t/ after it does not replace it.
    EXPECT_EQ(test.run.status, fontscan::kPathNotFound);  // the first met
    EXPECT_EQ(test.console.text(), "cannot search /missing/ (error 003)\r\n"
                                   "cannot search /t/ (error 005)\r\n"
                                   "cannot search /u/gone/ (error 003)\r\n");
    EXPECT_EQ(test.out.text(),
              json ? R"({"type":"searchError","code":3,"operation":"search","path":"/missing/"})" "\n"
                     R"({"type":"searchError","code":5,"operation":"search","path":"/t/"})" "\n"
                     R"({"type":"searchError","code":3,"operation":"search","path":"/u/gone/"})" "\n"
                   : "");
    // Three folders for three notes. A missing folder counts like a locked one.
    EXPECT_EQ(test.run.counts.foldersPassedOver, 3u);
  }
}

TEST(QueueRunMasks, AMaskWhosePathCannotBeLookedAtIsAFolderThatCannotBeSearched) {
  // A mount that no longer answers beside a file its name with .pfb would name, and a dotted
  // name that cannot be looked at: neither is read as a name in its folder, which is never
  // listed. With -r each is passed over as a folder, named with its separator; without, the
  // first stops the run.
  struct Case {
    const fontscan::PathSyntax& paths;
    std::string folder;      // holding the mount, no separator
    std::string mount;       // as looked at
    std::string dotted;      // as looked at
    std::string other;       // a folder with a font, searched between them
    std::vector<std::string> masks;
    std::string shownMount;  // as the note names it
    std::string shownDotted;
    std::string recordedMount;  // as the record names it, escaped
  };
  // The Windows case names the mount with a small drive letter and forward slashes. The note shows
  // it in capitals with backslashes, while the record keeps the letter case of the name and
  // doubles each backslash, as JSON needs.
  const Case cases[] = {
      {fontscan::posixPathSyntax(), "/mnt", "/mnt/share", "/mnt/gone.pfb", "/u",
       {"/mnt/share", "/u/*.pfb", "/mnt/gone.pfb"}, "/mnt/share/", "/mnt/gone.pfb/",
       "/mnt/share/"},
      {fontscan::windowsPathSyntax(), "C:\\Mnt", "C:\\Mnt\\share", "C:\\Mnt\\gone.pfb", "C:\\U",
       {"c:/Mnt/share", "C:\\U\\*.pfb", "\\Mnt\\gone.pfb"}, "C:\\MNT\\SHARE\\",
       "C:\\MNT\\GONE.PFB\\", "C:\\\\Mnt\\\\share\\\\"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mount);
    const char separator = c.paths.separator;
    FakeFileSystem fs;
    fs.paths = &c.paths;
    // Sets the current directory inside C:, from which the last Windows mask, written without a
    // drive, takes its drive.
    fs.cwd = c.folder;
    fs.directories = {c.folder, c.other};
    // The file with .pfb added to the name of the mount is there to be found by mistake: if the
    // failed look were taken for no folder there, the extension would be added and this file
    // queued.
    fs.files = {{c.mount + ".pfb", ""}, {c.other + separator + "a.pfb", ""}};
    fs.unknowable[c.mount] = fontscan::kDiskReadError;
    fs.unknowable[c.dotted] = fontscan::kPathNotFound;
    for (const bool json : {false, true}) {
      // The fake is used for several runs, so its record has to start empty each time.
      fs.listedDirectories.clear();
      fontscan_test::TestRun test(fs, c.masks);
      test.line.recursive = true;
      test.line.json = json;
      const auto printer = fontscan_test::walkPrinter(test.line, test.out.channel);
      test.run.printer = printer.get();
      fontscan::FoundFileQueue queue;
      fontscan::queueRunMasks(test.run, queue);
      EXPECT_EQ(queued(fs, queue), std::vector<std::string>{c.other + separator + "a.pfb"});
      // The folder that holds the mount is not listed, as neither mask may be read as a name
      // inside it.
      EXPECT_EQ(fs.listedDirectories, std::vector<std::string>{c.other + separator});
      EXPECT_EQ(test.run.status, fontscan::kDiskReadError);  // the first met
      EXPECT_EQ(test.run.counts.foldersPassedOver, 2u);
      EXPECT_EQ(test.console.text(), "cannot search " + c.shownMount + " (error 100)\r\n" +
                                         "cannot search " + c.shownDotted + " (error 003)\r\n");
      if (json) {
        const std::string out = test.out.text();
        // Looks at the first record alone, the one about the mount.
        EXPECT_EQ(out.substr(0, out.find('\n')),
                  R"({"type":"searchError","code":100,"operation":"search","path":")" +
                      c.recordedMount + "\"}");
      }
    }

    fs.listedDirectories.clear();
    // The folder that works comes first, so the error is seen to come from the mount and not from
    // the start of the search.
    fontscan_test::TestRun stopped(fs, {c.masks[1], c.masks[0]});
    fontscan::FoundFileQueue queue;
    try {
      fontscan::queueRunMasks(stopped.run, queue);
      ADD_FAILURE() << "no run-time error";
    } catch (const fontscan::RuntimeError& error) {
      EXPECT_EQ(error.code, fontscan::kDiskReadError);
      EXPECT_EQ(error.place, "search " + c.shownMount);
      // The error holds two forms of the path: place has the one for display, path the one that
      // was looked at, with a separator added.
      EXPECT_EQ(error.path, c.mount + separator);
    }
    EXPECT_EQ(stopped.console.text(), "");
  }
}

// The first mask fails when its path is looked at, the second when nothing fails at all, although
// both are about the same folder. A failure kept as if it were a listing would wrongly be used for
// the second.
TEST(QueueMasks, AFolderThatCannotBeLookedAtIsNoListingOfItsOwnForTheMasksAfterIt) {
  // A mount that answers listings but not a look at its own path, as a flaky one may: the mask
  // naming it fails, and the mask inside it, a pattern in its folder, is listed as ever, that
  // listing kept for no mask.
  FakeFileSystem fs;
  fs.directories = {"/mnt", "/mnt/share"};
  fs.files = {{"/mnt/share/a.pfb", ""}};
  fs.unknowable["/mnt/share"] = fontscan::kDiskReadError;
  const Searched found = search(fs, {"/mnt/share", "/mnt/share/*.pfb"});
  EXPECT_EQ(found.failed, std::vector<std::string>{"100 /mnt/share/"});
  EXPECT_EQ(found.files, std::vector<std::string>{"/mnt/share/a.pfb"});
  // The failed mask is also told as one without a match, so it is in both lists.
  EXPECT_EQ(found.unmatched, std::vector<std::string>{"/mnt/share"});
}

// A report of each file's first byte, or of the code it could not be read with; with begins,
// each file's report begun with "begin NAME".
class FirstBytes final : public fontscan::ReportPrinter {
 public:
  // The flag is fixed at construction and read by aboutToRead alone; the other two methods write
  // the same with or without it.
  FirstBytes(fontscan::OutputChannel& out, bool begins) : ReportPrinter(out), begins_(begins) {}
  const fontscan::Reading& reading() const override { return fontscan::kJsonReading; }
  // Called before a file's result is written, so the test can see whether a report had begun when
  // an error stopped the run.
  void aboutToRead(const fontscan::ReportedFile& file) override {
    if (!begins_) return;
    out_.write("begin ");
    out_.writeName(file.file.nameView());
    out_.writeLine();
  }
  void read(const fontscan::ReportedFile& file, const fontscan::FontRecord& record,
            const fontscan::FileFacts&) override {
    out_.writeName(file.file.nameView());
    out_.write(" ");
    // Takes one byte without asking for the size, so a file that is reported through this has to
    // hold at least one.
    out_.writeFontText(std::string_view(record.data.data(), 1));
    out_.writeLine();
  }
  // Stands in the report at the place of the file, which is how the tests see that order is kept
  // around a failure. The code is written with three digits, 5 as 005.
  void passedOver(const fontscan::ReportedFile& file, const fontscan::ReadResult& failure) override {
    out_.writeName(file.file.nameView());
    out_.write(" error ");
    out_.write(fontscan::ReportedCode(failure.error).view());
    out_.writeLine();
  }

 private:
  bool begins_;
};

// A program that reports with FirstBytes.
fontscan::ProgramReport firstBytes(bool begins = false) {
  // begins is captured by value, because the function stored here is called after firstBytes has
  // returned.
  return {[begins](fontscan::OutputChannel& out,
                   const fontscan::PathSyntax&) -> std::unique_ptr<fontscan::ReportPrinter> {
            return std::make_unique<FirstBytes>(out, begins);
          },
          {}};
}

// With -r a file that cannot be read takes its place in the report like any other, and the run
// goes on. The failures cover opening, reading and closing, and the operation is named in the JSON
// record.
TEST(ReportFiles, ASurveyPassesOverAFileItCannotReadSayingSoInItsPlace) {
  FakeFileSystem fs;
  fs.directories = {"/t"};
  for (const char* name : {"a", "b", "c", "d", "e", "f"}) {
    // The content is the letter of the name, so a line such as f.pfb f shows that the right file
    // was read.
    fs.files[std::string("/t/") + name + ".pfb"] = name;
  }
  fs.unreadable["/t/b.pfb"] = {0, fontscan::kAccessDenied, "open"};
  fs.unreadable["/t/c.pfb"] = {3, fontscan::kDiskReadError, "read"};
  fs.unreadable["/t/d.pfb"] = {0, fontscan::kInvalidHandle, "close"};
  fs.unreadable["/t/e.pfb"] = {0, fontscan::kFileNotFound, "open"};  // gone after the search
  for (const bool json : {false, true}) {
    fontscan_test::TestRun test(fs, {"/t/*.pfb"});
    test.line.recursive = true;
    test.line.json = json;
    fontscan_test::reportBy(test, firstBytes());
    // Four different codes are met; the first, 5 from b.pfb, becomes the status.
    EXPECT_EQ(test.run.status, fontscan::kAccessDenied);
    EXPECT_EQ(test.run.counts.filesPassedOver, 4u);  // counted for the summary
    // Nothing is said on the console, as the report itself tells of these files.
    EXPECT_EQ(test.console.text(), "");
    const std::string cannotRead = R"(","error":"cannot read","code":)";
    EXPECT_EQ(test.out.text(),
              json ? R"({"type":"file","path":"/t/a.pfb","error":"not a font"})" "\n"
                     R"({"type":"file","path":"/t/b.pfb)" + cannotRead + R"(5,"operation":"open"})" "\n"
                     R"({"type":"file","path":"/t/c.pfb)" + cannotRead + R"(100,"operation":"read"})" "\n"
                     R"({"type":"file","path":"/t/d.pfb)" + cannotRead + R"(6,"operation":"close"})" "\n"
                     R"({"type":"file","path":"/t/e.pfb)" + cannotRead + R"(2,"operation":"open"})" "\n"
                     R"({"type":"file","path":"/t/f.pfb","error":"not a font"})" "\n"
                   : "a.pfb a\r\nb.pfb error 005\r\nc.pfb error 100\r\nd.pfb error 006\r\n"
                     "e.pfb error 002\r\nf.pfb f\r\n");
  }
}

// Whether a file is a font is known only after it has been read, so the beginning of its report
// has to be held back until then. b.pfb and the empty e.pfb must leave no begin line behind.
TEST(ReportFiles, FontsOnlyLeavesOutWhatIsNoFontAndBeginsAReportOnceTheFileIsKept) {
  FakeFileSystem fs;
  fs.directories = {"/t"};
  fs.files = {{"/t/a.pfb", "%!PS-AdobeFont-1.0: A\n/FontInfo 1 dict dup begin\nend\n"},
              {"/t/b.pfb", "no font"},
              {"/t/c.pfb", "%!FontType1-1.0: C\n"},  // no FontInfo: reported
              {"/t/d.pfb", ""},
              {"/t/e.pfb", ""}};  // empty: no font
  fs.unreadable["/t/d.pfb"] = {0, fontscan::kAccessDenied, "open"};
  // The files of /t/ reported with --fonts-only, each report begun with "begin NAME".
  const auto report = [](fontscan_test::TestRun& test) {
    test.line.fontsOnly = true;
    fontscan_test::reportBy(test, firstBytes(true));
  };
  for (const bool json : {false, true}) {
    SCOPED_TRACE(json);
    fontscan_test::TestRun test(fs, {"/t/*.pfb"});
    test.line.recursive = true;
    test.line.json = json;
    report(test);
    EXPECT_EQ(test.run.status, fontscan::kAccessDenied);
    // d.pfb is reported although the option asks for fonts alone: it could not be read, so it is
    // not known to be something else.
    EXPECT_EQ(test.out.text(),
              json ? R"({"type":"file","path":"/t/a.pfb","format":"pfa","signature":"Adobe"})" "\n"
                     R"({"type":"file","path":"/t/c.pfb","format":"pfa","signature":"FontType",)"
                     R"("error":"no FontInfo"})" "\n"
                     R"({"type":"file","path":"/t/d.pfb","error":"cannot read","code":5,)"
                     R"("operation":"open"})" "\n"
                   : "begin a.pfb\r\na.pfb %\r\nbegin c.pfb\r\nc.pfb %\r\n"
                     "begin d.pfb\r\nd.pfb error 005\r\n");
    // Counted all the same for the summary of --json.
    EXPECT_EQ(test.run.counts.files, 5u);
    // b.pfb and e.pfb, left out of the output but not out of the counts.
    EXPECT_EQ(test.run.counts.notFonts, 2u);
  }
  // A run-time error follows the beginning of its file's report, as without --fonts-only.
  fontscan_test::TestRun test(fs, {"/t/*.pfb"});
  // recursive is not set for this run, so the refusal at d.pfb throws. Its begin line has been
  // written by then, and e.pfb is not reached.
  EXPECT_THROW(report(test), fontscan::RuntimeError);
  EXPECT_EQ(test.out.text(), "begin a.pfb\r\na.pfb %\r\nbegin c.pfb\r\nc.pfb %\r\nbegin d.pfb\r\n");
}

// Without the option companions are just named, from the listing, and none is opened. With it the
// PFM and AFM files are read, and the names they give are added unless they equal the font's own
// FontName. A companion that is broken or cannot be read adds nothing and leaves the status at 0.
TEST(ReportFiles, CompanionsAreNamedAndWithTheOptionTheirPfmsAndAfmsRead) {
  using namespace std::string_literals;
  FakeFileSystem fs;
  fs.directories = {"/f"};
  fs.files["/f/TIR.PFB"] = "%!PS-AdobeFont-1.0: Times-Roman 001\n/FontName /Times-Roman def\n";
  // Its own PostScript name (left out) and another; the first PFM's menu name counts.
  fs.files["/f/TIR.PFM"] = fontscan_test::pfm(0x100, 30, 147, 153, "Times\0Times-Roman\0"s);
  // The names lie one after the other, each ended by a zero. The first starts at 147, and Other
  // with its zero takes 6 bytes, so the second starts at 153. The s suffix keeps the zeros in the
  // string.
  fs.files["/f/tir.pfm"] = fontscan_test::pfm(0x200, 30, 147, 153, "Other\0Times-Bold\0"s);
  fs.files["/f/TIR.AFM"] = "StartFontMetrics 4.1\nFontName Times-Italic\n";
  fs.files["/f/TIR.INF"] = "FontName (Never-Read)\n";
  // A PFM whose offsets point outside its bytes, an AFM that cannot be read: nothing.
  fs.files["/f/BAD.PFB"] = "%!PS-AdobeFont-1.0: Bad 001\n/FontName /Bad def\n";
  // Same layout as above, with both offsets far past the few bytes that follow.
  fs.files["/f/BAD.PFM"] = fontscan_test::pfm(0x100, 30, 0x10000, 0xFFFFFFFF, "Bad\0"s);
  fs.files["/f/BAD.AFM"] = "FontName Other\n";
  fs.unreadable["/f/BAD.AFM"] = {0, fontscan::kAccessDenied, "open"};
  // No font, so no FontName: every name a companion gives.
  fs.files["/f/NOT.PFB"] = "GIF89a";
  fs.files["/f/not.afm"] = "FontName Not-A-Font\n";
  for (const bool companions : {false, true}) {
    fontscan_test::TestRun test(fs, {"/f/*.pfb"});
    test.line.json = true;
    test.line.companions = companions;
    // The fake is used for both runs, and the order of opening is compared for each.
    fs.opened.clear();
    fontscan_test::reportBy(test, firstBytes());
    EXPECT_EQ(test.run.status, 0);
    const std::string bad =
        R"({"type":"file","path":"/f/BAD.PFB","format":"pfa","signature":"Adobe",)"
        R"("error":"no FontInfo","FontName":"Bad","companions":["BAD.AFM","BAD.PFM"]})" "\n";
    const std::string notFont =
        R"({"type":"file","path":"/f/NOT.PFB","error":"not a font","companions":["not.afm"])";
    const std::string tir =
        R"({"type":"file","path":"/f/TIR.PFB","format":"pfa","signature":"Adobe",)"
        R"("error":"no FontInfo","FontName":"Times-Roman",)"
        R"("companions":["TIR.AFM","TIR.INF","TIR.PFM","tir.pfm"])";
    if (companions) {
      EXPECT_EQ(test.out.text(),
                bad + notFont + R"(,"companionNames":[{"file":"not.afm","name":"Not-A-Font"}]})"
                "\n" + tir + R"(,"windowsName":"Times","companionNames":[)"
                R"({"file":"TIR.AFM","name":"Times-Italic"},{"file":"tir.pfm","name":"Times-Bold"}]})"
                "\n");
      // Each font is opened first and then its companions in byte order. TIR.INF is missing, as
      // files of that kind are named but not read; BAD.AFM is there because the attempt to open it
      // counts.
      EXPECT_EQ(fs.opened, (std::vector<std::string>{"/f/BAD.PFB", "/f/BAD.AFM", "/f/BAD.PFM",
                                                     "/f/NOT.PFB", "/f/not.afm", "/f/TIR.PFB",
                                                     "/f/TIR.AFM", "/f/TIR.PFM", "/f/tir.pfm"}));
    } else {
      EXPECT_EQ(test.out.text(), bad + notFont + "}\n" + tir + "}\n");
      EXPECT_EQ(fs.opened,
                (std::vector<std::string>{"/f/BAD.PFB", "/f/NOT.PFB", "/f/TIR.PFB"}));
    }
  }
}

// Running out of file handles says nothing about one file, so it stops the run even with -r.
// Without -r any code does, so the other two cases use codes that a survey would pass over.
TEST(ReportFiles, TooManyOpenFilesAndAnyErrorWithoutASurveyStopTheRun) {
  FakeFileSystem fs;
  fs.directories = {"/t"};
  fs.files = {{"/t/a.pfb", "a"}, {"/t/b.pfb", "b"}, {"/t/c.pfb", "c"}};
  const std::pair<bool, int> cases[] = {
      {true, fontscan::kTooManyOpenFiles}, {false, fontscan::kAccessDenied},
      {false, fontscan::kFileNotFound}};
  for (const auto& [recursive, code] : cases) {
    // Replaces the entry of the round before, so one fake does for the three cases.
    fs.unreadable["/t/b.pfb"] = {0, code, "open"};
    fontscan_test::TestRun test(fs, {"/t/*.pfb"});
    test.line.recursive = recursive;
    try {
      fontscan_test::reportBy(test, firstBytes());
      ADD_FAILURE() << "no run-time error for " << code;
    } catch (const fontscan::RuntimeError& error) {
      EXPECT_EQ(error.code, code);
      EXPECT_EQ(error.place, "open /t/b.pfb");
    }
    // The file before the failing one is reported, the one after it is not, and the failing one is
    // not counted as passed over.
    EXPECT_EQ(test.out.text(), "a.pfb a\r\n");
    EXPECT_EQ(test.run.counts.filesPassedOver, 0u);
  }
}

// Too many open files, met by a listing or a read with nothing else in flight, is a condition
// of the whole run: a survey stops at it too, and so does a listed file, with its report last
// and no summary after it.
TEST(RunProgram, TooManyOpenFilesStopsASurveyAtTheFolderOrFileThatMetIt) {
  // Two places fail with the same code: the listing of /t/b/ and the reading of /t/a/y.pfb. The
  // report has to stop at the one that comes first in its order, whichever of them the program met
  // first.
  FakeFileSystem fs;
  fs.directories = {"/t", "/t/a", "/t/b"};
  fs.files = {{"/t/x.pfb", "x"}, {"/t/a/y.pfb", "y"}, {"/t/b/z.pfb", "z"}};
  fs.unlistable["/t/b/"] = fontscan::kTooManyOpenFiles;
  fs.unreadable["/t/a/y.pfb"] = {0, fontscan::kTooManyOpenFiles, "open"};
  fs.lists["listed"] = "/t/a/y.pfb\n";
  const fontscan::ProgramReport body = firstBytes();
  struct Case {
    std::vector<std::string> arguments;
    std::string out;
  };
  const Case cases[] = {
      // The walk meets /t/a/y.pfb before /t/b, and the report reads it there: the files and
      // folders after it are neither read nor told, whenever the walk met them.
      {{"-r", "/t"}, "x.pfb x\r\nRuntime error 004 at open /t/a/y.pfb.\r\n"},
      {{"-r", "--json", "/t"},
       R"({"type":"file","path":"/t/x.pfb","error":"not a font"})" "\n"
       R"({"type":"runtimeError","code":4,"operation":"open","path":"/t/a/y.pfb"})" "\n"},
      {{"-r", "--files-from", "listed"}, "Runtime error 004 at open /t/a/y.pfb.\r\n"},
      {{"-r", "--json", "--files-from", "listed"},
       R"({"type":"runtimeError","code":4,"operation":"open","path":"/t/a/y.pfb"})" "\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments[1]);
    RunChannels channels;
    // The exit status is the code itself, 4, for a walk as for a list.
    EXPECT_EQ(fontscan::runProgram(kTexts, c.arguments, fs, channels.channels(), body),
              fontscan::kTooManyOpenFiles);
    EXPECT_EQ(channels.out.text(), c.out);
    // The folder that failed with the same code must not be told as one that was passed over, as
    // the run stops before its turn.
    EXPECT_EQ(channels.console.text().find("cannot search"), std::string::npos);
  }
}

}  // namespace
