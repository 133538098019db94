// The metric files beside a font: which names are companions, and the names a PFM and an AFM
// give, their lengths and offsets untrusted.
#include "fontscan/companion_files.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "fontscan/platform.h"
#include "test_support.h"

namespace {

using namespace std::string_literals;
using fontscan_test::pfm;

TEST(CompanionNames, TheFourExtensionsInAnyCaseAsMasksCompareNames) {
  const fontscan::PathSyntax& posix = fontscan::posixPathSyntax();
  // The last name is an extension with nothing before it, and still counts.
  for (const char* name : {"TIR.AFM", "tir.pfm", "a.b.Inf", "x.mmm", ".afm"}) {
    EXPECT_TRUE(fontscan::isCompanionName(posix, name)) << name;
  }
  // A further extension, a missing dot, and an extension one letter short or long each rule a name
  // out.
  for (const char* name : {"tir.pfb", "tir.afm.bak", "afm", "tir.pf", "tir.pfmx"}) {
    EXPECT_FALSE(fontscan::isCompanionName(posix, name)) << name;
  }
  EXPECT_TRUE(fontscan::isPfmName(posix, "TIR.PfM"));
  EXPECT_FALSE(fontscan::isPfmName(posix, "TIR.AFM"));
  EXPECT_TRUE(fontscan::isAfmName(posix, "tir.AFM"));
  EXPECT_FALSE(fontscan::isAfmName(posix, "tir.inf"));
  // Letter case as the mask *.EXT ignores it, on both systems' rules: on Windows every
  // letter's (U+0131, the dotless i, upper-cases to I).
  for (const fontscan::PathSyntax* paths :
       {&posix, &fontscan::windowsPathSyntax()}) {
    for (const char* name : {"a.INF", "a.\xC4\xB1nf", "a.\xC3\x8Dnf", "b.MmM", "c.afm.", "d.Afm"}) {
      bool matched = false;
      for (const char* mask : {"*.afm", "*.pfm", "*.inf", "*.mmm"}) {
        // The expected answer is taken from the masks themselves, so the test demands agreement
        // with matches() under either system's rules instead of fixing a result for each name.
        matched = matched || paths->matches(mask, name);
      }
      EXPECT_EQ(fontscan::isCompanionName(*paths, name), matched) << name;
    }
  }
  // Fixes one answer outright, since the loop above would also pass if both sides wrongly said no.
  EXPECT_TRUE(fontscan::isCompanionName(fontscan::windowsPathSyntax(), "a.\xC4\xB1nf"));
  // The stem ends at the last dot, so earlier dots stay in it; a name without a dot is its own
  // stem.
  EXPECT_EQ(fontscan::nameStem("a.b.pfb"), "a.b");
  EXPECT_EQ(fontscan::nameStem("tir"), "tir");
  EXPECT_EQ(fontscan::nameStem(".afm"), "");
}

TEST(PfmNames, TheMenuNameAndThePostScriptNameWhereEveryLengthAndOffsetHolds) {
  // The names start at 147, right after the extension. "Computer Modern" and its zero byte take 16
  // bytes, which puts CMR10 at 163 and the end of the data at 169.
  const std::string names = "Computer Modern\0CMR10\0"s;  // at 147 and 163
  // The longest name accepted: 255 bytes, with the zero byte as the 256th.
  const std::string longest(255, 'n');
  struct Case {
    const char* what;
    std::string bytes;
    std::string windowsName;
    std::string postScriptName;
  };
  // The arguments of pfm are the version, the extension's length, the offsets of the menu name and
  // the PostScript name, and the bytes from 147 on. A bad version or extension loses both names,
  // while a bad offset loses its own name and leaves the other readable.
  const Case cases[] = {
      {"version 1.0", pfm(0x100, 30, 147, 163, names), "Computer Modern", "CMR10"},
      {"version 2.0, a longer extension", pfm(0x200, 0x40, 147, 163, names), "Computer Modern",
       "CMR10"},
      {"windows-1252 bytes kept", pfm(0x100, 30, 147, 147, "Caf\xE9\x80\0"s), "Caf\xE9\x80",
       "Caf\xE9\x80"},
      {"another version", pfm(0x300, 30, 147, 163, names), "", ""},
      {"version 0", pfm(0, 30, 147, 163, names), "", ""},
      {"an extension too short", pfm(0x100, 29, 147, 163, names), "", ""},
      {"cut inside the extension", pfm(0x100, 30, 0, 0, "").substr(0, 146), "", ""},
      {"the extension only", pfm(0x100, 30, 140, 0, ""), "", ""},  // no zero byte after 140
      {"an offset at the end", pfm(0x100, 30, 169, 163, names), "", "CMR10"},
      {"an offset past the end", pfm(0x100, 30, 147, 170, names), "Computer Modern", ""},
      {"the largest offset", pfm(0x100, 30, 0xFFFFFFFF, 0xFFFFFFF0, names), "", ""},
      {"no zero byte before the end", pfm(0x100, 30, 147, 163, "Computer Modern"), "", ""},
      {"255 bytes and the zero byte", pfm(0x100, 30, 147, 147, longest + '\0'), longest,
       longest},
      {"no zero byte within 256", pfm(0x100, 30, 147, 147, longest + "n\0"s), "", ""},
      {"an empty name", pfm(0x100, 30, 147, 148, "\0CMR10\0"s), "", "CMR10"},
      // Up to the face offset's zero bytes at 105: what the header holds.
      {"offsets into the header", pfm(0x100, 30, 0, 1, ""), "", std::string(104, '\x01')},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const fontscan::PfmNames found = fontscan::readPfmNames(c.bytes);
    EXPECT_EQ(found.windowsName, c.windowsName);
    EXPECT_EQ(found.postScriptName, c.postScriptName);
  }
}

TEST(AfmFontName, TheFirstWordOfTheFirstFontNameLine) {
  // The key must start its line, match in letter case and be followed by a blank. In the fourth
  // case a longer key, two lines without a value and a lower-case key are passed over before
  // "Next" is found, and the word after it is dropped.
  const std::pair<std::string, std::string> cases[] = {
      {"StartFontMetrics 4.1\nFontName Times-Roman\nFullName Times Roman\n", "Times-Roman"},
      {"StartFontMetrics 2.0\r\nComment FontName Not-This\r\nFontName\tCMR10  \r\n", "CMR10"},
      {"FontName Times-Roman", "Times-Roman"},  // the bytes end the line
      {"FontNames X\nFontName\nFontName   \nfontname Low\nFontName Next Word\n", "Next"},
      {"  FontName Indented\n", ""},
      {"StartFontMetrics 4.1\nFullName Times Roman\n", ""},
      {"", ""},
  };
  for (const auto& [bytes, name] : cases) {
    EXPECT_EQ(fontscan::readAfmFontName(bytes), name) << bytes;
  }
}

}  // namespace
