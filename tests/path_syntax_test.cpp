// The path rules of both platforms, tested on every build: they are plain functions of text.
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <vector>
#include <string>
#include <string_view>

#include "fontscan/platform.h"

namespace {

using fontscan::PathSyntax;

// The current directories a test's machine has, by drive ("" is the current drive).
fontscan::CurrentDirectory directoriesOf(std::map<std::string, std::string, std::less<>> byDrive) {
  return [byDrive](std::string_view drive) {
    const auto found = byDrive.find(drive);
    return found == byDrive.end() ? std::string() : found->second;
  };
}

struct FullPathCase {
  const char* path;
  const char* cwd;  // of the current drive; empty: it cannot be read
  const char* expected;
};

TEST(PosixFullPath, AbsoluteNormalisedAndCaseKept) {
  const FullPathCase cases[] = {
      {"*.PFB", "/srv/Fonts", "/srv/Fonts/*.PFB"},
      {"/abs/x.pfb", "/srv", "/abs/x.pfb"},
      {"x.pfb", "", ""},  // no readable current directory: nothing
      {"/abs/x.pfb", "", "/abs/x.pfb"},
      {"a//b///c.pfb", "/srv", "/srv/a/b/c.pfb"},
      {"./a/./b.pfb", "/srv", "/srv/a/b.pfb"},
      {"a/../b.pfb", "/srv", "/srv/b.pfb"},
      {"../../../../x", "/srv/fonts", "/x"},  // never above the root
      {".", "/srv/fonts", "/srv/fonts"},
      {"..", "/srv", "/"},
      {"/.", "/srv", "/"},
      {"/", "/srv", "/"},
      {"sub/", "/srv", "/srv/sub/"},  // a trailing '/' is kept
      {"", "/srv", "/srv"},
      {"c:x\\y.pfb", "/srv", "/srv/c:x\\y.pfb"},  // colons and backslashes are ordinary bytes
  };
  const PathSyntax& paths = fontscan::posixPathSyntax();
  for (const FullPathCase& c : cases) {
    EXPECT_EQ(paths.fullPath(c.path, directoriesOf({{"", c.cwd}})), c.expected) << c.path;
  }
}

TEST(WindowsFullPath, DrivesSharesCurrentDirectoriesLetterCaseKept) {
  const FullPathCase cases[] = {
      {"*.pfb", "C:\\Fonts", "C:\\Fonts\\*.pfb"},
      {"a/b\\c.pfb", "C:\\Fonts", "C:\\Fonts\\a\\b\\c.pfb"},  // '/' counts as a backslash
      {"\\type1\\x", "C:\\Fonts", "C:\\type1\\x"},            // the current drive's root
      {"c:\\x\\..\\..\\y", "D:\\", "C:\\y"},                  // never above the drive
      {"c:", "C:\\Fonts", "C:\\Fonts"},       // the drive's current directory
      {"C:", "C:\\", "C:\\"},                 // ... which may be its root
      {"d:sub\\x.pfb", "C:\\", "D:\\Type1\\sub\\x.pfb"},
      {"e:x.pfb", "C:\\", "E:\\x.pfb"},       // no current directory known: the root
      {"e:", "C:\\", "E:\\"},
      {".\\a\\.\\b.pfb", "C:\\", "C:\\a\\b.pfb"},
      {"sub\\", "C:\\Fonts", "C:\\Fonts\\sub\\"},  // a trailing backslash is kept
      {"C:\\\\x\\\\\\y", "C:\\", "C:\\x\\y"},        // runs of backslashes count as one
      {"x.pfb", "", ""},                            // no current drive: nothing
      {"\\x.pfb", "", ""},
      {"d:x.pfb", "", "D:\\Type1\\x.pfb"},          // another drive still has its own
      {"\\\\srv\\share\\Fonts\\..\\..\\x", "C:\\", "\\\\srv\\share\\x"},  // never above it
      {"//srv/share", "C:\\", "\\\\srv\\share\\"},
      {"x.pfb", "\\\\srv\\share\\dir", "\\\\srv\\share\\dir\\x.pfb"},
      {"\\x.pfb", "\\\\srv\\share\\dir", "\\\\srv\\share\\x.pfb"},
      {"\\\\srv", "C:\\", ""},          // a share path without its share
      {"\\\\srv\\\\x", "C:\\", ""},
      {"\\\\a\\..", "C:\\", ""},        // "." and ".." name no share and no server
      {"\\\\a\\.\\x", "C:\\", ""},
      {"\\\\..\\s\\x", "C:\\", ""},
      {"\\\\.\\pipe\\x", "C:\\", ""},   // devices and the raw name space are no files
      {"\\\\?\\C:\\x.pfb", "C:\\", ""},
      {"\xc4x.pfb", "C:\\", "C:\\\xc4x.pfb"},
      {"NUL.PFB", "C:\\Fonts", "C:\\Fonts\\NUL.PFB"},  // a file name like any other
  };
  const PathSyntax& paths = fontscan::windowsPathSyntax();
  for (const FullPathCase& c : cases) {
    EXPECT_EQ(paths.fullPath(c.path, directoriesOf({{"", c.cwd}, {"D:", "D:\\Type1"}})),
              c.expected)
        << c.path;
  }
}

// The components of a full path after its root, split at separator.
std::vector<std::string> componentsAfter(std::string_view full, std::size_t rootLength,
                                         char separator) {
  std::vector<std::string> components;
  std::string_view rest = full.substr(rootLength);
  while (!rest.empty()) {
    const std::size_t end = rest.find(separator);
    components.emplace_back(rest.substr(0, end));
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
  }
  return components;
}

// Random paths of both rule sets: every full path is idempotent, holds no "." or ".."
// component and stays on the root (or share) it names.
TEST(FullPathProperties, IdempotentNormalisedAndNeverAboveTheRoot) {
  std::uint32_t seed = 12345;
  const auto next = [&seed](std::uint32_t below) {
    seed = seed * 1664525u + 1013904223u;
    return (seed >> 8) % below;
  };
  const char* const components[] = {"a", "Bc", ".", "..", "", "x.y", "\xC3\xA4", "..."};
  struct Rules {
    const PathSyntax& paths;
    std::vector<std::string> prefixes;
    std::vector<std::string> separators;
    std::string cwd;
  };
  const Rules rules[] = {
      {fontscan::posixPathSyntax(), {"", "/", "//"}, {"/"}, "/srv/fonts"},
      {fontscan::windowsPathSyntax(),
       {"", "\\", "C:", "c:\\", "D:", "\\\\srv\\share\\", "//srv/share/", "\\\\srv\\", "\\\\"},
       {"\\", "/"},
       "\\\\host\\fonts\\dir"},
  };
  for (const Rules& rule : rules) {
    const fontscan::CurrentDirectory cwd = directoriesOf({{"", rule.cwd}, {"D:", "D:\\Type1"}});
    for (int round = 0; round < 3000; ++round) {
      std::string path = rule.prefixes[next(static_cast<std::uint32_t>(rule.prefixes.size()))];
      const std::uint32_t count = next(7);
      for (std::uint32_t i = 0; i < count; ++i) {
        if (i != 0) path += rule.separators[next(static_cast<std::uint32_t>(rule.separators.size()))];
        path += components[next(8)];
      }
      const std::string full = rule.paths.fullPath(path, cwd);
      if (full.empty()) continue;
      SCOPED_TRACE(path + " -> " + full);
      EXPECT_EQ(rule.paths.fullPath(full, cwd), full);
      // The root: "/", a drive's "C:\" or a share's "\\server\share\".
      std::size_t rootLength = 1;
      if (full.size() >= 3 && full[1] == ':') rootLength = 3;
      if (full.compare(0, 2, "\\\\") == 0) {
        rootLength = full.find('\\', full.find('\\', 2) + 1) + 1;
        ASSERT_NE(rootLength, 0u);
      }
      ASSERT_TRUE(rule.paths.isRoot(full.substr(0, rootLength))) << full.substr(0, rootLength);
      for (const std::string& component : componentsAfter(full, rootLength, rule.paths.separator)) {
        EXPECT_NE(component, ".");
        EXPECT_NE(component, "..");
      }
      // A path on a share stays on it.
      const std::string share = "\\\\srv\\share\\";
      std::string converted = path;
      for (char& byte : converted) {
        if (byte == '/' && &rule.paths == &fontscan::windowsPathSyntax()) byte = '\\';
      }
      if (converted.compare(0, share.size(), share) == 0) {
        EXPECT_EQ(full.compare(0, share.size(), share), 0);
      }
    }
  }
}

TEST(IsRoot, TheFileSystemsDrivesAndSharesRoots) {
  const std::pair<const char*, bool> posix[] = {{"/", true}, {"/a", false}, {"", false}};
  for (const auto& [full, root] : posix) {
    EXPECT_EQ(fontscan::posixPathSyntax().isRoot(full), root) << full;
  }
  const std::pair<const char*, bool> windows[] = {
      {"C:\\", true},           {"C:\\A", false},        {"C:", false},
      {"\\\\SRV\\SHARE\\", true}, {"\\\\SRV\\SHARE\\A", false}, {"\\", false},
      {"/", false},
  };
  for (const auto& [full, root] : windows) {
    EXPECT_EQ(fontscan::windowsPathSyntax().isRoot(full), root) << full;
  }
}

struct PartsCase {
  const char* path;
  const char* fileName;
  const char* directory;
};

TEST(PathParts, TheFileNameOfAFullNameAndTheDirectoryAsShown) {
  const std::pair<const char*, const char*> posix[] = {
      {"/srv/fonts/TIR.PFB", "TIR.PFB"}, {"/a.pfb", "a.pfb"}, {"a.pfb", "a.pfb"},
      {"/srv/fonts/", ""},               {"/c:/x:y.pfb", "x:y.pfb"},  // a colon is ordinary
  };
  for (const auto& [path, name] : posix) {
    EXPECT_EQ(fontscan::posixPathSyntax().fileNamePart(path), name) << path;
  }
  const std::pair<const char*, const char*> windows[] = {
      {"C:\\FONTS\\A.PFB", "A.PFB"}, {"C:A.PFB", "A.PFB"}, {"\\\\SRV\\SHARE\\A.PFB", "A.PFB"},
      {"A.PFB", "A.PFB"},            {"C:\\FONTS\\", ""},
      {"C:/FONTS/A.PFB", "A.PFB"},  // '/' separates as a backslash does
  };
  for (const auto& [path, name] : windows) {
    EXPECT_EQ(fontscan::windowsPathSyntax().fileNamePart(path), name) << path;
  }
  EXPECT_EQ(fontscan::posixPathSyntax().shownDirectory("/srv/Fonts/"), "/srv/Fonts/");
  // Only ASCII letters are upper-cased in a directory shown on Windows.
  EXPECT_EQ(fontscan::windowsPathSyntax().shownDirectory("c:\\Fonts\\\xC3\xA4\\"),
            "C:\\FONTS\\\xC3\xA4\\");
}

TEST(Matches, StarsQuestionMarksDotStarAndCaseByEachPlatformsRules) {
  struct Case {
    const char* pattern;
    const char* name;
    bool posix;
    bool windows;
  };
  const Case cases[] = {
      {"*.pfb", "TIR_____.PFB", true, true},
      {"*.PFB", "a.b.pfb", true, true},  // '*' runs over dots
      {"*.pfb", "a.pfb.bak", false, false},
      {"*.pfb", ".pfb", true, true},     // '*' may take nothing
      {"*.pfb", "pfb", false, false},
      {"*.*", "README", true, true},     // ".*" also matches a name without a dot
      {"*.*", ".hidden", true, true},
      {"tir.*", "tir", true, true},
      {"tir.*", "tirx", false, false},
      {"t?r.pfb", "tir.pfb", true, true},
      {"t?r.pfb", "tr.pfb", false, false},
      {"?", "", false, false},
      {"*", "", true, true},
      {"a*b*c", "aXbYbZc", true, true},  // needs backtracking
      {"a*b*c", "aXbYbZ", false, false},
      {"cour.pfb", "COUR.PFB", true, true},
      {"[ab].pfb", "a.pfb", false, false},  // brackets are ordinary characters
      // Letters beyond ASCII: their case only on Windows, where '?' is one code point.
      {"schrift-\xC3\x84.pfb", "Schrift-\xC3\xA4.pfb", false, true},
      {"\xCF\x89MEGA.pfb", "\xCE\xA9mega.PFB", false, true},
      {"?.pfb", "\xC3\xA4.pfb", false, true},
      {"??.pfb", "\xC3\xA4.pfb", true, false},
      {"*\xC3\xA4", "x\xC3\xA4", true, true},
      {"\xC4*", "\xC4x", true, true},  // a stray byte matches itself, never a character
      {"\xC4", "\xC3\x84", false, false},
      {"\xCE\xA3", "\xCF\x82", false, true},  // final sigma's upper case is sigma's
  };
  for (const Case& c : cases) {
    EXPECT_EQ(fontscan::posixPathSyntax().matches(c.pattern, c.name), c.posix)
        << c.pattern << " vs " << c.name;
    EXPECT_EQ(fontscan::windowsPathSyntax().matches(c.pattern, c.name), c.windows)
        << c.pattern << " vs " << c.name << " on Windows";
  }
}

TEST(Matches, APatternCutFromLongerTextEndsWhereItsViewEnds) {
  // A mask's pattern is a view into its search path; what follows the view plays no part.
  const std::string_view text = "a*x";
  for (const fontscan::PathSyntax* syntax :
       {&fontscan::posixPathSyntax(), &fontscan::windowsPathSyntax()}) {
    EXPECT_TRUE(syntax->matches(text.substr(0, 1), "a"));
    EXPECT_FALSE(syntax->matches(text.substr(0, 1), "ab"));
    EXPECT_TRUE(syntax->matches(text.substr(0, 2), "ab"));
  }
}

TEST(ListedNames, LowerCaseAndTheirOrderWithSeparatorsAsSlash) {
  std::string listed = "a longer name listed before";
  fontscan::posixPathSyntax().sortName("TIR.PFB\xC3\x84", listed);
  EXPECT_EQ(listed, "tir.pfb\xC3\x84");
  // Simple mappings only, the same in every locale: no Turkish dotless i.
  fontscan::windowsPathSyntax().sortName("TIR\xC3\x84\xC4\xB0I.PFB", listed);
  EXPECT_EQ(listed, "tir\xC3\xA4ii.pfb");
  struct Case {
    const PathSyntax& paths;
    const char* a;
    const char* b;
    int order;  // of the listed names
  };
  const Case cases[] = {
      {fontscan::posixPathSyntax(), "A_B.PFB", "abc.pfb", -1},  // '_' before the letters
      {fontscan::posixPathSyntax(), "TIR.pfb", "tir.PFB", 0},
      {fontscan::posixPathSyntax(), "ab", "abc", -1},  // a prefix first
      {fontscan::posixPathSyntax(), "\xC3\x84", "z", 1},
      {fontscan::windowsPathSyntax(), "\xC3\x84.pfb", "\xC3\xA4.PFB", 0},
      {fontscan::windowsPathSyntax(), "a\\z.pfb", "a-z.pfb", 1},  // '\' counts as '/'
      {fontscan::windowsPathSyntax(), "a\\z.pfb", "a0.pfb", -1},
  };
  for (const Case& c : cases) {
    const int order = c.paths.compareSortNames(c.a, c.b);
    EXPECT_EQ((order > 0) - (order < 0), c.order) << c.a << " vs " << c.b;
  }
}

TEST(ListText, PosixBytesAsTheyStandWindowsUtf8OrUtf16WithItsMark) {
  struct Case {
    const PathSyntax& paths;
    std::string list;
    std::string names;
  };
  const std::string zero(1, '\0');
  const Case cases[] = {
      {fontscan::posixPathSyntax(), "\xEF\xBB\xBF" "a\xFF\n", "\xEF\xBB\xBF" "a\xFF\n"},
      {fontscan::posixPathSyntax(), "\xFF\xFE" "a", "\xFF\xFE" "a"},
      {fontscan::windowsPathSyntax(), "\xEF\xBB\xBF" "a\xC3\xA4\r\n", "a\xC3\xA4\r\n"},
      {fontscan::windowsPathSyntax(), "a\xEF\xBB\xBF", "a\xEF\xBB\xBF"},  // only at its start
      // UTF-16LE: a pair joined, a lone surrogate in its three-byte form, zero units kept.
      {fontscan::windowsPathSyntax(),
       std::string("\xFF\xFE" "a\0\xE4\0\x3D\xD8\0\xDE\0\0\0\xD8\n\0", 16),
       "a\xC3\xA4\xF0\x9F\x98\x80" + zero + "\xED\xA0\x80\n"},
      {fontscan::windowsPathSyntax(), "\xFF\xFE" "a" + zero + "b", "a\xEF\xBF\xBD"},  // cut short
      {fontscan::windowsPathSyntax(), "\xFF\xFE", ""},
      {fontscan::windowsPathSyntax(), "\xEF\xBB", "\xEF\xBB"},  // no whole mark
      {fontscan::windowsPathSyntax(), "\xFF", "\xFF"},
      {fontscan::windowsPathSyntax(), std::string("\xFF\xFE" "a\0\r\0\n\0\x3D\xD8", 10),
       "a\r\n\xED\xA0\xBD"},  // a high surrogate last, alone
      {fontscan::windowsPathSyntax(), "\xFF\xFE\xFF\xDB\xFF\xDF", "\xF4\x8F\xBF\xBF"},  // U+10FFFF
  };
  // The names of a list in the blocks given: the same, however they cut it.
  const auto namesOf = [](const PathSyntax& paths, const std::vector<std::string_view>& blocks) {
    fontscan::PathListText text;
    std::string names;
    for (const std::string_view block : blocks) paths.pathListText(text, block, false, names);
    paths.pathListText(text, {}, true, names);
    return names;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.list));
    const std::string_view list = c.list;
    EXPECT_EQ(namesOf(c.paths, {list}), c.names);
    // Cut in two at every byte (a mark, a unit, a pair or a CR LF across the cut), and one
    // byte a block.
    for (std::size_t cut = 0; cut <= list.size(); ++cut) {
      EXPECT_EQ(namesOf(c.paths, {list.substr(0, cut), list.substr(cut)}), c.names) << cut;
    }
    std::vector<std::string_view> bytes;
    for (std::size_t at = 0; at < list.size(); ++at) bytes.push_back(list.substr(at, 1));
    EXPECT_EQ(namesOf(c.paths, bytes), c.names);
  }
}

TEST(ListedPath, PosixAsGivenWindowsItsFullPathOrAsGivenWhereThatIsNone) {
  const fontscan::CurrentDirectory cwd = directoriesOf({{"", "C:\\Fonts"}});
  EXPECT_EQ(fontscan::posixPathSyntax().pathFromList("./a/../b.pfb", cwd), "./a/../b.pfb");
  EXPECT_EQ(fontscan::windowsPathSyntax().pathFromList("./a/../b.pfb", cwd), "C:\\Fonts\\b.pfb");
  EXPECT_EQ(fontscan::windowsPathSyntax().pathFromList("\\\\.\\COM1", cwd), "\\\\.\\COM1");
}

}  // namespace
