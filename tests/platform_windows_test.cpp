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
#include "fontscan/windows_calls.h"
#include "test_files.h"
#include "test_support.h"

namespace {

namespace fs = std::filesystem;

fontscan::FileSystem& system() { return fontscan::systemFileSystem(); }

// The names of the files the masks find on the real file system, as the programs show them
// but without their directory, in the order they are queued.
std::vector<std::string> found(const std::vector<std::string>& masks) {
  fontscan::FoundFileQueue queue;
  fontscan::MaskSearch search(system(), false);
  fontscan::queueMasks(queue, search, masks);
  std::vector<std::string> names;
  for (const fontscan::FoundFile& file : queue.records) names.emplace_back(file.nameView());
  return names;
}

std::vector<std::string> found(const std::string& mask) { return found(std::vector<std::string>{mask}); }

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
  EXPECT_EQ(found(dir_ + "\\dir.pfb\\*.pfb"), std::vector<std::string>{});
  EXPECT_EQ(found(dir_ + "\\regular.pfb\\*"), std::vector<std::string>{});  // a file as a folder
  // Every letter's case is ignored, not ASCII only; '?' is one character.
  EXPECT_EQ(found(dir_ + "\\\xc3\xa9MILE.PFB"), std::vector<std::string>{"\xc3\x89mile.pfb"});
  EXPECT_EQ(found(dir_ + "\\?mile.pfb"), std::vector<std::string>{"\xc3\x89mile.pfb"});
  // The name as found opens again.
  unsigned char data[16];
  EXPECT_EQ(system().readStart(dir_ + "\\\xc3\x89mile.pfb", data, sizeof data).count, 1u);
  EXPECT_EQ(system().readStart(dir_ + "\\system.pfb", data, sizeof data).count, 1u);
  EXPECT_EQ(system().regularFileName(dir_ + "\\regular.pfb"), "regular.pfb");
  EXPECT_EQ(system().regularFileName(dir_ + "\\REGULAR.PFB"), "");  // not as written
  EXPECT_EQ(system().pathKind(dir_ + "\\dir.pfb").kind, fontscan::EntryKind::Directory);
}

TEST_F(FindFiles, NamesThatAreNoUtf8OfAnyCharacterNameNothing) {
  writeFile("x.pfb", "x");
  // Overlong forms of '\\' and of NUL, and a code point above U+10FFFF.
  for (const char* name : {"\xe0\x81\x9c", "\xe0\x80\x80x.pfb", "\xf4\x90\x80\x80"}) {
    EXPECT_EQ(found(dir_ + "\\" + name), std::vector<std::string>{}) << name;
    EXPECT_EQ(system().pathKind(dir_ + "\\" + name).kind, fontscan::EntryKind::Missing);
    unsigned char data[4];
    EXPECT_NE(system().readStart(dir_ + "\\" + name, data, sizeof data).error, 0);
  }
}

TEST_F(FindFiles, FoldersThatAreNotThereHoldNothing) {
  writeFile("file", "x");
  for (const std::string& directory : {dir_ + "\\missing\\", dir_ + "\\file\\",
                                       dir_ + "\\missing\\deeper\\"}) {
    EXPECT_EQ(system().listDirectory(fontscan::maskDirectory(directory), {},
                                     [](std::string_view) { return true; },
                                     [](std::string_view, fontscan::EntryKind) {}),
              fontscan_test::kMissing)
        << directory;
  }
}

// Has the attributes of one path fail with a Windows error of the test's, as for a share or a
// mapped drive that no longer answers; the system's own call comes back at the end.
class FailingAttributes {
 public:
  FailingAttributes(const std::string& path, DWORD error) : saved_(fontscan::windowsCalls()) {
    path_ = L"\\\\?\\" + fs::u8path(path).wstring();
    error_ = error;
    fileAttributes_ = saved_.fileAttributes;
    fontscan::windowsCalls().fileAttributes = [](LPCWSTR asked) -> DWORD {
      if (path_ == asked) {
        SetLastError(error_);
        return INVALID_FILE_ATTRIBUTES;
      }
      return fileAttributes_(asked);
    };
  }
  ~FailingAttributes() { fontscan::windowsCalls() = saved_; }
  FailingAttributes(const FailingAttributes&) = delete;
  FailingAttributes& operator=(const FailingAttributes&) = delete;

 private:
  fontscan::WindowsCalls saved_;
  static inline std::wstring path_;
  static inline DWORD error_ = 0;
  static inline DWORD(WINAPI* fileAttributes_)(LPCWSTR) = nullptr;
};

using PathKind = WindowsFiles;

TEST_F(PathKind, APathThatCannotBeLookedAtCarriesItsCodeOneThatIsNotThereNone) {
  const std::string path = dir_ + "\\share";
  const std::pair<DWORD, int> cases[] = {
      {ERROR_FILE_NOT_FOUND, 0},  {ERROR_PATH_NOT_FOUND, 0}, {ERROR_NO_MORE_FILES, 0},
      {ERROR_BAD_NETPATH, 0},     {ERROR_BAD_NET_NAME, 0},   {ERROR_INVALID_NAME, 0},
      {ERROR_DIRECTORY, 0},
      {ERROR_NETNAME_DELETED, fontscan::kDiskReadError},  // a share that no longer answers
      {ERROR_NOT_READY, fontscan::kDiskReadError},
      {ERROR_ACCESS_DENIED, fontscan::kAccessDenied},
      {ERROR_CANT_RESOLVE_FILENAME, fontscan::kPathNotFound},
  };
  for (const auto& [error, code] : cases) {
    const FailingAttributes failing(path, error);
    const fontscan::PathLook look = system().pathKind(path);
    EXPECT_EQ(look.kind, fontscan::EntryKind::Missing) << error;
    EXPECT_EQ(look.error, code) << error;
  }
}

TEST_F(PathKind, AMaskOnAPathThatCannotBeLookedAtIsNeverANameInItsFolder) {
  // A share that no longer answers, beside the file its name with .pfb would name: a folder
  // that cannot be searched, never the mask share.pfb in the folder above.
  writeFile("share.pfb", "%!FontType1-1.0: Beside 001.000\n");
  const FailingAttributes failing(dir_ + "\\share", ERROR_NETNAME_DELETED);
  const std::string shown = fontscan::upperAscii(dir_) + "\\SHARE\\";
  fontscan_test::TestRun survey(system(), {dir_ + "\\share"});
  survey.line.recursive = true;
  fontscan::FoundFileQueue queue;
  fontscan::queueRunMasks(survey.run, queue);
  EXPECT_TRUE(queue.records.empty());
  EXPECT_EQ(survey.run.status, fontscan::kDiskReadError);
  EXPECT_EQ(survey.console.text(), "cannot search " + shown + " (error 100)\r\n");

  fontscan_test::TestRun single(system(), {dir_ + "\\share"});
  try {
    fontscan::queueRunMasks(single.run, queue);
    ADD_FAILURE() << "no run-time error";
  } catch (const fontscan::RuntimeError& error) {
    EXPECT_EQ(std::string(error.what()), "Runtime error 100 at search " + shown + ".");
  }
  EXPECT_TRUE(queue.records.empty());
}

using ReadStart = WindowsFiles;

TEST_F(ReadStart, ReadsUpToTheCapacityAndReportsFailuresWithWindowsCodes) {
  writeFile("long", std::string(16385, 'x'));
  writeFile("file", "x");
  ASSERT_TRUE(fs::create_directory(dir_ + "\\dir"));
  std::vector<unsigned char> data(16384);
  EXPECT_EQ(system().readStart(dir_ + "\\long", data.data(), data.size()).count, 16384u);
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
    const fontscan::ReadResult result = system().readStart(c.path, data.data(), data.size());
    EXPECT_EQ(result.error, c.code) << c.path;
    EXPECT_EQ(result.operation, "open") << c.path;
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
  EXPECT_EQ(system().readStart(dir_ + "\\locked.pfb", data, sizeof data).error,
            fontscan::kAccessDenied);
  EXPECT_EQ(system().readStart(dir_ + "\\shared.pfb", data, sizeof data).count, 1u);
  CloseHandle(locked);
  CloseHandle(shared);
}

TEST_F(ReadStart, AskingADirectorysIdentityLeavesNoHandleOpen) {
  // The system gives a new handle the lowest value free (Wine does), so a handle opened after
  // the queries has the value one opened before them had, unless they left handles open.
  const auto openDirectory = [this] {
    return CreateFileW(fs::u8path(dir_).c_str(), FILE_READ_ATTRIBUTES,
                       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                       OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  };
  const HANDLE first = openDirectory();
  ASSERT_NE(first, INVALID_HANDLE_VALUE);
  CloseHandle(first);
  const HANDLE again = openDirectory();
  CloseHandle(again);
  if (again != first) GTEST_SKIP() << "handle values are not used again at once here";

  // The identity is asked for where a walk checks the directory before listing it.
  for (int i = 0; i < 100; ++i) {
    bool known = false;
    EXPECT_EQ(system().listDirectory(
                  fontscan::maskDirectory(dir_ + "\\"),
                  [&known](const fontscan::DirectoryIdentity& identity) {
                    known = identity.known;
                    return true;
                  },
                  [](std::string_view) { return true; },
                  [](std::string_view, fontscan::EntryKind) {}),
              fontscan_test::kListed);
    ASSERT_TRUE(known);
  }
  const HANDLE after = openDirectory();
  CloseHandle(after);
  EXPECT_EQ(after, first) << "handles left open: a walk of many folders would run out of them";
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
  // "C:*.pfb" is relative to the drive's current directory, which is the scratch directory;
  // "C:" names that directory and searches it whole.
  EXPECT_EQ(found({drive + "*.pfb", "/" + dir_.substr(3) + "/a.pfb", drive}),
            (std::vector<std::string>{"a.pfb", "b.pfb", "a.pfb", "a.pfb", "b.pfb"}));
  EXPECT_EQ(fontscan::expandMask(system(), drive).path, dir_ + "\\*.*");
  // ".." never goes above the drive: its root is searched whole.
  EXPECT_EQ(fontscan::expandMask(system(), drive + "\\..\\..").path, drive + "\\*.*");
  EXPECT_EQ(fontscan::expandMask(system(), "\\..").path, drive + "\\*.*");
  EXPECT_EQ(fontscan::expandMask(system(), drive + "\\").path, drive + "\\*.*");
  fs::current_path(previous);
}

// A text in UTF-16LE, as its bytes.
std::string utf16Bytes(const std::string& text) {
  std::string bytes;
  for (const char byte : text) bytes += std::string{byte, '\0'};
  return bytes;
}

// The paths each record of queue names.
std::vector<std::string> listedPaths(const fontscan::FoundFileQueue& queue) {
  std::vector<std::string> paths;
  for (const fontscan::FoundFile& file : queue.records) paths.emplace_back(file.nameView());
  return paths;
}

using ReadList = WindowsFiles;

// A UTF-16 list from a file, and from standard input as a pipe: there each path is queued as
// soon as the block that ends it has come, before the writer has written the rest (written
// here only once the first path is queued), a unit, a surrogate pair and a CR LF cut across
// the blocks.
TEST_F(ReadList, AUtf16ListFromAFileOrAPipeIsReadAsItComes) {
  const std::string pair("\x3D\xD8\x00\xDE", 4);  // U+1F600
  const std::string list = "\xFF\xFE" + utf16Bytes("a.pfb\r\nb") + pair + utf16Bytes(".pfb\r\n");
  writeFile("list.txt", list);
  fontscan::FoundFileQueue fromFile;
  EXPECT_EQ(fontscan::queuePathList(fromFile, system(), dir_ + "\\list.txt", false), 0);
  const std::vector<std::string> paths = {"a.pfb", "b\xF0\x9F\x98\x80.pfb"};
  EXPECT_EQ(listedPaths(fromFile), paths);

  HANDLE readEnd, writeEnd;
  ASSERT_TRUE(CreatePipe(&readEnd, &writeEnd, nullptr, 0));
  const HANDLE savedInput = GetStdHandle(STD_INPUT_HANDLE);
  ASSERT_TRUE(SetStdHandle(STD_INPUT_HANDLE, readEnd));
  // The mark, "a.pfb\r\n", "b", the pair's first unit and a byte of its second.
  const std::size_t firstPart = 2 + 14 + 2 + 3;
  const auto writeBytes = [&](std::string_view bytes) {
    DWORD written = 0;
    EXPECT_TRUE(WriteFile(writeEnd, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr));
    EXPECT_EQ(written, bytes.size());
  };
  writeBytes(std::string_view(list).substr(0, firstPart));
  fontscan::FoundFileQueue fromPipe;
  std::vector<std::vector<std::string>> queued;
  const int code = fontscan::queuePathList(fromPipe, system(), "-", false, [&] {
    queued.push_back(listedPaths(fromPipe));
    if (queued.size() == 1) {
      writeBytes(std::string_view(list).substr(firstPart));
      CloseHandle(writeEnd);
    }
  });
  SetStdHandle(STD_INPUT_HANDLE, savedInput);
  CloseHandle(readEnd);
  EXPECT_EQ(code, 0);
  EXPECT_EQ(queued, (std::vector<std::vector<std::string>>{{paths[0]}, paths}));
}

TEST(Shares, AShareRootIsSearchedWhole) {
  // The fixtures are a share of Wine's where tests/windows/run_windows.sh runs the tests.
  const std::string share = "\\\\fontscan\\fixtures";
  if (system().pathKind(share + "\\").kind != fontscan::EntryKind::Directory) {
    GTEST_SKIP() << "no share " << share;
  }
  EXPECT_EQ(fontscan::expandMask(system(), share + "\\torvisk\\..\\..").path, share + "\\*.*");
  EXPECT_EQ(fontscan::expandMask(system(), share).path, share + "\\*.*");
  EXPECT_EQ(fontscan::expandMask(system(), share + "\\torvisk").path, share + "\\torvisk\\*.*");
  EXPECT_EQ(found(share + "\\torvisk\\SIG-*.PFA").size(), 6u);
  unsigned char data[64];
  EXPECT_GT(system().readStart(share + "\\torvisk\\basic.pfa", data, sizeof data).count, 0u);
}

}  // namespace
