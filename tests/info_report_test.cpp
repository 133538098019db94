/*
 * Checks byte for byte what torvisk writes about font files, and where a run ends early. The first
 * tests pass values straight to writeWrapped and look only at where lines break. The others fill a
 * FakeFileSystem, build a TestRun over it from masks, or from a list named in its line member, and
 * hand that run to reportBy with kTorviskReport. They compare the captured output and, where the
 * order of opening matters, the paths in fs.opened. An error that stops the run leaves reportBy as
 * a RuntimeError, and the output written before it is still checked.
 */
#include "torvisk/info_report.h"

#include <gtest/gtest.h>

#include <string>

#include "test_files.h"
#include "test_support.h"

namespace {

using fontscan_test::CapturedOutput;
using fontscan_test::FakeFileSystem;
using fontscan_test::TestRun;

// As wide as a label such as "Full name: ", so text after a break starts in column 12, under the
// first byte of the value.
const std::string kIndent(11, ' ');

// The channel receives the value with no label before it, so writeWrapped has to count from column
// 12 by itself. For the same reason expected texts hold the indent on continuation lines only.
std::string wrapped(const std::string& value) {
  CapturedOutput out;
  torvisk::writeWrapped(out.channel, value);
  return out.text();
}

// The value starts in column 12, so byte i of the value (from 0) stands in column 12 + i.
std::string fillTo(int column, char byte = 'x') { return std::string(column - 12, byte); }

// The space that causes the break is still written at the end of its line; the spaces right after
// it are dropped. In "x    zz" the x stands in column 69, the first space in 70 is kept and the
// other three vanish. In the case with line ends, 48 bytes, CR, LF and 8 more bytes fill columns
// 12 to 69, so the next space stands in 70 and breaks.
TEST(WriteWrapped, BreaksAfterASpaceInColumnSeventyOrLater) {
  const std::string before = fillTo(69);  // columns 12 to 68
  const struct {
    const char* name;
    std::string value;
    std::string expected;
  } cases[] = {
      {"short", "Test Roman", "Test Roman\r\n"},
      {"space in column 69 stays", before + " yy", before + " yy\r\n"},
      {"space in column 70 breaks", before + "x zz", before + "x \r\n" + kIndent + "zz\r\n"},
      {"space in column 69 is passed by", before + " z zz",
       before + " z \r\n" + kIndent + "zz\r\n"},
      {"a run of spaces is skipped", before + "x    zz",
       before + "x \r\n" + kIndent + "zz\r\n"},
      {"spaces up to the end leave the indent", before + "x   ",
       before + "x \r\n" + kIndent + "\r\n"},
      {"no spaces, no break", std::string(200, 'x'), std::string(200, 'x') + "\r\n"},
      {"line ends do not reset the column", fillTo(60) + "\r\n" + fillTo(20) + " a",
       fillTo(60) + "\r\n" + fillTo(20) + " \r\n" + kIndent + "a\r\n"},
      {"empty", "", "\r\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(wrapped(c.value), c.expected) << c.name;
}

TEST(WriteWrapped, ContinuationLinesBreakTheSameWay) {
  std::string value;
  for (int word = 0; word < 30; ++word) value += "word" + std::to_string(word % 10) + " ";
  value += "end";  // 183 bytes of six-byte words
  const std::string text = wrapped(value);
  // 10 words reach column 71 (a space in 71); the next lines start in column 12 again.
  const std::string line = "word0 word1 word2 word3 word4 word5 word6 word7 word8 word9 ";
  // The ninth word's space stands in column 65, too early to break, so each full line takes ten
  // words. Three such lines use up the 180 bytes of words and leave "end" for the fourth.
  EXPECT_EQ(text, line + "\r\n" + kIndent + line + "\r\n" + kIndent + line + "\r\n" + kIndent +
                      "end\r\n");
}

// Column 326 is 256 + 70: once the counter has wrapped, a space must again reach 70 before it
// breaks the line.
TEST(WriteWrapped, TheColumnCounterWrapsAt256) {
  // No space in columns 70 to 254; spaces in columns 255 to 325 do not break; 326 does.
  std::string value = fillTo(255);
  std::string expected = value;
  // The 36 rounds put spaces in the odd columns 255 to 325 and a y in each even column up to 326,
  // so no space falls on 326 itself.
  for (int column = 255; column <= 325; column += 2) {
    value += " y";
    expected += " y";
  }
  // Now at column 327: the next space stands in 327, past 326.
  value += " z";
  expected += " \r\n" + kIndent + "z";
  EXPECT_EQ(wrapped(value), expected + "\r\n");

  // The filler ends in column 254 and the 71 y's take 255 to 325. With one y fewer, as in
  // justBefore, the space moves to 325 and the value comes out unbroken.
  std::string exact = fillTo(255) + std::string(326 - 255, 'y') + " q";  // a space in 326
  EXPECT_EQ(wrapped(exact), fillTo(255) + std::string(71, 'y') + " \r\n" + kIndent + "q\r\n");
  std::string justBefore = fillTo(255) + std::string(325 - 255, 'y') + " q";  // in 325
  EXPECT_EQ(wrapped(justBefore), justBefore + "\r\n");
}

// Reports a file of the fake file system the way torvisk does.
std::string report(const std::string& contents) {
  // The path is fixed, so each expected block opens with the same "Font File:" line and only the
  // contents decide the rest.
  FakeFileSystem fs;
  fs.directories = {"/f"};
  fs.files["/f/font.pfb"] = contents;
  TestRun test(fs, {"/f/font.pfb"});
  fontscan_test::reportBy(test, torvisk::kTorviskReport);
  return test.out.text();
}

// UnderlinePosition gets no line in the block, and an entry the font lacks, here Notice, leaves no
// empty label behind.
TEST(TorviskBody, BlocksForFontsNonFontsAndFontsWithoutInformation) {
  EXPECT_EQ(report("%!PS-AdobeFont-1.0: Test 001\r\n"
                   "/FontInfo 9 dict dup begin\r\n"
                   " /version (001.002) readonly def\r\n"
                   " /UnderlinePosition -100 def\r\n"
                   " /FullName (Test Roman) readonly def\r\n"
                   " /FamilyName (Test) readonly def\r\n"
                   " /Weight (Roman) readonly def\r\n"
                   " /ItalicAngle -12 def\r\n"
                   " /isFixedPitch false def\r\n"
                   "end readonly def\r\n"),
            "\r\nFont File: /f/font.pfb\r\n"
            "Font type: Adobe\r\n"
            "Version  : 001.002\r\n"
            "Full name: Test Roman\r\n"
            "Family   : Test\r\n"
            "Weight   : Roman\r\n"
            "Italic   : -12\r\n"
            "Fixed sp.: false\r\n"
            "\r\n");
  EXPECT_EQ(report("just some text\r\n"),
            "\r\nFont File: /f/font.pfb\r\nFile does not appear to be a font outline file\r\n");
  // The signature is known, so the type line is written, but without /FontInfo a message takes the
  // place of the entries.
  EXPECT_EQ(report("%!FontType1-1.0: Test\n/FontName /Test def\n"),
            "\r\nFont File: /f/font.pfb\r\nFont type: FontType\r\n"
            "File does not contain font information in header.\r\n");
  // A CID-keyed font: its own /FontInfo, none of its font dictionaries'; a multiple-master
  // font's block is any font's.
  const std::string kinds = std::string(FIXTURE_DIR) + "/kinds/";
  EXPECT_EQ(report(fontscan_test::readFile(kinds + "cidfont.ps")),
            "\r\nFont File: /f/font.pfb\r\nFont type: CIDFont\r\n"
            "Version  : 1.002\r\nNotice   : Made by the fontscan project for its tests.\r\n"
            "Full name: Kesari Mincho Light\r\nFamily   : Kesari Mincho\r\nWeight   : Light\r\n"
            "Italic   : 0\r\n\r\n");
  EXPECT_EQ(report(fontscan_test::readFile(kinds + "multimaster.pfa")),
            "\r\nFont File: /f/font.pfb\r\nFont type: Adobe\r\nVersion  : 001.000\r\n"
            "Full name: Tessel MM\r\nFamily   : Tessel\r\nWeight   : All\r\nItalic   : 0\r\n"
            "Fixed sp.: false\r\n\r\n");
}

// A word runs on over a line feed up to the next space, so the angle's value takes in
// "/isFixedPitch". The search for keys is not moved on by that: isFixedPitch is still found and
// gives "true".
TEST(TorviskBody, WordValuesAreShownAsWritten) {
  EXPECT_EQ(report("%!FontType1\n/FontInfo\n/ItalicAngle 0\n/isFixedPitch true def\nend def\n"),
            "\r\nFont File: /f/font.pfb\r\nFont type: FontType\r\n"
            "Italic   : 0\n/isFixedPitch\r\n"
            "Fixed sp.: true\r\n\r\n");
}

// CR, LF and tab coming from the file name or the font become the glyphs U+266A, U+25D9 and
// U+25CB, while the CR LF pairs ending the report's own lines stay as they are.
TEST(TorviskBody, OnATerminalAFontsLineEndsTabsAndControlsAreGlyphsItsOwnAreNot) {
  FakeFileSystem fs;
  fs.directories = {"/f"};
  fs.files["/f/evil\r\n.pfb"] =
      "%!FontType1\n/FontInfo\n/Notice (x\rOverwritten\tz) def\n/ItalicAngle 0\n/x def\nend def\n";
  TestRun test(fs, {"/f/*.pfb"}, fontscan::TargetKind::Terminal);
  fontscan_test::reportBy(test, torvisk::kTorviskReport);
  EXPECT_EQ(test.out.target.bytes,
            "\r\nFont File: /f/evil\u266A\u25D9.pfb\r\nFont type: FontType\r\n"
            "Notice   : x\u266AOverwritten\u25CBz\r\n"
            "Italic   : 0\u25D9/x\r\n\r\n");  // written at the end of the file's report
}

TEST(TorviskBody, AllMasksInArgumentOrderAndStopAtAnUnreadableFile) {
  FakeFileSystem fs;
  fs.cwd = "/f";
  fs.directories = {"/f", "/g"};
  fs.files = {{"/f/b.pfb", "x"}, {"/f/a.pfb", "y"}, {"/g/c.pfb", "z"}, {"/g/d.pfb", "w"}};
  fs.unreadable["/g/c.pfb"] = {0, fontscan::kAccessDenied, "open"};
  // "b" finds b.pfb in the current directory, "none" matches nothing and leaves no trace, and "*"
  // finds b.pfb again, which is reported a second time.
  TestRun test(fs, {"b", "none", "*", "/g/*"});
  const std::string notAFont = "File does not appear to be a font outline file\r\n";
  try {
    fontscan_test::reportBy(test, torvisk::kTorviskReport);
    FAIL() << "the unreadable file was not reported";
  } catch (const fontscan::RuntimeError& error) {
    EXPECT_EQ(error.code, 5);
    EXPECT_EQ(error.place, "open /g/c.pfb");
  }
  // The "Font File:" line is written before the file is opened, so c.pfb has its line although the
  // open failed.
  EXPECT_EQ(test.out.text(), "\r\nFont File: /f/b.pfb\r\n" + notAFont +
                                 "\r\nFont File: /f/a.pfb\r\n" + notAFont +
                                 "\r\nFont File: /f/b.pfb\r\n" + notAFont +
                                 "\r\nFont File: /g/c.pfb\r\n");
  // The failed open is recorded too, while d.pfb, next under the same mask, is never tried.
  EXPECT_EQ(fs.opened, (std::vector<std::string>{"/f/b.pfb", "/f/a.pfb", "/f/b.pfb", "/g/c.pfb"}));
}

TEST(TorviskBody, ListedFilesComeAfterTheMasksInListOrderAndWhatCannotBeReadIsPassedOver) {
  FakeFileSystem fs;
  fs.cwd = "/f";
  fs.directories = {"/f"};
  fs.files = {{"/f/b.pfb", "x"}, {"/f/*.pfb", "star"}, {"/abs.pfa", "y"}, {"c.pfb", "z"}};
  fs.unreadable["/f/locked.pfb"] = {0, fontscan::kAccessDenied, "open"};
  fs.unreadable["/f/broken.pfb"] = {3, fontscan::kDiskReadError, "read"};
  fs.unreadable["busy.pfb"] = {0, fontscan::kTooManyOpenFiles, "open"};
  fs.lists["list"] = "c.pfb\n/f/locked.pfb\nmissing.pfb\n/abs.pfa\n/f/broken.pfb\n/f/*.pfb\n";
  const std::string notAFont = "File does not appear to be a font outline file\r\n";
  for (const bool json : {false, true}) {
    // Both rounds share one file system, so the paths opened by the text run must go before the
    // JSON run is checked.
    fs.opened.clear();
    TestRun test(fs, {"/f/b.pfb"});
    test.line.filesFrom = "list";
    test.line.json = json;
    fontscan_test::reportBy(test, torvisk::kTorviskReport);
    // Later failures, 2 for missing.pfb and 100 for broken.pfb, do not replace the status set by
    // locked.pfb.
    EXPECT_EQ(test.run.status, fontscan::kAccessDenied);  // the first file passed over
    // The text report completes relative paths with the current directory, "c.pfb" becoming
    // "/f/c.pfb", while JSON gives them as listed.
    EXPECT_EQ(test.out.text(),
              json ? "{\"type\":\"file\",\"path\":\"/f/b.pfb\",\"error\":\"not a font\"}\n"
                     "{\"type\":\"file\",\"path\":\"c.pfb\",\"error\":\"not a font\"}\n"
                     "{\"type\":\"file\",\"path\":\"/f/locked.pfb\",\"error\":\"cannot read\","
                     "\"code\":5,\"operation\":\"open\"}\n"
                     "{\"type\":\"file\",\"path\":\"missing.pfb\",\"error\":\"cannot read\","
                     "\"code\":2,\"operation\":\"open\"}\n"
                     "{\"type\":\"file\",\"path\":\"/abs.pfa\",\"error\":\"not a font\"}\n"
                     "{\"type\":\"file\",\"path\":\"/f/broken.pfb\",\"error\":\"cannot read\","
                     "\"code\":100,\"operation\":\"read\"}\n"
                     "{\"type\":\"file\",\"path\":\"/f/*.pfb\",\"error\":\"not a font\"}\n"
                   : "\r\nFont File: /f/b.pfb\r\n" + notAFont +
                     "\r\nFont File: /f/c.pfb\r\n" + notAFont +
                     "\r\nFont File: /f/locked.pfb\r\nFile could not be read (error 005)\r\n"
                     "\r\nFont File: /f/missing.pfb\r\nFile could not be read (error 002)\r\n"
                     "\r\nFont File: /abs.pfa\r\n" + notAFont +
                     "\r\nFont File: /f/broken.pfb\r\nFile could not be read (error 100)\r\n"
                     "\r\nFont File: /f/*.pfb\r\n" + notAFont);
    // Opened as listed: relative paths as written, a wildcard as a character.
    EXPECT_EQ(fs.opened, (std::vector<std::string>{"/f/b.pfb", "c.pfb", "/f/locked.pfb",
                                                   "missing.pfb", "/abs.pfa", "/f/broken.pfb",
                                                   "/f/*.pfb"}));
  }

  // Out of open files the whole run is: that stops it, listed file or not.
  fs.lists["list"] = "c.pfb\nbusy.pfb\n/abs.pfa\n";
  // No masks this time: the list alone supplies the files.
  TestRun stopped(fs, {});
  stopped.line.filesFrom = "list";
  try {
    fontscan_test::reportBy(stopped, torvisk::kTorviskReport);
    FAIL() << "the run went on without open files";
  } catch (const fontscan::RuntimeError& error) {
    // Unlike access denied, this code is thrown and not noted in the status, so /abs.pfa, the last
    // path listed, gets no block.
    EXPECT_EQ(error.code, fontscan::kTooManyOpenFiles);
    EXPECT_EQ(error.place, "open /f/busy.pfb");
  }
  EXPECT_EQ(stopped.out.text(), "\r\nFont File: /f/c.pfb\r\n" + notAFont +
                                    "\r\nFont File: /f/busy.pfb\r\n");
}

}  // namespace
