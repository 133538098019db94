// End-to-end tests of torvisk: the built program runs on fixture files without a controlling
// terminal, and its standard output, its console channel (standard error there) and its exit
// status are compared byte for byte with outputs worked out by hand.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "expected_output.h"
#include "program_runner.h"
#include "test_files.h"

namespace {

namespace fs = std::filesystem;
using fontscan_test::banner;
using fontscan_test::BoxGlyphs;
using fontscan_test::kCp437;
using fontscan_test::kUtf8;
using fontscan_test::readFile;
using fontscan_test::writeFile;
using program_runner::RunRequest;
using program_runner::RunResult;
using program_runner::StdoutTarget;

const std::string kTorvisk = TORVISK_PATH;
const std::string kTitle = "Torvisk vers 1.0:";
constexpr std::size_t kNoticeLength = 43;

const std::string kUsage =
    "Torvisk displays the font information stored at the beginning of most\r\n"
    "Type 1 font outlines.  For more detail, please consult the documentation.\r\n"
    "\r\n"
    "Usage: TORVISK mask <mask ...>\r\n"
    "Where: mask = a valid DOS wildcard filemask (e.g. *.PFB)\r\n";

// The text with every "@DIR@" replaced by directory.
std::string withDirectory(std::string text, const std::string& directory) {
  const std::string placeholder = "@DIR@";
  for (std::size_t at = text.find(placeholder); at != std::string::npos;
       at = text.find(placeholder, at + directory.size())) {
    text.replace(at, placeholder.size(), directory);
  }
  return text;
}

// Directories as the program sees them: the working directory comes from getcwd(), which
// resolves symbolic links, so the expected names must do the same.
std::string fixtureDirectory() { return fs::canonical(FIXTURE_DIR "/torvisk").string(); }
std::string samplesDirectory() { return fs::canonical(SAMPLES_DIR).string(); }

// The expected output file of that name, its "@DIR@" standing for directory.
std::string expectedOutput(const std::string& name, const std::string& directory) {
  return withDirectory(readFile(fs::path(fixtureDirectory()) / "expected" / name), directory);
}

// Checks that the console output is the banner, its empty line and then rest. The notice's
// wording is the program's own, so it is taken from the output and only its form is checked.
void expectConsole(const std::string& console, const BoxGlyphs& glyph, const std::string& rest) {
  const std::size_t at = console.find(kTitle + " ");
  ASSERT_NE(at, std::string::npos) << "no title in the console output: " << console;
  const std::string notice = console.substr(at + kTitle.size() + 1, kNoticeLength);
  ASSERT_EQ(notice.size(), kNoticeLength);
  for (const char c : notice) {
    EXPECT_TRUE(c >= 0x20 && c <= 0x7E) << "notice byte " << int(static_cast<unsigned char>(c));
  }
  EXPECT_EQ(console, banner(kTitle, notice, glyph) + "\r\n" + rest);
}

// Where a case's files are, and so what "@DIR@" stands for.
enum class Base {
  Fixtures,   // tests/fixtures/torvisk
  Samples,    // samples/
  Generated,  // a temporary directory filled by the suite (large or unreadable files)
};

struct EndToEndCase {
  const char* name;
  Base base;
  std::string workingDirectory;  // relative to the base
  std::vector<std::string> masks;
  const char* expected;  // in fixtures/torvisk/expected
  int status = 0;
  bool unprivileged = false;
};

void PrintTo(const EndToEndCase& c, std::ostream* os) { *os << c.name; }

// One comment line appended to text that brings it to exactly size bytes.
std::string padTo(std::string text, std::size_t size) {
  text += '%';
  text.append(size - text.size() - 1, 'x');
  text += '\n';
  return text;
}

// A text font whose information block holds only the weight.
std::string smallFont(const std::string& weight) {
  return "%!FontType1-1.0: " + weight + " 001.000\n/FontInfo 1 dict dup begin\n/Weight (" +
         weight + ") readonly def\nend readonly def\n";
}

class TorviskEndToEnd : public testing::TestWithParam<EndToEndCase> {
 protected:
  // Files around the 16384-byte read limit (too big to commit) and a file the program may
  // not open, in a directory an unprivileged user can reach.
  static void SetUpTestSuite() {
    scratch_ = std::make_unique<fontscan_test::ScratchDirectory>("torvisk-e2e");
    const fs::path dir = generated();

    // "/FontInfo" as the last bytes: inside the data read for 16383 and 16384 bytes, cut
    // to "/FontInf" for 16385.
    const std::string head = "%!FontType1-1.0: Edge-Size 001.000\n";
    for (const std::size_t size : {16383, 16384, 16385}) {
      const std::string font = padTo(head, size - 9) + "/FontInfo";
      ASSERT_EQ(font.size(), size);
      writeFile(dir / ("size" + std::to_string(size) + ".pfa"), font);
    }
    // The data read ends inside "/Weight (Extra Bold)", right after "Extra".
    std::string cut = padTo("%!PS-AdobeFont-1.0: Edge-Cut 001.000\n/FontInfo 2 dict dup begin\n",
                            16384 - 14) + "/Weight (Extra";
    ASSERT_EQ(cut.size(), 16384u);
    cut = padTo(cut + " Bold) readonly def\nend readonly def\n", 20000);
    writeFile(dir / "size20000.pfa", cut);

    writeFile(dir / "a-open.pfa", smallFont("Open"));
    writeFile(dir / "b-locked.pfa", smallFont("Locked"));
    writeFile(dir / "c-after.pfa", smallFont("After"));
    for (const auto& entry : fs::directory_iterator(dir)) {
      fs::permissions(entry.path(), fs::perms(0644));
    }
    fs::permissions(dir / "b-locked.pfa", fs::perms::none);
    reachableTorvisk_ = fontscan_test::copyProgram(kTorvisk, dir);
  }

  static void TearDownTestSuite() { scratch_.reset(); }

  // The temporary directory that the suite fills.
  static const std::string& generated() { return scratch_->path(); }

  // The absolute directory that the base names.
  static std::string baseDirectory(Base base) {
    switch (base) {
      case Base::Fixtures: return fixtureDirectory();
      case Base::Samples: return samplesDirectory();
      case Base::Generated: return generated();
    }
    return {};
  }

  static std::unique_ptr<fontscan_test::ScratchDirectory> scratch_;
  static std::string reachableTorvisk_;  // a copy the unprivileged user can run
};

std::unique_ptr<fontscan_test::ScratchDirectory> TorviskEndToEnd::scratch_;
std::string TorviskEndToEnd::reachableTorvisk_;

TEST_P(TorviskEndToEnd, PrintsTheBlocksAndExitStatus) {
  const EndToEndCase& c = GetParam();
  const std::string base = baseDirectory(c.base);
  RunRequest request;
  request.program = c.unprivileged ? reachableTorvisk_ : kTorvisk;
  for (const std::string& mask : c.masks) request.arguments.push_back(withDirectory(mask, base));
  request.workingDirectory = (fs::path(base) / c.workingDirectory).string();
  request.unprivileged = c.unprivileged;

  const RunResult result = program_runner::runProgram(request);

  EXPECT_EQ(result.stdoutBytes, expectedOutput(c.expected, base));
  EXPECT_EQ(result.exitStatus, c.status);
  expectConsole(result.stderrBytes, kCp437, "");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TorviskEndToEnd,
    testing::Values(
        EndToEndCase{"OneFont", Base::Fixtures, "", {"basic.pfa"}, "basic.out"},
        EndToEndCase{"AbsoluteMaskWithDotsAndDoubleSlashes", Base::Fixtures, "",
                     {"@DIR@/./mixed//../basic.pfa"}, "basic.out"},
        EndToEndCase{"BinaryFormWithSegmentHeader", Base::Fixtures, "", {"segmented.pfb"},
                     "segmented.out"},
        EndToEndCase{"SignatureWithinTheFirst30Bytes", Base::Fixtures, "", {"sig-*.pfa"},
                     "signatures.out"},
        // Each file's data replaces the last one's: the short ones must not see basic.pfa.
        EndToEndCase{"ShortEmptyAndNonFontFilesAfterAFont", Base::Fixtures, "",
                     {"basic.pfa", "short.pfa", "empty.pfb", "tiny.pfa", "notfont.pfb"},
                     "short-files.out"},
        EndToEndCase{"KeyRecognition", Base::Fixtures, "", {"keys.pfa"}, "keys.out"},
        EndToEndCase{"ParenthesisedText", Base::Fixtures, "",
                     {"paren.pfa", "noparen.pfa", "unbalanced.pfa"}, "paren.out"},
        EndToEndCase{"EndOfTheWalk", Base::Fixtures, "",
                     {"noend.pfa", "enddef.pfa", "infolast.pfa"}, "walk-end.out"},
        EndToEndCase{"SecondWordOfTheLine", Base::Fixtures, "", {"italic-run.pfa"},
                     "italic-run.out"},
        EndToEndCase{"WrappingAtColumn70", Base::Fixtures, "", {"wrap.pfa"}, "wrap.out"},
        EndToEndCase{"BytesAbove127PassUnchanged", Base::Fixtures, "", {"highbytes.pfa"},
                     "highbytes.out"},
        EndToEndCase{"SeveralMasksOneMatchingNothingOneFileTwice", Base::Fixtures, "",
                     {"basic.pfa", "nothing-here*.pfb", "mixed/plain", "basic.pfa"},
                     "repeated.out"},
        EndToEndCase{"DotSearchesTheWorkingDirectory", Base::Fixtures, "mixed", {"."},
                     "mixed-all.out"},
        EndToEndCase{"DirectoryWithDotComponent", Base::Fixtures, "", {"mixed/."},
                     "mixed-all.out"},
        EndToEndCase{"ParentDirectory", Base::Fixtures, "mixed/nested.pfb", {".."},
                     "mixed-all.out"},
        EndToEndCase{"QuotedStarGetsDefaultExtension", Base::Fixtures, "", {"mixed/*"},
                     "mixed-pfb.out"},
        EndToEndCase{"UpperCaseExtensionMatchesAnyCase", Base::Fixtures, "", {"mixed/*.PFB"},
                     "mixed-pfb.out"},
        EndToEndCase{"NameWithoutWildcardsIgnoresCase", Base::Fixtures, "", {"mixed/upper.pfb"},
                     "upper.out"},
        EndToEndCase{"MasksThatNameNothing", Base::Fixtures, "",
                     {"mixed/none", "mixed/nested", "no-such-dir/*.pfb", "no-such-dir/"},
                     "nothing.out"},
        // A folder named is searched whole, and wins over the .pfb file of its name beside it.
        EndToEndCase{"AFolderNamedWithOrWithoutItsSeparator", Base::Fixtures, "",
                     {"mixed", "mixed/", "mixed.pfb"}, "mixed-folder.out"},
        EndToEndCase{"Samples", Base::Samples, "", {"."}, "samples.out"},
        EndToEndCase{"FilesAroundTheReadLimit", Base::Generated, "", {"size*.pfa"},
                     "sizes.out"},
        // The "Font File: " line comes before the report; the files after it are not reported.
        EndToEndCase{"UnopenableFileStopsTheRun", Base::Generated, "", {"?-*.pfa"},
                     "unreadable.out", 5, true}),
    [](const testing::TestParamInfo<EndToEndCase>& param) { return std::string(param.param.name); });

TEST(TorviskStartUp, WithoutArgumentsShowsUsageOnTheConsoleAndExits1) {
  RunRequest request;
  request.program = kTorvisk;
  const RunResult result = program_runner::runProgram(request);
  EXPECT_EQ(result.exitStatus, 1);
  EXPECT_EQ(result.stdoutBytes, "");
  expectConsole(result.stderrBytes, kCp437, kUsage);
}

const std::string kHelp =
    "Torvisk displays the font information stored at the beginning of most\r\n"
    "Type 1 font outlines.  For more detail, please consult the documentation.\r\n"
    "\r\n"
    "Usage: torvisk [OPTION]... [--] MASK...\r\n" +
    fontscan_test::helpOptionLines(false) + "See torvisk(1).\r\n";

TEST(TorviskStartUp, OptionsUnknownOptionsAndTheEndOfOptions) {
  struct Case {
    std::vector<std::string> arguments;
    int status;
    std::string output;
    std::string consoleRest;  // after the banner and its empty line
  };
  const std::string unknown = " (a mask that begins with - goes after --)\r\n";
  const std::string jobs = " (a number from 1 to 256)\r\n";
  const Case cases[] = {
      {{"--help"}, 0, kHelp, ""},
      {{"-h"}, 0, kHelp, ""},
      {{"basic.pfa", "--version"}, 0, "torvisk 1.0 (fontscan 1.3.0)\r\n", ""},
      {{"-V"}, 0, "torvisk 1.0 (fontscan 1.3.0)\r\n", ""},
      {{"--version", "--help"}, 0, kHelp, ""},
      // An unknown option: the usage screen, then the line naming it, status 1, whatever
      // else the arguments hold.
      {{"--HELP"}, 1, "", kUsage + "unknown option --HELP" + unknown},
      {{"basic.pfa", "--verison", "-x", "--help"}, 1, "",
       kUsage + "unknown option --verison" + unknown},
      {{"-hV"}, 1, "", kUsage + "unknown option -hV" + unknown},
      // So is a --jobs value that is no number from 1 to 256.
      {{"basic.pfa", "-j", "257", "--help"}, 1, "",
       kUsage + "invalid value for --jobs: 257" + jobs},
      {{"basic.pfa", "--jobs"}, 1, "", kUsage + "invalid value for --jobs: (none)" + jobs},
      {{"-j0", "-x"}, 1, "", kUsage + "invalid value for --jobs: 0" + jobs},
      // After "--" every argument is a mask: --help names the file --help.pfb, which is missing.
      {{"--", "--help"}, 0, "", ""},
      {{"--"}, 1, "", kUsage},
      {{"/?"}, 0, "", ""},  // a path on POSIX, which names nothing here
  };
  for (const Case& c : cases) {
    RunRequest request;
    request.program = kTorvisk;
    request.arguments = c.arguments;
    request.workingDirectory = fixtureDirectory();
    const RunResult result = program_runner::runProgram(request);
    SCOPED_TRACE(testing::PrintToString(c.arguments));
    EXPECT_EQ(result.exitStatus, c.status);
    EXPECT_EQ(result.stdoutBytes, c.output);
    expectConsole(result.stderrBytes, kCp437, c.consoleRest);
  }
}

TEST(TorviskStartUp, AnyNumberOfJobsGivesTheSameReport) {
  RunRequest request;
  request.program = kTorvisk;
  request.arguments = {"*.*"};
  request.workingDirectory = fixtureDirectory();
  const RunResult serial = program_runner::runProgram(request);
  ASSERT_FALSE(serial.stdoutBytes.empty());
  for (const std::vector<std::string>& jobs :
       {std::vector<std::string>{"-j", "1"}, {"--jobs=256"}, {"-j016"}, {"--jobs", "2"}}) {
    request.arguments = jobs;
    request.arguments.push_back("*.*");
    const RunResult result = program_runner::runProgram(request);
    EXPECT_EQ(result.exitStatus, serial.exitStatus) << testing::PrintToString(jobs);
    EXPECT_TRUE(result.stdoutBytes == serial.stdoutBytes) << testing::PrintToString(jobs);
  }
}

// Files made in another order than byte order come in byte order of their names, whatever
// order the folder lists them in: the report of *.* is that of the three names given in byte
// order, and so is the JSON.
TEST(TorviskStartUp, AMasksFilesComeInByteOrderWhateverOrderTheyWereMadeIn) {
  const std::vector<std::vector<std::string>> madeInOrder = {
      {"z.pfa", "a.pfa", "a.pfab"}, {"a.pfab", "z.pfa", "a.pfa"}, {"a.pfa", "a.pfab", "z.pfa"}};
  for (const std::vector<std::string>& made : madeInOrder) {
    const fontscan_test::ScratchDirectory scratch("torvisk-e2e-order");
    for (const std::string& name : made) writeFile(scratch.path() + "/" + name, smallFont(name));
    for (const std::vector<std::string>& form : {std::vector<std::string>{}, {"--json"}}) {
      RunRequest request;
      request.program = kTorvisk;
      request.workingDirectory = scratch.path();
      request.arguments = form;
      request.arguments.insert(request.arguments.end(), {"a.pfa", "a.pfab", "z.pfa"});
      const RunResult inByteOrder = program_runner::runProgram(request);
      request.arguments = form;
      request.arguments.push_back("*.*");
      const RunResult result = program_runner::runProgram(request);
      SCOPED_TRACE(testing::PrintToString(made) + testing::PrintToString(form));
      EXPECT_EQ(result.exitStatus, 0);
      EXPECT_EQ(result.stdoutBytes, inByteOrder.stdoutBytes);
      const std::size_t a = result.stdoutBytes.find("a.pfa");
      const std::size_t ab = result.stdoutBytes.find("a.pfab");
      const std::size_t z = result.stdoutBytes.find("z.pfa");
      EXPECT_TRUE(a < ab && ab < z && z != std::string::npos) << result.stdoutBytes;
    }
  }
}

TEST(TorviskStartUp, RelativeMasksInARemovedWorkingDirectoryMatchNothing) {
  // The shell enters a directory, removes it and starts torvisk there: the relative masks find
  // nothing (not the files of "/" and "/etc"), the absolute one its file.
  const fontscan_test::ScratchDirectory scratch("torvisk-e2e-gone");
  RunRequest request;
  request.program = "/bin/sh";
  request.arguments = {"-c", "mkdir gone && cd gone && rmdir ../gone && exec \"$0\" \"$@\"",
                       kTorvisk, "*.*", "etc/*.*", "..", fixtureDirectory() + "/basic.pfa"};
  request.workingDirectory = scratch.path();
  const RunResult result = program_runner::runProgram(request);
  EXPECT_EQ(result.exitStatus, 0);
  EXPECT_EQ(result.stdoutBytes, expectedOutput("basic.out", fixtureDirectory()));
}

TEST(ProgramRunner, AFailedStartFailsTheTestWithItsReason) {
  // A program that never ran must not be taken for one that printed a wrong report.
  const std::pair<std::string, std::string> cases[] = {
      {"/no/such/torvisk", "execv: No such file or directory"},
      {kTorvisk, "chdir: No such file or directory"},
  };
  for (const auto& [program, reason] : cases) {
    RunRequest request;
    request.program = program;
    request.workingDirectory = program == kTorvisk ? "/no/such/directory" : "";
    try {
      program_runner::runProgram(request);
      ADD_FAILURE() << program << " started";
    } catch (const std::runtime_error& error) {
      EXPECT_NE(std::string(error.what()).find(reason), std::string::npos) << error.what();
    }
  }
}

TEST(TorviskStartUp, FailedWriteToStandardOutputExits101) {
  // A full disk, and standard output closed by the caller.
  for (const StdoutTarget target : {StdoutTarget::DevFull, StdoutTarget::Closed}) {
    RunRequest request;
    request.program = kTorvisk;
    request.arguments = {"basic.pfa", "wrap.pfa"};
    request.workingDirectory = fixtureDirectory();
    request.stdoutTarget = target;
    const RunResult result = program_runner::runProgram(request);
    EXPECT_EQ(result.exitStatus, 101);
    // The report belongs on the failing standard output; the console carries only the banner.
    expectConsole(result.stderrBytes, kCp437, "");
  }
}

// With a terminal, the console is /dev/tty and shows the box characters as UTF-8; standard
// output keeps code page 437 bytes when redirected and is shown as UTF-8 on the terminal too.
TEST(TorviskStartUp, ConsoleReachesTheTerminalWhateverStandardOutputIs) {
  const fontscan_test::ScratchDirectory scratch("torvisk-e2e-stdout");
  const std::string outputFile = scratch.path() + "/stdout";
  struct Case {
    std::vector<std::string> masks;
    StdoutTarget target;
    std::string output;      // what the file receives
    std::string onTerminal;  // what the terminal receives after the banner's empty line
    int status;
  };
  const std::string fixtures = fixtureDirectory();
  const std::vector<Case> cases{
      {{"basic.pfa"}, StdoutTarget::File, expectedOutput("basic.out", fixtures), "", 0},
      {{"highbytes.pfa"}, StdoutTarget::File, expectedOutput("highbytes.out", fixtures), "", 0},
      {{}, StdoutTarget::File, "", kUsage, 1},
      {{"highbytes.pfa"}, StdoutTarget::Terminal, "",
       expectedOutput("highbytes-terminal.out", fixtures), 0},
  };
  for (const Case& c : cases) {
    RunRequest request;
    request.program = kTorvisk;
    request.arguments = c.masks;
    request.workingDirectory = fixtures;
    request.stdoutTarget = c.target;
    request.stdoutFile = outputFile;
    const RunResult result = program_runner::runInTerminal(request);
    SCOPED_TRACE((c.masks.empty() ? "no arguments" : c.masks.front()) +
                 (c.target == StdoutTarget::Terminal ? " to the terminal" : " to a file"));
    EXPECT_EQ(result.exitStatus, c.status);
    EXPECT_EQ(result.stdoutBytes, c.output);
    EXPECT_EQ(result.stderrBytes, "");
    expectConsole(result.terminalBytes, kUtf8, c.onTerminal);
  }
}

}  // namespace
