// End-to-end tests of --files-from and --null: both programs run on lists of paths, written by
// hand and made by find -print0 over a tree, with names that a mask could not name as
// themselves; what cannot be read is reported in its place. Standard output, the console and
// the exit status are compared byte for byte with what is worked out here.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "expected_output.h"
#include "file_facts.h"
#include "fontscan/front_end.h"
#include "program_runner.h"
#include "test_files.h"

namespace {

namespace fs = std::filesystem;
using fontscan_test::ScratchDirectory;
using fontscan_test::writeFile;
using program_runner::RunRequest;
using program_runner::RunResult;

const std::string kZero(1, '\0');

// The banner and its empty line, as the console writes them when it is not a terminal.
std::string consoleStart(bool glenva) {
  return fontscan_test::banner(glenva ? "Glenva vers 1.0:" : "Torvisk vers 1.0:",
                               fontscan::kNotice, fontscan_test::kCp437) +
         "\r\n";
}

// The console's start with --json, no terminal: the banner and its empty line in UTF-8 with LF.
std::string jsonConsoleStart(bool glenva) {
  std::string text = fontscan_test::banner(glenva ? "Glenva vers 1.0:" : "Torvisk vers 1.0:",
                                           fontscan::kNotice, fontscan_test::kUtf8) +
                     "\r\n";
  text.erase(std::remove(text.begin(), text.end(), '\r'), text.end());
  return text;
}

// The summary record that ends a JSON run.
std::string summaryRecord(int files, int fonts, int notFonts, int passedOver, int status) {
  return R"({"type":"summary","files":)" + std::to_string(files) + R"(,"fonts":)" +
         std::to_string(fonts) + R"(,"notFonts":)" + std::to_string(notFonts) +
         R"(,"noFontInfo":0,"filesPassedOver":)" + std::to_string(passedOver) +
         R"(,"foldersPassedOver":0,"status":)" + std::to_string(status) + "}\n";
}

// A text font whose /FontInfo holds only its full name.
std::string fontNamed(const std::string& fullName) {
  return "%!PS-AdobeFont-1.0: X 001.000\n/FontInfo 2 dict dup begin\n/FullName (" + fullName +
         ") readonly def\nend readonly def\n";
}

// One file of the tree: its path from the scratch directory, and what each program shows for it.
struct ListedFile {
  std::string path;
  std::string report;   // torvisk's lines after "Font File: PATH"
  std::string summary;  // glenva's line after the name column
  std::string record;   // the JSON record after its path member
};

std::string fontReport(const std::string& fullName) {
  return "Font type: Adobe\r\nFull name: " + fullName + "\r\n\r\n";
}

std::string fontSummary(const std::string& fullName) {
  return "  " + fullName + std::string(30 - fullName.size(), ' ') + " ??unk?? ??weight?? 0 false\r\n";
}

std::string fontRecord(const std::string& fullName) {
  return R"(,"format":"pfa","signature":"Adobe","FullName":")" + fullName + "\"}";
}

const std::string kNotAFont = "File does not appear to be a font outline file\r\n";
const std::string kNotAType1 = "  does not appear to be a Type 1 font outline\r\n";
const std::string kNotAFontRecord = R"(,"error":"not a font"})";

// Names a mask could not name as themselves: wildcards, a line feed, a space, bytes that are
// no UTF-8; and beside them the files the wildcards would match.
const std::vector<ListedFile> kTreeFiles = {
    {"tree/star*.pfa", fontReport("Star"), fontSummary("Star"), fontRecord("Star")},
    {"tree/starX.pfa", fontReport("Star X"), fontSummary("Star X"), fontRecord("Star X")},
    {"tree/q?.pfa", kNotAFont, kNotAType1, kNotAFontRecord},
    {"tree/qq.pfa", fontReport("Q Q"), fontSummary("Q Q"), fontRecord("Q Q")},
    {"tree/A space.PFA", fontReport("Spaced"), fontSummary("Spaced"), fontRecord("Spaced")},
    {"tree/sub/new\nline.pfa", fontReport("New Line"), fontSummary("New Line"),
     fontRecord("New Line")},
    {"tree/sub/\xFF\xFE.pfa", kNotAFont, kNotAType1, kNotAFontRecord},
};

// What a file holds: a font named in its report, or no font.
std::string contentsOf(const ListedFile& file) {
  const std::string prefix = "Font type: Adobe\r\nFull name: ";
  if (file.report.compare(0, prefix.size(), prefix) != 0) return "This is no font.\n";
  return fontNamed(file.report.substr(prefix.size(), file.report.find('\r', prefix.size()) - prefix.size()));
}

class ListedFiles : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    scratch_ = std::make_unique<ScratchDirectory>("listed-e2e");
    const fs::path base = scratch_->path();
    fs::create_directories(base / "tree/sub");
    fs::create_directories(base / "tree/dir.pfa");
    for (const ListedFile& file : kTreeFiles) writeFile((base / file.path).string(), contentsOf(file));
    ASSERT_EQ(mkfifo((base / "fifo.pfa").c_str(), 0644), 0);
  }

  static void TearDownTestSuite() { scratch_.reset(); }

  static std::string base() { return scratch_->path(); }

  // Writes a list into the scratch directory and returns its path.
  static std::string list(const std::string& name, const std::string& contents) {
    const std::string path = base() + "/" + name;
    writeFile(path, contents);
    return path;
  }

  // Runs a program in the scratch directory; standard input reads stdinFile when given.
  static RunResult run(bool glenva, const std::vector<std::string>& arguments,
                       const std::string& stdinFile = "") {
    RunRequest request;
    request.program = glenva ? GLENVA_PATH : TORVISK_PATH;
    request.arguments = arguments;
    request.workingDirectory = base();
    request.stdinFile = stdinFile;
    return program_runner::runProgram(request);
  }

  static const ListedFile& file(const std::string& path) {
    const auto found = std::find_if(kTreeFiles.begin(), kTreeFiles.end(),
                                    [&](const ListedFile& f) { return f.path == path; });
    if (found == kTreeFiles.end()) throw std::invalid_argument("no such file: " + path);
    return *found;
  }

  // torvisk's blocks for these paths, in this order, each shown after the current directory.
  static std::string torviskReport(const std::vector<std::string>& paths) {
    std::string text;
    for (const std::string& path : paths) {
      text += "\r\nFont File: " + base() + "/" + path + "\r\n" + file(path).report;
    }
    return text;
  }

  // glenva's table of these files, listed under the path as given (or the name namedAs gives
  // a mask's file), lower-cased and sorted.
  static std::string glenvaTable(const std::vector<std::string>& paths,
                                 const std::map<std::string, std::string>& namedAs = {}) {
    const auto lowered = [](std::string text) {
      for (char& byte : text) {
        if (byte >= 'A' && byte <= 'Z') byte = static_cast<char>(byte - 'A' + 'a');
      }
      return text;
    };
    std::vector<std::pair<std::string, std::string>> rows;  // listed name, path
    std::size_t width = 12;
    for (const std::string& path : paths) {
      const auto named = namedAs.find(path);
      rows.emplace_back(lowered(named == namedAs.end() ? path : named->second), path);
      width = std::max(width, rows.back().first.size());
    }
    std::sort(rows.begin(), rows.end());
    std::string text = fontscan_test::glenvaHeadings(width);
    for (const auto& [name, path] : rows) {
      text += name + std::string(width - name.size(), ' ') + file(path).summary;
    }
    return text;
  }

  static std::unique_ptr<ScratchDirectory> scratch_;
};

std::unique_ptr<ScratchDirectory> ListedFiles::scratch_;

TEST_F(ListedFiles, EachPathIsTheFileItNamesWrittenAsItStands) {
  // Wildcards are characters, no extension is added, and -r searches no folder for them.
  const std::string lines =
      list("lines.txt", "tree/star*.pfa\r\ntree/q?.pfa\n\ntree/A space.PFA\n");
  const std::string nulls =
      list("nulls.txt", "tree/sub/new\nline.pfa" + kZero + "tree/sub/\xFF\xFE.pfa" + kZero +
                            kZero + "tree/star*.pfa");
  const std::vector<std::string> fromLines = {"tree/star*.pfa", "tree/q?.pfa", "tree/A space.PFA"};
  const std::vector<std::string> fromNulls = {"tree/sub/new\nline.pfa", "tree/sub/\xFF\xFE.pfa",
                                              "tree/star*.pfa"};
  struct Case {
    bool glenva;
    std::vector<std::string> arguments;
    std::string stdinFile;
    std::string output;
  };
  const Case cases[] = {
      {false, {"--files-from", lines}, "", torviskReport(fromLines)},
      {true, {"-r", "--files-from=" + lines}, "", glenvaTable(fromLines)},
      {false, {"--files-from", "-", "-0"}, nulls, torviskReport(fromNulls)},
      {true, {"--null", "--files-from", nulls}, "", glenvaTable(fromNulls)},
      // The masks' files first, then the list's; glenva sorts them all by name.
      {false, {"tree/qq.pfa", "--files-from", lines}, "",
       torviskReport({"tree/qq.pfa", "tree/star*.pfa", "tree/q?.pfa", "tree/A space.PFA"})},
      {true, {"tree/qq.pfa", "--files-from", lines}, "",
       glenvaTable({"tree/qq.pfa", "tree/star*.pfa", "tree/q?.pfa", "tree/A space.PFA"},
                   {{"tree/qq.pfa", "qq.pfa"}})},
      // An empty list and no mask: a run that reports nothing, no usage screen.
      {false, {"--files-from", "-"}, "", ""},
      {true, {"--files-from", "-"}, "", fontscan_test::glenvaHeadings(12)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.arguments));
    const RunResult result = run(c.glenva, c.arguments, c.stdinFile);
    EXPECT_EQ(result.exitStatus, 0);
    EXPECT_EQ(result.stdoutBytes, c.output);
    EXPECT_EQ(result.stderrBytes, consoleStart(c.glenva));
  }

  // JSON Lines: each record's path as the list gives it; one that is no UTF-8 as its bytes.
  const RunResult json = run(false, {"--json", "-0", "--files-from", nulls});
  EXPECT_EQ(json.exitStatus, 0);
  const auto facts = [this](const std::string& path) {
    return fontscan_test::fileFactsMembers(base() + "/" + path);
  };
  EXPECT_EQ(json.stdoutBytes,
            R"({"type":"file","path":"tree/sub/new\nline.pfa")" + facts("tree/sub/new\nline.pfa") +
                fontRecord("New Line") + "\n" R"({"type":"file","pathBytes":"dHJlZS9zdWIv//4ucGZh")" +
                facts("tree/sub/\xFF\xFE.pfa") + kNotAFontRecord + "\n" +
                R"({"type":"file","path":"tree/star*.pfa")" + facts("tree/star*.pfa") +
                fontRecord("Star") + "\n" + summaryRecord(3, 2, 1, 0, 0));
  EXPECT_EQ(json.stderrBytes, jsonConsoleStart(false));
}

TEST_F(ListedFiles, TheListOfFindPrint0IsReportedWhole) {
  // find's own order, whatever the file system keeps.
  const std::string found = base() + "/found";
  RunRequest find;
  find.program = "/usr/bin/find";
  find.arguments = {"tree", "-type", "f", "-print0"};
  find.workingDirectory = base();
  find.stdoutTarget = program_runner::StdoutTarget::File;
  find.stdoutFile = found;
  const RunResult listed = program_runner::runProgram(find);
  ASSERT_EQ(listed.exitStatus, 0) << listed.stderrBytes;
  std::vector<std::string> paths;
  for (std::size_t at = 0; at < listed.stdoutBytes.size();) {
    const std::size_t end = listed.stdoutBytes.find('\0', at);
    paths.push_back(listed.stdoutBytes.substr(at, end - at));
    at = end + 1;
  }
  ASSERT_EQ(paths.size(), kTreeFiles.size());

  const RunResult torvisk = run(false, {"--files-from", "-", "-0"}, found);
  EXPECT_EQ(torvisk.exitStatus, 0);
  EXPECT_EQ(torvisk.stdoutBytes, torviskReport(paths));
  EXPECT_EQ(torvisk.stderrBytes, consoleStart(false));
  const RunResult glenva = run(true, {"-0", "--files-from", "-"}, found);
  EXPECT_EQ(glenva.exitStatus, 0);
  EXPECT_EQ(glenva.stdoutBytes, glenvaTable(paths));
  EXPECT_EQ(glenva.stderrBytes, consoleStart(true));
}

TEST_F(ListedFiles, WhatCannotBeReadIsReportedInItsPlaceAndPassedOver) {
  // A folder (with -r too), a fifo that no one writes to, a device, a missing file, and a line
  // holding a zero byte, which names no file and is never cut short to the one before it.
  const std::string unreadable =
      list("unreadable.txt", "tree/qq.pfa\ntree/dir.pfa\nfifo.pfa\n/dev/null\nmissing.pfa\n"
                             "tree/qq.pfa" + kZero + "x\ntree/A space.PFA\n");
  const std::string cwd = base() + "/";
  const std::string torviskText =
      "\r\nFont File: " + cwd + "tree/qq.pfa\r\n" + fontReport("Q Q") +
      "\r\nFont File: " + cwd + "tree/dir.pfa\r\nFile could not be read (error 005)\r\n" +
      "\r\nFont File: " + cwd + "fifo.pfa\r\nFile could not be read (error 005)\r\n" +
      "\r\nFont File: /dev/null\r\nFile could not be read (error 005)\r\n" +
      "\r\nFont File: " + cwd + "missing.pfa\r\nFile could not be read (error 002)\r\n" +
      "\r\nFont File: " + cwd + "tree/qq.pfa" + kZero + "x\r\nFile could not be read (error 003)\r\n" +
      "\r\nFont File: " + cwd + "tree/A space.PFA\r\n" + fontReport("Spaced");
  // Sorted by the path as given, lower-cased: '/' before the letters, a path before its longer
  // forms; the column as wide as the longest, 16 bytes.
  const auto row = [](const std::string& name, const std::string& rest) {
    return name + std::string(16 - name.size(), ' ') + rest;
  };
  const std::string glenvaText =
      fontscan_test::glenvaHeadings(16) +
      row("/dev/null", "  could not be read (error 005)\r\n") +
      row("fifo.pfa", "  could not be read (error 005)\r\n") +
      row("missing.pfa", "  could not be read (error 002)\r\n") +
      row("tree/a space.pfa", fontSummary("Spaced")) +
      row("tree/dir.pfa", "  could not be read (error 005)\r\n") +
      row("tree/qq.pfa", fontSummary("Q Q")) +
      row("tree/qq.pfa" + kZero + "x", "  could not be read (error 003)\r\n");
  const std::string unread = R"(,"error":"cannot read","code":)";
  const std::string jsonText =
      R"({"type":"file","path":"tree/qq.pfa")" + fontscan_test::fileFactsMembers(cwd + "tree/qq.pfa") +
      fontRecord("Q Q") + "\n" +
      R"({"type":"file","path":"tree/dir.pfa")" + unread + R"(5,"operation":"open"})" "\n" +
      R"({"type":"file","path":"fifo.pfa")" + unread + R"(5,"operation":"open"})" "\n" +
      R"({"type":"file","path":"/dev/null")" + unread + R"(5,"operation":"open"})" "\n" +
      R"({"type":"file","path":"missing.pfa")" + unread + R"(2,"operation":"open"})" "\n" +
      R"({"type":"file","path":"tree/qq.pfa\u0000x")" + unread + R"(3,"operation":"open"})" "\n" +
      R"({"type":"file","path":"tree/A space.PFA")" +
      fontscan_test::fileFactsMembers(cwd + "tree/A space.PFA") + fontRecord("Spaced") + "\n" +
      summaryRecord(7, 2, 0, 5, 5);
  struct Case {
    bool glenva;
    std::vector<std::string> arguments;
    std::string output;
  };
  const Case cases[] = {
      {false, {"--files-from", unreadable}, torviskText},
      {false, {"-r", "--files-from", unreadable}, torviskText},
      {true, {"--files-from", unreadable}, glenvaText},
      {false, {"--json", "--files-from", unreadable}, jsonText},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.arguments));
    const RunResult result = run(c.glenva, c.arguments);
    EXPECT_EQ(result.exitStatus, 5);  // the first file passed over
    EXPECT_EQ(result.stdoutBytes, c.output);
    const bool json = c.arguments.front() == "--json";
    // No note on the console.
    EXPECT_EQ(result.stderrBytes, json ? jsonConsoleStart(c.glenva) : consoleStart(c.glenva));
  }
}

TEST_F(ListedFiles, AnEmptyNameIsNoNameAndATrailingSeparatorAsksForAFolder) {
  // Each path opened as the system opens it, and shown, sorted and written as given; the tree's
  // qq.pfa is the font Q Q.
  std::string paths;
  for (const fontscan_test::ListedPathCase& entry : fontscan_test::kListedPathCases) {
    paths += entry.path + "\n";
  }
  const std::string listed = list("separators.txt", paths);
  const fontscan_test::ListedPathReports expected =
      fontscan_test::listedPathReports(
          [](const std::string& path) { return path.front() == '/' ? path : base() + "/" + path; },
          [](const std::string& path) { return fontscan_test::fileFactsMembers(base() + "/" + path); });
  const RunResult torvisk = run(false, {"--files-from", listed});
  EXPECT_EQ(torvisk.exitStatus, expected.torviskStatus);
  EXPECT_EQ(torvisk.stdoutBytes, expected.torvisk);
  const RunResult glenva = run(true, {"--files-from", listed});
  EXPECT_EQ(glenva.exitStatus, expected.glenvaStatus);
  EXPECT_EQ(glenva.stdoutBytes, expected.glenva);
  const RunResult json = run(false, {"--json", "--files-from", listed});
  EXPECT_EQ(json.exitStatus, expected.torviskStatus);
  EXPECT_EQ(json.stdoutBytes, expected.json);
}

TEST_F(ListedFiles, AListThatCannotBeReadAndOptionsMisusedStopTheRun) {
  struct Case {
    bool glenva;
    std::vector<std::string> arguments;
    int status;
    std::string output;
    std::string consoleRest;  // after the banner
  };
  const std::string usage =
      "Torvisk displays the font information stored at the beginning of most\r\n"
      "Type 1 font outlines.  For more detail, please consult the documentation.\r\n\r\n"
      "Usage: TORVISK mask <mask ...>\r\n"
      "Where: mask = a valid DOS wildcard filemask (e.g. *.PFB)\r\n";
  const Case cases[] = {
      {false, {"--files-from", "no-list.txt"}, 2, "Runtime error 002 at read no-list.txt.\r\n", ""},
      {true, {"tree/qq.pfa", "--files-from=tree"}, 5, "Runtime error 005 at read tree.\r\n", ""},
      {false, {"--json", "--files-from", "no-list.txt"}, 2,
       R"({"type":"runtimeError","code":2,"operation":"read","path":"no-list.txt"})" "\n", ""},
      {false, {"-0", "tree/qq.pfa"}, 1, "", usage + "--null needs --files-from\r\n"},
      {false, {"--files-from", "a", "--help", "--files-from", "b"}, 1, "",
       usage + "--files-from given twice\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.arguments));
    const RunResult result = run(c.glenva, c.arguments);
    EXPECT_EQ(result.exitStatus, c.status);
    EXPECT_EQ(result.stdoutBytes, c.output);
    const bool json = c.arguments.front() == "--json";
    EXPECT_EQ(result.stderrBytes,
              (json ? jsonConsoleStart(c.glenva) : consoleStart(c.glenva)) + c.consoleRest);
  }
}

}  // namespace

namespace {

// Reads from fd into text until text holds wanted, or until the end of the pipe when wanted is
// empty, for up to 20 seconds; true when it got there.
bool readUntil(int fd, std::string& text, const std::string& wanted) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (wanted.empty() || text.find(wanted) == std::string::npos) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        until - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    struct pollfd readable{fd, POLLIN, 0};
    if (poll(&readable, 1, static_cast<int>(left.count())) <= 0) continue;
    char buffer[4096];
    const ssize_t got = read(fd, buffer, sizeof buffer);
    if (got == 0) return wanted.empty();
    if (got > 0) text.append(buffer, static_cast<std::size_t>(got));
  }
  return true;
}

}  // namespace

// producer | torvisk --files-from -: each file is reported as soon as its path has come, while
// the producer is still to write the rest. The producer here writes the second path only once
// the first one's report has reached the pipe torvisk writes to; a torvisk that read the
// whole list first would never write it.
TEST_F(ListedFiles, FromAPipeEachFileIsReportedWhileTheWriterIsStillToWriteTheRest) {
  for (const bool json : {false, true}) {
    SCOPED_TRACE(json);
    int list[2], out[2];
    ASSERT_EQ(pipe(list), 0);
    ASSERT_EQ(pipe(out), 0);
    const std::string workingDirectory = base();
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      // No controlling terminal, the list on standard input, standard output the pipe.
      setsid();
      const int devNull = open("/dev/null", O_WRONLY);
      if (devNull < 0 || dup2(list[0], 0) < 0 || dup2(out[1], 1) < 0 || dup2(devNull, 2) < 0 ||
          chdir(workingDirectory.c_str()) != 0) {
        _exit(126);
      }
      for (const int fd : {list[0], list[1], out[0], out[1], devNull}) close(fd);
      if (json) {
        execl(TORVISK_PATH, TORVISK_PATH, "--json", "--files-from", "-", static_cast<char*>(nullptr));
      } else {
        execl(TORVISK_PATH, TORVISK_PATH, "--files-from", "-", static_cast<char*>(nullptr));
      }
      _exit(127);
    }
    close(list[0]);
    close(out[1]);
    const std::string first = json ? R"("FullName":"Q Q"})" "\n" : file("tree/qq.pfa").report;
    std::string text;
    ASSERT_EQ(write(list[1], "tree/qq.pfa\n", 12), 12);
    const bool firstCame = readUntil(out[0], text, first);
    EXPECT_TRUE(firstCame) << text;
    if (firstCame) {
      EXPECT_EQ(write(list[1], "tree/starX.pfa\n", 15), 15);
    }
    close(list[1]);
    EXPECT_TRUE(readUntil(out[0], text, ""));
    close(out[0]);
    int status = 0;
    if (!firstCame) kill(child, SIGKILL);
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    if (json) {
      const auto record = [](const std::string& path, const std::string& fullName) {
        return R"({"type":"file","path":")" + path + "\"" +
               fontscan_test::fileFactsMembers(base() + "/" + path) + fontRecord(fullName) + "\n";
      };
      EXPECT_EQ(text, record("tree/qq.pfa", "Q Q") + record("tree/starX.pfa", "Star X") +
                          summaryRecord(2, 2, 0, 0, 0));
    } else {
      EXPECT_EQ(text, torviskReport({"tree/qq.pfa", "tree/starX.pfa"}));
    }
  }
}
