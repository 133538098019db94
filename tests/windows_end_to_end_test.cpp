// End-to-end tests of both programs built for Windows (run under Wine in CI): the programs run
// on the fixtures without a console, so that the console channel falls back to standard
// error, and standard output and the exit status are compared byte for byte with the outputs
// worked out by hand for POSIX, in their Windows form: a drive, backslashes and the directory
// in upper case, followed by the name as found. Also that the runner takes a child ending
// without a word for a failed start, not for an answer.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>
#include <regex>
#include <stdexcept>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "expected_output.h"
#include "fontscan/bounded_text.h"
#include "fontscan/front_end.h"
#include "fontscan/json_lines.h"
#include "fontscan/unicode_text.h"
#include "program_runner.h"
#include "test_files.h"
#include "test_support.h"

namespace {

namespace fs = std::filesystem;
using fontscan_test::kTorviskUsage;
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
        TorviskCase{"MasksThatNameNothing", "",
                    {"mixed\\none", "mixed\\nested", "no-such-dir\\*.pfb", "no-such-dir\\"},
                    "nothing.out"},
        // A folder named is searched whole, and wins over the .pfb file of its name beside it;
        // a drive names its current directory.
        TorviskCase{"AFolderNamedWithOrWithoutItsSeparator", "",
                    {"mixed", "mixed\\", "mixed.pfb"}, "mixed-folder.out"},
        TorviskCase{"ADriveNamesItsCurrentDirectory", "\\mixed", {"@DRIVE@"}, "mixed-all.out"},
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

  const std::string helpText =
      "Torvisk displays the font information stored at the beginning of most\r\n"
      "Type 1 font outlines.  For more detail, please consult the documentation.\r\n"
      "\r\n"
      "Usage: torvisk [OPTION]... [--] MASK...\r\n" +
      fontscan_test::helpOptionLines(true) + "See torvisk.html.\r\n";
  for (const char* option : {"--help", "/?"}) {
    const RunResult help = run(kTorvisk, {"basic.pfa", option}, directory);
    EXPECT_EQ(help.exitStatus, 0) << option;
    EXPECT_EQ(help.stdoutBytes, helpText) << option;
  }
  // After "--", "/?" is a mask like any other (naming nothing here).
  const RunResult mask = run(kTorvisk, {"--", "/?"}, directory);
  EXPECT_EQ(mask.exitStatus, 0);
  EXPECT_EQ(mask.stdoutBytes, "");
  const RunResult unknown = run(kTorvisk, {"-x", "/?"}, directory);
  EXPECT_EQ(unknown.exitStatus, 1);
  EXPECT_EQ(unknown.stderrBytes, consoleText("Torvisk vers 1.0:") + kTorviskUsage +
                                     "unknown option -x (a mask that begins with - goes after --)\r\n");
  const RunResult version = run(kGlenva, {"--version"}, directory);
  EXPECT_EQ(version.exitStatus, 0);
  EXPECT_EQ(version.stdoutBytes, "glenva 1.0 (fontscan 1.3.0)\r\n");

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

TEST(WindowsStartUp, AnUnknownOptionIsNamedInCodePage437LikeTheBannerBesideIt) {
  // Standard error is redirected here: the banner and the option's letters alike are code page
  // 437 bytes, e-acute 0x82, a character code page 437 lacks '?'.
  const RunResult unknown = run(kTorvisk, {"--caf\xC3\xA9\xE2\x82\xAC"}, kFixtures);
  EXPECT_EQ(unknown.exitStatus, 1);
  EXPECT_EQ(unknown.stdoutBytes, "");
  EXPECT_EQ(unknown.stderrBytes,
            consoleText("Torvisk vers 1.0:") + kTorviskUsage +
                "unknown option --caf\x82? (a mask that begins with - goes after --)\r\n");
}

TEST(WindowsStartUp, ARuntimeErrorNamesTheFileAsItsReportShowsIt) {
  // A file another program holds without sharing cannot be opened: error 5, the path shown
  // with the directory upper-cased and the name as found, as on the Font File line.
  const fontscan_test::ScratchDirectory scratch("windows-locked");
  ASSERT_NE(scratch.path(), fontscan::upperAscii(scratch.path())) << "no letter to upper-case";
  fontscan_test::writeFile(scratch.path() + "\\Locked.pfa", "%!FontType1-1.0: X\n");
  const HANDLE locked = CreateFileW(fs::u8path(scratch.path() + "\\Locked.pfa").c_str(),
                                    GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(locked, INVALID_HANDLE_VALUE);
  const std::string shown = fontscan::upperAscii(scratch.path()) + "\\Locked.pfa";
  const std::string report = "Runtime error 005 at open " + shown + ".\r\n";
  const RunResult torvisk = run(kTorvisk, {"*.pfa"}, scratch.path());
  EXPECT_EQ(torvisk.exitStatus, 5);
  EXPECT_EQ(torvisk.stdoutBytes, "\r\nFont File: " + shown + "\r\n" + report);
  const RunResult glenva = run(kGlenva, {"*.pfa"}, scratch.path());
  EXPECT_EQ(glenva.exitStatus, 5);
  ASSERT_GE(glenva.stdoutBytes.size(), report.size());
  EXPECT_EQ(glenva.stdoutBytes.substr(glenva.stdoutBytes.size() - report.size()), report);
  CloseHandle(locked);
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
       {"fonts\\none", "nosuch\\*.pfb", "other\\*.xyz", "nosuch\\"},
       "no_match.out"},
      {"folders named, with and without a separator, searched whole", {"fonts", "other\\"},
       "folders.out"},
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

TEST(WindowsNames, EveryLettersCaseIgnoredAndNamesInCodePage437WhenRedirected) {
  const fontscan_test::ScratchDirectory scratch("windows-e2e");
  fontscan_test::writeFile(scratch.path() + "\\Schrift-\xc3\xa4.pfb", "not a font");
  fontscan_test::writeFile(scratch.path() + "\\\xce\xa9mega.PFB", "not a font");
  fontscan_test::writeFile(scratch.path() + "\\\xe2\x82\xac.pfb", "not a font");  // the euro sign
  const std::string shown = fontscan::upperAscii(scratch.path());
  const RunResult torvisk =
      run(kTorvisk, {"schrift-\xc3\x84.pfb", "\xcf\x89MEGA.pfb", "?.pfb"}, scratch.path());
  EXPECT_EQ(torvisk.exitStatus, 0);
  const std::string notAFont = "File does not appear to be a font outline file\r\n";
  EXPECT_EQ(torvisk.stdoutBytes, "\r\nFont File: " + shown + "\\Schrift-\x84.pfb\r\n" + notAFont +
                                     "\r\nFont File: " + shown + "\\\xeamega.PFB\r\n" + notAFont +
                                     "\r\nFont File: " + shown + "\\?.pfb\r\n" + notAFont);
  // glenva's names lower-cased by every letter's simple mapping, sorted by their UTF-8 bytes
  // (U+00E4 < U+03C9 < U+20AC), the column counting the code page 437 bytes written.
  const RunResult glenva = run(kGlenva, {"*.pfb"}, scratch.path());
  EXPECT_EQ(glenva.exitStatus, 0);
  EXPECT_EQ(glenva.stdoutBytes,
            fontscan_test::glenvaHeadings(13) +
                "schrift-\x84.pfb  does not appear to be a Type 1 font outline\r\n"
                "?mega.pfb      does not appear to be a Type 1 font outline\r\n"
                "?.pfb          does not appear to be a Type 1 font outline\r\n");
}

TEST(WindowsNames, AFolderIsListedAsTypedWhereItsNameInOtherCaseIsAnotherFolder) {
  // tests/windows/run_windows.sh makes folders "fonts" and "FONTS" side by side on the Linux
  // disk below the build directory, which Wine shows as they are.
  const std::string pair = windowsPath(CASE_PAIR_DIR);
  if (!fs::exists(fs::u8path(pair + "\\fonts\\lower.pfa"))) GTEST_SKIP() << "no " << pair;
  const RunResult result = run(kTorvisk, {pair + "\\fonts\\*.*", pair + "\\FONTS"}, pair);
  EXPECT_EQ(result.exitStatus, 0);
  const std::string shown = fontscan::upperAscii(pair);
  const std::string notAFont = "File does not appear to be a font outline file\r\n";
  EXPECT_EQ(result.stdoutBytes, "\r\nFont File: " + shown + "\\FONTS\\lower.pfa\r\n" + notAFont +
                                    "\r\nFont File: " + shown + "\\FONTS\\upper.pfa\r\n" + notAFont);
}

// ---- Links to folders (-L) ----

// Makes link a link to the folder target (a full path) of the kind asked for: a directory
// symbolic link, or a junction (a mount-point reparse point naming a folder). False where the
// system does not make one; Wine 8 makes neither, and shows a Unix symbolic link as a
// directory reparse point without a tag.
bool makeFolderLink(const std::string& link, const std::string& target, bool junction) {
  const std::wstring linkPath = fs::u8path(link).wstring();
  const std::wstring targetPath = fs::u8path(target).wstring();
  if (!junction) {
    constexpr DWORD kUnprivileged = 0x2;  // SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE
    CreateSymbolicLinkW(linkPath.c_str(), targetPath.c_str(),
                        SYMBOLIC_LINK_FLAG_DIRECTORY | kUnprivileged);
  } else if (CreateDirectoryW(linkPath.c_str(), nullptr)) {
    const HANDLE folder =
        CreateFileW(linkPath.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                    FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (folder != INVALID_HANDLE_VALUE) {
      // The mount-point reparse data: the substitute name \??\TARGET and the print name TARGET.
      const std::wstring substitute = L"\\??\\" + targetPath;
      std::vector<unsigned char> data(16 + (substitute.size() + targetPath.size() + 2) * 2);
      const auto put16 = [&](std::size_t at, std::size_t value) {
        data[at] = static_cast<unsigned char>(value);
        data[at + 1] = static_cast<unsigned char>(value >> 8);
      };
      const DWORD tag = IO_REPARSE_TAG_MOUNT_POINT;
      std::memcpy(data.data(), &tag, sizeof tag);
      put16(4, data.size() - 8);
      put16(8, 0);
      put16(10, substitute.size() * 2);
      put16(12, substitute.size() * 2 + 2);
      put16(14, targetPath.size() * 2);
      std::memcpy(data.data() + 16, substitute.c_str(), substitute.size() * 2);
      std::memcpy(data.data() + 16 + substitute.size() * 2 + 2, targetPath.c_str(),
                  targetPath.size() * 2);
      DWORD returned = 0;
      DeviceIoControl(folder, FSCTL_SET_REPARSE_POINT, data.data(),
                      static_cast<DWORD>(data.size()), nullptr, 0, &returned, nullptr);
      CloseHandle(folder);
    }
  }
  const DWORD attributes = GetFileAttributesW(linkPath.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

// A tree of folder links made by tests/windows/run_windows.sh (Unix symbolic links, as Wine
// shows them) or here, where the system makes them: real\f.pfa, link1 and link2 to real, and
// real\up to the top, a loop. Each with and without -L.
TEST(WindowsWalk, FollowEntersSymbolicLinksAndJunctionsByTheirPathsAndNotesALoop) {
  const fontscan_test::ScratchDirectory scratch("windows-links");
  std::vector<std::pair<std::string, std::string>> trees;  // what made it, its path
  const std::string script = windowsPath(FOLDER_LINKS_DIR);
  if (fs::exists(fs::u8path(script + "\\real\\f.pfa"))) trees.emplace_back("Unix links", script);
  for (const bool junction : {false, true}) {
    const std::string tree = scratch.path() + (junction ? "\\junctions" : "\\links");
    fs::create_directories(fs::u8path(tree + "\\real"));
    fontscan_test::writeFile(tree + "\\real\\f.pfa", "%!FontType1-1.0: Linked 001.000\n");
    if (makeFolderLink(tree + "\\link1", tree + "\\real", junction) &&
        makeFolderLink(tree + "\\link2", tree + "\\real", junction) &&
        makeFolderLink(tree + "\\real\\up", tree, junction)) {
      trees.emplace_back(junction ? "junctions" : "symbolic links", tree);
    }
  }
  if (trees.empty()) GTEST_SKIP() << "no folder links to be had here";
  const std::string font =
      "\r\nFont type: FontType\r\nFile does not contain font information in header.\r\n";
  for (const auto& [what, tree] : trees) {
    SCOPED_TRACE(what);
    const std::string shown = fontscan::upperAscii(tree);
    const RunResult unfollowed = run(kTorvisk, {"-r", tree}, tree);
    EXPECT_EQ(unfollowed.exitStatus, 0);
    // The mask's folder upper-cased, the names below it as found.
    EXPECT_EQ(unfollowed.stdoutBytes, "\r\nFont File: " + shown + "\\real\\f.pfa" + font);
    EXPECT_EQ(unfollowed.stderrBytes, consoleText("Torvisk vers 1.0:"));
    // Followed, on one volume with --one-file-system as without it.
    for (const bool oneVolume : {false, true}) {
      std::vector<std::string> arguments = {"-L", "-r", tree};
      if (oneVolume) arguments.insert(arguments.begin(), "--one-file-system");
      const RunResult followed = run(kTorvisk, arguments, tree);
      EXPECT_EQ(followed.exitStatus, 0);
      std::string expected;
      std::string loops;
      for (const char* folder : {"link1", "link2", "real"}) {
        expected += "\r\nFont File: " + shown + "\\" + folder + "\\f.pfa" + font;
        loops += "cannot search " + shown + "\\" + folder + "\\up\\ (loop)\r\n";
      }
      EXPECT_EQ(followed.stdoutBytes, expected);
      EXPECT_EQ(followed.stderrBytes, consoleText("Torvisk vers 1.0:") + loops);
    }
  }
}

// ---- The folder walk, JSON Lines and roots ----

// A small text font whose information holds only its full name.
std::string namedFont(const std::string& fullName) {
  return "%!PS-AdobeFont-1.0: Walk 001.000\n/FontInfo 1 dict dup begin\n/FullName (" + fullName +
         ") readonly def\nend readonly def\n";
}

// The rest of torvisk's JSON record for a namedFont, after its file's facts.
std::string listedRecord(const std::string& fullName) {
  return R"(,"format":"pfa","signature":"Adobe","FullName":")" + fullName + "\"}\n";
}

// glenva's line for a namedFont after the name column.
std::string namedFontSummary(const std::string& fullName) {
  return "  " + fullName + std::string(30 - fullName.size(), ' ') +
         " ??unk?? ??weight?? 0 false\r\n";
}

// ,"size":N,"modified":"YYYY-MM-DDTHH:MM:SSZ" of the file at path, as a look-up by its path
// gives them.
std::string sizeAndTime(const std::string& path) {
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!GetFileAttributesExW(fs::u8path(path).wstring().c_str(), GetFileExInfoStandard, &data)) {
    throw std::runtime_error("cannot look at " + path);
  }
  SYSTEMTIME utc;
  FileTimeToSystemTime(&data.ftLastWriteTime, &utc);
  char time[32];
  std::snprintf(time, sizeof time, "%04u-%02u-%02uT%02u:%02u:%02uZ", utc.wYear, utc.wMonth,
                utc.wDay, utc.wHour, utc.wMinute, utc.wSecond);
  const std::uint64_t size = (static_cast<std::uint64_t>(data.nFileSizeHigh) << 32) |
                             data.nFileSizeLow;
  return ",\"size\":" + std::to_string(size) + ",\"modified\":\"" + time + "\"";
}

// The records with the value of each "fileId" (checked to be 16 and 32 hex digits) as "ID";
// the values, in order, added to ids.
std::string withIdsTaken(std::string records, std::vector<std::string>& ids) {
  const std::string key = "\"fileId\":\"";
  for (std::size_t at = records.find(key); at != std::string::npos; at = records.find(key, at)) {
    at += key.size();
    const std::size_t end = records.find('"', at);
    const std::string id = records.substr(at, end - at);
    EXPECT_TRUE(std::regex_match(id, std::regex("[0-9A-F]{16}:[0-9A-F]{32}"))) << id;
    ids.push_back(id);
    records.replace(at, end - at, "ID");
  }
  return records;
}

TEST(WindowsFileFacts, SizeTimeAndAnIdentityThatAHardLinkSharesAndACopyDoesNot) {
  const fontscan_test::ScratchDirectory scratch("windows-facts");
  const std::string dir = scratch.path();
  fontscan_test::writeFile(dir + "\\a.pfa", "%!PS-AdobeFont-1.0: Facts 001\n");
  fontscan_test::writeFile(dir + "\\b_copy.pfa", "%!PS-AdobeFont-1.0: Facts 001\n");
  ASSERT_TRUE(CreateHardLinkW(fs::u8path(dir + "\\c_hard.pfa").wstring().c_str(),
                              fs::u8path(dir + "\\a.pfa").wstring().c_str(), nullptr));
  const RunResult json = run(kTorvisk, {"--json", dir + "\\*.pfa"}, dir);
  EXPECT_EQ(json.exitStatus, 0);
  std::vector<std::string> ids;
  const std::string records = withIdsTaken(json.stdoutBytes, ids);
  std::string expected;
  for (const char* name : {"a.pfa", "b_copy.pfa", "c_hard.pfa"}) {
    std::string path = dir + "\\" + name;
    const std::string facts = sizeAndTime(path);
    for (std::size_t at = path.find('\\'); at != std::string::npos; at = path.find('\\', at + 2)) {
      path.insert(at, "\\");
    }
    expected += "{\"type\":\"file\",\"path\":\"" + path + "\"" + facts +
                R"(,"fileId":"ID","format":"pfa","signature":"Adobe","error":"no FontInfo"})" "\n";
  }
  expected += R"({"type":"summary","files":3,"fonts":0,"notFonts":0,"noFontInfo":3,)"
              R"("filesPassedOver":0,"foldersPassedOver":0,"status":0})" "\n";
  EXPECT_EQ(records, expected);
  ASSERT_EQ(ids.size(), 3u);
  EXPECT_NE(ids[1], ids[0]);
  EXPECT_EQ(ids[2], ids[0]);
}

TEST(WindowsFileFacts, CompanionsBesideAFontEveryLettersCaseIgnoredAndRead) {
  using namespace std::string_literals;
  const fontscan_test::ScratchDirectory scratch("windows-companions");
  const std::string dir = scratch.path();
  fontscan_test::writeFile(dir + "\\TIR.PFB", "%!PS-AdobeFont-1.0: Times 001\n/FontName /Times-Roman def\n");
  fontscan_test::writeFile(dir + "\\tir.pfm",
                           fontscan_test::pfm(0x100, 30, 147, 153, "Times\0Times-Bold\0"s));
  fontscan_test::writeFile(dir + "\\Tir.Afm", "FontName Times-Roman\n");
  const RunResult json = run(kTorvisk, {"--json", "--companions", "*.pfb"}, dir);
  EXPECT_EQ(json.exitStatus, 0);
  std::vector<std::string> ids;
  std::string path = dir + "\\TIR.PFB";
  const std::string facts = sizeAndTime(path);
  for (std::size_t at = path.find('\\'); at != std::string::npos; at = path.find('\\', at + 2)) {
    path.insert(at, "\\");
  }
  EXPECT_EQ(withIdsTaken(json.stdoutBytes, ids),
            "{\"type\":\"file\",\"path\":\"" + path + "\"" + facts +
                R"(,"fileId":"ID","format":"pfa","signature":"Adobe","error":"no FontInfo",)"
                R"("FontName":"Times-Roman","companions":["Tir.Afm","tir.pfm"],"windowsName":"Times",)"
                R"("companionNames":[{"file":"tir.pfm","name":"Times-Bold"}]})" "\n"
                R"({"type":"summary","files":1,"fonts":0,"notFonts":0,"noFontInfo":1,)"
                R"("filesPassedOver":0,"foldersPassedOver":0,"status":0})" "\n");
}

TEST(WindowsWalk, EveryFolderBelowTheMasksOneHiddenTooWithBackslashPaths) {
  const fontscan_test::ScratchDirectory scratch("windows-walk");
  const std::string tree = scratch.path() + "\\tree";
  for (const char* folder : {"\\a", "\\Hid", "\\Sub\\inner"}) {
    fs::create_directories(fs::u8path(tree + folder));
  }
  // The files in torvisk's order: the folder's own, then its folders one by one in byte order
  // of their names ("Hid" < "Sub" < "a"), each searched whole.
  const std::vector<std::pair<std::string, std::string>> files = {
      {"a0.pfa", "Top"}, {"Hid\\h.pfa", "Hidden"}, {"Sub\\inner\\deep.pfa", "Deep"},
      {"a\\x.pfa", "Under A"}};
  for (const auto& [below, fullName] : files) {
    fontscan_test::writeFile(tree + "\\" + below, namedFont(fullName));
  }
  const std::wstring hidden = fs::u8path(tree + "\\Hid").wstring();
  ASSERT_TRUE(SetFileAttributesW(hidden.c_str(), FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_DIRECTORY));
  ASSERT_NE(GetFileAttributesW(hidden.c_str()) & FILE_ATTRIBUTE_HIDDEN, 0u);

  // torvisk: the mask's folder upper-cased, the path below it as found.
  std::string report;
  std::string records;
  for (const auto& [below, fullName] : files) {
    report += "\r\nFont File: " + fontscan::upperAscii(tree) + "\\" + below +
              "\r\nFont type: Adobe\r\nFull name: " + fullName + "\r\n\r\n";
    // The path opened, as typed, each backslash escaped.
    std::string path = tree + "\\" + below;
    for (std::size_t at = path.find('\\'); at != std::string::npos; at = path.find('\\', at + 2)) {
      path.insert(at, "\\");
    }
    records += "{\"type\":\"file\",\"path\":\"" + path + "\"" + sizeAndTime(tree + "\\" + below) +
               R"(,"fileId":"ID","format":"pfa","signature":"Adobe","FullName":")" + fullName +
               "\"}\n";
  }
  records += R"({"type":"summary","files":4,"fonts":4,"notFonts":0,"noFontInfo":0,)"
             R"("filesPassedOver":0,"foldersPassedOver":0,"status":0})"
             "\n";
  const RunResult torvisk = run(kTorvisk, {"-r", tree}, scratch.path());
  EXPECT_EQ(torvisk.exitStatus, 0);
  EXPECT_EQ(torvisk.stdoutBytes, report);
  EXPECT_EQ(torvisk.stderrBytes, consoleText("Torvisk vers 1.0:"));
  const RunResult json = run(kTorvisk, {"--json", "-r", "tree"}, scratch.path());
  EXPECT_EQ(json.exitStatus, 0);
  std::vector<std::string> ids;
  EXPECT_EQ(withIdsTaken(json.stdoutBytes, ids), records);
  // Four files of one volume, four ids.
  std::sort(ids.begin(), ids.end());
  EXPECT_EQ(std::unique(ids.begin(), ids.end()) - ids.begin(), 4);

  // glenva: the path below the folder, lower-cased, sorted as though the backslash were '/'
  // ("a\x.pfa" before "a0.pfa").
  const RunResult glenva = run(kGlenva, {"tree", "--recursive"}, scratch.path());
  EXPECT_EQ(glenva.exitStatus, 0);
  EXPECT_EQ(glenva.stdoutBytes, fontscan_test::glenvaHeadings(18) +
                                    "a\\x.pfa           " + namedFontSummary("Under A") +
                                    "a0.pfa            " + namedFontSummary("Top") +
                                    "hid\\h.pfa         " + namedFontSummary("Hidden") +
                                    "sub\\inner\\deep.pfa" + namedFontSummary("Deep"));
}

TEST(WindowsLists, AListInUtf16OrUtf8IsShownAsGivenOpenedByFullPathsAndWhatIsNoFileIsPassedOver) {
  const fontscan_test::ScratchDirectory scratch("windows-lists");
  const std::string base = scratch.path();
  fs::create_directories(fs::u8path(base + "\\tree\\Sub"));
  fontscan_test::writeFile(base + "\\tree\\a.pfa", namedFont("Listed A"));
  fontscan_test::writeFile(base + "\\tree\\Sub\\b.pfa", namedFont("Listed B"));
  // UTF-16LE after its byte-order mark, as PowerShell 5 writes a list.
  std::string utf16 = "\xFF\xFE";
  for (const char byte : std::string("tree\\a.pfa\r\ntree/Sub/../Sub/b.pfa\r\n\\\\.\\pipe\\x\r\n"
                                     "tree\\Sub\r\nmissing.pfa\r\n")) {
    utf16 += byte;
    utf16 += '\0';
  }
  fontscan_test::writeFile(base + "\\utf16.txt", utf16);
  const std::string block = "\r\nFont type: Adobe\r\nFull name: ";
  const RunResult torvisk = run(kTorvisk, {"--files-from", "utf16.txt"}, base);
  EXPECT_EQ(torvisk.exitStatus, 3);  // the first file passed over
  EXPECT_EQ(torvisk.stdoutBytes,
            "\r\nFont File: " + base + "\\tree\\a.pfa" + block + "Listed A\r\n\r\n" +
            "\r\nFont File: " + base + "\\tree\\Sub\\b.pfa" + block + "Listed B\r\n\r\n" +
            "\r\nFont File: \\\\.\\pipe\\x\r\nFile could not be read (error 003)\r\n" +
            "\r\nFont File: " + base + "\\tree\\Sub\r\nFile could not be read (error 005)\r\n" +
            "\r\nFont File: " + base + "\\missing.pfa\r\nFile could not be read (error 002)\r\n");
  EXPECT_EQ(torvisk.stderrBytes, consoleText("Torvisk vers 1.0:"));

  // The records name each path as the list gives it.
  const std::string unread = R"(,"error":"cannot read","code":)";
  const RunResult json = run(kTorvisk, {"--json", "--files-from", "utf16.txt"}, base);
  EXPECT_EQ(json.exitStatus, 3);
  std::vector<std::string> ids;
  const std::string id = R"(,"fileId":"ID")";
  EXPECT_EQ(withIdsTaken(json.stdoutBytes, ids),
            R"({"type":"file","path":"tree\\a.pfa")" + sizeAndTime(base + "\\tree\\a.pfa") + id +
                listedRecord("Listed A") + R"({"type":"file","path":"tree/Sub/../Sub/b.pfa")" +
                sizeAndTime(base + "\\tree\\Sub\\b.pfa") + id + listedRecord("Listed B") +
                R"({"type":"file","path":"\\\\.\\pipe\\x")" + unread + R"(3,"operation":"open"})" "\n" +
                R"({"type":"file","path":"tree\\Sub")" + unread + R"(5,"operation":"open"})" "\n" +
                R"({"type":"file","path":"missing.pfa")" + unread + R"(2,"operation":"open"})" "\n" +
                R"({"type":"summary","files":5,"fonts":2,"notFonts":0,"noFontInfo":0,)"
                R"("filesPassedOver":3,"foldersPassedOver":0,"status":3})" "\n");

  // UTF-8 with its byte-order mark, from standard input; glenva lists each path as given,
  // lower-cased, sorted as though a backslash were '/': a path on the current drive's root, a
  // drive's current directory, separators of both kinds.
  const std::string drive = base.substr(0, 2);     // "Z:"
  const std::string fromRoot = base.substr(2);     // "\\tmp\\windows-lists-..."
  fontscan_test::writeFile(base + "\\utf8.txt", "\xEF\xBB\xBFtree\\Sub\\B.pfa\ntree/a.pfa\n" +
                                                     drive + "tree\\a.pfa\n" + fromRoot +
                                                     "\\TREE\\a.pfa\n");
  RunRequest request;
  request.program = kGlenva;
  request.arguments = {"--files-from", "-"};
  request.workingDirectory = base;
  request.stdinFile = base + "\\utf8.txt";
  const RunResult glenva = program_runner::runProgram(request);
  std::string loweredDrive, loweredRoot;
  fontscan::windowsPathSyntax().sortName(drive, loweredDrive);
  fontscan::windowsPathSyntax().sortName(fromRoot, loweredRoot);
  const std::size_t width = loweredRoot.size() + 11;  // "\\tree\\a.pfa"
  // Each row after the key it sorts by.
  std::vector<std::pair<std::string, std::string>> rows;
  for (const auto& [name, fullName] : {std::pair{loweredRoot + "\\tree\\a.pfa", "Listed A"},
                                       std::pair{std::string("tree/a.pfa"), "Listed A"},
                                       std::pair{std::string("tree\\sub\\b.pfa"), "Listed B"},
                                       std::pair{loweredDrive + "tree\\a.pfa", "Listed A"}}) {
    std::string key = name;
    std::replace(key.begin(), key.end(), '\\', '/');
    rows.emplace_back(key, name + std::string(width - name.size(), ' ') + namedFontSummary(fullName));
  }
  std::sort(rows.begin(), rows.end());
  std::string table = fontscan_test::glenvaHeadings(width);
  for (const auto& [key, row] : rows) table += row;
  EXPECT_EQ(glenva.exitStatus, 0);
  EXPECT_EQ(glenva.stdoutBytes, table);
  // torvisk shows the full path of each, as opened.
  const RunResult torvisk8 = run(kTorvisk, {"--files-from", "utf8.txt"}, base);
  EXPECT_EQ(torvisk8.exitStatus, 0);
  const std::string shown = base + "\\tree\\";
  EXPECT_EQ(torvisk8.stdoutBytes,
            "\r\nFont File: " + shown + "Sub\\B.pfa" + block + "Listed B\r\n\r\n" +
            "\r\nFont File: " + shown + "a.pfa" + block + "Listed A\r\n\r\n" +
            "\r\nFont File: " + shown + "a.pfa" + block + "Listed A\r\n\r\n" +
            "\r\nFont File: " + base + "\\TREE\\a.pfa" + block + "Listed A\r\n\r\n");
}

TEST(WindowsLists, AnEmptyNameIsNoNameAndATrailingSeparatorAsksForAFolder) {
  // The list of the POSIX test, opened, shown, sorted and written alike; torvisk shows each
  // path's full path.
  const fontscan_test::ScratchDirectory scratch("windows-lists");
  const std::string base = scratch.path();
  fs::create_directories(fs::u8path(base + "\\tree\\sub"));
  fs::create_directories(fs::u8path(base + "\\tree\\dir.pfa"));
  fontscan_test::writeFile(base + "\\tree\\qq.pfa", fontscan_test::kListedFont);
  std::string paths;
  for (const fontscan_test::ListedPathCase& entry : fontscan_test::kListedPathCases) {
    paths += entry.path + "\n";
  }
  fontscan_test::writeFile(base + "\\separators.txt", paths);
  const fontscan::CurrentDirectory current = [&base](std::string_view) { return base; };
  const auto full = [&current](const std::string& path) {
    return fontscan::windowsPathSyntax().fullPath(path, current);
  };
  const fontscan_test::ListedPathReports expected = fontscan_test::listedPathReports(
      full, [&full](const std::string& path) { return sizeAndTime(full(path)) + R"(,"fileId":"ID")"; });
  const RunResult torvisk = run(kTorvisk, {"--files-from", "separators.txt"}, base);
  EXPECT_EQ(torvisk.exitStatus, expected.torviskStatus);
  EXPECT_EQ(torvisk.stdoutBytes, expected.torvisk);
  const RunResult glenva = run(kGlenva, {"--files-from", "separators.txt"}, base);
  EXPECT_EQ(glenva.exitStatus, expected.glenvaStatus);
  EXPECT_EQ(glenva.stdoutBytes, expected.glenva);
  const RunResult json = run(kTorvisk, {"--json", "--files-from", "separators.txt"}, base);
  EXPECT_EQ(json.exitStatus, expected.torviskStatus);
  std::vector<std::string> ids;
  EXPECT_EQ(withIdsTaken(json.stdoutBytes, ids), expected.json);
}

TEST(WindowsWalk, ASurveyPassesOverAFileInUseAndAMissingFolder) {
  // A file opened without sharing by another program cannot be opened: access denied (a
  // sharing violation), reported in its place; a mask's folder that does not exist is path
  // not found. The first met, the folder, gives the status.
  const fontscan_test::ScratchDirectory scratch("windows-walk");
  const std::string tree = scratch.path() + "\\tree";
  fs::create_directories(fs::u8path(tree));
  for (const char* name : {"a.pfa", "b.pfa", "c.pfa"}) {
    fontscan_test::writeFile(tree + "\\" + name, namedFont(name));
  }
  const std::wstring locked = fs::u8path(tree + "\\b.pfa").wstring();
  const HANDLE inUse = CreateFileW(locked.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                                   FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(inUse, INVALID_HANDLE_VALUE);
  const std::string shown = fontscan::upperAscii(tree) + "\\";
  const RunResult torvisk = run(kTorvisk, {"-r", "missing\\*.pfa", tree}, scratch.path());
  const RunResult glenva = run(kGlenva, {"-r", tree}, scratch.path());
  const RunResult json = run(kTorvisk, {"--json", "-r", tree + "\\b.pfa"}, scratch.path());
  CloseHandle(inUse);
  EXPECT_EQ(torvisk.exitStatus, 3);
  EXPECT_EQ(torvisk.stdoutBytes,
            "\r\nFont File: " + shown + "a.pfa\r\nFont type: Adobe\r\nFull name: a.pfa\r\n\r\n"
            "\r\nFont File: " + shown + "b.pfa\r\nFile could not be read (error 005)\r\n"
            "\r\nFont File: " + shown + "c.pfa\r\nFont type: Adobe\r\nFull name: c.pfa\r\n\r\n");
  EXPECT_EQ(torvisk.stderrBytes,
            consoleText("Torvisk vers 1.0:") + "cannot search " +
                fontscan::upperAscii(scratch.path()) + "\\MISSING\\ (error 003)\r\n");
  EXPECT_EQ(glenva.exitStatus, 5);
  EXPECT_EQ(glenva.stdoutBytes, fontscan_test::kGlenvaHeadings + "a.pfa       " +
                                    namedFontSummary("a.pfa") +
                                    "b.pfa         could not be read (error 005)\r\n" +
                                    "c.pfa       " + namedFontSummary("c.pfa"));
  // The path opened, as typed, each backslash escaped.
  std::string path = tree + "\\b.pfa";
  for (std::size_t at = path.find('\\'); at != std::string::npos; at = path.find('\\', at + 2)) {
    path.insert(at, "\\");
  }
  EXPECT_EQ(json.exitStatus, 5);
  EXPECT_EQ(json.stdoutBytes,
            "{\"type\":\"file\",\"path\":\"" + path +
                R"(","error":"cannot read","code":5,"operation":"open"})" "\n"
                R"({"type":"summary","files":1,"fonts":0,"notFonts":0,"noFontInfo":0,)"
                R"("filesPassedOver":1,"foldersPassedOver":0,"status":5})" "\n");
}

// The regular files of a folder (hidden ones too) in byte order of name, through the C++
// library rather than the programs' own listing.
std::vector<std::string> regularFiles(const std::string& folder) {
  std::vector<std::string> names;
  for (const fs::directory_entry& entry : fs::directory_iterator(fs::u8path(folder))) {
    if (entry.is_regular_file()) names.push_back(entry.path().filename().u8string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

// The file name column of glenva's table, each name without its padding.
std::vector<std::string> nameColumn(const std::string& table, std::size_t width) {
  std::vector<std::string> names;
  const std::string headings = fontscan_test::glenvaHeadings(width);
  EXPECT_EQ(table.substr(0, headings.size()), headings);
  for (std::size_t at = headings.size(); at < table.size();) {
    const std::size_t end = table.find("\r\n", at);
    if (end == std::string::npos) break;
    std::string name = table.substr(at, std::min(width, end - at));
    name.erase(name.find_last_not_of(' ') + 1);
    names.push_back(name);
    at = end + 2;
  }
  return names;
}

// Checks that glenva's table over a root lists its regular files, lower-cased and sorted.
void expectRootListed(const std::string& root) {
  std::vector<std::string> names;
  std::size_t width = 12;
  for (const std::string& name : regularFiles(root)) {
    std::string listed;
    fontscan::windowsPathSyntax().sortName(name, listed);
    names.push_back(listed);
    width = std::max(width, name.size());
  }
  std::sort(names.begin(), names.end());
  const RunResult glenva = run(kGlenva, {root}, kFixtures);
  EXPECT_EQ(glenva.exitStatus, 0) << root;
  EXPECT_EQ(nameColumn(glenva.stdoutBytes, width), names) << root;
}

TEST(WindowsLists, APathHoldingAnUnpairedSurrogateIsGivenAsItsBytesInJson) {
  // A name no Unicode text can hold reaches the programs from a UTF-16LE list; Wine cannot
  // make such a file, so its record is that of a file that cannot be read, which still names
  // the path. Every record after it, the summary too, reads as JSON.
  const fontscan_test::ScratchDirectory scratch("windows-surrogate");
  const std::string base = scratch.path();
  const std::string lone = base + "\\x\xED\xA0\x80y.pfa";  // U+D800 in its three-byte form
  const std::string missing = base + "\\missing.pfa";
  const std::optional<std::u16string> units =
      fontscan::utf16FromUtf8(lone + "\r\n" + missing + "\r\n");
  ASSERT_TRUE(units.has_value());
  std::string utf16 = "\xFF\xFE";
  for (const char16_t unit : *units) {
    utf16 += static_cast<char>(unit & 0xFF);
    utf16 += static_cast<char>(unit >> 8);
  }
  fontscan_test::writeFile(base + "\\list.txt", utf16);
  std::string missingInJson = missing;
  for (std::size_t at = missingInJson.find('\\'); at != std::string::npos;
       at = missingInJson.find('\\', at + 2)) {
    missingInJson.insert(at, "\\");
  }
  const RunResult json = run(kTorvisk, {"--json", "--files-from", "list.txt"}, base);
  EXPECT_EQ(json.exitStatus, 2);
  EXPECT_EQ(json.stdoutBytes,
            R"({"type":"file","pathBytes":")" + fontscan::base64(lone) +
                R"(","error":"cannot read","code":2,"operation":"open"})" "\n"
                R"({"type":"file","path":")" + missingInJson +
                R"(","error":"cannot read","code":2,"operation":"open"})" "\n"
                R"({"type":"summary","files":2,"fonts":0,"notFonts":0,"noFontInfo":0,)"
                R"("filesPassedOver":2,"foldersPassedOver":0,"status":2})" "\n");
}

TEST(WindowsRoots, AShareRootIsSearchedWhole) {
  // tests/windows/run_windows.sh makes the fixtures the share \\fontscan\fixtures.
  const std::string share = "\\\\fontscan\\fixtures";
  std::error_code error;
  if (!fs::is_directory(fs::u8path(share + "\\"), error)) GTEST_SKIP() << "no share " << share;
  expectRootListed(share);
  expectRootListed(share + "\\");

  // With -r, every file of the share: each folder's own first, then its folders in byte order.
  std::vector<std::string> walk;
  std::vector<std::string> pending = {""};
  while (!pending.empty()) {
    const std::string below = pending.back();
    pending.pop_back();
    for (const std::string& name : regularFiles(share + "\\" + below)) walk.push_back(below + name);
    std::vector<std::string> folders;
    const fs::path here = fs::u8path(share + "\\" + below);
    for (const fs::directory_entry& entry : fs::directory_iterator(here)) {
      if (entry.is_directory()) folders.push_back(entry.path().filename().u8string());
    }
    std::sort(folders.rbegin(), folders.rend());
    for (const std::string& folder : folders) pending.push_back(below + folder + "\\");
  }
  ASSERT_FALSE(walk.empty());
  const RunResult torvisk = run(kTorvisk, {"-r", share}, kFixtures);
  EXPECT_EQ(torvisk.exitStatus, 0);
  std::vector<std::string> shown;
  const std::string label = "\r\nFont File: \\\\FONTSCAN\\FIXTURES\\";
  for (std::size_t at = torvisk.stdoutBytes.find(label); at != std::string::npos;
       at = torvisk.stdoutBytes.find(label, at + 1)) {
    const std::size_t start = at + label.size();
    const std::size_t end = torvisk.stdoutBytes.find('\r', start);
    shown.push_back(torvisk.stdoutBytes.substr(start, end - start));
  }
  EXPECT_EQ(shown, walk);
}

TEST(WindowsRoots, TheFixturesDrivesRootIsSearchedWhole) {
  // Under Wine, Z:\ is the Linux root: the headings and whatever files lie there.
  expectRootListed(kFixtures.substr(0, 3));
}

}  // namespace
