// End-to-end tests of glenva: the built program on the fixtures under fixtures/glenva, its
// standard output compared byte for byte with the expected file, and its exit status.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "fontscan/front_end.h"
#include "program_runner.h"

namespace {

const std::string kFixtures = std::string(FIXTURE_DIR) + "/glenva";

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  EXPECT_TRUE(in.good()) << "cannot read " << path;
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The banner and the empty line after it, as the console receives them.
std::string glenvaBanner() {
  const std::string side = "\xB3\xFE\xB3";
  const std::string line(67, '\xC4');
  return "\xDA\xC4\xC2" + line + "\xC2\xC4\xBF\r\n" + side + " Glenva vers 1.0: " +
         std::string(fontscan::kNotice) + "      " + side + "\r\n" + "\xC0\xC4\xC1" + line +
         "\xC1\xC4\xD9\r\n" + "\r\n";
}

const std::string kHeadings = std::string(
    "Fontfile      Font name                      Version Weight   Attr\r\n"
    "\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4  "
    "\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4"
    "\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4 "
    "\xC4\xC4\xC4\xC4\xC4\xC4\xC4 \xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4 "
    "\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\r\n");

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
       {"fonts", "nosuch/*.pfb", "other/*.xyz", "fonts/"},
       "no_match.out"},
  };
  for (const ListingCase& c : cases) {
    const program_runner::RunResult result = program_runner::runProgram(glenvaIn(kFixtures, c.masks));
    EXPECT_EQ(result.exitStatus, 0) << c.what;
    EXPECT_EQ(result.stdoutBytes, readFile(kFixtures + "/" + c.expectedFile)) << c.what;
    EXPECT_EQ(result.stderrBytes, glenvaBanner()) << c.what;
  }
}

TEST(GlenvaEndToEnd, NoArgumentsShowTheUsageOnTheConsole) {
  const program_runner::RunResult result = program_runner::runProgram(glenvaIn(kFixtures, {}));
  EXPECT_EQ(result.exitStatus, 1);
  EXPECT_EQ(result.stdoutBytes, "");
  EXPECT_EQ(result.stderrBytes,
            glenvaBanner() +
                "Glenva displays a one line descriptive summary for each Type 1 font\r\n"
                "outline specified.  For more detail, please consult the documentation.\r\n"
                "\r\n"
                "Usage: GLENVA mask <mask ...>\r\n"
                "Where: mask = a valid DOS wildcard filemask (e.g. *.PFB)\r\n");
}

TEST(GlenvaEndToEnd, FullDiskIsAWriteError) {
  // With files the first summary line's flush fails; with none, the headings' at the end.
  for (const std::vector<std::string>& masks :
       {std::vector<std::string>{"fonts/*.*"}, std::vector<std::string>{"nosuch/*"}}) {
    program_runner::RunRequest request = glenvaIn(kFixtures, masks);
    request.stdoutTarget = program_runner::StdoutTarget::DevFull;
    const program_runner::RunResult result = program_runner::runProgram(request);
    EXPECT_EQ(result.exitStatus, 101) << masks.front();
    EXPECT_EQ(result.stderrBytes, glenvaBanner()) << masks.front();
  }
}

// A scratch directory that the unprivileged user can enter, removed at the end of the test.
class ScratchDirectory {
 public:
  ScratchDirectory() {
    char pattern[] = "/tmp/glenva-e2e-XXXXXX";
    const char* made = mkdtemp(pattern);
    EXPECT_NE(made, nullptr);
    path_ = std::filesystem::canonical(made).string();
    chmod(path_.c_str(), 0755);
  }
  ~ScratchDirectory() { std::filesystem::remove_all(path_); }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

TEST(GlenvaEndToEnd, AnUnreadableFileStopsTheListingWithTheLinesBeforeItKept) {
  ScratchDirectory scratch;
  for (const char* name : {"a_b.pfb", "MIXED.PFB", "typical.pfa"}) {
    std::filesystem::copy_file(kFixtures + "/fonts/" + name, scratch.path() + "/" + name);
  }
  // Opened under the name the search found, so the report names MIXED.PFB.
  ASSERT_EQ(chmod((scratch.path() + "/MIXED.PFB").c_str(), 0), 0);
  program_runner::RunRequest request = glenvaIn(scratch.path(), {"*.*"});
  request.unprivileged = true;
  const program_runner::RunResult result = program_runner::runProgram(request);
  EXPECT_EQ(result.exitStatus, 5);
  EXPECT_EQ(result.stdoutBytes,
            kHeadings +
                "a_b.pfb       Under Score                    001.000 Roman           \r\n"
                "Runtime error 005 at open " + scratch.path() + "/MIXED.PFB.\r\n");
}

}  // namespace
