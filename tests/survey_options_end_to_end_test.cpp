// End-to-end tests of the options that shape a survey: --exclude, --max-depth,
// --one-file-system, -L (--follow), --fonts-only and --no-banner. Both programs run on trees
// made at test time, and their standard output, console and exit status are compared byte for
// byte with what is worked out here.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "expected_output.h"
#include "fontscan/front_end.h"
#include "program_runner.h"
#include "test_files.h"

namespace {

namespace fs = std::filesystem;
using fontscan_test::glenvaHeadings;
using fontscan_test::kPlainFont;
using fontscan_test::kTorviskUsage;
using fontscan_test::plainBlock;
using fontscan_test::plainLine;
using fontscan_test::ScratchDirectory;
using fontscan_test::writeFile;
using program_runner::RunRequest;
using program_runner::RunResult;

// The banner and its empty line, as the console writes them when it is not a terminal.
std::string consoleStart(const std::string& title) {
  return fontscan_test::banner(title, fontscan::kNotice, fontscan_test::kCp437) + "\r\n";
}

// The whole console output expected of a torvisk run that has nothing to say there. Comparing
// stderrBytes with this alone also proves that no note or error followed the banner.
const std::string kTorviskStart = consoleStart("Torvisk vers 1.0:");

// Runs one program to its end and returns its output and status. Set unprivileged for a test that
// depends on file permissions, since root can read a file whatever its mode.
RunResult run(const std::string& program, const std::vector<std::string>& arguments,
              bool unprivileged = false) {
  RunRequest request;
  request.program = program;
  request.arguments = arguments;
  request.unprivileged = unprivileged;
  return program_runner::runProgram(request);
}

// torvisk's blocks for the plain fonts found below tree, in report order.
std::string blocks(const std::string& tree, const std::vector<std::string>& below) {
  // The order of below is part of what is expected, because the blocks are joined as given and
  // compared as one string. An empty list gives an empty string.
  std::string expected;
  for (const std::string& path : below) expected += plainBlock(tree + "/" + path);
  return expected;
}

// A tree of plain fonts: a.pfa at its top, folders sub/ and sub/deep/ below, and a NAS's
// snapshot folder .snapshot/ at two depths.
class ShapedTree : public testing::Test {
 protected:
  void SetUp() override {
    // Parents come before their children: create_directory makes one level only, so /sub/deep
    // would fail if /sub were not there yet.
    for (const char* folder : {"/sub", "/sub/deep", "/.snapshot", "/sub/.snapshot"}) {
      fs::create_directory(tree_ + folder);
    }
    // All five files hold the same bytes, so only the paths in a report, and their order, tell one
    // font from another.
    for (const char* font : {"/a.pfa", "/sub/b.pfa", "/sub/deep/c.pfa", "/.snapshot/a.pfa",
                             "/sub/.snapshot/b.pfa"}) {
      writeFile(tree_ + font, kPlainFont);
    }
  }

  // Must stay declared before tree_, which is initialised from its path. GoogleTest builds a new
  // fixture for each test, so links and files that one test adds never reach another.
  const ScratchDirectory scratch_{"survey-options"};
  const std::string tree_ = scratch_.path();
};

TEST_F(ShapedTree, AnExcludedFolderIsNeitherSearchedNorReported) {
  // The survey without --exclude shows that both snapshot folders would be searched. It also fixes
  // torvisk's order: a folder's own files come before its subfolders, so a.pfa precedes
  // .snapshot/a.pfa.
  const RunResult all = run(TORVISK_PATH, {"-r", tree_ + "/*.pfa"});
  EXPECT_EQ(all.stdoutBytes, blocks(tree_, {"a.pfa", ".snapshot/a.pfa", "sub/b.pfa",
                                            "sub/.snapshot/b.pfa", "sub/deep/c.pfa"}));
  // Letter case is ignored as masks ignore it, the option given in either form.
  for (const char* exclude : {"--exclude=.snapshot", "--exclude=.SNAP*"}) {
    SCOPED_TRACE(exclude);
    const RunResult torvisk = run(TORVISK_PATH, {"-r", exclude, tree_ + "/*.pfa"});
    EXPECT_EQ(torvisk.exitStatus, 0);
    EXPECT_EQ(torvisk.stdoutBytes, blocks(tree_, {"a.pfa", "sub/b.pfa", "sub/deep/c.pfa"}));
    EXPECT_EQ(torvisk.stderrBytes, kTorviskStart);
    // glenva gives names relative to the folder surveyed, in a column as wide as the longest:
    // sub/deep/c.pfa has 14 characters, hence the 14 in the headings and in each line.
    const RunResult glenva = run(GLENVA_PATH, {"--exclude", ".snapshot", "-r", tree_});
    EXPECT_EQ(glenva.exitStatus, 0);
    EXPECT_EQ(glenva.stdoutBytes, glenvaHeadings(14) + plainLine("a.pfa", 14) +
                                      plainLine("sub/b.pfa", 14) + plainLine("sub/deep/c.pfa", 14));
  }
  // Files too, and the mask's own folder is searched whatever its name.
  const RunResult files = run(TORVISK_PATH, {"-r", "--exclude", "b.*", "--exclude", "deep",
                                             tree_ + "/sub/.snapshot"});
  // The only file in that folder is b.pfa, so the first --exclude must still hold after the second
  // is read. Were deep to replace b.*, the font would be reported.
  EXPECT_EQ(files.stdoutBytes, "");
  const RunResult own = run(TORVISK_PATH, {"-r", "--exclude", ".snapshot", tree_ + "/.snapshot"});
  EXPECT_EQ(own.stdoutBytes, blocks(tree_, {".snapshot/a.pfa"}));
}

TEST_F(ShapedTree, MaxDepthOneIsTheMasksFolderAndTwoTheFolderBelowIt) {
  const RunResult one = run(TORVISK_PATH, {"-r", "--max-depth", "1", tree_ + "/*.pfa"});
  EXPECT_EQ(one.exitStatus, 0);
  EXPECT_EQ(one.stdoutBytes, blocks(tree_, {"a.pfa"}));
  EXPECT_EQ(one.stderrBytes, kTorviskStart);
  // .snapshot lies at the same depth as sub, so it is excluded here to leave one font from the
  // second level. sub/deep/c.pfa is on the third level and stays out.
  const RunResult two =
      run(TORVISK_PATH, {"--max-depth=2", "--exclude", ".snapshot", "-r", tree_ + "/*.pfa"});
  EXPECT_EQ(two.stdoutBytes, blocks(tree_, {"a.pfa", "sub/b.pfa"}));
  const RunResult glenva = run(GLENVA_PATH, {"-r", "--max-depth=2", tree_});
  // Nothing is excluded here, so .snapshot/a.pfa, 15 characters long, sets the column width, while
  // sub/.snapshot/b.pfa lies one level too deep. glenva sorts by the whole relative name, which
  // puts .snapshot/a.pfa before a.pfa, the reverse of torvisk's order.
  EXPECT_EQ(glenva.stdoutBytes, glenvaHeadings(15) + plainLine(".snapshot/a.pfa", 15) +
                                    plainLine("a.pfa", 15) + plainLine("sub/b.pfa", 15));
}

TEST_F(ShapedTree, FollowEntersLinksToFoldersTwiceForTwoLinksAndNotesALoop) {
  // One link has an absolute target and one a relative target, which is resolved from the folder
  // that holds the link. For the same reason up leads from sub/deep to the top of the tree by
  // whichever route it is reached.
  fs::create_directory_symlink(tree_ + "/sub", tree_ + "/link1");
  fs::create_directory_symlink("sub", tree_ + "/link2");
  fs::create_directory_symlink("../..", tree_ + "/sub/deep/up");  // back to the tree
  const std::vector<std::string> arguments = {"-r", "--exclude", ".snapshot", tree_ + "/*.pfa"};
  const RunResult unfollowed = run(TORVISK_PATH, arguments);
  EXPECT_EQ(unfollowed.stdoutBytes, blocks(tree_, {"a.pfa", "sub/b.pfa", "sub/deep/c.pfa"}));
  EXPECT_EQ(unfollowed.stderrBytes, kTorviskStart);
  for (const char* follow : {"-L", "--follow"}) {
    SCOPED_TRACE(follow);
    // A fresh copy for each turn, so that each run gets one form of the option and not both.
    std::vector<std::string> followed = arguments;
    followed.insert(followed.begin(), follow);
    const RunResult torvisk = run(TORVISK_PATH, followed);
    EXPECT_EQ(torvisk.exitStatus, 0);  // a loop leaves the status as it is
    // a.pfa appears once and the two fonts below sub three times, through link1, link2 and sub
    // itself: 1 + 3 * 2 = 7 blocks. A folder reached by a second route is searched again; only one
    // that leads back into its own path is a loop.
    EXPECT_EQ(torvisk.stdoutBytes,
              blocks(tree_, {"a.pfa", "link1/b.pfa", "link1/deep/c.pfa", "link2/b.pfa",
                             "link2/deep/c.pfa", "sub/b.pfa", "sub/deep/c.pfa"}));
    // Each of the three routes ends in its own deep/up, so the one link on disk gives three notes,
    // in the order in which the folders are searched.
    std::string loops;
    for (const char* folder : {"link1", "link2", "sub"}) {
      loops += "cannot search " + tree_ + "/" + folder + "/deep/up/ (loop)\r\n";
    }
    EXPECT_EQ(torvisk.stderrBytes, kTorviskStart + loops);
  }
  // No record for a loop, nor a count: the summary is that of a whole survey.
  const RunResult json = run(TORVISK_PATH, {"-L", "-r", "--json", "--exclude", ".snapshot",
                                            "--exclude", "link?", tree_ + "/*.pfa"});
  EXPECT_EQ(json.exitStatus, 0);
  // With --json a console that is no terminal is UTF-8 with LF line ends.
  std::string utf8Start =
      fontscan_test::banner("Torvisk vers 1.0:", fontscan::kNotice, fontscan_test::kUtf8) + "\n";
  utf8Start.erase(std::remove(utf8Start.begin(), utf8Start.end(), '\r'), utf8Start.end());
  // The mask link? excludes both link1 and link2, which leaves sub as the only route to the loop
  // and so a single note.
  EXPECT_EQ(json.stderrBytes, utf8Start + "cannot search " + tree_ + "/sub/deep/up/ (loop)\n");
  const std::string summary =
      R"({"type":"summary","files":3,"fonts":3,"notFonts":0,"noFontInfo":0,"filesPassedOver":0,)"
      R"("foldersPassedOver":0,"status":0})" "\n";
  // Stops the test when the output is shorter than the summary. Otherwise the unsigned subtraction
  // below would wrap round and substr would throw instead of reporting a plain mismatch.
  ASSERT_GE(json.stdoutBytes.size(), summary.size());
  EXPECT_EQ(json.stdoutBytes.substr(json.stdoutBytes.size() - summary.size()), summary);
  // The loop's own path, not "up/" alone: the scratch folder's random name may end in "up".
  EXPECT_EQ(json.stdoutBytes.find("/deep/up/"), std::string::npos);
}

TEST_F(ShapedTree, FontsOnlyLeavesOutWhatIsNoFontFromBothProgramsAndTheJsonRecords) {
  // Three kinds of file beside a.pfa: text that is no font, an empty file, and a file with a
  // font's first line but no font information. The last still counts as a font for --fonts-only.
  writeFile(tree_ + "/readme.txt", "no font here");
  writeFile(tree_ + "/a-much-longer-name.txt", "");
  writeFile(tree_ + "/noinfo.pfa", "%!FontType1-1.0: NoInfo 001.000\n");
  const std::vector<std::string> arguments = {"--fonts-only", tree_ + "/*.*"};
  const RunResult torvisk = run(TORVISK_PATH, arguments);
  EXPECT_EQ(torvisk.exitStatus, 0);
  EXPECT_EQ(torvisk.stdoutBytes, blocks(tree_, {"a.pfa"}) + "\r\nFont File: " + tree_ +
                                     "/noinfo.pfa\r\nFont type: FontType\r\n"
                                     "File does not contain font information in header.\r\n");
  // The name column counts every name found, those left out too.
  const RunResult glenva = run(GLENVA_PATH, arguments);
  EXPECT_EQ(glenva.exitStatus, 0);
  // The longest name found, a-much-longer-name.txt, has 22 characters and sets the width although
  // its line is left out. noinfo.pfa has 10, so 12 spaces fill its column.
  EXPECT_EQ(glenva.stdoutBytes, glenvaHeadings(22) + plainLine("a.pfa", 22) + "noinfo.pfa" +
                                    std::string(12, ' ') +
                                    " does not contain a /FontInfo header\r\n");
  // With --json, left out of the records, counted in the summary.
  for (const char* program : {TORVISK_PATH, GLENVA_PATH}) {
    SCOPED_TRACE(program);
    const RunResult json = run(program, {"--json", "--fonts-only", tree_ + "/*.*"});
    EXPECT_EQ(json.exitStatus, 0);
    EXPECT_EQ(json.stdoutBytes.find("not a font"), std::string::npos);
    // The check above would also pass on empty output, so one record that must remain is looked
    // for too.
    EXPECT_NE(json.stdoutBytes.find(R"("path":")" + tree_ + R"(/noinfo.pfa")"), std::string::npos);
    // The four files are a.pfa as the font, the two .txt files as notFonts and noinfo.pfa as
    // noFontInfo. The folder .snapshot also matches *.* but is not counted. The line end is a
    // separate literal because a raw string would keep \n as two characters.
    const std::string summary =
        R"({"type":"summary","files":4,"fonts":1,"notFonts":2,"noFontInfo":1,)"
        R"("filesPassedOver":0,"foldersPassedOver":0,"status":0})" "\n";
    ASSERT_GE(json.stdoutBytes.size(), summary.size());
    EXPECT_EQ(json.stdoutBytes.substr(json.stdoutBytes.size() - summary.size()), summary);
  }
}

TEST_F(ShapedTree, FontsOnlyStillReportsAFileThatCannotBeRead) {
  writeFile(tree_ + "/locked.pfa", kPlainFont);
  fs::permissions(tree_ + "/locked.pfa", fs::perms::none);
  // With -r an unreadable file becomes a line of the report; without it, in the second run, it is
  // a run-time error that names the path. Both end with status 5. Depth 1 keeps this survey to the
  // folder the second run looks in.
  const RunResult survey = run(TORVISK_PATH, {"--fonts-only", "-r", "--max-depth=1",
                                              tree_ + "/l*.pfa"}, true);
  EXPECT_EQ(survey.exitStatus, 5);
  EXPECT_EQ(survey.stdoutBytes, "\r\nFont File: " + tree_ +
                                    "/locked.pfa\r\nFile could not be read (error 005)\r\n");
  const RunResult stopped = run(TORVISK_PATH, {"--fonts-only", tree_ + "/l*.pfa"}, true);
  EXPECT_EQ(stopped.exitStatus, 5);
  EXPECT_EQ(stopped.stdoutBytes, "\r\nFont File: " + tree_ + "/locked.pfa\r\nRuntime error 005 at open " +
                                     tree_ + "/locked.pfa.\r\n");
}

TEST_F(ShapedTree, NoBannerLeavesOutTheBannerAndNothingElse) {
  const RunResult report = run(TORVISK_PATH, {"--no-banner", tree_ + "/*.pfa", tree_ + "/none.*"});
  EXPECT_EQ(report.exitStatus, 0);
  EXPECT_EQ(report.stdoutBytes, blocks(tree_, {"a.pfa"}));
  EXPECT_EQ(report.stderrBytes, "");
  const RunResult glenva = run(GLENVA_PATH, {"--no-banner", tree_ + "/*.pfa"});
  // The name column is 12 wide though a.pfa takes only 5 characters: it grows with longer names
  // but does not shrink to fit short ones.
  EXPECT_EQ(glenva.stdoutBytes, glenvaHeadings(12) + plainLine("a.pfa"));
  EXPECT_EQ(glenva.stderrBytes, "");
  // The usage screen, refusals, notes and run-time errors stay.
  EXPECT_EQ(run(TORVISK_PATH, {"--no-banner"}).stderrBytes, kTorviskUsage);
  // Without -r a mask in a missing folder is passed over silently with status 0, and the next mask
  // is still reported. The same mask with -r, below, gives a note and status 3.
  const RunResult stopped = run(TORVISK_PATH, {"--no-banner", tree_ + "/missing/x.pfa",
                                               tree_ + "/sub/b.pfa"});
  EXPECT_EQ(stopped.exitStatus, 0);
  EXPECT_EQ(stopped.stdoutBytes, blocks(tree_, {"sub/b.pfa"}));
  EXPECT_EQ(stopped.stderrBytes, "");
  const RunResult missing = run(TORVISK_PATH, {"--no-banner", "-r", tree_ + "/missing/x.pfa"});
  EXPECT_EQ(missing.exitStatus, 3);
  EXPECT_EQ(missing.stderrBytes, "cannot search " + tree_ + "/missing/ (error 003)\r\n");
}

TEST(SurveyOptions, EachOptionThatNeedsRAndEachBadValueIsRefused) {
  struct Case {
    std::vector<std::string> arguments;
    std::string refusal;
  };
  // Each row has one reason to be refused. 0 and 4097 lie just outside the range, -L is refused
  // under its long name, and an option left last on the line has no value to take.
  const Case cases[] = {
      {{"--max-depth", "2", "x"}, "--max-depth needs -r\r\n"},
      {{"--one-file-system", "x"}, "--one-file-system needs -r\r\n"},
      {{"-L", "x"}, "--follow needs -r\r\n"},
      {{"--follow", "x"}, "--follow needs -r\r\n"},
      {{"-r", "--max-depth", "0", "x"},
       "invalid value for --max-depth: 0 (a number from 1 to 4096)\r\n"},
      {{"-r", "--max-depth=4097", "x"},
       "invalid value for --max-depth: 4097 (a number from 1 to 4096)\r\n"},
      {{"-r", "x", "--max-depth"},
       "invalid value for --max-depth: (none) (a number from 1 to 4096)\r\n"},
      {{"--exclude", "a/b", "x"}, "--exclude takes a name, not a path\r\n"},
      {{"--exclude=", "x"}, "--exclude needs a name\r\n"},
      {{"x", "--exclude"}, "--exclude needs a name\r\n"},
      {{"-r", "-x", "x"}, "unknown option -x (a mask that begins with - goes after --)\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.arguments));
    RunRequest request;
    request.program = TORVISK_PATH;
    request.arguments = c.arguments;
    // Console and standard output go to one file, so a single comparison checks the order of
    // banner, usage screen and refusal, and that nothing else was written.
    request.stderrTarget = program_runner::StderrTarget::Stdout;
    request.stdoutTarget = program_runner::StdoutTarget::File;
    const ScratchDirectory scratch("survey-options-refused");
    request.stdoutFile = scratch.path() + "/out";
    const RunResult result = program_runner::runProgram(request);
    EXPECT_EQ(result.exitStatus, 1);
    EXPECT_EQ(result.stdoutBytes, kTorviskStart + kTorviskUsage + c.refusal);
  }
}

// A tmpfs mounted at tree/mnt in a mount namespace of the test's own (as root, or in a user
// namespace of its own where that is allowed): --one-file-system leaves it out, silently.
TEST(SurveyOneFileSystem, AFolderOnAnotherDeviceIsNotEntered) {
  if (!fs::exists("/usr/bin/unshare")) GTEST_SKIP() << "no unshare";
  const ScratchDirectory scratch("survey-xdev");
  const std::string tree = scratch.path() + "/tree";
  // mnt must exist before anything can be mounted on it. same is an ordinary subfolder on the
  // tree's own device, there to show that --one-file-system still lets the survey go down.
  fs::create_directories(tree + "/mnt");
  fs::create_directories(tree + "/same");
  writeFile(tree + "/a.pfa", kPlainFont);
  writeFile(tree + "/same/b.pfa", kPlainFont);
  // A script for sh in which $1 is the tree. The && keeps the font from being written into the
  // plain folder when the mount fails, and printf turns %% into a single %.
  const std::string mount = "mount -t tmpfs fonts \"$1/mnt\" && printf '" +
                            std::string("%%!PS-AdobeFont-1.0: X\\n") + "' > \"$1/mnt/m.pfa\"";
  RunRequest probe;
  probe.program = "/usr/bin/unshare";
  std::string namespaceOption;
  // -m alone suffices for root; -rm first makes a user namespace in which the caller is mapped to
  // root. The first that can run the whole script is used for the surveys.
  for (const char* option : {"-m", "-rm"}) {
    probe.arguments = {option, "/bin/sh", "-c", mount, "sh", tree};
    if (program_runner::runProgram(probe).exitStatus == 0) {
      namespaceOption = option;
      break;
    }
  }
  if (namespaceOption.empty()) GTEST_SKIP() << "no mount namespace to mount a tmpfs in";
  fs::remove(tree + "/mnt/m.pfa");  // what a probe may have left beside its mount
  // A probe's mount vanishes with its namespace, so each survey mounts the tmpfs again and then
  // runs torvisk in the same shell by exec, which makes the exit status torvisk's own. After -c,
  // the program becomes $0 and the tree $1; options stands unquoted in the script, so an empty
  // string adds no argument.
  const auto survey = [&](const std::string& options) {
    RunRequest request = probe;
    request.arguments = {namespaceOption, "/bin/sh", "-c",
                         mount + " && exec \"$0\" -r " + options + " \"$1\"", TORVISK_PATH, tree};
    return program_runner::runProgram(request);
  };
  const std::string mounted = "\r\nFont File: " + tree +
                              "/mnt/m.pfa\r\nFont type: Adobe\r\n"
                              "File does not contain font information in header.\r\n";
  // Without the option the font on the tmpfs is reported, which proves that the mount was visible
  // to torvisk and that its absence from the next run is due to --one-file-system.
  const RunResult crossing = survey("");
  EXPECT_EQ(crossing.exitStatus, 0);
  EXPECT_EQ(crossing.stdoutBytes, plainBlock(tree + "/a.pfa") + mounted +
                                      plainBlock(tree + "/same/b.pfa"));
  const RunResult staying = survey("--one-file-system");
  EXPECT_EQ(staying.exitStatus, 0);
  EXPECT_EQ(staying.stdoutBytes, plainBlock(tree + "/a.pfa") + plainBlock(tree + "/same/b.pfa"));
  EXPECT_EQ(staying.stderrBytes, kTorviskStart);
}

}  // namespace
