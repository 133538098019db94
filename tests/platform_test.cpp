// The parts of the platform layer that every system shares: the wildcard matcher and the
// run-time error.
#include "fontscan/platform.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

namespace {

TEST(WildcardMatches, CaseBlindStarsQuestionMarksAndDotStar) {
  struct Case {
    const char* pattern;
    const char* name;
    bool matches;
  };
  const Case cases[] = {
      {"*.pfb", "TIR_____.PFB", true},
      {"*.PFB", "a.b.pfb", true},        // '*' runs over dots
      {"*.pfb", "a.pfb.bak", false},
      {"*.*", "README", true},           // ".*" also matches a name without a dot
      {"*.*", ".hidden", true},
      {"tir.*", "tir", true},
      {"tir.*", "tirx", false},
      {"t?r.pfb", "tir.pfb", true},
      {"t?r.pfb", "tr.pfb", false},
      {"?", "", false},
      {"*", "", true},
      {"a*b*c", "aXbYbZc", true},        // needs backtracking
      {"a*b*c", "aXbYbZ", false},
      {"cour.pfb", "COUR.PFB", true},
      {"[ab].pfb", "a.pfb", false},      // brackets are ordinary bytes
      {"\xC4*", "\xC4x", true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(fontscan::wildcardMatches(c.pattern, c.name), c.matches)
        << c.pattern << " vs " << c.name;
  }
}

TEST(RuntimeError, IsAStandardRuntimeErrorWhoseTextIsTheReportLine) {
  const fontscan::RuntimeError error(fontscan::kAccessDenied, "open /srv/fonts/a.pfb");
  const std::runtime_error& standard = error;
  EXPECT_STREQ(standard.what(), "Runtime error 005 at open /srv/fonts/a.pfb.");
  EXPECT_EQ(error.code, 5);
  EXPECT_EQ(error.place, "open /srv/fonts/a.pfb");
  EXPECT_STREQ(fontscan::RuntimeError(fontscan::kHeapOverflow, "x").what(),
               "Runtime error 203 at x.");
}

}  // namespace
