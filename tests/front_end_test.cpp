#include "fontscan/front_end.h"

#include <gtest/gtest.h>

#include <new>
#include <string>
#include <utility>
#include <vector>

#include "expected_output.h"
#include "test_support.h"

namespace {

using fontscan_test::FakeFileSystem;
using fontscan_test::StringOutput;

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

TEST(ExpandMask, DirectoriesAndTheRootAreSearchedWhole) {
  FakeFileSystem fs;
  fs.cwd = "/srv/fonts";
  fs.directories = {"/srv", "/srv/fonts", "/srv/my.dir"};
  const std::pair<const char*, const char*> cases[] = {
      {"*.pfb", "/srv/fonts/*.pfb"},
      {".", "/srv/fonts/*.*"},
      {"..", "/srv/*.*"},
      {"../..", "/*.*"},
      {"/.", "/*.*"},
      {"/srv/my.dir/", "/srv/my.dir/*.*"},
      {"/srv/no.such/", "/srv/no.such"},  // the trailing '/' goes
      {"/srv/my.dir/X", "/srv/my.dir/X"},
  };
  for (const auto& [mask, expected] : cases) EXPECT_EQ(fontscan::expandMask(fs, mask), expected) << mask;
}

TEST(ExpandMask, UnderWindowsRulesDrivesSharesAndTheirRoots) {
  FakeFileSystem fs;
  fs.paths = &fontscan::windowsPathSyntax();
  fs.cwd = "C:\\Fonts";
  fs.driveDirectories = {{"D:", "D:\\Type1"}};
  fs.directories = {"C:\\FONTS", "C:\\MY.DIR", "D:\\TYPE1", "\\\\SRV\\SHARE\\SUB"};
  const std::pair<const char*, const char*> cases[] = {
      {"*.pfb", "C:\\FONTS\\*.PFB"},  // upper-cased: the search ignores case
      {".", "C:\\FONTS\\*.*"},
      {"..", "C:\\*.*"},              // a drive root: three characters
      {"c:\\.", "C:\\*.*"},
      {"C:", "C:\\FONTS\\*.*"},        // the drive's current directory
      {"d:x.pfb", "D:\\TYPE1\\X.PFB"},
      {"e:x.pfb", "E:\\X.PFB"},          // no current directory known: the drive's root
      {"/my.dir/", "C:\\MY.DIR\\*.*"},  // '/' counts as a backslash
      {"C:\\NO.SUCH\\", "C:\\NO.SUCH"},
      {"\\\\srv\\share\\..\\..", "\\\\SRV\\SHARE\\*.*"},  // a share root
      {"\\\\srv\\share\\sub", "\\\\SRV\\SHARE\\SUB\\*.*"},
      {"\\\\.\\pipe\\x", ""},           // a device path names no file
  };
  for (const auto& [mask, expected] : cases) EXPECT_EQ(fontscan::expandMask(fs, mask), expected) << mask;
}

std::vector<std::string> queued(const fontscan::FoundFileQueue& queue) {
  std::vector<std::string> names;
  for (const fontscan::FoundFile& file : queue.records) names.push_back(file.fullName);
  return names;
}

TEST(BuildQueue, QueuesMatchesInSearchOrderAndAppendsOnRequest) {
  FakeFileSystem fs;
  fs.cwd = "/f";
  fs.files = {{"/f/B.pfb", ""}, {"/f/a.pfb", ""}, {"/f/c.pfa", ""}, {"/g/z.pfb", ""}};
  fontscan::FoundFileQueue queue;
  fontscan::buildQueue(queue, fs, "*.pfb", false);
  EXPECT_EQ(queued(queue), (std::vector<std::string>{"/f/B.pfb", "/f/a.pfb"}));

  fontscan::buildQueue(queue, fs, "nothing.*", true);
  fontscan::buildQueue(queue, fs, "/g/*.pfb", true);
  fontscan::buildQueue(queue, fs, "a.pfb", true);  // the same file again
  EXPECT_EQ(queued(queue),
            (std::vector<std::string>{"/f/B.pfb", "/f/a.pfb", "/g/z.pfb", "/f/a.pfb"}));

  fontscan::buildQueue(queue, fs, "*.pfa", false);
  EXPECT_EQ(queued(queue), (std::vector<std::string>{"/f/c.pfa"}));
  EXPECT_EQ(fontscan::queueFront(queue), "/f/c.pfa");
  fontscan::queuePop(queue);
  EXPECT_EQ(fontscan::queueFront(queue), "");
  fontscan::queuePop(queue);  // popping an empty queue does nothing
  EXPECT_TRUE(queue.records.empty());
}

TEST(BuildQueue, ARelativeMaskInAnUnreadableDirectoryMatchesNothing) {
  FakeFileSystem fs;
  fs.cwd = "";
  fs.files = {{"/a.pfb", ""}, {"/f/b.pfb", ""}};
  fontscan::FoundFileQueue queue;
  fontscan::buildQueue(queue, fs, "/f/*.pfb", false);
  for (const char* mask : {"*.pfb", ".", "f/*.pfb", "../a.pfb"}) {
    fontscan::buildQueue(queue, fs, mask, true);
  }
  EXPECT_EQ(queued(queue), std::vector<std::string>{"/f/b.pfb"});
}

TEST(BuildQueue, StopsQuietlyAtTheMemoryReserve) {
  FakeFileSystem fs;
  fs.files = {{"/f/a.pfb", ""}, {"/f/b.pfb", ""}, {"/f/c.pfb", ""}};
  fs.plentifulMemoryAnswers = 2;
  fs.freeMemory = fontscan::kQueueReserve - 1;
  fontscan::FoundFileQueue queue;
  fontscan::buildQueue(queue, fs, "/f/*.pfb", false);
  // The fake finds c.pfb and b.pfb first; the two found before the reserve are queued in order.
  EXPECT_EQ(queued(queue), (std::vector<std::string>{"/f/b.pfb", "/f/c.pfb"}));

  fs.plentifulMemoryAnswers = 0;
  fs.freeMemory = fontscan::kQueueReserve;  // exactly the reserve is still enough
  fontscan::buildQueue(queue, fs, "/f/c.pfb", true);
  EXPECT_EQ(queue.records.size(), 3u);

  // Memory running out during the search keeps the names found until then, in order.
  fs.files["/f/d.pfb"] = "";
  fs.namesBeforeMemoryRunsOut = 2;  // the fake finds d.pfb and c.pfb first
  fontscan::buildQueue(queue, fs, "/f/*.pfb", false);
  EXPECT_EQ(queued(queue), (std::vector<std::string>{"/f/c.pfb", "/f/d.pfb"}));

  // Running out before anything is queued would read as no match: a heap overflow instead.
  fs.namesBeforeMemoryRunsOut = 0;
  fontscan::buildQueue(queue, fs, "/f/a*.pfb", true);  // the other files stay queued
  EXPECT_EQ(queue.records.size(), 2u);
  fs.namesBeforeMemoryRunsOut = 0;
  EXPECT_THROW(fontscan::buildQueue(queue, fs, "/f/*.pfb", false), std::bad_alloc);
}

const fontscan::ProgramTexts kTexts = {"Test vers 1.0:", "First line", "Second line",
                                       "Usage: TEST mask <mask ...>", "test", "1.0"};

TEST(ParseCommandLine, OptionsBeforeDoubleDashAndMasksEverywhereElse) {
  using fontscan::Request;
  struct Case {
    std::vector<std::string> arguments;
    Request request;
    std::vector<std::string> masks;
  };
  const Case cases[] = {
      {{"a.pfb", "-b", "-"}, Request::Report, {"a.pfb", "-b", "-"}},
      {{"a.pfb", "--help"}, Request::Help, {}},
      {{"--version"}, Request::Version, {}},
      {{"--version", "x", "--help"}, Request::Help, {}},  // --help wins
      {{"--", "--help", "--", "b"}, Request::Report, {"--help", "--", "b"}},
      {{"a", "--", "--version"}, Request::Report, {"a", "--version"}},
      {{"--"}, Request::Report, {}},
      {{"--HELP", "--help=x", "-h", "--versions"}, Request::Report,
       {"--HELP", "--help=x", "-h", "--versions"}},
      {{}, Request::Report, {}},
  };
  for (const Case& c : cases) {
    const fontscan::CommandLine line = fontscan::parseCommandLine(c.arguments);
    EXPECT_EQ(line.request, c.request) << testing::PrintToString(c.arguments);
    EXPECT_EQ(line.masks, c.masks) << testing::PrintToString(c.arguments);
  }
}

// The banner for kTexts' title, as the console receives it.
const std::string kBanner =
    fontscan_test::banner(kTexts.title, fontscan::kNotice, fontscan_test::kCp437);

TEST(RunProgram, UsageScreenOnTheConsoleWithoutMasks) {
  FakeFileSystem fs;
  StringOutput console, out;
  bool ran = false;
  const int status = fontscan::runProgram(kTexts, {}, fs, console, out,
                                          [&](auto&, auto&, const auto&) { ran = true; });
  EXPECT_EQ(status, 1);
  EXPECT_FALSE(ran);
  EXPECT_EQ(out.text, "");
  EXPECT_EQ(console.text, kBanner +
                              "\r\nFirst line\r\nSecond line\r\n\r\nUsage: TEST mask <mask ...>\r\n"
                              "Where: mask = a valid DOS wildcard filemask (e.g. *.PFB)\r\n");
}

TEST(RunProgram, HelpAndVersionOnStandardOutputAfterTheBanner) {
  const std::string usage =
      "First line\r\nSecond line\r\n\r\nUsage: TEST mask <mask ...>\r\n"
      "Where: mask = a valid DOS wildcard filemask (e.g. *.PFB)\r\n";
  struct Case {
    std::vector<std::string> arguments;
    int status;
    std::string console;
    std::string out;
  };
  const Case cases[] = {
      {{"--help"}, 0, kBanner + "\r\n",
       usage + "Options: --help (this text), --version, -- (the arguments after it are masks)\r\n"},
      {{"x.pfb", "--version"}, 0, kBanner + "\r\n",
       "test 1.0 (fontscan " + std::string(fontscan::libraryVersion()) + ")\r\n"},
      {{"--"}, 1, kBanner + "\r\n" + usage, ""},  // no mask left: the usage screen
  };
  for (const Case& c : cases) {
    FakeFileSystem fs;
    StringOutput console, out;
    bool ran = false;
    EXPECT_EQ(fontscan::runProgram(kTexts, c.arguments, fs, console, out,
                                   [&](auto&, auto&, const auto&) { ran = true; }),
              c.status);
    EXPECT_FALSE(ran);
    EXPECT_EQ(console.text, c.console);
    EXPECT_EQ(out.text, c.out);
  }
}

TEST(RunProgram, BodyOnStandardOutputWithMasks) {
  FakeFileSystem fs;
  StringOutput console, out;
  std::vector<std::string> seen;
  const int status = fontscan::runProgram(
      kTexts, {"a", "b"}, fs, console, out,
      [&](auto&, fontscan::Output& body, const std::vector<std::string>& masks) {
        seen = masks;
        body.writeLine("result");
      });
  EXPECT_EQ(status, 0);
  EXPECT_EQ(seen, (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(console.text, kBanner + "\r\n");
  EXPECT_EQ(out.text, "result\r\n");
}

TEST(RunProgram, RunTimeErrorReportAndStatus) {
  FakeFileSystem fs;
  StringOutput console, out;
  const int status = fontscan::runProgram(
      kTexts, {"a"}, fs, console, out, [&](auto&, fontscan::Output& body, const auto&) {
        body.writeLine("before");
        throw fontscan::RuntimeError{fontscan::kFileNotFound, "open /f/a.pfb"};
      });
  EXPECT_EQ(status, 2);
  EXPECT_EQ(out.text, "before\r\nRuntime error 002 at open /f/a.pfb.\r\n");

  StringOutput exhausted;
  EXPECT_EQ(fontscan::runProgram(kTexts, {"a"}, fs, console, exhausted,
                                 [](auto&, auto&, const auto&) { throw std::bad_alloc(); }),
            203);
  EXPECT_EQ(exhausted.text, "Runtime error 203 at allocate memory.\r\n");

  StringOutput full;
  full.failOnFlush = true;
  EXPECT_EQ(fontscan::runProgram(kTexts, {"a"}, fs, console, full,
                                 [](auto&, auto&, const auto&) {}),
            101);
}

}  // namespace
