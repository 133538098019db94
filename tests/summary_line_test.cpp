/*
 * Checks the text glenva prints for a font: fixed-width padding, the reading of a number word, the
 * headings and the summary line of a file. The first two are tried directly on tables of cases.
 * The printing tests put a font's bytes into a fake file system, load them into a FontHeader and
 * hand that header to printSummary, whose output is captured and compared byte for byte, spaces
 * and CR LF included. The header must be loaded before it is printed, since printSummary gets the
 * font's data only through it. Most fonts here are built by fontWithInfo, often from
 * kTypicalEntries.
 */
#include "glenva/summary_line.h"

#include <gtest/gtest.h>

#include <string>

#include "expected_output.h"
#include "test_support.h"

namespace {

using glenva::RealReading;

// Text longer than the width loses its tail and shorter text gets spaces on the right: "001.007.1"
// has 9 characters and is cut to 7, while "Roman" gains 3 spaces to reach 8. Text that fits
// exactly stays as it is, and a width of 0 gives an empty result.
TEST(PadTo, CutsOrFillsToExactlyTheWidth) {
  struct Case {
    const char* text;
    std::size_t width;
    const char* expected;
  };
  const Case cases[] = {
      {"Roman", 8, "Roman   "},
      {"001.007.1", 7, "001.007"},
      {"001.007", 7, "001.007"},
      {"", 3, "   "},
      {"abc", 0, ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(glenva::padTo(c.text, c.width), c.expected) << c.text << " to " << c.width;
  }
}

// The whole word must fit the number form, so a leading tab or anything left over after the number
// makes it NotANumber. A point is enough to make a mantissa, even without digits, which is why
// ".e5" is Zero but "e5" and a sign alone are not numbers.
TEST(ReadReal, WholeWordReadsAsANumberOfTheRealRange) {
  struct Case {
    std::string word;
    RealReading expected;
  };
  // The two ends of the range behave differently: a value too large is NotANumber, a value too
  // small is Zero. The limit on the exponent looks at its value and not at its digits, so 38
  // behind many leading zeros still reads. The rows next to the limits demand exact comparison
  // without rounding: the largest magnitude reads, but not with 0.0000001 added, and 2^-128
  // written out in full is Nonzero, while one less in its last digit is Zero.
  const Case cases[] = {
      {"-12", RealReading::Nonzero},
      {"-15.5", RealReading::Nonzero},
      {"5.", RealReading::Nonzero},
      {".5", RealReading::Nonzero},
      {"1E+5", RealReading::Nonzero},
      {"0", RealReading::Zero},
      {"-0", RealReading::Zero},
      {"+0.000", RealReading::Zero},
      {".", RealReading::Zero},  // neither digits before nor after the point
      {"-.", RealReading::Zero},
      {".e5", RealReading::Zero},
      {"+", RealReading::NotANumber},
      {"-", RealReading::NotANumber},
      {"", RealReading::NotANumber},
      {"e5", RealReading::NotANumber},
      {"1e", RealReading::NotANumber},
      {"1e+", RealReading::NotANumber},
      {"1.5.2", RealReading::NotANumber},
      {"12a", RealReading::NotANumber},
      {"\t1", RealReading::NotANumber},
      {"0\r\n/isFixedPitch", RealReading::NotANumber},  // the word ran on over its line end
      // Written exponents beyond -63..63 do not read, whatever the value.
      {"1e63", RealReading::NotANumber},  // exponent allowed, value too large
      {"1e64", RealReading::NotANumber},
      {"0e63", RealReading::Zero},
      {"0e64", RealReading::NotANumber},
      {"1e-63", RealReading::Zero},
      {"1e-64", RealReading::NotANumber},
      {"1e0000000000000000000038", RealReading::Nonzero},
      {"1e99999999999999999999", RealReading::NotANumber},
      // Largest magnitude: (2^40 - 1) * 2^87, about 1.7e38.
      {"2e38", RealReading::NotANumber},
      {"1.7e38", RealReading::Nonzero},
      {"-1.7015e38", RealReading::NotANumber},
      {"170141183460314489226776631181521715200", RealReading::Nonzero},
      {"170141183460314489226776631181521715200.0000001", RealReading::NotANumber},
      {"0.00000000000000000000000001e63", RealReading::Nonzero},  // 1e37
      {"100000000000000000000000000000000000000000e-5", RealReading::Nonzero},  // 1e36
      // Smallest nonzero magnitude: 2^-128, about 2.9e-39; below it a value reads as zero.
      {"2.9e-39", RealReading::Zero},
      {"-2.94e-39", RealReading::Nonzero},
      {"2.93873587705571876992184134305561419454666389193021880377187926569604314863681793212890625e-39",
       RealReading::Nonzero},
      {"2.93873587705571876992184134305561419454666389193021880377187926569604314863681793212890624e-39",
       RealReading::Zero},
      {"0.000001e-38", RealReading::Zero},
  };
  // EXPECT_EQ lets the loop go on after a mismatch, so one run shows every failing word.
  for (const Case& c : cases) {
    EXPECT_EQ(glenva::readReal(c.word), c.expected) << "word: " << c.word;
  }
}

TEST(PrintHeadings, HeadingAndSeparatorMarkTheColumns) {
  fontscan_test::CapturedOutput out;
  glenva::printHeadings(out.channel, glenva::kNameWidth);
  EXPECT_EQ(out.text(), fontscan_test::kGlenvaHeadings);
  // A wider name column moves the other headings, and the separator's first run grows.
  fontscan_test::CapturedOutput wide;
  // 29 is well above the default width of 12, so headings placed at fixed positions would fail
  // here.
  glenva::printHeadings(wide.channel, 29);
  EXPECT_EQ(wide.text(), fontscan_test::glenvaHeadings(29));
}

// A clear-text font whose /FontInfo block holds the given entry lines.
std::string fontWithInfo(const std::string& entries) {
  // The entries land between the "begin" and "end" lines, and each must bring its own CR LF: "end"
  // closes the block only at the start of a line. The angle of -20 after the block is a trap,
  // because a reader that went on past "end" would print "Slant" where the cases without an angle
  // expect the default 0.
  return "%!PS-AdobeFont-1.0: Test-Roman 001.007\r\n"
         "/FontInfo 9 dict dup begin\r\n" +
         entries +
         "end readonly def\r\n"
         "/FontName /Test-Roman def\r\n"
         "/ItalicAngle -20 def\r\n";  // outside the block: never read
}

// The notice and the family name are present but do not appear in the expected line, so these
// entries also show that such keys are passed over.
const std::string kTypicalEntries =
    "/version (001.007) readonly def\r\n"
    "/Notice (Made for the tests) readonly def\r\n"
    "/FullName (Times Roman) readonly def\r\n"
    "/FamilyName (Times) readonly def\r\n"
    "/Weight (Roman) readonly def\r\n"
    "/ItalicAngle 0 def\r\n"
    "/isFixedPitch false def\r\n";

// One file and the exact line it must give. The display name serves twice, as the last part of the
// path in the fake file system and as the name printed.
struct SummaryCase {
  const char* what;
  std::string displayName;
  std::string file;
  std::string expected;
  // Only the cases about a wider name column set this; the others leave it out and get the
  // default.
  std::size_t nameWidth = glenva::kNameWidth;
};

TEST(PrintSummary, OneLinePerFileWithFieldsDefaultsAndMessages) {
  // Columns: name 1, full name 15, version 46, weight 54, attributes 63.
  const SummaryCase cases[] = {
      {"typical font", "tir.pfb", fontWithInfo(kTypicalEntries),
       "tir.pfb       Times Roman                    001.007 Roman           \r\n"},
      {"slanted fixed-pitch font", "cour.pfb",
       fontWithInfo("/version (002.000) readonly def\r\n"
                    "/FullName (Courier Oblique) readonly def\r\n"
                    "/Weight (Medium) readonly def\r\n"
                    "/ItalicAngle -15.5 def\r\n"
                    "/isFixedPitch true def\r\n"),
       "cour.pfb      Courier Oblique                002.000 Medium   Slant  Fix\r\n"},
      {"no italic angle and no fixed pitch: both defaults", "a.pfb",
       fontWithInfo("/version (001.000) readonly def\r\n"
                    "/FullName (Plain) readonly def\r\n"
                    "/Weight (Book) readonly def\r\n"),
       "a.pfb         Plain                          001.000 Book     0 false\r\n"},
      {"no full name: 14 columns further left", "a.pfb",
       fontWithInfo("/version (001.000) readonly def\r\n"
                    "/Weight (Book) readonly def\r\n"
                    "/ItalicAngle 0 def\r\n"
                    "/isFixedPitch false def\r\n"),
       "a.pfb         ??unknown name?? 001.000 Book            \r\n"},
      {"no weight: 2 columns further right", "a.pfb",
       fontWithInfo("/version (001.000) readonly def\r\n"
                    "/FullName (Plain) readonly def\r\n"
                    "/ItalicAngle 0 def\r\n"
                    "/isFixedPitch false def\r\n"),
       "a.pfb         Plain                          001.000 ??weight??        \r\n"},
      {"no version: its default fills the column", "a.pfb",
       fontWithInfo("/FullName (Plain) readonly def\r\n"
                    "/Weight (Book) readonly def\r\n"
                    "/ItalicAngle 0 def\r\n"
                    "/isFixedPitch false def\r\n"),
       "a.pfb         Plain                          ??unk?? Book            \r\n"},
      {"empty block: every default", "a.pfb", fontWithInfo(""),
       "a.pfb         ??unknown name?? ??unk?? ??weight?? 0 false\r\n"},
      {"the last occurrence of a key wins", "a.pfb",
       fontWithInfo("/FullName (First) readonly def\r\n"
                    "/version (001.000) readonly def\r\n"
                    "/Weight (Bold) readonly def\r\n"
                    "/ItalicAngle -9 def\r\n"
                    "/isFixedPitch true def\r\n"
                    "/FullName (Second) readonly def\r\n"
                    "/version (003.000) readonly def\r\n"
                    "/Weight (Light) readonly def\r\n"
                    "/ItalicAngle 0.0 def\r\n"
                    "/isFixedPitch false def\r\n"),
       "a.pfb         Second                         003.000 Light           \r\n"},
      {"long texts are cut to their columns", "a.pfb",
       fontWithInfo("/version (001.007.1) readonly def\r\n"
                    "/FullName (An Exceedingly Long Full Name Indeed) readonly def\r\n"
                    "/Weight (Extrabold) readonly def\r\n"
                    "/ItalicAngle 0 def\r\n"
                    "/isFixedPitch false def\r\n"),
       "a.pfb         An Exceedingly Long Full Name  001.007 Extrabol        \r\n"},
      {"FALSE and False count as false", "a.pfb",
       fontWithInfo("/FullName(Upper) readonly def\r\n"
                    "/isFixedPitch True def\r\n"
                    "/isFixedPitch FALSE def\r\n"),
       "a.pfb         Upper                          ??unk?? ??weight?? 0 \r\n"},
      {"False", "a.pfb", fontWithInfo("/isFixedPitch False def\r\n"),
       "a.pfb         ??unknown name?? ??unk?? ??weight?? 0 \r\n"},
      {"an italic word that does not read shows its first 6 bytes", "a.pfb",
       fontWithInfo("/ItalicAngle 2e38 def\r\n/isFixedPitch false def\r\n"),
       "a.pfb         ??unknown name?? ??unk?? ??weight?? 2e38 \r\n"},
      {"an italic word running on over its line end keeps the line-end bytes", "a.pfb",
       fontWithInfo("/ItalicAngle 0\r\n/isFixedPitch false def\r\n"),
       "a.pfb         ??unknown name?? ??unk?? ??weight?? 0\r\n/is \r\n"},
      {"a full name holding a line end is printed raw", "a.pfb",
       fontWithInfo("/FullName (Two\r\nLines) readonly def\r\n"
                    "/version (001.000) readonly def\r\n"
                    "/Weight (Book) readonly def\r\n"
                    "/ItalicAngle 0 def\r\n"
                    "/isFixedPitch false def\r\n"),
       "a.pfb         Two\r\nLines                     001.000 Book            \r\n"},
      {"a notice line starting with end closes the block", "a.pfb",
       fontWithInfo("/version (001.000) readonly def\r\n"
                    "/Notice (The first line\r\n"
                    "end of the notice) readonly def\r\n"
                    "/FullName (Late) readonly def\r\n"
                    "/ItalicAngle -12 def\r\n"),
       "a.pfb         ??unknown name?? 001.000 ??weight?? 0 false\r\n"},
      {"the data ends with an empty second word: fixed pitch", "a.pfb",
       "%!FontType1-1.0: Cut\r\n/FontInfo 2 dict dup begin\r\n/isFixedPitch ",
       "a.pfb         ??unknown name?? ??unk?? ??weight?? 0 Fix\r\n"},
      {"a name longer than its column moves the line right", "averylongfontname-regular.pfb",
       fontWithInfo(kTypicalEntries),
       "averylongfontname-regular.pfb  Times Roman                    001.007 Roman           \r\n"},
      {"not a font", "readme.pfb", "Just some text, no signature at all.\r\n",
       "readme.pfb    does not appear to be a Type 1 font outline\r\n"},
      {"an empty file", "empty.pfb", "",
       "empty.pfb     does not appear to be a Type 1 font outline\r\n"},
      {"a font without /FontInfo", "bare.pfb",
       "%!FontType1-1.0: Bare\r\n/FontName /Bare def\r\ncurrentfile eexec\r\n",
       "bare.pfb     does not contain a /FontInfo header\r\n"},
      {"a wider name column: the line moves right by the difference", "tir.pfb",
       fontWithInfo(kTypicalEntries),
       "tir.pfb            Times Roman                    001.007 Roman           \r\n", 17},
      {"a wider name column: the messages move too", "bare.pfb",
       "%!FontType1-1.0: Bare\r\n/FontName /Bare def\r\n",
       "bare.pfb          does not contain a /FontInfo header\r\n", 17},
      {"a wider name column: the other message too", "readme.pfb", "No signature.\r\n",
       "readme.pfb         does not appear to be a Type 1 font outline\r\n", 17},
  };
  // Sharing one header makes the order of the cases matter: loadHeader has to clear what the
  // previous file left. The third case has no angle and follows one with -15.5, so a stale value
  // would print "Slant" instead of 0.
  fontscan::FontHeader header;  // reused, as the lister does
  for (const SummaryCase& c : cases) {
    fontscan_test::FakeFileSystem fs;
    fs.files["/fonts/" + c.displayName] = c.file;
    fontscan::loadHeader(header, fs, "/fonts/" + c.displayName);
    // A fresh capture for each case, so that the text compared holds this file's line alone.
    fontscan_test::CapturedOutput out;
    glenva::printSummary(out.channel, header, c.displayName, c.nameWidth);
    EXPECT_EQ(out.text(), c.expected) << c.what;
  }
}

// The signature is not at the start of a PFB file: a segment header of 6 bytes comes first, made
// of 0x80, the segment type and a length of four bytes. The printed line must be the same as for
// the bare text.
TEST(PrintSummary, PfbSegmentHeaderBeforeTheSignature) {
  const std::string clear = fontWithInfo(kTypicalEntries);
  std::string file = "\x80\x01";
  const std::size_t length = clear.size();
  // Writes the length with its lowest byte first, as PFB requires: a length of 300, or 0x12C,
  // would become 2C 01 00 00.
  for (int shift = 0; shift < 32; shift += 8) file += static_cast<char>((length >> shift) & 0xFF);
  file += clear;
  file += "\x80\x02\x04";
  // The upper three bytes of the binary segment's length of 4. They need a counted string, because
  // appending a literal would stop at its first zero byte.
  file += std::string(3, '\0');
  // Four bytes of binary data, then the marker 0x80 0x03 that ends a PFB file.
  file += "\x12\x34\x56\x78\x80\x03";
  fontscan_test::FakeFileSystem fs;
  fs.files["/fonts/tir.pfb"] = file;
  fontscan::FontHeader header;
  fontscan::loadHeader(header, fs, "/fonts/tir.pfb");
  fontscan_test::CapturedOutput out;
  glenva::printSummary(out.channel, header, "tir.pfb", glenva::kNameWidth);
  EXPECT_EQ(out.text(), "tir.pfb       Times Roman                    001.007 Roman           \r\n");
}

// The name has 9 bytes and 6 characters but takes 7 columns on a terminal. Padding must go by
// columns: 5 spaces fill the 12 and 2 more separate the message, 7 in all. Counting bytes would
// give only 5 spaces and counting characters 8.
TEST(PrintSummary, TheNameColumnCountsTheColumnsItsTargetShows) {
  fontscan::FontHeader header;
  fontscan_test::FakeFileSystem fs;
  fs.files["/fonts/x"] = "No signature.\r\n";
  fontscan::loadHeader(header, fs, "/fonts/x");
  fontscan_test::CapturedOutput terminal(fontscan::TargetKind::Terminal);
  // The name shown comes from this argument and not from the path loaded, which is why the file
  // itself can be called "x".
  glenva::printSummary(terminal.channel, header, "\xE6\x97\xA5\xC3\xA9.pfb", glenva::kNameWidth);
  // Two columns for the wide character, one for the accented letter: 7 of the 12.
  EXPECT_EQ(terminal.text(), "\u65E5\u00E9.pfb       does not appear to be a Type 1 font outline\r\n");
}

}  // namespace
