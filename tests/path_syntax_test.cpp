// The path rules of both platforms, tested on every build: they are plain functions of text.
#include <gtest/gtest.h>

#include <map>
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

TEST(WindowsFullPath, DrivesSharesCurrentDirectoriesAndUpperCase) {
  const FullPathCase cases[] = {
      {"*.pfb", "C:\\Fonts", "C:\\FONTS\\*.PFB"},
      {"a/b\\c.pfb", "C:\\Fonts", "C:\\FONTS\\A\\B\\C.PFB"},  // '/' counts as a backslash
      {"\\type1\\x", "C:\\Fonts", "C:\\TYPE1\\X"},            // the current drive's root
      {"c:\\x\\..\\..\\y", "D:\\", "C:\\Y"},                  // never above the drive
      {"c:", "C:\\Fonts", "C:\\FONTS"},       // the drive's current directory
      {"C:", "C:\\", "C:\\"},                 // ... which may be its root
      {"d:sub\\x.pfb", "C:\\", "D:\\TYPE1\\SUB\\X.PFB"},
      {"e:x.pfb", "C:\\", "E:\\X.PFB"},       // no current directory known: the root
      {"e:", "C:\\", "E:\\"},
      {".\\a\\.\\b.pfb", "C:\\", "C:\\A\\B.PFB"},
      {"sub\\", "C:\\Fonts", "C:\\FONTS\\SUB\\"},  // a trailing backslash is kept
      {"C:\\\\x\\\\\\y", "C:\\", "C:\\X\\Y"},        // runs of backslashes count as one
      {"x.pfb", "", ""},                            // no current drive: nothing
      {"\\x.pfb", "", ""},
      {"d:x.pfb", "", "D:\\TYPE1\\X.PFB"},          // another drive still has its own
      {"\\\\srv\\share\\Fonts\\..\\..\\x", "C:\\", "\\\\SRV\\SHARE\\X"},  // never above it
      {"//srv/share", "C:\\", "\\\\SRV\\SHARE\\"},
      {"x.pfb", "\\\\srv\\share\\dir", "\\\\SRV\\SHARE\\DIR\\X.PFB"},
      {"\\x.pfb", "\\\\srv\\share\\dir", "\\\\SRV\\SHARE\\X.PFB"},
      {"\\\\srv", "C:\\", ""},          // a share path without its share
      {"\\\\srv\\\\x", "C:\\", ""},
      {"\\\\.\\pipe\\x", "C:\\", ""},   // devices and the raw name space are no files
      {"\\\\?\\C:\\x.pfb", "C:\\", ""},
      {"\xc4x.pfb", "C:\\", "C:\\\xc4X.PFB"},  // only ASCII letters change case
      {"NUL.PFB", "C:\\Fonts", "C:\\FONTS\\NUL.PFB"},  // a file name like any other
  };
  const PathSyntax& paths = fontscan::windowsPathSyntax();
  for (const FullPathCase& c : cases) {
    EXPECT_EQ(paths.fullPath(c.path, directoriesOf({{"", c.cwd}, {"D:", "D:\\Type1"}})),
              c.expected)
        << c.path;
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

TEST(PathParts, FileNameAndDirectoryOfAFullName) {
  const PartsCase posix[] = {
      {"/srv/fonts/TIR.PFB", "TIR.PFB", "/srv/fonts"},
      {"/a.pfb", "a.pfb", "/"},
      {"//a.pfb", "a.pfb", "/"},
      {"a.pfb", "a.pfb", ""},
      {"fonts/a.pfb", "a.pfb", "fonts"},
      {"/srv/fonts/", "", "/srv/fonts"},
      {"/c:/x:y.pfb", "x:y.pfb", "/c:"},  // a colon is an ordinary byte
      {"", "", ""},
  };
  for (const PartsCase& c : posix) {
    EXPECT_EQ(fontscan::posixPathSyntax().fileNamePart(c.path), c.fileName) << c.path;
    EXPECT_EQ(fontscan::posixPathSyntax().directoryPart(c.path), c.directory) << c.path;
  }
  const PartsCase windows[] = {
      {"C:\\FONTS\\A.PFB", "A.PFB", "C:\\FONTS"},
      {"C:\\A.PFB", "A.PFB", "C:\\"},
      {"C:A.PFB", "A.PFB", "C:"},
      {"\\A.PFB", "A.PFB", "\\"},
      {"\\\\SRV\\SHARE\\A.PFB", "A.PFB", "\\\\SRV\\SHARE"},
      {"A.PFB", "A.PFB", ""},
      {"C:\\FONTS\\", "", "C:\\FONTS"},
      {"/a/b", "/a/b", ""},  // '/' is no separator in a full name
  };
  for (const PartsCase& c : windows) {
    EXPECT_EQ(fontscan::windowsPathSyntax().fileNamePart(c.path), c.fileName) << c.path;
    EXPECT_EQ(fontscan::windowsPathSyntax().directoryPart(c.path), c.directory) << c.path;
  }
}

TEST(PathParts, TrailingSeparatorAddedOnlyWhereMissing) {
  const std::pair<const char*, const char*> posix[] = {
      {"", ""}, {"/", "/"}, {"/srv/fonts", "/srv/fonts/"}, {"/srv/fonts/", "/srv/fonts/"},
      {"c:", "c:/"},
  };
  for (const auto& [text, expected] : posix) {
    EXPECT_EQ(fontscan::posixPathSyntax().withTrailingSeparator(text), expected) << text;
  }
  const std::pair<const char*, const char*> windows[] = {
      {"", ""}, {"C:", "C:"}, {"C:\\", "C:\\"}, {"C:\\FONTS", "C:\\FONTS\\"},
      {"\\\\SRV\\SHARE", "\\\\SRV\\SHARE\\"},
  };
  for (const auto& [text, expected] : windows) {
    EXPECT_EQ(fontscan::windowsPathSyntax().withTrailingSeparator(text), expected) << text;
  }
}

}  // namespace
