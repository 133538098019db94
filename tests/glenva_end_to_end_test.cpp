// End-to-end tests of glenva: the built program on the fixtures under fixtures/glenva, its
// standard output compared byte for byte with the expected file, and its exit status.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "expected_output.h"
#include "fontscan/front_end.h"
#include "program_runner.h"
#include "test_files.h"

namespace {

const std::string kFixtures = std::string(FIXTURE_DIR) + "/glenva";

// The banner and the empty line after it, as the console receives them.
const std::string kBanner =
    fontscan_test::banner("Glenva vers 1.0:", fontscan::kNotice, fontscan_test::kCp437) + "\r\n";

program_runner::RunRequest glenvaIn(const std::string& directory,
                                    const std::vector<std::string>& masks) {
  program_runner::RunRequest request;
  request.program = GLENVA_PATH;
  request.arguments = masks;
  request.workingDirectory = directory;
  return request;
}

struct ListingCase {
  const char* what;
  std::vector<std::string> masks;
  const char* expectedFile;
};

TEST(GlenvaEndToEnd, SortedTablesOfTheFixtures) {
  const ListingCase cases[] = {
      // Every kind of line: typical, each default, both messages, PFB and PFA, CR, LF and
      // CR LF line ends, an italic word running on, a notice line ending the block, an
      // upper-case name shown lower-case, a_b.pfb before abc.pfb, a long name.
      {"one mask over a whole directory", {"fonts/*.*"}, "all_fonts.out"},
      {"a mask without a dot gets .pfb", {"fonts/*"}, "pfb_only.out"},
      {"two directories sorted together, the later mask's file first among equal names",
       {"other/.", "fonts/*.pfa"},
       "two_dirs.out"},
      {"one file under two masks, a name given in other letter case, a default extension",
       {"fonts/typical.pfa", "fonts/typ*.pfa", "fonts/MIXED.pfb", "fonts/a_b"},
       "named_masks.out"},
      {"no match at all: only the headings",
       {"fonts/none", "nosuch/*.pfb", "other/*.xyz", "nosuch/"},
       "no_match.out"},
      {"folders named, with and without a separator, searched whole", {"fonts", "other/"},
       "folders.out"},
  };
  for (const ListingCase& c : cases) {
    const program_runner::RunResult result = program_runner::runProgram(glenvaIn(kFixtures, c.masks));
    EXPECT_EQ(result.exitStatus, 0) << c.what;
    EXPECT_EQ(result.stdoutBytes, fontscan_test::readFile(kFixtures + "/" + c.expectedFile)) << c.what;
    EXPECT_EQ(result.stderrBytes, kBanner) << c.what;
  }
}

TEST(GlenvaEndToEnd, NoArgumentsShowTheUsageOnTheConsole) {
  const program_runner::RunResult result = program_runner::runProgram(glenvaIn(kFixtures, {}));
  EXPECT_EQ(result.exitStatus, 1);
  EXPECT_EQ(result.stdoutBytes, "");
  EXPECT_EQ(result.stderrBytes,
            kBanner +
                "Glenva displays a one line descriptive summary for each Type 1 font\r\n"
                "outline specified.  For more detail, please consult the documentation.\r\n"
                "\r\n"
                "Usage: GLENVA mask <mask ...>\r\n"
                "Where: mask = a valid DOS wildcard filemask (e.g. *.PFB)\r\n");
}

TEST(GlenvaEndToEnd, HelpAndVersionOnStandardOutput) {
  const program_runner::RunResult help = program_runner::runProgram(glenvaIn(kFixtures, {"--help"}));
  EXPECT_EQ(help.exitStatus, 0);
  EXPECT_EQ(help.stdoutBytes,
            "Glenva displays a one line descriptive summary for each Type 1 font\r\n"
            "outline specified.  For more detail, please consult the documentation.\r\n"
            "\r\n"
            "Usage: glenva [OPTION]... [--] MASK...\r\n" +
                fontscan_test::helpOptionLines(false) + "See glenva(1).\r\n");
  EXPECT_EQ(help.stderrBytes, kBanner);
  const program_runner::RunResult version =
      program_runner::runProgram(glenvaIn(kFixtures, {"--version", "fonts/*.*"}));
  EXPECT_EQ(version.exitStatus, 0);
  EXPECT_EQ(version.stdoutBytes, "glenva 1.0 (fontscan 1.3.0)\r\n");
  EXPECT_EQ(version.stderrBytes, kBanner);
  // No empty table for a mistyped option.
  const program_runner::RunResult unknown =
      program_runner::runProgram(glenvaIn(kFixtures, {"fonts/*.*", "-h", "--verison"}));
  EXPECT_EQ(unknown.exitStatus, 1);
  EXPECT_EQ(unknown.stdoutBytes, "");
  EXPECT_NE(unknown.stderrBytes.find("Usage: GLENVA mask <mask ...>\r\n"), std::string::npos);
  const std::string line = "unknown option --verison (a mask that begins with - goes after --)\r\n";
  ASSERT_GE(unknown.stderrBytes.size(), line.size());
  EXPECT_EQ(unknown.stderrBytes.substr(unknown.stderrBytes.size() - line.size()), line);
}

TEST(GlenvaEndToEnd, FullDiskIsAWriteError) {
  // With files the first summary line's flush fails; with none, the headings' at the end.
  for (const std::vector<std::string>& masks :
       {std::vector<std::string>{"fonts/*.*"}, std::vector<std::string>{"nosuch/*"}}) {
    program_runner::RunRequest request = glenvaIn(kFixtures, masks);
    request.stdoutTarget = program_runner::StdoutTarget::DevFull;
    const program_runner::RunResult result = program_runner::runProgram(request);
    EXPECT_EQ(result.exitStatus, 101) << masks.front();
    EXPECT_EQ(result.stderrBytes, kBanner) << masks.front();
  }
}

TEST(GlenvaEndToEnd, OneDeepNameWidensItsOwnLineOnly) {
  // Ten folders of 199 bytes hold a font 2 005 bytes below the mask's folder; three fonts lie
  // beside them. The name column stops at 120 bytes, and only the deep name's line is longer.
  const fontscan_test::ScratchDirectory scratch("glenva-e2e");
  std::string below;
  for (char letter = 'a'; letter < 'a' + 10; ++letter) {
    below += std::string(199, letter) + "/";
    ASSERT_EQ(mkdir((scratch.path() + "/" + below).c_str(), 0755), 0);
  }
  for (const std::string& name : {below + "f.pfb", std::string("a.pfb"), std::string("m.pfb"),
                                  std::string("z.pfb")}) {
    fontscan_test::writeFile(scratch.path() + "/" + name, fontscan_test::kPlainFont);
  }
  const program_runner::RunResult result =
      program_runner::runProgram(glenvaIn(scratch.path(), {"-r", "*.pfb"}));
  EXPECT_EQ(result.exitStatus, 0);
  const std::size_t width = fontscan_test::kWidestGlenvaNameColumn;
  EXPECT_EQ(result.stdoutBytes,
            fontscan_test::glenvaHeadings(width) + fontscan_test::plainLine("a.pfb", width) +
                fontscan_test::plainLine(below + "f.pfb", width) +
                fontscan_test::plainLine("m.pfb", width) + fontscan_test::plainLine("z.pfb", width));
}

TEST(GlenvaEndToEnd, AnUnreadableFileStopsTheListingWithTheLinesBeforeItKept) {
  const fontscan_test::ScratchDirectory scratch("glenva-e2e");
  for (const char* name : {"a_b.pfb", "MIXED.PFB", "typical.pfa"}) {
    std::filesystem::copy_file(kFixtures + "/fonts/" + name, scratch.path() + "/" + name);
  }
  // Opened under the name the search found, so the report names MIXED.PFB.
  ASSERT_EQ(chmod((scratch.path() + "/MIXED.PFB").c_str(), 0), 0);
  program_runner::RunRequest request = glenvaIn(scratch.path(), {"*.*"});
  const fontscan_test::ScratchDirectory programs("glenva-e2e-bin");
  request.program = fontscan_test::copyProgram(GLENVA_PATH, programs.path());
  request.unprivileged = true;
  const program_runner::RunResult result = program_runner::runProgram(request);
  EXPECT_EQ(result.exitStatus, 5);
  EXPECT_EQ(result.stdoutBytes,
            fontscan_test::kGlenvaHeadings +
                "a_b.pfb       Under Score                    001.000 Roman           \r\n"
                "Runtime error 005 at open " + scratch.path() + "/MIXED.PFB.\r\n");
}

}  // namespace
