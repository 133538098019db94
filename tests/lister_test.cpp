/*
 * Checks what the glenva report writes, byte for byte, headings, padding and line ends included.
 * Each test fills an in-memory file system and then either drives the report alone through a
 * TestRun and reportBy, or runs it through runProgram where the exit status and the run-time error
 * line matter. Several tests also compare fs.opened, which shows the order and spelling in which
 * files were read. The tests that cut off memory must switch allocation failures off again before
 * their checks, because gtest and the strings compared allocate too.
 */
#include "glenva/lister.h"

#include <gtest/gtest.h>

#include <new>
#include <string>
#include <utility>
#include <vector>

#include "allocation_failure.h"
#include "expected_output.h"
#include "test_support.h"

namespace {

using fontscan_test::FakeFileSystem;
using fontscan_test::TestRun;

// A clear-text font with a full name and the defaults for the other fields.
std::string fontNamed(const std::string& fullName) {
  return "%!FontType1-1.0: X\r\n/FontInfo 2 dict dup begin\r\n/FullName (" + fullName +
         ") readonly def\r\nend readonly def\r\n";
}

TEST(GlenvaBody, MasksOverTwoDirectoriesSortedTogetherAndOpenedAsFound) {
  FakeFileSystem fs;
  fs.directories = {"/work", "/work/a", "/work/b"};
  fs.files["/work/b/TIR.PFB"] = fontNamed("Tir");
  fs.files["/work/a/COUR.PFB"] = fontNamed("Cour");
  fs.files["/work/a/tir.pfb"] = fontNamed("Tir in a");
  // The relative mask is taken from /work. The last mask finds nothing and adds neither a line nor
  // an error. The first mask finds b's TIR.PFB, yet a's tir.pfb is listed before it: equal names
  // are not kept in the order of the masks.
  TestRun test(fs, {"b/*.pfb", "/work/a/*", "nothing/here"});
  fontscan_test::reportBy(test, glenva::kGlenvaReport);
  EXPECT_EQ(test.out.text(), fontscan_test::kGlenvaHeadings +
                                 "cour.pfb      Cour                           ??unk?? ??weight?? 0 false\r\n"
                                 "tir.pfb       Tir in a                       ??unk?? ??weight?? 0 false\r\n"
                                 "tir.pfb       Tir                            ??unk?? ??weight?? 0 false\r\n");
  // Names are lower-cased for show only; files are opened under the spelling they were found with,
  // in the order of the lines.
  EXPECT_EQ(fs.opened,
            (std::vector<std::string>{"/work/a/COUR.PFB", "/work/a/tir.pfb", "/work/b/TIR.PFB"}));
}

TEST(GlenvaBody, TheNameColumnIsAsWideAsTheLongestName) {
  FakeFileSystem fs;
  fs.directories = {"/work"};
  fs.files["/work/a.pfb"] = fontNamed("A");
  fs.files["/work/Quite-Long-Name.pfb"] = fontNamed("Q");
  fs.files["/work/z.pfb"] = "not a font";
  TestRun test(fs, {"*.pfb"});
  fontscan_test::reportBy(test, glenva::kGlenvaReport);
  // "quite-long-name.pfb" has 19 characters, so a.pfb gets 14 blanks and then the gap of two.
  // Sorting goes by the lower-cased name: by raw bytes 'Q' (0x51) would come before 'a' (0x61). A
  // file that is no font keeps its padded name, and the message replaces the other columns.
  EXPECT_EQ(test.out.text(), fontscan_test::glenvaHeadings(19) +
                                 "a.pfb                A                              ??unk?? ??weight?? 0 false\r\n"
                                 "quite-long-name.pfb  Q                              ??unk?? ??weight?? 0 false\r\n"
                                 "z.pfb                does not appear to be a Type 1 font outline\r\n");
}

TEST(GlenvaBody, TheNameColumnStopsAt120ColumnsAndALongerNamePushesOnlyItsOwnLine) {
  // The column counts as a name is shown: bytes redirected, a terminal's columns on one.
  // 2 + 57 x 2 + 4 = 120 columns (57 wide characters) in 177 bytes.
  const std::string wide = "mm" + fontscan_test::repeated("\xE5\xAE\x8B", 57) + ".pfb";
  struct Case {
    const char* what;
    std::string longName;
    fontscan::TargetKind target;
    std::size_t width;  // the name column's: the long name is the widest, never padded
  };
  // One below the limit, on it and one past it: 115 + 4 = 119, 120 and 121. At 121 the column
  // stays at 120 and the long line alone sticks out by one. The wide name gives 120 both ways,
  // redirected because 177 bytes are capped, on a terminal because it fits exactly.
  const Case cases[] = {
      {"119 bytes", std::string(115, 'n') + ".pfb", fontscan::TargetKind::File, 119},
      {"120 bytes", std::string(116, 'n') + ".pfb", fontscan::TargetKind::File, 120},
      {"121 bytes", std::string(117, 'n') + ".pfb", fontscan::TargetKind::File, 120},
      {"120 columns but 177 bytes, redirected", wide, fontscan::TargetKind::File, 120},
      {"120 columns on a terminal", wide, fontscan::TargetKind::Terminal, 120},
  };
  for (const Case& c : cases) {
    FakeFileSystem fs;
    fs.directories = {"/work"};
    fs.files["/work/a.pfb"] = fontNamed("A");
    fs.files["/work/" + c.longName] = fontNamed("L");
    fs.files["/work/z.pfb"] = fontNamed("Z");
    TestRun test(fs, {"*.pfb"}, c.target);
    fontscan_test::reportBy(test, glenva::kGlenvaReport);
    // The blanks after fullName are a fixed run, so this builds a right line only for a full name
    // of one letter.
    const auto line = [](const std::string& name, std::size_t padding, const char* fullName) {
      return name + std::string(padding, ' ') + "  " + fullName +
             "                              ??unk?? ??weight?? 0 false\r\n";
    };
    std::string headings = fontscan_test::glenvaHeadings(c.width);
    if (c.target == fontscan::TargetKind::Terminal) {
      std::string shown;
      // The expected headings come as redirected output has them, with byte 0xC4 for the rule; a
      // terminal is sent U+2500 instead. Both sides of the comparison are plain char, so it holds
      // whether char is signed or not.
      for (const char byte : headings) shown += byte == '\xC4' ? "\u2500" : std::string(1, byte);
      headings = shown;
    }
    // a.pfb and z.pfb have 5 characters each, hence width - 5 blanks, 115 at the limit. They sort
    // on either side of the long name, so lines before and after it are both seen to keep the
    // column.
    EXPECT_EQ(test.out.text(), headings + line("a.pfb", c.width - 5, "A") +
                                   line(c.longName, 0, "L") +
                                   line("z.pfb", c.width - 5, "Z"))
        << c.what;
  }
}

TEST(GlenvaBody, RecursiveNamesArePathsBelowTheMasksFolderSortedWithTheirSeparators) {
  FakeFileSystem fs;
  fs.directories = {"/t", "/t/Type1", "/t/type1-x"};
  fs.files["/t/Type1/B.pfb"] = fontNamed("B");
  fs.files["/t/type1-x/a.pfb"] = fontNamed("A");
  fs.files["/t/z.pfb"] = fontNamed("Z");
  TestRun test(fs, {"/t"});
  test.line.recursive = true;
  fontscan_test::reportBy(test, glenva::kGlenvaReport);
  // A survey's table is read while the walk goes on and written at its end.
  EXPECT_EQ(test.out.text(), "");
  // Without this call the table would never be written, as the check above shows. The width of 13
  // is the length of "type1-x/a.pfb", the longest path below /t.
  test.printer->end(test.run.counts, test.run.status);
  // '-' (0x2D) sorts before '/' (0x2F), whatever the platform's separator.
  EXPECT_EQ(test.out.text(), fontscan_test::glenvaHeadings(13) +
                                 "type1-x/a.pfb  A                              ??unk?? ??weight?? 0 false\r\n"
                                 "type1/b.pfb    B                              ??unk?? ??weight?? 0 false\r\n"
                                 "z.pfb          Z                              ??unk?? ??weight?? 0 false\r\n");
  // Read in the walk's order: the folder's own file, then its folders in byte order.
  EXPECT_EQ(fs.opened, (std::vector<std::string>{"/t/z.pfb", "/t/Type1/B.pfb", "/t/type1-x/a.pfb"}));
}

TEST(GlenvaBody, NothingIsWrittenWhileTheListIsGathered) {
  // The headings wait for the list: memory running out while gathering leaves no output.
  FakeFileSystem fs;
  fs.directories = {"/work"};
  fs.files["/work/a.pfb"] = fontNamed("A");
  fs.namesBeforeMemoryRunsOut = 0;
  TestRun test(fs, {"*"});
  // The exception leaves reportBy as it is; turning it into a status and a closing line is
  // runProgram's work, tested further down.
  EXPECT_THROW(fontscan_test::reportBy(test, glenva::kGlenvaReport), std::bad_alloc);
  EXPECT_EQ(test.out.text(), "");
}

TEST(GlenvaBody, AnUnreadableFileStopsTheListingAfterTheLinesBeforeIt) {
  FakeFileSystem fs;
  fs.directories = {"/work"};
  fs.files["/work/a.pfb"] = fontNamed("A");
  fs.files["/work/b.pfb"] = fontNamed("B");
  fs.files["/work/c.pfb"] = fontNamed("C");
  // The code and the operation given here come back in the closing line, as "005" and "open", and
  // the code is also the exit status.
  fs.unreadable["/work/b.pfb"] = {0, fontscan::kAccessDenied, "open"};
  fontscan_test::CapturedOutput console(fontscan::TargetKind::File,
                                        fontscan::WriteFailure::IsDropped);
  fontscan_test::CapturedOutput out;
  fontscan_test::CapturedOutput error(fontscan::TargetKind::File,
                                      fontscan::WriteFailure::IsDropped);
  const int status = fontscan::runProgram(glenva::kGlenvaTexts, {"*"}, fs,
                                          {console.channel, out.channel, error.channel},
                                          glenva::kGlenvaReport);
  EXPECT_EQ(status, fontscan::kAccessDenied);
  EXPECT_EQ(out.text(), fontscan_test::kGlenvaHeadings +
                            "a.pfb         A                              ??unk?? ??weight?? 0 false\r\n"
                            "Runtime error 005 at open /work/b.pfb.\r\n");
  // c.pfb is never opened: a file found by a mask that cannot be read ends the run, unlike one in
  // a run with a list of paths, where the next test expects the listing to go on.
  EXPECT_EQ(fs.opened, (std::vector<std::string>{"/work/a.pfb", "/work/b.pfb"}));
}

TEST(GlenvaBody, ListedPathsAreSortedWithTheRestAndWhatCannotBeReadIsPassedOver) {
  FakeFileSystem fs;
  fs.directories = {"/work"};
  fs.files["/work/b.pfb"] = fontNamed("B");
  fs.files["Sub/A.pfb"] = fontNamed("Listed A");
  fs.files["/abs/Z.PFB"] = fontNamed("Z");
  fs.unreadable["/work/c.pfb"] = {0, fontscan::kAccessDenied, "open"};
  // Paths are used as written: Sub/A.pfb is looked up under that very name, without /work before
  // it.
  fs.lists["list"] = "/abs/Z.PFB\nSub/A.pfb\nmissing.pfb\n/work/c.pfb\n";
  TestRun test(fs, {"*.pfb"});
  test.line.filesFrom = "list";
  fontscan_test::reportBy(test, glenva::kGlenvaReport);
  // The list names missing.pfb (error 2) before /work/c.pfb (error 5), but sorted by name
  // /work/c.pfb comes first, so 5 is the status.
  EXPECT_EQ(test.run.status, fontscan::kAccessDenied);  // the first one in the sorted report
  // The path as written, lower-cased: '/' (0x2F) sorts before 'b'; the column widens for it.
  EXPECT_EQ(test.out.text(), fontscan_test::kGlenvaHeadings +
                                 "/abs/z.pfb    Z                              ??unk?? ??weight?? 0 false\r\n"
                                 "/work/c.pfb   could not be read (error 005)\r\n"
                                 "b.pfb         B                              ??unk?? ??weight?? 0 false\r\n"
                                 "missing.pfb   could not be read (error 002)\r\n"
                                 "sub/a.pfb     Listed A                       ??unk?? ??weight?? 0 false\r\n");
}

// The lines of text, each with its line end.
std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  for (std::size_t at = 0; at < text.size();) {
    // Without a further '\n' find gives npos, and the minimum takes the last byte instead.
    // "ab\ncd" gives "ab\n" (end 3), then "cd" (end 5). The loop's condition rules out empty text,
    // so size() - 1 cannot wrap, and end is always past at, so the loop ends.
    const std::size_t end = std::min(text.find('\n', at), text.size() - 1) + 1;
    lines.push_back(text.substr(at, end - at));
    at = end;
  }
  return lines;
}

TEST(GlenvaBody, MemoryRunningOutAnywhereEndsWithTheReportOnALineOfItsOwn) {
  FakeFileSystem fs;
  fs.directories = {"/work"};
  for (const char* name : {"a", "b", "c", "longer-name"}) {
    fs.files["/work/" + std::string(name) + ".pfb"] = fontNamed(name);
  }
  fs.files["/work/z.pfb"] = "not a font";
  for (const bool json : {false, true}) {
    std::vector<std::string> arguments = {"*.pfb"};
    if (json) arguments.push_back("--json");
    std::string whole;
    // Memory runs out at the first allocation, then at the second, and so on until the run
    // needs no more than it is allowed.
    for (long allowed = 0;; ++allowed) {
      SCOPED_TRACE(testing::Message() << (json ? "json, " : "") << allowed << " allocations");
      fontscan_test::RunChannels channels;
      // Room for the output is set aside first, so that capturing it does not use up the
      // allocations allowed to the run.
      channels.reserve(1 << 16);
      fontscan_test::failAllocationsAfter(allowed);
      const int status = fontscan::runProgram(glenva::kGlenvaTexts, arguments, fs,
                                              channels.channels(), glenva::kGlenvaReport);
      fontscan_test::stopFailingAllocations();
      // The way out of the loop. A run that lost memory and still returned 0 would also stop here;
      // the count of lines after the loop would then show a listing cut short.
      if (status == 0) {
        whole = channels.out.text();
        break;
      }
      ASSERT_EQ(status, fontscan::kHeapOverflow);
      const std::vector<std::string> lines = linesOf(channels.out.text());
      ASSERT_FALSE(lines.empty());
      const std::string& report = lines.back();
      // rfind from position 0 can match only at the start, so this asks whether the line begins
      // with the prefix. What follows is left open, since the operation depends on where memory
      // ran out.
      EXPECT_EQ(report.rfind(json ? R"({"type":"runtimeError","code":203,"operation":")"
                                  : "Runtime error 203 at ",
                             0),
                0u)
          << report;
      // Every line before the report is whole (or, a line cut short, ended where it was cut).
      for (std::size_t i = 0; i + 1 < lines.size(); ++i) {
        // A missing line end here would mean that the report was appended to a half-written line.
        // The two checks below make sure that it was written once, as the last line.
        EXPECT_EQ(lines[i].back(), '\n') << lines[i];
        EXPECT_EQ(lines[i].find("Runtime error"), std::string::npos) << lines[i];
        EXPECT_EQ(lines[i].find("runtimeError"), std::string::npos) << lines[i];
      }
    }
    // As text, two lines of headings and one for each of the five files. z.pfb is no font, which
    // has its line but leaves the status at 0.
    EXPECT_EQ(linesOf(whole).size(), json ? 6u : 7u);  // with --json, five records and the summary
  }
}

TEST(GlenvaBody, TheRunTimeErrorRecordNeedsNoMemory) {
  FakeFileSystem fs;
  fontscan_test::RunChannels channels;
  channels.reserve(1 << 16);
  const int status = fontscan::runProgram(
      glenva::kGlenvaTexts, {"--json", "x"}, fs, channels.channels(),
      fontscan_test::bodyReport([](fontscan::Run& run, auto&) {
        // The second record is deliberately left open, so that the report has to end that line
        // before it writes its own.
        run.out.write("{\"type\":\"file\",\"path\":\"/a.pfb\",\"error\":\"not a font\"}\n{\"ty");
        // Built while memory can still be had, because its strings may need some; throwing it by
        // move then avoids copying them.
        fontscan::RuntimeError denied(fontscan::kAccessDenied, "open", "/\xFF.pfb");
        fontscan_test::failAllocationsAfter(0);  // from here on, nothing can be had
        throw std::move(denied);
      }));
  fontscan_test::stopFailingAllocations();
  EXPECT_EQ(status, fontscan::kAccessDenied);
  // The cut record is closed with a line end. Byte 0xFF cannot occur in UTF-8, so the path is
  // given as base64 of its bytes under "pathBytes": 2F FF 2E becomes "L/8u" and 70 66 62 becomes
  // "cGZi".
  EXPECT_EQ(channels.out.text(),
            "{\"type\":\"file\",\"path\":\"/a.pfb\",\"error\":\"not a font\"}\n{\"ty\n"
            R"({"type":"runtimeError","code":5,"operation":"open","pathBytes":"L/8ucGZi"})" "\n");
}

}  // namespace
