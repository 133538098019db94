// torvisk's report when memory runs out: the report of what was written so far, a block cut
// where the allocation failed, then the run-time error on a line of its own.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "allocation_failure.h"
#include "test_support.h"
#include "torvisk/info_report.h"

namespace {

TEST(TorviskBody, MemoryRunningOutCutsTheReportWhereItRanOutThenTellsTheRunTimeError) {
  fontscan_test::FakeFileSystem fs;
  fs.directories = {"/work"};
  fs.files["/work/a.pfb"] =
      "%!PS-AdobeFont-1.0: A\r\n/FontInfo 3 dict dup begin\r\n/version (001.000) def\r\n"
      "/FullName (A Regular) def\r\n/ItalicAngle 0 def\r\nend readonly def\r\n";
  fs.files["/work/b.pfb"] = "not a font";
  const std::string kReport = "Runtime error 203 at ";
  std::string whole;
  const std::vector<std::string> arguments = {"--no-banner", "/work/*"};
  std::set<std::string> cuts;  // what each run that ran out wrote before its report
  // Memory runs out at the first allocation, then at the second, and so on until the run needs
  // no more than it is allowed.
  for (long allowed = 0;; ++allowed) {
    SCOPED_TRACE(testing::Message() << allowed << " allocations");
    fontscan_test::RunChannels channels;
    channels.reserve(1 << 16);
    fontscan_test::failAllocationsAfter(allowed);
    const int status = fontscan::runProgram(torvisk::kTorviskTexts, arguments, fs,
                                            channels.channels(), torvisk::kTorviskReport);
    fontscan_test::stopFailingAllocations();
    const std::string text = channels.out.text();
    if (status == 0) {
      whole = text;
      break;
    }
    ASSERT_EQ(status, fontscan::kHeapOverflow);
    const std::size_t report = text.rfind(kReport);
    ASSERT_NE(report, std::string::npos) << text;
    EXPECT_EQ(text.find("\r\n", report), text.size() - 2) << text;  // the last line
    cuts.insert(text.substr(0, report));
  }
  const std::string block =
      "\r\nFont File: /work/a.pfb\r\nFont type: Adobe\r\nVersion  : 001.000\r\n"
      "Full name: A Regular\r\nItalic   : 0\r\n\r\n";
  EXPECT_EQ(whole, block + "\r\nFont File: /work/b.pfb\r\n"
                           "File does not appear to be a font outline file\r\n");
  // Where memory runs out: before any report, and in each file's block after its "Font File:"
  // line, as the file is read; never once the block goes on.
  EXPECT_EQ(cuts, (std::set<std::string>{"", "\r\nFont File: /work/a.pfb\r\n",
                                          block + "\r\nFont File: /work/b.pfb\r\n"}));
}

}  // namespace
