// The platform layer on Windows, on the real file system (under Wine in CI): what the
// directory search finds, what opening and reading report, the current directories, and the
// front end's masks on drives and shares.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "fontscan/bounded_text.h"
#include "fontscan/front_end.h"
#include "fontscan/platform.h"
#include "test_files.h"

namespace {

namespace fs = std::filesystem;

fontscan::FileSystem& system() { return fontscan::systemFileSystem(); }

// The names the real directory search finds for searchPath, sorted.
std::vector<std::string> found(const std::string& searchPath) {
  std::vector<std::string> names;
  system().findFiles(searchPath, [&names](std::string_view name) {
    names.emplace_back(name);
    return true;
  });
  std::sort(names.begin(), names.end());
  return names;
}

// A fresh scratch directory for each test, with files written into it by name.
class WindowsFiles : public testing::Test {
 protected:
  // Writes the file and gives it the attributes (FILE_ATTRIBUTE_*), 0 leaving them as made.
  void writeFile(const std::string& name, const std::string& contents, DWORD attributes = 0) {
    const std::string path = dir_ + "\\" + name;
    fontscan_test::writeFile(path, contents);
    if (attributes != 0) {
      ASSERT_TRUE(SetFileAttributesW(fs::u8path(path).c_str(), attributes)) << name;
    }
  }

  void TearDown() override {
    // Read-only files would stay behind.
    for (const auto& entry : fs::directory_iterator(dir_)) {
      SetFileAttributesW(entry.path().c_str(), FILE_ATTRIBUTE_NORMAL);
    }
  }

  const fontscan_test::ScratchDirectory scratch_{"fontscan-windows"};
  const std::string dir_ = scratch_.path();
};

using FindFiles = WindowsFiles;

TEST_F(FindFiles, EveryKindOfFileButNoDirectoriesMatchedByTheProjectsOwnRules) {
  writeFile("regular.pfb", "r");
  writeFile("readonly.pfb", "r", FILE_ATTRIBUTE_READONLY);
  writeFile("hidden.pfb", "h", FILE_ATTRIBUTE_HIDDEN);
  writeFile("system.pfb", "s", FILE_ATTRIBUTE_SYSTEM);
  writeFile("all.pfb", "a",
            FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM |
                FILE_ATTRIBUTE_ARCHIVE);
  writeFile("UPPER.PFB", "u");
  writeFile("long_name_file.pfbx", "x");  // its 8.3 name would end in .PFB
  writeFile("\xc3\x89mile.pfb", "e");      // a name beyond ASCII, in UTF-8
  ASSERT_TRUE(fs::create_directory(dir_ + "\\dir.pfb"));

  const std::vector<std::string> fonts = {"UPPER.PFB",  "all.pfb",    "hidden.pfb",
                                          "readonly.pfb", "regular.pfb", "system.pfb",
                                          "\xc3\x89mile.pfb"};
  EXPECT_EQ(found(dir_ + "\\*.pfb"), fonts);
  EXPECT_EQ(found(dir_ + "\\*.*").size(), fonts.size() + 1);
  EXPECT_EQ(found(dir_ + "\\upper.pfb"), std::vector<std::string>{"UPPER.PFB"});
  EXPECT_EQ(found(dir_ + "\\nothing*"), std::vector<std::string>{});
  EXPECT_EQ(found(dir_ + "\\no\\such\\dir\\*"), std::vector<std::string>{});
  EXPECT_EQ(found(dir_ + "\\dir.pfb"), std::vector<std::string>{});
  // The name as found opens again.
  unsigned char data[16];
  EXPECT_EQ(system().readStart(dir_ + "\\\xc3\x89mile.pfb", data, sizeof data), 1u);
  EXPECT_EQ(system().readStart(dir_ + "\\system.pfb", data, sizeof data), 1u);
}

using ReadStart = WindowsFiles;

TEST_F(ReadStart, ReadsUpToTheCapacityAndReportsFailuresWithWindowsCodes) {
  writeFile("long", std::string(16385, 'x'));
  writeFile("file", "x");
  ASSERT_TRUE(fs::create_directory(dir_ + "\\dir"));
  std::vector<unsigned char> data(16384);
  EXPECT_EQ(system().readStart(dir_ + "\\long", data.data(), data.size()), 16384u);
  struct Case {
    std::string path;
    int code;
  };
  const Case cases[] = {
      {dir_ + "\\missing", 2},
      {dir_ + "\\no\\such\\file", 3},
      {dir_ + "\\dir", 5},
      {dir_ + "\\bad<name", 3},  // an invalid name
      // Under Wine Z:\DEV\NULL is a character device: no disk file, so no font.
      {"Z:\\DEV\\NULL", 2},
      {dir_ + "\\NUL.PFB", 2},   // a file name like any other: missing
  };
  for (const Case& c : cases) {
    try {
      system().readStart(c.path, data.data(), data.size());
      ADD_FAILURE() << c.path << " read without error";
    } catch (const fontscan::RuntimeError& error) {
      EXPECT_EQ(error.code, c.code) << c.path;
      EXPECT_EQ(error.place, "open " + c.path);
    }
  }
}

TEST_F(ReadStart, AFileLockedByAnotherProgramIsAccessDenied) {
  writeFile("locked.pfb", "x");
  writeFile("shared.pfb", "x");
  const auto openWithSharing = [this](const char* name, DWORD sharing) {
    return CreateFileW(fs::u8path(dir_ + "\\" + name).c_str(), GENERIC_READ | GENERIC_WRITE,
                       sharing, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  };
  // Opened elsewhere without sharing: a sharing violation. Opened for writing with sharing:
  // the font still reads.
  const HANDLE locked = openWithSharing("locked.pfb", 0);
  const HANDLE shared = openWithSharing("shared.pfb", FILE_SHARE_READ | FILE_SHARE_WRITE);
  ASSERT_NE(locked, INVALID_HANDLE_VALUE);
  ASSERT_NE(shared, INVALID_HANDLE_VALUE);
  unsigned char data[16];
  try {
    system().readStart(dir_ + "\\locked.pfb", data, sizeof data);
    ADD_FAILURE() << "a locked file read";
  } catch (const fontscan::RuntimeError& error) {
    EXPECT_EQ(error.code, fontscan::kAccessDenied);
  }
  EXPECT_EQ(system().readStart(dir_ + "\\shared.pfb", data, sizeof data), 1u);
  CloseHandle(locked);
  CloseHandle(shared);
}

TEST(CurrentDirectory, OfTheCurrentDriveAndOfAnother) {
  const std::string cwd = system().currentDirectory("");
  ASSERT_GE(cwd.size(), 3u);
  EXPECT_EQ(cwd.substr(1, 2), ":\\");
  // The directory another drive was left in comes from the environment, as cmd.exe keeps it.
  ASSERT_TRUE(SetEnvironmentVariableW(L"=Q:", L"Q:\\kept\\here"));
  EXPECT_EQ(system().currentDirectory("Q:"), "Q:\\kept\\here");
  ASSERT_TRUE(SetEnvironmentVariableW(L"=Q:", nullptr));
  EXPECT_EQ(system().currentDirectory("Q:"), "");
}

using Masks = WindowsFiles;

TEST_F(Masks, DriveRelativeMasksAndTheDrivesRoot) {
  writeFile("a.pfb", "a");
  writeFile("b.pfb", "b");
  const std::string drive = dir_.substr(0, 2);  // such as "C:"
  const std::wstring previous = fs::current_path().wstring();
  fs::current_path(fs::u8path(dir_));
  // "C:*.pfb" is relative to the drive's current directory, which is the scratch directory.
  fontscan::FoundFileQueue queue;
  fontscan::buildQueue(queue, system(), drive + "*.pfb", false);
  fontscan::buildQueue(queue, system(), "/" + dir_.substr(3) + "/a.pfb", true);  // '/' works
  std::vector<std::string> names;
  for (const fontscan::FoundFile& file : queue.records) names.push_back(file.fullName);
  std::string upperDirectory = fontscan::upperAscii(dir_);
  EXPECT_EQ(names, (std::vector<std::string>{upperDirectory + "\\a.pfb", upperDirectory + "\\b.pfb",
                                             upperDirectory + "\\a.pfb"}));
  // ".." never goes above the drive: its root is searched whole.
  EXPECT_EQ(fontscan::expandMask(system(), drive + "\\..\\.."), drive + "\\*.*");
  EXPECT_EQ(fontscan::expandMask(system(), "\\.."), drive + "\\*.*");
  fs::current_path(previous);
}

TEST(Shares, AShareRootIsSearchedWhole) {
  // The fixtures are a share of Wine's where tests/windows/run_windows.sh runs the tests.
  const std::string share = "\\\\fontscan\\fixtures";
  if (!system().isDirectory("\\\\FONTSCAN\\FIXTURES\\")) GTEST_SKIP() << "no share " << share;
  EXPECT_EQ(fontscan::expandMask(system(), share + "\\torvisk\\..\\.."), "\\\\FONTSCAN\\FIXTURES\\*.*");
  EXPECT_EQ(fontscan::expandMask(system(), share + "\\torvisk"),
            "\\\\FONTSCAN\\FIXTURES\\TORVISK\\*.*");
  const std::vector<std::string> sigs = found("\\\\FONTSCAN\\FIXTURES\\TORVISK\\SIG-*.PFA");
  EXPECT_EQ(sigs.size(), 6u);
  unsigned char data[64];
  EXPECT_GT(system().readStart("\\\\FONTSCAN\\FIXTURES\\TORVISK\\basic.pfa", data, sizeof data), 0u);
}

}  // namespace
