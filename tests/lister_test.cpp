#include "glenva/lister.h"

#include <gtest/gtest.h>

#include <new>
#include <string>
#include <vector>

#include "expected_output.h"
#include "test_support.h"

namespace {

// A clear-text font with a full name and the defaults for the other fields.
std::string fontNamed(const std::string& fullName) {
  return "%!FontType1-1.0: X\r\n/FontInfo 2 dict dup begin\r\n/FullName (" + fullName +
         ") readonly def\r\nend readonly def\r\n";
}

TEST(GlenvaBody, MasksOverTwoDirectoriesSortedTogetherAndOpenedAsFound) {
  fontscan_test::FakeFileSystem fs;
  fs.directories = {"/work", "/work/a", "/work/b"};
  fs.files["/work/b/TIR.PFB"] = fontNamed("Tir");
  fs.files["/work/a/COUR.PFB"] = fontNamed("Cour");
  fs.files["/work/a/tir.pfb"] = fontNamed("Tir in a");
  fontscan_test::StringOutput out;
  glenva::glenvaBody(fs, out, {"b/*.pfb", "/work/a/*", "nothing/here"});
  EXPECT_EQ(out.text, fontscan_test::kGlenvaHeadings +
                          "cour.pfb      Cour                           ??unk?? ??weight?? 0 false\r\n"
                          "tir.pfb       Tir in a                       ??unk?? ??weight?? 0 false\r\n"
                          "tir.pfb       Tir                            ??unk?? ??weight?? 0 false\r\n");
  EXPECT_EQ(fs.opened,
            (std::vector<std::string>{"/work/a/COUR.PFB", "/work/a/tir.pfb", "/work/b/TIR.PFB"}));
}

TEST(GlenvaBody, TheNameColumnIsAsWideAsTheLongestName) {
  fontscan_test::FakeFileSystem fs;
  fs.files["/work/a.pfb"] = fontNamed("A");
  fs.files["/work/Quite-Long-Name.pfb"] = fontNamed("Q");
  fs.files["/work/z.pfb"] = "not a font";
  fontscan_test::StringOutput out;
  glenva::glenvaBody(fs, out, {"*.pfb"});
  EXPECT_EQ(out.text, fontscan_test::glenvaHeadings(19) +
                          "a.pfb                A                              ??unk?? ??weight?? 0 false\r\n"
                          "quite-long-name.pfb  Q                              ??unk?? ??weight?? 0 false\r\n"
                          "z.pfb                does not appear to be a Type 1 font outline\r\n");
}

TEST(GlenvaBody, NothingIsWrittenWhileTheListIsGathered) {
  // The headings wait for the list: a heap overflow while gathering leaves no output behind.
  fontscan_test::FakeFileSystem fs;
  fs.files["/work/a.pfb"] = fontNamed("A");
  fs.namesBeforeMemoryRunsOut = 0;
  fontscan_test::StringOutput out;
  EXPECT_THROW(glenva::glenvaBody(fs, out, {"*"}), std::bad_alloc);
  EXPECT_EQ(out.text, "");
}

TEST(GlenvaBody, EachLineIsFlushedBeforeTheNextFileIsOpened) {
  fontscan_test::FakeFileSystem fs;
  fs.files["/work/a.pfb"] = fontNamed("A");
  fs.files["/work/b.pfb"] = fontNamed("B");
  fontscan_test::StringOutput out;
  out.failOnFlush = true;
  EXPECT_THROW(glenva::glenvaBody(fs, out, {"*"}), fontscan::RuntimeError);
  EXPECT_EQ(fs.opened, std::vector<std::string>{"/work/a.pfb"});
}

TEST(GlenvaBody, AnUnreadableFileStopsTheListingAfterTheLinesBeforeIt) {
  fontscan_test::FakeFileSystem fs;
  fs.files["/work/a.pfb"] = fontNamed("A");
  fs.files["/work/b.pfb"] = fontNamed("B");
  fs.files["/work/c.pfb"] = fontNamed("C");
  fs.unreadable["/work/b.pfb"] = fontscan::kAccessDenied;
  fontscan_test::StringOutput console;
  fontscan_test::StringOutput out;
  const int status =
      fontscan::runProgram(glenva::kGlenvaTexts, {"*"}, fs, console, out, glenva::glenvaBody);
  EXPECT_EQ(status, fontscan::kAccessDenied);
  EXPECT_EQ(out.text, fontscan_test::kGlenvaHeadings +
                          "a.pfb         A                              ??unk?? ??weight?? 0 false\r\n"
                          "Runtime error 005 at open /work/b.pfb.\r\n");
  EXPECT_EQ(fs.opened, (std::vector<std::string>{"/work/a.pfb", "/work/b.pfb"}));
}

}  // namespace
