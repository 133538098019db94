// End-to-end tests of both programs built for Windows (run under Wine in CI): the programs run
// on the fixtures without a console, so that the console channel falls back to standard
// error, and standard output and the exit status are compared byte for byte with the outputs
// worked out by hand for POSIX, in their Windows form: a drive, backslashes and the directory
// in upper case, followed by the name as found. Also that the runner takes a child ending
// without a word for a failed start, not for an answer.
#include <gtest/gtest.h>

#include <filesystem>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "expected_output.h"
#include "fontscan/bounded_text.h"
#include "fontscan/front_end.h"
#include "program_runner.h"
#include "test_files.h"

namespace {

namespace fs = std::filesystem;
using fontscan_test::readFile;
using program_runner::RunRequest;
using program_runner::RunResult;
using program_runner::StdoutTarget;

// A path of the build as Windows names it: with its drive and backslashes.
std::string windowsPath(const std::string& path) {
  return fs::absolute(fs::u8path(path)).make_preferred().u8string();
}

const std::string kTorvisk = windowsPath(TORVISK_PATH);
const std::string kGlenva = windowsPath(GLENVA_PATH);
const std::string kSilentExit = windowsPath(SILENT_EXIT_PATH);
const std::string kFixtures = windowsPath(FIXTURE_DIR);

const std::string kTorviskUsage =
    "Torvisk displays the font information stored at the beginning of most\r\n"
    "Type 1 font outlines.  For more detail, please consult the documentation.\r\n"
    "\r\n"
    "Usage: TORVISK mask <mask ...>\r\n"
    "Where: mask = a valid DOS wildcard filemask (e.g. *.PFB)\r\n";

std::string consoleText(const std::string& title) {
  return fontscan_test::banner(title, fontscan::kNotice, fontscan_test::kCp437) + "\r\n";
}

// An expected torvisk output for POSIX in its Windows form: every "@DIR@/sub/NAME" becomes the
// upper-cased directory, its subdirectories upper-cased too, a backslash and the name.
std::string inWindowsForm(std::string text, const std::string& directory) {
  const std::string placeholder = "@DIR@";
  for (std::size_t at = text.find(placeholder); at != std::string::npos;
       at = text.find(placeholder, at)) {
    const std::size_t end = text.find('\r', at);
    const std::string path = text.substr(at + placeholder.size(), end - at - placeholder.size());
    const std::size_t lastSlash = path.rfind('/');
    std::string windows = fontscan::upperAscii(directory + path.substr(0, lastSlash)) + "\\" +
                          path.substr(lastSlash + 1);
    for (char& byte : windows) {
      if (byte == '/') byte = '\\';
    }
    text.replace(at, end - at, windows);
    at += windows.size();
  }
  return text;
}

RunResult run(const std::string& program, const std::vector<std::string>& arguments,
              const std::string& workingDirectory) {
  RunRequest request;
  request.program = program;
  request.arguments = arguments;
  request.workingDirectory = workingDirectory;
  return program_runner::runProgram(request);
}

struct TorviskCase {
  const char* name;
  std::string workingDirectory;  // below fixtures\torvisk
  std::vector<std::string> masks;  // "@DIR@" stands for fixtures\torvisk
  const char* expected;            // in fixtures/torvisk/expected
};

void PrintTo(const TorviskCase& c, std::ostream* os) { *os << c.name; }

class TorviskOnWindows : public testing::TestWithParam<TorviskCase> {};

TEST_P(TorviskOnWindows, PrintsTheBlocksWithWindowsPaths) {
  const TorviskCase& c = GetParam();
  const std::string directory = kFixtures + "\\torvisk";
  std::vector<std::string> masks;
  for (std::string mask : c.masks) {
    if (mask.compare(0, 5, "@DIR@") == 0) mask.replace(0, 5, directory);
    if (mask.compare(0, 7, "@DRIVE@") == 0) mask.replace(0, 7, directory.substr(0, 2));
    masks.push_back(mask);
  }
  const RunResult result = run(kTorvisk, masks, directory + c.workingDirectory);
  const std::string expected =
      readFile(fs::u8path(FIXTURE_DIR "/torvisk/expected/" + std::string(c.expected)).u8string());
  EXPECT_EQ(result.stdoutBytes, inWindowsForm(expected, directory));
  EXPECT_EQ(result.exitStatus, 0);
  EXPECT_EQ(result.stderrBytes, consoleText("Torvisk vers 1.0:"));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TorviskOnWindows,
    testing::Values(
        TorviskCase{"OneFont", "", {"basic.pfa"}, "basic.out"},
        TorviskCase{"AbsoluteMaskWithDotComponents", "", {"@DIR@\\.\\mixed\\..\\basic.pfa"},
                    "basic.out"},
        TorviskCase{"ForwardSlashesCountAsBackslashes", "", {"mixed/../basic.pfa"}, "basic.out"},
        TorviskCase{"DriveRelativeMask", "\\mixed", {"@DRIVE@..\\basic.pfa"}, "basic.out"},
        TorviskCase{"BinaryFormWithSegmentHeader", "", {"segmented.pfb"}, "segmented.out"},
        TorviskCase{"SignatureWithinTheFirst30Bytes", "", {"sig-*.pfa"}, "signatures.out"},
        TorviskCase{"ShortEmptyAndNonFontFilesAfterAFont", "",
                    {"basic.pfa", "short.pfa", "empty.pfb", "tiny.pfa", "notfont.pfb"},
                    "short-files.out"},
        TorviskCase{"KeyRecognition", "", {"keys.pfa"}, "keys.out"},
        TorviskCase{"ParenthesisedText", "", {"paren.pfa", "noparen.pfa", "unbalanced.pfa"},
                    "paren.out"},
        TorviskCase{"EndOfTheWalk", "", {"noend.pfa", "enddef.pfa", "infolast.pfa"},
                    "walk-end.out"},
        TorviskCase{"WrappingAtColumn70", "", {"wrap.pfa"}, "wrap.out"},
        TorviskCase{"BytesAbove127PassUnchanged", "", {"highbytes.pfa"}, "highbytes.out"},
        TorviskCase{"SeveralMasksOneMatchingNothingOneFileTwice", "",
                    {"basic.pfa", "nothing-here*.pfb", "mixed\\plain", "BASIC.PFA"},
                    "repeated.out"},
        TorviskCase{"DotSearchesTheWorkingDirectory", "\\mixed", {"."}, "mixed-all.out"},
        TorviskCase{"DirectoryWithDotComponent", "", {"mixed\\."}, "mixed-all.out"},
        TorviskCase{"ParentDirectory", "\\mixed\\nested.pfb", {".."}, "mixed-all.out"},
        TorviskCase{"QuotedStarGetsDefaultExtension", "", {"mixed\\*"}, "mixed-pfb.out"},
        TorviskCase{"NameWithoutWildcardsInOtherCase", "", {"mixed\\upper.pfb"}, "upper.out"},
        TorviskCase{"MasksWithoutADotGetTheExtensionAndFindNothing", "",
                    {"mixed", "mixed\\", "no-such-dir\\*.pfb"}, "nothing.out"},
        // Devices are never fonts: nothing is opened, nothing waits for input.
        TorviskCase{"DeviceNamesOpenNothing", "",
                    {"CON", "NUL.PFB", "COM1.pfb", "AUX", "\\\\.\\pipe\\x", "\\\\?\\C:\\x.pfb"},
                    "nothing.out"}),
    [](const testing::TestParamInfo<TorviskCase>& param) { return std::string(param.param.name); });

TEST(WindowsStartUp, UsageHelpVersionAndFailedWrites) {
  const std::string directory = kFixtures + "\\torvisk";
  const RunResult usage = run(kTorvisk, {}, directory);
  EXPECT_EQ(usage.exitStatus, 1);
  EXPECT_EQ(usage.stdoutBytes, "");
  EXPECT_EQ(usage.stderrBytes, consoleText("Torvisk vers 1.0:") + kTorviskUsage);

  const RunResult help = run(kTorvisk, {"--help"}, directory);
  EXPECT_EQ(help.exitStatus, 0);
  EXPECT_EQ(help.stdoutBytes,
            kTorviskUsage +
                "Options: --help (this text), --version, -- (the arguments after it are masks)\r\n");
  const RunResult version = run(kGlenva, {"--version"}, directory);
  EXPECT_EQ(version.exitStatus, 0);
  EXPECT_EQ(version.stdoutBytes, "glenva 1.0 (fontscan 1.0.0)\r\n");

  // A full disk (Wine's view of /dev/full) and no standard output at all.
  for (const StdoutTarget target : {StdoutTarget::DevFull, StdoutTarget::Closed}) {
    for (const std::string& program : {kTorvisk, kGlenva}) {
      RunRequest request;
      request.program = program;
      request.arguments = {"basic.pfa"};
      request.workingDirectory = directory;
      request.stdoutTarget = target;
      const RunResult result = program_runner::runProgram(request);
      EXPECT_EQ(result.exitStatus, 101) << program;
    }
  }
}

TEST(WindowsStartUp, RedirectedOutputKeepsItsLineEnds) {
  // Written to a file, each line ends in exactly one CR LF: no second CR is added.
  const fontscan_test::ScratchDirectory scratch("windows-e2e");
  RunRequest request;
  request.program = kTorvisk;
  request.arguments = {"basic.pfa"};
  request.workingDirectory = kFixtures + "\\torvisk";
  request.stdoutTarget = StdoutTarget::File;
  request.stdoutFile = scratch.path() + "\\out.txt";
  const RunResult result = program_runner::runProgram(request);
  EXPECT_EQ(result.exitStatus, 0);
  EXPECT_EQ(result.stdoutBytes, inWindowsForm(readFile(FIXTURE_DIR "/torvisk/expected/basic.out"),
                                               kFixtures + "\\torvisk"));
  EXPECT_EQ(result.stdoutBytes.find("\r\r"), std::string::npos);
}

TEST(WindowsRunner, AChildEndingWithoutWritingAnythingIsAFailedStart) {
  // 0: Wine's status for a child whose Unix process was killed; 0xC0000135: a DLL not found;
  // 1: the usage screen's status, which without the banner is no usage screen.
  const std::pair<const char*, const char*> cases[] = {
      {"0", "0x00000000"}, {"0xC0000135", "0xC0000135"}, {"1", "0x00000001"}};
  for (const auto& [argument, status] : cases) {
    try {
      run(kSilentExit, {argument}, kFixtures);
      ADD_FAILURE() << argument << ": taken for an answer";
    } catch (const std::runtime_error& error) {
      EXPECT_EQ(std::string(error.what()), "program_runner: cannot start " + kSilentExit +
                                               ": it ended with status " + status +
                                               " before writing anything");
    }
  }
}

TEST(GlenvaOnWindows, SortedTablesOfTheFixtures) {
  struct Case {
    const char* what;
    std::vector<std::string> masks;
    const char* expectedFile;
  };
  const Case cases[] = {
      {"one mask over a whole directory", {"fonts\\*.*"}, "all_fonts.out"},
      {"a mask without a dot gets .pfb", {"fonts/*"}, "pfb_only.out"},
      {"two directories sorted together", {"other\\.", "fonts\\*.pfa"}, "two_dirs.out"},
      {"one file under two masks, other letter case, a default extension",
       {"fonts\\typical.pfa", "FONTS\\TYP*.PFA", "fonts\\MIXED.pfb", "fonts\\a_b"},
       "named_masks.out"},
      {"no match at all: only the headings",
       {"fonts", "nosuch\\*.pfb", "other\\*.xyz", "fonts\\"},
       "no_match.out"},
  };
  const std::string directory = kFixtures + "\\glenva";
  for (const Case& c : cases) {
    const RunResult result = run(kGlenva, c.masks, directory);
    EXPECT_EQ(result.exitStatus, 0) << c.what;
    EXPECT_EQ(result.stdoutBytes, readFile(FIXTURE_DIR "/glenva/" + std::string(c.expectedFile)))
        << c.what;
    EXPECT_EQ(result.stderrBytes, consoleText("Glenva vers 1.0:")) << c.what;
  }
}

}  // namespace
