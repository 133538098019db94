// End-to-end tests on hostile input made at test time: special files next to fonts, a
// directory of 100 000 entries, masks and paths as long as the system allows, bytes 0x00 and
// 0xFF in every value, and a /Notice that fills the data read. Both programs must finish
// (the runner kills a hung child), open nothing but regular files, and print exactly the
// bytes expected.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "expected_output.h"
#include "program_runner.h"
#include "test_files.h"

namespace {

using namespace std::string_literals;
using fontscan_test::kGlenvaHeadings;
using fontscan_test::kWidestGlenvaNameColumn;
using fontscan_test::kPlainFont;
using fontscan_test::plainBlock;
using fontscan_test::plainLine;
using fontscan_test::repeated;
using fontscan_test::ScratchDirectory;
using fontscan_test::writeFile;

// Runs torvisk and then glenva on the masks: each must exit with 0 and print exactly its bytes.
void expectBothPrograms(const std::vector<std::string>& masks, const std::string& torviskBytes,
                        const std::string& glenvaBytes) {
  for (const auto& [program, expected] : {std::pair{TORVISK_PATH, &torviskBytes},
                                          std::pair{GLENVA_PATH, &glenvaBytes}}) {
    program_runner::RunRequest request;
    request.program = program;
    request.arguments = masks;
    const program_runner::RunResult result = program_runner::runProgram(request);
    EXPECT_EQ(result.exitStatus, 0) << program;
    EXPECT_EQ(result.stdoutBytes, *expected) << program;
  }
}

std::string spaces(std::size_t count) { return std::string(count, ' '); }

TEST(HostileInput, SpecialFilesNextToFontsAreNeverOpened) {
  // A fifo would block the read for ever, a device would be read as data; only regular
  // files match, links followed, whether a wildcard or the exact name finds them.
  const ScratchDirectory scratch("hostile");
  const std::string dir = scratch.path();
  writeFile(dir + "/a.pfb", kPlainFont);
  ASSERT_EQ(mkfifo((dir + "/b.pfb").c_str(), 0644), 0);
  const int sock = socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(sock, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string socketPath = dir + "/c.pfb";
  ASSERT_LT(socketPath.size(), sizeof(address.sun_path));
  std::copy(socketPath.begin(), socketPath.end(), address.sun_path);
  ASSERT_EQ(bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
  close(sock);
  ASSERT_EQ(symlink("no-such-file.pfb", (dir + "/d.pfb").c_str()), 0);
  ASSERT_EQ(symlink("a.pfb", (dir + "/e.pfb").c_str()), 0);
  ASSERT_EQ(symlink("b.pfb", (dir + "/f.pfb").c_str()), 0);
  ASSERT_EQ(mkdir((dir + "/g.pfb").c_str(), 0755), 0);
  ASSERT_EQ(symlink("/dev/zero", (dir + "/z.pfb").c_str()), 0);

  std::vector<std::string> masks = {dir + "/*.pfb", dir + "/B.PFB"};
  for (const char* name : {"b", "c", "d", "f", "g", "z"}) {
    masks.push_back(dir + "/" + name + ".pfb");
  }

  expectBothPrograms(masks, plainBlock(dir + "/a.pfb") + plainBlock(dir + "/e.pfb"),
                     kGlenvaHeadings + plainLine("a.pfb") + plainLine("e.pfb"));
}

TEST(HostileInput, OneMatchAmong100000Entries) {
  // The exact name in other letter case is not a path of its own, so it is looked for in
  // the whole directory too.
  const ScratchDirectory scratch("hostile");
  const std::string dir = scratch.path();
  for (int i = 0; i < 100000; ++i) {
    const std::string path = dir + "/entry" + std::to_string(i) + ".afm";
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
    ASSERT_GE(fd, 0) << path;
    close(fd);
  }
  writeFile(dir + "/match.pfb", kPlainFont);
  const std::vector<std::string> masks = {dir + "/*.pfb", dir + "/MATCH.PFB"};

  expectBothPrograms(masks, repeated(plainBlock(dir + "/match.pfb"), 2),
                     kGlenvaHeadings + repeated(plainLine("match.pfb"), 2));
}

TEST(HostileInput, PathsAsLongAsTheSystemAllows) {
  // Directories of 255-byte names down to a font whose full path is PATH_MAX - 1 bytes long.
  const ScratchDirectory scratch("hostile");
  std::string dir = scratch.path();
  std::size_t nameLength = 200;
  std::size_t dirBytes = PATH_MAX - 1 - dir.size() - 1 - nameLength;
  while (dirBytes >= 2) {
    std::size_t piece = std::min<std::size_t>(dirBytes, NAME_MAX + 1);
    if (dirBytes - piece == 1) --piece;  // never leave a single byte: "/" needs a name
    dir += "/" + std::string(piece - 1, 'd');
    ASSERT_EQ(mkdir(dir.c_str(), 0755), 0) << dir.size();
    dirBytes -= piece;
  }
  nameLength += dirBytes;
  const std::string name = std::string(nameLength - 4, 'f') + ".pfb";
  const std::string path = dir + "/" + name;
  ASSERT_EQ(path.size(), static_cast<std::size_t>(PATH_MAX - 1));
  writeFile(path, kPlainFont);

  // The same file through a mask near the kernel's limit for one argument, made of "."
  // components that expansion drops, and one through ".." components.
  const std::string dots =
      scratch.path() + repeated("/.", 60000) + path.substr(scratch.path().size());
  const std::string parents = dir + repeated("/d/..", 1000) + "/" + name;
  const std::vector<std::string> masks = {path, dir + "/*.pfb", dots, parents};
  expectBothPrograms(masks, repeated(plainBlock(path), 4),
                     fontscan_test::glenvaHeadings(kWidestGlenvaNameColumn) +
                         repeated(plainLine(name, kWidestGlenvaNameColumn), 4));

  // A component longer than the system allows cannot be listed: path not found, not an empty
  // match.
  const std::string tooLongDirectory = scratch.path() + "/" + std::string(NAME_MAX + 1, 'x') + "/";
  for (const char* program : {TORVISK_PATH, GLENVA_PATH}) {
    program_runner::RunRequest request;
    request.program = program;
    request.arguments = {path, tooLongDirectory + "*.pfb"};
    const program_runner::RunResult result = program_runner::runProgram(request);
    EXPECT_EQ(result.exitStatus, 3) << program;
    EXPECT_EQ(result.stdoutBytes, "Runtime error 003 at search " + tooLongDirectory + ".\r\n")
        << program;
  }

  // A relative mask is joined to a working directory of that depth.
  program_runner::RunRequest request;
  request.program = TORVISK_PATH;
  request.arguments = {"*.pfb"};
  request.workingDirectory = dir;
  const program_runner::RunResult relative = program_runner::runProgram(request);
  EXPECT_EQ(relative.exitStatus, 0);
  EXPECT_EQ(relative.stdoutBytes, plainBlock(path));
}

TEST(HostileInput, ASurveyReadsAFileWhosePathPassesTheSystemsLimit) {
  // A folder within the limit holds a file whose own path passes it (made through the
  // folder's descriptor): opened from its folder's handle, it is read as any other.
  const ScratchDirectory scratch("hostile");
  std::string dir = scratch.path();
  const std::size_t target = PATH_MAX - 230;
  while (target - dir.size() > 201) {
    dir += "/" + std::string(200, 'd');
    ASSERT_EQ(mkdir(dir.c_str(), 0755), 0);
  }
  dir += "/" + std::string(target - dir.size() - 1, 'e');
  ASSERT_EQ(mkdir(dir.c_str(), 0755), 0);
  const std::string longName = std::string(246, 'm') + ".pfb";
  ASSERT_GE(dir.size() + 1 + longName.size(), static_cast<std::size_t>(PATH_MAX));
  const int folder = open(dir.c_str(), O_RDONLY | O_DIRECTORY);
  ASSERT_GE(folder, 0);
  const int file = openat(folder, longName.c_str(), O_WRONLY | O_CREAT, 0644);
  ASSERT_GE(file, 0);
  ASSERT_EQ(write(file, kPlainFont.data(), kPlainFont.size()),
            static_cast<ssize_t>(kPlainFont.size()));
  close(file);
  close(folder);
  writeFile(dir + "/a.pfb", kPlainFont);
  writeFile(dir + "/zz.pfb", kPlainFont);

  const std::string torvisk = plainBlock(dir + "/a.pfb") + plainBlock(dir + "/" + longName) +
                              plainBlock(dir + "/zz.pfb");
  const std::string glenva = fontscan_test::glenvaHeadings(kWidestGlenvaNameColumn) +
                             plainLine("a.pfb", kWidestGlenvaNameColumn) +
                             plainLine(longName, kWidestGlenvaNameColumn) +
                             plainLine("zz.pfb", kWidestGlenvaNameColumn);
  for (const auto& [program, expected] : {std::pair{TORVISK_PATH, &torvisk},
                                          std::pair{GLENVA_PATH, &glenva}}) {
    program_runner::RunRequest request;
    request.program = program;
    request.arguments = {"-r", dir + "/*.pfb"};
    const program_runner::RunResult result = program_runner::runProgram(request);
    EXPECT_EQ(result.exitStatus, 0) << program;
    EXPECT_EQ(result.stdoutBytes, *expected) << program;
  }
}

TEST(HostileInput, ACurrentDirectoryDeeperThanTheSystemsLimitIsPathNotFound) {
  // The current directory is still known, but no path to it can be used: a relative mask
  // reports path not found, where it cannot be listed, instead of matching nothing.
  const ScratchDirectory scratch("hostile");
  std::string dir = scratch.path();
  const std::string component(200, 'd');
  // Made and removed through descriptors: no path reaches the deepest directories.
  std::vector<int> directories{open(dir.c_str(), O_RDONLY | O_DIRECTORY)};
  while (dir.size() <= PATH_MAX) {
    ASSERT_EQ(mkdirat(directories.back(), component.c_str(), 0755), 0);
    directories.push_back(openat(directories.back(), component.c_str(), O_RDONLY | O_DIRECTORY));
    ASSERT_GE(directories.back(), 0);
    dir += "/" + component;
  }
  struct RemovedAtTheEnd {
    std::vector<int>& directories;
    const std::string& component;
    ~RemovedAtTheEnd() {
      for (std::size_t i = directories.size() - 1; i > 0; --i) {
        close(directories[i]);
        unlinkat(directories[i - 1], component.c_str(), AT_REMOVEDIR);
      }
      close(directories.front());
    }
  } removed{directories, component};
  program_runner::RunRequest request;
  request.program = "/bin/sh";
  request.arguments = {"-c", "for d in $(seq " + std::to_string(directories.size() - 1) +
                                 "); do cd -P " + component + " || exit 9; done; exec \"$0\" \"$@\"",
                       TORVISK_PATH, "*.pfb"};
  request.workingDirectory = scratch.path();
  const program_runner::RunResult result = program_runner::runProgram(request);
  EXPECT_EQ(result.exitStatus, 3);
  EXPECT_EQ(result.stdoutBytes, "Runtime error 003 at search " + dir + "/.\r\n");
}

TEST(HostileInput, BytesZeroAndFFInEveryField) {
  const ScratchDirectory scratch("hostile");
  const std::string dir = scratch.path();
  // Hex escapes are split from the text after them: "\xff" "Bold", not "\xffBold".
  writeFile(dir + "/\xff" "hostile.pfb",
            "%!PS-AdobeFont-1.0: \0\xff\n"
            "/FontInfo 9 dict dup begin\n"
            "/version (\0\xff" "1.0) readonly def\n"
            "/Notice (\xff\0 notice) readonly def\n"
            "/FullName (Full\0Name\xff) readonly def\n"
            "/FamilyName (\0\xff) readonly def\n"
            "/Weight (\xff" "Bold\0) readonly def\n"
            "/ItalicAngle \xff-12\0 def\n"
            "/isFixedPitch \0" "false def\n"
            "end readonly def\n"s);
  writeFile(dir + "/ff.pfb", std::string(16385, '\xff'));
  writeFile(dir + "/nul.pfb", std::string(16384, '\0'));
  // A block of NUL bytes without a line end runs to the end of the data: no entries.
  writeFile(dir + "/nulinfo.pfb", "%!FontType1-1.0: Nul\n/FontInfo\n" + std::string(16000, '\0'));
  const std::vector<std::string> masks = {dir + "/*.pfb"};

  const std::string torviskBlocks =
      "\r\nFont File: " + dir + "/ff.pfb\r\n"
      "File does not appear to be a font outline file\r\n"
      "\r\nFont File: " + dir + "/nul.pfb\r\n"
      "File does not appear to be a font outline file\r\n"
      "\r\nFont File: " + dir + "/nulinfo.pfb\r\n"
      "Font type: FontType\r\n"
      "\r\n"
      "\r\nFont File: " + dir + "/\xff" "hostile.pfb\r\n"
      "Font type: Adobe\r\n"
      "Version  : \0\xff" "1.0\r\n"
      "Notice   : \xff\0 notice\r\n"
      "Full name: Full\0Name\xff\r\n"
      "Family   : \0\xff\r\n"
      "Weight   : \xff" "Bold\0\r\n"
      "Italic   : \xff-12\0\r\n"
      "Fixed sp.: \0" "false\r\n"
      "\r\n"s;
  // The italic word is no number, so its bytes are shown; "\0FALSE" is not "FALSE": "Fix".
  const std::string glenvaLines =
      kGlenvaHeadings +
          "ff.pfb        does not appear to be a Type 1 font outline\r\n"
          "nul.pfb       does not appear to be a Type 1 font outline\r\n"
          "nulinfo.pfb   ??unknown name?? ??unk?? ??weight?? 0 false\r\n"
          "\xff" "hostile.pfb  Full\0Name\xff"s + spaces(20) +
          " \0\xff" "1.0   \xff" "Bold\0   \xff-12\0 Fix\r\n"s;
  expectBothPrograms(masks, torviskBlocks, glenvaLines);
}

TEST(HostileInput, NoticeFillingTheDataRead) {
  // Words of 10 bytes: each line breaks at the space that is the value's 60th byte
  // (column 71), and again after every 60 bytes on the continuation lines.
  const std::string word = "abcdefghi ";
  const std::string indent = "\r\n" + spaces(11);
  const ScratchDirectory scratch("hostile");
  const std::string dir = scratch.path();
  writeFile(dir + "/notice.pfb",
            "%!PS-AdobeFont-1.0: Notice 001.000\n/FontInfo 9 dict dup begin\n/Notice (" +
                repeated(word, 1600) +
                ") readonly def\n/FullName (Long Notice) readonly def\nend readonly def\n");
  // A notice still open where the 16384 bytes read end: what was gathered is shown.
  const std::string cutStart =
      "%!PS-AdobeFont-1.0: Cut 001.000\n/FontInfo 9 dict dup begin\n"
      "/FullName (Cut Notice) readonly def\n/Notice (";
  const std::string cutText = repeated(word, 2000);
  writeFile(dir + "/cut.pfb", cutStart + cutText);
  const std::string gathered = cutText.substr(0, 16384 - cutStart.size());

  std::string cutNotice = "Notice   : ";
  std::size_t from = 0;
  for (; from + 60 <= gathered.size(); from += 60) cutNotice += gathered.substr(from, 60) + indent;
  cutNotice += gathered.substr(from) + "\r\n";

  const std::vector<std::string> masks = {dir + "/notice.pfb", dir + "/cut.pfb"};
  const std::string torviskBlocks =
      "\r\nFont File: " + dir + "/notice.pfb\r\n" +
          "Font type: Adobe\r\n"
          "Notice   : " + repeated(repeated(word, 6) + indent, 266) + repeated(word, 4) +
          "\r\n"
          "Full name: Long Notice\r\n"
          "\r\n"
          "\r\nFont File: " + dir + "/cut.pfb\r\n" +
          "Font type: Adobe\r\n"
          "Full name: Cut Notice\r\n" +
          cutNotice + "\r\n";
  const std::string glenvaLines =
      kGlenvaHeadings +
          "cut.pfb       Cut Notice" + spaces(20) + " ??unk?? ??weight?? 0 false\r\n" +
          "notice.pfb    Long Notice" + spaces(19) + " ??unk?? ??weight?? 0 false\r\n";
  expectBothPrograms(masks, torviskBlocks, glenvaLines);
}

TEST(HostileInput, ControlBytesNeverReachATerminalAsControls) {
  // A full name that would set the window title and clear the screen, a notice of other
  // controls, and a file name that would turn the output red.
  const ScratchDirectory scratch("hostile");
  const std::string dir = scratch.path();
  const std::string name = "x\x1b[31mred.pfb";
  const std::string font =
      "%!PS-AdobeFont-1.0: Evil 001.000\n/FontInfo 9 dict dup begin\n"
      "/FullName (Evil\x1b]0;owned\x07 Font\x1b[2J) readonly def\n"
      "/Notice (\x01\x7f\x00\x08\x9b\x0c) readonly def\n"
      "end readonly def\n"s;
  writeFile(dir + "/" + name, font);
  // Each control as its code page 437 glyph, in UTF-8; 0x00 as a space.
  const std::string shownName = "x\u2190[31mred.pfb";
  const std::string shownFullName = "Evil\u2190]0;owned\u2022 Font\u2190[2J";
  const std::string shownNotice = "\u263A\u2302 \u25D8\u00A2\u2640";

  for (const char* program : {TORVISK_PATH, GLENVA_PATH}) {
    SCOPED_TRACE(program);
    program_runner::RunRequest request;
    request.program = program;
    request.arguments = {dir + "/*.pfb"};
    request.stdoutTarget = program_runner::StdoutTarget::Terminal;
    const program_runner::RunResult shown = program_runner::runInTerminal(request);
    EXPECT_EQ(shown.exitStatus, 0);
    const std::string& terminal = shown.terminalBytes;
    for (const char control : "\x01\x07\x08\x0c\x1b\x7f\x9b"s) {
      EXPECT_EQ(terminal.find(control), std::string::npos) << int(control);
    }
    if (program == std::string(TORVISK_PATH)) {
      EXPECT_NE(terminal.find("\r\nFont File: " + dir + "/" + shownName + "\r\n"
                              "Font type: Adobe\r\n"
                              "Full name: " + shownFullName + "\r\n"
                              "Notice   : " + shownNotice + "\r\n\r\n"),
                std::string::npos)
          << terminal;
    } else {
      EXPECT_NE(terminal.find("\r\n" + shownName + "  " + shownFullName), std::string::npos)
          << terminal;
    }
  }

  // Redirected, the same bytes are written as they stand.
  expectBothPrograms({dir + "/*.pfb"},
                     "\r\nFont File: " + dir + "/" + name +
                         "\r\nFont type: Adobe\r\n"
                         "Full name: Evil\x1b]0;owned\x07 Font\x1b[2J\r\n"
                         "Notice   : \x01\x7f\x00\x08\x9b\x0c\r\n\r\n"s,
                     fontscan_test::glenvaHeadings(name.size()) + name +
                         "  Evil\x1b]0;owned\x07 Font\x1b[2J" + spaces(7) +
                         " ??unk?? ??weight?? 0 false\r\n");
}

// The names of the files whose torvisk blocks, or glenva heading and lines, make up report,
// in order; nullopt when the report holds anything else.
// glenva's names are nameWidth long.
std::optional<std::vector<std::string>> reportedNames(bool torvisk, const std::string& report,
                                                      const std::string& dir,
                                                      std::size_t nameWidth) {
  std::vector<std::string> names;
  std::size_t at = 0;
  if (!torvisk) {
    if (report.empty()) return names;
    const std::string headings = fontscan_test::glenvaHeadings(nameWidth);
    if (report.compare(0, headings.size(), headings) != 0) return std::nullopt;
    at = headings.size();
  }
  const std::string blockStart = "\r\nFont File: " + dir + "/";
  while (at < report.size()) {
    const std::size_t nameAt = torvisk ? at + blockStart.size() : at;
    if (torvisk && report.compare(at, blockStart.size(), blockStart) != 0) return std::nullopt;
    const std::size_t nameEnd = report.find(torvisk ? '\r' : ' ', nameAt);
    if (nameEnd == std::string::npos) return std::nullopt;
    names.push_back(report.substr(nameAt, nameEnd - nameAt));
    const std::string expected = torvisk ? plainBlock(dir + "/" + names.back())
                                         : plainLine(names.back());
    if (report.compare(at, expected.size(), expected) != 0) return std::nullopt;
    at += expected.size();
  }
  return names;
}

TEST(HostileInput, MemoryRunningOutUnderAnyAddressSpaceLimit) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "AddressSanitizer reserves more address space than any limit tried here";
#endif
  // With less address space than the files of the mask need, a program reports the files that
  // fit (those the search found first, in order) and exits 0, or reports a heap overflow and
  // exits 203; it is never ended by a signal and never exits 0 with an empty report. A survey
  // (-r) exits 0 only with every file: one cut short would pass for a whole one.
  const ScratchDirectory scratch("hostile");
  const std::string dir = scratch.path();
  // Long names, so that the names gathered take more memory than the run needs besides.
  constexpr int kFiles = 5000;
  constexpr std::size_t kNameLength = 120;
  for (int i = 0; i < kFiles; ++i) {
    char number[16];
    std::snprintf(number, sizeof number, "f%05d", i);
    writeFile(dir + "/" + number + std::string(kNameLength - 10, 'x') + ".pfb", kPlainFont);
  }
  std::vector<std::string> searchOrder;  // the order the directory gives its names in
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    searchOrder.push_back(entry.path().filename().string());
  }
  const std::string heapOverflow = "Runtime error 203 at ";

  // Each program without and with -r.
  const std::pair<bool, bool> runs[] = {{true, false}, {false, false}, {true, true}, {false, true}};
  for (const auto& [torvisk, recursive] : runs) {
    const char* const program = torvisk ? TORVISK_PATH : GLENVA_PATH;
    bool started = false, complete = false, cut = false;
    for (std::size_t limit = 4 << 20; !complete && limit < (256u << 20);
         limit += started ? 32 << 10 : 256 << 10) {
      SCOPED_TRACE(std::string(program) + (recursive ? " -r" : "") + " under " +
                   std::to_string(limit) + " bytes");
      program_runner::RunRequest request;
      request.program = program;
      request.addressSpaceLimit = limit;
      request.arguments = {dir + "/*.pfb"};
      if (recursive) request.arguments.push_back("-r");
      const program_runner::RunResult result = program_runner::runProgram(request);
      // Below some limit the dynamic loader cannot map the C++ run-time library or make the
      // first thread's storage.
      if (result.exitStatus == 127 &&
          (result.stderrBytes.find("error while loading shared libraries") != std::string::npos ||
           result.stderrBytes.find("cannot allocate TLS data structures") != std::string::npos)) {
        ASSERT_FALSE(started) << "started under a lower limit";
        continue;
      }
      started = true;
      std::string report = result.stdoutBytes;
      if (result.exitStatus == 203) {
        const std::size_t last = report.rfind(heapOverflow);
        ASSERT_NE(last, std::string::npos) << report;
        const std::string line = report.substr(last);
        EXPECT_TRUE(line == heapOverflow + "allocate memory.\r\n" ||
                    line == heapOverflow + "new list entry.\r\n")
            << line;
        report.resize(last);
      } else {
        ASSERT_EQ(result.exitStatus, 0) << result.stderrBytes;
      }
      const std::optional<std::vector<std::string>> names = reportedNames(torvisk, report, dir, kNameLength);
      ASSERT_TRUE(names.has_value()) << report;
      if (result.exitStatus == 203) {
        EXPECT_TRUE(std::is_sorted(names->begin(), names->end()));
        continue;
      }
      // Exit 0: the first files the search found, at least one, in ascending order; with -r
      // all of them.
      ASSERT_FALSE(names->empty());
      if (recursive) {
        ASSERT_EQ(names->size(), searchOrder.size());
      }
      const auto fitCount = static_cast<std::ptrdiff_t>(std::min(names->size(), searchOrder.size()));
      std::vector<std::string> fit(searchOrder.begin(), searchOrder.begin() + fitCount);
      std::sort(fit.begin(), fit.end());
      EXPECT_EQ(*names, fit);
      complete = names->size() == searchOrder.size();
      cut = cut || !complete;
    }
    EXPECT_TRUE(complete) << program << " never reported every file";
    // glenva needs more memory to list a file than to queue it, so where the search ran short
    // its list does too: a heap overflow. torvisk reports what was queued.
    if (torvisk && !recursive) {
      EXPECT_TRUE(cut) << "no limit cut torvisk's report short: the sweep shows nothing";
    }
  }
}

}  // namespace
